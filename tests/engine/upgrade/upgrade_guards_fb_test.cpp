// What the upgrade does before its first statement: backup, the one-upgrade-at-a-time lock,
// the read-only target, and each refusal as data a caller words itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/access/client/fb_service.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_lock.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;
namespace fs = std::filesystem;

namespace {

// The master's T has the extra column NOVA and a wider NOME, so a run that reaches its statements
// leaves T with three columns where the target has two. The tests count those columns to tell
// whether anything ran.
const char* const kMaster =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), NOVA INTEGER);";
// The one row lets the restored backup be checked against the data the target held before the run.
const char* const kTarget =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n"
    "INSERT INTO T VALUES (1, 'Ana');\n";

class UpgradeGuards : public ::testing::Test {
 protected:
  // Both databases are filled and then detached before any test attaches. Conn, the lock holder
  // and QueryText open them again by path.
  void SetUp() override {
    master_.execute(kMaster);
    target_.execute(kTarget);
    master_.detach();
    target_.detach();
  }
  // Counts the columns of T in the target's catalog, returned as text with a trailing newline:
  // "2\n" while untouched, "3\n" once NOVA was added.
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
  // BackupFile asks the run to write the target's backup before its first statement. The result
  // then names that same file, and the log says where it went.
  op.Options.BackupFile = file;
  std::string log;
  op.OnLogNextLine = [&](void*, const std::string& Text) { log += Text + "\n"; };
  ASSERT_TRUE(op.Run()) << op.Result().Error;
  EXPECT_EQ(op.Result().BackupFile, file);
  EXPECT_NE(log.find("backup of the target written to " + file), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(file));
  // The backup stands under its final name, and no ".part" file is left beside it.
  EXPECT_FALSE(fs::exists(file + ".part"));

  // The backup holds the target as it was: restored by the server's own tool.
  const std::string restored = (target_.folder().path() / "restored.fdb").string();
  // gbak -c creates a fresh database from the backup file. Its output is discarded and only the
  // exit status is checked.
  const std::string cmd = "gbak -c -user SYSDBA '" + file + "' '" + restored + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(QueryText(restored, "SELECT ID, NOME FROM T"), "1|Ana\n");
  // Two columns in the restored copy show that the backup was taken before NOVA was added.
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
  // The refusal leaves both the old file and the target as they were. The file's first line is
  // unchanged and the column count stays "2\n".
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
  // With only the target's path, the name falls in the target's folder with the extension .fbk.
  // Once a file of that name exists, the next call gives a different name.
  const std::string a = UpgradeBackupFileName(target_.path());
  EXPECT_EQ(fs::path(a).parent_path(), target_.folder().path());
  EXPECT_EQ(fs::path(a).extension(), ".fbk");
  { std::ofstream(a) << "x"; }
  EXPECT_NE(UpgradeBackupFileName(target_.path()), a);
  // For a server path with host and port, a folder given as the second argument decides where the
  // name goes.
  EXPECT_EQ(
      fs::path(UpgradeBackupFileName("127.0.0.1/3050:/srv/dados/BASE.FDB", "/b")).parent_path(),
      "/b");
}

TEST_F(UpgradeGuards, SecondUpgradeRefusedWhileTheLockIsHeld) {
  // A separate attachment takes the upgrade lock on the target first.
  FbDatabase holder;
  holder.setDatabaseName(target_.path());
  holder.params().add("user_name=SYSDBA");
  TUpgradeLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(holder, error)) << error;

  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  // While the lock is held, the run is refused and T keeps its two columns.
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Refused);
  EXPECT_NE(op.Result().Error.find("another upgrade is running"), std::string::npos)
      << op.Result().Error;
  EXPECT_EQ(Columns(), "2\n");

  // Once the lock is released, the same connections run through to the end and NOVA is added.
  lock.Release();
  TSchemaUpgrade after(&m.Connection, &t.Connection);
  EXPECT_TRUE(after.Run()) << after.Result().Error;
  EXPECT_EQ(Columns(), "3\n");
}

TEST_F(UpgradeGuards, ReadOnlyTargetGivesOneClearLine) {
  // gfix switches the target to read-only before the upgrade attaches to it.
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
  // The refusal raises exactly one error event and records no statement failures.
  EXPECT_EQ(errors, 1);
}

