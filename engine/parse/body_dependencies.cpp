// Recording what a body refers to, and the links the catalog gives without a body.

#include "engine/parse/ib_ex_parser.h"

#include <algorithm>
#include <unordered_map>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

namespace {

std::string Join(const std::vector<std::string>& Items, const char* Sep) {
  std::string out;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i) out += Sep;
    out += Items[i];
  }
  return out;
}

// The object a catalog type code (1 view, 2 trigger, 5 procedure, 13 role) names; nil for
// other types.
TDbObj* FindOfCatalogType(const TObjs& O, int Type, const std::string& Name) {
  switch (Type) {
    case 1:
      return O.FindView(Name);
    case 2:
      return O.FindTrigger(Name);
    case 5:
      return O.FindProcedure(Name);
    case 7:
      return O.FindException(Name);
    case 13:
      return O.FindRole(Name);
    case 14:
      return O.FindGenerator(Name);
    case 18:
      return O.Packages.Find(Name);
    default:
      return nullptr;
  }
}

}  // namespace

void TIbExParser::LinkDepend(TDbObj* Obj, TDbObj* Target, const std::string& FieldName) {
  if (Obj == nullptr || Target == nullptr || Obj == Target) return;
  AddDependency(Objs, Obj, Target, RefLine, RefColumn, FieldName);
  if (Obj->Kind != ObjKind::View || Target->Kind != ObjKind::Table || FieldName.empty() ||
      Objs == nullptr)
    return;
  // The view's column types come from the table's domains.
  TColumnList* cols = Target->GetColumns();
  for (int i = 0; cols != nullptr && i < cols->Count(); ++i) {
    auto* f = dynamic_cast<TFldData*>(cols->Objects(i));
    if (f != nullptr && f->TypeCode == FldType::DomainTyped)
      LinkDepend(Obj, Objs->FindDomain(f->DomainName), "");
  }
}

