// What the upgrade does before its first statement: backup, the one-upgrade-at-a-time lock,
// the read-only target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/access/client/fb_service.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_lock.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;
namespace fs = std::filesystem;

namespace {

const char* const kMaster =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), NOVA INTEGER);";
const char* const kTarget =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n"
    "INSERT INTO T VALUES (1, 'Ana');\n";

class UpgradeGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    master_.execute(kMaster);
    target_.execute(kTarget);
    master_.detach();
    target_.detach();
  }
  std::string Columns() {
    return QueryText(target_.path(),
                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T'");
  }
  TempDatabase master_, target_;
};

TEST_F(UpgradeGuards, BackupBeforeTheFirstStatementRestoresTheOldTarget) {
  const std::string file = (target_.folder().path() / "antes.fbk").string();
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  op.Options.BackupFile = file;
  std::string log;
  op.OnLogNextLine = [&](void*, const std::string& Text) { log += Text + "\n"; };
  ASSERT_TRUE(op.Run()) << op.Result().Error;
  EXPECT_EQ(op.Result().BackupFile, file);
  EXPECT_NE(log.find("backup of the target written to " + file), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".part"));

  // The backup holds the target as it was: restored by the server's own tool.
  const std::string restored = (target_.folder().path() / "restored.fdb").string();
  const std::string cmd = "gbak -c -user SYSDBA '" + file + "' '" + restored + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(QueryText(restored, "SELECT ID, NOME FROM T"), "1|Ana\n");
  EXPECT_EQ(
      QueryText(restored, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T'"),
      "2\n");
}

TEST_F(UpgradeGuards, ExistingBackupFileIsNeverReplacedAndNothingRuns) {
  const std::string file = (target_.folder().path() / "antes.fbk").string();
  { std::ofstream(file) << "older backup"; }
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  op.Options.BackupFile = file;
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Error);
  EXPECT_NE(op.Result().Error.find("exists already"), std::string::npos) << op.Result().Error;
  EXPECT_NE(op.Result().Error.find("nothing was changed"), std::string::npos);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "older backup");
  EXPECT_EQ(Columns(), "2\n");
}

TEST_F(UpgradeGuards, BackupFileNamesNeverCollide) {
  const std::string a = UpgradeBackupFileName(target_.path());
  EXPECT_EQ(fs::path(a).parent_path(), target_.folder().path());
  EXPECT_EQ(fs::path(a).extension(), ".fbk");
  { std::ofstream(a) << "x"; }
  EXPECT_NE(UpgradeBackupFileName(target_.path()), a);
  EXPECT_EQ(
      fs::path(UpgradeBackupFileName("127.0.0.1/3050:/srv/dados/BASE.FDB", "/b")).parent_path(),
      "/b");
}

TEST_F(UpgradeGuards, SecondUpgradeRefusedWhileTheLockIsHeld) {
  FbDatabase holder;
  holder.setDatabaseName(target_.path());
  holder.params().add("user_name=SYSDBA");
  TUpgradeLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(holder, error)) << error;

  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Refused);
  EXPECT_NE(op.Result().Error.find("another upgrade is running"), std::string::npos)
      << op.Result().Error;
  EXPECT_EQ(Columns(), "2\n");

  lock.Release();
  TSchemaUpgrade after(&m.Connection, &t.Connection);
  EXPECT_TRUE(after.Run()) << after.Result().Error;
  EXPECT_EQ(Columns(), "3\n");
}

TEST_F(UpgradeGuards, ReadOnlyTargetGivesOneClearLine) {
  const std::string cmd = "gfix -mode read_only -user SYSDBA '" + target_.path() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  int errors = 0;
  op.OnErrorMessage = [&](void*, const std::string&) { ++errors; };
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Refused);
  EXPECT_NE(op.Result().Error.find("is read-only"), std::string::npos) << op.Result().Error;
  EXPECT_TRUE(op.Result().Failures.empty());
  EXPECT_EQ(errors, 1);
}

}  // namespace
