#pragma once

#include <string>
#include <vector>

namespace platform {

// Outcome of starting a program.
struct LaunchResult {
  bool ok = false;    // the program was found and its image started
  std::string error;  // reason when !ok
};

// Starts program with args, detached from this process (own session, standard streams on
// /dev/null, no inherited descriptors), so it outlives the caller. No shell is involved: each
// argument reaches the program unchanged. folder is the working folder (empty: the caller's).
// A program name without a folder is looked up in folder, then in PATH. Waits only until the
// program image has started or failed to start. Never throws.
LaunchResult ShellOpen(const std::string& program, const std::vector<std::string>& args = {},
                       const std::string& folder = {});

}  // namespace platform
