// fbschema: compares Firebird database schemas, prints or applies the upgrade script and writes
// creation scripts. See FbsUsage for the command line.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/upgrade/schema_upgrade.h"
#include "tools/fbschema/fbschema_args.h"
#include "tools/fbschema/fbschema_run.h"

namespace {

// The first SIGINT or SIGTERM stops the work at the next statement boundary; a second one ends
// the program at once. Once started, the client library catches the signals first, asks OnStop
// instead of closing the attachments, and passes them on to this handler.
std::atomic<int> gSignals{0};

void OnStop() {
  TSchemaUpgrade::RequestStop();
}

void OnStopSignal(int Signal) {
  if (gSignals.fetch_add(1) > 0) _exit(128 + Signal);
  OnStop();
}

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  UpgradeKeepAttachmentsOnSignal(OnStop);
}

}  // namespace

int main(int argc, char** argv) {
  UpgradeUseUtf8FileNames();
  std::string error;
  const auto args = ParseFbsArgs(argc, argv, error);
  if (!args) {
    std::fprintf(stderr, "fbschema: %s\n", error.c_str());
    return 2;
  }
  // The password leaves the command line at once: other users read it in the process list.
  if (args->PasswordArg > 0 && args->PasswordArg < argc) {
    char* p = argv[args->PasswordArg];
    if (std::strncmp(p, "--password=", 11) == 0) p += 11;
    std::memset(p, '*', std::strlen(p));
  }
  if (args->Version) {
    std::printf("fbschema %s\n", FbsVersion());
    return 0;
  }
  if (args->Help) {
    std::fputs(FbsUsage(args->Command).c_str(), stdout);
    return 0;
  }
  InstallStopHandlers();
  // Off a terminal (a CI job, a pipe) a plain line now and then, so that a long run shows it
  // is alive; --quiet or --progress=none for none.
  FbsConsole::TMode mode = isatty(STDERR_FILENO) != 0 ? FbsConsole::TMode::Terminal
                                                        : FbsConsole::TMode::Plain;
  if (args->ProgressMode == "terminal") mode = FbsConsole::TMode::Terminal;
  if (args->ProgressMode == "plain") mode = FbsConsole::TMode::Plain;
  if (args->ProgressMode == "none") mode = FbsConsole::TMode::None;
  FbsConsole console(stderr, mode, args->Password);
  return RunFbsCommand(*args, stdout, console);
}
