// While a step of an upgrade runs, what the engine says through its process-wide procedures
// (debug lines, message boxes without a handler) goes to the operation's own events; the
// procedures are given back when the step ends.
#pragma once

#include <functional>
#include <string>

#include "engine/model/msg.h"
#include "engine/upgrade/upgrade_events.h"

class TUpgradeHooks {
 public:
  explicit TUpgradeHooks(TUpgradeEvents& Op);
  ~TUpgradeHooks();
  TUpgradeHooks(const TUpgradeHooks&) = delete;
  TUpgradeHooks& operator=(const TUpgradeHooks&) = delete;

 private:
  std::function<void(const std::string&)> FPreviousDebug;
  TMessageBoxHook FPreviousBox;
  bool FDebug = false;
  bool FBox = false;
};