void TIbExParser::LinkByName(TDbObj* Obj, const std::string& Name,
                             std::initializer_list<int> Kinds) {
  if (ParserMode == 1 && Name.size() >= 4 && SameNoCase(Name.substr(0, 4), "RDB$")) return;
  if (Obj == nullptr) {
    Error("\"Dependent\" db-object not assigned. (TCustomParser.LinkDepend(...))");
    return;
  }
  if (Objs == nullptr || Name.empty()) return;
  std::vector<int> kinds(Kinds);
  if (Obj->Name == Name)
    kinds.erase(std::remove(kinds.begin(), kinds.end(), Obj->Kind), kinds.end());
  auto has = [&](int a, int b = -1) {
    return std::find(kinds.begin(), kinds.end(), a) != kinds.end() ||
           (b >= 0 && std::find(kinds.begin(), kinds.end(), b) != kinds.end());
  };
  TDbObj* hit = nullptr;
  if (has(0, ObjKind::Table)) hit = Objs->FindTable(Name);
  if (!hit && has(1, ObjKind::View)) hit = Objs->FindView(Name);
  if (!hit && has(5)) hit = Objs->FindProcedure(Name);
  if (!hit && has(2)) hit = Objs->FindTrigger(Name);
  if (!hit && has(14, ObjKind::Generator)) hit = Objs->FindGenerator(Name);
  if (!hit && has(10, ObjKind::Index)) hit = Objs->FindIndex(Name);
  if (!hit && has(10, ObjKind::Index)) {
    // A key's index carries the key's name unless the key names another.
    for (int i = 0; i < Objs->Constraints.Count() && !hit; ++i) {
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
  TObjs& o = *Objs;
  // Catalog links have no place in a body.
  RefLine = -1;
  RefColumn = -1;

  for (int i = 0; i < o.Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntBase*>(o.Grants.Objects(i));
    if (g == nullptr || g->GrantKind != coGrant) continue;
    if (o.FindRole(g->Grantee))
      g->GrantKind = coRoleGrant;
    else if (o.FindTable(g->Grantee) || o.FindView(g->Grantee) || o.FindProcedure(g->Grantee) ||
             o.FindTrigger(g->Grantee) || (g->GranteeType == 15 && o.FindFunction(g->Grantee)))
      g->GrantKind = coObjGrant;
    else
      g->GrantKind = coUserGrant;
  }

  auto segmentNames = [](const TIdxData& x) {
    std::vector<std::string> names;
    for (int i = 0; i < x.Segments.Count(); ++i) names.push_back(x.Segments.Names(i));
    return names;
  };

  // The constraints of each table in list order: the searches below look at one table's only.
  std::unordered_map<std::string, std::vector<TCtrData*>> tableConstraints;
  for (int j = 0; j < o.Constraints.Count(); ++j)
    if (auto* c = dynamic_cast<TCtrData*>(o.Constraints.Objects(j)))
      tableConstraints[c->TableName].push_back(c);
  auto constraintsOf = [&](const std::string& Table) -> const std::vector<TCtrData*>& {
    static const std::vector<TCtrData*> none;
    const auto it = tableConstraints.find(Table);
    return it == tableConstraints.end() ? none : it->second;
  };

  for (int i = o.Indices.Count() - 1; i >= 0; --i) {
    auto* x = dynamic_cast<TIdxData*>(o.Indices.Objects(i));
    if (x == nullptr) continue;
    const std::string columns = Join(segmentNames(*x), ",");
    for (TCtrData* c : constraintsOf(x->TableName)) {
      if (c->CtrType == CtrType::Check) continue;
      if ((c->Name == x->Name || c->IndexName == x->Name) && c->TableName == x->TableName &&
          Join(c->KeyColumns, ",") == columns) {
        if (LogWanted())
          DoLog("Remove index: " + x->GetCreateSQL() + "\r\nfor constraint: " + c->GetCreateSQL());
        o.Indices.Delete(i);
        break;
      }
    }
  }

  auto linkColumns = [&](TDbObj* Obj, const std::string& TableName,
                         const std::vector<std::string>& Columns) {
    TDbObj* table = o.FindTable(TableName);
    if (table == nullptr) return;
    LinkDepend(Obj, table, "");
    for (const std::string& col : Columns)
      if (table->FindColumn(col)) LinkDepend(Obj, table, col);
  };
  for (int i = 0; i < o.Indices.Count(); ++i) {
    auto* x = dynamic_cast<TIdxData*>(o.Indices.Objects(i));
    if (x != nullptr) linkColumns(x, x->TableName, segmentNames(*x));
  }
  for (int i = 0; i < o.Constraints.Count(); ++i) {
    auto* c = dynamic_cast<TCtrData*>(o.Constraints.Objects(i));
    if (c == nullptr) continue;
    linkColumns(c, c->TableName, c->KeyColumns);
    if (!c->RefTable.empty()) linkColumns(c, c->RefTable, c->RefColumns);
  }

  auto quotedList = [](const TDbObj& Owner, const std::vector<std::string>& Columns) {
    std::vector<std::string> q;
    for (const std::string& col : Columns) q.push_back(Owner.QuoteName(col));
    return Join(q, ", ");
  };
  for (int i = 0; i < o.Constraints.Count(); ++i) {
    auto* fk = dynamic_cast<TCtrData*>(o.Constraints.Objects(i));
    if (fk == nullptr || fk->CtrType != CtrType::ForeignKey) continue;
    const std::string refColumns = quotedList(*fk, fk->RefColumns);
    for (TCtrData* key : constraintsOf(fk->RefTable)) {
      if (key->CtrType != CtrType::PrimaryKey && key->CtrType != CtrType::Unique) continue;
      if (quotedList(*key, key->KeyColumns) == refColumns) {
        LinkDepend(fk, key, "");
        break;
      }
    }
  }

  for (int i = 0; i < o.Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntBase*>(o.Grants.Objects(i));
    if (g == nullptr) continue;
    TDbObj* object = g->ObjectType == 0 ? o.FindTable(g->ObjectName)
                                        : FindOfCatalogType(o, g->ObjectType, g->ObjectName);
    // A relation: the catalog gives views this type too.
    if (g->ObjectType == 0 && object == nullptr) object = o.FindView(g->ObjectName);
    LinkDepend(g, object, "");
    LinkDepend(g, FindOfCatalogType(o, g->GranteeType, g->Grantee), "");
  }

  // Each domain-typed table column depends on its domain (one pass over the columns).
  for (int t = 0; t < o.Tables.Count(); ++t) {
    TDbObj* table = o.Tables.Objects(t);
    TColumnList* cols = table ? table->GetColumns() : nullptr;
    for (int c = 0; cols != nullptr && c < cols->Count(); ++c) {
      auto* f = dynamic_cast<TFldData*>(cols->Objects(c));
      if (f != nullptr && f->TypeCode == FldType::DomainTyped)
        LinkDepend(f, o.FindDomain(f->DomainName), "");
    }
  }
}
