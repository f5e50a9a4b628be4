/*
 * Handles views, which are changed only by dropping the target view and creating the master one;
 * its create text is the name, the column list and the select text. DoCreate first creates the
 * views the view uses, re-creating those whose texts differ, then adds the master's triggers on
 * the view with empty bodies. DropDependents empties the triggers and procedures that use the view
 * and drops the view's own triggers before the base drop. The phases share state through existence
 * flags, CurrentSQL copied between counterparts, MustRecreate kept equal on both sides, and
 * Pending marks on dependency records. A view that selects from a procedure the script still
 * alters is skipped by the creation phases until that procedure is done.
 */
#include "engine/kinds/viw_data.h"

#include <algorithm>
#include <cctype>

#include "engine/base/text.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// Compared against the upper-cased tail of a select text.
const std::string kCheckOption = "WITH CHECK OPTION";

TViwData* asView(TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::View ? dynamic_cast<TViwData*>(o) : nullptr;
}

// A string shorter than n gives an empty result, so a short body never matches the clause.
std::string lastChars(const std::string& s, size_t n) {
  return s.size() >= n ? s.substr(s.size() - n) : std::string();
}

// Whether the view selects, directly or through other views, from a procedure the script still
// alters: created before that, it would miss new output fields or block the alteration.
bool waitsForProcedure(const TDbObj& View, int Depth = 0) {
  // The depth bound stops a cycle of views that use each other; past 32 levels the view counts as
  // not waiting.
  if (Depth > 32) return false;
  // Without the procedure phases nothing alters the procedures: nothing to wait for.
  if (View.Objs != nullptr && !View.Objs->CompareObjects.Contains(coProcedure)) return false;
  for (int i = 0; i < View.DependsOn.Count(); ++i) {
    const TDbObj* x = View.DependsOn[i]->Target;
    if (x == nullptr) continue;
    if (x->Kind == ObjKind::Procedure && ProcedureStillChanges(*x)) return true;
    if (x->Kind == ObjKind::View && x != &View && waitsForProcedure(*x, Depth + 1)) return true;
  }
  return false;
}

// Descriptions of a view created by the script (the drop of the old one took them along).
void describeView(TViwData& P) {
  TObjs* objs = P.Objs;
  TCustomSQLExec* exec = P.GetSQLExec();
  // Only when descriptions are compared; the view and each column with a non-empty description get
  // one.
  if (objs == nullptr || exec == nullptr || !objs->CompareObjects.Contains(coDescription)) return;
  if (!P.Description.empty()) exec->AddDescription(&P);
  for (int k = 0; k < P.Columns.Count(); ++k) {
    TDbObj* c = P.Columns.Objects(k);
    if (c != nullptr && !c->Description.empty()) exec->AddDescription(c);
  }
}
}  // namespace

TViwData::TViwData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::View;
}

TViwData::~TViwData() {
  Columns.Clear();
  BodySQL.clear();
}

TFldData* TViwData::AddColumn(std::unique_ptr<TFldData> Column) {
  Column->OwnerObject = this;
  Column->RelationName = Name;
  // Position is the count before the add, so columns number from 0: the third column added gets 2.
  Column->Position = Columns.Count();
  const std::string key = Column->Name;
  TFldData* raw = Column.get();
  Columns.Add(key, std::move(Column));
  return raw;
}

std::string TViwData::GetColumnsSQL() const {
  std::string s;
  for (int i = 0; i < Columns.Count(); ++i) {
    s += "\r\n" + QuoteName(Columns.Names(i));
    if (i + 1 < Columns.Count()) s += ",";
  }
  return s.empty() ? s : "(" + s + ")";
}

void TViwData::SetMustRecreate(bool Value) {
  MustRecreate = Value;
  // The counterpart, when it is a view, gets the same value, so a test of the flag on either side
  // gives one answer.
  if (TViwData* other = asView(Counterpart))
    if (other->MustRecreate != Value) other->MustRecreate = Value;
}

