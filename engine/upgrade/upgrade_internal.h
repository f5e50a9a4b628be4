// Inside of the upgrade operation, shared by its steps' files.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/parse/script_extract.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_damage.h"
#include "engine/upgrade/upgrade_database.h"
#include "engine/upgrade/upgrade_lock.h"
#include "engine/upgrade/upgrade_login.h"
#include "engine/upgrade/upgrade_statement.h"
#include "engine/upgrade/upgrade_text.h"

// One extraction and comparison: both structures, their extractors, the comparer and its
// executor, wired as the compatibilization window wires them (upgrade_pass.cpp).
struct TUpgradePass {
  TDBStructure Master, Target;
  TIBDBExtract ExtractMaster, ExtractTarget;
  TIBSQLExec Exec;
  TDBComparer Cmp;
  std::vector<std::string> Errors;

  // Events go to Events' handlers (errors also kept in Errors); the executor runs on
  // TargetConnection (null: none, for a script that is only written).
  TUpgradePass(TUpgradeEvents& Events, TDBCCustomConnection* TargetConnection);
  // The same for an operation: its events, its target.
  explicit TUpgradePass(TSchemaUpgrade::TImpl& Op);
  ~TUpgradePass() { Cmp.SetSQLExec(nullptr); }
};

// A reading of the master under way on a second thread. What it reports is held until Finish,
// which hands it on on the calling thread; the destructor waits for the reading to end.
class TMasterReading {
 public:
  TMasterReading(TUpgradePass& P, TDBCConnectionIBX* Conn);
  ~TMasterReading();
  TMasterReading(const TMasterReading&) = delete;
  TMasterReading& operator=(const TMasterReading&) = delete;

  // Waits for the reading, calling Process meanwhile, and gives the extractor and the
  // connection their handlers back.
  void Wait(const std::function<void()>& Process);
  // After Wait: hands the held reports on, as a reading here would have sent them.
  void HandOn(std::vector<std::string>& PassErrors, const std::function<void(const std::string&)>& Err);

  bool Ok() const { return FOk && FErrors.empty(); }
  // Why the reading failed: the connection's error first (a server that stopped answering).
  std::string Why() const;

 private:
  enum class Kind { Error, Log, ConnError };
  struct Held {
    Kind What;
    void* Sender;
    std::string Text;
  };
  TUpgradePass& FPass;
  TDBCConnectionIBX* FConn;
  std::vector<Held> FHeld;  // written by the second thread only, read after it ended
  std::vector<std::string> FErrors;
  std::string FConnError;
  void* FProgressSender = nullptr;
  int FProgressMax = 0;
  TErrorMessageEvent FPrevErr, FPrevConnErr;
  TLogNextLineEvent FPrevLog;
  TProgressUpdateEvent FPrevProgress;
  std::function<void()> FPrevProcess;
  std::future<bool> FDone;
  bool FOk = false;
  bool FWaited = false;
};

struct TSchemaUpgrade::TImpl {
  TSchemaUpgrade& Self;
  // Attachments built from the caller's descriptions; declared before the pass, which uses
  // them, so that they outlive it.
  std::unique_ptr<TUpgradeDatabase> OwnMaster, OwnTarget;
  TDBCConnectionIBX* MasterConn;
  TDBCConnectionIBX* TargetConn;
  std::unique_ptr<TUpgradePass> Pass;
  TUpgradeSummary Summary;
  TUpgradeResult Result;
  TUpgradeLock Lock;
  // The target's procedures and triggers as they were, by "PROCEDURE P" / "TRIGGER T": the
  // ALTER text that puts each body back.
  std::map<std::string, std::string> PreviousBodies;
  // The target's active triggers, by "TRIGGER T": the ALTER text that switches each back on.
  std::map<std::string, std::string> PreviousSwitchOn;
  bool Extracted = false;
  bool Compared = false;
  TUpgradeStep Phase = TUpgradeStep::Reading;
  bool PhaseRunning = false;
  std::chrono::steady_clock::time_point PhaseBegan;

  TImpl(TSchemaUpgrade& S, TDBCConnectionIBX* M, TDBCConnectionIBX* T)
      : Self(S), MasterConn(M), TargetConn(T) {}