// Every refusal before the first statement, from a real target in that state: its kind and
// particulars as data, the engine's text as it always was, and nothing changed.
TEST(UpgradeRefusals, EachSaysItsKindAndParticulars) {
  using R = TUpgradeRefusal;
  // In the filter case the view is added to both sides, so V_T is an object both of them keep.
  const std::string view = "\nCREATE VIEW V_T (ID, NOME) AS SELECT ID, NOME FROM T;";
  struct Case {
    const char* Name;
    std::string Master, Target;
    // Run with the target named; what it returns lives until the upgrade ended.
    std::function<std::shared_ptr<void>(TSchemaUpgrade&, const std::string&)> Before;
    R Kind;
    std::string Object, Detail;  // Detail empty: any, but not empty (a lock holder)
    // The engine's text, from the target's name and the detail.
    std::function<std::string(const std::string&, const std::string&)> Error;
  };
  // Before for cases that need no setup: the empty pointer holds nothing.
  const auto nothing = [](TSchemaUpgrade&, const std::string&) { return std::shared_ptr<void>(); };
  const std::vector<Case> cases = {
      {"lock held", kMaster, kTarget,
       [](TSchemaUpgrade&, const std::string& Target) {
         // The attachment and the lock share one object, so the lock stays held until the returned
         // pointer is released after Run.
         auto held = std::make_shared<std::pair<FbDatabase, TUpgradeLock>>();
         held->first.setDatabaseName(Target);
         held->first.params().add("user_name=SYSDBA");
         std::string error;
         EXPECT_TRUE(held->second.Acquire(held->first, error)) << error;
         return std::shared_ptr<void>(held);
       },
       R::Lock, "", "",
       [](const std::string&, const std::string& Detail) {
         return "refused: another upgrade is running on this database (" + Detail +
                "); try again when it has finished";
       }},
      {"in use by another process", kMaster, kTarget,
       [](TSchemaUpgrade&, const std::string& Target) {
         // isql in a process of its own keeps the file to itself: the embedded engine's way.
         const std::string marker = fs::path(Target).replace_filename("attached").string();
         // isql-fb reads its commands from the pipe and its own output is discarded.
         const std::string cmd = "isql-fb -q -user SYSDBA '" + Target + "' >/dev/null 2>&1";
         std::FILE* isql = popen(cmd.c_str(), "w");
         EXPECT_NE(isql, nullptr) << cmd;
         if (isql == nullptr) return std::shared_ptr<void>();
         // OUTPUT sends the query's result into the marker file, so a non-empty marker shows that
         // isql has attached and answered.
         std::fputs(("OUTPUT '" + marker + "';\nSELECT 1 FROM RDB$DATABASE;\nOUTPUT;\n").c_str(),
                    isql);
         std::fflush(isql);
         // Polls up to 300 times at 100 ms, which is about 30 seconds, before giving up.
         for (int i = 0; i < 300 && !(fs::exists(marker) && fs::file_size(marker) > 0); ++i)
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         EXPECT_TRUE(fs::exists(marker)) << "isql never attached";
         // The pipe is closed only when the returned pointer is released, so isql stays attached
         // for the whole of Run.
         return std::shared_ptr<void>(isql, [](void* f) { pclose(static_cast<std::FILE*>(f)); });
       },
       R::InUse, "", "",
       [](const std::string&, const std::string& Detail) {
         return "refused: the target is in use by another process (another upgrade?): " + Detail;
       }},
      {"read-only", kMaster, kTarget,
       [](TSchemaUpgrade&, const std::string& Target) {
         const std::string cmd = "gfix -mode read_only -user SYSDBA '" + Target + "' 2>&1";
         EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
         return std::shared_ptr<void>();
       },
       R::ReadOnly, "", "",
       [](const std::string& Target, const std::string&) {
         return "refused: the target database " + Target + " is read-only; nothing was changed";
       }},
      {"scratch column with values of its own", kMaster,
       std::string(kTarget) +
           "ALTER TABLE T ADD IBCTEMP VARCHAR(10);\nUPDATE T SET IBCTEMP = 'x';\n",
       nothing, R::ScratchColumn, "T", "",
       [](const std::string&, const std::string&) {
         return std::string(
             "refused: column IBCTEMP of table T left by an interrupted upgrade holds values no "
             "other column has and matches no column of the master; it is kept, nothing was "
             "changed");
       }},
      {"hazards not allowed", kMaster,
       std::string(kTarget) + "ALTER TABLE T ADD VELHA INTEGER;\nUPDATE T SET VELHA = 7;\n",
       nothing, R::Hazards, "", "",
       [](const std::string&, const std::string&) {
         // VELHA holds a value and the master has no such column. With AllowDrop left off, that
         // counts as one hazard that is not allowed.
         return std::string("refused: the upgrade carries 1 hazard(s) not allowed");
       }},
      {"filter leaves out what a kept view needs", std::string(kMaster) + view,
       std::string(kTarget) + view,
       [](TSchemaUpgrade& Op, const std::string&) {
         // Leaving T out of the filter while both sides keep V_T gives the filter refusal, with
         // the detail naming both objects.
         Op.Options.Filter.Exclude = {"table:T"};
         return std::shared_ptr<void>();
       },
       R::Filter, "", "V_T depends on T, which is left out but differs between master and target",
       [](const std::string&, const std::string& Detail) { return "refused: " + Detail; }},
  };
  // Each case builds a fresh master and target, so one case's setup, such as read-only mode, never
  // reaches the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDatabase master, target;
    master.execute(c.Master);
    target.execute(c.Target);
    master.detach();
    target.detach();
    // The column count taken here is compared at the end to show that the refusal changed nothing.
    const std::string before = QueryText(
        target.path(), "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T'");
    Conn m(master.path()), t(target.path());
    TSchemaUpgrade op(&m.Connection, &t.Connection);
    // The kind is there when the error event fires, for a caller that words it there.
    TUpgradeRefusal heard = R::None;
    // The handler reads the refusal kind from the operation's result at the moment the event
    // fires, not after Run returns.
    op.OnErrorMessage = [&](void*, const std::string&) { heard = op.Result().Refusal; };
    {
      // held lives only in this block, so the lock is released or isql closed after Run and before
      // the catalog is queried again.
      const std::shared_ptr<void> held = c.Before(op, target.path());
      EXPECT_FALSE(op.Run());
    }
    const TUpgradeResult& r = op.Result();
    EXPECT_EQ(r.Outcome, TUpgradeOutcome::Refused);
    EXPECT_EQ(UpgradeExit(r), TUpgradeExit::Refused);
    EXPECT_EQ(r.Refusal, c.Kind);
    EXPECT_EQ(heard, c.Kind);
    EXPECT_EQ(r.RefusalObject, c.Object);
    // For Lock and InUse the detail comes from the lock holder or the engine, so the test only
    // requires it to be non-empty. The expected text is then built from whatever detail came.
    if (c.Detail.empty() && (c.Kind == R::Lock || c.Kind == R::InUse))
      EXPECT_NE(r.RefusalDetail, "");
    else
      EXPECT_EQ(r.RefusalDetail, c.Detail);
    EXPECT_EQ(r.Error, c.Error(target.path(), r.RefusalDetail));
    EXPECT_TRUE(r.Failures.empty());
    EXPECT_EQ(QueryText(target.path(),
                        "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                        "RDB$RELATION_NAME = 'T'"),
              before);
  }
}

