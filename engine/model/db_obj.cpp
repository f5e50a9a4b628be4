/*
 * Implements the behaviour shared by all schema objects in a comparison: quoting of names and
 * literals, mapping object kinds to statement codes, and the create and drop walks that emit
 * statements through the owning collection's SQL executor. Each dependency is a pair of records,
 * one in the dependent's DependsOn and one in the prerequisite's UsedBy, and each record has a
 * Pending flag that is cleared once that edge has been handled. DoCreate first runs
 * CreatePrerequisites, and DoDrop first runs DropDependents, so statements come out in dependency
 * order. A process-wide generation counter moves whenever records are added or removed, so indexes
 * built over them can tell they are stale.
 */
#include "engine/model/db_obj.h"

#include <atomic>

#include "engine/model/objs.h"
#include "engine/model/res_words.h"
#include "engine/script/sql_exec.h"

namespace {
// Read by DependencyGeneration; atomic, so concurrent increments are each counted.
std::atomic<std::uint64_t> dependencyGeneration{0};

// Decides whether a statement gets the owning relation's name as its parent name.
bool isColumnKind(const TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::Field;
}

// Removes from List every record whose Target is Obj, in one pass over the list.
void dropRecordsFor(TDependList& List, const TDbObj* Obj) {
  // Tracks whether anything matched, so a pass that removes nothing leaves the generation, and the
  // indexes keyed on it, unchanged.
  bool dropped = false;
  List.RemoveIf([&](TDependObj* d) {
    if (d->Target != Obj) return false;
    dropped = true;
    return true;
  });
  if (dropped) ++dependencyGeneration;
}
}  // namespace

std::uint64_t DependencyGeneration() {
  return dependencyGeneration;
}

void NoteDependenciesChanged() {
  ++dependencyGeneration;
}

