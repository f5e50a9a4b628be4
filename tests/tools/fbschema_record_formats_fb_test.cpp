// A table near the server's 255 record formats: plan names it with the formats it has and the
// ones the upgrade would add, apply refuses before anything runs (status 3, nothing changed),
// and after a backup and restore the same apply converges in one run with every row kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;
namespace fs = std::filesystem;

namespace {

const char* const kMaster = R"(
CREATE TABLE ITENS (ID INTEGER NOT NULL PRIMARY KEY, QTD NUMERIC(15,3), LOTE VARCHAR(30),
  PRECO NUMERIC(15,2), OBS VARCHAR(200));
CREATE VIEW V_LOTES (ID, LOTE) AS SELECT ID, LOTE FROM ITENS;
)";

const char* const kTarget = R"(
CREATE TABLE ITENS (ID INTEGER NOT NULL PRIMARY KEY, QTD NUMERIC(15,2), LOTE VARCHAR(20),
  PRECO NUMERIC(15,2), OBS VARCHAR(100), VELHO INTEGER);
CREATE VIEW V_LOTES (ID, LOTE) AS SELECT ID, LOTE FROM ITENS;
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 2000) DO BEGIN
    INSERT INTO ITENS VALUES (:I, :I / 4.0, 'L' || :I, :I * 1.5, 'obs', NULL);
    I = I + 1;
  END
END^
SET TERM ; ^
)";

const char* const kRows = "SELECT COUNT(*), SUM(QTD), SUM(PRECO), MIN(LOTE), MAX(LOTE) FROM ITENS";
const char* const kFormats =
    "SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ITENS'";

TEST(RecordFormats, RefusedNearTheLimitConvergesAfterBackupAndRestore) {
  TempDatabase master, target;
  master.execute(kMaster);
  std::string churn = kTarget;
  // A table that has lived through years of updates.
  for (int i = 0; i < 126; ++i) churn += "ALTER TABLE ITENS ADD X INTEGER;\nALTER TABLE ITENS DROP X;\n";
  target.execute(churn);
  master.detach();
  target.detach();
  const std::string formats = upgrade_test::QueryText(target.path(), kFormats);
  ASSERT_GE(std::stoi(formats), 250) << formats;
  const std::string rows = upgrade_test::QueryText(target.path(), kRows);
  const std::string shape = upgrade_test::QueryText(
      target.path(),
      "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME IN "
      "('ITENS', 'V_LOTES') ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION");

  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  const std::string named = "violation: TABLE ITENS: has " +
                            formats.substr(0, formats.size() - 1) +
                            " record formats and the upgrade adds up to ";
  EXPECT_NE(plan.Out.find(named), std::string::npos) << plan.Out;
  EXPECT_NE(plan.Out.find("gbak -b "), std::string::npos) << plan.Out;
  EXPECT_NE(plan.Out.find("[would fail]"), std::string::npos) << plan.Out;

  const RunResult refused =
      RunFbschema({"apply", "--allow-drop", "--allow-lossy", "--no-backup", master.path(),
                   target.path()});
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  // As JSON the refusal says which kind it is: a caller needs no English to tell.
  const RunResult json = RunFbschema({"apply", "--format", "json", "--allow-drop", "--allow-lossy",
                                      "--no-backup", master.path(), target.path()});
  EXPECT_EQ(json.Status, 3) << Describe(json);
  EXPECT_EQ(nlohmann::json::parse(json.Out).at("refusal"), "record formats") << json.Out;
  EXPECT_EQ(upgrade_test::QueryText(target.path(), kFormats), formats);
  EXPECT_EQ(upgrade_test::QueryText(target.path(), kRows), rows);
  EXPECT_EQ(upgrade_test::QueryText(
                target.path(),
                "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME IN "
                "('ITENS', 'V_LOTES') ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION"),
            shape);

  // The remedy the hazard names: a backup and a restore count the formats from 1 again.
  const std::string backup = (target.folder().path() / "itens.fbk").string();
  const std::string restored = (target.folder().path() / "restored.fdb").string();
  ASSERT_EQ(RunProgram("gbak", {"-b", "-user", "SYSDBA", target.path(), backup}).Status, 0);
  ASSERT_EQ(RunProgram("gbak", {"-c", "-user", "SYSDBA", backup, restored}).Status, 0);
  const RunResult applied = RunFbschema(
      {"apply", "--allow-drop", "--allow-lossy", "--no-backup", master.path(), restored});
  EXPECT_EQ(applied.Status, 0) << Describe(applied);
  EXPECT_EQ(RunFbschema({"compare", master.path(), restored}).Status, 0);
  EXPECT_EQ(upgrade_test::QueryText(restored, "SELECT COUNT(*) FROM ITENS"), "2000\n");
  EXPECT_EQ(upgrade_test::QueryText(restored, "SELECT COUNT(*) FROM V_LOTES"), "2000\n");
}


