// fbschema: compares Firebird database schemas, prints or applies the upgrade script and writes
// creation scripts. See FbsUsage for the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/access/client/fb_locale.h"
#include "tools/fbschema/fbschema_args.h"
#include "tools/fbschema/fbschema_run.h"

int main(int argc, char** argv) {
  fbUseUtf8FileNames();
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
  if (args->Help) {
    std::fputs(FbsUsage(args->Command).c_str(), stdout);
    return 0;
  }
  FbsConsole console(stderr, isatty(STDERR_FILENO) != 0, args->Password);
  return RunFbsCommand(*args, stdout, console);
}
