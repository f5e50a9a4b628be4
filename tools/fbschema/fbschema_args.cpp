#include "tools/fbschema/fbschema_args.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/access/client/fb_database.h"

#include "engine/parse/script_extract.h"

namespace {

std::string envOr(const char* Name, const std::string& Fallback) {
  const char* v = std::getenv(Name);
  return (v != nullptr && *v != '\0') ? std::string(v) : Fallback;
}

const char* const kConnectionHelp =
    "Databases are connection strings: a local path opens the file through the embedded\n"
    "engine, host[/port]:path goes to a server. A name ending in .sql, or given with\n"
    "--script, is a DDL script read in place of a database (its encoding: its own SET\n"
    "NAMES, else --charset, else UTF8; its texts are converted to the character set of\n"
    "the other side's connection; without SET SQL DIALECT it is read in the other side's\n"
    "dialect, else 3).\n"
    "\n"
    "Options:\n"
    "  --user NAME       user name (default: ISC_USER, else SYSDBA)\n"
    "  --password TEXT   password (default: ISC_PASSWORD); never shown in any output\n"
    "  --fetch-password FILE  read the password from the first line of FILE ('-': stdin)\n"
    "  --connect-timeout SECONDS  give up on a server that does not answer (default 15)\n"
    "  --answer-timeout SECONDS   give up when a server sends no answer to a request for\n"
    "                    SECONDS (default 300; 0: wait for ever); a statement of the upgrade\n"
    "                    that runs longer on a big table needs a bigger value\n"
    "  --charset NAME    connection character set, kept whatever the database's default\n"
    "                    (default: the database's own; a NONE database has none: name\n"
    "                    the set its DDL ran under, or accented texts arrive as \"?\")\n"
    "  --script FILE     read FILE as a DDL script (the next database argument)\n"
    "  --verbose         log lines of the engine on standard error\n"
    "  --help            this text\n";

// The first line of a file, or of standard input for "-".
bool ReadPasswordFile(const std::string& Path, std::string& Out, std::string& Error) {
  std::string line;
  if (Path == "-") {
    std::getline(std::cin, line);
  } else {
    std::ifstream f(Path, std::ios::binary);
    if (!f) {
      Error = "cannot read the password file " + Path;
      return false;
    }
    std::getline(f, line);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  Out = line;
  return true;
}

// The same file on disk (following links). A server's name counts by its path: the server
// may well be this machine.
bool SameFile(const std::string& A, const std::string& Database) {
  std::string B = Database;
  if (FbDatabase::isRemoteName(B) && B.find("://") == std::string::npos)
    B = B.substr(B.find(':') + 1);
  std::error_code ec;
  if (std::filesystem::equivalent(A, B, ec)) return true;
  const auto a = std::filesystem::weakly_canonical(A, ec);
  if (ec) return false;
  const auto b = std::filesystem::weakly_canonical(B, ec);
  return !ec && a == b;
}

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
                 "remain, 2 error, 3 refused before anything ran (a hazard not allowed, another\n"
                 "upgrade, a read-only or damaged target), 4 a statement failed (TARGET is left "
                 "as\n"
                 "the run left it, bodies put back), 130 interrupted: Ctrl-C (SIGINT) or SIGTERM\n"
                 "stops after the statement under way (a second one ends at once).\n\n") +
             kConnectionHelp + "  --allow-drop      run a script that drops tables or columns\n" +
             "  --allow-lossy     run changes that narrow, round or truncate values\n"
             "  --backup FILE     back the target up into FILE first (default: a new file\n"
             "                    beside the target, or in the current folder for a server)\n"
             "  --no-backup       run without a backup\n"
             "  --format json     the plan and each statement's outcome as JSON on standard\n"
             "                    output\n";
    case FbsCommand::Plan:
      return std::string(
                 "usage: fbschema plan MASTER TARGET [options]\n"
                 "Lists what an apply would do to TARGET and the hazards for its data: values\n"
                 "removed, values that do not fit, NOT NULL over NULL rows, constraints that\n"
                 "existing rows violate, rebuilt columns, each with its row count. Changes\n"
                 "nothing. Exit status: 0 nothing to do, 1 there are changes, 2 error.\n\n") +
             kConnectionHelp + "  --format json     the plan as JSON on standard output\n";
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
         "  plan MASTER TARGET                list the changes and hazards of an apply\n"
         "  apply MASTER TARGET [--allow-drop] upgrade TARGET to the shape of MASTER\n"
         "  ddl DATABASE [-o FILE]            write the creation script of DATABASE\n"
         "Run 'fbschema COMMAND --help' for the options of a command.\n";
}

