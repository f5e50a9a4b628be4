/*
 * Keeps one schema upgrade at a time per database by holding an attachment whose process name is
 * kUpgradeLockProcess. Acquire opens that marked attachment with the target's login. It then asks
 * the monitoring tables for any marked attachment with a lower id; if one exists, an older upgrade
 * holds the lock, the new attachment is not kept and the refusal is recorded. UpgradeLockHolder
 * reads the same tables from a plain attachment to name the holder, and UpgradeRowLockHolders
 * names the attachments behind a row-lock error through a read-only look. Release, which the
 * destructor and the start of Acquire also run, detaches the held attachment.
 */
#include "engine/upgrade/upgrade_lock.h"

#include <exception>
#include <regex>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/upgrade_login.h"
#include "engine/upgrade/upgrade_read_only.h"
#include "engine/upgrade/upgrade_text.h"

// The query in LockHolder spells this same text as a literal, so the two must change together.
const char* const kUpgradeLockProcess = "schema upgrade lock";

namespace {

// The oldest marked attachment ("started ... from ..., process N"); with OlderOnly, only one
// older than Db's own. Throws FbError.
std::string LockHolder(FbDatabase& Db, bool OlderOnly) {
  std::string holder;
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  // Ordering by attachment id puts the oldest marked attachment first, and only that first row is
  // read. With OlderOnly, the filter on CURRENT_CONNECTION leaves out this attachment and any
  // newer one, so of two upgrades the later one sees the earlier but not the reverse.
  q.setSQL(std::string("SELECT MON$ATTACHMENT_ID, MON$REMOTE_ADDRESS, MON$REMOTE_PID, "
                       "MON$TIMESTAMP FROM MON$ATTACHMENTS "
                       "WHERE MON$REMOTE_PROCESS = 'schema upgrade lock'") +
           (OlderOnly ? " AND MON$ATTACHMENT_ID < CURRENT_CONNECTION" : "") +
           " ORDER BY MON$ATTACHMENT_ID");
  q.open();
  if (!q.eof()) {
    const std::string address = q.field(1).asString();
    // An empty remote address is reported as this station; e.g. a row (17, '', 4242, T) gives
    // "started T on this station, process 4242".
    holder = "started " + q.field(3).asString() +
             (address.empty() ? std::string(" on this station") : " from " + address) +
             ", process " + q.field(2).asString();
  }
  q.close();
  tr.commit();
  return holder;
}

}  // namespace

// Reads through an attachment that carries no lock process name, so it is never counted as a
// holder itself, and OlderOnly is false so every marked attachment qualifies. An FbError from
// opening or reading gives the same empty answer as no holder.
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

// False when no attachment is kept, or when the kept one reports itself not connected.
bool TUpgradeLock::Held() const {
  return FDatabase && FDatabase->connected();
}

// Closes explicitly before resetting, so the attachment ends here; with nothing held this only
// resets a null pointer.
void TUpgradeLock::Release() {
  if (FDatabase) FDatabase->close();
  FDatabase.reset();
}

