/*
 * Decides which drops lose data and ties hazards to the planned changes. UpgradeDropLosesData
 * judges a drop by the object's kind and by the column's computed flag in the target or the
 * master. UpgradeHazardKey recovers a key from a hazard's Object text when it carries none.
 * UpgradeAttachHazards gives each change the indices of the hazards whose key equals its own, and
 * UpgradePlanChanges applies this to the executor's changes and the result's hazards.
 */
#include "engine/upgrade/upgrade_changes.h"

#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"

bool UpgradeDropLosesData(const TUpgradeObjectKey& Key, const TObjs& Master, const TObjs& Target) {
  if (Key.Type == otTable) {
    // A table drop loses data unless the target's table is global temporary; a table not found in
    // the target still counts as losing data.
    auto* t = dynamic_cast<TTblData*>(Target.Tables.Find(Key.Name));
    return !(t && t->GlobalTemporary);
  }
  // Dropping any other kind of object is never counted as losing data.
  if (Key.Type != otColumn) return false;
  auto* t = dynamic_cast<TTblData*>(Target.Tables.Find(Key.Parent));
  if (t)
    if (TFldData* c = t->FindField(Key.Name); c && c->IsComputed()) return false;
  // Nor does a computed column the script made earlier.
  if (auto* m = dynamic_cast<TTblData*>(Master.Tables.Find(Key.Parent)))
    if (TFldData* c = m->FindField(Key.Name); c && c->IsComputed())
      if (t == nullptr || t->FindField(Key.Name) == nullptr) return false;
  // Any other column counts, even one found in neither catalog.
  return true;
}

bool UpgradeDropLosesData(const TStatement& S, const std::string& Name, const TObjs& Master,
                          const TObjs& Target) {
  if (S.Action != saDrop) return false;
  return UpgradeDropLosesData(TUpgradeObjectKey{S.ObjType, Name, S.ParentName}, Master, Target);
}

TUpgradeObjectKey UpgradeHazardKey(const TUpgradeHazard& H) {
  if (!H.Key.Name.empty()) return H.Key;
  // Until every hazard is made with its key: the key its Object names.
  std::string object = H.Object;
  // Erasing seven characters removes "UNIQUE " and leaves "INDEX ...".
  if (object.rfind("UNIQUE INDEX ", 0) == 0) object.erase(0, 7);
  // "X ON T" names X, a constraint, index or domain check of table T.
  if (const auto on = object.find(" ON "); on != std::string::npos) object.erase(on);
  static const std::uint8_t kTypes[] = {
      otColumn,   otTable,      otView,       otProcedure, otTrigger,   otExtFunction,
      otFunction, otException,  otIndex,      otDomain,    otGenerator, otProcParam,
      otDatabase, otPrimaryKey, otForeignKey, otUnique,    otCheck,     otConstraint,
      otRole,     otGrant,      otPackage,    otCollation, otCharSet,   otFilter};
  // The first type in kTypes whose word plus a space begins the text decides the key.
  for (std::uint8_t type : kTypes) {
    const std::string word = std::string(UpgradeObjectTypeWord(type)) + " ";
    if (object.rfind(word, 0) != 0) continue;
    TUpgradeObjectKey key{type, object.substr(word.size()), {}};
    // A name "T.C" gives parent T and name C; without a dot the key is empty.
    if (type == otColumn || type == otProcParam) {
      const auto dot = key.Name.find('.');
      if (dot == std::string::npos) return {};
      key.Parent = key.Name.substr(0, dot);
      key.Name.erase(0, dot + 1);
    }
    return key;
  }
  // An empty key, which UpgradeAttachHazards skips.
  return {};
}

void UpgradeAttachHazards(const std::vector<TUpgradeChange*>& Changes,
                          const std::vector<TUpgradeHazard>& Hazards) {
  // Cleared first, so repeated calls do not pile up indices.
  for (TUpgradeChange* c : Changes) c->Hazards.clear();
  for (size_t i = 0; i < Hazards.size(); ++i) {
    const TUpgradeObjectKey key = UpgradeHazardKey(Hazards[i]);
    if (key.Name.empty()) continue;
    for (TUpgradeChange* c : Changes)
      if (c->Key == key) c->Hazards.push_back(static_cast<int>(i));
  }
}

std::vector<TUpgradeChange*> UpgradePlanChanges(TSchemaUpgrade& Op) {
  std::vector<TUpgradeChange*> changes = ChangesOf(Op.SQLExec());
  UpgradeAttachHazards(changes, Op.Result().Hazards);
  return changes;
}
