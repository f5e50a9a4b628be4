/*
 * Sets the links a collection's catalog data implies, in a fixed order of passes. Plain grants are
 * first classified as role, object or user grants by looking their grantee up. Indices that merely
 * repeat a non-check constraint's index on the same table and columns are then deleted, before
 * indices and constraints are linked to their tables and columns, so the deleted ones get no
 * links. Each foreign key is then linked to the matching primary or unique key, each grant to its
 * object and grantee, and each domain-typed column to its domain. All links go through linkDepend,
 * which ignores a null end and a link to itself.
 */
#include "engine/kinds/link_all.h"

#include <unordered_map>
#include <vector>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/grant_types.h"
#include "engine/model/objs.h"

namespace {

// Empty input gives an empty string; {"A","B"} with "," gives "A,B".
std::string Join(const std::vector<std::string>& Items, const char* Sep) {
  std::string out;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i) out += Sep;
    out += Items[i];
  }
  return out;
}

// The object a grant's object or grantee type names; nil for relations (looked up apart) and
// users.
TDbObj* FindOfCatalogType(const TObjs& O, int Type, const std::string& Name) {
  // Relation, user and any other type fall to the default and give nullptr, which linkDepend then
  // ignores.
  switch (Type) {
    case GrantObject::View:
      return O.FindView(Name);
    case GrantObject::Trigger:
      return O.FindTrigger(Name);
    case GrantObject::Procedure:
      return O.FindProcedure(Name);
    case GrantObject::Exception:
      return O.FindException(Name);
    case GrantObject::Role:
      return O.FindRole(Name);
    case GrantObject::Generator:
      return O.FindGenerator(Name);
    case GrantObject::Package:
      return O.Packages.Find(Name);
    default:
      return nullptr;
  }
}

}  // namespace