// A target that is not there is an error, not a refusal, whatever its name says.
TEST_F(UpgradeGuards, AMissingTargetIsNoRefusalWhateverItsName) {
  // The missing file's name contains the words "in use". It must still give an Error outcome with
  // no refusal kind.
  const std::string missing = (target_.folder().path() / "block_in use.fdb").string();
  Conn m(master_.path()), t(missing);
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Error);
  EXPECT_EQ(op.Result().Refusal, TUpgradeRefusal::None);
  // rfind with position 0 checks that the error begins with this prefix followed by the engine's
  // own reason.
  EXPECT_EQ(op.Result().Error.rfind("cannot open the target database " + missing + ": ", 0), 0u)
      << op.Result().Error;
}

// A refusal is the last try's only: allowed afterwards, the same operation runs and says none.
TEST_F(UpgradeGuards, AnAllowedRetryClearsTheRefusal) {
  // A VELHA column holding a value makes the first Run a hazards refusal.
  target_.execute("ALTER TABLE T ADD VELHA INTEGER;\nUPDATE T SET VELHA = 7;\n");
  target_.detach();
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Refusal, TUpgradeRefusal::Hazards);
  // After AllowDrop is set, Execute is called on the same operation without a new Extract. The
  // refusal kind and its detail are reset rather than carried over.
  op.Options.AllowDrop = true;
  EXPECT_TRUE(op.Execute()) << op.Result().Error;
  EXPECT_EQ(op.Result().Refusal, TUpgradeRefusal::None);
  EXPECT_EQ(op.Result().RefusalDetail, "");
}

}  // namespace
