#include "engine/kinds/idx_data.h"

#include <vector>

#include "engine/base/text.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

constexpr const char* kCrLf = "\r\n";

std::vector<TIdxData*> IndicesOf(TObjs* Objs) {
  std::vector<TIdxData*> out;
  if (!Objs) return out;
  for (int i = 0; i < Objs->Indices.Count(); ++i)
    if (auto* x = dynamic_cast<TIdxData*>(Objs->Indices[i])) out.push_back(x);
  return out;
}

void AddActivity(const TIdxData& X, bool Active) {
  X.AddStatement("ALTER INDEX " + X.QuoteName(X.Name) + (Active ? " ACTIVE" : " INACTIVE"),
                 skStatement, "", "", saAlter, otIndex, X.Name);
}

// The server computes an expression index over the rows when it is made: a routine it calls
// must have its master body by then (a package its body). Such an index waits for the bodies.
bool waitsForBodies(const TIdxData& M) {
  if (M.BodySQL.empty()) return false;
  for (int i = 0; i < M.DependsOn.Count(); ++i) {
    const TDbObj* x = M.DependsOn[i]->Target;
    if (x == nullptr) continue;
    if (const auto* p = dynamic_cast<const TPrcData*>(x))
      if (!p->GetExists() || p->BodyEmptied || ProcedureStillChanges(*p)) return true;
    if (const auto* k = dynamic_cast<const TPkgData*>(x))
      if (!k->GetExists() || (k->HasBody() && k->BodyDropped)) return true;
  }
  return false;
}

// An existing expression index keeps the keys its routines' old bodies gave: when one of them
// gets another body, the index is made again after it. PackageBody: one of them is a package
// body.
bool calledBodiesChange(const TIdxData& M, bool& PackageBody) {
  if (M.BodySQL.empty()) return false;
  bool changes = false;
  for (int i = 0; i < M.DependsOn.Count(); ++i) {
    const TDbObj* x = M.DependsOn[i]->Target;
    if (x == nullptr) continue;
    if (x->Kind == ObjKind::Procedure && ProcedureStillChanges(*x)) changes = true;
    if (x->Kind == ObjKind::Package && x->Counterpart != nullptr &&
        orbelo_text::TrimBlanks(x->BodySQL) != orbelo_text::TrimBlanks(x->Counterpart->BodySQL)) {
      changes = true;
      PackageBody = true;
    }
  }
  return changes;
}

}  // namespace

TIdxData::TIdxData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Index;
}

TIdxData::~TIdxData() = default;

void TIdxData::AddSegment(const std::string& ColumnName) {
  auto f = std::make_unique<TFldData>(Objs);
  f->Name = ColumnName;
  f->RelationName = TableName;
  Segments.Add(ColumnName, std::move(f));
}

std::string TIdxData::GetCreateSQL() const {
  std::string s = "CREATE ";
  if (Unique) s += "UNIQUE ";
  if (Descending) s += "DESC ";
  s += "INDEX " + QuoteName(Name) + " ON " + QuoteName(TableName);
  if (BodySQL.empty()) {
    s += "(";
    for (int i = 0; i < Segments.Count(); ++i) {
      if (i) s += ", ";
      s += QuoteName(Segments.Names(i));
    }
    s += ")";
  } else {
    s += " COMPUTED BY" + BodySQL;
  }
  return s;
}

std::string TIdxData::GetDropSQL() const {
  return "DROP INDEX " + QuoteName(Name);
}

void TIdxData::DropDependents() {
  TDbObj::DropDependents();
  if (TCustomSQLExec* exec = GetSQLExec()) exec->AddReconnect();
}

void DropIndices(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool any = false;
  for (TIdxData* t : IndicesOf(Ctx.Target)) {
    if (t->Counterpart || !t->GetExists()) continue;
    if (!any) Ctx.Comment("/* Drop Index... */");
    any = true;
    t->DoDrop();
  }
  if (any) Ctx.Comment(kCrLf);
}

void CreateIndices(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool any = false;
  for (TIdxData* m : IndicesOf(Ctx.Master)) {
    if ((m->Counterpart || m->MadeWithTable) && m->GetExists()) continue;
    if (!m->GetExists() && waitsForBodies(*m)) continue;
    if (!any) Ctx.Comment("/* Create index... */");
    any = true;
    CreateIndex(Ctx, *m);
  }
  if (any) Ctx.Comment(kCrLf);
}

void CreateIndicesAfterBodies(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool any = false;
  for (TIdxData* m : IndicesOf(Ctx.Master)) {
    if (m->GetExists()) continue;
    if (!any) Ctx.Comment("/* Create index (once the routines it calls have their bodies)... */");
    any = true;
    CreateIndex(Ctx, *m);
  }
  if (any) Ctx.Comment(kCrLf);
}

bool CreateIndicesNamedInPlans(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool any = false;
  for (TIdxData* m : IndicesOf(Ctx.Master)) {
    if (m->GetExists() || m->BodySQL.empty() || m->UsedBy.Count() == 0 || waitsForBodies(*m))
      continue;
    if (!any) Ctx.Comment("/* Create index (before the plans naming it)... */");
    any = true;
    CreateIndex(Ctx, *m);
  }
  if (any) Ctx.Comment(kCrLf);
  return any;
}

void CreateIndex(const TCompareContext& Ctx, TIdxData& M) {
  M.DoCreate();
  if (!M.Active) AddActivity(M, false);
  if (Ctx.Has(coDescription) && Ctx.Exec && !M.Description.empty()) Ctx.Exec->AddDescription(&M);
}

void AlterIndices(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool any = false;
  auto heading = [&]() {
    if (!any) Ctx.Comment("/* Alter index (Drop, Create)... */");
    any = true;
  };
  for (TIdxData* m : IndicesOf(Ctx.Master)) {
    auto* t = dynamic_cast<TIdxData*>(m->Counterpart);
    if (!t) continue;
    if (m->GetCreateSQL() != t->GetCreateSQL()) {
      heading();
      t->DoDrop();
      const bool created = !m->GetExists();
      // Made with its activity and description once the bodies are there.
      if (created && waitsForBodies(*m)) continue;
      m->DoCreate();
      // A new index starts active; keep the master's deactivation.
      if (created && !m->Active) {
        AddActivity(*m, false);
        t->Active = false;
      }
    } else if (bool package = false; t->GetExists() && calledBodiesChange(*m, package)) {
      // The routines whose plans name it are emptied with it and get their bodies back once it
      // is made again, in the procedure phase. A package body comes only after that phase: left
      // alone the index keeps the keys of the old body, so it is named, never passed as matching.
      const bool named = m->UsedBy.Count() > 0;
      if (named && package) {
        Ctx.NotDone(m->MakeComment("Index " + m->Name +
                                   " must be made again after the new package body it calls, "
                                   "while a plan names it: not supported"),
                    otIndex, "", m->Name);
      } else {
        heading();
        Ctx.Comment(m->MakeComment(
            "Drop " + m->Name +
            (named ? ": made again with the new bodies, before the plans naming it"
                   : ": made again with the new bodies")));
        t->DoDrop();
        continue;
      }
    } else if (m->Active != t->Active) {
      heading();
      AddActivity(*m, m->Active);
      t->Active = m->Active;
    }
    if (Ctx.Has(coDescription) && Ctx.Exec && m->Description != t->Description)
      Ctx.Exec->AddDescription(m);
  }
  if (any) Ctx.Comment(kCrLf);
}
