/*
 * To gets From's database name and every parameter, overwriting same-named ones.
 */
#include "engine/upgrade/upgrade_login.h"

void UpgradeCopyLogin(const FbDatabase& From, FbDatabase& To) {
  To.setDatabaseName(From.databaseName());
  for (const auto& [name, value] : From.params().items()) To.params().setValue(name, value);
}
