// Recording what a body refers to, and the links the catalog gives without a body.

#include "engine/parse/body_reader.h"

#include <algorithm>
#include <functional>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"
#include "engine/kinds/link_all.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

// Turns references found while reading a body into dependency records between catalog objects.
// LinkByName looks a name up among the kinds a caller allows, in a fixed order, and passes the
// first hit to LinkDepend. LinkDepend stores the edge through AddDependency, using the current
// RefLine and RefColumn. A view's column reference to a table also links the view to the domains
// of that table's domain-typed columns. LinkAll clears the position and hands catalog-wide linking
// to the free LinkAll, with a logger only when logging is wanted.
void TIbExParser::LinkDepend(TDbObj* Obj, TDbObj* Target, const std::string& FieldName) {
  if (Obj == nullptr || Target == nullptr || Obj == Target) return;
  AddDependency(Objs, Obj, Target, RefLine, RefColumn, FieldName);
  if (Obj->Kind != ObjKind::View || Target->Kind != ObjKind::Table || FieldName.empty() ||
      Objs == nullptr)
    return;
  // The view's column types come from the table's domains.
  TColumnList* cols = Target->GetColumns();
  // Every domain-typed column is linked, not only the one named by FieldName. The recursive call
  // passes an empty field name, so it stops after its own AddDependency. A domain that is not
  // found gives null and is dropped.
  for (int i = 0; cols != nullptr && i < cols->Count(); ++i) {
    auto* f = dynamic_cast<TFldData*>(cols->Objects(i));
    if (f != nullptr && f->TypeCode == FldType::DomainTyped)
      LinkDepend(Obj, Objs->FindDomain(f->DomainName), "");
  }
}

void TIbExParser::LinkByName(TDbObj* Obj, const std::string& Name,
                             std::initializer_list<int> Kinds) {
  // In parser mode 1, a name starting with RDB$ in any letter case links nothing. This check runs
  // before the null-object error.
  if (ParserMode == 1 && Name.size() >= 4 && SameNoCase(Name.substr(0, 4), "RDB$")) return;
  if (Obj == nullptr) {
    Error("\"Dependent\" db-object not assigned. (TCustomParser.LinkDepend(...))");
    return;
  }
  if (Objs == nullptr || Name.empty()) return;
  std::vector<int> kinds(Kinds);
  // When the object shares the name, its own kind is taken out of the list, so lookup goes on to
  // other kinds with that name instead of ending at itself.
  if (Obj->Name == Name)
    kinds.erase(std::remove(kinds.begin(), kinds.end(), Obj->Kind), kinds.end());
  auto has = [&](int a, int b = -1) {
    return std::find(kinds.begin(), kinds.end(), a) != kinds.end() ||
           (b >= 0 && std::find(kinds.begin(), kinds.end(), b) != kinds.end());
  };
  TDbObj* hit = nullptr;
  // has is true when either argument is in the list. The lookups run in this order, and the first
  // hit stops the rest.
  if (has(0, ObjKind::Table)) hit = Objs->FindTable(Name);
  if (!hit && has(1, ObjKind::View)) hit = Objs->FindView(Name);
  if (!hit && has(5)) hit = Objs->FindProcedure(Name);
  if (!hit && has(2)) hit = Objs->FindTrigger(Name);
  if (!hit && has(14, ObjKind::Generator)) hit = Objs->FindGenerator(Name);
  if (!hit && has(10, ObjKind::Index)) hit = Objs->FindIndex(Name);
  if (!hit && has(10, ObjKind::Index)) {
    // A key's index carries the key's name unless the key names another.
    for (int i = 0; i < Objs->Constraints.Count() && !hit; ++i) {
      // Example: a key PK_A with an empty IndexName matches the name PK_A, while with IndexName
      // IX_A it matches only IX_A.
      auto* k = dynamic_cast<TCtrData*>(Objs->Constraints[i]);
      if (k != nullptr && (k->IndexName.empty() ? k->Name : k->IndexName) == Name) hit = k;
    }
  }
  if (!hit && has(7)) hit = Objs->FindException(Name);
  if (!hit && has(ObjKind::Domain)) hit = Objs->FindDomain(Name);
  if (!hit && has(15, ObjKind::ExtFunction)) hit = Objs->FindExtFunction(Name);
  if (!hit && has(18, ObjKind::Package)) hit = Objs->Packages.Find(Name);
  if (hit) LinkDepend(Obj, hit, "");
}

void TIbExParser::LinkAll() {
  if (Objs == nullptr) return;
  // Catalog links have no place in a body.
  RefLine = -1;
  RefColumn = -1;
  std::function<void(const std::string&)> log;
  if (LogWanted()) log = [this](const std::string& Text) { DoLog(Text); };
  ::LinkAll(*Objs, log);
}
