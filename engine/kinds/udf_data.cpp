/*
 * Handles external functions: it builds each function's declare text from its arguments and return
 * definition, drops and rebuilds whatever uses a function around its drop, and runs three
 * comparison phases. DeclareFunctions declares master functions that have no target counterpart.
 * AlterFunctions drops and redeclares each pair whose declare texts differ, after emptying or
 * dropping the target objects that use the function. DropFunctions drops target functions the
 * master lacks. DropDependents and AfterDrop walk the same UsedBy records: the first drops views
 * and computed columns in the target, the second creates them again from the master.
 */
#include "engine/kinds/udf_data.h"

#include "engine/kinds/kind_index.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// Kind is tested before the cast, so an object of any other kind gives nil whatever its class.
TUdfData* asFunction(TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::ExtFunction ? dynamic_cast<TUdfData*>(o) : nullptr;
}

bool isColumn(const TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::Field;
}
}  // namespace

// ReturnDef exists from construction on and points back to this function as its owner.
TUdfData::TUdfData(TObjs* AObjs) : TDbObj(AObjs), ReturnDef(std::make_unique<TFldData>(AObjs)) {
  Kind = ObjKind::ExtFunction;
  ReturnDef->OwnerObject = this;
}

TUdfData::~TUdfData() {
  Arguments.Clear();
  ReturnDef.reset();
}

TFldData* TUdfData::AddArgument(std::unique_ptr<TFldData> Argument) {
  Argument->OwnerObject = this;
  Argument->RelationName = Name;
  TFldData* raw = Argument.get();
  // Added under an empty key: arguments are reached by position, so two arguments with one name do
  // not collide.
  Arguments.Add("", std::move(Argument));
  return raw;
}

std::string TUdfData::GetCreateSQL() const {
  std::string sql = "DECLARE EXTERNAL FUNCTION " + QuoteName(Name) + "\r\n";
  if (!Arguments.Empty()) {
    for (int i = 0; i < Arguments.Count(); ++i) {
      if (i > 0) sql += ", ";
      // Each argument's own create text supplies its name and type; all arguments go on one line,
      // separated by ", ".
      if (const TDbObj* a = Arguments.Objects(i)) sql += a->GetCreateSQL();
    }
    sql += "\r\n";
  }
  // Without a return definition, RETURNS is followed by nothing.
  sql += "RETURNS " + (ReturnDef != nullptr ? ReturnDef->GetCreateSQL() : std::string());
  if (FreeIt) sql += " FREE_IT";
  sql += "\r\nENTRY_POINT " + QuoteString(EntryPoint) + " MODULE_NAME " + QuoteString(ModuleName);
  return sql;
}

void TUdfData::DropDependents() {
  TDbObj::DropDependents();
  // The users are looked up in the target set, where the drop runs.
  TObjs* target = Objs != nullptr ? Objs->TargetObjs() : nullptr;
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    TDbObj* c = d->Target;
    if (!isColumn(c)) continue;
    // A column that uses the function makes the view found under its relation name be dropped;
    // clearing Pending keeps later steps from handling the record again.
    TDbObj* view = target != nullptr ? target->FindView(c->GetRelationName()) : nullptr;
    if (view != nullptr) {
      view->DoDrop();
      d->Pending = false;
    }
    // Both checks can apply to one column: its view is dropped and the column too, when it is
    // computed and still exists.
    if (c->IsComputed() && c->GetExists()) {
      c->DoDrop();
      d->Pending = false;
    }
  }
}

void TUdfData::AfterDrop() {
  TDbObj::AfterDrop();
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  if (master == nullptr) return;
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDbObj* c = UsedBy[i]->Target;
    if (!isColumn(c)) continue;
    TDbObj* view = master->FindView(c->GetRelationName());
    // Only users that do not exist yet are created, so something already rebuilt by another path
    // is not created twice.
    if (view != nullptr && !view->GetExists()) view->DoCreate();
    if (c->IsComputed()) {
      // The master column is found by the target column's relation name and column name.
      TDbObj* mc = master->FindTableField(c->GetRelationName(), c->Name);
      if (mc != nullptr && !mc->GetExists()) mc->DoCreate();
    }
  }
}

