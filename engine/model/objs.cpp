/*
 * Holds one database's metadata as one sorted, owning list per object kind, and files, finds,
 * merges and frees those objects. AddObject routes each object to its list through ListForKind.
 * AddGrant first tries to fold a grant into an existing one, using a lazily built group index that
 * is rebuilt whenever the Grants version moves without AddGrant having patched it. Clear removes
 * dependency records between the collection's own objects before freeing anything. Two collections
 * can be linked as master and target through Role and OtherObjs.
 */
#include "engine/model/objs.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/model/db_structure.h"
#include "engine/model/msg.h"

namespace {
TGntBase* asGrant(TDbObj* o) {
  return dynamic_cast<TGntBase*>(o);
}

// Before a whole collection is freed, the dependency records between two of its objects are
// removed in one pass. Freeing the objects one by one would otherwise make each of them search
// the other side's list for its mirror record, which is quadratic when many objects use one
// (a domain used by thousands of columns). Records that reach objects outside the collection
// are left for the destructors to unlink as usual.
void detachInnerDependencies(std::span<TSortedObjList* const> Lists) {
  // dying gives constant-time membership; objects keeps each dying object once, in the order met,
  // for the removal pass.
  std::unordered_set<const TDbObj*> dying;
  std::vector<TDbObj*> objects;
  auto add = [&](TDbObj* o) {
    if (o != nullptr && dying.insert(o).second) objects.push_back(o);
  };
  for (TSortedObjList* l : Lists)
    for (int i = 0; i < l->Count(); ++i) {
      TDbObj* o = l->Objects(i);
      if (o == nullptr) continue;
      add(o);
      // Columns and parameters are freed with their table or routine, so records pointing at them
      // count as inner too.
      for (TColumnList* owned : {o->GetColumns(), o->GetInputParams(), o->GetOutputParams()})
        if (owned != nullptr)
          for (int k = 0; k < owned->Count(); ++k) add(owned->Objects(k));
    }
  // A record is inner only when its target is in the set. Records with no target, or with an
  // outside target, stay for the destructors.
  auto inner = [&](TDependObj* d) { return d->Target != nullptr && dying.count(d->Target) > 0; };
  for (TDbObj* o : objects) {
    o->UsedBy.RemoveIf(inner);
    o->DependsOn.RemoveIf(inner);
  }
  NoteDependenciesChanged();
}

// What AddGrant merges on: object, object type, grantee, grantee type and grant option (and,
// for a right over a kind of objects, the right).
std::string grantGroupKey(const TGntBase& g) {
  // Each name is prefixed with its length, so object AB with grantee C (2:AB1:C) cannot collide
  // with object A and grantee BC (1:A2:BC).
  std::string key;
  for (const std::string* part : {&g.ObjectName, &g.Grantee}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  // The ';' after each number keeps the split unambiguous: 1 then 23 gives 1;23; while 12 then 3
  // gives 12;3;.
  for (std::int32_t n : {g.ObjectType, g.GranteeType, g.GrantOption}) {
    key += std::to_string(n);
    key += ';';
  }
  // A right over a kind of objects is granted alone.
  if (g.ObjectType >= Privilege::kFirstKindType) key += std::to_string(g.Privileges);
  return key;
}
}  // namespace

struct TCustomObjs::TGrantGroups {
  std::uint64_t Version = 0;  // of Grants when the groups were last in step with it
  bool Built = false;
  std::unordered_map<std::string, std::vector<std::pair<std::string, TGntBase*>>> Groups;
};

// Returns the group G would merge into, by reference so AddGrant can walk and patch it. The index
// is rebuilt from scratch when it was never built or when Grants has a different version from the
// one recorded. Grants with ObjectType -1 are never indexed. Asking for an absent key inserts an
// empty group.
std::vector<std::pair<std::string, TGntBase*>>& TCustomObjs::GrantGroupOf(const TGntBase& G) {
  if (!FGrantGroups) FGrantGroups = std::make_unique<TGrantGroups>();
  TGrantGroups& gg = *FGrantGroups;
  if (!gg.Built || gg.Version != Grants.Version()) {
    gg.Groups.clear();
    for (int i = 0; i < Grants.Count(); ++i) {
      TGntBase* e = asGrant(Grants.Objects(i));
      if (e == nullptr || e->ObjectType == -1) continue;
      gg.Groups[grantGroupKey(*e)].emplace_back(Grants.Names(i), e);
    }
    gg.Built = true;
    gg.Version = Grants.Version();
  }
  return gg.Groups[grantGroupKey(G)];
}

TCustomObjs::TCustomObjs() {
  ConnectionOptions.UserName = DefaultConnectionUserName();
  ConnectionOptions.Password = DefaultConnectionPassword();
}

void TCustomObjs::DoDebugLine(const std::string& Text) const {
  if (OnDebugLine)
    OnDebugLine(Text);
  else
    DebugLine(Text);
}

void TCustomObjs::DoMessageBox(const std::string& Text) const {
  if (OnMessageBox)
    OnMessageBox(Text);
  else
    ShowMessageBox(Text);
}

// The back pointer on the other side is cleared only while it still points here, so a partner that
// has been relinked elsewhere is left alone.
TCustomObjs::~TCustomObjs() {
  TCustomObjs::Clear();
  if (OtherObjs != nullptr && OtherObjs->OtherObjs == this) OtherObjs->OtherObjs = nullptr;
}

// Binary search keeps Mappings sorted by Name: with A and C held, putting B inserts it between
// them, and putting a new A replaces the old one in place.
bool TCustomObjs::PutMapping(const TMapping& M) {
  if (M.Name.empty()) return false;
  auto at = std::lower_bound(Mappings.begin(), Mappings.end(), M.Name,
                             [](const TMapping& A, const std::string& N) { return A.Name < N; });
  if (at != Mappings.end() && at->Name == M.Name)
    *at = M;
  else
    Mappings.insert(at, M);
  return true;
}

// Every object of every list is freed before any list is emptied, and the inner dependency pass
// runs before both.
void TCustomObjs::Clear() {
  TSortedObjList* order[] = {&ExtFunctions, &Triggers,   &Procedures, &Tables,   &Exceptions,
                             &Constraints,  &Indices,    &Domains,    &Views,    &Roles,
                             &Grants,       &Generators, &Rules,      &Defaults, &Publications,
                             &Schemas,      &Operators,  &OpClasses,  &Packages,
                             &Collations,   &Functions, &Filters};
  detachInnerDependencies(order);
  for (TSortedObjList* l : order) l->FreeObjects();
  for (TSortedObjList* l : order) l->Clear();
  Uncarried.clear();
  DatabaseDescription.clear();
  DatabaseLinger = 0;
  Mappings.clear();
  IBServerOptions.DatabaseOptions.Reset();
  MSSQLServerOptions.Reset();
  MySQLServerOptions.Reset();
  SybaseServerOptions.Reset();
}

void TCustomObjs::SnapshotSources() {
  for (TSortedObjList* l : {&Views, &Procedures, &Functions, &Triggers}) {
    for (int i = 0; i < l->Count(); ++i) {
      TDbObj* o = l->Objects(i);
      if (o == nullptr) continue;
      o->SourceSQL = o->GetCreateSQL();
      o->CurrentSQL = o->GetCreateSQL();
    }
  }
}

TDbObj* TCustomObjs::FindTableField(const std::string& Table, const std::string& Field) const {
  TDbObj* t = FindTable(Table);
  return t != nullptr ? t->FindColumn(Field) : nullptr;
}

TDbObj* TCustomObjs::FindViewField(const std::string& View, const std::string& Field) const {
  TDbObj* v = FindView(View);
  return v != nullptr ? v->FindColumn(Field) : nullptr;
}

TDbObj* TCustomObjs::FindProcParam(const std::string& Procedure, const std::string& Param) const {
  TDbObj* p = FindProcedure(Procedure);
  if (p == nullptr) return nullptr;
  for (TColumnList* params : {p->GetInputParams(), p->GetOutputParams()})
    if (params != nullptr)
      if (TDbObj* found = params->Find(Param)) return found;
  return nullptr;
}

// Kinds not caught by the switch are tried as constraint kinds, because several codes share
// Constraints. Schemas, Publications, Operators, OpClasses and Functions are never returned.
TSortedObjList* TCustomObjs::ListForKind(int Kind) {
  switch (Kind) {
    case ObjKind::ExtFunction:
      return &ExtFunctions;
    case ObjKind::Domain:
      return &Domains;
    case ObjKind::Table:
      return &Tables;
    case ObjKind::View:
      return &Views;
    case ObjKind::Procedure:
      return &Procedures;
    case ObjKind::Trigger:
      return &Triggers;
    case ObjKind::Index:
      return &Indices;
    case ObjKind::Generator:
      return &Generators;
    case ObjKind::Exception:
      return &Exceptions;
    case ObjKind::Grant:
      return &Grants;
    case ObjKind::Default:
      return &Defaults;
    case ObjKind::Rule:
      return &Rules;
    case ObjKind::Package:
      return &Packages;
    case ObjKind::Role:
      return &Roles;
    case ObjKind::Collation:
      return &Collations;
    case ObjKind::Filter:
      return &Filters;
    default:
      break;
  }
  if (ObjKind::IsConstraint(Kind)) return &Constraints;
  return nullptr;
}

// Stored functions are recognised first, so they land in Functions whatever ListForKind would make
// of their kind code. An empty Obj yields null and reports nothing.
TDbObj* TCustomObjs::AddObject(std::unique_ptr<TDbObj>& Obj, bool FreeIfRejected) {
  if (!Obj) return nullptr;
  TSortedObjList* list = Obj->IsStoredFunction() ? &Functions : ListForKind(Obj->Kind);
  if (list == nullptr) {
    // The error goes to the extractor when there is one; otherwise it goes to this collection's
    // message box.
    const std::string text = std::string("Unknown DbObject to add (") + Obj->ClassName() + ")";
    if (Structure != nullptr && Structure->Extractor != nullptr)
      Structure->Extractor->DoErrorMessage(text);
    else
      DoMessageBox(text);
  } else {
    TDbObj* raw = Obj.get();
    if (list->Add(raw->GetFullName(), Obj)) return raw;
  }
  if (FreeIfRejected) Obj.reset();
  return nullptr;
}

// Walks G's group in list order and stops at the first member that fits. When neither has a column
// list, G's privileges are ORed in (privileges 1 and 2 become 3). When both have column lists with
// equal privileges, G's new columns are appended. In either case G is freed on return and null is
// returned.
TDbObj* TCustomObjs::AddGrant(std::unique_ptr<TDbObj> G) {
  TGntBase* g = asGrant(G.get());
  if (g == nullptr) return AddObject(std::move(G));
  // A grant written from a ready text has no fields to merge on.
  if (g->ObjectType != -1) {
    for (const auto& [key, e] : GrantGroupOf(*g)) {
      if (e->GrantColumns.empty() && g->GrantColumns.empty()) {
        e->Privileges |= g->Privileges;
        return nullptr;
      }
      if (!e->GrantColumns.empty() && !g->GrantColumns.empty() && e->Privileges == g->Privileges) {
        for (const std::string& c : g->GrantColumns) {
          bool held = false;
          // Columns appended earlier in this loop count as held, so a column repeated within G is
          // added once.
          for (const std::string& ec : e->GrantColumns) held = held || ec == c;
          if (!held) e->GrantColumns.push_back(c);
        }
        return nullptr;
      }
    }
  }
  // The cache may be patched in place only if it was current before filing; otherwise the next
  // lookup rebuilds it.
  const std::uint64_t before = Grants.Version();
  TDbObj* filed = AddObject(std::move(G));
  // Keep the groups in step with the one entry just filed instead of rebuilding them.
  if (filed != nullptr && g->ObjectType != -1 && FGrantGroups && FGrantGroups->Built &&
      FGrantGroups->Version == before) {
    const bool cs = Grants.CaseSensitive();
    std::string key = g->GetFullName();
    auto& group = FGrantGroups->Groups[grantGroupKey(*g)];
    // Inserting at the key's sorted place, under the list's own case rule, keeps the group in
    // Grants order.
    auto at = std::lower_bound(group.begin(), group.end(), key, [cs](const auto& e, const auto& k) {
      return CompareKeys(e.first, k, cs) < 0;
    });
    group.emplace(at, std::move(key), g);
    // Recording the new version marks the patched cache as current, so the next GrantGroupOf skips
    // the rebuild.
    FGrantGroups->Version = Grants.Version();
  }
  return filed;
}

void TCustomObjs::RekeyGrants() {
  Grants.Rekey([](TDbObj* o) { return o->GetFullName(); });
}

void TCustomObjs::SetDatabaseType(TDatabaseType T) {
  DatabaseType = T;
  // Sybase and MSSQL compare names case-insensitively; every other type is case-sensitive. All 22
  // kind lists switch together, so CaseSensitive can read Tables alone.
  const bool cs = !(T == dbSybase || T == dbMSSQL);
  for (TSortedObjList* l :
       {&Schemas, &Domains, &ExtFunctions, &Triggers, &Procedures, &Tables, &Exceptions,
        &Generators, &Indices, &Views, &Roles, &Grants, &Constraints, &Rules, &Defaults, &Packages,
        &Publications, &Operators, &OpClasses, &Collations, &Functions, &Filters})
    l->SetCaseSensitive(cs);
}

bool TCustomObjs::CaseSensitive() const {
  return Tables.CaseSensitive();
}

// Role 1 makes this side the master; otherwise the master is whatever OtherObjs holds, null when
// nothing is linked.
TObjs* TCustomObjs::MasterObjs() {
  return Role == 1 ? static_cast<TObjs*>(this) : OtherObjs;
}

TObjs* TCustomObjs::TargetObjs() {
  return Role == 2 ? static_cast<TObjs*>(this) : OtherObjs;
}

TObjs::TObjs() = default;
TObjs::~TObjs() = default;
