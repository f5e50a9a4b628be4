// The commands of fbschema over the schema engine: each returns the program's exit status
// (0 match / done, 1 differences remain, 2 error) and writes its messages through FbsConsole.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/fbschema/fbschema_args.h"

// Standard error with a progress display, an optional log file, and the password kept out of
// every line written.
class FbsConsole {
 public:
  // How progress shows: a line updated in place (a terminal), a plain line now and then (a
  // pipe, a CI job's log), or not at all.
  enum class TMode { Terminal, Plain, None };
  FbsConsole(std::FILE* Err, TMode Mode, std::string Secret);
  ~FbsConsole();
  FbsConsole(const FbsConsole&) = delete;
  FbsConsole& operator=(const FbsConsole&) = delete;

  // Keeps the whole run in Path as well (created private); false with Error set when it
  // cannot be created.
  bool OpenLog(const std::string& Path, std::string& Error);
  // One message line, "fbschema: " + Text, the progress line cleared first.
  void Error(const std::string& Text);
  // A plain line on standard error (log and report lines), and in the log.
  void Line(const std::string& Text);
  // A line for the log file only.
  void Log(const std::string& Text);
  // Progress of a phase: "Phase Value/Max (P%)".
  void Progress(const std::string& Phase, int Value, int Max);
  // Progress of the statements: done/total, percent, the statement under way and the time
  // left, from the pace so far.
  void Statement(int Done, int Total, const std::string& Label);
  // Progress of the backup in bytes; Total 0 when unknown.
  void Bytes(const std::string& Phase, std::int64_t Done, std::int64_t Total);
  // Removes the progress line.
  void EndProgress();
  // The text with the password replaced by "*****".
  std::string Redact(const std::string& Text) const;

 private:
  // Shows Text as the progress of Phase, Step tenths of the way (-1: no steady total, as in the
  // catalog reading, which counts each kind of object anew). Off a terminal a line is due when
  // a phase begins, at each further tenth, and every few seconds between.
  void Show(const std::string& Phase, const std::string& Text, int Step);

  std::FILE* FErr;
  TMode FMode;
  bool FShown = false;
  std::string FSecret;
  std::FILE* FLog = nullptr;
  std::string FPhase;
  int FStep = -1;
  std::chrono::steady_clock::time_point FLastPlain{};
  std::chrono::steady_clock::time_point FRunStart{};
  bool FRunning = false;
};

// An engine log line as --verbose and the log file show it; empty: not shown.
std::string FbsLogLine(const std::string& Text);
// A log line that the report on standard output also gives.
bool FbsReportLine(const std::string& Text);

// "1.2 s", "3 min 04 s", "1 h 02 min".
std::string FbsDuration(double Seconds);

// Runs the parsed command. Script and reports go to Out; messages to Console.
int RunFbsCommand(const FbsArgs& Args, std::FILE* Out, FbsConsole& Console);
