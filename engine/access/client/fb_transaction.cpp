/*
 * Wraps one transaction handle on the database it is registered with as a client. start builds the
 * parameter block from params_, and every server call runs under an FbAnswerGuard, so the answer
 * time limit applies. The database calls databaseClosing, which rolls back, and databaseDestroyed,
 * which forgets the handle; the queries in queries_ are detached on destruction.
 */
#include "engine/access/client/fb_transaction.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/access/client/fb_query.h"
#include "engine/access/client/fb_status.h"
#include "engine/access/client/fb_watchdog.h"

FbTransaction::FbTransaction(FbDatabase* database) {
  setDefaultDatabase(database);
}

FbTransaction::~FbTransaction() {
  // Iterates a copy, so queries_ may change during setTransaction without disturbing the loop.
  auto queries = queries_;
  for (auto* q : queries) q->setTransaction(nullptr);
  if (active()) {
    FbStatus st;
    FbAnswerGuard guard(db_);
    // The status is ignored: the destructor never throws.
    isc_rollback_transaction(&st, &handle_);
    handle_ = 0;
  }
  if (db_) db_->removeClient(this);
}

void FbTransaction::setDefaultDatabase(FbDatabase* database) {
  if (database == db_) return;
  // A refused commit throws before anything changes.
  if (active()) commit();
  if (db_) db_->removeClient(this);
  db_ = database;
  if (db_) db_->addClient(this);
}

void FbTransaction::start() {
  if (active()) throw FbError("Transaction is already active");
  if (!db_) throw FbError("Transaction has no database");
  if (!db_->connected()) throw FbError("Database not connected");
  // Entries follow the order of params_; groups left unset get their defaults after the loop.
  std::vector<char> tpb{isc_tpb_version3};
  bool access = false, isolation = false, lock = false;
  for (const auto& [name, value] : params_.items()) {
    if (fbSameName(name, "concurrency"))
      tpb.push_back(isc_tpb_concurrency), isolation = true;
    else if (fbSameName(name, "consistency"))
      tpb.push_back(isc_tpb_consistency), isolation = true;
    else if (fbSameName(name, "read_committed"))
      tpb.push_back(isc_tpb_read_committed), isolation = true;
    else if (fbSameName(name, "rec_version"))
      tpb.push_back(isc_tpb_rec_version);
    else if (fbSameName(name, "no_rec_version"))
      tpb.push_back(isc_tpb_no_rec_version);
    else if (fbSameName(name, "wait"))
      tpb.push_back(isc_tpb_wait), lock = true;
    else if (fbSameName(name, "nowait"))
      tpb.push_back(isc_tpb_nowait), lock = true;
    else if (fbSameName(name, "lock_timeout")) {
      // Wait for a conflicting lock, but no longer than this many seconds.
      const auto seconds = static_cast<std::uint32_t>(std::stoul(value.empty() ? "0" : value));
      // Seconds as four bytes, low first: 10 gives 0A 00 00 00. A value std::stoul cannot read
      // throws std::invalid_argument, not FbError.
      tpb.push_back(isc_tpb_wait);
      tpb.push_back(isc_tpb_lock_timeout);
      tpb.push_back(4);
      for (int b = 0; b < 4; ++b) tpb.push_back(static_cast<char>((seconds >> (8 * b)) & 0xff));
      lock = true;
    }
    else if (fbSameName(name, "read"))
      tpb.push_back(isc_tpb_read), access = true;
    else if (fbSameName(name, "write"))
      tpb.push_back(isc_tpb_write), access = true;
    else
      throw FbError("Unknown transaction parameter: " + name);
  }
  // Defaults: concurrency, wait and write.
  if (!isolation) tpb.push_back(isc_tpb_concurrency);
  if (!lock) tpb.push_back(isc_tpb_wait);
  if (!access) tpb.push_back(isc_tpb_write);
  FbStatus st;
  FbRawHandle h = 0;
  FbAnswerGuard guard(db_);
  // A local handle keeps handle_ at 0 when the start fails and check throws.
  isc_start_transaction(&st, &h, 1, db_->rawHandle(), static_cast<unsigned short>(tpb.size()),
                        tpb.data());
  guard.check(st);
  handle_ = h;
  // Counts only starts that succeeded.
  ++generation_;
}

void FbTransaction::commit() {
  if (!active()) throw FbError("Transaction is not active");
  FbStatus st;
  FbAnswerGuard guard(db_);
  // On failure handle_ keeps its value, so the transaction stays active.
  isc_commit_transaction(&st, &handle_);
  guard.check(st);
  handle_ = 0;
}

void FbTransaction::rollback() {
  if (!active()) throw FbError("Transaction is not active");
  FbStatus st;
  FbAnswerGuard guard(db_);
  isc_rollback_transaction(&st, &handle_);
  guard.check(st);
  handle_ = 0;
}

void FbTransaction::commitRetaining() {
  if (!active()) throw FbError("Transaction is not active");
  FbStatus st;
  FbAnswerGuard guard(db_);
  // The handle and generation stay as they are.
  isc_commit_retaining(&st, &handle_);
  guard.check(st);
}

void FbTransaction::databaseClosing() {
  if (!active()) return;
  FbStatus st;
  FbAnswerGuard guard(db_);
  // The status is ignored; the handle is cleared either way.
  isc_rollback_transaction(&st, &handle_);
  handle_ = 0;
}

void FbTransaction::databaseDestroyed() {
  // No server call: the attachment is gone.
  handle_ = 0;
  db_ = nullptr;
}
