/*
 * Builds the script steps that create, alter, drop and rebuild domains. AlterDomain compares a
 * master domain with its target counterpart attribute by attribute: type or length, character set
 * and collation, BLOB sub-type and segment, check, default and nullability. By server version, and
 * by whether the target refuses system-table updates, each difference becomes DDL, a direct
 * RDB$FIELDS update, a not-done note or a full rebuild through a scratch domain. A check that
 * reads objects not yet created is held back through CheckWaits and added later by
 * AddWaitingDomainChecks. DropDomains drops unpaired target domains and recreates the views marked
 * for it.
 */
#include "engine/kinds/dmn_data.h"

#include <utility>
#include <vector>

#include "engine/base/text.h"
#include "engine/kinds/column_change.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/type_rules.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

constexpr const char* kCrLf = "\r\n";

// Every statement of a domain change is an alter statement of that domain.
TStatement* AddDomainAlter(const TDmnData& D, const std::string& Text) {
  return D.AddStatement(Text, skStatement, "", "", saAlter, otDomain, D.Name);
}

// A domain's new type is a new record layout for every table with a column on it.
void AddDomainTypeAlter(const TDmnData& D, const std::string& Text) {
  if (TStatement* s = AddDomainAlter(D, Text)) s->ChangesLayout = true;
}


// What no DDL of such a server can change in a domain is named in the script and counts as a
// difference.
void UnsupportedDomainChange(const TCompareContext& Ctx, const TDmnData& M,
                             const std::string& What) {
  // The comment names the domain and the part refused, such as a collation change; it is marked
  // NotDone with no parent name.
  Ctx.NotDone(M.MakeComment("Alter Domain: " + M.QuoteName(M.Name) + " - " + What +
                            " not supported by the target server"),
              otDomain, "", M.Name);
}

// Whether ALTER DOMAIN cannot bring T to M's definition and the domain must be rebuilt: a
// shorter string, a BLOB against anything else or with another sub-type or segment size, a
// narrowing type change, a NUMERIC or DECIMAL change the server refuses in place, another
// collation, or any type change of a string domain with its own collation: ALTER DOMAIN ... TYPE
// puts the domain back on its character set's collation and takes no COLLATE clause.
bool NeedsRebuild(const TCompareContext& Ctx, const TFldData& mf, const TFldData& tf) {
  const bool mBlob = mf.TypeCode == FldType::Blob, tBlob = tf.TypeCode == FldType::Blob;
  if (mBlob != tBlob) return true;
  // Example: two BLOBs with sub-types 0 and 1 rebuild. An empty master character set against a
  // target NONE is not counted as a difference here.
  if (mBlob)
    return mf.SubType != tf.SubType || mf.SegmentLength != tf.SegmentLength ||
           (Ctx.Options.FldCharsetCompare && mf.CharSet != tf.CharSet &&
            (!mf.CharSet.empty() || tf.CharSet != "NONE"));
  // Example: a master VARCHAR(20) against a target VARCHAR(30) gives 20 < 30 and rebuilds, while
  // growing from 30 to 40 passes this test.
  if (IsStringType(mf.TypeCode) && IsStringType(tf.TypeCode) && mf.CharLength < tf.CharLength)
    return true;
  if (const TTypeChange type = DecideTypeChange(mf, tf);
      type.Differs && (type.Order < 0 || type.ScaleRefusedInPlace))
    return true;
  if (Ctx.Options.FldCharsetCompare && IsStringType(mf.TypeCode) && !mf.Collation.empty() &&
      mf.GetTypeText() != tf.GetTypeText())
    return true;
  return Ctx.Options.FldCharsetCompare && mf.Collation != tf.Collation && IsStringType(mf.TypeCode);
}

// Target columns typed by domain T.
std::vector<std::pair<TTblData*, TFldData*>> ColumnsOfDomain(const TCompareContext& Ctx,
                                                             const TDmnData& T) {
  // Columns of tables that do not exist, columns that do not exist and computed columns are left
  // out, even when their DomainName matches.
  std::vector<std::pair<TTblData*, TFldData*>> out;
  if (!Ctx.Target) return out;
  for (int i = 0; i < Ctx.Target->Tables.Count(); ++i) {
    auto* t = dynamic_cast<TTblData*>(Ctx.Target->Tables[i]);
    if (!t || !t->GetExists()) continue;
    for (int c = 0; c < t->Columns.Count(); ++c) {
      TFldData* f = t->Column(c);
      if (f && f->GetExists() && !f->IsComputed() && f->DomainName == T.Name)
        out.emplace_back(t, f);
    }
  }
  return out;
}

