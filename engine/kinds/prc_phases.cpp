// The procedure phases of the comparison: old routines dropped, new ones created (whole, or
// empty first when they name what is made later), changed ones emptied under their callers,
// altered and given their bodies back.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

void describeParams(const TCompareContext& Ctx, TPrcData& P) {
  if (!Ctx.Has(coDescription) || Ctx.Exec == nullptr) return;
  for (TColumnList* params : {&P.InputParams, &P.OutputParams})
    for (int i = 0; i < params->Count(); ++i) {
      TDbObj* p = params->Objects(i);
      if (p != nullptr && !p->Description.empty()) Ctx.Exec->AddDescription(p);
    }
}

// A statement about P (a procedure or a stored function) and its body.
void addProcStatement(const TCompareContext& Ctx, const std::string& Text, std::uint8_t Action,
                      const TPrcData& P) {
  if (Ctx.Exec != nullptr)
    Ctx.Exec->AddStatement(Text, skProcedure, "", "", Action,
                           static_cast<std::uint8_t>(P.GetObjType()), P.Name);
}

}  // namespace

namespace {
void dropOldRoutines(const TCompareContext& Ctx, const TSortedObjList& list) {
  bool heading = false;
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* t = AsProcedure(list.Objects(i));
    if (t == nullptr || t->Counterpart != nullptr) continue;
    bool pending = false;
    for (int k = 0; k < t->DependsOn.Count(); ++k) pending = pending || t->DependsOn[k]->Pending;
    if (!pending) continue;
    if (orbelo_text::TrimBlanks(t->CurrentSQL) != orbelo_text::TrimBlanks(t->GetCreateEmptySQL())) {
      if (!heading) Ctx.Comment(t->MakeComment("Alter Procedure (Before Drop)..."));
      heading = true;
      t->EmptyBody(true);
    }
    for (int k = 0; k < t->DependsOn.Count(); ++k) t->DependsOn[k]->Pending = false;
  }
  if (heading) Ctx.Comment("\r\n");

  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* t = AsProcedure(list.Objects(i));
    if (t == nullptr || t->Counterpart != nullptr) continue;
    if (!any)
      Ctx.Comment(t->MakeComment(t->IsStoredFunction() ? "Drop Function..." : "Drop Procedure..."));
    any = true;
    t->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}

std::string upperCased(std::string S) {
  for (char& c : S) c = orbelo_text::UpperAscii(c);
  return S;
}

