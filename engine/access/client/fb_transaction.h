#pragma once

#include <vector>

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_handle.h"
#include "engine/access/client/fb_params.h"

// A transaction on one database. Parameters are bare names: "concurrency", "consistency",
// "read_committed", "rec_version", "no_rec_version", "wait", "nowait", "read", "write",
// "lock_timeout=SECONDS" (wait for a lock that long at most).
// No parameters means concurrency, wait, write. An active transaction is rolled back when its
// database closes or when it is destroyed; callers commit what they mean to keep.
class FbQuery;

class FbTransaction final : private FbDatabaseClient {
 public:
  explicit FbTransaction(FbDatabase* database = nullptr);
  ~FbTransaction();
  FbTransaction(const FbTransaction&) = delete;
  FbTransaction& operator=(const FbTransaction&) = delete;

  FbDatabase* defaultDatabase() const { return db_; }
  // Ends an active transaction with a commit before switching to the other database.
  void setDefaultDatabase(FbDatabase* database);
  FbParams& params() { return params_; }
  const FbParams& params() const { return params_; }

  // Throws FbError when active already, without a database, when the database is closed or
  // a parameter is unknown.
  void start();
  // Commit / rollback end the transaction; they throw FbError when it is not active or the
  // server refuses (the transaction then stays active).
  void commit();
  void rollback();
  // Keeps the transaction open after making its work permanent.
  void commitRetaining();
  bool active() const { return handle_ != 0; }
  // Starts the transaction when it is not active.
  void ensureActive() {
    if (!active()) start();
  }
  // Changes whenever a transaction starts: statements tell a cursor of an ended one by it.
  unsigned long generation() const { return generation_; }

  FbRawHandle* rawHandle() { return &handle_; }

 private:
  friend class FbQuery;
  void databaseClosing() override;
  void databaseDestroyed() override;

  FbDatabase* db_ = nullptr;
  std::vector<FbQuery*> queries_;  // statements using this transaction, told when it goes away
  FbParams params_;
  FbRawHandle handle_ = 0;
  unsigned long generation_ = 0;
};