// Example: master ends in "with check option", target in "WITH CHECK OPTION"; both upper-case to
// the constant and differ, so the target's last 17 characters become the master's spelling.
void TViwData::MatchCheckOptionCase(const TViwData& Master, TViwData& Target) {
  const size_t n = kCheckOption.size();
  const std::string m = lastChars(Master.BodySQL, n);
  const std::string t = lastChars(Target.BodySQL, n);
  if (orbelo_text::UpperAscii(m) == kCheckOption && orbelo_text::UpperAscii(t) == kCheckOption &&
      m != t)
    Target.BodySQL.replace(Target.BodySQL.size() - n, n, m);
}

std::string TViwData::GetCreateSQL() const {
  return "CREATE VIEW " + QuoteName(Name) + GetColumnsSQL() + "\r\n AS \r\n" + BodySQL;
}

std::string TViwData::GetDropSQL() const {
  return "DROP VIEW " + QuoteName(Name);
}

void TViwData::DoCreate() {
  // A view that already exists is left alone.
  if (GetExists()) return;
  CreatePrerequisites();
  // Made on the way by something its prerequisites needed first.
  if (GetExists()) return;
  TCustomSQLExec* exec = GetSQLExec();
  if (exec != nullptr)
    exec->AddComment(MakeComment("Create view: " + Name + " (ViwData.CreateDependDef)"));
  AddStatement(GetRecreateSQL(), skStatement, "", "", saCreate, otView, Name);
  SetExists(true);
  describeView(*this);

  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  if (master != nullptr) {
    // Master triggers on the view that do not exist yet are created with empty bodies and marked
    // emptied and existing; the counterpart's current text becomes that empty create text.
    for (TTrgData* x : TriggersOfRelation(master, this)) {
      if (x->GetExists()) continue;
      AddStatement(x->GetEmptyCreateSQL(), skTrigger, "", "", saCreateEmpty, otTrigger, x->Name);
      x->SetBodyEmptied(true);
      x->SetExists(true);
      if (x->Counterpart != nullptr) x->Counterpart->CurrentSQL = x->GetEmptyCreateSQL();
    }
  }
  // Runs after the view and its triggers are in place, re-arming the records of the views and
  // domains that use it.
  AfterCreate();
}

void TViwData::AfterCreate() {
  TDbObj::AfterCreate();
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    TDbObj* w = d->Target;
    // Only views and domains are re-armed; other users keep their Pending state.
    if (w == nullptr || (w->Kind != ObjKind::View && w->Kind != ObjKind::Domain)) continue;
    d->Pending = true;
    for (int k = 0; k < w->DependsOn.Count(); ++k)
      if (w->DependsOn[k]->Target == this) w->DependsOn[k]->Pending = true;
  }
}

void TViwData::CreatePrerequisites() {
  TDbObj::CreatePrerequisites();
  CreateViewPrerequisites(*this, "view");
}

