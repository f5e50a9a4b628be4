/*
 * Runs a staged schema upgrade, keeping all working state in the TImpl behind FImpl and handing
 * most of the work to Upgrade* helpers that take that state. Extract empties the result and
 * summary, then may lock the target, warn about another holder, check for damage and recover, and
 * finally reads both catalogs into a TUpgradePass. Compare requires Extracted, builds the summary
 * and hazards, and sets Compared. Execute requires Compared, refuses hazards that are not allowed,
 * sets how long to wait on locks, and runs the script. SetDatabases resets the pass, the lock and
 * both flags, so new databases always start again at Extract.
 */
#include "engine/upgrade/schema_upgrade.h"

#include <exception>
#include <utility>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/upgrade_describe.h"
#include "engine/upgrade/upgrade_hooks.h"
#include "engine/upgrade/upgrade_internal.h"

// The caller's connections go straight into TImpl as master and target.
TSchemaUpgrade::TSchemaUpgrade(TDBCConnectionIBX* Master, TDBCConnectionIBX* Target)
    : FImpl(std::make_unique<TImpl>(*this, Master, Target)) {}

// With both connections null, Extract fails with "master and target connections are needed" until
// SetDatabases gives them, unless Options.EmptyTarget takes its own path.
TSchemaUpgrade::TSchemaUpgrade() : FImpl(std::make_unique<TImpl>(*this, nullptr, nullptr)) {}

// Delegating to the empty constructor makes FImpl exist before SetDatabases dereferences it.
TSchemaUpgrade::TSchemaUpgrade(const TUpgradeConnection& Master, const TUpgradeConnection& Target)
    : TSchemaUpgrade() {
  SetDatabases(Master, Target);
}

void TSchemaUpgrade::SetDatabases(const TUpgradeConnection& Master,
                                  const TUpgradeConnection& Target) {
  TImpl& d = *FImpl;
  // Drops the old pass and releases the lock, so nothing read from or held on the old databases
  // survives, and Compare and Execute refuse until Extract runs again.
  d.Pass.reset();
  d.Lock.Release();
  d.Extracted = d.Compared = false;
  // The lambda reads OnErrorMessage when it is called, so a handler set after SetDatabases still
  // receives the attachments' errors.
  const auto err = [&d](void* Sender, const std::string& Text) {
    if (d.Self.OnErrorMessage) d.Self.OnErrorMessage(Sender, Text);
  };
  // Assigning frees any database owned before, which is why MasterConn and TargetConn are pointed
  // at the new Conn members right after.
  d.OwnMaster = std::make_unique<TUpgradeDatabase>(Master, "DBCConnection1", err);
  d.OwnTarget = std::make_unique<TUpgradeDatabase>(Target, "DBCConnection2", err);
  d.MasterConn = &d.OwnMaster->Conn;
  d.TargetConn = &d.OwnTarget->Conn;
}

bool TSchemaUpgrade::CheckConnection(TUpgradeSide Side, bool Keep, std::string& Error) {
  TUpgradeHooks hooks(*this);
  TDBCConnectionIBX* conn = Side == TUpgradeSide::Master ? FImpl->MasterConn : FImpl->TargetConn;
  Error.clear();
  // Null when no connection was ever given for that side.
  if (conn == nullptr) {
    Error = "no database given";
    return false;
  }
  // The connection's errors are caught here: the caller words the failure.
  std::string last;
  // The previous handler is restored after the attempt, so the lambda that captures the local last
  // is never called once this method returns.
  const TErrorMessageEvent previous = conn->OnErrorMessage;
  conn->OnErrorMessage = [&last](void*, const std::string& Text) { last = Text; };
  conn->SetConnected(true);
  // Success is read back from the connection after the attempt; the only failure detail is
  // whatever text reached last.
  const bool ok = conn->GetConnected();
  conn->OnErrorMessage = previous;
  if (!ok) {
    // Without any reported text, the failure still gets a message.
    Error = last.empty() ? "connection refused" : last;
    return false;
  }
  // With Keep false the connection is detached again, so the call only checks it.
  if (!Keep) conn->SetConnected(false);
  return true;
}

