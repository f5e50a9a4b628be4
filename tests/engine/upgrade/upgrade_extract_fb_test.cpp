// Both catalogs read at once: the same structures, script and messages as a reading of one
// after the other, and the caller's handlers called on its own thread only. The same holds for
// the check after the run, whose master is read while the statements run.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;

namespace {

const char* const kMaster = R"(
CREATE DOMAIN D_NOME AS VARCHAR(40) CHARACTER SET WIN1252;
CREATE EXCEPTION E_SALDO 'Saldo invalido';
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, SALDO NUMERIC(15,2));
CREATE TABLE PEDIDO (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER REFERENCES CLIENTE (ID));
CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME);
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
SET TERM ^ ;
CREATE TRIGGER T_CLIENTE FOR CLIENTE BEFORE INSERT AS
BEGIN
  IF (NEW.SALDO < 0) THEN EXCEPTION E_SALDO;
END^
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM V_CLIENTE INTO :N;
  SUSPEND;
END^
SET TERM ; ^
COMMENT ON TABLE CLIENTE IS 'Clientes ativos';
)";

const char* const kTarget = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20), VELHA INTEGER);
CREATE EXCEPTION E_SALDO 'Outro texto';
)";

struct Seen {
  std::vector<std::string> Lines;  // log and error lines, in order
  bool OtherThread = false;
};

// Every event of the operation noted in Events, with whether one came on another thread.
void Listen(TSchemaUpgrade& Op, Seen& Events) {
  const auto caller = std::this_thread::get_id();
  auto note = [&Events, caller](const std::string& Line) {
    if (std::this_thread::get_id() != caller) Events.OtherThread = true;
    Events.Lines.push_back(Line);
  };
  Op.OnLogNextLine = [note](void*, const std::string& Text) { note("log: " + Text); };
  Op.OnErrorMessage = [note](void*, const std::string& Text) { note("error: " + Text); };
  Op.OnProgressUpdate = [note](void*, int, int) { note(""); };
  Op.OnProcessMessages = [note] { note(""); };
}
// How long a phase took differs from run to run: the lines compared leave the times out.
void WithoutTimes(std::vector<std::string>& Lines) {
  std::erase_if(Lines, [](const std::string& l) { return l.rfind("log: time: ", 0) == 0; });
}


struct Outcome {
  bool Extracted = false, Compared = false;
  std::string Script, Error;
  Seen Events;
};

// One extraction and comparison; Apart false makes the master's connection one that must be
// read on the calling thread (it has connection events).
Outcome Read(const std::string& MasterPath, const std::string& TargetPath, bool Apart) {
  Conn m(MasterPath), t(TargetPath);
  if (!Apart) m.Connection.OnAfterConnect = [](void*) {};
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  Outcome out;
  Listen(op, out.Events);
  out.Extracted = op.Extract();
  out.Compared = out.Extracted && op.Compare();
  out.Script = out.Compared ? op.ScriptText() : std::string();
  out.Error = op.Result().Error;
  // Progress and message pumping come as often as the timing makes them; the lines count.
  std::erase(out.Events.Lines, std::string());
  WithoutTimes(out.Events.Lines);
  return out;
}

TEST(UpgradeExtract, TogetherGivesWhatInTurnGives) {
  TempDatabase master(TempDatabase::Options{"WIN1252"}), target(TempDatabase::Options{"WIN1252"});
  master.execute(kMaster);
  target.execute(kTarget);
  master.detach();
  target.detach();

  const Outcome together = Read(master.path(), target.path(), true);
  const Outcome inTurn = Read(master.path(), target.path(), false);
  ASSERT_TRUE(together.Compared) << together.Error;
  ASSERT_TRUE(inTurn.Compared) << inTurn.Error;
  EXPECT_FALSE(together.Events.OtherThread);
  EXPECT_FALSE(inTurn.Events.OtherThread);
  EXPECT_EQ(together.Script, inTurn.Script);
  EXPECT_NE(together.Script.find("CREATE TABLE PEDIDO"), std::string::npos) << together.Script;
  EXPECT_EQ(together.Events.Lines, inTurn.Events.Lines);
  // The target's reading is reported first, as in turn.
  const auto opened = [&](const std::string& Path) {
    for (size_t i = 0; i < together.Events.Lines.size(); ++i)
      if (together.Events.Lines[i] == "log: Database: " + Path + " aberto.") return i;
    return together.Events.Lines.size();
  };
  EXPECT_LT(opened(target.path()), opened(master.path()));
  EXPECT_LT(opened(master.path()), together.Events.Lines.size());
}

