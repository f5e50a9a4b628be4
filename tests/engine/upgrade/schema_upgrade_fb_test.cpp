// The upgrade operation on real databases: summary, events, convergence, refusals, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_pair.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;

namespace {

// Differs from kTarget in several ways: NOME is VARCHAR(40) here but 20 there, PEDIDO and
// IX_CLIENTE_NOME exist only here, VELHA exists only there, and P_CONTA has another body.
const char* const kMaster = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), SALDO NUMERIC(15,2));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE TABLE PEDIDO (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER);
CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME);
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM CLIENTE INTO :N;
  SUSPEND;
END^
SET TERM ; ^
)";

// The two rows give VELHA the values 7 and 8, so dropping it discards values from 2 rows; the
// expected hazard line reports that count.
const char* const kTarget = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20), SALDO NUMERIC(15,2),
  VELHA INTEGER);
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  N = 0;
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO CLIENTE VALUES (1, 'Ana', 10.5, 7);
INSERT INTO CLIENTE VALUES (2, 'Bruno', -3, 8);
)";

// Each test gets a fresh master and target built from the two scripts, reached through master_ and
// target_.
class SchemaUpgradeTest : public UpgradePair {
 protected:
  SchemaUpgradeTest() : UpgradePair(kMaster, kTarget) {}
};

// Runs Extract, Compare and Execute one at a time so the summary and script can be checked before
// anything reaches the target; the same connections are then reused for a second operation.
TEST_F(SchemaUpgradeTest, SummaryEventsAndConvergence) {
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  // Without this the drop of VELHA is refused and nothing runs, as the next test shows.
  op.Options.AllowDrop = true;
  std::vector<std::string> log;
  int progress = 0, processed = 0;
  // The callbacks capture log and the counters by reference, so they hold only while op stays in
  // this scope.
  op.OnLogNextLine = [&](void*, const std::string& Text) { log.push_back(Text); };
  op.OnProgressUpdate = [&](void*, int, int) { ++progress; };
  op.OnProcessMessages = [&] { ++processed; };

  ASSERT_TRUE(op.Extract()) << op.Result().Error;
  ASSERT_TRUE(op.Compare()) << op.Result().Error;
  const TUpgradeSummary& s = op.Summary();
  EXPECT_TRUE(Has(s.Created, "TABLE PEDIDO"));
  EXPECT_TRUE(Has(s.Created, "INDEX IX_CLIENTE_NOME"));
  EXPECT_TRUE(Has(s.Dropped, "COLUMN CLIENTE.VELHA"));
  // Only VELHA counts as lost: widening NOME from 20 to 40 keeps every value, and PEDIDO and the
  // index are new.
  EXPECT_EQ(s.DataLost, std::vector<std::string>{"COLUMN CLIENTE.VELHA"});
  EXPECT_TRUE(Has(s.Altered, "PROCEDURE P_CONTA"));
  EXPECT_GT(s.Statements, 0);
  EXPECT_NE(op.ScriptText().find("DROP VELHA"), std::string::npos) << op.ScriptText();

  ASSERT_TRUE(op.Execute()) << op.Result().Error;
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Converged);
  EXPECT_TRUE(op.Result().Failures.empty());
  EXPECT_TRUE(op.Result().Remaining.empty());
  EXPECT_TRUE(Has(log, "< Extração Encerrada. >"));
  EXPECT_TRUE(Has(log,
                  "hazard: data removed: COLUMN CLIENTE.VELHA (2 row(s)): dropped with its "
                  "values"));
  EXPECT_TRUE(Has(log, "target now matches the master"));
  EXPECT_GT(progress, 0);
  EXPECT_GT(processed, 0);
  // SALDO is NUMERIC(15,2), so 10.5 and -3 read back as 10.50 and -3.00; the rows outlive the drop
  // of VELHA.
  EXPECT_EQ(QueryText(target_.path(), "SELECT ID, NOME, SALDO FROM CLIENTE ORDER BY ID"),
            "1|Ana|10.50\n2|Bruno|-3.00\n");

  // A second run finds nothing to do.
  TSchemaUpgrade again(&m.Connection, &t.Connection);
  // This operation reads the target as the first one left it, so finding no difference shows the
  // upgrade converged.
  ASSERT_TRUE(again.Run()) << again.Result().Error;
  EXPECT_EQ(again.Result().Outcome, TUpgradeOutcome::NothingToDo);
}

TEST_F(SchemaUpgradeTest, DropRefusedUnlessAllowedAndTargetUntouched) {
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  // No AllowDrop here: the single DataRemoved hazard makes Run return false with Refused.
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Refused);
  ASSERT_EQ(op.RefusedHazards().size(), 1u);
  EXPECT_EQ(op.RefusedHazards()[0].Kind, TUpgradeHazardKind::DataRemoved);
  // VELHA still holds 7 and 8, and PEDIDO was not created, so the refusal came before any
  // statement ran.
  EXPECT_EQ(QueryText(target_.path(), "SELECT VELHA FROM CLIENTE ORDER BY ID"), "7\n8\n");
  EXPECT_EQ(QueryText(target_.path(),
                      "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PEDIDO'"),
            "0\n");
}