std::string TSchemaUpgrade::DatabaseName(TUpgradeSide Side) const {
  return FImpl->DatabaseName(Side == TUpgradeSide::Master ? FImpl->MasterConn : FImpl->TargetConn);
}

std::string TSchemaUpgrade::TargetTextCharSet() const {
  return FImpl->TargetConn ? FImpl->TargetConn->EngineOptions().GetTextCharSet() : std::string();
}

std::string TSchemaUpgrade::AlterChange(const std::string& Object) {
  return UpgradeAlterChange(MasterObjs(), TargetObjs(), SQLExec(), Object);
}

std::vector<std::string> TSchemaUpgrade::LockHolders(const std::string& Error) const {
  // Empty when there is no target connection or it has no database object.
  if (!FImpl->TargetConn || !FImpl->TargetConn->Database()) return {};
  return UpgradeRowLockHolders(*FImpl->TargetConn->Database(), Error);
}

// Defaulted here, where TImpl is complete, because unique_ptr needs the full type to destroy it.
TSchemaUpgrade::~TSchemaUpgrade() = default;

bool TSchemaUpgrade::Extract() {
  TImpl& d = *FImpl;
  TUpgradeHooks hooks(*this);
  // Every Extract starts from an empty result and summary and cancels any earlier extraction and
  // comparison.
  d.Result = {};
  d.Summary = {};
  d.Extracted = d.Compared = false;
  // An empty target skips the connection check, the locking and the recovery entirely.
  if (Options.EmptyTarget) return UpgradeExtractForCreation(d);
  if (!d.MasterConn || !d.TargetConn)
    return d.Fail(TUpgradeOutcome::Error, "master and target connections are needed");
  // A fresh pass replaces one left by an earlier run or created by SQLExec.
  d.Pass = std::make_unique<TUpgradePass>(d);
  // A script target is read, never locked, recovered or changed.
  const bool scriptTarget = !d.Options().TargetScript.empty();
  // A lock still held from an earlier Extract is kept, not taken twice.
  if (!scriptTarget && d.Options().Lock && !d.Lock.Held()) {
    // The before-connect handler may be what names the target.
    if (d.TargetConn->Database() && d.TargetConn->Database()->databaseName().empty())
      d.TargetConn->DoBeforeConnect();
    std::string error;
    if (!d.TargetConn->Database())
      return d.Fail(TUpgradeOutcome::Error, "the target connection has no database");
    // An error that begins with "refused" gives the Refused outcome; any other text gives Error.
    if (!d.Lock.Acquire(*d.TargetConn->Database(), error))
      return d.Fail(
          error.rfind("refused", 0) == 0 ? TUpgradeOutcome::Refused : TUpgradeOutcome::Error,
          error);
  }
  // Through a server only: the embedded engine keeps a database file to one process.
  if (!scriptTarget && !d.Options().Lock && d.TargetConn->Database()) {
    // The name is filled in even without the lock, because isRemoteName below reads it.
    if (d.TargetConn->Database()->databaseName().empty()) d.TargetConn->DoBeforeConnect();
  }
  if (!scriptTarget && !d.Options().Lock && d.TargetConn->Database() &&
      FbDatabase::isRemoteName(d.TargetConn->Database()->databaseName())) {
    // This only warns: an empty holder means nobody was found and reading goes on.
    const std::string holder = UpgradeLockHolder(*d.TargetConn->Database());
    if (!holder.empty()) {
      d.Result.Warnings.push_back("an upgrade is running on the target database (" + holder +
                                  "): what is read now may be stale when it ends");
      d.Log("warning: " + d.Result.Warnings.back());
    }
  }
  if (!scriptTarget && d.Options().Recover) {
    // Nothing is written to a target whose storage is damaged: not even the recovery.
    TUpgradeHazard damage;
    std::string error;
    // The damage is also put into Result.Hazards, so the caller can show it beside the refusal.
    if (d.TargetConn->Database() && UpgradeFindDamage(*d.TargetConn->Database(), damage, error)) {
      d.Result.Hazards.push_back(damage);
      return d.Fail(TUpgradeOutcome::Refused, "refused: the target database " +
                                                  d.DatabaseName(d.TargetConn) +
                                                  " is damaged: " + damage.Detail +
                                                  "; nothing was changed");
    }
    // A failed recovery returns false with whatever UpgradeRecover recorded.
    if (!UpgradeRecover(d)) return false;
  }
  if (StopRequested()) return d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
  d.Step(TUpgradeStep::Reading);
  if (!d.ExtractBoth(*d.Pass)) {
    // A read that fails while a stop is requested is reported as Interrupted; any other failure
    // keeps what ExtractBoth recorded.
    if (StopRequested()) d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
    return false;
  }
  d.Log("< Extração Encerrada. >");
  // Set only after both catalogs were read; Compare depends on it.
  d.Extracted = true;
  return true;
}

