// An apply stopped during a column rebuild, on a table whose triggers the run empties and
// switches off: after SIGTERM every trigger has its previous body and active state again, and
// what cannot be put back is named one line per object; after SIGKILL a second apply puts them
// back. Either way a plain apply afterwards converges with every value kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// T_BI reads V (emptied for the rebuild), T_BU does not (only switched off around the copy),
// T_OFF is inactive and stays so.
const char* const kTriggers = R"(
SET TERM ^ ;
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.W = 'v' || NEW.V; END^
CREATE TRIGGER T_BU FOR T BEFORE UPDATE AS BEGIN NEW.N = COALESCE(NEW.N, 0) + 1; END^
CREATE TRIGGER T_OFF FOR T INACTIVE BEFORE INSERT POSITION 5 AS BEGIN NEW.N = -1; END^
SET TERM ; ^
)";

const std::string kMaster = std::string(R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W VARCHAR(20), N INTEGER);
CREATE VIEW VT AS SELECT ID, V FROM T;
)") + kTriggers;

// V holds numbers as text; the master makes it an INTEGER: a rebuild through IBCTEMP.
const std::string kTarget = std::string(R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(12), W VARCHAR(20), N INTEGER);
CREATE VIEW VT AS SELECT ID, V FROM T;
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 20000) DO BEGIN
    INSERT INTO T (ID, V, N) VALUES (:I, :I * 3 - 500, MOD(:I, 7));
    I = I + 1;
  END
END^
SET TERM ; ^
)") + kTriggers;

const char* const kValues =
    "SELECT COUNT(*), SUM(CAST(V AS BIGINT) * ID), SUM(N), MIN(W), MAX(W) FROM T";
const char* const kTriggerState =
    "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1";

class InterruptedTriggers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    master_ = new TempDatabase();
    template_ = new TempDatabase();
    master_->execute(kMaster);
    template_->execute(kTarget);
    master_->detach();
    template_->detach();
    values_ = upgrade_test::QueryText(template_->path(), kValues);
    triggers_ = upgrade_test::QueryText(template_->path(), kTriggerState);
  }
  static void TearDownTestSuite() {
    delete master_;
    delete template_;
  }

  std::string Copy(const std::string& Name) { return CopyBeside(template_->path(), Name); }

  // Index, among the statements that change the target, of the first one starting with Head.
  int StatementIndex(const std::string& Head) {
    return fbschema_test::StatementIndex(master_->path(), template_->path(), Head);
  }

  // A plain apply converges, keeps every value, and leaves the triggers as they were.
  void ExpectConverged(const std::string& Target) {
    const RunResult again = RunFbschema({"apply", master_->path(), Target});
    EXPECT_EQ(again.Status, 0) << Describe(again);
    EXPECT_EQ(RunFbschema({"compare", master_->path(), Target}).Status, 0);
    EXPECT_EQ(upgrade_test::QueryText(Target, kValues), values_);
    EXPECT_EQ(TriggerFlags(Target), TriggerFlags(template_->path()));
    EXPECT_EQ(upgrade_test::QueryText(Target, kTriggerState).find("I = 0"), std::string::npos);
  }

  // Name and inactive flag of each trigger.
  static std::string TriggerFlags(const std::string& Path) {
    return upgrade_test::QueryText(
        Path,
        "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
  }

  static TempDatabase* master_;
  static TempDatabase* template_;
  static std::string values_, triggers_;
};

TempDatabase* InterruptedTriggers::master_ = nullptr;
TempDatabase* InterruptedTriggers::template_ = nullptr;
std::string InterruptedTriggers::values_;
std::string InterruptedTriggers::triggers_;

TEST_F(InterruptedTriggers, SigtermPutsEveryTriggerBackOrNamesIt) {
  const int copy = StatementIndex("UPDATE T SET IBCTEMP");
  const int drop = StatementIndex("ALTER TABLE T DROP V");
  ASSERT_GT(copy, 2);
  ASSERT_GT(drop, copy);
  struct Case {
    std::string Signal;
    // Triggers named as not put back; empty: the triggers are exactly as before.
    std::vector<std::string> Left;
  };
  const std::vector<Case> cases = {
      // Inside the copy: T_BI is emptied, T_BI and T_BU are switched off.
      {"TERM:" + std::to_string(copy) + ":1", {}},
      // Right after the old column went: T_BI's previous body names a column that is gone.
      {"TERM:" + std::to_string(drop), {"TRIGGER T_BI"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signal);
    const std::string target = Copy("term.fdb");
    const RunResult stopped =
        ApplyWithFault(master_->path(), target, "FBSCHEMA_FAULT_SIGNAL=" + c.Signal);
    EXPECT_EQ(stopped.Status, 130) << Describe(stopped);
    int named = 0;
    for (const auto& line : LinesOf(stopped.Err))
      if (line.find("TRIGGER ") != std::string::npos) ++named;
    EXPECT_EQ(named, static_cast<int>(c.Left.size())) << stopped.Err;
    for (const auto& left : c.Left)
      EXPECT_NE(stopped.Err.find("logic differs: " + left + ": left with an empty body"),
                std::string::npos)
          << stopped.Err;
    if (c.Left.empty()) {
      EXPECT_EQ(upgrade_test::QueryText(target, kTriggerState), triggers_);
    } else {
      // What could be put back was: T_BU is active again.
      EXPECT_NE(TriggerFlags(target).find("T_BU|0\n"), std::string::npos) << TriggerFlags(target);
    }
    ExpectConverged(target);
  }
}

TEST_F(InterruptedTriggers, SigkillThenASecondApplyPutsThemBack) {
  const int copy = StatementIndex("UPDATE T SET IBCTEMP");
  ASSERT_GT(copy, 2);
  for (const std::string& at : {std::to_string(copy) + ":1", std::to_string(copy + 2)}) {
    SCOPED_TRACE("killed at " + at);
    const std::string target = Copy("kill.fdb");
    const RunResult killed = ApplyWithFault(master_->path(), target, "FBSCHEMA_FAULT_KILL=" + at);
    EXPECT_EQ(killed.Status, -1) << Describe(killed);
    // Killed, the run could put nothing back: the triggers are switched off.
    EXPECT_NE(TriggerFlags(target), TriggerFlags(template_->path()));
    ExpectConverged(target);
  }
}

}  // namespace
