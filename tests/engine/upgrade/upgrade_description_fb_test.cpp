// The upgrade built from descriptions of its databases: it attaches to them itself, and what
// the engine says through its process-wide procedures (debug lines, message boxes) reaches the
// operation's own events while one of its steps runs, and only then.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/msg.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_hooks.h"
#include "tests/engine/upgrade/upgrade_pair.h"
#include "tests/engine/upgrade/upgrade_support.h"

namespace {

using upgrade_test::Has;

// P_TOP reads P_USA, which reads P_BASE, whose output the master widens: bodies emptied and
// given back around the alters.
const char* const kMaster = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
SET TERM ^ ;
CREATE PROCEDURE P_BASE RETURNS (N BIGINT) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_USA RETURNS (N BIGINT) AS BEGIN SELECT N FROM P_BASE INTO :N; SUSPEND; END^
CREATE PROCEDURE P_TOP RETURNS (N BIGINT) AS BEGIN SELECT N FROM P_USA INTO :N; SUSPEND; END^
SET TERM ; ^
)";

const char* const kTarget = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
SET TERM ^ ;
CREATE PROCEDURE P_BASE RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_USA RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_BASE INTO :N; SUSPEND; END^
CREATE PROCEDURE P_TOP RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_USA INTO :N; SUSPEND; END^
SET TERM ; ^
INSERT INTO CLIENTE VALUES (1, 'Ana');
)";

TUpgradeConnection Described(const std::string& Path) {
  TUpgradeConnection c;
  c.Database = Path;
  c.User = "SYSDBA";
  c.CharSet = "WIN1252";
  return c;
}

class UpgradeFromDescriptions : public upgrade_test::UpgradePair {
 protected:
  UpgradeFromDescriptions() : UpgradePair(kMaster, kTarget) {}
  void TearDown() override { DebugLineProc = nullptr; }
};

TEST_F(UpgradeFromDescriptions, ConvergesAndReportsThroughItsOwnEvents) {
  // A procedure of the host's own, there before the upgrade and after it.
  std::vector<std::string> host;
  DebugLineProc = [&host](const std::string& Text) { host.push_back(Text); };

  TSchemaUpgrade op(Described(master_.path()), Described(target_.path()));
  std::vector<std::string> log, debug;
  op.OnLogNextLine = [&log](void*, const std::string& Text) { log.push_back(Text); };
  op.OnDebugLine = [&debug](const std::string& Text) { debug.push_back(Text); };
  // A debug line of the engine while a step runs (the progress event comes from inside it).
  op.OnProgressUpdate = [](void*, int, int) { DebugLine("inside a step"); };
  ASSERT_TRUE(op.Run()) << op.Result().Error;
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Converged);
  EXPECT_EQ(op.DatabaseName(TUpgradeSide::Master), master_.path());
  EXPECT_EQ(op.DatabaseName(TUpgradeSide::Target), target_.path());
  EXPECT_TRUE(Has(log, "Database: " + target_.path() + " aberto.")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "Database: " + master_.path() + " aberto.")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(debug, "inside a step")) << ::testing::PrintToString(debug);
  EXPECT_TRUE(host.empty()) << ::testing::PrintToString(host);
  EXPECT_EQ(op.TargetTextCharSet(), "WIN1252");
  DebugLine("after the upgrade");
  EXPECT_EQ(host, std::vector<std::string>{"after the upgrade"});
  EXPECT_EQ(upgrade_test::QueryText(target_.path(), "SELECT ID, NOME FROM CLIENTE"), "1|Ana\n");

  // A second operation on the same descriptions finds the target already matching.
  TSchemaUpgrade again(Described(master_.path()), Described(target_.path()));
  ASSERT_TRUE(again.Run()) << again.Result().Error;
  EXPECT_EQ(again.Result().Outcome, TUpgradeOutcome::NothingToDo);
}

TEST_F(UpgradeFromDescriptions, CheckConnectionGivesTheServersText) {
  struct Case {
    const char* Name;
    std::string Master, Target;
    bool MasterOk, TargetOk;
  };
  const std::string missing = master_.folder().path() / "missing.fdb";
  const std::vector<Case> cases = {
      {"both there", master_.path(), target_.path(), true, true},
      {"target missing", master_.path(), missing, true, false},
      {"master missing", missing, target_.path(), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchemaUpgrade op(Described(c.Master), Described(c.Target));
    for (const auto& [side, ok] : {std::pair{TUpgradeSide::Master, c.MasterOk},
                                   std::pair{TUpgradeSide::Target, c.TargetOk}}) {
      std::string error;
      EXPECT_EQ(op.CheckConnection(side, false, error), ok) << error;
      if (ok) {
        EXPECT_EQ(error, "");
      } else {
        EXPECT_NE(error.find("missing.fdb"), std::string::npos) << error;
      }
    }
  }
  // A missing target stops the upgrade before the master is read.
  TSchemaUpgrade op(Described(master_.path()), Described(missing));
  EXPECT_FALSE(op.Extract());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Error);
  EXPECT_NE(op.Result().Error.find("missing.fdb"), std::string::npos) << op.Result().Error;
}

// The creation script is a plan against an empty side: every object of the master created,
// none of the catalog's own constraints, nothing read from or locked on any target.
TEST_F(UpgradeFromDescriptions, CreationScriptAgainstAnEmptySide) {
  TSchemaUpgrade op;
  op.SetDatabases(Described(master_.path()), TUpgradeConnection{});
  op.Options.EmptyTarget = true;
  ASSERT_TRUE(op.Extract()) << op.Result().Error;
  ASSERT_TRUE(op.Compare()) << op.Result().Error;
  const std::string script = op.ScriptText();
  for (const char* piece : {"CREATE TABLE CLIENTE", "CREATE PROCEDURE P_BASE",
                            "CREATE PROCEDURE P_USA"})
    EXPECT_NE(script.find(piece), std::string::npos) << piece << "\n" << script;
  EXPECT_EQ(script.find("RDB$"), std::string::npos) << script;
  EXPECT_EQ(script.find("CONNECT"), std::string::npos) << script;
  EXPECT_TRUE(Has(op.Summary().Created, "TABLE CLIENTE"));
  EXPECT_TRUE(op.Summary().Dropped.empty());
  EXPECT_FALSE(op.Execute());
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Error);
}

// Message boxes: to the operation's event while the hooks are in place, to the host's own
// before and after.
TEST(UpgradeHooks, MessageBoxesAndDebugLinesGoToTheOperationOnlyWhileAStepRuns) {
  std::vector<std::string> hostBoxes, opBoxes, opDebug;
  const TMessageBoxHook previous =
      SetMessageBoxHook([&hostBoxes](const std::string& Text) { hostBoxes.push_back(Text); });
  TSchemaUpgrade op;
  op.OnMessageBox = [&opBoxes](const std::string& Text) { opBoxes.push_back(Text); };
  op.OnDebugLine = [&opDebug](const std::string& Text) { opDebug.push_back(Text); };
  ShowMessageBox("before");
  {
    TUpgradeHooks hooks(op);
    ShowMessageBox("during");
    DebugLine("debug during");
  }
  ShowMessageBox("after");
  DebugLine("debug after");
  SetMessageBoxHook(previous);
  EXPECT_EQ(hostBoxes, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(opBoxes, std::vector<std::string>{"during"});
  EXPECT_EQ(opDebug, std::vector<std::string>{"debug during"});
}

}  // namespace
