/*
 * Builds the procedure and stored-function texts and steers how a routine is emptied, released and
 * re-created. The create, alter and empty texts all come from GetProcedureText, which joins the
 * parameter clauses to a body. Target and master routines are paired through Counterpart or
 * FindRoutine: emptying a target body marks the master namesake BodyEmptied, so a later phase
 * restores it. ReleaseParameterUse runs before a domain, column, table or view is dropped, and
 * either drops a routine or gives it the master's parameters. CreateSignaturePrerequisites does
 * the reverse on the master side and makes what the parameters name.
 */
#include "engine/kinds/prc_data.h"

#include <cctype>
#include <set>

#include "engine/base/text.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// Empty body for a routine without output parameters.
const char* const kEmptyProcedureBody = " BEGIN EXIT; END";
// With output parameters the empty body keeps a SUSPEND: the procedure stays selectable (newer
// servers refuse a view or procedure selecting from one without it) and still returns no rows.
const char* const kEmptySelectableBody = " BEGIN EXIT; SUSPEND; END";

// Each parameter's create text, or its list name when no object is attached, followed by ",\r\n";
// the resize strips the last separator. GetParamsSQL only calls this on non-empty lists. Example:
// "A INTEGER" and "B DATE" give "A INTEGER,\r\nB DATE".
std::string paramClause(const TColumnList& Params) {
  std::string s;
  for (int i = 0; i < Params.Count(); ++i) {
    const TDbObj* p = Params.Objects(i);
    s += (p != nullptr ? p->GetCreateSQL() : Params.Names(i)) + ",\r\n";
  }
  s.resize(s.size() - 3);
  return s;
}

}  // namespace

// The Kind check comes before the cast, so non-procedure objects give nil without trying it;
// stored functions pass because they carry the procedure kind.
TPrcData* AsProcedure(TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::Procedure ? dynamic_cast<TPrcData*>(o) : nullptr;
}

// Compares the generated clauses, so a change of name, type, order or count in either list counts
// as a difference.
bool ParamsDiffer(const TPrcData& A, const TPrcData& B) {
  return A.GetParamsSQL() != B.GetParamsSQL();
}

// Turning a procedure into a function, or the reverse, counts as a signature change even when the
// parameters match.
bool RoutineSignatureChanges(const TDbObj& Routine) {
  const auto* p = dynamic_cast<const TPrcData*>(&Routine);
  const auto* t = p != nullptr ? dynamic_cast<const TPrcData*>(p->Counterpart) : nullptr;
  return t != nullptr && (p->IsFunction != t->IsFunction || ParamsDiffer(*p, *t));
}

// Works on the target namesake only; views that are missing or already dropped are skipped.
// CurrentSQL is cleared along with each drop.
void DropViewsOver(TDbObj& Procedure) {
  TObjs* target = Procedure.Objs != nullptr ? Procedure.Objs->TargetObjs() : nullptr;
  TDbObj* t = target != nullptr ? target->FindRoutine(Procedure, Procedure.Name) : nullptr;
  if (t == nullptr || !t->GetExists()) return;
  TCustomSQLExec* exec = t->GetSQLExec();
  for (int i = 0; i < t->UsedBy.Count(); ++i) {
    TDbObj* v = t->UsedBy[i]->Target;
    if (v == nullptr || v->Kind != ObjKind::View || !v->GetExists()) continue;
    if (exec != nullptr)
      exec->AddComment(
          v->MakeComment("Drop view: " + v->Name + " before altering procedure: " + t->Name));
    v->DoDrop();
    v->CurrentSQL.clear();
  }
}

// CurrentSQL tracks the text the script has left the target with, so a routine already altered or
// emptied to the master's text reports no change.
bool ProcedureStillChanges(const TDbObj& Procedure) {
  TObjs* master = Procedure.Objs != nullptr ? Procedure.Objs->MasterObjs() : nullptr;
  TObjs* target = Procedure.Objs != nullptr ? Procedure.Objs->TargetObjs() : nullptr;
  TDbObj* m = master != nullptr ? master->FindRoutine(Procedure, Procedure.Name) : nullptr;
  TDbObj* t = target != nullptr ? target->FindRoutine(Procedure, Procedure.Name) : nullptr;
  return m != nullptr && t != nullptr && t->GetExists() && m->GetCreateSQL() != t->CurrentSQL;
}

TPrcData::TPrcData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Procedure;
}

TPrcData::~TPrcData() {
  ClearParams();
}

// The key is read before the move, because Param is empty afterwards.
TFldData* TPrcData::addParam(TColumnList& List, std::unique_ptr<TFldData> Param) {
  Param->OwnerObject = this;
  Param->RelationName = Name;
  const std::string key = Param->Name;
  TFldData* raw = Param.get();
  List.Add(key, std::move(Param));
  return raw;
}

TFldData* TPrcData::AddInputParam(std::unique_ptr<TFldData> Param) {
  return addParam(InputParams, std::move(Param));
}