  const TUpgradeOptions& Options() const { return Self.Options; }
  void Log(const std::string& Text) { ReportLogLine(Self.OnLogNextLine, &Self, Text); }
  void Err(const std::string& Text) {
    if (Self.OnErrorMessage) Self.OnErrorMessage(&Self, Text);
  }
  void Process() {
    if (Self.OnProcessMessages) Self.OnProcessMessages();
  }
  void Step(TUpgradeStep S, std::int64_t Amount = 0) {
    if (!PhaseRunning || S != Phase) {
      EndPhase();
      Phase = S;
      PhaseRunning = true;
      PhaseBegan = std::chrono::steady_clock::now();
    }
    if (Self.OnStep) Self.OnStep(S, Amount);
  }
  // The log line of how long the step under way took, so that a DBA sees where an upgrade's
  // time goes; nothing when none is under way.
  void EndPhase() {
    if (!PhaseRunning) return;
    PhaseRunning = false;
    static const char* const kNames[] = {"reading the catalogs", "comparing",
                                         "checking the data",    "backup",
                                         "running the statements", "checking the result"};
    const auto i = static_cast<size_t>(Phase);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - PhaseBegan).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", took);
    Log(std::string("time: ") + (i < std::size(kNames) ? kNames[i] : "step") + " " + seconds +
        " s");
  }
  bool Fail(TUpgradeOutcome Outcome, const std::string& Text) {
    Result.Outcome = Outcome;
    Result.Error = UpgradeOneLine(Text);
    Err(Result.Error);
    return false;
  }

  // The connection's own error handler is the caller's; errors of our steps are caught in
  // between and handed on.
  bool ExtractSide(TUpgradePass& P, TIBDBExtract& E, TDBStructure& S, TDBCConnectionIBX* Conn,
                   const char* Label) {
    const std::string& script =
        &S == &P.Master ? Self.Options.MasterScript : Self.Options.TargetScript;
    if (!script.empty()) return ReadScript(P, S, script, Label);
    std::string connError;
    TErrorMessageEvent previous = Conn->OnErrorMessage;
    Conn->OnErrorMessage = [&](void* Sender, const std::string& Text) {
      connError = Text;
      if (previous)
        previous(Sender, Text);
      else
        Err(Text);
    };
    E.DBCConnection = Conn;
    E.SetDBStructure(&S);
    P.Errors.clear();
    bool ok = false;
    try {
      S.Clear();
      ok = E.ExtractDatabase();
    } catch (const std::exception& e) {
      P.Errors.push_back(e.what());
    }
    Conn->SetConnected(false);
    Conn->OnErrorMessage = previous;
    if (ok && P.Errors.empty()) {
      Log(std::string("Database: ") + DatabaseName(Conn) + " aberto.");
      return true;
    }
    // A connection that failed (a server that stopped answering) is why the reading failed.
    const std::string why = !connError.empty() ? connError
                            : !P.Errors.empty() ? P.Errors.front()
                                                : std::string();
    return Fail(TUpgradeOutcome::Error, std::string("cannot read the catalog of the ") + Label +
                                            " database " + DatabaseName(Conn) + ": " +
                                            (why.empty() ? "unknown error" : why));
  }

  // A script side is read last: it assumes the other side's default character set.
  bool ReadScript(TUpgradePass& P, TDBStructure& S, const std::string& File, const char* Label) {
    const TDBStructure& other = &S == &P.Master ? P.Target : P.Master;
    std::string error;
    S.Clear();
    // Without SET SQL DIALECT the script is read in the other side's dialect: isql-fb, running
    // it on that database, takes the database's dialect too.
    const TIBServerOptions& o = other.Objs()->IBServerOptions;
    if (!ReadScriptStructure(File, Self.Options.ScriptCharSet, o.GetDBCharSet(), S, error,
                             Self.OnLogNextLine, o.GetTextCharSet(), o.SQLDialect))
      return Fail(TUpgradeOutcome::Error,
                  std::string("cannot read the ") + Label + " script " + error);
    Log("Script: " + File + " lido.");
    return true;
  }

  bool ExtractBoth(TUpgradePass& P) {
    if (!Self.Options.MasterScript.empty() || !Self.Options.TargetScript.empty()) {
      const bool ok = Self.Options.TargetScript.empty()
                          ? ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target") &&
                                ExtractSide(P, P.ExtractMaster, P.Master, MasterConn, "master")
                          : ExtractSide(P, P.ExtractMaster, P.Master, MasterConn, "master") &&
                                ExtractSide(P, P.ExtractTarget, P.Target, TargetConn, "target");
      if (ok) {
        RemoveSystemObjects(*P.Master.Objs());
        RemoveSystemObjects(*P.Target.Objs());
      }
      return ok;
    }
    return ExtractBothAtOnce(P);
  }

  // Reads the master on a second thread while the target is read here (upgrade_extract.cpp).
  bool ExtractBothAtOnce(TUpgradePass& P);
  // The master's reading started on a second thread; null when both must be read in turn
  // (scripts, one connection for both, connection events of the caller's).
  std::unique_ptr<TMasterReading> StartMasterReading(TUpgradePass& P);
  // Reads the target here, then ends the master's reading and hands on what it reported.
  bool FinishBoth(TUpgradePass& P, std::unique_ptr<TMasterReading> Master);

  bool CompareIn(TUpgradePass& P) {
    P.Errors.clear();
    std::vector<std::string> refused;
    UpgradeApplyFilter(Self.Options.Filter, *P.Master.Objs(), *P.Target.Objs(), refused);
    for (const auto& r : refused) Log("refused: " + r);
    if (!refused.empty())
      return Fail(TUpgradeOutcome::Refused, "refused: " + refused.front() +
                                                (refused.size() > 1 ? " (and " + std::to_string(refused.size() - 1) + " more)" : ""));
    try {
      P.Cmp.Compare();
    } catch (const std::exception& e) {
      P.Errors.push_back(e.what());
    }
    if (!P.Errors.empty())
      return Fail(TUpgradeOutcome::Error, "comparison failed: " + P.Errors.front());
    return true;
  }

  // The summary of the pass's script.
  void BuildSummary();

  std::string DatabaseName(TDBCConnectionIBX* Conn) const {
    return Conn && Conn->Database() ? Conn->Database()->databaseName() : std::string();
  }
};

// A creation script (Options.EmptyTarget): reads the master alone, from its database or script.
bool UpgradeExtractForCreation(TSchemaUpgrade::TImpl& Op);
// Compares the master with an empty side of its own kind: the script creates the master.
bool UpgradeCompareForCreation(TSchemaUpgrade::TImpl& Op);
// Finishes what an interrupted upgrade left on the target, before anything is read.
bool UpgradeRecover(TSchemaUpgrade::TImpl& Op);
// Reads the target's data for every change of the script and records the hazards.
bool UpgradeFindHazards(TSchemaUpgrade::TImpl& Op);
// Records the target's bodies before the comparison changes the target's model.
void UpgradeSnapshotBodies(TSchemaUpgrade::TImpl& Op);
// Lock, backup, statements, verification.
bool UpgradeRunScript(TSchemaUpgrade::TImpl& Op);