void CreateViewPrerequisites(TDbObj& Obj, const std::string& UserWord) {
  TObjs* objs = Obj.Objs;
  TCustomSQLExec* exec = Obj.GetSQLExec();
  for (int i = 0; i < Obj.DependsOn.Count(); ++i) {
    TDbObj* v = Obj.DependsOn[i]->Target;
    if (v == nullptr || v->Kind != ObjKind::View) continue;
    const std::string tail = v->Name + " for " + UserWord + ": " + Obj.Name;
    // A missing view is created first; its own DoCreate handles the views it depends on in turn.
    if (!v->GetExists()) {
      if (exec != nullptr) exec->AddComment("Create view: " + tail);
      v->DoCreate();
    }
    TObjs* master = objs != nullptr ? objs->MasterObjs() : nullptr;
    TObjs* target = objs != nullptr ? objs->TargetObjs() : nullptr;
    TDbObj* mv = master != nullptr ? master->FindView(v->Name) : nullptr;
    TDbObj* tv = target != nullptr ? target->FindView(v->Name) : nullptr;
    // Nothing more is done when either side is missing or both current texts are equal.
    if (mv == nullptr || tv == nullptr || mv->CurrentSQL == tv->CurrentSQL) continue;
    if (exec != nullptr) {
      exec->AddComment(Obj.MakeComment("Alter view (drop/create): " + tail));
      exec->AddComment(Obj.MakeComment("Alter view (drop): " + tail));
    }
    // The target view is dropped, the master view created, and the target text set to the
    // master's, so AlterViews later finds them equal and does not redo it.
    tv->DoDrop();
    if (exec != nullptr) exec->AddComment(Obj.MakeComment("Alter view (create): " + tail));
    mv->DoCreate();
    tv->CurrentSQL = mv->CurrentSQL;
  }
}

void TViwData::DropDependents() {
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    // A record that points at the view itself is cleared and skipped.
    if (d->Target == this) d->Pending = false;
    if (!d->Pending || d->Target == nullptr) continue;
    // Triggers and procedures that use the view are emptied rather than dropped; records of other
    // users stay pending for the base step.
    if (d->Target->Kind == ObjKind::Trigger || d->Target->Kind == ObjKind::Procedure) {
      d->Target->EmptyBody(true);
      d->Pending = false;
    }
  }
  TObjs* target = Objs != nullptr ? Objs->TargetObjs() : nullptr;
  if (target != nullptr)
    for (TTrgData* x : TriggersOfRelation(target, this))
      if (x->GetExists()) x->DoDrop();
  ReleaseParameterUse(*this);
  TDbObj::DropDependents();
}

void TViwData::AfterDrop() {
  TDbObj::AfterDrop();
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  if (master == nullptr) return;
  // The master's grants on this view are marked as missing, so the grants are given again.
  for (TGntBase* g : GrantsOnObject(master, Name)) g->SetExists(false);
}

// A master view in the old view language that the target lacks or holds otherwise cannot be
// written: it is named as not carried, once, and taken as there.
static bool oldLanguageNotCarried(const TCompareContext& Ctx, TViwData& P) {
  if (!P.OldLanguage) return false;
  if (P.Counterpart == nullptr && P.GetExists()) return true;  // named in an earlier phase
  Ctx.NotDone(P.MakeComment("View " + P.Name +
                            " is written in the old view language, not in SQL: not supported"),
              otView, "", P.Name);
  // Marked existing with MustRecreate cleared, so later creation and alteration passes skip the
  // view.
  P.SetExists(true);
  P.SetMustRecreate(false);
  return true;
}

void DropOldViews(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Target->Views;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TViwData* t = asView(list.Objects(i));
    // Only target views with no master counterpart that still exist are dropped.
    if (t == nullptr || t->Counterpart != nullptr || !t->GetExists()) continue;
    if (!any) Ctx.Comment(t->MakeComment("Drop View..."));
    any = true;
    t->DoDrop();
    // The cleared text no longer equals any master text.
    t->CurrentSQL.clear();
  }
  if (any) Ctx.Comment("\r\n");
  // Views over procedures that the script alters go before anything is altered, and come back
  // once the procedures are done.
  if (!Ctx.Has(coProcedure)) return;
  // Each master procedure the script still alters has the views over it dropped here.
  for (int i = 0; i < Ctx.Master->Procedures.Count(); ++i)
    if (TDbObj* p = Ctx.Master->Procedures.Objects(i); p != nullptr && ProcedureStillChanges(*p))
      DropViewsOver(*p);
}