TFldData* TPrcData::AddOutputParam(std::unique_ptr<TFldData> Param) {
  return addParam(OutputParams, std::move(Param));
}

void TPrcData::ClearParams() {
  InputParams.Clear();
  OutputParams.Clear();
}

// Example: one input "A INTEGER" and no outputs give "(A INTEGER)\r\n".
std::string TPrcData::GetParamsSQL() const {
  std::string s;
  if (!InputParams.Empty()) s += "(" + paramClause(InputParams) + ")\r\n";
  if (!OutputParams.Empty()) s += " RETURNS(" + paramClause(OutputParams) + ")\r\n";
  return s;
}

// An external routine adds its body only as a quoted AS string, and only when it is non-empty. A
// PSQL routine always ends with " AS\r\n" and the body, e.g. ")\r\n AS\r\n BEGIN EXIT; END" for
// one input and the empty body.
std::string TPrcData::GetProcedureText(const std::string& Body) const {
  const std::string head = std::string(RoutineWord()) + " " + QuoteName(Name) + GetParamsSQL();
  if (IsExternal()) {
    std::string s = head + "EXTERNAL NAME " + QuoteSQLString(EntryPoint) + " ENGINE " +
                    QuoteName(EngineName);
    if (!Body.empty()) s += " AS " + QuoteSQLString(Body);
    return s;
  }
  return head + " AS\r\n" + Body;
}

// Entries that are not TFldData are skipped; a function's result type is checked after both lists.
bool TPrcData::ParamsUseDomain(const std::string& Domain) const {
  for (const TColumnList* params : {&InputParams, &OutputParams})
    for (int i = 0; i < params->Count(); ++i)
      if (auto* p = dynamic_cast<const TFldData*>(params->Objects(i)); p && p->UsesDomain(Domain))
        return true;
  const TFldData* r = GetReturnParam();
  return r != nullptr && r->UsesDomain(Domain);
}

bool TPrcData::ParamsUseRelation(const std::string& Relation) const {
  for (const TColumnList* params : {&InputParams, &OutputParams})
    for (int i = 0; i < params->Count(); ++i)
      if (auto* p = dynamic_cast<const TFldData*>(params->Objects(i));
          p && p->TypeOfRelation == Relation)
        return true;
  const TFldData* r = GetReturnParam();
  return r != nullptr && r->TypeOfRelation == Relation;
}

bool TPrcData::ParamsUseColumn(const std::string& Relation, const std::string& Column) const {
  for (const TColumnList* params : {&InputParams, &OutputParams})
    for (int i = 0; i < params->Count(); ++i)
      if (auto* p = dynamic_cast<const TFldData*>(params->Objects(i));
          p && p->UsesColumn(Relation, Column))
        return true;
  const TFldData* r = GetReturnParam();
  return r != nullptr && r->UsesColumn(Relation, Column);
}

std::string TPrcData::GetCreateSQL() const {
  return "CREATE " + GetProcedureText(BodySQL);
}

std::string TPrcData::GetAlterSQL() const {
  return "ALTER " + GetProcedureText(BodySQL);
}

std::string TPrcData::GetDropSQL() const {
  return std::string("DROP ") + RoutineWord() + " " + QuoteName(Name);
}

// An external routine's empty body is its own BodySQL, so EmptyBody always returns early for it.
std::string TPrcData::GetEmptyBody() const {
  if (IsExternal()) return BodySQL;
  return OutputParams.Count() > 0 ? kEmptySelectableBody : kEmptyProcedureBody;
}

std::string TPrcData::GetCreateEmptySQL() const {
  return "CREATE " + GetProcedureText(GetEmptyBody());
}

std::string TPrcData::GetAlterEmptySQL() const {
  return "ALTER " + GetProcedureText(GetEmptyBody());
}

// Both sides must agree, since either side's flag may be read later.
void TPrcData::SetBodyEmptied(bool Value) {
  BodyEmptied = Value;
  if (TPrcData* other = AsProcedure(Counterpart)) other->BodyEmptied = Value;
}

// Does nothing on a missing routine or one already empty. Its prerequisites stop pending because
// the empty body no longer uses them.
void TPrcData::EmptyBody(bool Emit) {
  if (!GetExists() || BodySQL == GetEmptyBody()) return;
  BodySQL = GetEmptyBody();
  for (int i = 0; i < DependsOn.Count(); ++i) DependsOn[i]->Pending = false;
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  if (master != nullptr)
    if (TPrcData* m = AsProcedure(master->FindRoutine(*this, Name))) m->SetBodyEmptied(true);
  // Views over the target go first, because the server refuses the ALTER while they select from
  // it; CurrentSQL then records the empty create text.
  if (Emit) {
    DropViewsOver(*this);
    AddStatement(GetAlterSQL(), skProcedure, "", "", saEmptyBody, GetObjType(), Name);
    CurrentSQL = GetCreateSQL();
  }
}

