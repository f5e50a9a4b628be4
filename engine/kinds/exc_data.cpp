/*
 * Emits the script steps for exceptions. Creates and alters share the same form, the name followed
 * by the quoted message, under different verbs. Three passes walk the master and target lists:
 * creates for names only the master has, alters for paired names whose texts differ, and drops for
 * names only the target has. Each pass writes its heading comment once, before its first
 * statement, and a closing line break only if it wrote something.
 */
#include "engine/kinds/exc_data.h"

#include "engine/kinds/kind_index.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

TExcData::TExcData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Exception;
}

std::string TExcData::GetCreateSQL() const {
  return "CREATE EXCEPTION " + QuoteName(Name) + " " + QuoteString(ExceptionMessage);
}

std::string TExcData::GetAlterSQL() const {
  return "ALTER EXCEPTION " + QuoteName(Name) + " " + QuoteString(ExceptionMessage);
}

void CreateExceptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  // The pass writes nothing when either side or the executor is absent.
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Exceptions;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* e = list.Objects(i);
    // Pairing is by name, so a target entry of the same name blocks the create whatever its
    // message.
    if (e == nullptr || Ctx.Target->Exceptions.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Create Exception... */");
    any = true;
    Ctx.Exec->AddStatement(e->GetCreateSQL(), skStatement, "", "", saCreate, otException, e->Name);
    if (Ctx.Has(coDescription) && !e->Description.empty()) Ctx.Exec->AddDescription(e);
  }
  if (any) Ctx.Comment("\r\n");
}

void AlterExceptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Exceptions;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* m = list.Objects(i);
    TDbObj* t = Ctx.Target->Exceptions.Find(list.Names(i));
    if (m == nullptr || t == nullptr) continue;
    // Both sides are found under the same name, so a difference in the create texts comes from the
    // message, e.g. 'Bad' against 'Bad value'.
    if (m->GetCreateSQL() != t->GetCreateSQL()) {
      if (!any) Ctx.Comment("/* Alter Exception... */");
      any = true;
      Ctx.Exec->AddStatement(m->GetAlterSQL(), skStatement, "", "", saAlter, otException, m->Name);
    }
    // Descriptions are checked for every pair, even when the message is equal, so a change to the
    // description alone still writes a statement.
    if (Ctx.Has(coDescription) && m->Description != t->Description) Ctx.Exec->AddDescription(m);
  }
  if (any) Ctx.Comment("\r\n");
}

void DropExceptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Exceptions;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* e = list.Objects(i);
    if (e == nullptr || Ctx.Master->Exceptions.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Drop Exception... */");
    any = true;
    // The drop runs through the object's own DoDrop, not through AddStatement, so that hook
    // decides what reaches the script.
    e->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}