// A table with Churn pairs of ADD and DROP behind it, then Extra: near the limit.
std::string AgedTable(const std::string& Schema, int Churn, const std::string& Extra) {
  std::string sql = Schema;
  for (int i = 0; i < Churn; ++i) sql += "ALTER TABLE T ADD X INTEGER;\nALTER TABLE T DROP X;\n";
  return sql + Extra;
}

int Formats(const std::string& Path) {
  return std::stoi(upgrade_test::QueryText(
      Path, "SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"));
}

// Columns added, dropped and given new types each share one ALTER TABLE: the upgrade fits in the
// few formats the table has left, where one statement per column would not.
TEST(RecordFormats, ChangesToOneTableShareAnAlter) {
  TempDatabase master, target;
  master.execute(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A BIGINT, B VARCHAR(40), "
      "N1 INTEGER, N2 INTEGER, N3 INTEGER);");
  target.execute(AgedTable(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B VARCHAR(20), "
      "O1 INTEGER, O2 INTEGER);\n",
      125, "INSERT INTO T VALUES (1, 2, 'b', 3, 4);\n"));
  master.detach();
  target.detach();
  const int before = Formats(target.path());
  ASSERT_EQ(before, 251);

  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_EQ(plan.Out.find("record formats"), std::string::npos) << plan.Out;
  // Each column is still named on its own.
  for (const char* line : {"create COLUMN T.N1\n", "create COLUMN T.N3\n", "drop COLUMN T.O2\n",
                           "alter COLUMN T.A: INTEGER -> BIGINT\n"})
    EXPECT_NE(plan.Out.find(line), std::string::npos) << line << "\n" << plan.Out;

  const RunResult apply =
      RunFbschema({"apply", "--allow-drop", "--no-backup", master.path(), target.path()});
  ASSERT_EQ(apply.Status, 0) << Describe(apply);
  EXPECT_EQ(RunFbschema({"compare", master.path(), target.path()}).Status, 0);
  // Types, additions and drops: three statements, three formats.
  EXPECT_EQ(Formats(target.path()), before + 3);
  EXPECT_EQ(upgrade_test::QueryText(target.path(), "SELECT ID, A, B FROM T"), "1|2|b\n");
}

// A domain's new type gives every table with a column on it a new format: counted too.
TEST(RecordFormats, ADomainsNewTypeCountsForItsTables) {
  TempDatabase master, target;
  master.execute(
      "CREATE DOMAIN D_NOME AS VARCHAR(40);"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, Y INTEGER, NOVA INTEGER);");
  target.execute(AgedTable(
      "CREATE DOMAIN D_NOME AS VARCHAR(20);"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME);\n",
      126, "ALTER TABLE T ADD Y INTEGER;\n"));
  master.detach();
  target.detach();
  // One format left: the new column takes it, the domain's type would need another.
  const int before = Formats(target.path());
  ASSERT_EQ(before, 254);

  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_NE(plan.Out.find("TABLE T: has 254 record formats and the upgrade adds up to 2,"),
            std::string::npos)
      << plan.Out;
  const RunResult refused =
      RunFbschema({"apply", "--allow-drop", "--no-backup", master.path(), target.path()});
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  EXPECT_EQ(Formats(target.path()), before);
}

}  // namespace