// Acts only when Used belongs to the target. A table or view is matched by relation, a column by
// relation and column, and anything else as a domain.
void ReleaseParameterUse(TDbObj& Used) {
  TObjs* target = Used.Objs != nullptr ? Used.Objs->TargetObjs() : nullptr;
  TObjs* master = Used.Objs != nullptr ? Used.Objs->MasterObjs() : nullptr;
  if (target == nullptr || target != Used.Objs) return;
  const bool column = Used.Kind == ObjKind::Field;
  const bool whole = Used.Kind == ObjKind::Table || Used.Kind == ObjKind::View;
  const std::string relation = column ? Used.GetRelationName() : std::string();
  auto uses = [&](const TPrcData& r) {
    if (whole) return r.ParamsUseRelation(Used.Name);
    return column ? r.ParamsUseColumn(relation, Used.Name) : r.ParamsUseDomain(Used.Name);
  };
  for (TSortedObjList* list : {&target->Procedures, &target->Functions}) {
    for (int i = 0; i < list->Count(); ++i) {
      TPrcData* t = AsProcedure(list->Objects(i));
      if (t == nullptr || !t->GetExists()) continue;
      TPrcData* m = master != nullptr ? AsProcedure(master->FindRoutine(*t, t->Name)) : nullptr;
      // Once a routine has taken the master's parameters, those are what the target has, so they
      // are the ones tested.
      if (!uses(t->ParamsFromMaster && m != nullptr ? *m : *t)) continue;
      // A routine the master lacks, or whose master parameters still use Used, cannot be freed by
      // an alter and is dropped.
      if (m == nullptr || uses(*m)) {
        t->DoDrop();
        continue;
      }
      // Only procedure and trigger callers are emptied here, and each one's CurrentSQL follows its
      // new empty text.
      for (int k = 0; k < t->UsedBy.Count(); ++k) {
        TDbObj* x = t->UsedBy[k]->Target;
        if (x == nullptr || !x->GetExists() || x->BodySQL == x->GetEmptyBody()) continue;
        if (x->Kind != ObjKind::Procedure && x->Kind != ObjKind::Trigger) continue;
        x->EmptyBody(true);
        x->CurrentSQL = x->GetCreateSQL();
      }
      if (TCustomSQLExec* exec = t->GetSQLExec())
        exec->AddComment(t->MakeComment("New parameters of " + t->Name + " before dropping " +
                                        (column ? relation + "." : std::string()) + Used.Name));
      DropViewsOver(*t);
      // The ALTER uses the master's parameters with the empty body; EmptyBody(false) then updates
      // BodySQL and the flags without emitting a second statement.
      t->AddStatement(m->GetAlterEmptySQL(), skProcedure, "", "", saEmptyBody, t->GetObjType(),
                      t->Name);
      t->EmptyBody(false);
      m->SetBodyEmptied(true);
      t->CurrentSQL = m->GetCreateEmptySQL();
      t->ParamsFromMaster = true;
    }
  }
  // Package headers can name Used too and are released after the routines.
  ReleasePackageHeaderUse(Used);
}

// Computed columns still pending on this routine are dropped and marked done, so they are not
// dropped twice.
void TPrcData::DropDependents() {
  TDbObj::DropDependents();
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    if (d->Pending && d->Target != nullptr && d->Target->Kind == ObjKind::Field &&
        d->Target->IsComputed()) {
      d->Target->DoDrop();
      d->Pending = false;
    }
  }
}

// The signature comes first: the tables and views the parameters name must exist before the
// routine's text can be accepted.
void TPrcData::CreatePrerequisites() {
  CreateSignaturePrerequisites();
  TDbObj::CreatePrerequisites();
  CreateViewPrerequisites(*this, "procedure");
}

void TPrcData::CreateSignaturePrerequisites() {
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  // Master side only. MakingSignature stops the recursion when a view being made here selects from
  // this same routine.
  if (master == nullptr || master != Objs || MakingSignature) return;
  MakingSignature = true;
  TCustomSQLExec* exec = GetSQLExec();
  auto make = [&](const TFldData* p) {
    if (p == nullptr || p->TypeOfRelation.empty()) return;
    const std::string relation = p->TypeOfRelation;
    if (TDbObj* v = master->FindView(relation)) {
      if (v->GetExists()) return;
      if (exec != nullptr)
        exec->AddComment(MakeComment("Create view: " + relation + " for " +
                                     (IsStoredFunction() ? "function: " : "procedure: ") + Name));
      v->DoCreate();
    } else if (TDbObj* t = master->FindTable(relation)) {
      if (!t->GetExists()) t->DoCreate();
      TDbObj* c = t->FindColumn(p->TypeOfColumn);
      if (c != nullptr && !c->GetExists()) c->DoCreate();
    }
  };
  for (const TColumnList* params : {&InputParams, &OutputParams})
    for (int i = 0; i < params->Count(); ++i)
      make(dynamic_cast<const TFldData*>(params->Objects(i)));
  make(GetReturnParam());
  MakingSignature = false;
}
