#include "engine/upgrade/upgrade_internal.h"

bool UpgradeFindHazards(TSchemaUpgrade::TImpl& Op) {
  for (const std::string& lost : Op.Summary.DataLost) {
    TUpgradeHazard h;
    h.Kind = TUpgradeHazardKind::DataRemoved;
    h.Object = lost;
    h.Detail = "dropped with its values";
    Op.Result.Hazards.push_back(h);
  }
  return true;
}