TEST(UpgradeExtract, FailureOfEitherSideIsReportedAsInTurn) {
  TempDatabase master, target;
  master.execute(kTarget);
  target.execute(kTarget);
  master.detach();
  target.detach();
  const std::string missing = (master.folder().path() / "missing.fdb").string();

  for (bool apart : {true, false}) {
    SCOPED_TRACE(apart ? "together" : "in turn");
    const Outcome noMaster = Read(missing, target.path(), apart);
    EXPECT_FALSE(noMaster.Extracted);
    EXPECT_NE(noMaster.Error.find("master database " + missing), std::string::npos)
        << noMaster.Error;
    EXPECT_FALSE(noMaster.Events.OtherThread);

    const Outcome noTarget = Read(master.path(), missing, apart);
    EXPECT_FALSE(noTarget.Extracted);
    EXPECT_NE(noTarget.Error.find("target database " + missing), std::string::npos)
        << noTarget.Error;
    // The master's messages are not shown once the target failed.
    for (const auto& l : noTarget.Events.Lines)
      EXPECT_EQ(l.find(master.path()), std::string::npos) << l;
  }
}

// The whole upgrade, the check after the run included.
struct Applied {
  bool Ok = false;
  TUpgradeOutcome Outcome = TUpgradeOutcome::NotRun;
  std::vector<std::string> Failures, Remaining;
  std::string Error;
  Seen Events;
};

Applied Apply(const std::string& MasterPath, const std::string& TargetPath, bool Apart) {
  Conn m(MasterPath), t(TargetPath);
  if (!Apart) m.Connection.OnAfterConnect = [](void*) {};
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  op.Options.AllowDrop = true;
  Applied out;
  Listen(op, out.Events);
  out.Ok = op.Run();
  out.Outcome = op.Result().Outcome;
  for (const auto& f : op.Result().Failures) out.Failures.push_back(f.Statement + ": " + f.Error);
  out.Remaining = op.Result().Remaining;
  out.Error = op.Result().Error;
  std::erase(out.Events.Lines, std::string());
  WithoutTimes(out.Events.Lines);
  // Each run names its own target.
  for (auto& l : out.Events.Lines)
    for (size_t at; (at = l.find(TargetPath)) != std::string::npos;)
      l.replace(at, TargetPath.size(), "TARGET");
  return out;
}

// Where two runs' lines part, for a failure message that a long list would hide.
std::string FirstDifference(const Applied& A, const Applied& B) {
  const auto& a = A.Events.Lines;
  const auto& b = B.Events.Lines;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "line " + std::to_string(i) + ": \"" + (i < a.size() ? a[i] : "(end)") + "\" against \"" +
         (i < b.size() ? b[i] : "(end)") + "\"";
}

// A target that converges, and one whose data refuses a statement so that differences remain:
// the same verdict, the same lines, whether the master is read during the run or after it.
TEST(UpgradeExtract, CheckAfterTheRunGivesWhatInTurnGives) {
  struct Case {
    const char* Name;
    std::string MasterDdl;
    TUpgradeOutcome Expected;
  };
  const Case cases[] = {
      {"converges", kMaster, TUpgradeOutcome::Converged},
      {"still differs",
       std::string(kMaster) +
           "CREATE INDEX IX_CLIENTE_CAST ON CLIENTE COMPUTED BY (CAST(NOME AS INTEGER));\n",
       TUpgradeOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDatabase master(TempDatabase::Options{"WIN1252"});
    master.execute(c.MasterDdl);
    master.detach();
    Applied runs[2];
    for (bool apart : {true, false}) {
      TempDatabase target(TempDatabase::Options{"WIN1252"});
      target.execute(std::string(kTarget) + "INSERT INTO CLIENTE (ID, NOME) VALUES (1, 'Ana');\n");
      target.detach();
      runs[apart ? 0 : 1] = Apply(master.path(), target.path(), apart);
    }
    const Applied& together = runs[0];
    const Applied& inTurn = runs[1];
    EXPECT_EQ(together.Outcome, c.Expected) << together.Error;
    EXPECT_EQ(together.Ok, c.Expected == TUpgradeOutcome::Converged);
    EXPECT_EQ(together.Outcome, inTurn.Outcome);
    EXPECT_EQ(together.Failures, inTurn.Failures);
    EXPECT_EQ(together.Remaining, inTurn.Remaining);
    EXPECT_EQ(together.Events.Lines, inTurn.Events.Lines) << FirstDifference(together, inTurn);
    EXPECT_FALSE(together.Events.OtherThread);
    if (c.Expected == TUpgradeOutcome::Failed) {
      EXPECT_FALSE(together.Failures.empty());
      ASSERT_FALSE(together.Remaining.empty());
      EXPECT_NE(together.Remaining.front().find("IX_CLIENTE_CAST"), std::string::npos)
          << together.Remaining.front();
    }
  }
}

}  // namespace