void DeclareFunctions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Master->ExtFunctions;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TUdfData* f = asFunction(list.Objects(i));
    // Only functions with no target counterpart are declared here; paired ones belong to
    // AlterFunctions.
    if (f == nullptr || f->Counterpart != nullptr) continue;
    // The heading is written once, before the first declared function.
    if (!any) Ctx.Comment("/* Declare UDF */");
    any = true;
    // The name is taken while the target's stored function of that name (one the master has
    // not) is still there: it goes first.
    if (TDbObj* stored = Ctx.Target->FindFunction(f->Name);
        stored != nullptr && stored->Counterpart == nullptr && stored->GetExists())
      stored->DoDrop();
    f->DoCreate();
    if (Ctx.Has(coDescription) && !f->Description.empty() && Ctx.Exec != nullptr)
      Ctx.Exec->AddDescription(f);
  }
  if (any) Ctx.Comment("\r\n");
}

void AlterFunctions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  const TSortedObjList& list = Ctx.Master->ExtFunctions;
  bool heading = false;
  for (int i = 0; i < list.Count(); ++i) {
    TUdfData* m = asFunction(list.Objects(i));
    // The pair is found by name in the target's function list rather than through Counterpart.
    TUdfData* t = asFunction(Ctx.Target->ExtFunctions.Find(list.Names(i)));
    if (m == nullptr || t == nullptr) continue;

    // The whole declare texts are compared, so a change in arguments, result, FREE_IT, entry point
    // or module forces a drop and a new declaration.
    if (m->GetCreateSQL() != t->GetCreateSQL()) {
      if (!heading) Ctx.Comment("/* Alter UDF(Drop/Declare) */");
      heading = true;
      // The target function's users are walked, since they are what stand in the way of its drop.
      for (int k = 0; k < t->UsedBy.Count(); ++k) {
        TDependObj* d = t->UsedBy[k];
        TDbObj* x = d->Target;
        if (x == nullptr) continue;
        if (x->Kind == ObjKind::Procedure || x->Kind == ObjKind::Trigger) {
          const bool isProc = x->Kind == ObjKind::Procedure;
          TDbObj* n =
              isProc ? Ctx.Target->FindProcedure(x->Name) : Ctx.Target->FindTrigger(x->Name);
          if (n == nullptr) continue;
          // A body is emptied only when it is not empty already, so each one gets a single
          // comment; Pending is cleared in either case.
          if (n->GetExists() && n->BodySQL != n->GetEmptyBody()) {
            Ctx.Comment(isProc ? "/* Empty dependent procedure body before Function Alter "
                                 "(Drop/Create) */"
                               : "/* Empty dependent trigger body before Function Alter "
                                 "(Drop/Create) */");
            n->EmptyBody(true);
          }
          d->Pending = false;
        } else if (x->Kind == ObjKind::Field) {
          if (x->IsComputed()) {
            Ctx.Comment(t->MakeComment("drop calc-field for UDF alter"));
            x->DoDrop();
          } else if (TViwData* v =
                         dynamic_cast<TViwData*>(Ctx.Target->FindView(x->GetRelationName()))) {
            Ctx.Comment(t->MakeComment("drop view (field) for UDF alter"));
            v->DoDrop();
            v->SetMustRecreate(true);
          }
        } else if (TViwData* v = dynamic_cast<TViwData*>(x);
                   v != nullptr && x->Kind == ObjKind::View) {
          Ctx.Comment(t->MakeComment("drop view for UDF alter"));
          v->DoDrop();
          v->SetMustRecreate(true);
        }
      }
      // The drop uses the target's name and the declaration uses the master's text, both queued in
      // that order.
      Ctx.Exec->AddStatement("DROP EXTERNAL FUNCTION " + t->QuoteName(t->Name), skStatement, "", "",
                             saDrop, otExtFunction, t->Name);
      Ctx.Exec->AddStatement(m->GetCreateSQL(), skStatement, "", "", saCreate, otExtFunction,
                             m->Name);
    }
    // Descriptions are compared for every pair, even when the declare texts are equal.
    if (Ctx.Has(coDescription) && m->Description != t->Description) Ctx.Exec->AddDescription(m);
  }
  if (heading) Ctx.Comment("\r\n");
}

void DropFunctions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Target->ExtFunctions;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TUdfData* f = asFunction(list.Objects(i));
    // Functions already dropped by another path are skipped.
    if (f == nullptr || f->Counterpart != nullptr || !f->GetExists()) continue;
    if (!any) Ctx.Comment("/* Drop UDF */");
    any = true;
    f->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}