bool FbsIsScript(const FbsArgs& Args, const std::string& Name) {
  return IsScriptFileName(Name) ||
         std::find(Args.Scripts.begin(), Args.Scripts.end(), Name) != Args.Scripts.end();
}

std::optional<FbsArgs> ParseFbsArgs(int argc, const char* const* argv, std::string& Error) {
  FbsArgs a;
  std::optional<std::string> user, password;
  int i = 1;
  if (i >= argc) {
    Error = "no command given (compare, plan, apply or ddl); see 'fbschema --help'";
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
  } else if (command == "plan") {
    a.Command = FbsCommand::Plan;
  } else {
    Error = "unknown command '" + command + "' (expected compare, plan, apply or ddl)";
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
    auto takeSeconds = [&](long Low, long High, int& Out) {
      std::string value;
      if (!takeValue(value)) return false;
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < Low || n > High) {
        Error = "option " + name + " needs a number of seconds from " + std::to_string(Low) +
                " to " + std::to_string(High);
        return false;
      }
      Out = static_cast<int>(n);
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
      a.PasswordArg = i;
    } else if (name == "--fetch-password") {
      if (!takeValue(value)) return std::nullopt;
      std::string read;
      if (!ReadPasswordFile(value, read, Error)) return std::nullopt;
      password = read;
    } else if (name == "--connect-timeout") {
      if (!takeSeconds(1, 3600, a.ConnectTimeout)) return std::nullopt;
    } else if (name == "--answer-timeout") {
      if (!takeSeconds(0, 86400, a.AnswerTimeout)) return std::nullopt;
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
    } else if (name == "--script") {
      if (!takeValue(value)) return std::nullopt;
      if (value.empty()) {
        Error = "option --script needs a file name";
        return std::nullopt;
      }
      a.Databases.push_back(value);
      a.Scripts.push_back(value);
    } else if (name == "--allow-drop" && a.Command == FbsCommand::Apply) {
      if (!noValue()) return std::nullopt;
      a.AllowDrop = true;
    } else if (name == "--allow-lossy" && a.Command == FbsCommand::Apply) {
      if (!noValue()) return std::nullopt;
      a.AllowLossy = true;
    } else if (name == "--format" &&
               (a.Command == FbsCommand::Plan || a.Command == FbsCommand::Apply)) {
      if (!takeValue(value)) return std::nullopt;
      if (value != "json" && value != "text") {
        Error = "option --format takes json or text";
        return std::nullopt;
      }
      a.Json = value == "json";
    } else if (name == "--no-backup" && a.Command == FbsCommand::Apply) {
      if (!noValue()) return std::nullopt;
      a.Backup = false;
    } else if (name == "--backup" && a.Command == FbsCommand::Apply) {
      if (!takeValue(value)) return std::nullopt;
      if (value.empty()) {
        Error = "option --backup needs a file name";
        return std::nullopt;
      }
      a.BackupFile = value;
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
  // Writing the script over a database would destroy it.
  for (const std::string& out : {a.OutputFile, a.BackupFile}) {
    if (out.empty()) continue;
    for (const auto& d : a.Databases) {
      if (SameFile(out, d)) {
        Error = "refused: the output file " + out + " is the database " + d;
        return std::nullopt;
      }
    }
  }
  if (!a.Backup && !a.BackupFile.empty()) {
    Error = "options --backup and --no-backup exclude each other";
    return std::nullopt;
  }
  a.User = user ? *user : envOr("ISC_USER", "SYSDBA");
  a.Password = password ? *password : envOr("ISC_PASSWORD", "");
  if (a.User.empty()) {
    Error = "option --user needs a user name";
    return std::nullopt;
  }
  return a;
}
