#include "engine/upgrade/upgrade_internal.h"

bool UpgradeRecover(TSchemaUpgrade::TImpl& Op) {
  (void)Op;
  return true;
}
