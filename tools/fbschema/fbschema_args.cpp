/*
 * Turns fbschema's command line, its FBSCHEMA_* environment variables and an optional
 * configuration file into an FbsArgs, or into one error line, and also writes each command's usage
 * text. ParseFbsArgs first scans the raw arguments to find where the password sits, to rewrite
 * isql-style spellings and to locate the configuration file, and it checks that file's
 * permissions. It then builds a single argument line with the environment values placed ahead of
 * the given arguments and parses it with CLI11, which has one subcommand per command. After
 * parsing, it rejects unknown extras, puts the databases in the order they were given, checks
 * values and ranges, and refuses outputs that would land on a database or on an existing backup.
 * The user and password defaults from ISC_USER and ISC_PASSWORD are applied last.
 */
#include "tools/fbschema/fbschema_args.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "engine/parse/script_extract.h"
#include "engine/upgrade/upgrade_connection.h"

namespace {

// An unset variable and an empty one both fall back, so NAME= in the environment counts as not
// given.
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
    "  --user NAME       user name (default: ISC_USER, else SYSDBA); also -user\n"
    "  --password TEXT   password (default: ISC_PASSWORD); never shown in any output;\n"
    "                    also -password, -pas\n"
    "  --fetch-password FILE  read the password from the first line of FILE ('-': stdin);\n"
    "                    also -fetch_password\n"
    "  --role NAME       SQL role of the attachments; also -role\n"
    "  --connect-timeout SECONDS  give up on a server that does not answer (default 15)\n"
    "  --answer-timeout SECONDS   give up when a server sends no answer to a request for\n"
    "                    SECONDS (default 300; 0: wait for ever); a statement of the upgrade\n"
    "                    that runs longer on a big table needs a bigger value\n"
    "  --charset NAME    connection character set, kept whatever the database's default\n"
    "                    (default: the database's own; a NONE database has none: name\n"
    "                    the set its DDL ran under, or accented texts arrive as \"?\")\n"
    "  --script FILE     read FILE as a DDL script (the next database argument)\n"
    "  --exclude PATTERN leave out the objects named by PATTERN (repeatable); PATTERN is a\n"
    "                    glob (TMP_*, CLI_?) or SQL LIKE (TMP\\_%), optionally for one kind:\n"
    "                    table:CLI_*, procedure:P_%, view:, trigger:, domain:, index:, ...\n"
    "  --include PATTERN only the objects named by PATTERN (repeatable), same forms\n"
    "  --skip WHAT       leave out a whole kind: grants or descriptions (repeatable)\n"
    "  --progress MODE   auto (default: a line updated in place on a terminal, else plain),\n"
    "                    terminal, plain (a line every few seconds and at every tenth: for\n"
    "                    CI jobs and pipes) or none\n"
    "  -q, --quiet       no progress (--progress=none)\n"
    "  --log FILE        write the whole run to FILE, with each statement's duration\n"
    "  --config FILE     read options from FILE (default: fbschema.conf in the current\n"
    "                    folder); a file holding a password must have mode 0600\n"
    "  --verbose         log lines of the engine on standard error\n"
    "  --version         the program's version\n"
    "  --help            this text\n"
    "Every option that takes a value may also come from the environment as FBSCHEMA_NAME\n"
    "(FBSCHEMA_USER, FBSCHEMA_LOCK_TIMEOUT, FBSCHEMA_EXCLUDE=A*,B*, ...): the command line\n"
    "wins over the environment, which wins over the configuration file. In the file, one\n"
    "option a line without its dashes (user=SYSDBA, exclude=[\"TMP_*\",\"CLI_*\"]), and a\n"
    "command's own options under its section ([apply] allow-drop=true).\n";

// The first line of a file, or of standard input for "-".
bool ReadPasswordFile(const std::string& Path, std::string& Out, std::string& Error) {
  // Only the first line is used; trailing CR and LF are removed, so a file saved with CRLF gives
  // the same password. Empty input gives an empty password and still returns true.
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
  // When UpgradeIsServerName accepts the name and it has no "://", everything after the first
  // colon is treated as a local path, e.g. "srv/3050:/data/a.fdb" is compared as "/data/a.fdb".
  std::string B = Database;
  if (UpgradeIsServerName(B) && B.find("://") == std::string::npos)
    B = B.substr(B.find(':') + 1);
  std::error_code ec;
  // equivalent reports an error when either file is missing; the fallback then compares resolved
  // paths, so "dir/../x.fdb" and "x.fdb" still match before the output exists.
  if (std::filesystem::equivalent(A, B, ec)) return true;
  const auto a = std::filesystem::weakly_canonical(A, ec);
  // Any error while resolving either path counts as two different files.
  if (ec) return false;
  const auto b = std::filesystem::weakly_canonical(B, ec);
  return !ec && a == b;
}

}  // namespace

