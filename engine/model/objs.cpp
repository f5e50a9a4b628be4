#include "engine/model/objs.h"

#include "engine/model/db_structure.h"

namespace {
TGntBase* asGrant(TDbObj* o) {
  return dynamic_cast<TGntBase*>(o);
}

bool sameGrantTarget(const TGntBase& a, const TGntBase& b) {
  return a.ObjectName == b.ObjectName && a.ObjectType == b.ObjectType && a.Grantee == b.Grantee &&
         a.GranteeType == b.GranteeType && a.GrantOption == b.GrantOption;
}
}  // namespace

TCustomObjs::TCustomObjs() {
  ConnectionOptions.UserName = DefaultConnectionUserName();
  ConnectionOptions.Password = DefaultConnectionPassword();
}

TCustomObjs::~TCustomObjs() {
  TCustomObjs::Clear();
  if (OtherObjs != nullptr && OtherObjs->OtherObjs == this) OtherObjs->OtherObjs = nullptr;
}

void TCustomObjs::Clear() {
  TSortedObjList* order[] = {&ExtFunctions, &Triggers,   &Procedures, &Tables,   &Exceptions,
                             &Constraints,  &Indices,    &Domains,    &Views,    &Roles,
                             &Grants,       &Generators, &Rules,      &Defaults, &Publications,
                             &Schemas,      &Operators,  &OpClasses,  &Packages};
  for (TSortedObjList* l : order) l->FreeObjects();
  for (TSortedObjList* l : order) l->Clear();
  IBServerOptions.DatabaseOptions.Reset();
  MSSQLServerOptions.Reset();
  MySQLServerOptions.Reset();
  SybaseServerOptions.Reset();
}

void TCustomObjs::SnapshotSources() {
  for (TSortedObjList* l : {&Views, &Procedures, &Triggers}) {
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
    default:
      break;
  }
  if (ObjKind::IsConstraint(Kind)) return &Constraints;
  return nullptr;
}

TDbObj* TCustomObjs::AddObject(std::unique_ptr<TDbObj>& Obj, bool FreeIfRejected) {
  if (!Obj) return nullptr;
  TSortedObjList* list = ListForKind(Obj->Kind);
  if (list == nullptr) {
    const std::string text = std::string("Unknown DbObject to add (") + Obj->ClassName() + ")";
    if (Structure != nullptr && Structure->Extractor != nullptr)
      Structure->Extractor->DoErrorMessage(text);
    else
      ShowMessageBox(text);
  } else {
    TDbObj* raw = Obj.get();
    if (list->Add(raw->GetFullName(), Obj)) return raw;
  }
  if (FreeIfRejected) Obj.reset();
  return nullptr;
}

TDbObj* TCustomObjs::AddGrant(std::unique_ptr<TDbObj> G) {
  TGntBase* g = asGrant(G.get());
  if (g == nullptr) return AddObject(std::move(G));
  // A grant written from a ready text has no fields to merge on.
  if (g->ObjectType != -1) {
    for (int i = 0; i < Grants.Count(); ++i) {
      TGntBase* e = asGrant(Grants.Objects(i));
      if (e == nullptr || e->ObjectType == -1 || !sameGrantTarget(*e, *g)) continue;
      if (e->GrantColumns.empty() && g->GrantColumns.empty()) {
        e->Privileges |= g->Privileges;
        return nullptr;
      }
      if (!e->GrantColumns.empty() && !g->GrantColumns.empty() && e->Privileges == g->Privileges) {
        for (const std::string& c : g->GrantColumns) {
          bool held = false;
          for (const std::string& ec : e->GrantColumns) held = held || ec == c;
          if (!held) e->GrantColumns.push_back(c);
        }
        return nullptr;
      }
    }
  }
  return AddObject(std::move(G));
}

void TCustomObjs::RekeyGrants() {
  Grants.Rekey([](TDbObj* o) { return o->GetFullName(); });
}

void TCustomObjs::SetDatabaseType(TDatabaseType T) {
  DatabaseType = T;
  const bool cs = !(T == dbSybase || T == dbMSSQL);
  for (TSortedObjList* l :
       {&Schemas, &Domains, &ExtFunctions, &Triggers, &Procedures, &Tables, &Exceptions,
        &Generators, &Indices, &Views, &Roles, &Grants, &Constraints, &Rules, &Defaults, &Packages,
        &Publications, &Operators, &OpClasses})
    l->SetCaseSensitive(cs);
}

bool TCustomObjs::CaseSensitive() const {
  return Tables.CaseSensitive();
}

TObjs* TCustomObjs::MasterObjs() {
  return Role == 1 ? static_cast<TObjs*>(this) : OtherObjs;
}

TObjs* TCustomObjs::TargetObjs() {
  return Role == 2 ? static_cast<TObjs*>(this) : OtherObjs;
}

TObjs::TObjs() = default;
TObjs::~TObjs() = default;
