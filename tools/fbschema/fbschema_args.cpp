#include "tools/fbschema/fbschema_args.h"

#include <cstdlib>

namespace {

std::string envOr(const char* Name, const std::string& Fallback) {
  const char* v = std::getenv(Name);
  return (v != nullptr && *v != '\0') ? std::string(v) : Fallback;
}

const char* const kConnectionHelp =
    "Databases are connection strings: a local path opens the file through the embedded\n"
    "engine, host[/port]:path goes to a server.\n"
    "\n"
    "Options:\n"
    "  --user NAME       user name (default: ISC_USER, else SYSDBA)\n"
    "  --password TEXT   password (default: ISC_PASSWORD); never shown in any output\n"
    "  --charset NAME    connection character set (default: the database's own)\n"
    "  --verbose         log lines of the engine on standard error\n"
    "  --help            this text\n";

}  // namespace

std::string FbsUsage(FbsCommand Command) {
  switch (Command) {
    case FbsCommand::Compare:
      return std::string(
                 "usage: fbschema compare MASTER TARGET [-o FILE] [options]\n"
                 "Writes the script that turns TARGET into the shape of MASTER (standard output\n"
                 "or FILE). Exit status: 0 the databases match, 1 they differ, 2 error.\n\n") +
             kConnectionHelp + "  -o, --output FILE write the script to FILE\n";
    case FbsCommand::Apply:
      return std::string(
                 "usage: fbschema apply MASTER TARGET [--allow-drop] [options]\n"
                 "Compares, runs the upgrade script on TARGET, then compares again and lists what\n"
                 "still differs. A script that drops a table or a column is refused unless\n"
                 "--allow-drop is given. Exit status: 0 TARGET now matches MASTER, 1 differences\n"
                 "or statement errors remain, 2 error.\n\n") +
             kConnectionHelp + "  --allow-drop      run a script that drops tables or columns\n";
    case FbsCommand::Ddl:
      return std::string(
                 "usage: fbschema ddl DATABASE [-o FILE] [options]\n"
                 "Writes the complete creation script of DATABASE. Exit status: 0 done, 2 error.\n"
                 "\n") +
             kConnectionHelp + "  -o, --output FILE write the script to FILE\n";
    case FbsCommand::None:
      break;
  }
  return "usage: fbschema COMMAND [options]\n"
         "Commands:\n"
         "  compare MASTER TARGET [-o FILE]   write the upgrade script of TARGET\n"
         "  apply MASTER TARGET [--allow-drop] upgrade TARGET to the shape of MASTER\n"
         "  ddl DATABASE [-o FILE]            write the creation script of DATABASE\n"
         "Run 'fbschema COMMAND --help' for the options of a command.\n";
}

std::optional<FbsArgs> ParseFbsArgs(int argc, const char* const* argv, std::string& Error) {
  FbsArgs a;
  std::optional<std::string> user, password;
  int i = 1;
  if (i >= argc) {
    Error = "no command given (compare, apply or ddl); see 'fbschema --help'";
    return std::nullopt;
  }
  const std::string command = argv[i++];
  if (command == "--help" || command == "-h" || command == "help") {
    a.Help = true;
    return a;
  }
  if (command == "compare") {
    a.Command = FbsCommand::Compare;
  } else if (command == "apply") {
    a.Command = FbsCommand::Apply;
  } else if (command == "ddl") {
    a.Command = FbsCommand::Ddl;
  } else {
    Error = "unknown command '" + command + "' (expected compare, apply or ddl)";
    return std::nullopt;
  }

  bool optionsEnded = false;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      a.Databases.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" are both accepted for options that take a value.
    std::string name = arg, inlineValue;
    bool hasInline = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
      hasInline = true;
    }
    auto takeValue = [&](std::string& Out) {
      if (hasInline) {
        Out = inlineValue;
        return true;
      }
      if (i + 1 >= argc) {
        Error = "option " + name + " needs a value";
        return false;
      }
      Out = argv[++i];
      return true;
    };
    auto noValue = [&]() {
      if (!hasInline) return true;
      Error = "option " + name + " takes no value";
      return false;
    };
    const bool writesScript = a.Command == FbsCommand::Compare || a.Command == FbsCommand::Ddl;
    std::string value;
    if (name == "--help" || name == "-h") {
      if (!noValue()) return std::nullopt;
      a.Help = true;
    } else if (name == "--verbose" || name == "-v") {
      if (!noValue()) return std::nullopt;
      a.Verbose = true;
    } else if (name == "--user") {
      if (!takeValue(value)) return std::nullopt;
      user = value;
    } else if (name == "--password") {
      if (!takeValue(value)) return std::nullopt;
      password = value;
    } else if (name == "--charset") {
      if (!takeValue(value)) return std::nullopt;
      if (value.empty()) {
        Error = "option --charset needs a character set name";
        return std::nullopt;
      }
      a.Charset = value;
    } else if ((name == "-o" || name == "--output") && writesScript) {
      if (!takeValue(value)) return std::nullopt;
      if (value.empty()) {
        Error = "option " + name + " needs a file name";
        return std::nullopt;
      }
      a.OutputFile = value;
    } else if (name == "--allow-drop" && a.Command == FbsCommand::Apply) {
      if (!noValue()) return std::nullopt;
      a.AllowDrop = true;
    } else {
      Error = "unknown option '" + name + "' for " + command + "; see 'fbschema " + command +
              " --help'";
      return std::nullopt;
    }
  }
  if (a.Help) return a;

  const size_t wanted = a.Command == FbsCommand::Ddl ? 1 : 2;
  if (a.Databases.size() != wanted) {
    Error = command +
            (wanted == 1 ? " needs one database" : " needs two databases, MASTER and TARGET") +
            " (" + std::to_string(a.Databases.size()) + " given); see 'fbschema " + command +
            " --help'";
    return std::nullopt;
  }
  for (const auto& d : a.Databases) {
    if (d.empty()) {
      Error = "an empty database name was given";
      return std::nullopt;
    }
  }
  a.User = user ? *user : envOr("ISC_USER", "SYSDBA");
  a.Password = password ? *password : envOr("ISC_PASSWORD", "");
  if (a.User.empty()) {
    Error = "option --user needs a user name";
    return std::nullopt;
  }
  return a;
}