// Each command's text is its synopsis, then the shared connection help, then its own options; None
// falls through to the general text, which lists every command.
std::string FbsUsage(FbsCommand Command) {
  switch (Command) {
    case FbsCommand::Compare:
      return std::string(
                 "usage: fbschema compare MASTER TARGET [-o FILE] [options]\n"
                 "Writes the script that turns TARGET into the shape of MASTER (standard output\n"
                 "or FILE). Exit status: 0 the databases match, 1 they differ, 2 error.\n\n") +
             kConnectionHelp + "  -o, --output FILE write the script to FILE ('-': standard output)\n";
    case FbsCommand::Apply:
      return std::string(
                 "usage: fbschema apply MASTER TARGET [--allow-drop] [options]\n"
                 "Compares, runs the upgrade script on TARGET, then compares again and lists what\n"
                 "still differs. A script that drops a table or a column is refused unless\n"
                 "--allow-drop is given. Exit status: 0 TARGET now matches MASTER, 1 differences\n"
                 "remain, 2 error, 3 refused before anything ran (a hazard not allowed, another\n"
                 "upgrade, a read-only or damaged target), 4 a statement failed (TARGET is left\n"
                 "as the run left it, bodies put back), 130 interrupted: Ctrl-C (SIGINT) or\n"
                 "SIGTERM stops after the statement under way (a second one ends at once).\n\n") +
             kConnectionHelp + "  --allow-drop      run a script that drops tables or columns\n" +
             "  --lock-timeout SECONDS  wait up to SECONDS for a row or table another\n"
             "                    attachment holds, then name the holder (default 5)\n" +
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
             kConnectionHelp + "  -o, --output FILE write the script to FILE ('-': standard output)\n";
    case FbsCommand::None:
      break;
  }
  return std::string(
             "usage: fbschema COMMAND [options] DATABASE...\n"
             "Compares Firebird database schemas, lists and applies the upgrade that gives a\n"
             "target database the shape of a master, and writes creation scripts.\n"
             "\n"
             "Commands:\n"
             "  compare MASTER TARGET   write the upgrade script of TARGET (-o FILE)\n"
             "  plan MASTER TARGET      list the changes and hazards of an apply\n"
             "  apply MASTER TARGET     upgrade TARGET to the shape of MASTER\n"
             "  ddl DATABASE            write the creation script of DATABASE (-o FILE)\n"
             "  help COMMAND            the options of a command (also COMMAND --help)\n"
             "\n") +
         kConnectionHelp +
         "\n"
         "Options of compare and ddl:\n"
         "  -o, --output FILE write the script to FILE ('-': standard output)\n"
         "Options of apply:\n"
         "  --allow-drop      run a script that drops tables or columns\n"
         "  --allow-lossy     run changes that narrow, round or truncate values\n"
         "  --backup FILE     back the target up into FILE first (never over a file)\n"
         "  --no-backup       run without a backup\n"
         "  --lock-timeout SECONDS  wait up to SECONDS for a lock another attachment holds\n"
         "\n"
         "  --format json     plan and apply: the plan as JSON on standard output\n"
         "\n"
         "Exit status: 0 match or done, 1 differences remain, 2 error, 3 apply refused before\n"
         "anything ran, 4 a statement failed, 130 interrupted.\n";
}

