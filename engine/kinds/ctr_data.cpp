/*
 * Builds the SQL for table constraints and orders their drops and creations during a comparison.
 * RenderConstraintText assembles the clause after ADD, quoted or not, and the create text, display
 * name and full name all derive from it. The ODS of the target collection, or of the constraint's
 * own collection when there is no target, decides whether referential actions are written.
 * DropConstraints walks target constraints last to first and drops those whose create text differs
 * from their counterpart's. CreateConstraints then adds missing master constraints by type:
 * primary key, unique, foreign key, check.
 */
#include "engine/kinds/ctr_data.h"

#include <vector>

#include "engine/kinds/kind_index.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

constexpr const char* kCrLf = "\r\n";

// Maps a stored rule code to its SQL words; any code outside 1 to 4 gives an empty string, and the
// only caller skips code 0 before asking.
const char* RuleWord(int Rule) {
  switch (Rule) {
    case 1:
      return "RESTRICT";
    case 2:
      return "CASCADE";
    case 3:
      return "SET DEFAULT";
    case 4:
      return "SET NULL";
    default:
      return "";
  }
}

// The compare kind a constraint type belongs to.
TCmpObjType CompareKindOf(int Type) {
  switch (Type) {
    case CtrType::PrimaryKey:
      return coPrimaryKey;
    case CtrType::Unique:
      return coUnique;
    case CtrType::ForeignKey:
      return coForeignKey;
    default:
      return coCheck;  // checks and the other products' types
  }
}

std::vector<TCtrData*> ConstraintsOf(TObjs* Objs) {
  std::vector<TCtrData*> out;
  if (!Objs) return out;
  for (int i = 0; i < Objs->Constraints.Count(); ++i)
    if (auto* c = dynamic_cast<TCtrData*>(Objs->Constraints[i])) out.push_back(c);
  return out;
}

}  // namespace

// Starts as a foreign key but with the generic constraint Kind rather than ObjKind::ForeignKey;
// only SetCtrType pairs the two.
TCtrData::TCtrData(TObjs* AObjs) : TDbObj(AObjs) {
  CtrType = CtrType::ForeignKey;
  Kind = ObjKind::Constraint;
}

// CtrType keeps the raw value narrowed to a byte; codes 5 and 7 get their own Kind values, and any
// other unlisted code gets the generic one.
void TCtrData::SetCtrType(int Value) {
  CtrType = static_cast<std::uint8_t>(Value);
  switch (Value) {
    case CtrType::PrimaryKey:
      Kind = ObjKind::PrimaryKey;
      break;
    case CtrType::Unique:
      Kind = ObjKind::Unique;
      break;
    case CtrType::ForeignKey:
      Kind = ObjKind::ForeignKey;
      break;
    case CtrType::Check:
      Kind = ObjKind::Check;
      break;
    case 5:
      Kind = ObjKind::Constraint5;
      break;
    case 7:
      Kind = ObjKind::Constraint7;
      break;
    default:
      Kind = ObjKind::Constraint;
      break;
  }
}

std::string TCtrData::RenderConstraintText(bool Quote) const {
  auto q = [&](const std::string& s) { return Quote ? QuoteName(s) : s; };
  auto list = [&](const std::vector<std::string>& cols) {
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) {
      if (i) out += ", ";
      out += q(cols[i]);
    }
    return out;
  };
  auto indexClause = [&]() -> std::string {
    // With no index name no USING clause is written; otherwise it starts on a new line, with DESC
    // when the index is descending.
    if (IndexName.empty()) return {};
    return std::string(kCrLf) + (IndexDescending ? "USING DESC INDEX " : "USING INDEX ") +
           q(IndexName);
  };

  std::string s;
  if (!Name.empty()) s += "CONSTRAINT " + q(Name) + " ";
  switch (CtrType) {
    case CtrType::ForeignKey: {
      s += "FOREIGN KEY (" + list(KeyColumns) + ") REFERENCES " + q(RefTable);
      if (!RefColumns.empty()) s += " (" + list(RefColumns) + ")";
      // ODS 8 and older servers know no referential actions.
      int ods = 0;
      // The ODS comes from the target collection when there is one, else from the constraint's
      // own; it stays 0 when Objs is null.
      if (Objs) {
        TObjs* target = Objs->TargetObjs();
        ods = (target ? target : Objs)->IBServerOptions.DatabaseOptions.ODSMajorVersion;
      }
      // Example: ODS 8 leaves out ON UPDATE and ON DELETE, while ODS 10 or an unknown 0 keeps
      // them.
      if (!(ods >= 1 && ods <= 8)) {
        if (UpdateRule != 0) s += std::string(" ON UPDATE ") + RuleWord(UpdateRule);
        if (DeleteRule != 0) s += std::string(" ON DELETE ") + RuleWord(DeleteRule);
      }
      s += indexClause();
      if (CheckOnCommit) s += " CHECK ON COMMIT";
      break;
    }
    case CtrType::Check:
      s += "CHECK" + BodySQL;
      break;
    case CtrType::PrimaryKey:
      s += "PRIMARY KEY (" + list(KeyColumns) + ")" + indexClause();
      break;
    case CtrType::Unique:
      s += "UNIQUE (" + list(KeyColumns) + ")" + indexClause();
      break;
    default:
      break;
  }
  if (Deferred) s += std::string(kCrLf) + "DEFERRABLE INITIALLY DEFERRED";
  return s;
}