// Brings T to M's definition when no ALTER DOMAIN can: a new domain IBCTEMP with the master
// type, every column of T rebuilt onto it through the guarded column rebuild (a value that does
// not fit stops that column's copy with its data kept), the old domain dropped and the new one
// renamed, then its default, check and NOT NULL. Each step after the first runs only when the
// one before succeeded.
void RebuildDomain(const TCompareContext& Ctx, TDmnData& M, TDmnData& T) {
  const TFldData& mf = *M.FieldDef;
  const TFldData& tf = *T.FieldDef;
  const std::string q = M.QuoteName(M.Name);
  // T's dependents are dropped and ReleaseParameterUse runs before the scratch domain is created,
  // ahead of the DROP DOMAIN further down.
  T.DropDependents();
  ReleaseParameterUse(T);
  Ctx.Comment(
      M.MakeComment("Alter Domain: " + q + " (rebuild through " + kScratchColumn + ")..."));
  // The scratch definition is the master field with no name, nullable, and with no default or
  // check; the renamed domain receives those at the end, once the columns have moved.
  TFldData scratch(Ctx.Master ? Ctx.Master : M.Objs);
  scratch.CopyFrom(mf);
  scratch.Dimensions = mf.Dimensions;
  scratch.Name.clear();
  scratch.Nullable = true;
  scratch.DefaultSource.clear();
  scratch.CheckSource.clear();
  AddDomainAlter(M,
                 std::string("CREATE DOMAIN ") + kScratchColumn + " AS " + scratch.GetCreateSQL());
  for (auto [table, column] : ColumnsOfDomain(Ctx, T)) {
    // The column keeps its own attributes; only its domain changes.
    std::vector<std::string> after;
    const std::string qt = table->QuoteName(table->Name), qc = table->QuoteName(column->Name);
    const std::string def = column->GetDefaultText();
    // Example: a column with DEFAULT 0 on a domain whose default is 1 gets SET DEFAULT 0 back
    // after its rebuild.
    if (!def.empty() && def != tf.GetDefaultText())
      after.push_back("ALTER TABLE " + qt + " ALTER COLUMN " + qc + " SET DEFAULT " + def);
    // A column that is NOT NULL on its own, on a nullable domain, keeps that flag. A column that
    // is NOT NULL only through its domain gets no statement here.
    if (!column->Nullable && tf.Nullable)
      after.push_back("ALTER TABLE " + qt + " ALTER " + qc + " SET NOT NULL");
    // The paired master table supplies the master column to the rebuild and has its positions and
    // dependent views flagged; an unpaired table passes null.
    auto* mt = dynamic_cast<TTblData*>(table->Counterpart);
    TFldData* mc = mt ? mt->FindField(column->Name) : nullptr;
    RebuildColumnOnto(Ctx, *table, *column, kScratchColumn, after, true, mc);
    if (mt) {
      mt->SetPositionsChanged(true);
      mt->MarkDependentViews();
    }
  }
  const auto chained = [&](const std::string& Text) {
    if (TStatement* s = M.AddStatement(Text, skStatement, "", "", saAlter, otDomain, M.Name))
      s->RequiresPrevious = true;
  };
  // The old domain is dropped first so that the scratch domain can take its name.
  chained("DROP DOMAIN " + q);
  chained(std::string("ALTER DOMAIN ") + kScratchColumn + " TO " + q);
  if (!mf.GetDefaultText().empty())
    chained("ALTER DOMAIN " + q + " SET DEFAULT " + mf.GetDefaultText());
  // A check that reads objects which do not exist yet is left to AddWaitingDomainChecks through
  // CheckWaits instead of being chained here.
  if (M.CheckUsesMissing())
    M.CheckWaits = true;
  else if (!mf.CheckSource.empty())
    chained("ALTER DOMAIN " + q + " ADD CHECK" + mf.CheckSource);
  if (!mf.Nullable) chained("ALTER DOMAIN " + q + " SET NOT NULL");
  // The dropped domain took its description along.
  if (Ctx.Has(coDescription) && Ctx.Exec && !M.Description.empty() &&
      M.Description == T.Description)
    Ctx.Exec->AddDescription(&M);
}