// A database argument is read as a script when IsScriptFileName accepts its name or when it was
// given through --script.
bool FbsIsScript(const FbsArgs& Args, const std::string& Name) {
  return IsScriptFileName(Name) ||
         std::find(Args.Scripts.begin(), Args.Scripts.end(), Name) != Args.Scripts.end();
}

namespace {

struct CommandInfo {
  const char* Name;
  FbsCommand Command;
};
// The order here is the order in which subcommands are registered, and "help COMMAND" looks names
// up in this same table.
const CommandInfo kCommands[] = {{"compare", FbsCommand::Compare},
                                 {"plan", FbsCommand::Plan},
                                 {"apply", FbsCommand::Apply},
                                 {"ddl", FbsCommand::Ddl}};

// isql's and the backup tool's spellings of the login options.
std::string OurSpelling(const std::string& Arg) {
  // Only exact matches are mapped, e.g. "-pas" and "-pass" become --password and "-fe" becomes
  // --fetch-password; any other argument is returned unchanged.
  static const std::pair<const char*, const char*> kSpellings[] = {
      {"-user", "--user"},         {"-password", "--password"}, {"-pas", "--password"},
      {"-pass", "--password"},     {"-role", "--role"},         {"-fetch_password", "--fetch-password"},
      {"-fetch", "--fetch-password"}, {"-fe", "--fetch-password"}};
  for (const auto& [theirs, ours] : kSpellings)
    if (Arg == theirs) return ours;
  return Arg;
}

// True for --password and its foreign spellings; the "--password=TEXT" form is not matched here,
// and the caller checks it separately.
bool IsPasswordOption(const std::string& Arg) {
  return OurSpelling(Arg) == "--password";
}

// Options that take a value, read from FBSCHEMA_<NAME> when neither the command line nor
// the configuration file gives them.
const char* const kEnvOptions[] = {"user",          "password",       "role",
                                   "fetch-password", "charset",       "connect-timeout",
                                   "answer-timeout", "lock-timeout",  "progress",
                                   "log",           "exclude",        "include",
                                   "skip"};

// For example "fetch-password" becomes FBSCHEMA_FETCH_PASSWORD: dashes turn into underscores and
// letters are upper-cased.
std::string EnvName(const std::string& Option) {
  std::string name = "FBSCHEMA_";
  for (char c : Option) name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// These options collect repeated values, so their environment variables are split on commas.
bool IsListOption(const std::string& Option) {
  return Option == "exclude" || Option == "include" || Option == "skip";
}

// A configuration file that names a password must not be readable by other users.
bool CheckConfigPrivacy(const std::string& Path, std::string& Error) {
  std::ifstream f(Path);
  if (!f) return true;  // reported by the reader
  // Matches a line that assigns password, quoted or not, with or without a dotted section prefix
  // such as apply.password, in any letter case.
  static const std::regex kPassword(R"(^\s*"?([A-Za-z0-9_-]+\.)*password"?\s*=)",
                                    std::regex::icase);
  bool holds = false;
  for (std::string line; std::getline(f, line);) holds = holds || std::regex_search(line, kPassword);
  if (!holds) return true;
  struct stat st {};
  if (stat(Path.c_str(), &st) != 0) return true;
  // Any group or other permission bit fails the check: 0600 passes, while 0640 and 0604 are
  // refused. A file that stat cannot read passes.
  if ((st.st_mode & 077) == 0) return true;
  Error = "refused: the configuration file " + Path +
          " holds a password and other users may read it; make it private (chmod 600 " + Path +
          ") or give the password another way";
  return false;
}

// CLI11's messages, said the way the rest of the program says them.
std::string ParseErrorLine(const CLI::Error& E, const std::string& ConfigFile) {
  // The error type is checked before the message text. An ArgumentMismatch whose text starts with
  // an option, e.g. "--user: ...", becomes "option --user needs a value".
  const std::string what = E.what();
  if (dynamic_cast<const CLI::FileError*>(&E) != nullptr)
    return "cannot read the configuration file " + ConfigFile;
  if (dynamic_cast<const CLI::ConfigError*>(&E) != nullptr)
    return "configuration file " + ConfigFile + ": " + what;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&E) != nullptr) {
    const auto colon = what.find(':');
    if (colon != std::string::npos && what.rfind("--", 0) == 0)
      return "option " + what.substr(0, colon) + " needs a value";
  }
  return what;
}

