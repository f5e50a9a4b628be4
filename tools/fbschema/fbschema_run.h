// The commands of fbschema over the schema engine: each returns the program's exit status
// (0 match / done, 1 differences remain, 2 error) and writes its messages through FbsConsole.
#pragma once

#include <cstdio>
#include <string>

#include "tools/fbschema/fbschema_args.h"

// Standard error with an optional progress line (only on a terminal) and the password kept
// out of every line written.
class FbsConsole {
 public:
  FbsConsole(std::FILE* Err, bool Progress, std::string Secret);
  // One message line, "fbschema: " + Text, the progress line cleared first.
  void Error(const std::string& Text);
  // A plain line on standard error (log and report lines).
  void Line(const std::string& Text);
  // Replaces the progress line with "Phase Value/Max"; nothing when not on a terminal.
  void Progress(const std::string& Phase, int Value, int Max);
  // Removes the progress line.
  void EndProgress();
  // The text with the password replaced by "*****".
  std::string Redact(const std::string& Text) const;

 private:
  std::FILE* FErr;
  bool FProgress;
  bool FShown = false;
  std::string FSecret;
};

// Runs the parsed command. Script and reports go to Out; messages to Console.
int RunFbsCommand(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console);