bool TUpgradeLock::Acquire(const FbDatabase& Target, std::string& Error) {
  // Releasing first keeps this object from holding two marked attachments, where its own older one
  // would then refuse the new one.
  Release();
  FRefusal = TUpgradeRefusal::None;
  FRefusalDetail.clear();
  auto db = std::make_unique<FbDatabase>();
  UpgradeCopyLogin(Target, *db);
  // The process name is what marks this attachment as a lock; it is set in the parameters before
  // open.
  db->params().setValue("process_name", kUpgradeLockProcess);
  try {
    db->open();
  } catch (const FbError& e) {
    const std::string text = UpgradeOneLine(e.what());
    // The embedded engine keeps a database to the process that opened it. Only the text
    // tells: its first status code is the I/O error a missing file gives too. The file's own
    // name, which the text quotes, says nothing about why ("/dados/block.fdb" missing).
    std::string why = text;
    const std::string& name = Target.databaseName();
    // Every occurrence of the file name is cut out before "lock" or "in use" is searched for, so a
    // path containing those words cannot match on its own; the full text is still what is
    // reported.
    if (!name.empty())
      for (auto at = why.find(name); at != std::string::npos; at = why.find(name, at))
        why.erase(at, name.size());
    // The in-use refusal is only considered for a name isRemoteName rejects; any other failure
    // becomes the plain open error with FRefusal left None.
    if (!FbDatabase::isRemoteName(name) &&
        (why.find("lock") != std::string::npos || why.find("in use") != std::string::npos)) {
      FRefusal = TUpgradeRefusal::InUse;
      FRefusalDetail = text;
      Error = "refused: the target is in use by another process (another upgrade?): " + text;
    } else {
      Error = "cannot open the target database " + Target.databaseName() + ": " + text;
    }
    return false;
  }
  std::string holder;
  try {
    // Only older marked attachments count, so when two upgrades overlap the newer one is refused
    // and the older keeps going.
    holder = LockHolder(*db, true);
  } catch (const FbError& e) {
    Error = "cannot check for other upgrades of the target: " + UpgradeOneLine(e.what());
    return false;
  }
  // On refusal db is not moved into FDatabase: it is destroyed when this call returns, and Held
  // stays false.
  if (!holder.empty()) {
    FRefusal = TUpgradeRefusal::Lock;
    FRefusalDetail = holder;
    Error = "refused: another upgrade is running on this database (" + holder +
            "); try again when it has finished";
    return false;
  }
  // From here the marked attachment lives as long as this object, or until Release or the next
  // Acquire.
  FDatabase = std::move(db);
  return true;
}

std::vector<std::string> UpgradeRowLockHolders(const FbDatabase& Target, const std::string& Error) {
  // Monitoring text columns can come back padded; trailing blanks and line ends are cut so that
  // empty values test empty.
  const auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  };
  std::vector<std::string> out;
  std::string transaction;
  static const std::regex kNumber("concurrent transaction number is ([0-9]+)");
  // e.g. an Error containing "concurrent transaction number is 1234" gives transaction "1234";
  // with no match it stays empty and the broader query below runs.
  if (std::smatch m; std::regex_search(Error, m, kNumber)) transaction = m[1];
  try {
    TUpgradeReadOnly look(Target);
    FbQuery q(&look.Db, &look.Tr);
    // Without a transaction number, every other user attachment with an active transaction
    // (MON$STATE = 1) is named, which can name more than the real holder.
    const std::string select =
        "SELECT A.MON$USER, A.MON$REMOTE_ADDRESS, A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID "
        "FROM MON$ATTACHMENTS A ";
    // The transaction number comes from the server's message: digits only.
    q.setSQL(transaction.empty()
                 ? select +
                       "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
                       "AND EXISTS (SELECT 1 FROM MON$TRANSACTIONS T WHERE T.MON$ATTACHMENT_ID = "
                       "A.MON$ATTACHMENT_ID AND T.MON$STATE = 1)"
                 : select +
                       "JOIN MON$TRANSACTIONS T ON T.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                       "WHERE T.MON$TRANSACTION_ID = " + transaction);
    q.open();
    for (; !q.eof(); q.next()) {
      // e.g. user SYSDBA, address host1, program app.exe, pid 77 gives "user SYSDBA from host1,
      // program app.exe (pid 77)"; empty parts are left out.
      std::string who = "user " + trimmed(q.field(0).asString());
      const std::string address = trimmed(q.field(1).asString());
      const std::string program = trimmed(q.field(2).asString());
      const std::string pid = trimmed(q.field(3).asString());
      if (!address.empty()) who += " from " + address;
      if (!program.empty()) who += ", program " + program;
      if (!pid.empty()) who += " (pid " + pid + ")";
      out.push_back(who);
    }
    q.close();
    look.Close();
  } catch (const std::exception&) {
    // Whoever was named before the failure is still worth the line.
  }
  return out;
}