// An empty Value means the option was not given, so Out keeps its default. A value with trailing
// characters such as "5s", or one outside [Low, High], sets the error.
bool TakeSeconds(const std::string& Name, const std::string& Value, long Low, long High, int& Out,
                 std::string& Error) {
  if (Value.empty()) return true;
  char* end = nullptr;
  const long n = std::strtol(Value.c_str(), &end, 10);
  if (*end != '\0' || n < Low || n > High) {
    Error = "option " + Name + " needs a number of seconds from " + std::to_string(Low) + " to " +
            std::to_string(High);
    return false;
  }
  // The range check has already limited n to the caller's High, at most 86400 in this file, before
  // the cast to int.
  Out = static_cast<int>(n);
  return true;
}

}  // namespace

const char* FbsVersion() {
  return FBSCHEMA_VERSION;
}

std::optional<FbsArgs> ParseFbsArgs(int argc, const char* const* argv, std::string& Error) {
  FbsArgs a;
  // given leaves out argv[0]; the pre-pass below rewrites its entries in place into this program's
  // spellings.
  std::vector<std::string> given(argv + 1, argv + argc);
  if (given.empty()) {
    Error = "no command given (compare, plan, apply or ddl); see 'fbschema --help'";
    return std::nullopt;
  }
  // "help" alone, or "help COMMAND".
  if (given[0] == "help") {
    // help returns before any parsing. A name after it that is not in kCommands leaves Command
    // untouched by this branch.
    a.Help = true;
    if (given.size() > 1)
      for (const auto& c : kCommands)
        if (given[1] == c.Name) a.Command = c.Command;
    return a;
  }
  // The password's place in argv, to blank it out of the process list.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (IsPasswordOption(arg) && i + 1 < argc) a.PasswordArg = i + 1;
    if (arg.rfind("--password=", 0) == 0) a.PasswordArg = i;
  }
  // These take no value, so "--allow-drop=yes" and the like are refused with a message that names
  // the flag.
  static const char* const kFlags[] = {"--help",       "--version",     "--verbose", "--quiet",
                                       "--allow-drop", "--allow-lossy", "--no-backup"};
  std::string configFile;
  bool optionsEnded = false;
  // Pre-pass over the given arguments: converts foreign spellings, rejects values attached to
  // flags and finds --config; a later --config overrides an earlier one. Arguments after "--" are
  // left as given.
  for (size_t i = 0; i < given.size(); ++i) {
    std::string& arg = given[i];
    if (optionsEnded) continue;
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    arg = OurSpelling(arg);
    // Only "--name=value" forms are split here; a separate "--config FILE" is handled in the next
    // branch.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      const std::string name = arg.substr(0, eq);
      for (const char* f : kFlags)
        if (name == f) {
          Error = "option " + name + " takes no value";
          return std::nullopt;
        }
      if (name == "--config") configFile = arg.substr(eq + 1);
    } else if (arg == "--config" && i + 1 < given.size()) {
      configFile = given[i + 1];
    }
  }
  // The configuration file comes from the command line, else FBSCHEMA_CONFIG, else fbschema.conf
  // in the current folder when it exists.
  if (configFile.empty()) {
    const char* fromEnv = std::getenv("FBSCHEMA_CONFIG");
    if (fromEnv != nullptr && *fromEnv != '\0') configFile = fromEnv;
  }
  if (configFile.empty() && std::filesystem::exists("fbschema.conf")) configFile = "fbschema.conf";
  // This check runs before parsing, so a readable file holding a password stops every command,
  // even one that needs no password.
  if (!configFile.empty() && !CheckConfigPrivacy(configFile, Error)) return std::nullopt;
  a.ConfigFile = configFile;

  // Environment values go first: a value on the command line comes later and wins, and the
  // configuration file fills only what neither gave.
  std::vector<std::string> line = {"fbschema"};
  // Environment values are placed right after the program name, ahead of the command, so they bind
  // to the main app; since those options take their last value, FBSCHEMA_USER=a with --user b
  // gives b. List options keep both sources.
  for (const char* option : kEnvOptions) {
    const char* v = std::getenv(EnvName(option).c_str());
    if (v == nullptr || *v == '\0') continue;
    if (IsListOption(option)) {
      // FBSCHEMA_EXCLUDE=A*,B* becomes --exclude A* --exclude B*; empty items, as in "A*,,B*", are
      // skipped.
      std::stringstream items(v);
      for (std::string item; std::getline(items, item, ',');)
        if (!item.empty()) line.insert(line.end(), {std::string("--") + option, item});
    } else {
      line.insert(line.end(), {std::string("--") + option, v});
    }
  }
  line.insert(line.end(), given.begin(), given.end());

  CLI::App app("fbschema", "fbschema");
  // With no arguments this removes CLI11's own help flag, so -h and --help are plain flags below
  // and the help text comes from FbsUsage.
  app.set_help_flag();
  // Unknown arguments are kept in remaining() instead of raising, so this function can word those
  // errors itself; unknown keys in the configuration file still raise.
  app.allow_extras();
  app.allow_config_extras(CLI::config_extras_mode::error);
  std::string user, password, fetchPassword, connectTimeout, answerTimeout, lockTimeout, charset;
  bool help = false, version = false, verbose = false, quiet = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_flag("-v,--verbose", verbose);
  app.add_flag("-q,--quiet", quiet);
  app.set_config("--config", configFile, "configuration file");
  const auto takeLast = [](CLI::Option* O) {
    return O->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  takeLast(app.add_option("--user", user));
  takeLast(app.add_option("--password", password));
  takeLast(app.add_option("--fetch-password", fetchPassword));
  takeLast(app.add_option("--role", a.Role));
  takeLast(app.add_option("--charset", charset));
  takeLast(app.add_option("--connect-timeout", connectTimeout));
  takeLast(app.add_option("--answer-timeout", answerTimeout));
  takeLast(app.add_option("--lock-timeout", lockTimeout));
  takeLast(app.add_option("--progress", a.ProgressMode));
  takeLast(app.add_option("--log", a.LogFile));
  app.add_option("--exclude", a.Exclude);
  app.add_option("--include", a.Include);
  app.add_option("--skip", a.Skip);

  // Each subcommand's values live in their own heap object, so the addresses bound into CLI11 stay
  // put while subs grows.
  struct Sub {
    CLI::App* App;
    FbsCommand Command;
    std::vector<std::string> Positional, Scripts;
    std::string Output, Backup;
    bool AllowDrop = false, AllowLossy = false, NoBackup = false;
    std::string Format;
  };
  std::vector<std::unique_ptr<Sub>> subs;
  for (const auto& c : kCommands) {
    auto s = std::make_unique<Sub>();
    s->Command = c.Command;
    s->App = app.add_subcommand(c.Name);
    // fallthrough lets options of the main app, such as --user, also appear after the command
    // name.
    s->App->fallthrough();
    s->App->allow_extras();
    s->App->add_option("databases", s->Positional);
    s->App->add_option("--script", s->Scripts);
    if (c.Command == FbsCommand::Compare || c.Command == FbsCommand::Ddl)
      takeLast(s->App->add_option("-o,--output", s->Output));
    if (c.Command == FbsCommand::Apply) {
      s->App->add_flag("--allow-drop", s->AllowDrop);
      s->App->add_flag("--allow-lossy", s->AllowLossy);
      s->App->add_flag("--no-backup", s->NoBackup);
      takeLast(s->App->add_option("--backup", s->Backup));
    }
    if (c.Command == FbsCommand::Plan || c.Command == FbsCommand::Apply) {
      takeLast(s->App->add_option("--format", s->Format));
    }
    subs.push_back(std::move(s));
  }
  // Zero commands are allowed here so that parsing succeeds and the missing command can be
  // reported with this file's own wording.
  app.require_subcommand(0, 1);

  std::vector<const char*> cargv;
  for (const auto& l : line) cargv.push_back(l.c_str());
  try {
    app.parse(static_cast<int>(cargv.size()), cargv.data());
  } catch (const CLI::Error& e) {
    // A command name CLI11 did not know is the first extra: say so plainly.
    Error = ParseErrorLine(e, configFile);
    return std::nullopt;
  }
  a.Verbose = verbose;
  a.Version = version;
  // --quiet overrides any --progress value, including one from the environment or the
  // configuration file.
  if (quiet) a.ProgressMode = "none";
  Sub* chosen = nullptr;
  for (auto& s : subs)
    if (s->App->parsed()) chosen = s.get();
  if (chosen != nullptr) a.Command = chosen->Command;
  const std::string command = chosen != nullptr ? chosen->App->get_name() : "";
  // help and version return before the command and database checks, so "fbschema apply --help"
  // needs no databases.
  if (help) {
    a.Help = true;
    return a;
  }
  if (version) return a;
  if (chosen == nullptr) {
    const auto extras = app.remaining();
    if (extras.empty()) {
      Error = "no command given (compare, plan, apply or ddl); see 'fbschema --help'";
    } else if (extras.front().rfind("-", 0) == 0 && extras.front() != "-") {
      Error = "unknown option '" + extras.front() + "'; see 'fbschema --help'";
    } else {
      Error = "unknown command '" + extras.front() + "' (expected compare, plan, apply or ddl)";
    }
    return std::nullopt;
  }
  // Extras: an option no command knows, or one more database.
  std::vector<std::string> extras = app.remaining();
  // Extras of the main app and of the chosen subcommand are merged; a leftover is an option when
  // it is longer than one character and starts with '-'. Any other leftover becomes a database.
  const auto subExtras = chosen->App->remaining();
  extras.insert(extras.end(), subExtras.begin(), subExtras.end());
  for (const auto& e : extras) {
    if (e.size() > 1 && e[0] == '-') {
      // The message names only the part before '=', so any value written after it is not shown.
      const std::string name = e.substr(0, e.find('='));
      Error = "unknown option '" + name + "' for " + command + "; see 'fbschema " + command +
              " --help'";
      return std::nullopt;
    }
  }
  // Databases in the order given: positionals and --script files interleaved.
  {
    size_t p = 0, sc = 0;
    // parse_order holds one entry per value in the order seen, so "compare --script a.sql b.fdb"
    // gives a.sql then b.fdb; the p and sc bounds skip surplus entries, and leftovers go after.
    for (const CLI::Option* o : chosen->App->parse_order()) {
      if (o->get_name() == "databases" && p < chosen->Positional.size())
        a.Databases.push_back(chosen->Positional[p++]);
      else if (o->get_name() == "--script" && sc < chosen->Scripts.size())
        a.Databases.push_back(chosen->Scripts[sc++]);
    }
    for (; p < chosen->Positional.size(); ++p) a.Databases.push_back(chosen->Positional[p]);
    for (; sc < chosen->Scripts.size(); ++sc) a.Databases.push_back(chosen->Scripts[sc]);
    // Extras come last, after every positional and script, and the count check below counts them
    // as databases.
    for (const auto& e : extras) a.Databases.push_back(e);
  }
  for (const auto& s : chosen->Scripts) {
    if (s.empty()) {
      Error = "option --script needs a file name";
      return std::nullopt;
    }
    a.Scripts.push_back(s);
  }
  // Only compare and ddl define --output; get_option_no_throw guards the count, which would raise
  // for an option that does not exist.
  if (chosen->App->get_option_no_throw("--output") != nullptr &&
      chosen->App->count("--output") > 0 && chosen->Output.empty()) {
    Error = "option -o needs a file name";
    return std::nullopt;
  }
  // "-o -" is standard output, as for the other tools.
  if (chosen->Output == "-") {
    a.OutputToStdout = true;
  } else {
    a.OutputFile = chosen->Output;
  }
  if (!chosen->Format.empty() && chosen->Format != "json" && chosen->Format != "text") {
    Error = "option --format takes json or text";
    return std::nullopt;
  }
  // "text" is accepted and behaves the same as giving no format.
  a.Json = chosen->Format == "json";
  a.AllowDrop = chosen->AllowDrop;
  a.AllowLossy = chosen->AllowLossy;
  // Only apply defines --no-backup, so Backup is true for every other command.
  a.Backup = !chosen->NoBackup;
  if (a.Command == FbsCommand::Apply && chosen->App->count("--backup") > 0 &&
      chosen->Backup.empty()) {
    Error = "option --backup needs a file name";
    return std::nullopt;
  }
  a.BackupFile = chosen->Backup;
  // Ranges: connect 1 to 3600, answer 0 to 86400, lock 0 to 3600. An option that was not given
  // keeps the FbsArgs default.
  if (!TakeSeconds("--connect-timeout", connectTimeout, 1, 3600, a.ConnectTimeout, Error) ||
      !TakeSeconds("--answer-timeout", answerTimeout, 0, 86400, a.AnswerTimeout, Error) ||
      !TakeSeconds("--lock-timeout", lockTimeout, 0, 3600, a.LockTimeout, Error))
    return std::nullopt;
  // count tells an explicit "--charset ''" apart from the option not being given at all.
  if (app.count("--charset") > 0 && charset.empty()) {
    Error = "option --charset needs a character set name";
    return std::nullopt;
  }
  a.Charset = charset;
  // The check also covers values that came from the environment or the configuration file.
  if (a.ProgressMode != "auto" && a.ProgressMode != "terminal" && a.ProgressMode != "plain" &&
      a.ProgressMode != "none") {
    Error = "option --progress takes auto, terminal, plain or none";
    return std::nullopt;
  }
  for (const auto& k : a.Skip) {
    if (k != "grants" && k != "descriptions") {
      Error = "option --skip takes grants or descriptions, not '" + k + "'";
      return std::nullopt;
    }
  }
  // Both lists are checked in one loop, and the message names both options.
  for (const auto* list : {&a.Exclude, &a.Include})
    for (const auto& pattern : *list)
      if (pattern.empty()) {
        Error = "option --exclude and --include need a pattern";
        return std::nullopt;
      }
  // A password file overrides any --password value, whatever its source.
  if (!fetchPassword.empty()) {
    std::string read;
    if (!ReadPasswordFile(fetchPassword, read, Error)) return std::nullopt;
    password = read;
  }

  // ddl needs exactly one database and the other commands two; extras count toward this total.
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
  for (const std::string& out : {a.OutputFile, a.BackupFile, a.LogFile}) {
    if (out.empty()) continue;
    for (const auto& d : a.Databases) {
      if (SameFile(out, d)) {
        Error = "refused: the output file " + out + " is the database " + d;
        return std::nullopt;
      }
    }
  }
  // The conflict can only come from apply, since no other command defines --no-backup.
  if (!a.Backup && !a.BackupFile.empty()) {
    Error = "options --backup and --no-backup exclude each other";
    return std::nullopt;
  }
  // A backup is never written over an existing file: refused before anything runs.
  if (a.Command == FbsCommand::Apply && !a.BackupFile.empty()) {
    // exists with an error code returns false on a failure instead of raising, so a path it cannot
    // check is not refused here.
    std::error_code ec;
    if (std::filesystem::exists(a.BackupFile, ec)) {
      Error = "refused: the backup file " + a.BackupFile +
              " exists already; give a new name or remove it (nothing was changed)";
      return std::nullopt;
    }
  }
  a.User = !user.empty() ? user : envOr("ISC_USER", "SYSDBA");
  // When --password was counted by CLI11 or a password file was read, that value is used even if
  // empty; otherwise ISC_PASSWORD is used, else an empty password.
  a.Password = app.count("--password") > 0 || !fetchPassword.empty() ? password
                                                                     : envOr("ISC_PASSWORD", "");
  if (a.User.empty()) {
    Error = "option --user needs a user name";
    return std::nullopt;
  }
  return a;
}
