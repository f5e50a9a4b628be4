// fbschema: compares Firebird database schemas, prints or applies the upgrade script and writes
// creation scripts. See FbsUsage for the command line.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/fbschema/fbschema_args.h"
#include "tools/fbschema/fbschema_run.h"

int main(int argc, char** argv) {
  std::string error;
  const auto args = ParseFbsArgs(argc, argv, error);
  if (!args) {
    std::fprintf(stderr, "fbschema: %s\n", error.c_str());
    return 2;
  }
  if (args->Help) {
    std::fputs(FbsUsage(args->Command).c_str(), stdout);
    return 0;
  }
  FbsConsole console(stderr, isatty(STDERR_FILENO) != 0, args->Password);
  return RunFbsCommand(*args, stdout, console);
}
