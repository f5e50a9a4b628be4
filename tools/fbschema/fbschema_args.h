// Command line of fbschema: the command, its databases and the connection options.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class FbsCommand { None, Compare, Apply, Ddl, Plan };

struct FbsArgs {
  FbsCommand Command = FbsCommand::None;
  std::vector<std::string> Databases;  // MASTER TARGET (compare, apply, plan) or DATABASE (ddl)
  std::vector<std::string> Scripts;    // names given with --script: read as DDL scripts
  std::string OutputFile;              // compare/ddl -o; empty: standard output
  std::string User;                    // --user, else ISC_USER, else SYSDBA
  std::string Password;                // --password, --fetch-password, else ISC_PASSWORD
  int PasswordArg = 0;                 // argv index holding the password text; 0: none
  std::string Charset;                 // --charset: the connection character set
  int ConnectTimeout = 15;             // --connect-timeout: seconds to wait for a server
  int AnswerTimeout = 300;             // --answer-timeout: seconds a request waits; 0: no limit
  bool Verbose = false;                // log lines on standard error
  bool AllowDrop = false;              // apply: run scripts that drop tables or columns
  bool AllowLossy = false;             // apply: run changes that narrow or round values
  bool Backup = true;                  // apply: back the target up first (--no-backup: not)
  std::string BackupFile;              // apply --backup FILE; empty: a name beside the target
  bool Help = false;                   // --help: print the usage of the command and stop
  bool Json = false;                   // plan, apply --format json: the plan as JSON on stdout
  bool Version = false;                // --version: print the version and stop
  bool OutputToStdout = false;         // -o -: the script goes to standard output
  std::string Role;                    // --role: SQL role of the attachments
  int LockTimeout = 5;                 // --lock-timeout: seconds a statement waits for a lock
  std::string ProgressMode = "auto";   // --progress: auto, terminal, plain or none
  std::string LogFile;                 // --log FILE: the whole run with statement durations
  std::vector<std::string> Exclude;    // --exclude PATTERN: objects left alone
  std::vector<std::string> Include;    // --include PATTERN: only these objects (with their parts)
  std::vector<std::string> Skip;       // --skip grants|descriptions
  std::string ConfigFile;              // the configuration file read; empty: none
};

// The program's version, as --version prints it.
const char* FbsVersion();

// Parses argv[1..]. Returns the arguments, or nullopt with Error set to one line that says
// what is wrong. Precedence: the command line, then FBSCHEMA_* environment variables, then the
// configuration file (--config FILE, else fbschema.conf in the current folder), then ISC_USER
// and ISC_PASSWORD. A configuration file holding a password must be private (mode 0600).
// --fetch-password reads the first line of a file ("-": standard input). The output file may
// not name any of the databases. isql's spellings (-user, -password, -pas, -role,
// -fetch_password) are accepted beside ours.
std::optional<FbsArgs> ParseFbsArgs(int argc, const char* const* argv, std::string& Error);

// Name is read as a DDL script: it ends in ".sql" or was given with --script.
bool FbsIsScript(const FbsArgs& Args, const std::string& Name);

// Usage text of a command (None: the general one), ending with a line break.
std::string FbsUsage(FbsCommand Command);
