// Storage damage that DDL would turn into a server crash, found before anything runs.
#pragma once

#include <string>

#include "engine/access/client/fb_database.h"
#include "engine/upgrade/upgrade_result.h"

// True with Damage filled when the target's page inventory is damaged; false when it is sound
// or cannot be read (Error set then).
bool UpgradeFindDamage(const FbDatabase& Target, TUpgradeHazard& Damage, std::string& Error);
