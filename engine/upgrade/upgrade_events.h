// The events of an upgrade: what it says while it works, for the window or program that hosts it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/model/msg.h"

// What the upgrade is doing, for a caller that words it for its own users (the log lines are
// the engine's own texts). Amount: BackingUp the bytes written so far, Running the statements
// to run; 0 otherwise.
enum class TUpgradeStep : std::uint8_t {
  Reading,     // reading both catalogs
  Comparing,   // building the script
  Checking,    // looking for hazards in the target's data
  BackingUp,   // backing the target up (called again as the file grows)
  Running,     // running the script
  Verifying,   // reading and comparing again after the script
};
using TUpgradeStepEvent = std::function<void(TUpgradeStep Step, std::int64_t Amount)>;

struct TUpgradeEvents {
  TLogNextLineEvent OnLogNextLine;          // log lines of the engine and of the steps
  TErrorMessageEvent OnErrorMessage;        // error lines (also kept in Result)
  TProgressUpdateEvent OnProgressUpdate;    // progress of extraction, comparison and execution
  std::function<void()> OnProcessMessages;  // called often while the engine works: repaint
  TUpgradeStepEvent OnStep;                 // each step as it starts (and the backup's growth)
  // The engine's debug lines about this upgrade's databases (one per body emptied for a
  // dependency). Unassigned: the process-wide DebugLineProc.
  std::function<void(const std::string& Text)> OnDebugLine;
  // An engine error about this upgrade's databases that has no handler to go to (it may come
  // from the thread reading the master). Unassigned: the process-wide message-box hook.
  std::function<void(const std::string& Text)> OnMessageBox;
};
