#include "engine/upgrade/upgrade_changes.h"

#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

bool UpgradeDropLosesData(const TStatement& S, const std::string& Name, const TObjs& Master,
                          const TObjs& Target) {
  if (S.Action != saDrop) return false;
  if (S.ObjType == otTable) {
    auto* t = dynamic_cast<TTblData*>(Target.Tables.Find(Name));
    return !(t && t->GlobalTemporary);
  }
  if (S.ObjType != otColumn) return false;
  auto* t = dynamic_cast<TTblData*>(Target.Tables.Find(S.ParentName));
  if (t)
    if (TFldData* c = t->FindField(Name); c && c->IsComputed()) return false;
  // Nor does a computed column the script made earlier.
  if (auto* m = dynamic_cast<TTblData*>(Master.Tables.Find(S.ParentName)))
    if (TFldData* c = m->FindField(Name); c && c->IsComputed())
      if (t == nullptr || t->FindField(Name) == nullptr) return false;
  return true;
}