// The words of a text that can name an object, upper-cased: bare identifiers and the insides
// of double-quoted ones; strings and comments left out. Upper-casing the quoted ones too only
// finds more names, which costs an extra statement, never a failing one.
std::vector<std::string> identifiersOf(const std::string& Text) {
  std::vector<std::string> out;
  const size_t n = Text.size();
  auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  for (size_t i = 0; i < n;) {
    const char c = Text[i];
    if (c == '\'' || c == '"') {
      size_t e = i + 1;
      std::string inside;
      while (e < n) {
        if (Text[e] == c) {
          if (e + 1 < n && Text[e + 1] == c) {
            inside += c;
            e += 2;
            continue;
          }
          break;
        }
        inside += Text[e++];
      }
      if (c == '"') out.push_back(upperCased(inside));
      i = e + 1;
    } else if (c == '-' && i + 1 < n && Text[i + 1] == '-') {
      while (i < n && Text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && Text[i + 1] == '*') {
      const size_t e = Text.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
    } else if (word(c)) {
      size_t e = i;
      while (e < n && word(Text[e])) ++e;
      out.push_back(upperCased(Text.substr(i, e - i)));
      i = e;
    } else {
      ++i;
    }
  }
  return out;
}

// Names, upper-cased, that a routine's text must not use to be created whole before the views:
// objects the later phases create, replace or re-shape (views, indices, routines, packages,
// triggers, constraints, roles) and objects of the other kinds that do not exist yet.
std::set<std::string> lateNames(const TObjs& Master) {
  std::set<std::string> out;
  for (const TSortedObjList* list :
       {&Master.Views, &Master.Indices, &Master.Procedures, &Master.Functions, &Master.Packages,
        &Master.Triggers, &Master.Constraints, &Master.Roles})
    for (int i = 0; i < list->Count(); ++i)
      if (const TDbObj* o = list->Objects(i)) out.insert(upperCased(o->Name));
  for (const TSortedObjList* list : {&Master.Tables, &Master.Domains, &Master.ExtFunctions,
                                     &Master.Generators, &Master.Exceptions})
    for (int i = 0; i < list->Count(); ++i)
      if (const TDbObj* o = list->Objects(i); o != nullptr && !o->GetExists())
        out.insert(upperCased(o->Name));
  return out;
}

// A new routine is created with its body at once when everything the body can name exists as
// it will stay: every object it depends on exists and no word of its text names a late object
// (nor the routine itself, beyond its header). Otherwise it is created empty here and gets its
// body once the rest of the script has run, as before.
bool creatableWhole(const TPrcData& P, const std::set<std::string>& Late) {
  for (int k = 0; k < P.DependsOn.Count(); ++k) {
    const TDbObj* x = P.DependsOn[k]->Target;
    if (x == nullptr || !x->GetExists()) return false;
  }
  const std::string self = upperCased(P.Name);
  int selfCount = 0;
  for (const std::string& w : identifiersOf(P.GetCreateSQL())) {
    if (w == self && ++selfCount == 1) continue;
    if (w == self || Late.count(w) > 0) return false;
  }
  return true;
}

void createNewRoutines(const TCompareContext& Ctx, const TSortedObjList& list,
                       const std::set<std::string>& Late) {
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* p = AsProcedure(list.Objects(i));
    if (p == nullptr || p->Counterpart != nullptr || p->GetExists()) continue;
    if (!any)
      Ctx.Comment(
          p->MakeComment(p->IsStoredFunction() ? "Create Function..." : "Create Procedure..."));
    any = true;
    p->CreateSignaturePrerequisites();
    // A view the signature needed selects from it: made empty on the way.
    if (p->GetExists()) continue;
    if (creatableWhole(*p, Late)) {
      addProcStatement(Ctx, p->GetCreateSQL(), saCreate, *p);
      p->SetBodyEmptied(false);
    } else {
      addProcStatement(Ctx, p->GetCreateEmptySQL(), saCreateEmpty, *p);
      p->SetBodyEmptied(true);
    }
    p->SetExists(true);
    if (Ctx.Has(coDescription) && Ctx.Exec != nullptr) {
      if (!p->Description.empty()) Ctx.Exec->AddDescription(p);
      describeParams(Ctx, *p);
    }
  }
  if (any) Ctx.Comment("\r\n");
}
}  // namespace

void DropOldProcedures(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  for (const TSortedObjList* list : {&Ctx.Target->Procedures, &Ctx.Target->Functions})
    dropOldRoutines(Ctx, *list);
}

void CreateNewProcedures(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const std::set<std::string> late = lateNames(*Ctx.Master);
  // Functions first: procedures call them more often than the other way round.
  for (const TSortedObjList* list : {&Ctx.Master->Functions, &Ctx.Master->Procedures})
    createNewRoutines(Ctx, *list, late);
}

namespace {
// Pass A: the target callers of procedures whose parameter lists change are emptied.
void emptyCallersOfChangedProcedures(const TCompareContext& Ctx, const TSortedObjList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* p = AsProcedure(list.Objects(i));
    TPrcData* t = p != nullptr ? AsProcedure(p->Counterpart) : nullptr;
    if (t == nullptr) continue;
    if (p->IsFunction != t->IsFunction) {
      t->DoDrop();
      p->DoCreate();
      continue;
    }
    if (!ParamsDiffer(*p, *t) || p->CurrentSQL == t->CurrentSQL) continue;
    for (int k = 0; k < t->UsedBy.Count(); ++k) {
      TDependObj* d = t->UsedBy[k];
      TDbObj* x = d->Target;
      if (!d->Pending || x == nullptr) continue;
      if (x->Kind == ObjKind::Procedure && x->BodySQL != x->GetEmptyBody()) {
        Ctx.Comment(
            x->MakeComment(" Empty " + x->Name + " for " + t->Name + "(param list change) "));
        x->EmptyBody(true);
        x->CurrentSQL = x->GetCreateSQL();
        d->Pending = false;
      } else if (x->Kind == ObjKind::Trigger) {
        x->EmptyBody(true);
        x->CurrentSQL = x->GetCreateSQL();
        d->Pending = false;
      } else if (x->Kind == ObjKind::Field && x->IsComputed() && x->GetExists()) {
        // The server keeps a computed column's type as it was made: it is made again once the
        // routine has its new signature.
        Ctx.Comment(x->MakeComment(" Drop " + x->GetRelationName() + "(" + x->Name + ") for " +
                                   t->Name + "(param list change) "));
        x->DoDrop();
        d->Pending = false;
      }
    }
  }
}

