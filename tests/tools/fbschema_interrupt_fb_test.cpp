// An apply killed at every statement boundary of an upgrade that rebuilds a column, and at
// moments inside the rebuild's copy, on a populated table: a plain apply afterwards finishes the
// upgrade, converges, and every value is intact. SIGINT and SIGTERM stop an apply at the next
// statement boundary instead, with the same outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

const char* const kMaster = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER NOT NULL, W VARCHAR(10));
CREATE INDEX IX_T_V ON T (V);
CREATE VIEW VT AS SELECT ID, V FROM T;
SET TERM ^ ;
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.W = 'novo'; END^
SET TERM ; ^
)";

// V holds numbers as text; the master makes it an INTEGER: a rebuild through IBCTEMP.
const char* const kTarget = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(12), W VARCHAR(10));
CREATE INDEX IX_T_V ON T (V);
CREATE VIEW VT AS SELECT ID, V FROM T;
SET TERM ^ ;
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.W = 'novo'; END^
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 20000) DO BEGIN
    INSERT INTO T (ID, V) VALUES (:I, :I * 7 - 3000);
    I = I + 1;
  END
END^
SET TERM ; ^
UPDATE T SET W = 'w' || MOD(ID, 97);
)";

const char* const kValues =
    "SELECT COUNT(*), SUM(CAST(V AS BIGINT)), SUM(CAST(V AS BIGINT) * ID), MIN(W), MAX(W), "
    "SUM(CHAR_LENGTH(W)) FROM T";

class Interrupted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    master_ = new TempDatabase();
    template_ = new TempDatabase();
    master_->execute(kMaster);
    template_->execute(kTarget);
    master_->detach();
    template_->detach();
    values_ = upgrade_test::QueryText(template_->path(), kValues);
    const RunResult plan = RunFbschema({"plan", master_->path(), template_->path()});
    statements_ = std::atoi(plan.Out.c_str());
  }
  static void TearDownTestSuite() {
    delete master_;
    delete template_;
  }

  std::string Copy(const std::string& Name) { return CopyBeside(template_->path(), Name); }

  // Index (among the statements that change the target) of the copy that fills IBCTEMP.
  int CopyStatement() {
    return StatementIndex(master_->path(), template_->path(), "UPDATE T SET IBCTEMP");
  }

  // Re-run without flags: converges and keeps every value.
  void ExpectRecovered(const std::string& Target) {
    const RunResult again = RunFbschema({"apply", master_->path(), Target});
    EXPECT_EQ(again.Status, 0) << Describe(again);
    EXPECT_EQ(RunFbschema({"compare", master_->path(), Target}).Status, 0);
    EXPECT_EQ(upgrade_test::QueryText(Target, kValues), values_);
    EXPECT_EQ(upgrade_test::QueryText(Target,
                                      "SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$FIELD_NAME = 'IBCTEMP'"),
              "0\n");
  }

  static TempDatabase* master_;
  static TempDatabase* template_;
  static std::string values_;
  static int statements_;
};

TempDatabase* Interrupted::master_ = nullptr;
TempDatabase* Interrupted::template_ = nullptr;
std::string Interrupted::values_;
int Interrupted::statements_ = 0;

TEST_F(Interrupted, KilledAtEveryStatementBoundary) {
  ASSERT_GT(statements_, 5) << "the upgrade should rebuild a column";
  for (int n = 1; n <= statements_; ++n) {
    SCOPED_TRACE("killed after statement " + std::to_string(n));
    const std::string target = Copy("boundary.fdb");
    const RunResult killed =
        ApplyWithFault(master_->path(), target, "FBSCHEMA_FAULT_KILL=" + std::to_string(n));
    EXPECT_EQ(killed.Status, -1) << Describe(killed);
    ExpectRecovered(target);
  }
}

TEST_F(Interrupted, KilledInsideTheCopy) {
  // The copy is the UPDATE that fills IBCTEMP: the statement after the one adding it.
  const int update = CopyStatement();
  ASSERT_GT(update, 0);
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 4; ++trial) {
    const int ms = std::uniform_int_distribution<int>(0, 400)(random);
    SCOPED_TRACE("killed " + std::to_string(ms) + " ms into the copy");
    const std::string target = Copy("copy.fdb");
    ApplyWithFault(master_->path(), target,
                   "FBSCHEMA_FAULT_KILL=" + std::to_string(update) + ":" + std::to_string(ms));
    ExpectRecovered(target);
  }
}

// The signal arrives after a statement, or while the copy runs: the statement under way
// finishes, nothing after it starts, one line says so, and the status is 130.
TEST_F(Interrupted, SignalStopsAtTheNextStatementBoundary) {
  const int update = CopyStatement();
  ASSERT_GT(update, 2);
  struct Case {
    std::string Signal;  // FBSCHEMA_FAULT_SIGNAL
    int RunBefore;       // statements committed when it stops
  };
  const std::vector<Case> cases = {
      {"INT:2", 2},
      {"TERM:" + std::to_string(update) + ":1", update},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signal);
    const std::string target = Copy("signal.fdb");
    const RunResult stopped =
        ApplyWithFault(master_->path(), target, "FBSCHEMA_FAULT_SIGNAL=" + c.Signal);
    EXPECT_EQ(stopped.Status, 130) << Describe(stopped);
    EXPECT_NE(stopped.Err.find("fbschema: interrupted after " + std::to_string(c.RunBefore) +
                               " of " + std::to_string(statements_) +
                               " statement(s); what ran is committed: run apply again to "
                               "finish the upgrade\n"),
              std::string::npos)
        << Describe(stopped);
    EXPECT_EQ(stopped.Err.find("statement failed"), std::string::npos) << stopped.Err;
    ExpectRecovered(target);
  }
}

}  // namespace