bool TSchemaUpgrade::Compare() {
  TImpl& d = *FImpl;
  TUpgradeHooks hooks(*this);
  if (!d.Extracted) return d.Fail(TUpgradeOutcome::Error, "nothing extracted to compare");
  if (Options.EmptyTarget) return UpgradeCompareForCreation(d);
  d.Step(TUpgradeStep::Comparing);
  UpgradeSnapshotBodies(d);
  if (!d.CompareIn(*d.Pass)) return false;
  if (StopRequested()) return d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
  d.BuildSummary();
  // Cleared so a repeated Compare does not add the same hazards twice; when the data check is
  // skipped, the list stays empty.
  d.Result.Hazards.clear();
  // The target's data is searched only for a real database and only when ReadData is set.
  if (d.Self.Options.TargetScript.empty() && d.Self.Options.ReadData) {
    d.Step(TUpgradeStep::Checking);
    if (!UpgradeFindHazards(d)) return false;
  }
  // The log carries the plan's hazards, so a window showing it shows them.
  for (const auto& h : d.Result.Hazards) d.Log("hazard: " + UpgradeHazardLine(h));
  d.EndPhase();
  // Execute refuses to run until this is true.
  d.Compared = true;
  return true;
}

bool TSchemaUpgrade::Execute() {
  TImpl& d = *FImpl;
  TUpgradeHooks hooks(*this);
  if (!d.Compared) return d.Fail(TUpgradeOutcome::Error, "nothing compared to execute");
  if (!Options.TargetScript.empty())
    return d.Fail(TUpgradeOutcome::Error, "a script target cannot be upgraded: give a database");
  if (Options.EmptyTarget)
    return d.Fail(TUpgradeOutcome::Error, "an empty target cannot be upgraded: give a database");
  // Failures and leftovers from an earlier Execute are dropped before this run.
  d.Result.Failures.clear();
  d.Result.Remaining.clear();
  // No statements means a match, unless objects were listed as uncarried: then the outcome is
  // Failed and they become Remaining.
  if (d.Summary.Statements == 0) {
    // Objects the engine cannot carry may differ unseen: never a match over them.
    if (!d.Summary.Uncarried.empty()) {
      d.Result.Outcome = TUpgradeOutcome::Failed;
      d.Result.Remaining = d.Summary.Uncarried;
      d.Log("nothing to run, but objects the engine cannot carry may differ");
      return false;
    }
    d.Result.Outcome = TUpgradeOutcome::NothingToDo;
    d.Log("target already matches the master: nothing to run");
    return true;
  }
  // Refusal happens before anything touches the target; whether any refused hazard is blocking
  // changes the wording.
  const std::vector<TUpgradeHazard> refused = RefusedHazards();
  if (!refused.empty()) {
    for (const auto& h : refused) d.Log("refused: " + UpgradeHazardLine(h));
    bool blocking = false;
    for (const auto& h : refused) blocking = blocking || h.Blocking;
    return d.Fail(TUpgradeOutcome::Refused,
                  blocking ? "refused: the upgrade would fail on the target's data (" +
                                 std::to_string(refused.size()) + " hazard(s))"
                           : "refused: the upgrade carries " + std::to_string(refused.size()) +
                                 " hazard(s) not allowed");
  }
  // For example, LockTimeout 30 removes "nowait", sets lock_timeout to "30" and lets the executor
  // retry for 30 seconds; zero or less leaves the transaction as it is.
  if (Options.LockTimeout > 0 && d.TargetConn) {
    // The statement waits for the lock, and meeting one anyway is tried again within the time.
    FbParams& tp = d.TargetConn->Transaction().params();
    tp.remove("nowait");
    tp.setValue("lock_timeout", std::to_string(Options.LockTimeout));
    d.Pass->Exec.LockRetrySeconds = Options.LockTimeout;
  }
  return UpgradeRunScript(d);
}

