/*
 * Opens its own attachment with Target's login and a read-only, read-committed, record-version
 * transaction; Close commits it and detaches.
 */
#include "engine/upgrade/upgrade_read_only.h"

#include "engine/upgrade/upgrade_login.h"

TUpgradeReadOnly::TUpgradeReadOnly(const FbDatabase& Target) {
  UpgradeCopyLogin(Target, Db);
  Tr.params().add("read_committed");
  Tr.params().add("rec_version");
  Tr.params().add("read");
  Db.open();
  Tr.start();
}

void TUpgradeReadOnly::Close() {
  Tr.commit();
  Db.close();
}
