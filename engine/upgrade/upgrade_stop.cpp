// A stop request reaches every running upgrade and the body reader: set from a signal handler,
// read at each statement boundary.
#include <atomic>

#include "engine/parse/body_reader.h"
#include "engine/upgrade/schema_upgrade.h"

namespace {
std::atomic<bool> gUpgradeStop{false};
}  // namespace

void TSchemaUpgrade::RequestStop() {
  gUpgradeStop.store(true);
  TIbExParser::RequestStop();
}

void TSchemaUpgrade::ClearStop() {
  gUpgradeStop.store(false);
  TIbExParser::ClearStop();
}

bool TSchemaUpgrade::StopRequested() {
  return gUpgradeStop.load();
}
