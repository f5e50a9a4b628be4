// The summary of a script: what it creates, alters and drops, and the data a drop removes.
#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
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
    const std::string name = UpgradeObjectName(s);
    if (name.empty()) continue;
    switch (s.Action) {
      case saCreate:
      case saCreateEmpty:
        AddOnce(Summary.Created, name);
        break;
      case saDrop:
        AddOnce(Summary.Dropped, name);
        if (s.ObjType == otTable) {
          // A global temporary table holds no lasting rows: none are lost.
          if (auto* t = dynamic_cast<TTblData*>(target->Tables.Find(s.ObjName));
              t && t->GlobalTemporary)
            break;
          AddOnce(Summary.DataLost, name);
        } else if (s.ObjType == otColumn) {
          // A computed column holds no values of its own.
          if (auto* t = dynamic_cast<TTblData*>(target->Tables.Find(s.ParentName)))
            if (TFldData* c = t->FindField(s.ObjName); c && c->IsComputed()) break;
          // Nor does one the script made earlier.
          if (auto* t = dynamic_cast<TTblData*>(Pass->Master.Objs()->Tables.Find(s.ParentName)))
            if (TFldData* c = t->FindField(s.ObjName); c && c->IsComputed()) {
              auto* tt = dynamic_cast<TTblData*>(target->Tables.Find(s.ParentName));
              if (tt == nullptr || tt->FindField(s.ObjName) == nullptr) break;
            }
          AddOnce(Summary.DataLost, name);
        }
        break;
      case saEmptyBeforeDrop:
        break;
      default:
        AddOnce(Summary.Altered, name);
        break;
    }
  }
}