// Builds the literal by doubling each single quote, so it's becomes 'it''s'; the reserve covers
// only the two outer quotes and the string grows past it when quotes are doubled.
std::string QuoteSQLString(const std::string& Text) {
  std::string out;
  out.reserve(Text.size() + 2);
  out += '\'';
  for (char c : Text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string QuoteIdentifier(const std::string& Text, TDatabaseType DatabaseType, int Dialect,
                            TIBSQLServerVersionType ServerVersion) {
  // Quoting applies only to InterBase in dialect 3; other products, other dialects and empty names
  // come back unchanged.
  if (DatabaseType != dbInterBase || Dialect != 3 || Text.empty()) return Text;
  // Whether the name needs quotes at all is decided per server version, so plain names stay bare.
  if (!NeedsQuoting(Text, ServerVersion)) return Text;
  // Inner double quotes are doubled so that a name can never end the identifier early.
  std::string out = "\"";
  for (char c : Text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

TDbObj::TDbObj(TObjs* AObjs) : Objs(AObjs) {}

// Clears the counterpart's back pointer only if it still points here, so a counterpart paired with
// another object keeps its link; then no other object keeps a record whose Target is this
// destroyed object.
TDbObj::~TDbObj() {
  if (Counterpart != nullptr && Counterpart->Counterpart == this)
    Counterpart->Counterpart = nullptr;
  UnlinkDependencies();
}

// For each record in UsedBy, the dependent's DependsOn holds a mirror record targeting this
// object, and for each record in DependsOn the prerequisite's UsedBy does; self-references are
// skipped because this object's own lists are cleared wholesale below.
void TDbObj::UnlinkDependencies() {
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    if (d != nullptr && d->Target != nullptr && d->Target != this)
      dropRecordsFor(d->Target->DependsOn, this);
  }
  for (int i = 0; i < DependsOn.Count(); ++i) {
    TDependObj* d = DependsOn[i];
    if (d != nullptr && d->Target != nullptr && d->Target != this)
      dropRecordsFor(d->Target->UsedBy, this);
  }
  // The generation moves whenever this object had any record, even if no mirror record was found
  // elsewhere.
  if (!UsedBy.Empty() || !DependsOn.Empty()) ++dependencyGeneration;
  UsedBy.Clear();
  DependsOn.Clear();
}

void TDbObj::SetName(const std::string& Text) {
  Name = Text;
  // Only a case-insensitive MSSQL collection folds the name, with ASCII arithmetic: Orders becomes
  // ORDERS, and bytes outside a to z stay as they are.
  if (Objs != nullptr && Objs->DatabaseType == dbMSSQL && !Objs->CaseSensitive())
    for (char& c : Name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

TDatabaseType TDbObj::GetDatabaseType() const {
  return Objs != nullptr ? Objs->DatabaseType : dbAbstract;
}

TCmpObjSetType TDbObj::GetCompareObjects() const {
  return Objs != nullptr ? Objs->CompareObjects : TCmpObjSetType::All();
}

TCustomSQLExec* TDbObj::GetSQLExec() const {
  return Objs != nullptr ? Objs->SQLExec : nullptr;
}

TIBServerOptions* TDbObj::GetIBServerOptions() const {
  return Objs != nullptr ? &Objs->IBServerOptions : nullptr;
}

TUpdateDescriptionType TDbObj::GetUpdateDescriptionMode() const {
  // Only InterBase collections read the configured mode; other products and objects without a
  // collection get udDescribe.
  if (GetDatabaseType() == dbInterBase && Objs != nullptr) {
    const TUpdateDescriptionType mode = Objs->IBServerOptions.IBCompareOptions.UpdateDescriptionMode;
    // Firebird 3 refuses system-table writes: the script shows what the executor runs there.
    if (mode == udSysTables && Objs->IBServerOptions.SQLServerVersion == st_FireBird_3x)
      return udComment;
    return mode;
  }
  return udDescribe;
}

// Records already handled (not Pending) are ignored, and a record pointing back at this object
// never counts.
bool TDbObj::HasMissingPrerequisite() const {
  for (int i = 0; i < DependsOn.Count(); ++i) {
    const TDependObj* d = DependsOn[i];
    if (d->Pending && d->Target != nullptr && d->Target != this && !d->Target->GetExists())
      return true;
  }
  return false;
}

// Each listed kind maps to a fixed statement object type, procedures splitting on
// IsStoredFunction; unlisted kinds go on to the constraint test, and anything else gives 0.
int TDbObj::GetObjType(bool Creating) const {
  switch (Kind) {
    case ObjKind::Domain:
      return 7;
    case ObjKind::Table:
      return 1;
    case ObjKind::Field:
      return 10;
    case ObjKind::View:
      return 8;
    case ObjKind::Index:
      return 6;
    case ObjKind::Procedure:
      return IsStoredFunction() ? 26 : 2;
    case ObjKind::Trigger:
      return 3;
    case ObjKind::Generator:
      return 9;
    case ObjKind::Exception:
      return 5;
    case ObjKind::ExtFunction:
      return 4;
    case ObjKind::Role:
      return 20;
    case ObjKind::Grant:
      return 21;
    case ObjKind::Rule:
      return 22;
    case ObjKind::Default:
      return 23;
    case ObjKind::Package:
      return 24;
    case ObjKind::Collation:
      return 25;
    default:
      break;
  }
  if (ObjKind::IsConstraint(Kind)) {
    switch (GetConstraintType()) {
      case CtrType::PrimaryKey:
        return 14;
      case CtrType::ForeignKey:
        return 15;
      case CtrType::Unique:
        return 16;
      case CtrType::Check:
        return 17;
      // Constraint type 5 gets a code only while creating; otherwise it gives 0 like an unknown
      // type.
      case 5:
        return Creating ? 19 : 0;
      default:
        return 0;
    }
  }
  return 0;
}

// Fields owned by a procedure are parameters and get their own codes, separate for stored
// functions; columns of tables and views and all other kinds use GetObjType.
int TDbObj::GetDescriptionObjType() const {
  if (Kind == ObjKind::Field) {
    TDbObj* owner = GetOwnerObject();
    if (owner != nullptr && owner->Kind == ObjKind::Procedure)
      return owner->IsStoredFunction() ? 27 : 11;
  }
  return GetObjType();
}

std::string TDbObj::GetStatementName() const {
  // Only constraints fall back to AltName; other kinds return Name even when it is empty.
  if (Name.empty() && ObjKind::IsConstraint(Kind)) return AltName;
  return Name;
}

// Returns nil without an executor, so callers test the result before touching it; StmtKind, Action
// and ObjType are narrowed to 8 bits, so values above 255 wrap.
TStatement* TDbObj::AddStatement(const std::string& Text, int StmtKind,
                                 const std::string& Terminator, const std::string& ParentName,
                                 int Action, int ObjType, const std::string& ObjName) const {
  TCustomSQLExec* exec = GetSQLExec();
  if (exec == nullptr) return nullptr;
  return exec->AddStatement(Text, static_cast<std::uint8_t>(StmtKind), Terminator, ParentName,
                            static_cast<std::uint8_t>(Action), static_cast<std::uint8_t>(ObjType),
                            ObjName);
}

void TDbObj::AddDescription(TDbObj* Obj) const {
  TCustomSQLExec* exec = GetSQLExec();
  // Does nothing without an executor or for a nil Obj.
  if (exec != nullptr && Obj != nullptr) exec->AddDescription(Obj);
}

std::string TDbObj::QuoteString(const std::string& Text) const {
  return QuoteSQLString(Text);
}

TDbObj* TDbObj::FindColumn(const std::string& ColumnName) const {
  // GetColumns is non-const, hence the cast; kinds without columns give nil.
  TColumnList* cols = const_cast<TDbObj*>(this)->GetColumns();
  return cols != nullptr ? cols->Find(ColumnName) : nullptr;
}

bool TDbObj::GetExists() const {
  return Exists;
}

void TDbObj::SetExists(bool Value) {
  Exists = Value;
  // The counterpart's field is set directly, so its own SetExists override does not run and
  // nothing beyond the pair is touched.
  if (Counterpart != nullptr) Counterpart->Exists = Value;
}

// Falls back in order: Owner.Name on Sybase when an owner is set, then Name, AltName and finally
// the create text; a Sybase object t owned by dbo shows as dbo.t.
std::string TDbObj::GetDisplayName() const {
  if (!Name.empty()) {
    if (GetDatabaseType() == dbSybase && !Owner.empty()) return Owner + "." + Name;
    return Name;
  }
  if (!AltName.empty()) return AltName;
  return GetCreateSQL();
}

std::string TDbObj::GetCreateSQL() const {
  return {};
}
std::string TDbObj::GetCreateSQL2() const {
  return GetCreateSQL();
}

void TDbObj::DoCreate() {
  // Prerequisites come first so that their statements precede this object's.
  CreatePrerequisites();
  if (!GetExists()) {
    if (Kind == ObjKind::Procedure) {
      AddStatement(GetRecreateSQL(), 8, "", "", 1, GetObjType(), Name);
    } else if (Kind == ObjKind::Trigger) {
      // A trigger remembers the body it was scripted with and clears Pending on its UsedBy
      // records.
      AddStatement(GetRecreateSQL(), 9, "", "", 1, 3, Name);
      SetScriptedBody(BodySQL);
      for (int i = 0; i < UsedBy.Count(); ++i) UsedBy[i]->Pending = false;
    } else {
      // Columns pass their relation name as parent, and a column statement gets ADD plus the
      // create text as its alter clause.
      TStatement* s = AddStatement(GetRecreateSQL(), 6, "",
                                   isColumnKind(this) ? GetRelationName() : "", 1,
                                   GetObjType(true), Name);
      if (s && s->ObjType == otColumn) s->AlterClause = "ADD " + GetCreateSQL();
      SetExists(true);
    }
    // Descriptions are scripted only when coDescription is compared: for a described column, or
    // for a procedure and each described input or output parameter.
    if (GetCompareObjects().Contains(coDescription)) {
      if (Kind == ObjKind::Field && !Description.empty()) AddDescription(this);
      if (Kind == ObjKind::Procedure) {
        if (!Description.empty()) AddDescription(this);
        for (TColumnList* params : {GetInputParams(), GetOutputParams()}) {
          if (params == nullptr) continue;
          for (int i = 0; i < params->Count(); ++i) {
            TDbObj* p = params->Objects(i);
            if (p != nullptr && !p->Description.empty()) AddDescription(p);
          }
        }
      }
    }
    // Marks the object existing on every branch, including procedures and triggers, which the
    // branches above do not mark.
    SetExists(true);
  }
  // Runs even when the object already existed and nothing was emitted.
  AfterCreate();
}

void TDbObj::DoDrop() {
  // An object already gone emits nothing, and AfterDrop is not called either.
  if (!GetExists()) return;
  if (Objs != nullptr) {
    // Target objects the master still has are kept whatever asks for their removal.
    TObjs* master = Objs->MasterObjs();
    if (master != nullptr) {
      if (Kind == ObjKind::Table && master->Tables.Contains(Name)) return;
      if (Kind == ObjKind::Generator && master->Generators.Contains(Name)) return;
    }
  }
  // Existence is tested again afterwards because a dependent's drop can reach this object through
  // a cycle of records and drop it first.
  DropDependents();
  if (GetExists()) {
    if (Kind == ObjKind::Table || Kind == ObjKind::View) {
      // Columns go with their table or view, so a later DoDrop on one of them returns at once
      // instead of emitting a second statement.
      if (TColumnList* cols = GetColumns())
        for (int i = 0; i < cols->Count(); ++i)
          if (TDbObj* c = cols->Objects(i)) c->SetExists(false);
    }
    TStatement* s = AddStatement(GetDropSQL(), 6, "", isColumnKind(this) ? GetRelationName() : "",
                                 3, GetObjType(), GetStatementName());
    // A column drop gets DROP plus the quoted name as its alter clause.
    if (s && s->ObjType == otColumn) s->AlterClause = "DROP " + QuoteName(Name);
    SetExists(false);
  }
  AfterDrop();
}

// Walks UsedBy and clears each pending dependent in the way of the drop, choosing the action by
// the dependent's kind; a pending record whose kind matches no branch keeps Pending set.
void TDbObj::DropDependents() {
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* d = UsedBy[i];
    TDbObj* t = d->Target;
    // A column's record for the relation it belongs to is cleared without action.
    if (isColumnKind(this) && d->Name == GetRelationName()) d->Pending = false;
    // Dependents missing or already gone need nothing.
    if (d->Pending && (t == nullptr || !t->GetExists())) d->Pending = false;
    if (!d->Pending) continue;
    if (t->Kind == ObjKind::Procedure) {
      if (t->BodySQL != t->GetEmptyBody()) t->EmptyBody(true);
      d->Pending = false;
    } else if (Kind == ObjKind::View && t->Kind == ObjKind::Field && t->IsComputed()) {
      t->DoDrop();
      d->Pending = false;
    } else if (t->Kind == ObjKind::View) {
      t->DoDrop();
      // The view is marked gone even if its DoDrop returned before dropping it.
      t->SetExists(false);
      d->Pending = false;
    } else if (t->Kind == ObjKind::Trigger) {
      // Emptying a trigger emits an alter statement only when its body is not already empty.
      if (t->BodySQL != t->GetEmptyBody()) {
        t->BodySQL = t->GetEmptyBody();
        AddStatement(t->GetAlterSQL(), 9, "", "", 4, 3, t->Name);
      }
      d->Pending = false;
    } else if (t->Kind == ObjKind::Grant) {
      t->SetExists(false);
      d->Pending = false;
    } else if (t->Kind == ObjKind::Package) {
      // A package body in the way goes; its header stays for its callers.
      t->EmptyBody(true);
      d->Pending = false;
    } else if (t->Kind == ObjKind::Domain) {
      t->ReleaseCheck();
      d->Pending = false;
    } else if (t->Kind == ObjKind::Check && Kind == ObjKind::View) {
      // A table check reading a view the script drops goes first; the constraint phase makes
      // the master's again.
      t->DoDrop();
      d->Pending = false;
    }
  }
  // A procedure being dropped also empties its own body, which releases all its prerequisites, and
  // then drops every existing dependent still pending that is not a field.
  if (Kind == ObjKind::Procedure) {
    if (BodySQL != GetEmptyBody()) {
      BodySQL = GetEmptyBody();
      // An emptied body needs nothing.
      for (int i = 0; i < DependsOn.Count(); ++i) DependsOn[i]->Pending = false;
    }
    for (int i = 0; i < UsedBy.Count(); ++i) {
      TDependObj* d = UsedBy[i];
      TDbObj* t = d->Target;
      if (d->Pending && t != nullptr && t->GetExists() && t->Kind != ObjKind::Field) {
        t->DoDrop();
        d->Pending = false;
      }
    }
  }
}

void TDbObj::AfterDrop() {}

// For each pending record with a target, the branches below pick an action by the target's kind;
// each later branch tests Pending, so a branch that clears it stops the rest for that record.
void TDbObj::CreatePrerequisites() {
  for (int i = 0; i < DependsOn.Count(); ++i) {
    TDependObj* d = DependsOn[i];
    TDbObj* t = d->Target;
    if (!d->Pending || t == nullptr) continue;

    // A table's record naming itself is skipped; any other table target is created.
    if (t->Kind == ObjKind::Table) {
      // A computed column creates its table without computed columns unless another prerequisite
      // is a computed column of that same table; the table's setting is restored afterwards.
      if (isColumnKind(this) && IsComputed()) {
        // Columns of T that this expression uses must be there too, computed ones included.
        bool usesComputed = false;
        for (int j = 0; j < DependsOn.Count(); ++j) {
          TDbObj* o = DependsOn[j]->Target;
          if (o != nullptr && o != this && o->Kind == ObjKind::Field && o->IsComputed() &&
              (o->GetOwnerObject() == t || o->GetRelationName() == t->Name))
            usesComputed = true;
        }
        const bool saved = t->GetOmitComputed();
        t->SetOmitComputed(!usesComputed);
        t->DoCreate();
        t->SetOmitComputed(saved);
      } else if (Kind != ObjKind::Table || t->Name != Name) {
        t->DoCreate();
      }
      d->Pending = false;
    }

    // A missing column of a table is created on its own.
    if (d->Pending && !t->GetExists() && t->Kind == ObjKind::Field) {
      TDbObj* owner = t->GetOwnerObject();
      if (owner != nullptr && owner->Kind == ObjKind::Table) {
        if (!t->GetExists()) t->DoCreate();
        d->Pending = false;
      }
    }
    if (d->Pending && !t->GetExists() && Kind == ObjKind::Trigger && t->Kind == ObjKind::View)
      t->DoCreate();
    // A table's record for one of its own columns is cleared without action.
    if (d->Pending && !t->GetExists() && Kind == ObjKind::Table && t->Kind == ObjKind::Field &&
        t->GetRelationName() == Name)
      d->Pending = false;
    // A missing procedure is created here with the empty body, after its signature's
    // prerequisites, unless the target lists it and it still exists there.
    if (d->Pending && !t->GetExists() && t->Kind == ObjKind::Procedure) {
      TObjs* target = Objs != nullptr ? Objs->TargetObjs() : nullptr;
      // One the target lists is left to the procedure phases, unless the script dropped it.
      const TDbObj* listed = target != nullptr ? target->FindRoutine(*t, t->Name) : nullptr;
      if (listed == nullptr || !listed->GetExists()) {
        t->CreateSignaturePrerequisites();
        // A view that its signature names and that selects from it made it on the way.
        if (!t->GetExists()) {
          AddStatement(t->GetCreateEmptySQL(), 8, "", "", 6, t->GetObjType(), t->Name);
          t->SetBodyEmptied(true);
          t->SetExists(true);
          // Described as the procedure phase describes what it creates.
          TCustomSQLExec* exec = GetSQLExec();
          if (exec != nullptr && GetCompareObjects().Contains(coDescription)) {
            if (!t->Description.empty()) exec->AddDescription(t);
            for (TColumnList* params : {t->GetInputParams(), t->GetOutputParams()})
              for (int k = 0; params != nullptr && k < params->Count(); ++k)
                if (TDbObj* p = params->Objects(k); p != nullptr && !p->Description.empty())
                  exec->AddDescription(p);
          }
        }
        d->Pending = false;
      }
    }
    if (d->Pending && !t->GetExists() && t->Kind == ObjKind::View) {
      // A view's record naming itself is not created again.
      if (!(Kind == ObjKind::View && t->Name == Name)) t->DoCreate();
      d->Pending = false;
    }
    // A packaged routine is called through the header: it must be there as the master has it.
    if (d->Pending && t->Kind == ObjKind::Package) t->DoCreate();
    // A sequence a computed column, view or check reads is made before them.
    if (d->Pending && !t->GetExists() && t->Kind == ObjKind::Generator) {
      // A created sequence is also described when it has a description and descriptions are
      // compared.
      t->DoCreate();
      if (!t->Description.empty() && GetCompareObjects().Contains(coDescription)) AddDescription(t);
      d->Pending = false;
    }
  }
}

void TDbObj::AfterCreate() {}

std::string TDbObj::GetRecreateSQL() const {
  return GetCreateSQL();
}

// Only the listed kinds have generic drop text; others give empty text. Column c of table T gives
// ALTER TABLE T DROP c, each name through QuoteName.
std::string TDbObj::GetDropSQL() const {
  const std::string n = QuoteName(Name);
  switch (Kind) {
    case ObjKind::Domain:
      return "DROP DOMAIN " + n;
    case ObjKind::Field:
      return "ALTER TABLE " + QuoteName(GetRelationName()) + " DROP " + n;
    case ObjKind::Index:
      return "DROP INDEX " + n;
    case ObjKind::Exception:
      return "DROP EXCEPTION " + n;
    case ObjKind::ExtFunction:
      return "DROP EXTERNAL FUNCTION " + n;
    default:
      return {};
  }
}

std::string TDbObj::GetAlterSQL() const {
  return "/* Alter <...> */";
}

std::string TDbObj::GetSourceSQL() const {
  // The snapshot taken before the comparison wins; without one the current create text is used.
  return SourceSQL.empty() ? GetCreateSQL() : SourceSQL;
}

std::string TDbObj::MakeComment(const std::string& Text) const {
  if (GetDatabaseType() == dbSybase) return "% " + Text;
  return "/* " + Text + " */";
}

std::string TDbObj::QuoteName(const std::string& Text) const {
  // Without a collection the name comes back unquoted.
  if (Objs == nullptr) return Text;
  return QuoteIdentifier(Text, Objs->DatabaseType, Objs->IBServerOptions.SQLDialect,
                         Objs->IBServerOptions.SQLServerVersion);
}

std::string TDbObj::GetFullName() const {
  return Name;
}

std::string TDependObj::GetDisplayName() const {
  // Falls back to the record's own Name when it has no target.
  return Target != nullptr ? Target->GetDisplayName() : Name;
}

TGntBase::TGntBase(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Grant;
}

// A field name narrows the edge: for a table or view target the named column becomes the target;
// for a table depending on a constraint or domain, an edge to the whole target is recorded first
// and then the named column of Obj becomes the dependent; for a procedure target the name is
// dropped. A field name left unresolved records nothing.
void AddDependency(TObjs* Objs, TDbObj* Obj, TDbObj* Target, int Line, int Column,
                   std::string FieldName) {
  if (Obj == nullptr || Target == nullptr) return;
  if (!FieldName.empty()) {
    if (Target->Kind == ObjKind::Table || Target->Kind == ObjKind::View) {
      if (TDbObj* col = Target->FindColumn(FieldName)) {
        Target = col;
        FieldName.clear();
      }
    } else if (Obj->Kind == ObjKind::Table &&
               (ObjKind::IsConstraint(Target->Kind) || Target->Kind == ObjKind::Domain)) {
      AddDependency(Objs, Obj, Target, Line, Column, "");
      if (TDbObj* col = Obj->FindColumn(FieldName)) {
        Obj = col;
        FieldName.clear();
      }
    } else if (Target->Kind == ObjKind::Procedure) {
      FieldName.clear();
    }
  }
  if (!FieldName.empty()) return;
  // At most one edge per dependent and target; a repeat call changes nothing.
  for (int i = 0; i < Obj->DependsOn.Count(); ++i)
    if (Obj->DependsOn[i]->Target == Target) return;

  ++dependencyGeneration;
  // The DependsOn record is keyed by the target's name and the UsedBy record by the dependent's;
  // both start Pending and keep the source position.
  auto pre = std::make_unique<TDependObj>(Objs);
  pre->Name = Target->Name;
  pre->Kind = Target->Kind;
  pre->Target = Target;
  pre->SourceColumn = Column;
  pre->SourceLine = Line;
  Obj->DependsOn.Add(Target->Name, std::move(pre));

  auto dep = std::make_unique<TDependObj>(Objs);
  dep->Name = Obj->Name;
  dep->Kind = Obj->Kind;
  dep->Target = Obj;
  dep->SourceColumn = Column;
  dep->SourceLine = Line;
  Target->UsedBy.Add(Obj->Name, std::move(dep));
}
