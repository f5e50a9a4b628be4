#include <exception>

#include "engine/upgrade/upgrade_internal.h"

bool UpgradeRunScript(TSchemaUpgrade::TImpl& Op) {
  TUpgradeResult& r = Op.Result;
  TUpgradePass& p = *Op.Pass;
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
    return false;
  }
  for (int i = 0; i < again.Exec.Count(); ++i) {
    const TStatement& s = *again.Exec.Items(i);
    if (UpgradeIsChange(s)) r.Remaining.push_back(UpgradeOneLine(s.DisplayText()));
  }
  if (r.Failures.empty() && r.Remaining.empty()) {
    r.Outcome = TUpgradeOutcome::Converged;
    Op.Log("target now matches the master");
    return true;
  }
  r.Outcome = TUpgradeOutcome::Failed;
  if (!r.Remaining.empty()) {
    Op.Log("still different after the upgrade (" + std::to_string(r.Remaining.size()) +
           " statement(s) left):");
    for (const auto& l : r.Remaining) Op.Log("  " + l);
  }
  return false;
}
