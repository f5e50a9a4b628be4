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
};

// Parses argv[1..]. Returns the arguments, or nullopt with Error set to one line that says
// what is wrong. Environment variables fill user and password when the options are absent.
// --fetch-password reads the first line of a file ("-": standard input). The output file may
// not name any of the databases.
std::optional<FbsArgs> ParseFbsArgs(int argc, const char* const* argv, std::string& Error);

// Name is read as a DDL script: it ends in ".sql" or was given with --script.
bool FbsIsScript(const FbsArgs& Args, const std::string& Name);

// Usage text of a command (None: the general one), ending with a line break.
std::string FbsUsage(FbsCommand Command);
