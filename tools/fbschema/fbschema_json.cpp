#include "tools/fbschema/fbschema_json.h"

#include <nlohmann/json.hpp>

#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tools/fbschema/fbschema_run.h"

namespace {

using nlohmann::json;

// What lets a hazard run: the option that accepts it, "refused" when nothing does, null when
// it runs anyway (a rebuild, logic that differs).
json Needs(const TUpgradeHazard& H) {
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
  return nullptr;
}

json Hazard(const TUpgradeHazard& H, const FbsConsole& Console) {
  return {{"kind", UpgradeHazardKindText(H.Kind)},
          {"object", Console.Redact(H.Object)},
          {"rows", H.Rows >= 0 ? json(H.Rows) : json(nullptr)},
          {"detail", Console.Redact(H.Detail)},
          {"needs", Needs(H)}};
}

std::string ActionText(std::uint8_t Action) {
  std::string word = ActionLogWord(Action);
  if (word.rfind(": ", 0) == 0) word.erase(0, 2);
  return word.empty() ? "alter" : word;
}

// The object a statement changes, as the hazards name it; its first line when it has no name.
std::string ObjectOf(const TStatement& S) {
  std::string name = UpgradeObjectName(S);
  if (name.empty() && !S.Lines.empty()) name = UpgradeOneLine(S.Lines.front());
  return name;
}

// A hazard belongs to a change when it names the change's object, or an object inside it
// ("UNIQUE INDEX X ON T" for INDEX X).
bool Names(const TUpgradeHazard& H, const std::string& Object) {
  return H.Object == Object || H.Object.rfind(Object + " ON ", 0) == 0 ||
         H.Object.find(" " + Object + " ON ") != std::string::npos;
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
  return "";
}

}  // namespace

std::string FbsPlanJson(TSchemaUpgrade& Op, const FbsConsole& Console, int Exit) {
  const TUpgradeResult& r = Op.Result();
  const TIBSQLExec& exec = Op.SQLExec();
  const bool applied = Exit >= 0 && !r.Statements.empty();
  // After the run, each statement's outcome by its place in the list.
  std::vector<const TUpgradeStatementRun*> runs(static_cast<size_t>(exec.Count()), nullptr);
  if (applied)
    for (const auto& s : r.Statements)
      if (s.Index >= 0 && s.Index < exec.Count()) runs[static_cast<size_t>(s.Index)] = &s;

  json changes = json::array();
  std::string current;
  for (int i = 0; i < exec.Count(); ++i) {
    const TStatement& s = *exec.Items(i);
    if (!UpgradeIsChangeStatement(s)) continue;
    const std::string object = Console.Redact(ObjectOf(s));
    const std::string action = ActionText(s.Action);
    // Consecutive statements on one object with one action make one change.
    if (changes.empty() || current != object || changes.back()["action"] != action) {
      json hazards = json::array();
      for (const auto& h : r.Hazards)
        if (Names(h, object)) hazards.push_back(Hazard(h, Console));
      changes.push_back({{"object", object},
                         {"action", action},
                         {"hazards", hazards},
                         {"statements", json::array()}});
      current = object;
    }
    std::string sql = s.Text();
    while (!sql.empty() && (sql.back() == '\r' || sql.back() == '\n')) sql.pop_back();
    json statement = {{"sql", Console.Redact(sql)}};
    if (const TUpgradeStatementRun* run = runs[static_cast<size_t>(i)]) {
      statement["status"] = StateText(run->State);
      statement["seconds"] = run->Seconds;
      if (run->State == TUpgradeStatementRun::TState::Failed)
        statement["error"] = Console.Redact(UpgradeOneLine(s.ErrorText));
    }
    changes.back()["statements"].push_back(statement);
  }

  json hazards = json::array();
  for (const auto& h : r.Hazards) hazards.push_back(Hazard(h, Console));
  json uncarried = json::array();
  for (const auto& u : Op.Summary().Uncarried) uncarried.push_back(Console.Redact(u));
  json doc = {{"statements", Op.Summary().Statements},
              {"changes", changes},
              {"hazards", hazards},
              {"not_carried", uncarried}};
  if (Exit >= 0) {
    // Refused over its hazards, apply never started the run.
    doc["outcome"] = Exit == static_cast<int>(TUpgradeExit::Refused) &&
                             r.Outcome == TUpgradeOutcome::NotRun
                         ? "refused"
                         : OutcomeText(r.Outcome);
    doc["exit"] = Exit;
    if (!r.Error.empty()) doc["error"] = Console.Redact(r.Error);
    json remaining = json::array();
    for (const auto& l : r.Remaining) remaining.push_back(Console.Redact(l));
    doc["remaining"] = remaining;
  }
  // Why nothing ran, as a word; apply refuses hazards itself before the run starts.
  TUpgradeRefusal refusal = r.Refusal;
  if (refusal == TUpgradeRefusal::None && Exit == static_cast<int>(TUpgradeExit::Refused) &&
      r.Outcome == TUpgradeOutcome::NotRun)
    refusal = UpgradeHazardsRefusal(Op.RefusedHazards());
  doc["refusal"] =
      refusal == TUpgradeRefusal::None ? json(nullptr) : json(UpgradeRefusalText(refusal));
  return doc.dump(2) + "\n";
}
