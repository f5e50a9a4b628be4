// fbschema apply meeting a row another attachment holds: it waits within --lock-timeout and
// finishes once the row is let go, or fails naming who holds it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// V becomes an INTEGER: the column is rebuilt through a copy, an UPDATE of every row.
const char* const kMaster = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);";
const char* const kTarget =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10));\n"
    "INSERT INTO T VALUES (1, '10');\n"
    "INSERT INTO T VALUES (2, '20');\n";

// Another client: an attachment through the server with an update of row 1 not committed.
struct Holder {
  FbDatabase Db;
  FbTransaction Tr{&Db};
  explicit Holder(const std::string& Database) {
    Db.setDatabaseName(Database);
    Db.params().add("user_name=SYSDBA");
    Db.params().setValue("password", fbSysdbaPassword());
    Db.open();
    Tr.start();
    FbQuery q(&Db, &Tr);
    q.setSQL("UPDATE T SET V = V WHERE ID = 1");
    q.execute();
  }
  ~Holder() {
    if (Tr.active()) Tr.rollback();
    Db.close();
  }
};

// True once some attachment runs the copy into the scratch column: the apply is waiting.
bool CopyUnderWay(const std::string& Database) {
  const std::string active = upgrade_test::QueryText(
      Database,
      "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
      "AND MON$SQL_TEXT CONTAINING 'SET IBCTEMP'",
      fbSysdbaPassword());
  return active != "0\n";
}

class FbschemaLockWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FbServerAvailable());
    master_.execute(kMaster);
    target_.execute(kTarget);
    master_.detach();
    target_.detach();
  }
  std::string M() const { return fbServerName(master_.path()); }
  std::string T() const { return fbServerName(target_.path()); }
  RunResult Apply(const std::string& Seconds) const {
    return RunFbschema({"apply", M(), T(), "--no-backup", "--password", fbSysdbaPassword(),
                        "--lock-timeout", Seconds});
  }

  static TempDatabase::Options Reachable() {
    TempDatabase::Options o;
    o.serverReachable = true;
    return o;
  }
  TempDatabase master_{Reachable()};
  TempDatabase target_{Reachable()};
};

TEST_F(FbschemaLockWait, WaitsForTheRowAndFinishesOnceItIsCommitted) {
  auto holder = std::make_unique<Holder>(T());
  RunResult r;
  std::thread apply([&] { r = Apply("60"); });
  // The holder commits only once the apply is seen waiting on its row.
  bool seen = false;
  for (int i = 0; i < 600 && !seen; ++i) {
    seen = CopyUnderWay(T());
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  holder->Tr.commit();
  holder.reset();
  apply.join();
  EXPECT_TRUE(seen) << "the apply never waited on the row\n" << Describe(r);
  EXPECT_EQ(r.Status, 0) << Describe(r);
  EXPECT_NE(r.Out.find("target now matches the master"), std::string::npos) << Describe(r);
  EXPECT_EQ(upgrade_test::QueryText(T(), "SELECT ID, V FROM T ORDER BY ID", fbSysdbaPassword()),
            "1|10\n2|20\n");
  EXPECT_EQ(RunFbschema({"compare", M(), T(), "--password", fbSysdbaPassword()}).Status, 0);
}

TEST_F(FbschemaLockWait, GivesUpAfterTheTimeoutAndNamesTheHolder) {
  Holder holder(T());
  const RunResult r = Apply("1");
  EXPECT_EQ(r.Status, 4) << Describe(r);  // a statement failed
  // The holder is this test program, through the loopback server.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(r.Err.find("is held by user SYSDBA"), std::string::npos) << Describe(r);
  EXPECT_NE(r.Err.find(self), std::string::npos) << Describe(r);
  // The rows are as they were, and the column still a text one.
  EXPECT_EQ(upgrade_test::QueryText(T(), "SELECT ID, V FROM T ORDER BY ID", fbSysdbaPassword()),
            "1|10\n2|20\n");
}

}  // namespace