std::string TCtrData::RenderCreateSQL(bool Quote) const {
  return "ALTER TABLE " + (Quote ? QuoteName(TableName) : TableName) + " ADD " +
         RenderConstraintText(Quote);
}

std::string TCtrData::GetConstraintText() const {
  return RenderConstraintText(true);
}

std::string TCtrData::GetCreateSQL() const {
  return RenderCreateSQL(true);
}

std::string TCtrData::GetDropSQL() const {
  if (!Name.empty())
    return "ALTER TABLE " + QuoteName(TableName) + " DROP CONSTRAINT " + QuoteName(Name);
  if (!AltName.empty())
    return "ALTER TABLE " + QuoteName(TableName) + " DROP CONSTRAINT " + QuoteName(AltName);
  // The catalog delete matches on table name and constraint type alone, since there is no
  // constraint name to narrow it.
  if (CtrType == CtrType::PrimaryKey)
    return std::string("Delete from Rdb$Relation_Constraints") + kCrLf +
           "where Rdb$Relation_Name = " + QuoteSQLString(TableName) + kCrLf +
           "and Rdb$Constraint_Type = " + "'PRIMARY KEY'";
  // Any other constraint that has neither name gets an empty drop text.
  return {};
}

std::string TCtrData::GetDisplayName() const {
  if (!Name.empty()) return Name;
  if (!AltName.empty()) return AltName;
  return GetCreateSQL();
}

std::string TCtrData::GetFullName() const {
  if (!Name.empty()) return TDbObj::GetFullName();
  return RenderCreateSQL(false);
}

void TCtrData::CreatePrerequisites() {
  // Only tables and columns are created here. A view's column instead brings its whole view,
  // created only if missing; every other dependency is left alone.
  for (int i = 0; i < DependsOn.Count(); ++i) {
    TDependObj* dep = DependsOn[i];
    if (!dep || !dep->Target) continue;
    // A view's column comes with its view, never by ALTER TABLE.
    if (TDbObj* owner = dep->Target->GetOwnerObject();
        dep->Target->Kind == ObjKind::Field && owner != nullptr && owner->Kind == ObjKind::View) {
      if (!owner->GetExists()) owner->DoCreate();
      continue;
    }
    if (dep->Target->Kind == ObjKind::Table || dep->Target->Kind == ObjKind::Field)
      dep->Target->DoCreate();
  }
}

void TCtrData::DropDependents() {
  if (CtrType == CtrType::PrimaryKey || CtrType == CtrType::Unique) {
    // The reconnect is added for every primary or unique key, even when no foreign key references
    // it.
    if (TCustomSQLExec* exec = GetSQLExec()) exec->AddReconnect();
    for (int i = 0; i < UsedBy.Count(); ++i) {
      TDependObj* dep = UsedBy[i];
      if (dep && dep->Target && dep->Target->Kind == ObjKind::ForeignKey) dep->Target->DoDrop();
    }
  }
  // Routines and triggers whose plans name the key's index let go of it first.
  TDbObj::DropDependents();
}

void DropConstraints(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (!Ctx.Has(coPrimaryKey) && !Ctx.Has(coForeignKey) && !Ctx.Has(coUnique) && !Ctx.Has(coCheck) &&
      !Ctx.Has(coCtrDefault))
    return;
  const std::vector<TCtrData*> targets = ConstraintsOf(Ctx.Target);
  // Walked in reverse list order. A constraint is kept when its counterpart renders the same
  // create text, and it is skipped when it no longer exists in the target.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    TCtrData* t = *it;
    if (!Ctx.Has(CompareKindOf(t->CtrType))) continue;
    // Example: a foreign key whose master twin adds ON DELETE CASCADE renders a different
    // statement, so it is dropped here and left for CreateConstraints to create again.
    if (t->Counterpart && t->Counterpart->GetCreateSQL() == t->GetCreateSQL()) continue;
    if (!t->GetExists()) continue;
    t->DoDrop();
    if ((t->CtrType == CtrType::PrimaryKey || t->CtrType == CtrType::ForeignKey) && Ctx.Exec)
      Ctx.Exec->AddReconnect();
  }
}

void CreateConstraints(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  const std::vector<TCtrData*> masters = ConstraintsOf(Ctx.Master);
  // Creates one type's missing master constraints. The heading, and for foreign keys a reconnect,
  // is written only before the first one created; the result tells whether any was created.
  auto group = [&](int Type, TCmpObjType Needs, const char* Heading, bool Reconnect) {
    if (!Ctx.Has(Needs)) return false;
    bool any = false;
    for (TCtrData* m : masters) {
      if (m->CtrType != Type || m->GetExists()) continue;
      if (!any) {
        Ctx.Comment(Heading);
        if (Reconnect && Ctx.Exec) Ctx.Exec->AddReconnect();
      }
      any = true;
      m->DoCreate();
    }
    return any;
  };
  group(CtrType::PrimaryKey, coPrimaryKey, "/* Create Primary Key... */", false);
  group(CtrType::Unique, coUnique, "/* Create Unique... */", false);
  group(CtrType::ForeignKey, coForeignKey, "/* Create Foreign Key... */", true);
  // Only the check group ends with a blank line, and only when it wrote something.
  if (group(CtrType::Check, coCheck, "/* Create Check... */", false)) Ctx.Comment(kCrLf);
}
