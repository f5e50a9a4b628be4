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
    if (!UpgradeIsChange(s)) continue;
    ++Summary.Statements;
    // One ALTER TABLE may change several columns: each is named.
    for (size_t j = 0; j <= s.JoinedNames.size(); ++j) {
      const std::string& obj = j == 0 ? s.ObjName : s.JoinedNames[j - 1];
      const std::string name = j == 0 ? UpgradeObjectName(s) : "COLUMN " + s.ParentName + "." + obj;
      if (name.empty()) continue;
      switch (s.Action) {
        case saCreate:
        case saCreateEmpty:
          AddOnce(Summary.Created, name);
          break;
        case saDrop:
          AddOnce(Summary.Dropped, name);
          if (UpgradeDropLosesData(s, obj, *Pass->Master.Objs(), *target))
            AddOnce(Summary.DataLost, name);
          break;
        case saEmptyBeforeDrop:
          break;
        default:
          AddOnce(Summary.Altered, name);
          break;
      }
    }
  }
}