// Pass B: a procedure whose parameters change and that master procedures call gets the new
// parameter list with the empty body first.
void alterEmptyWithNewParams(const TCompareContext& Ctx, const TSortedObjList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* t = AsProcedure(list.Objects(i));
    TPrcData* p = t != nullptr ? AsProcedure(t->Counterpart) : nullptr;
    if (p == nullptr || !ParamsDiffer(*p, *t) || p->CurrentSQL == t->CurrentSQL ||
        t->CurrentSQL == p->GetCreateEmptySQL())
      continue;
    bool calledByProcedure = false;
    for (int k = 0; k < p->UsedBy.Count(); ++k) {
      const TDbObj* x = p->UsedBy[k]->Target;
      calledByProcedure = calledByProcedure || (x != nullptr && x->Kind == ObjKind::Procedure);
    }
    if (!calledByProcedure) continue;
    Ctx.Comment(p->MakeComment("Alter empty procedure " + p->Name + " with new param-list"));
    DropViewsOver(*t);
    addProcStatement(Ctx, p->GetAlterEmptySQL(), saEmptyBody, *p);
    t->EmptyBody(false);
    t->CurrentSQL = p->GetCreateEmptySQL();
    describeParams(Ctx, *p);
  }
}

// Pass C: every procedure that differs from the target as the script stands gets its body.
// A plan in P names an index the script has not made (again) yet: P's body waits for it.
bool namesMissingIndex(const TPrcData& P) {
  for (int i = 0; i < P.DependsOn.Count(); ++i) {
    const TDbObj* x = P.DependsOn[i]->Target;
    if (x != nullptr && x->Kind == ObjKind::Index && !x->GetExists()) return true;
  }
  return false;
}

