#pragma once

#include <string>
#include <vector>

namespace platform {

// What a self-replacement batch asks for, as read from its lines.
struct BatchPlan {
  unsigned waitSeconds = 0;       // the longest pause before the copy
  std::string copySource;         // the new updater to copy
  std::string copyTarget;         // where it goes: the batch's folder, same file name
  std::string program;            // the program to start (resolved in the batch's folder)
  std::vector<std::string> args;  // its arguments
  std::string folder;             // working folder: the batch's folder
};

// Outcome of reading or starting a batch.
struct BatchResult {
  bool ok = false;
  std::string error;  // reason when !ok (file unreadable, a line that is not ours, start failure)
  BatchPlan plan;     // the plan read, when the file was accepted
};

// Reads the ten-line batch written by the updater (CR LF or LF endings). Only those lines, in
// that order, are accepted: a pause, a copy of a "Versao.exe" into the batch's folder, a start
// of "versao.exe" with its arguments, the end. Anything else refuses the whole file.
BatchResult LerBatch(const std::string& path);

// Reads the batch and, when accepted, carries it out in a detached process (own session), so
// the caller may exit and have its executable replaced: waits until the calling process has
// ended (the batch's pause at most), copies the new updater (keeping its
// time, adding execute rights where it is readable), starts it with its arguments in the batch's
// folder; a failed copy still starts the updater already there, as the command interpreter would.
// Returns once the detached process exists; its later steps are not reported. Never throws.
BatchResult IniciarBatch(const std::string& path);

}  // namespace platform
