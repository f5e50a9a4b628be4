// What the upgrade's changes do to the target's data, and the hazards each one carries; read
// from the changes and the statements' own fields.
#pragma once

#include <string>
#include <vector>

#include "engine/compare/upgrade_change.h"

class TObjs;
class TSchemaUpgrade;
class TStatement;
struct TUpgradeHazard;

// Whether dropping Key takes values with it: a table (not a global temporary one, which holds
// no lasting rows) or a stored column (not a computed one, nor one the script made computed
// earlier). False for every other kind.
bool UpgradeDropLosesData(const TUpgradeObjectKey& Key, const TObjs& Master, const TObjs& Target);
// The same for a drop statement and Name, the table it drops or one of the columns it drops;
// false for any statement that is not a drop.
bool UpgradeDropLosesData(const TStatement& S, const std::string& Name, const TObjs& Master,
                          const TObjs& Target);

// The object a hazard concerns: its Key, or while that is empty the key its Object names
// ("COLUMN T.C", "TABLE T", "UNIQUE INDEX X ON T", "DOMAIN D ON T.C", "PRIMARY KEY P ON T");
// an empty key when it names none.
TUpgradeObjectKey UpgradeHazardKey(const TUpgradeHazard& Hazard);
// Gives each change the hazards whose key equals its own (indices into Hazards), replacing
// what it had.
void UpgradeAttachHazards(const std::vector<TUpgradeChange*>& Changes,
                          const std::vector<TUpgradeHazard>& Hazards);
// The changes of Op's script in running order, each with the hazards of Op's result; empty
// before Compare.
std::vector<TUpgradeChange*> UpgradePlanChanges(TSchemaUpgrade& Op);