bool TSchemaUpgrade::Run() {
  // Short-circuits, so a failed step stops the rest and Result holds that step's error.
  return Extract() && Compare() && Execute();
}

std::vector<std::string> TSchemaUpgrade::ScriptLines(bool RecordLines) {
  std::vector<std::string> lines;
  // Empty until a pass exists.
  if (FImpl->Pass) FImpl->Pass->Exec.GetScript(lines, RecordLines);
  return lines;
}

std::string TSchemaUpgrade::ScriptText() {
  std::string text;
  // Each line is copied so its trailing CR and LF can be stripped; "DROP X\r\n" becomes "DROP X"
  // followed by a single '\n'.
  for (std::string l : ScriptLines()) {
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    text += l;
    text += '\n';
  }
  return text;
}

const TUpgradeSummary& TSchemaUpgrade::Summary() const {
  return FImpl->Summary;
}
const TUpgradeResult& TSchemaUpgrade::Result() const {
  return FImpl->Result;
}

TIBSQLExec& TSchemaUpgrade::SQLExec() {
  // Creates a pass on demand, so the executor is usable before Extract; Extract later replaces it.
  if (!FImpl->Pass) FImpl->Pass = std::make_unique<TUpgradePass>(*FImpl);
  return FImpl->Pass->Exec;
}

const TObjs* TSchemaUpgrade::MasterObjs() const {
  // Null until a pass exists.
  return FImpl->Pass ? FImpl->Pass->Master.Objs() : nullptr;
}

const TObjs* TSchemaUpgrade::TargetObjs() const {
  return FImpl->Pass ? FImpl->Pass->Target.Objs() : nullptr;
}

// For example, DataRemoved is refused when AllowDrop is false, Rebuild and LogicDiffers are never
// refused for their kind, and NotNull, Violation and Damaged are always refused.
std::vector<TUpgradeHazard> TSchemaUpgrade::RefusedHazards() const {
  std::vector<TUpgradeHazard> out;
  for (const auto& h : FImpl->Result.Hazards) {
    bool allowed = false;
    switch (h.Kind) {
      case TUpgradeHazardKind::DataRemoved:
        allowed = Options.AllowDrop;
        break;
      case TUpgradeHazardKind::Lossy:
        allowed = Options.AllowLossy;
        break;
      case TUpgradeHazardKind::Rebuild:
      case TUpgradeHazardKind::LogicDiffers:
        allowed = true;
        break;
      case TUpgradeHazardKind::NotNull:
      case TUpgradeHazardKind::Violation:
      case TUpgradeHazardKind::Damaged:
        allowed = false;
        break;
    }
    // A blocking hazard is refused even when its kind is allowed.
    if (h.Blocking || !allowed) out.push_back(h);
  }
  return out;
}