// The catalog number of a date/time type code (dialect-3 meaning).
int CatalogDateTimeType(int Code) {
  // Example: Date gives 12 and Time 13; every other code gives 35.
  if (Code == FldType::Date) return 12;
  if (Code == FldType::Time) return 13;
  return 35;
}

// BLOB to BLOB, or equal type texts, writes nothing and keeps the dependents. Otherwise the
// dependents go before ALTER DOMAIN ... TYPE, which is flagged as a layout change.
void TypeChange(const TDmnData& M, TDmnData& T) {
  const TFldData& mf = *M.FieldDef;
  const TFldData& tf = *T.FieldDef;
  if (mf.TypeCode == FldType::Blob && tf.TypeCode == FldType::Blob) return;
  // Only a change that is written takes the dependents away.
  if (mf.GetTypeText() == tf.GetTypeText()) return;
  T.DropDependents();
  AddDomainTypeAlter(M, "ALTER DOMAIN " + M.QuoteName(M.Name) + " TYPE " + mf.GetTypeText());
}

// Writes both the byte length and the character length straight into RDB$FIELDS, matched by domain
// name. AlterDomain uses it on old servers, and when conversion is allowed on a target that takes
// catalog updates.
void LengthUpdate(const TDmnData& M) {
  const TFldData& mf = *M.FieldDef;
  AddDomainAlter(M, "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(mf.ByteLength) +
                        ", " + "RDB$CHARACTER_LENGTH=" + std::to_string(mf.CharLength) + kCrLf +
                        "  WHERE RDB$FIELD_NAME=" + QuoteSQLString(M.Name));
}

