/*
 * Builds one JSON document from a TSchemaUpgrade after Compare or Execute. Each change from
 * UpgradePlanChanges carries its own hazards, found by index in the result's hazard list, and its
 * statements, found by index in the executor's list. The full hazard list and the uncarried
 * objects follow. When Exit is 0 or more, each statement's recorded run is joined to it by index,
 * and the run's outcome, exit status, error and remaining lines are added. Every text passes the
 * console's redaction first.
 */
#include "tools/fbschema/fbschema_json.h"

#include <nlohmann/json.hpp>

#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_changes.h"
#include "tools/fbschema/fbschema_run.h"

namespace {

using nlohmann::json;

// What lets a hazard run: the option that accepts it, "refused" when nothing does, null when
// it runs anyway (a rebuild, logic that differs).
json Needs(const TUpgradeHazard& H) {
  // A blocking hazard is refused whatever its kind, so this check comes before the switch.
  if (H.Blocking) return "refused";
  switch (H.Kind) {
    case TUpgradeHazardKind::DataRemoved:
      return "--allow-drop";
    case TUpgradeHazardKind::Lossy:
      return "--allow-lossy";
    case TUpgradeHazardKind::NotNull:
    case TUpgradeHazardKind::Violation:
    case TUpgradeHazardKind::Damaged:
      return "refused";
    case TUpgradeHazardKind::Rebuild:
    case TUpgradeHazardKind::LogicDiffers:
      break;
  }
  // Rebuild and LogicDiffers reach here: null means no option is needed for them to run.
  return nullptr;
}

json Hazard(const TUpgradeHazard& H, const FbsConsole& Console) {
  // A negative Rows means the count is unknown and is written as null, so rows -1 gives "rows":
  // null.
  return {{"kind", UpgradeHazardKindText(H.Kind)},
          {"object", Console.Redact(H.Object)},
          {"rows", H.Rows >= 0 ? json(H.Rows) : json(nullptr)},
          {"detail", Console.Redact(H.Detail)},
          {"needs", Needs(H)}};
}

// The object as data: its kind's word, its name, its table or routine (null for none).
json Key(const TUpgradeObjectKey& K, const FbsConsole& Console) {
  // An empty Parent becomes JSON null rather than an empty string.
  return {{"type", UpgradeObjectTypeWord(K.Type)},
          {"name", Console.Redact(K.Name)},
          {"parent", K.Parent.empty() ? json(nullptr) : json(Console.Redact(K.Parent))}};
}

const char* StateText(TUpgradeStatementRun::TState State) {
  switch (State) {
    case TUpgradeStatementRun::TState::Done:
      return "done";
    case TUpgradeStatementRun::TState::Failed:
      return "failed";
    case TUpgradeStatementRun::TState::NotRun:
      break;
  }
  // NotRun and any value outside the listed cases both read as "not run".
  return "not run";
}

const char* OutcomeText(TUpgradeOutcome Outcome) {
  switch (Outcome) {
    case TUpgradeOutcome::NotRun:
      return "not run";
    case TUpgradeOutcome::NothingToDo:
      return "nothing to do";
    case TUpgradeOutcome::Converged:
      return "converged";
    case TUpgradeOutcome::Failed:
      return "failed";
    case TUpgradeOutcome::Refused:
      return "refused";
    case TUpgradeOutcome::Error:
      return "error";
    case TUpgradeOutcome::Interrupted:
      return "interrupted";
  }
  // A value outside the enum gives an empty string.
  return "";
}

}  // namespace

std::string FbsPlanJson(TSchemaUpgrade& Op, const FbsConsole& Console, int Exit) {
  const TUpgradeResult& r = Op.Result();
  TIBSQLExec& exec = Op.SQLExec();
  // Runs are looked up only when Exit was given and the result recorded statement runs; otherwise
  // no statement gets status, seconds or error keys.
  const bool applied = Exit >= 0 && !r.Statements.empty();
  // After the run, each statement's outcome by its place in the list.
  std::vector<const TUpgradeStatementRun*> runs(static_cast<size_t>(exec.Count()), nullptr);
  // Runs whose Index falls outside the executor's list are skipped rather than stored.
  if (applied)
    for (const auto& s : r.Statements)
      if (s.Index >= 0 && s.Index < exec.Count()) runs[static_cast<size_t>(s.Index)] = &s;

  json changes = json::array();
  for (const TUpgradeChange* c : UpgradePlanChanges(Op)) {
    json hazards = json::array();
    // Each entry of c->Hazards is a position in r.Hazards, so one hazard may appear both here and
    // in the top-level list.
    for (int h : c->Hazards) hazards.push_back(Hazard(r.Hazards[static_cast<size_t>(h)], Console));
    json statements = json::array();
    for (int i : c->Statements) {
      const TStatement& s = *exec.Items(i);
      // Only line ends are stripped below; trailing blanks stay, as in routine bodies.
      std::string sql = s.Text();
      while (!sql.empty() && (sql.back() == '\r' || sql.back() == '\n')) sql.pop_back();
      json statement = {{"index", i}, {"sql", Console.Redact(sql)}};
      // A statement with no recorded run has no status key at all.
      if (const TUpgradeStatementRun* run = runs[static_cast<size_t>(i)]) {
        statement["status"] = StateText(run->State);
        statement["seconds"] = run->Seconds;
        if (run->State == TUpgradeStatementRun::TState::Failed)
          statement["error"] = Console.Redact(UpgradeOneLine(s.ErrorText));
      }
      statements.push_back(statement);
    }
    // An unnamed constraint is known by its kind alone.
    std::string object = UpgradeObjectKeyText(c->Key);
    // The type word stands in when the key text is empty.
    if (object.empty()) object = UpgradeObjectTypeWord(c->Key.Type);
    changes.push_back({{"object", Console.Redact(object)},
                       {"key", Key(c->Key, Console)},
                       {"action", UpgradeActionText(c->Action)},
                       {"hazards", hazards},
                       {"statements", statements}});
  }

  json hazards = json::array();
  for (const auto& h : r.Hazards) hazards.push_back(Hazard(h, Console));
  json uncarried = json::array();
  for (const auto& u : Op.Summary().Uncarried) uncarried.push_back(Console.Redact(u));
  json doc = {{"statements", Op.Summary().Statements},
              {"changes", changes},
              {"hazards", hazards},
              {"not_carried", uncarried}};
  // With the default Exit of -1 (plan after Compare), the outcome, exit, error and remaining keys
  // are left out.
  if (Exit >= 0) {
    // Refused over its hazards, apply never started the run.
    doc["outcome"] =
        Exit == static_cast<int>(TUpgradeExit::Refused) && r.Outcome == TUpgradeOutcome::NotRun
            ? "refused"
            : OutcomeText(r.Outcome);
    // This is the status the command returns, as passed in, not one derived from the result.
    doc["exit"] = Exit;
    if (!r.Error.empty()) doc["error"] = Console.Redact(r.Error);
    json remaining = json::array();
    for (const auto& l : r.Remaining) remaining.push_back(Console.Redact(l));
    // After apply this key is always present, as an empty array when nothing is left.
    doc["remaining"] = remaining;
  }
  // Two-space indentation, plus a final line break so standard output ends cleanly.
  return doc.dump(2) + "\n";
}