void alterChangedProcedures(const TCompareContext& Ctx, const TSortedObjList& list, bool& heading) {
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* p = AsProcedure(list.Objects(i));
    if (p == nullptr || namesMissingIndex(*p)) continue;
    TPrcData* t = AsProcedure(p->Counterpart);
    // A target routine the script dropped on the way must be created again.
    const bool qualifies = t == nullptr || !t->GetExists() || p->GetCreateSQL() != t->CurrentSQL;
    if (qualifies) {
      if (!heading) Ctx.Comment(p->MakeComment("Alter Procedure..."));
      heading = true;

      if (t != nullptr) {
        for (int k = 0; k < t->DependsOn.Count(); ++k) {
          const TDbObj* x = t->DependsOn[k]->Target;
          if (x == nullptr || x->Kind != ObjKind::Procedure) continue;
          TPrcData* m = AsProcedure(Ctx.Master->FindRoutine(*x, x->Name));
          TPrcData* n = AsProcedure(Ctx.Target->FindRoutine(*x, x->Name));
          if (m == nullptr || n == nullptr || !ParamsDiffer(*m, *n) ||
              t->BodySQL == t->GetEmptyBody())
            continue;
          Ctx.Comment(m->MakeComment(
              "Params list changed into " +
              QuoteIdentifier(m->Name, Ctx.Master->DatabaseType, Ctx.SQLDialect, Ctx.Version) +
              "... "));
          Ctx.Comment(t->MakeComment("Empty: " + t->Name));
          t->EmptyBody(true);
          t->CurrentSQL = t->GetCreateSQL();
        }
        for (int k = 0; k < t->UsedBy.Count(); ++k) {
          const TDbObj* x = t->UsedBy[k]->Target;
          if (x == nullptr || x->Kind != ObjKind::Procedure) continue;
          TPrcData* n = AsProcedure(Ctx.Target->FindRoutine(*x, x->Name));
          TPrcData* m = n != nullptr ? AsProcedure(Ctx.Master->FindRoutine(*n, n->Name)) : nullptr;
          if (n == nullptr || m == nullptr || n->BodySQL == n->GetEmptyBody()) continue;
          const std::string clear = "Clear: " + n->Name + " for: " + p->Name;
          Ctx.Comment(n->MakeComment("empty dependent procedure body"));
          Ctx.Comment(n->MakeComment(clear));
          Ctx.Target->DoDebugLine(clear);
          n->EmptyBody(true);
          n->CurrentSQL = n->GetCreateSQL();
        }
      }

      for (int k = 0; k < p->DependsOn.Count(); ++k) {
        TDependObj* d = p->DependsOn[k];
        TDbObj* x = d->Target;
        if (!d->Pending || x == nullptr) continue;
        if ((x->Kind == ObjKind::View || x->Kind == ObjKind::Table) && !x->GetExists()) {
          x->DoCreate();
        } else if (TPrcData* callee = AsProcedure(x)) {
          TPrcData* n = AsProcedure(Ctx.Target->FindRoutine(*callee, callee->Name));
          if (n != nullptr && ParamsDiffer(*n, *callee) && n->CurrentSQL != callee->CurrentSQL) {
            // A callee with a changed parameter list gets its full definition before its caller.
            DropViewsOver(*n);
            addProcStatement(Ctx, callee->GetAlterSQL(), saAlter, *callee);
            n->CurrentSQL = callee->CurrentSQL;
          }
        }
      }

      if (t != nullptr && !t->GetExists()) {
        // Dropped earlier in the script (a domain or column its parameters used went away).
        p->CreateSignaturePrerequisites();
        addProcStatement(Ctx, p->GetCreateEmptySQL(), saCreateEmpty, *p);
        p->SetExists(true);
        t->CurrentSQL = p->GetCreateEmptySQL();
      }
      if (t != nullptr && p->GetCreateSQL() != t->CurrentSQL) {
        p->CreatePrerequisites();
        Ctx.Comment(p->MakeComment("Alter (" + p->Name + ")"));
        DropViewsOver(*t);
        addProcStatement(Ctx, p->GetAlterSQL(), saAlter, *p);
        t->CurrentSQL = p->GetCreateSQL();
        p->SetBodyEmptied(false);
        p->SetExists(true);
      }
      describeParams(Ctx, *p);
    }

    if (t != nullptr && Ctx.Has(coDescription) && Ctx.Exec != nullptr) {
      if (p->Description != t->Description) Ctx.Exec->AddDescription(p);
      for (auto lists : {std::pair{&p->InputParams, &t->InputParams},
                         std::pair{&p->OutputParams, &t->OutputParams}}) {
        for (int k = 0; k < lists.first->Count(); ++k) {
          TDbObj* mp = lists.first->Objects(k);
          TDbObj* tp = lists.second->Find(lists.first->Names(k));
          if (mp != nullptr && tp != nullptr && mp->Description != tp->Description)
            Ctx.Exec->AddDescription(mp);
        }
      }
    }
  }
}

// Pass D: procedures still carrying the empty body get their master bodies back.
void restoreEmptiedBodies(const TCompareContext& Ctx, const TSortedObjList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    TPrcData* p = AsProcedure(list.Objects(i));
    if (p == nullptr || !p->BodyEmptied || namesMissingIndex(*p)) continue;
    TPrcData* t = AsProcedure(p->Counterpart);
    if (t != nullptr && p->GetCreateSQL() == t->CurrentSQL) continue;
    Ctx.Comment(p->MakeComment("Restore procedure body: " + p->Name));
    if (t != nullptr) DropViewsOver(*t);
    addProcStatement(Ctx, p->GetAlterSQL(), saRestoreBody, *p);
    // The target now has the master text; a later run must not restore it once more.
    if (t != nullptr) t->CurrentSQL = p->GetCreateSQL();
    p->SetBodyEmptied(false);
    describeParams(Ctx, *p);
  }
}
}  // namespace

void AlterProcedures(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList* masters[] = {&Ctx.Master->Functions, &Ctx.Master->Procedures};
  for (const TSortedObjList* list : masters) emptyCallersOfChangedProcedures(Ctx, *list);
  for (const TSortedObjList* list : {&Ctx.Target->Functions, &Ctx.Target->Procedures})
    alterEmptyWithNewParams(Ctx, *list);
  bool heading = false;
  for (const TSortedObjList* list : masters) alterChangedProcedures(Ctx, *list, heading);
  // Expression indices that plans name, once the routines they call have their bodies; then the
  // routines naming them.
  if (CreateIndicesNamedInPlans(Ctx))
    for (const TSortedObjList* list : masters) alterChangedProcedures(Ctx, *list, heading);
  for (const TSortedObjList* list : masters) restoreEmptiedBodies(Ctx, *list);
}
