// The upgrade built from descriptions of its databases: it attaches to them itself, and what
// the engine says about its databases (debug lines, message boxes) reaches the operation's own
// events only, never the process-wide procedures or another operation's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_pair.h"
#include "tests/engine/upgrade/upgrade_support.h"

namespace {

using upgrade_test::Has;

// P_TOP reads P_USA, which reads P_BASE, whose output the master widens: bodies emptied and
// given back around the alters. P_LE_VALOR reads P_VALOR, whose body alone changes: the
// comparison empties the reader's body and says so in a debug line.
const char* const kMaster = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
SET TERM ^ ;
CREATE PROCEDURE P_BASE RETURNS (N BIGINT) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_USA RETURNS (N BIGINT) AS BEGIN SELECT N FROM P_BASE INTO :N; SUSPEND; END^
CREATE PROCEDURE P_TOP RETURNS (N BIGINT) AS BEGIN SELECT N FROM P_USA INTO :N; SUSPEND; END^
CREATE PROCEDURE P_VALOR RETURNS (N INTEGER) AS BEGIN N = 2; SUSPEND; END^
CREATE PROCEDURE P_LE_VALOR RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_VALOR INTO :N; SUSPEND; END^
SET TERM ; ^
)";

const char* const kTarget = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
SET TERM ^ ;
CREATE PROCEDURE P_BASE RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_USA RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_BASE INTO :N; SUSPEND; END^
CREATE PROCEDURE P_TOP RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_USA INTO :N; SUSPEND; END^
CREATE PROCEDURE P_VALOR RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_LE_VALOR RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_VALOR INTO :N; SUSPEND; END^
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

// Text with every Old replaced by New.
std::string Replaced(std::string Text, const std::string& Old, const std::string& New) {
  for (size_t at = Text.find(Old); at != std::string::npos; at = Text.find(Old, at + New.size()))
    Text.replace(at, Old.size(), New);
  return Text;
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
  ASSERT_TRUE(op.Run()) << op.Result().Error;
  EXPECT_EQ(op.Result().Outcome, TUpgradeOutcome::Converged);
  EXPECT_EQ(op.DatabaseName(TUpgradeSide::Master), master_.path());
  EXPECT_EQ(op.DatabaseName(TUpgradeSide::Target), target_.path());
  EXPECT_TRUE(Has(log, "Database: " + target_.path() + " aberto.")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "Database: " + master_.path() + " aberto.")) << ::testing::PrintToString(log);
  // The procedure comparison's line for the body it empties.
  EXPECT_TRUE(Has(debug, "Clear: P_LE_VALOR for: P_VALOR")) << ::testing::PrintToString(debug);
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

// Two upgrades at once in one process: each hears only what the engine says about its own
// databases, and the host's process-wide procedure and hook hear nothing of either.
TEST_F(UpgradeFromDescriptions, TwoUpgradesAtOnceEachHearsOnlyItsOwn) {
  TempDatabase master2, target2;
  master2.execute(Replaced(kMaster, "P_", "Q_"));
  target2.execute(Replaced(kTarget, "P_", "Q_"));
  master2.detach();
  target2.detach();

  std::mutex hostLock;
  std::vector<std::string> hostDebug, hostBoxes;
  DebugLineProc = [&](const std::string& Text) {
    const std::lock_guard<std::mutex> hold(hostLock);
    hostDebug.push_back(Text);
  };
  const TMessageBoxHook previous = SetMessageBoxHook([&](const std::string& Text) {
    const std::lock_guard<std::mutex> hold(hostLock);
    hostBoxes.push_back(Text);
  });

  struct Heard {
    std::vector<std::string> Debug, Boxes;
  } heard[2];
  TSchemaUpgrade p(Described(master_.path()), Described(target_.path()));
  TSchemaUpgrade q(Described(master2.path()), Described(target2.path()));
  TSchemaUpgrade* ops[2] = {&p, &q};
  for (int i = 0; i < 2; ++i) {
    Heard& h = heard[i];
    // The master is read on a thread of the operation's own: its boxes may come from there.
    auto lock = std::make_shared<std::mutex>();
    ops[i]->OnDebugLine = [&h, lock](const std::string& Text) {
      const std::lock_guard<std::mutex> hold(*lock);
      h.Debug.push_back(Text);
    };
    ops[i]->OnMessageBox = [&h, lock](const std::string& Text) {
      const std::lock_guard<std::mutex> hold(*lock);
      h.Boxes.push_back(Text);
    };
  }
  bool ok[2] = {false, false};
  {
    std::thread other([&] { ok[1] = q.Run(); });
    ok[0] = p.Run();
    other.join();
  }
  EXPECT_TRUE(ok[0]) << p.Result().Error;
  EXPECT_TRUE(ok[1]) << q.Result().Error;
  // A box the engine raises over a collection of each: its own operation takes it.
  ASSERT_NE(p.TargetObjs(), nullptr);
  ASSERT_NE(q.MasterObjs(), nullptr);
  p.TargetObjs()->DoMessageBox("box of P");
  q.MasterObjs()->DoMessageBox("box of Q");
  DebugLineProc = nullptr;
  SetMessageBoxHook(previous);

  EXPECT_TRUE(Has(heard[0].Debug, "Clear: P_LE_VALOR for: P_VALOR"))
      << ::testing::PrintToString(heard[0].Debug);
  EXPECT_TRUE(Has(heard[1].Debug, "Clear: Q_LE_VALOR for: Q_VALOR"))
      << ::testing::PrintToString(heard[1].Debug);
  for (const auto& l : heard[0].Debug) EXPECT_EQ(l.find("Q_"), std::string::npos) << l;
  for (const auto& l : heard[1].Debug) EXPECT_EQ(l.find("P_"), std::string::npos) << l;
  EXPECT_EQ(heard[0].Boxes, std::vector<std::string>{"box of P"});
  EXPECT_EQ(heard[1].Boxes, std::vector<std::string>{"box of Q"});
  EXPECT_TRUE(hostDebug.empty()) << ::testing::PrintToString(hostDebug);
  EXPECT_TRUE(hostBoxes.empty()) << ::testing::PrintToString(hostBoxes);

  // Without events of its own, an operation's lines go to the process-wide procedure.
  std::vector<std::string> fallback;
  DebugLineProc = [&](const std::string& Text) { fallback.push_back(Text); };
  TSchemaUpgrade plain(Described(master2.path()), Described(target2.path()));
  ASSERT_TRUE(plain.Extract()) << plain.Result().Error;
  plain.TargetObjs()->DoDebugLine("no events of its own");
  DebugLineProc = nullptr;
  EXPECT_EQ(fallback, std::vector<std::string>{"no events of its own"});
}

}  // namespace
