// The summary of a script: what it creates, alters and drops, and the data a drop removes.
#include <string>
#include <vector>

#include "engine/model/objs.h"
#include "engine/upgrade/upgrade_changes.h"
#include "engine/upgrade/upgrade_internal.h"

namespace {

void AddOnce(std::vector<std::string>& List, const std::string& Item) {
  for (const auto& s : List)
    if (s == Item) return;
  List.push_back(Item);
}

}  // namespace

void TSchemaUpgrade::TImpl::BuildSummary() {
  Summary = {};
  TObjs* target = Pass->Target.Objs();
  for (const std::string& u : Pass->Master.Objs()->Uncarried)
    Summary.Uncarried.push_back("master: " + u);
  for (const std::string& u : target->Uncarried) Summary.Uncarried.push_back("target: " + u);
  for (int i = 0; i < Pass->Exec.Count(); ++i) {
    const TStatement& s = *Pass->Exec.Items(i);
    // A change the engine cannot carry out runs nothing but leaves the databases different.
    if (s.NotDone) Summary.Uncarried.push_back("target: " + NotDoneText(s));
    if (UpgradeIsChange(s)) ++Summary.Statements;
  }
  // One ALTER TABLE may change several columns: each has its change.
  for (const auto& c : Pass->Cmp.Changes()) {
    const std::string name = UpgradeObjectKeyText(c->Key);
    if (name.empty()) continue;
    switch (c->Action) {
      case TUpgradeAction::Create:
      case TUpgradeAction::CreateEmpty:
        AddOnce(Summary.Created, name);
        break;
      case TUpgradeAction::Drop:
        AddOnce(Summary.Dropped, name);
        if (UpgradeDropLosesData(c->Key, *Pass->Master.Objs(), *target))
          AddOnce(Summary.DataLost, name);
        break;
      case TUpgradeAction::EmptyBeforeDrop:
        break;
      default:
        AddOnce(Summary.Altered, name);
        break;
    }
  }
}
