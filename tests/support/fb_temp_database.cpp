/*
 * Creates a throwaway database file through the embedded engine, fills it by script and hands it
 * to other processes. The destructor drops the database before the folder member goes.
 */
#include "tests/support/fb_temp_database.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/fb_script.h"

TempDatabase::TempDatabase() : TempDatabase(Options{}) {}

TempDatabase::TempDatabase(const Options& options) : options_(options) {
  folder_ = std::make_unique<TempFolder>("orbelo-fb", options.serverReachable);
  path_ = folder_->file(options.fileName);
  db_ = std::make_unique<FbDatabase>();
  db_->setDatabaseName(path_);
  db_->params().add("user_name=SYSDBA");
  db_->setSqlDialect(options.dialect);
  db_->createDatabase({options.pageSize, options.charSet});
}

TempDatabase::~TempDatabase() {
  try {
    db_->open();
    // Dropping needs an attachment, hence the open first; a failure is swallowed so destruction
    // never throws.
    db_->dropDatabase();
  } catch (const FbError&) {
    // The folder goes anyway.
  }
  db_.reset();
}

FbDatabase& TempDatabase::db() {
  db_->open();
  return *db_;
}

void TempDatabase::execute(const std::string& script) {
  runSqlScript(db(), script);
}

void TempDatabase::detach() {
  db_->close();
  if (!options_.serverReachable) return;
  if (const passwd* pw = getpwnam("firebird")) {
    // Best effort: without the firebird user the server cannot run either.
    [[maybe_unused]] int rc = chown(path_.c_str(), pw->pw_uid, pw->pw_gid);
  }
  // Read and write for owner, group and others replace the old mode, so a server running as
  // another user can still open the file.
  std::filesystem::permissions(
      path_,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
          std::filesystem::perms::group_read | std::filesystem::perms::group_write |
          std::filesystem::perms::others_read | std::filesystem::perms::others_write,
      std::filesystem::perm_options::replace);
}

void runSqlScript(FbDatabase& db, const std::string& script) {
  // One transaction object serves all statements: each is committed on its own and ensureActive
  // starts the next. A failure leaves the earlier statements committed.
  FbTransaction tr(&db);
  for (const auto& stmt : splitSqlScript(script)) {
    FbQuery q(&db, &tr);
    q.setParamCheck(false);
    q.setSQL(stmt);
    try {
      tr.ensureActive();
      q.execute();
      q.close();
      tr.commit();
    } catch (const FbError& e) {
      if (tr.active()) tr.rollback();
      // The rethrown error keeps the SQL and GDS codes and appends the failing statement to the
      // text.
      throw FbError(e.statusText() + "\nStatement: " + stmt, e.sqlCode(), e.gdsCode());
    }
  }
}