void CreateViews(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Master->Views;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TViwData* p = asView(list.Objects(i));
    // Paired views that exist are skipped; an unpaired one that exists comes through only to have
    // its description stated again.
    if (p == nullptr || (p->Counterpart != nullptr && p->GetExists())) continue;
    // A missing view that waits for a procedure is left for a later creation pass.
    if (!p->GetExists() && waitsForProcedure(*p)) continue;
    if (oldLanguageNotCarried(Ctx, *p)) continue;
    if (!any) Ctx.Comment(p->MakeComment("Create Views..."));
    any = true;
    const bool existed = p->GetExists();
    p->DoCreate();
    p->SetMustRecreate(false);
    // A new view is visited in both runs; the second one states its description again.
    if (existed && Ctx.Has(coDescription) && !p->Description.empty() && Ctx.Exec != nullptr)
      Ctx.Exec->AddDescription(p);
    // The counterpart takes the new text, so AlterViews finds the pair equal.
    if (p->Counterpart != nullptr) p->Counterpart->CurrentSQL = p->CurrentSQL;
  }
  if (any) Ctx.Comment("\r\n");
}

bool CreateMissingViews(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return false;
  const TSortedObjList& list = Ctx.Master->Views;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TViwData* p = asView(list.Objects(i));
    // Unlike CreateViews, every missing view is taken, with or without a counterpart; the result
    // tells the caller whether any was created.
    if (p == nullptr || p->GetExists() || waitsForProcedure(*p)) continue;
    if (oldLanguageNotCarried(Ctx, *p)) continue;
    if (!any) Ctx.Comment(p->MakeComment("Create Views..."));
    any = true;
    p->DoCreate();
    p->SetMustRecreate(false);
    if (p->Counterpart != nullptr) p->Counterpart->CurrentSQL = p->CurrentSQL;
  }
  if (any) Ctx.Comment("\r\n");
  return any;
}

void AlterViews(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Master->Views;
  bool heading = false;
  for (int i = 0; i < list.Count(); ++i) {
    TViwData* p = asView(list.Objects(i));
    TViwData* t = p != nullptr ? asView(p->Counterpart) : nullptr;
    if (t == nullptr) continue;
    // A pair is rebuilt when the current texts differ or the recreate flag is set.
    if (p->CurrentSQL != t->CurrentSQL || p->MustRecreate) {
      if (oldLanguageNotCarried(Ctx, *p)) continue;
      if (!heading) Ctx.Comment(p->MakeComment("Alter View (Drop, Create)..."));
      heading = true;
      const std::string mark = p->MustRecreate ? " (recreate)" : "";
      Ctx.Comment(t->MakeComment("Drop altered view: " + t->Name + mark));
      t->DoDrop();
      t->CurrentSQL.clear();
      // The master view is marked as missing, so DoCreate below actually creates it.
      p->SetExists(false);
      p->SetMustRecreate(false);
      // A view over a procedure still to be altered is created after it (the second creation
      // phase).
      if (waitsForProcedure(*p)) continue;
      Ctx.Comment(t->MakeComment("Create altered view: " + t->Name + mark));
      p->DoCreate();
      // The target takes the master's text, so the pair now compares equal.
      t->CurrentSQL = p->CurrentSQL;
      continue;
    }
    if (!p->GetExists()) continue;  // dropped earlier: created again with its descriptions
    if (Ctx.Has(coDescription) && Ctx.Exec != nullptr) {
      bool described = false;
      if (p->Description != t->Description) {
        Ctx.Exec->AddDescription(p);
        described = true;
      }
      for (int k = 0; k < p->Columns.Count(); ++k) {
        TDbObj* c = p->Columns.Objects(k);
        // Columns are matched by name; a column the target view lacks is skipped.
        TDbObj* tc = t->Columns.Find(p->Columns.Names(k));
        if (c != nullptr && tc != nullptr && c->Description != tc->Description) {
          Ctx.Exec->AddDescription(c);
          described = true;
        }
      }
      // A blank line closes a view's group of descriptions, only when at least one was written.
      if (described) Ctx.Comment("\r\n");
    }
  }
}
