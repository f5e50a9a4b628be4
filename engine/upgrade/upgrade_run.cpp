#include <exception>

#include "engine/access/client/fb_client.h"

#include "engine/upgrade/upgrade_internal.h"

namespace {

// A read-only target refuses every statement: one clear line instead of one per statement.
bool TargetReadOnly(TSchemaUpgrade::TImpl& Op, std::string& Error) {
  FbDatabase db;
  const FbDatabase& target = *Op.TargetConn->Database();
  db.setDatabaseName(target.databaseName());
  for (const auto& [name, value] : target.params().items()) db.params().setValue(name, value);
  try {
    db.open();
    const bool ro = db.info().readOnly;
    db.close();
    return ro;
  } catch (const FbError& e) {
    Error = UpgradeOneLine(e.what());
    return false;
  }
}

// Releases the upgrade lock on every way out of the run.
struct LockRelease {
  TUpgradeLock& Lock;
  ~LockRelease() { Lock.Release(); }
};

}  // namespace

bool UpgradeRunScript(TSchemaUpgrade::TImpl& Op) {
  LockRelease release{Op.Lock};
  TUpgradeResult& r = Op.Result;
  TUpgradePass& p = *Op.Pass;
  if (!Op.TargetConn->Database()) return Op.Fail(TUpgradeOutcome::Error, "the target connection has no database");
  std::string error;
  if (TargetReadOnly(Op, error))
    return Op.Fail(TUpgradeOutcome::Refused,
                   "refused: the target database " + Op.DatabaseName(Op.TargetConn) +
                       " is read-only; nothing was changed");
  if (!error.empty())
    return Op.Fail(TUpgradeOutcome::Error, "cannot open the target database " +
                                               Op.DatabaseName(Op.TargetConn) + ": " + error);
  if (!Op.Options().BackupFile.empty()) {
    Op.Log("backing up the target into " + Op.Options().BackupFile);
    Op.Process();
    if (!UpgradeBackupDatabase(Op.TargetConn, Op.Options().BackupFile, error))
      return Op.Fail(TUpgradeOutcome::Error,
                     "backup of the target failed: " + error + "; nothing was changed");
    r.BackupFile = Op.Options().BackupFile;
    Op.Log("backup of the target written to " + r.BackupFile);
  }
  Op.Log("running " + std::to_string(Op.Summary.Statements) + " statement(s) on the target");
  try {
    p.Exec.Execute();
  } catch (const std::exception& e) {
    r.Failures.push_back({"(script)", UpgradeOneLine(e.what())});
  }
  Op.TargetConn->SetConnected(false);
  for (int i = 0; i < p.Exec.Count(); ++i) {
    const TStatement& s = *p.Exec.Items(i);
    if (s.ErrorText.empty()) continue;
    r.Failures.push_back({UpgradeOneLine(s.DisplayText()), UpgradeOneLine(s.ErrorText)});
  }
  for (const auto& f : r.Failures) Op.Log("statement failed: " + f.Statement + ": " + f.Error);

  // Read the target again and compare once more: the proof that the script did its job.
  TUpgradePass again(Op);
  if (!Op.ExtractBoth(again) || !Op.CompareIn(again)) {
    r.Outcome = TUpgradeOutcome::Error;
    if (!r.BackupFile.empty()) Op.Log("the target as it was before the upgrade is in " + r.BackupFile);
    return false;
  }
  for (int i = 0; i < again.Exec.Count(); ++i) {
    const TStatement& s = *again.Exec.Items(i);
    if (UpgradeIsChange(s)) r.Remaining.push_back(UpgradeOneLine(s.DisplayText()));
  }
  for (const std::string& u : again.Master.Objs()->Uncarried) r.Remaining.push_back("master: " + u);
  for (const std::string& u : again.Target.Objs()->Uncarried) r.Remaining.push_back("target: " + u);
  if (r.Failures.empty() && r.Remaining.empty()) {
    r.Outcome = TUpgradeOutcome::Converged;
    Op.Log("target now matches the master");
    return true;
  }
  r.Outcome = TUpgradeOutcome::Failed;
  if (!r.BackupFile.empty()) Op.Log("the target as it was before the upgrade is in " + r.BackupFile);
  if (!r.Remaining.empty()) {
    Op.Log("still different after the upgrade (" + std::to_string(r.Remaining.size()) +
           " statement(s) left):");
    for (const auto& l : r.Remaining) Op.Log("  " + l);
  }
  return false;
}
