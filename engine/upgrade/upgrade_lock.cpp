#include "engine/upgrade/upgrade_lock.h"

#include <exception>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/upgrade_internal.h"

const char* const kUpgradeLockProcess = "schema upgrade lock";

namespace {

// The oldest marked attachment ("started ... from ..., process N"); with OlderOnly, only one
// older than Db's own. Throws FbError.
std::string LockHolder(FbDatabase& Db, bool OlderOnly) {
  std::string holder;
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setSQL(std::string("SELECT MON$ATTACHMENT_ID, MON$REMOTE_ADDRESS, MON$REMOTE_PID, "
                       "MON$TIMESTAMP FROM MON$ATTACHMENTS "
                       "WHERE MON$REMOTE_PROCESS = 'schema upgrade lock'") +
           (OlderOnly ? " AND MON$ATTACHMENT_ID < CURRENT_CONNECTION" : "") +
           " ORDER BY MON$ATTACHMENT_ID");
  q.open();
  if (!q.eof()) {
    const std::string address = q.field(1).asString();
    holder = "started " + q.field(3).asString() +
             (address.empty() ? std::string(" on this station") : " from " + address) +
             ", process " + q.field(2).asString();
  }
  q.close();
  tr.commit();
  return holder;
}

}  // namespace

std::string UpgradeLockHolder(const FbDatabase& Target) {
  FbDatabase db;
  UpgradeCopyLogin(Target, db);
  try {
    db.open();
    std::string holder = LockHolder(db, false);
    db.close();
    return holder;
  } catch (const FbError&) {
    return {};
  }
}

TUpgradeLock::TUpgradeLock() = default;
TUpgradeLock::~TUpgradeLock() {
  Release();
}

bool TUpgradeLock::Held() const {
  return FDatabase && FDatabase->connected();
}

void TUpgradeLock::Release() {
  if (FDatabase) FDatabase->close();
  FDatabase.reset();
}

bool TUpgradeLock::Acquire(const FbDatabase& Target, std::string& Error) {
  Release();
  auto db = std::make_unique<FbDatabase>();
  UpgradeCopyLogin(Target, *db);
  db->params().setValue("process_name", kUpgradeLockProcess);
  try {
    db->open();
  } catch (const FbError& e) {
    const std::string text = UpgradeOneLine(e.what());
    // The embedded engine keeps a database to the process that opened it.
    if (!FbDatabase::isRemoteName(Target.databaseName()) &&
        (text.find("lock") != std::string::npos || text.find("in use") != std::string::npos))
      Error = "refused: the target is in use by another process (another upgrade?): " + text;
    else
      Error = "cannot open the target database " + Target.databaseName() + ": " + text;
    return false;
  }
  std::string holder;
  try {
    holder = LockHolder(*db, true);
  } catch (const FbError& e) {
    Error = "cannot check for other upgrades of the target: " + UpgradeOneLine(e.what());
    return false;
  }
  if (!holder.empty()) {
    Error = "refused: another upgrade is running on this database (" + holder +
            "); try again when it has finished";
    return false;
  }
  FDatabase = std::move(db);
  return true;
}
