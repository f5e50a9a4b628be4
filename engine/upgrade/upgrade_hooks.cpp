#include "engine/upgrade/upgrade_hooks.h"

TUpgradeHooks::TUpgradeHooks(TUpgradeEvents& Op) {
  // Set before the reading threads start and given back after they ended.
  if (Op.OnDebugLine) {
    FDebug = true;
    FPreviousDebug = DebugLineProc;
    DebugLineProc = [&Op](const std::string& Text) {
      if (Op.OnDebugLine) Op.OnDebugLine(Text);
    };
  }
  if (Op.OnMessageBox) {
    FBox = true;
    FPreviousBox = SetMessageBoxHook([&Op](const std::string& Text) {
      if (Op.OnMessageBox) Op.OnMessageBox(Text);
    });
  }
}

TUpgradeHooks::~TUpgradeHooks() {
  if (FDebug) DebugLineProc = FPreviousDebug;
  if (FBox) SetMessageBoxHook(FPreviousBox);
}