void LinkAll(TObjs& o, const std::function<void(const std::string&)>& Log) {
  // Links carry -1 for both script positions; FieldName names a column when the link is to one.
  auto linkDepend = [&o](TDbObj* Obj, TDbObj* Target, const std::string& FieldName) {
    if (Obj != nullptr && Target != nullptr && Obj != Target)
      AddDependency(&o, Obj, Target, -1, -1, FieldName);
  };

  for (int i = 0; i < o.Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntBase*>(o.Grants.Objects(i));
    // Only grants still of the generic kind are classified; those already given a specific kind
    // are left alone.
    if (g == nullptr || g->GrantKind != coGrant) continue;
    // The role test comes first, so a grantee that is both a role and a relation makes a role
    // grant; a function counts only when GranteeType says function.
    if (o.FindRole(g->Grantee))
      g->GrantKind = coRoleGrant;
    else if (o.FindTable(g->Grantee) || o.FindView(g->Grantee) || o.FindProcedure(g->Grantee) ||
             o.FindTrigger(g->Grantee) ||
             (g->GranteeType == GrantObject::Function && o.FindFunction(g->Grantee)))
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
  // Buckets keep list order, so the searches below see each table's constraints in catalog order.
  for (int j = 0; j < o.Constraints.Count(); ++j)
    if (auto* c = dynamic_cast<TCtrData*>(o.Constraints.Objects(j)))
      tableConstraints[c->TableName].push_back(c);
  auto constraintsOf = [&](const std::string& Table) -> const std::vector<TCtrData*>& {
    // A static empty vector keeps the returned reference valid for tables with no constraints.
    static const std::vector<TCtrData*> none;
    const auto it = tableConstraints.find(Table);
    return it == tableConstraints.end() ? none : it->second;
  };

  // Walking backwards lets Delete(i) remove an entry without shifting the ones still to visit.
  for (int i = o.Indices.Count() - 1; i >= 0; --i) {
    auto* x = dynamic_cast<TIdxData*>(o.Indices.Objects(i));
    if (x == nullptr) continue;
    // Column order matters: segments (A,B) do not match key columns (B,A).
    const std::string columns = Join(segmentNames(*x), ",");
    for (TCtrData* c : constraintsOf(x->TableName)) {
      if (c->CtrType == CtrType::Check) continue;
      // The index may match either the constraint's own name or its IndexName.
      if ((c->Name == x->Name || c->IndexName == x->Name) && c->TableName == x->TableName &&
          Join(c->KeyColumns, ",") == columns) {
        if (Log)
          Log("Remove index: " + x->GetCreateSQL() + "\r\nfor constraint: " + c->GetCreateSQL());
        o.Indices.Delete(i);
        // The index is gone, so no further constraint is compared with it.
        break;
      }
    }
  }

  // The table link is always made; a column link only for columns the table has, so an unknown
  // column is skipped silently.
  auto linkColumns = [&](TDbObj* Obj, const std::string& TableName,
                         const std::vector<std::string>& Columns) {
    TDbObj* table = o.FindTable(TableName);
    if (table == nullptr) return;
    linkDepend(Obj, table, "");
    for (const std::string& col : Columns)
      if (table->FindColumn(col)) linkDepend(Obj, table, col);
  };
  for (int i = 0; i < o.Indices.Count(); ++i) {
    auto* x = dynamic_cast<TIdxData*>(o.Indices.Objects(i));
    if (x != nullptr) linkColumns(x, x->TableName, segmentNames(*x));
  }
  for (int i = 0; i < o.Constraints.Count(); ++i) {
    auto* c = dynamic_cast<TCtrData*>(o.Constraints.Objects(i));
    if (c == nullptr) continue;
    linkColumns(c, c->TableName, c->KeyColumns);
    // A foreign key also depends on its referenced table and columns.
    if (!c->RefTable.empty()) linkColumns(c, c->RefTable, c->RefColumns);
  }

  // Each side is quoted by its own owner before the lists are compared.
  auto quotedList = [](const TDbObj& Owner, const std::vector<std::string>& Columns) {
    std::vector<std::string> q;
    for (const std::string& col : Columns) q.push_back(Owner.QuoteName(col));
    return Join(q, ", ");
  };
  for (int i = 0; i < o.Constraints.Count(); ++i) {
    auto* fk = dynamic_cast<TCtrData*>(o.Constraints.Objects(i));
    if (fk == nullptr || fk->CtrType != CtrType::ForeignKey) continue;
    const std::string refColumns = quotedList(*fk, fk->RefColumns);
    // Only the referenced table's keys are searched; the first with the same quoted column list
    // wins.
    for (TCtrData* key : constraintsOf(fk->RefTable)) {
      if (key->CtrType != CtrType::PrimaryKey && key->CtrType != CtrType::Unique) continue;
      if (quotedList(*key, key->KeyColumns) == refColumns) {
        linkDepend(fk, key, "");
        break;
      }
    }
  }

  for (int i = 0; i < o.Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntBase*>(o.Grants.Objects(i));
    if (g == nullptr) continue;
    // For the relation type, tables are searched first and views only when no table has the name.
    TDbObj* object = g->ObjectType == GrantObject::Relation
                         ? o.FindTable(g->ObjectName)
                         : FindOfCatalogType(o, g->ObjectType, g->ObjectName);
    // A relation: the catalog gives views this type too.
    if (g->ObjectType == GrantObject::Relation && object == nullptr)
      object = o.FindView(g->ObjectName);
    linkDepend(g, object, "");
    // A user or relation grantee finds nothing here, so only object grantees of the listed types
    // get a link.
    linkDepend(g, FindOfCatalogType(o, g->GranteeType, g->Grantee), "");
  }

  // Each domain-typed table column depends on its domain (one pass over the columns).
  for (int t = 0; t < o.Tables.Count(); ++t) {
    // A null table or one without a column list adds no links.
    TDbObj* table = o.Tables.Objects(t);
    TColumnList* cols = table ? table->GetColumns() : nullptr;
    for (int c = 0; cols != nullptr && c < cols->Count(); ++c) {
      auto* f = dynamic_cast<TFldData*>(cols->Objects(c));
      if (f != nullptr && f->TypeCode == FldType::DomainTyped)
        linkDepend(f, o.FindDomain(f->DomainName), "");
    }
  }
}
