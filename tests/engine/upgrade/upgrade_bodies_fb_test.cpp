// Bodies are never left emptied: when the master's body cannot be put in, the target's previous
// body goes back, and the result names every object whose logic differs from the master's.
#include <gtest/gtest.h>

#include <string>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;

namespace {

// The master's new bodies name in their plans the primary-key index its own catalog gave T
// (RDB$PRIMARY1); in the target that index belongs to A, so they fail there.
const char* const kMaster = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE LOGT (A INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P1 RETURNS (N INTEGER, M INTEGER) AS BEGIN N = 1; M = 2; SUSPEND; END^
CREATE PROCEDURE P2 RETURNS (N INTEGER) AS
DECLARE C INTEGER;
BEGIN
  SELECT N FROM P1 INTO :N;
  SELECT COUNT(*) FROM T WHERE ID > 0 PLAN (T INDEX (RDB$PRIMARY1)) INTO :C;
  N = N + C;
  SUSPEND;
END^
CREATE TRIGGER T_AI FOR T AFTER INSERT AS
BEGIN
  INSERT INTO LOGT SELECT ID + 1 FROM T WHERE ID = NEW.ID PLAN (T INDEX (RDB$PRIMARY1));
END^
CREATE FUNCTION F_PLANO RETURNS INTEGER AS
DECLARE N INTEGER;
DECLARE C INTEGER;
BEGIN
  SELECT N FROM P1 INTO :N;
  SELECT COUNT(*) FROM T WHERE ID > 0 PLAN (T INDEX (RDB$PRIMARY1)) INTO :C;
  RETURN N + C;
END^
SET TERM ; ^
)";

const char* const kTarget = R"(
CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);
CREATE TABLE LOGT (A INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P1 RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P2 RETURNS (N INTEGER) AS BEGIN SELECT N FROM P1 INTO :N; N = N + 10; SUSPEND; END^
CREATE FUNCTION F_PLANO RETURNS INTEGER AS
DECLARE N INTEGER;
BEGIN
  SELECT N FROM P1 INTO :N;
  RETURN N + 4;
END^
CREATE TRIGGER T_AI FOR T AFTER INSERT AS BEGIN INSERT INTO LOGT VALUES (NEW.ID); END^
SET TERM ; ^
)";

std::string LogicDiffers(const TUpgradeResult& R, const std::string& Object) {
  for (const auto& h : R.Hazards)
    if (h.Kind == TUpgradeHazardKind::LogicDiffers && h.Object == Object) return h.Detail;
  return "(not named)";
}

TEST(UpgradeBodies, PreviousBodyPutBackAndEveryDifferingLogicNamed) {
  TempDatabase master, target;
  master.execute(kMaster);
  target.execute(kTarget);
  master.detach();
  target.detach();

  Conn m(master.path()), t(target.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  EXPECT_FALSE(op.Run());
  const TUpgradeResult& r = op.Result();
  EXPECT_EQ(r.Outcome, TUpgradeOutcome::Failed);
  EXPECT_EQ(r.Failures.size(), 3u);
  EXPECT_EQ(LogicDiffers(r, "PROCEDURE P2"),
            "the master's body could not be put in; the previous body was put back");
  EXPECT_EQ(LogicDiffers(r, "TRIGGER T_AI"), "its logic differs from the master's");
  EXPECT_EQ(LogicDiffers(r, "PROCEDURE P1"), "(not named)");
  EXPECT_EQ(LogicDiffers(r, "FUNCTION F_PLANO"),
            "the master's body could not be put in; the previous body was put back");
  EXPECT_EQ(QueryText(target.path(), "SELECT F_PLANO() FROM RDB$DATABASE"), "5\n");

  // P2 works as before against the new P1; the trigger still does its job.
  EXPECT_EQ(QueryText(target.path(), "SELECT N FROM P2"), "11\n");
  EXPECT_EQ(QueryText(target.path(), "SELECT M FROM P1"), "2\n");
  FbDatabase db;
  db.setDatabaseName(target.path());
  db.params().add("user_name=SYSDBA");
  db.open();
  runSqlScript(db, "INSERT INTO T VALUES (42);");
  db.close();
  EXPECT_EQ(QueryText(target.path(), "SELECT A FROM LOGT"), "42\n");
}

}  // namespace