// Date/time codes are rewritten only in dialect 3. A NUMERIC or DECIMAL pair gets scale and
// precision rows, each with its own comment; any other type change writes nothing. Example: a
// master scale of 2 writes RDB$FIELD_SCALE = -2.
void OldServerTypeUpdate(const TCompareContext& Ctx, const TDmnData& M, const TDmnData& T) {
  const TFldData& mf = *M.FieldDef;
  const TFldData& tf = *T.FieldDef;
  const std::string where =
      std::string(kCrLf) + "  WHERE RDB$FIELD_NAME = " + QuoteSQLString(M.Name);
  const std::string q = M.QuoteName(M.Name);
  if (IsDateTime(mf.TypeCode) && IsDateTime(tf.TypeCode) && Ctx.SQLDialect == 3) {
    AddDomainAlter(M, "UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=" +
                          std::to_string(CatalogDateTimeType(mf.TypeCode)) + where);
  }
  if (IsNumericDecimal(mf.TypeCode) && IsNumericDecimal(tf.TypeCode)) {
    if (mf.Scale != tf.Scale) {
      Ctx.Comment(M.MakeComment("Alter Domain: " + q + " - scale conversion"));
      AddDomainAlter(
          M, "UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-mf.Scale) + where);
    }
    if (mf.Precision != tf.Precision) {
      Ctx.Comment(M.MakeComment("Alter Domain: " + q + " - precision conversion"));
      AddDomainAlter(
          M, "UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(mf.Precision) + where);
    }
  }
}

// Old servers cannot alter a check or default in place: let the server build it on a scratch
// domain with the master definition and copy it over.
std::string ScratchDomainCreateSQL(const TDmnData& M) {
  return "CREATE DOMAIN " + M.QuoteName(kScratchDomain) + " AS " + M.FieldDef->GetCreateSQL();
}

// Runs three statements in order: create the scratch domain, copy its validation source and BLR
// onto the master's name, then drop it. The CREATE fails if a domain with the scratch name already
// exists.
void OldServerCheckCopy(const TCompareContext& Ctx, const TDmnData& M) {
  Ctx.Comment(M.MakeComment("Alter Domain: " + M.QuoteName(M.Name) + " - Check(...)"));
  AddDomainAlter(M, ScratchDomainCreateSQL(M));
  AddDomainAlter(M, std::string("Update RDB$Fields set Rdb$Validation_Source =") + kCrLf +
                        "(Select Rdb$Validation_Source from Rdb$Fields where "
                        "Rdb$Field_Name=" + QuoteSQLString(kScratchDomain) + ")," +
                        kCrLf + "Rdb$Validation_BLR =" + kCrLf +
                        "(Select Rdb$Validation_BLR from Rdb$Fields where "
                        "Rdb$Field_Name=" + QuoteSQLString(kScratchDomain) + ")" +
                        kCrLf + "where RDB$FIELD_NAME=" + QuoteSQLString(M.Name));
  AddDomainAlter(M, std::string("DROP DOMAIN ") + kScratchDomain);
}

// Copies the default source and value by the same three steps as the check copy, without a heading
// comment.
void OldServerDefaultCopy(const TDmnData& M) {
  AddDomainAlter(M, ScratchDomainCreateSQL(M));
  AddDomainAlter(M, std::string("Update RDB$Fields set Rdb$Default_Source =") + kCrLf +
                        "(Select Rdb$Default_Source from Rdb$Fields where "
                        "Rdb$Field_Name=" + QuoteSQLString(kScratchDomain) + ")," +
                        kCrLf + "Rdb$Default_Value =" + kCrLf +
                        "(Select Rdb$Default_Value from Rdb$Fields where "
                        "Rdb$Field_Name=" + QuoteSQLString(kScratchDomain) + ")" +
                        kCrLf + "where RDB$FIELD_NAME=" + QuoteSQLString(M.Name));
  AddDomainAlter(M, std::string("DROP DOMAIN ") + kScratchDomain);
}

std::vector<TDmnData*> DomainsOf(TObjs* Objs) {
  std::vector<TDmnData*> out;
  if (!Objs) return out;
  for (int i = 0; i < Objs->Domains.Count(); ++i)
    if (auto* d = dynamic_cast<TDmnData*>(Objs->Domains[i])) out.push_back(d);
  return out;
}

}  // namespace

// Each domain owns its field definition, created on the same collection.
TDmnData::TDmnData(TObjs* AObjs) : TDbObj(AObjs), FieldDef(std::make_unique<TFldData>(AObjs)) {
  Kind = ObjKind::Domain;
}

TDmnData::~TDmnData() = default;

std::string TDmnData::GetCreateSQL() const {
  // While the check waits, the domain is created from a copy of its field with CheckSource
  // cleared; AddWaitingDomainChecks adds the check later.
  if (!CheckWaits) return "CREATE DOMAIN " + QuoteName(Name) + " AS " + FieldDef->GetCreateSQL();
  TFldData def(Objs);
  def.CopyFrom(*FieldDef);
  def.Dimensions = FieldDef->Dimensions;
  def.Name = FieldDef->Name;
  def.CheckSource.clear();
  return "CREATE DOMAIN " + QuoteName(Name) + " AS " + def.GetCreateSQL();
}

bool TDmnData::HasCheck() const {
  // A check made only of blanks counts as none.
  return !orbelo_text::TrimBlanks(FieldDef->CheckSource).empty();
}

bool TDmnData::CheckUsesMissing() const {
  if (!HasCheck()) return false;
  for (int i = 0; i < DependsOn.Count(); ++i) {
    // Only dependencies that are not domains count; missing domains are created by
    // CreatePrerequisites instead.
    const TDbObj* t = DependsOn[i]->Target;
    if (t != nullptr && t->Kind != ObjKind::Domain && !t->GetExists()) return true;
  }
  return false;
}

void TDmnData::CreatePrerequisites() {
  // When the check must wait, its dependencies that are not domains are taken out of Pending
  // before the base step runs. Domain dependencies still pending afterwards are created below.
  if (CheckUsesMissing()) {
    CheckWaits = true;
    for (int i = 0; i < DependsOn.Count(); ++i)
      if (DependsOn[i]->Target && DependsOn[i]->Target->Kind != ObjKind::Domain)
        DependsOn[i]->Pending = false;
  }
  TDbObj::CreatePrerequisites();
  for (int i = 0; i < DependsOn.Count(); ++i) {
    TDependObj* dep = DependsOn[i];
    if (dep && dep->Pending && dep->Target && dep->Target->Kind == ObjKind::Domain) {
      dep->Target->DoCreate();
      dep->Pending = false;
    }
  }
}

void TDmnData::ReleaseCheck() {
  // Acts only on an existing domain with a real check. The check is dropped and cleared in the
  // model, and a master twin that has a check is then held for AddWaitingDomainChecks.
  if (!GetExists() || !HasCheck()) return;
  AddStatement("ALTER DOMAIN " + QuoteName(Name) + " DROP CONSTRAINT", skStatement, "", "",
               saAlter, otDomain, Name);
  FieldDef->CheckSource.clear();
  if (auto* m = dynamic_cast<TDmnData*>(Counterpart); m != nullptr && m->HasCheck())
    m->CheckWaits = true;
}

void AddWaitingDomainChecks(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool first = true;
  for (TDmnData* m : DomainsOf(Ctx.Master)) {
    // Each flag is reset as it is taken, so a waiting check is added once for each time it was
    // flagged.
    if (!m->CheckWaits || !m->GetExists()) continue;
    m->CheckWaits = false;
    auto* t = dynamic_cast<TDmnData*>(m->Counterpart);
    // A paired domain whose check the target still holds as the master's needs nothing.
    if (t != nullptr && t->FieldDef->CheckSource == m->FieldDef->CheckSource) continue;
    if (first) Ctx.Comment("/* Domain checks that waited for what they read... */");
    first = false;
    AddDomainAlter(*m, "ALTER DOMAIN " + m->QuoteName(m->Name) + " ADD CHECK" +
                           m->FieldDef->CheckSource);
    // The target model is updated to hold the check just added.
    if (t != nullptr) t->FieldDef->CheckSource = m->FieldDef->CheckSource;
  }
}

void TDmnData::DropDependents() {
  // After the base drop, pending domains and views on this domain are dropped, and columns on it
  // drop their own dependents. Each handled dependency leaves Pending, so a second call does not
  // repeat it.
  TDbObj::DropDependents();
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* dep = UsedBy[i];
    if (!dep || !dep->Pending || !dep->Target) continue;
    TDbObj* t = dep->Target;
    if (t->Kind == ObjKind::Domain || t->Kind == ObjKind::View) {
      t->DoDrop();
      dep->Pending = false;
    } else if (t->Kind == ObjKind::Field) {
      t->DropDependents();
      dep->Pending = false;
    }
  }
}

