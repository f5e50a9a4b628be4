// A table creation killed inside its commit leaves page-inventory rows of a relation id that no
// table owns; on such a database the engine first refuses the new index ("cannot create
// index") and then crashes inside the next commit. `plan` names the damage, `apply` refuses it
// before running anything (not even the recovery of an interrupted upgrade), and the repair the
// message names (a backup and a restore) makes the upgrade run.
#include <gtest/gtest.h>
#include <ibase.h>

#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

const char* const kMaster =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"
    "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(30));"
    "CREATE INDEX IX_N_A ON N (A);";

const char* const kTarget =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"
    "INSERT INTO T VALUES (1, 10); INSERT INTO T VALUES (2, 20);";

void Check(ISC_STATUS* St, const char* What) {
  if (St[0] == 1 && St[1] != 0) {
    char buf[512];
    const ISC_STATUS* p = St;
    fb_interpret(buf, sizeof buf, &p);
    FAIL() << What << ": " << buf;
  }
}

// The state a kill inside the commit of CREATE TABLE leaves, made without a kill: the creation
// is prepared (its pages are written by then), left in limbo and rolled back from another
// attachment. The catalog forgets the table; the page inventory keeps its pages.
void LeaveOrphanPages(const std::string& Path) {
  ISC_STATUS_ARRAY st{};
  const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_attach_database(st, 0, Path.c_str(), &db, sizeof dpb, dpb);
  Check(st, "attach");
  isc_start_transaction(st, &tr, 1, &db, 0, nullptr);
  Check(st, "start");
  isc_dsql_execute_immediate(st, &db, &tr, 0, "CREATE TABLE N (ID INTEGER NOT NULL)", 3, nullptr);
  Check(st, "create table");
  const char item[] = {isc_info_tra_id};
  char info[32] = {};
  isc_transaction_info(st, &tr, sizeof item, item, sizeof info, info);
  Check(st, "transaction info");
  const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
  ISC_LONG id = isc_vax_integer(info + 3, len);
  isc_prepare_transaction(st, &tr);
  Check(st, "prepare");
  fb_disconnect_transaction(st, &tr);
  Check(st, "leave in limbo");
  isc_detach_database(st, &db);
  Check(st, "detach");

  isc_attach_database(st, 0, Path.c_str(), &db, sizeof dpb, dpb);
  Check(st, "attach again");
  tr = 0;
  isc_reconnect_transaction(st, &db, &tr, sizeof id, reinterpret_cast<const char*>(&id));
  Check(st, "reconnect");
  isc_rollback_transaction(st, &tr);
  Check(st, "rollback");
  isc_detach_database(st, &db);
  Check(st, "detach again");
}

// The damage by its first definition, row against row: the engine's grouped query must name
// the same relation ids and count the same rows.
std::string DamageByPairs(const std::string& Path) {
  return upgrade_test::QueryText(
      Path,
      "SELECT LIST(R.ID, ', '), SUM(R.N) FROM (SELECT P.RDB$RELATION_ID AS ID, COUNT(*) AS N "
      "FROM RDB$PAGES P WHERE P.RDB$RELATION_ID IS NOT NULL AND ("
      "NOT EXISTS (SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID) "
      "OR EXISTS (SELECT 1 FROM RDB$PAGES D WHERE D.RDB$RELATION_ID = P.RDB$RELATION_ID "
      "AND D.RDB$PAGE_TYPE = P.RDB$PAGE_TYPE AND D.RDB$PAGE_SEQUENCE = P.RDB$PAGE_SEQUENCE "
      "AND D.RDB$PAGE_NUMBER <> P.RDB$PAGE_NUMBER)) GROUP BY 1 ORDER BY 1) R");
}

std::string Relations(const std::string& Path) {
  return upgrade_test::QueryText(
      Path, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'N'");
}

TEST(DamagedTarget, FoundBeforeAnythingRunsAndRepairedByARestore) {
  TempDatabase master, target;
  master.execute(kMaster);
  target.execute(kTarget);
  master.detach();
  target.detach();
  ASSERT_NO_FATAL_FAILURE(LeaveOrphanPages(target.path()));
  ASSERT_EQ(Relations(target.path()), "0\n");

  // Orphaned pages as the kill left them; then listed twice, as after a table created on them.
  for (const char* state : {"orphaned", "listed twice"}) {
    SCOPED_TRACE(state);
    if (std::string(state) == "listed twice") {
      target.execute("CREATE TABLE N (ID INTEGER NOT NULL, A VARCHAR(30));");
      target.detach();
    }
    const std::string before = Relations(target.path());
    const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
    EXPECT_EQ(plan.Status, 1) << Describe(plan);
    EXPECT_NE(plan.Out.find("  damaged: RDB$PAGES ("), std::string::npos) << plan.Out;
    EXPECT_NE(plan.Out.find("[repair the database first]"), std::string::npos) << plan.Out;
    const std::string pairs = DamageByPairs(target.path());
    const std::size_t gap = pairs.find('|');
    ASSERT_NE(gap, std::string::npos) << pairs;
    EXPECT_NE(plan.Out.find("  damaged: RDB$PAGES (" + pairs.substr(gap + 1, pairs.size() - gap - 2) +
                            " row(s)): pages of relation id " + pairs.substr(0, gap) + " "),
              std::string::npos)
        << plan.Out << "\nby pairs: " << pairs;
    for (int run = 0; run < 2; ++run) {
      const RunResult apply = RunFbschema({"apply", master.path(), target.path(), "--no-backup"});
      EXPECT_EQ(apply.Status, 3) << Describe(apply);
      EXPECT_NE(apply.Err.find("fbschema: refused: the target database " + target.path() +
                               " is damaged: pages of relation id "),
                std::string::npos)
          << apply.Err;
      EXPECT_NE(apply.Err.find("a backup and a restore (gbak); nothing was changed"),
                std::string::npos)
          << apply.Err;
      EXPECT_EQ(apply.Out, "");
    }
    // As JSON the refusal says its kind: no caller reads the English to tell.
    const RunResult json =
        RunFbschema({"apply", "--format", "json", master.path(), target.path(), "--no-backup"});
    EXPECT_EQ(json.Status, 3) << Describe(json);
    EXPECT_NE(json.Out.find("\"refusal\": \"damaged\""), std::string::npos) << json.Out;
    EXPECT_EQ(Relations(target.path()), before);
  }

  const std::string backup = target.folder().file("repair.fbk");
  const std::string restored = target.folder().file("restored.fdb");
  ASSERT_EQ(RunProgram("gbak", {"-b", "-user", "SYSDBA", target.path(), backup}).Status, 0);
  ASSERT_EQ(RunProgram("gbak", {"-c", "-user", "SYSDBA", backup, restored}).Status, 0);
  const RunResult apply = RunFbschema({"apply", master.path(), restored, "--no-backup"});
  EXPECT_EQ(apply.Status, 0) << Describe(apply);
  EXPECT_EQ(upgrade_test::QueryText(restored, "SELECT SUM(V) FROM T"), "30\n");
}

}  // namespace