TEST_F(SchemaUpgradeTest, UnreachableMasterLeavesTargetUnread) {
  // This file does not exist in the master's folder, so the master cannot be reached and the error
  // must name the master.
  Conn m((master_.folder().path() / "missing.fdb").string()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  EXPECT_FALSE(op.Run());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Error);
  EXPECT_NE(op.Result().Error.find("master"), std::string::npos) << op.Result().Error;

  Conn m2(master_.path()), t2((target_.folder().path() / "missing.fdb").string());
  TSchemaUpgrade op2(&m2.Connection, &t2.Connection);
  // Extract alone is enough to reach the target, and with a good master the error must name the
  // target instead.
  EXPECT_FALSE(op2.Extract());
  EXPECT_NE(op2.Result().Error.find("target"), std::string::npos) << op2.Result().Error;
}

// A computed column holds no values: one the script drops for a while (to empty the header of
// the package it calls) is no data lost, whether the target had it or the script made it.
TEST(SchemaUpgradeComputed, DroppedOnTheWayIsNoDataLost) {
  TempDatabase master, target;
  master.execute(R"(
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NOME VARCHAR(40));
CREATE VIEW VZ AS SELECT ID, NOME FROM T1;
SET TERM ^ ;
CREATE PACKAGE PH AS BEGIN
  FUNCTION F (A TYPE OF COLUMN VZ.NOME) RETURNS INTEGER;
  FUNCTION G (X INTEGER) RETURNS INTEGER;
  FUNCTION H (X INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PH AS BEGIN
  FUNCTION F (A TYPE OF COLUMN VZ.NOME) RETURNS INTEGER AS BEGIN RETURN CHAR_LENGTH(A); END
  FUNCTION G (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X + 1; END
  FUNCTION H (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X + 2; END
END^
SET TERM ; ^
ALTER TABLE T1 ADD GX COMPUTED BY (PH.G(V));
ALTER TABLE T1 ADD HX COMPUTED BY (PH.H(V));
)");
  target.execute(R"(
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NOME VARCHAR(30));
CREATE VIEW VZ AS SELECT ID, NOME FROM T1;
SET TERM ^ ;
CREATE PACKAGE PH AS BEGIN
  FUNCTION F (A TYPE OF COLUMN VZ.NOME) RETURNS INTEGER;
  FUNCTION G (X INTEGER) RETURNS INTEGER;
END^
CREATE PACKAGE BODY PH AS BEGIN
  FUNCTION F (A TYPE OF COLUMN VZ.NOME) RETURNS INTEGER AS BEGIN RETURN CHAR_LENGTH(A); END
  FUNCTION G (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X + 1; END
END^
SET TERM ; ^
ALTER TABLE T1 ADD GX COMPUTED BY (PH.G(V));
INSERT INTO T1 (ID, V, NOME) VALUES (1, 5, 'abc');
)");
  master.detach();
  target.detach();

  Conn m(master.path()), t(target.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  // Against the target, the master changes NOME from 30 to 40, which F's parameter takes through
  // VZ, and adds H to PH with HX computed from it.
  ASSERT_TRUE(op.Run()) << op.Result().Error << "\n" << op.ScriptText();
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Converged);
  EXPECT_TRUE(op.Summary().DataLost.empty());
  // HX never existed in the target, yet the script drops it on the way, and DataLost above stays
  // empty.
  EXPECT_NE(op.ScriptText().find("DROP HX"), std::string::npos) << op.ScriptText();
  // With V = 5, GX is G(5) = 5 + 1 = 6 and HX is H(5) = 5 + 2 = 7, so both columns work again
  // after the run.
  EXPECT_EQ(QueryText(target.path(), "SELECT ID, V, NOME, GX, HX FROM T1"), "1|5|abc|6|7\n");
}

// An expression index is computed over the rows when it is made: made while the function it
// calls still had the empty body, it would hold nothing but NULL keys and find no row. So for a
// new index, for one whose expression changes, and for one whose function gets another body.
TEST(SchemaUpgradeIndices, ExpressionIndexBuiltWithTheFunctionBody) {
  // Three targets: one with no index, one with IX_T1_D over another expression (V * 2), and one
  // where DOBRO returns X * 3 and the index already calls it. The master's DOBRO returns X * 2.
  const char* const targets[] = {"", "CREATE INDEX IX_T1_D ON T1 COMPUTED BY (V * 2);", R"(
SET TERM ^ ;
CREATE FUNCTION DOBRO (X INTEGER) RETURNS INTEGER DETERMINISTIC AS BEGIN RETURN X * 3; END^
SET TERM ; ^
ALTER TABLE T1 ADD D COMPUTED BY (DOBRO(V));
CREATE INDEX IX_T1_D ON T1 COMPUTED BY (DOBRO(V));
)"};
  for (const char* index : targets) {
    SCOPED_TRACE(index);
    TempDatabase master, target;
    master.execute(R"(
SET TERM ^ ;
CREATE FUNCTION DOBRO (X INTEGER) RETURNS INTEGER DETERMINISTIC AS BEGIN RETURN X * 2; END^
SET TERM ; ^
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, D COMPUTED BY (DOBRO(V)));
CREATE INDEX IX_T1_D ON T1 COMPUTED BY (DOBRO(V));
)");
    target.execute(std::string(R"(
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
INSERT INTO T1 VALUES (1, 5);
INSERT INTO T1 VALUES (2, 7);
)") + index);
    master.detach();
    target.detach();

    Conn m(master.path()), t(target.path());
    TSchemaUpgrade op(&m.Connection, &t.Connection);
    ASSERT_TRUE(op.Run()) << op.Result().Error << "\n" << op.ScriptText();
    EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Converged);
    // The PLAN forces IX_T1_D. With the master's body, V = 7 gives 14, so only ID 2 may come back.
    // An index built over an empty or old body would find no row.
    EXPECT_EQ(
        QueryText(target.path(), "SELECT ID FROM T1 WHERE DOBRO(V) = 14 PLAN (T1 INDEX (IX_T1_D))"),
        "2\n");
  }
}

// While only DDL runs, a read-only snapshot of another attachment keeps the engine from
// collecting the catalog's old row versions after every statement; it is not there while rows
// change (a column copied through IBCTEMP), so the copied table keeps no old version of them,
// and it is gone when the run ends.
TEST(SchemaUpgradeCollection, PausedForDdlOnlyAndEndedWithTheRun) {
  TempDatabase master, target;
  master.execute(R"(
CREATE TABLE PRODUTOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(20));
CREATE TABLE NOVA (ID INTEGER NOT NULL);
)");
  // CODIGO narrows from VARCHAR(40) to VARCHAR(20), which needs AllowLossy and a copy of the rows
  // through IBCTEMP; NOVA is a new table and runs as plain DDL.
  target.execute(R"(
CREATE TABLE PRODUTOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(40));
INSERT INTO PRODUTOS VALUES (1, '7891000100103');
INSERT INTO PRODUTOS VALUES (2, NULL);
)");
  master.detach();
  target.detach();
  // Counts read-only transactions of other attachments in the isolation mode named here. Leaving
  // out CURRENT_CONNECTION drops QueryText's own attachment from the count.
  const std::string snapshots =
      "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$READ_ONLY = 1 AND "
      "MON$ISOLATION_MODE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
  Conn m(master.path()), t(target.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  op.Options.AllowLossy = true;
  ASSERT_TRUE(op.Extract()) << op.Result().Error;
  ASSERT_TRUE(op.Compare()) << op.Result().Error;
  std::vector<std::pair<std::string, std::string>> seen;  // first line, snapshots then
  TIBSQLExec& exec = op.SQLExec();
  // Before each change statement that has lines, records its first line and the count of such
  // transactions at that moment.
  exec.OnBeforeStatementExecute = [&](void*, int Index) {
    const TStatement& s = *exec.Items(Index);
    if (!UpgradeIsChangeStatement(s) || s.Lines.empty()) return;
    seen.emplace_back(s.Lines.front(), QueryText(target.path(), snapshots));
  };
  ASSERT_TRUE(op.Execute()) << op.Result().Error;
  // Returns the count seen at the first recorded statement whose first line starts with Start.
  // rfind with position 0 is a prefix test. A statement that never ran yields "(not run)" and
  // fails the check.
  auto at = [&](const std::string& Start) {
    for (const auto& [line, count] : seen)
      if (line.rfind(Start, 0) == 0) return count;
    return std::string("(not run)");
  };
  EXPECT_EQ(at("CREATE TABLE NOVA"), "1\n");
  EXPECT_EQ(at("ALTER TABLE PRODUTOS ADD IBCTEMP"), "1\n");
  // The UPDATE is where the rows are copied, and no snapshot may be present then.
  EXPECT_EQ(at("UPDATE PRODUTOS SET IBCTEMP"), "0\n");
  EXPECT_EQ(at("ALTER TABLE PRODUTOS DROP CODIGO"), "1\n");
  // Once Execute returns, no such transaction is left behind.
  EXPECT_EQ(QueryText(target.path(), snapshots), "0\n");
  // Row 2's NULL prints as an empty field after the copy.
  EXPECT_EQ(QueryText(target.path(), "SELECT ID, CODIGO FROM PRODUTOS ORDER BY ID"),
            "1|7891000100103\n2|\n");
}

}  // namespace