void CreateDomains(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool first = true;
  for (TDmnData* m : DomainsOf(Ctx.Master)) {
    if (m->Counterpart || m->GetExists()) continue;
    if (first) Ctx.Comment("/* Create Domains... */");
    first = false;
    m->DoCreate();
    if (Ctx.Has(coDescription) && Ctx.Exec) {
      // The field's description and the domain's each trigger their own AddDescription call, so a
      // domain that has both gets two calls.
      if (!m->FieldDef->Description.empty()) Ctx.Exec->AddDescription(m);
      if (!m->Description.empty()) Ctx.Exec->AddDescription(m);
    }
  }
}

void AlterDomains(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  for (TDmnData* m : DomainsOf(Ctx.Master)) {
    auto* t = dynamic_cast<TDmnData*>(m->Counterpart);
    if (!t) continue;
    AlterDomain(Ctx, *m, *t);
    if (Ctx.Has(coDescription) && Ctx.Exec && m->Description != t->Description)
      Ctx.Exec->AddDescription(m);
  }
}

void AlterDomain(const TCompareContext& Ctx, TDmnData& M, TDmnData& T) {
  const TFldData& mf = *M.FieldDef;
  const TFldData& tf = *T.FieldDef;
  const TIBSQLServerVersionType version = Ctx.Version;
  const std::string q = M.QuoteName(M.Name);
  const std::string nameLit = QuoteSQLString(M.Name);

  // The guarded rebuild keeps every row or stops: it needs no permission to convert.
  if (Ctx.RefusesSystemTableUpdates() && NeedsRebuild(Ctx, mf, tf)) {
    RebuildDomain(Ctx, M, T);
    return;
  }

  // A length-only change needs the same string type with a different character length. Example:
  // VARCHAR(10) to VARCHAR(20) takes the else branch, while CHAR to VARCHAR takes the first.
  const bool lengthOnly =
      mf.CharLength != tf.CharLength && IsStringType(mf.TypeCode) && tf.TypeCode == mf.TypeCode;
  if (!lengthOnly) {
    // For any other change to the definition text, old servers drop dependents and write catalog
    // updates, and newer ones go through TypeChange.
    if (mf.GetDefinitionText() != tf.GetDefinitionText()) {
      if (version < st_InterBase_6x) {
        T.DropDependents();
        OldServerTypeUpdate(Ctx, M, T);
      } else {
        TypeChange(M, T);
      }
    }
  } else {
    // Dependents are kept only when a newer server on a DDL-only target would shrink the string,
    // which is the case named not done below.
    if (version < st_InterBase_6x || !Ctx.RefusesSystemTableUpdates() ||
        mf.CharLength >= tf.CharLength)
      T.DropDependents();
    // Example on a newer server that takes catalog updates: going from 30 to 20 writes the length
    // rows with AllowDataTypeConversion, and otherwise an ALTER DOMAIN TYPE.
    if (version < st_InterBase_6x)
      LengthUpdate(M);
    else if (mf.CharLength >= tf.CharLength)
      TypeChange(M, T);
    else if (Ctx.RefusesSystemTableUpdates())
      Ctx.NotDone(M.MakeComment(std::string("String-length truncation not supported:") + kCrLf +
                                "ALTER DOMAIN " + q + " TYPE " + mf.GetTypeText()),
                  otDomain, "", M.Name);
    else if (Ctx.Options.AllowDataTypeConversion)
      LengthUpdate(M);
    else
      TypeChange(M, T);
  }

  const bool ddlOnly = Ctx.RefusesSystemTableUpdates();
  // On a DDL-only target a character set change becomes ALTER DOMAIN TYPE with an explicit
  // CHARACTER SET, taken from the database character set and then NONE when the master names none.
  // BLOBs and non-character types are named not done.
  if (Ctx.Options.FldCharsetCompare && ddlOnly) {
    if (mf.CharSet != tf.CharSet && (!mf.CharSet.empty() || tf.CharSet != "NONE")) {
      if (mf.TypeCode == FldType::Blob || !mf.IsCharacterType()) {
        UnsupportedDomainChange(Ctx, M, "character set change");
      } else {
        std::string cs = mf.CharSet;
        if (cs.empty()) cs = M.Objs ? M.Objs->IBServerOptions.GetDBCharSet() : "";
        if (cs.empty()) cs = "NONE";
        AddDomainTypeAlter(
            M, "ALTER DOMAIN " + q + " TYPE " + mf.GetTypeText() + " CHARACTER SET " + cs);
      }
    }
    // On such a target a collation difference is always named not done.
    if (mf.Collation != tf.Collation) UnsupportedDomainChange(Ctx, M, "collation change");
  } else if (Ctx.Options.FldCharsetCompare) {
    if (mf.CharSet != tf.CharSet) {
      // Otherwise the catalog is written directly: an empty master character set clears the ID
      // unless the target is NONE, and a named one other than NONE is looked up by name.
      if (mf.CharSet.empty() && tf.CharSet != "NONE") {
        AddDomainAlter(M, std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + kCrLf +
                              "where Rdb$Field_Name=" + nameLit);
      }
      if (!mf.CharSet.empty() && mf.CharSet != "NONE") {
        AddDomainAlter(M, std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + kCrLf +
                              "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + kCrLf +
                              "where C.Rdb$Character_Set_Name=" + QuoteSQLString(mf.CharSet) + ")" +
                              kCrLf + "where Rdb$Field_Name=" + nameLit);
      }
    }
    if (mf.Collation != tf.Collation) {
      if (!mf.Collation.empty()) {
        AddDomainAlter(M, std::string("Update Rdb$Fields set Rdb$Collation_ID =") + kCrLf +
                              "(Select C.Rdb$Collation_ID from Rdb$Collations C" + kCrLf +
                              "where C.Rdb$Collation_Name=" + QuoteSQLString(mf.Collation) + ")" +
                              kCrLf + "where Rdb$Field_Name=" + nameLit);
      } else {
        AddDomainAlter(M, std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + kCrLf +
                              "where Rdb$Field_Name = " + nameLit);
      }
    }
  }

  // On a DDL-only target, BLOB sub-type and segment changes are named not done; on any other
  // target both are written straight into RDB$FIELDS.
  if (mf.TypeCode == FldType::Blob && tf.TypeCode == FldType::Blob && ddlOnly) {
    if (mf.SubType != tf.SubType) UnsupportedDomainChange(Ctx, M, "BLOB sub-type change");
    if (mf.SegmentLength != tf.SegmentLength)
      UnsupportedDomainChange(Ctx, M, "BLOB segment size change");
  } else if (mf.TypeCode == FldType::Blob && tf.TypeCode == FldType::Blob) {
    if (mf.SubType != tf.SubType)
      AddDomainAlter(M, "Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + std::to_string(mf.SubType) +
                            kCrLf + "where Rdb$Field_Name=" + nameLit);
    if (mf.SegmentLength != tf.SegmentLength)
      AddDomainAlter(
          M, "Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + std::to_string(mf.SegmentLength) +
                 kCrLf + "where Rdb$Field_Name=" + nameLit);
  }

  if (mf.CheckSource != tf.CheckSource) {
    // Below st_FireBird_1x the check is copied from a scratch domain. Later servers drop the old
    // constraint and then add the new one or hold it back through CheckWaits.
    if (version < st_FireBird_1x) {
      OldServerCheckCopy(Ctx, M);
    } else {
      Ctx.Comment(M.MakeComment("Alter Domain: " + q + " - Check(...)"));
      // The old check is dropped even when the new one must wait, so the domain has no check until
      // AddWaitingDomainChecks runs.
      if (!tf.CheckSource.empty()) AddDomainAlter(M, "ALTER DOMAIN " + q + " DROP CONSTRAINT");
      if (M.CheckUsesMissing())
        M.CheckWaits = true;
      else if (!mf.CheckSource.empty())
        AddDomainAlter(M, "ALTER DOMAIN " + q + " ADD CHECK" + mf.CheckSource);
    }
  }

  const std::string mDefault = mf.GetDefaultText();
  // Old servers copy the default from a scratch domain; newer ones use SET DEFAULT or DROP
  // DEFAULT.
  if (mDefault != tf.GetDefaultText()) {
    if (version < st_InterBase_6x)
      OldServerDefaultCopy(M);
    else if (!mDefault.empty())
      AddDomainAlter(M, "ALTER DOMAIN " + q + " SET DEFAULT " + mDefault);
    else
      AddDomainAlter(M, "ALTER DOMAIN " + q + " DROP DEFAULT");
  }

  // DDL-only targets change nullability through ALTER DOMAIN; other targets set RDB$NULL_FLAG to 1
  // or NULL directly.
  if (mf.Nullable != tf.Nullable && ddlOnly) {
    AddDomainAlter(M, "ALTER DOMAIN " + q + (mf.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
  } else if (mf.Nullable != tf.Nullable) {
    AddDomainAlter(M, std::string("Update Rdb$Fields set Rdb$Null_Flag = ") +
                          (mf.Nullable ? "NULL" : "1") + kCrLf + "where Rdb$Field_Name=" + nameLit);
  }
}

void DropDomains(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  // Two passes over unpaired target domains that exist. The first marks views that use them and
  // also exist in the master; the second drops the domains. The marked views are dropped and
  // recreated last.
  const std::vector<TDmnData*> targets = DomainsOf(Ctx.Target);
  for (TDmnData* t : targets) {
    if (t->Counterpart || !t->GetExists()) continue;
    for (int i = 0; i < t->UsedBy.Count(); ++i) {
      TDependObj* dep = t->UsedBy[i];
      if (dep && dep->Target && dep->Target->Kind == ObjKind::View && Ctx.Master &&
          Ctx.Master->FindView(dep->Target->Name))
        SetViewRecreateMark(dep->Target, true);
    }
  }
  bool first = true;
  for (TDmnData* t : targets) {
    if (t->Counterpart || !t->GetExists()) continue;
    if (first) Ctx.Comment("/* Drop domains... */");
    first = false;
    ReleaseParameterUse(*t);
    t->DoDrop();
  }
  if (!Ctx.Target) return;
  // Every view with the mark is handled, whatever set it, and one without a counterpart is only
  // dropped. The target view takes the counterpart's SQL, and both marks are cleared.
  for (int i = 0; i < Ctx.Target->Views.Count(); ++i) {
    TDbObj* v = Ctx.Target->Views[i];
    if (!v || !ViewRecreateMark(v)) continue;
    v->DoDrop();
    if (TDbObj* cp = v->Counterpart) {
      cp->DoCreate();
      v->CurrentSQL = cp->CurrentSQL;
      SetViewRecreateMark(cp, false);
    }
    SetViewRecreateMark(v, false);
  }
}
