/*
 * Holds a field definition used by columns, domain bodies and procedure parameters, and turns it
 * into script text. Raw stored type numbers map to internal type codes, and those codes index a
 * name table. The type, definition and parameter texts build on one another. Charset and collation
 * clauses depend on the server's compare option and are trimmed against the database defaults.
 * Dropping a column first clears what depends on it: procedures are emptied, and computed columns,
 * indexes, constraints and, outside type changes, views on the table are dropped. After the drop
 * the master model marks the column absent.
 */
#include "engine/kinds/fld_data.h"

#include <array>

#include "engine/kinds/col_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

// The index is the type code. Entry 0 is the fallback for unknown codes, and the size equals
// FldType::Count, so each code has exactly one name. Some names, such as TIME and TIMESTAMP,
// appear under two codes.
constexpr std::array<const char*, FldType::Count> kTypeNames = {"? DataType",
                                                                "INTEGER",
                                                                "BIGINT",
                                                                "FLOAT",
                                                                "DOUBLE PRECISION",
                                                                "FLOAT4",
                                                                "FLOAT8",
                                                                "TINYINT",
                                                                "REAL",
                                                                "DOUBLE",
                                                                "NUMBER",
                                                                "LONG",
                                                                "LONG RAW",
                                                                "VARCHAR",
                                                                "CHAR",
                                                                "LONG VARCHAR",
                                                                "VARCHAR2",
                                                                "DATE",
                                                                "TIME",
                                                                "TIMESTAMP",
                                                                "TIME",
                                                                "TIMESTAMP",
                                                                "SMALLDATETIME",
                                                                "Geometry",
                                                                "Point",
                                                                "Curve",
                                                                "LineString",
                                                                "Surface",
                                                                "Polygon",
                                                                "GeometryCollection",
                                                                "MultiPoint",
                                                                "MultiCurve",
                                                                "MultiLineString",
                                                                "MultiSurface",
                                                                "MultiPolygon",
                                                                "BLOB",
                                                                "CLOB",
                                                                "BINARY",
                                                                "LONG BINARY",
                                                                "NUMERIC",
                                                                "DECIMAL",
                                                                "TEXT",
                                                                "NCHAR",
                                                                "NVARCHAR",
                                                                "NVARCHAR2",
                                                                "NTEXT",
                                                                "NCLOB",
                                                                "SMALLINT",
                                                                "QUAD",
                                                                "CSTRING",
                                                                "NATIONAL CHAR",
                                                                "RAW",
                                                                "ROWID",
                                                                "MEDIUMINT",
                                                                "YEAR",
                                                                "DATETIME",
                                                                "TINYBLOB",
                                                                "MEDIUMBLOB",
                                                                "LONGBLOB",
                                                                "TINYTEXT",
                                                                "MEDIUMTEXT",
                                                                "LONGTEXT",
                                                                "ENUM",
                                                                "SET",
                                                                "BIT",
                                                                "MONEY",
                                                                "SMALLMONEY",
                                                                "VARBINARY",
                                                                "IMAGE",
                                                                "BFILE",
                                                                "UNIQUEIDENTIFIER",
                                                                "SYSNAME",
                                                                "SQL_VARIANT",
                                                                "CURSOR",
                                                                "CURSOR VARYING",
                                                                "TABLE",
                                                                "INTERVAL YEAR TO MONTH",
                                                                "INTERVAL DAY TO SECOND",
                                                                "SERIAL",
                                                                "BIGSERIAL",
                                                                "BYTEA",
                                                                "INTERVAL",
                                                                "INT2",
                                                                "INT4",
                                                                "INT8",
                                                                "OID",
                                                                "BOOLEAN"};

// A null pointer gives false. Callers use this to choose the procedure-style output.
bool IsProcedure(const TDbObj* Obj) {
  return Obj && Obj->Kind == ObjKind::Procedure;
}

}  // namespace

// Out-of-range codes get the placeholder instead of reading past the table: both -1 and
// FldType::Count yield entry 0.
const char* FldTypeName(int TypeCode) {
  if (TypeCode < 0 || TypeCode >= FldType::Count) return kTypeNames[0];
  return kTypeNames[size_t(TypeCode)];
}

// The listed codes get a length suffix in GetTypeText. Every other code prints without one.
bool IsLengthBearingType(int TypeCode) {
  switch (TypeCode) {
    case 13:
    case 14:
    case 16:
    case 37:
    case 42:
    case 43:
    case 49:
    case 67:
      return true;
    default:
      return false;
  }
}

// This is narrower than IsCharacterType: NChar and text BLOBs are not included.
bool IsStringType(int TypeCode) {
  return TypeCode == FldType::VarChar || TypeCode == FldType::Char || TypeCode == FldType::CString;
}

// The mark lives on the view kind; the table-side steps reach it only through these two.
void SetViewRecreateMark(TDbObj* View, bool Value) {
  // A null or non-view pointer fails the cast and is ignored.
  if (auto* v = dynamic_cast<TViwData*>(View)) v->SetMustRecreate(Value);
}

// Gives false for null or non-view objects.
bool ViewRecreateMark(const TDbObj* View) {
  auto* v = dynamic_cast<const TViwData*>(View);
  return v && v->MustRecreate;
}

TFldData::TFldData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Field;
}

bool TFldData::FldCharsetCompare() const {
  const TIBServerOptions* o = GetIBServerOptions();
  // Without server options, charset comparison is off, so no CHARACTER SET or COLLATE clause is
  // written.
  return o && o->IBCompareOptions.FldCharsetCompare;
}

std::string TFldData::DBCharSet() const {
  const TIBServerOptions* o = GetIBServerOptions();
  // Empty when there are no options. SetCharSetInfo then counts NONE as the default.
  return o ? o->GetDBCharSet() : std::string();
}

int TFldData::SQLDialect() const {
  const TIBServerOptions* o = GetIBServerOptions();
  // Falls back to dialect 3 when no options are known, which keeps TIME and TIMESTAMP as they are.
  return o ? o->SQLDialect : 3;
}

// Numbers not listed map to FldType::Unknown, which prints as the placeholder name.
std::uint8_t TFldData::MapRawType(std::int32_t ARawType) const {
  switch (ARawType) {
    case 7:
      return FldType::SmallInt;
    case 8:
      return FldType::Integer;
    case 9:
      return FldType::Quad;
    case 10:
      return FldType::Float;
    case 12:
      return FldType::Date;
    case 13:
      return FldType::Time;
    case 14:
      return FldType::Char;
    case 16:
      return FldType::BigInt;
    case 17:
    case 23:  // BOOLEAN as newer servers store it
      return FldType::Boolean;
    case 27:
      return FldType::DoublePrecision;
    case 35:
      // Raw 35 depends on the dialect: TIMESTAMP in dialect 3, DATE below it.
      return SQLDialect() == 3 ? FldType::TimeStamp : FldType::Date;
    case 37:
      return FldType::VarChar;
    case 40:
      return FldType::CString;
    case 261:
      return FldType::Blob;
    default:
      return FldType::Unknown;
  }
}

bool TFldData::IsCharacterType() const {
  switch (TypeCode) {
    case FldType::VarChar:
    case FldType::Char:
    case FldType::NChar:
    case FldType::CString:
      return true;
    case FldType::Blob:
      // Among BLOBs, only sub-type 1 counts as character data, so only those keep a charset and
      // collation.
      return SubType == 1;
    default:
      return false;
  }
}

void TFldData::SetCharSetInfo(std::int32_t Id, const std::string& CharSetName,
                              const std::string& CollationName, std::int32_t CollId) {
  // Charset and collation are stored first, and any part that equals a default is then blanked so
  // the definition text leaves it out. Non-character fields keep no collation, but their charset
  // is kept.
  if (IsCharacterType()) {
    CharSetId = Id;
    CharSet = CharSetName;
    CollationId = CollId;
    Collation = CollationName;
    // A collation named like its set is the set's default, e.g. collation WIN1252 under set
    // WIN1252, so it is cleared.
    if (Collation == CharSet) {
      Collation.clear();
      CollationId = 0;
    }
    const std::string db = DBCharSet();
    // A set equal to the database set is implied. NONE counts as implied only when the database
    // set is empty, which is the case with no server options.
    if (CharSet == db || (CharSet == "NONE" && db.empty())) {
      CharSet.clear();
      CharSetId = 0;
    }
  } else {
    Collation.clear();
    CollationId = 0;
  }
  // Computed fields lose charset and collation entirely, whatever their type.
  if (!BodySQL.empty()) {
    CharSet.clear();
    CharSetId = 0;
    Collation.clear();
    CollationId = 0;
  }
}

std::string TFldData::GetDefaultText() const {
  const std::string& d = DefaultSource;
  // A default wrapped in double quotes is re-quoted with QuoteSQLString, e.g. "abc" becomes the
  // SQL string of abc. A lone quote character has matching ends and yields an empty inner string.
  // Any other text passes through unchanged.
  if (!d.empty() && d.front() == '"' && d.back() == '"') {
    std::string inner = d.size() >= 2 ? d.substr(1, d.size() - 2) : std::string();
    return QuoteSQLString(inner);
  }
  return d;
}

std::string TFldData::GetTypeText() const {
  // The first matching form wins: a returns-parameter reference, then a domain name, then a
  // computed expression, else the base type name with its suffixes.
  if (ReturnsParam != 0) return "PARAMETER " + std::to_string(ReturnsParam);
  if (TypeCode == FldType::DomainTyped) return QuoteName(DomainName);
  if (!BodySQL.empty()) return "COMPUTED BY " + BodySQL;

  std::string s = FldTypeName(TypeCode);
  if (IsLengthBearingType(TypeCode)) {
    // A CharLength of 0 adds nothing and -1 gives (MAX), e.g. a length-bearing type with
    // CharLength 20 prints as NAME(20).
    if (CharLength > 0)
      s += "(" + std::to_string(CharLength) + ")";
    else if (CharLength == -1)
      s += "(MAX)";
  }
  if (TypeCode == FldType::Blob) {
    if (SubType != 0) s += " SUB_TYPE " + std::to_string(SubType);
    // BLOB results of external functions leave out the segment size.
    const bool ownerIsFunction = OwnerObject && OwnerObject->Kind == ObjKind::ExtFunction;
    if (SegmentLength != 0 && !ownerIsFunction)
      s += " SEGMENT SIZE " + std::to_string(SegmentLength);
  }
  // Precision 0 leaves the type bare. Precision 15 with scale 2 gives NUMERIC(15,2), and with
  // scale 0 gives NUMERIC(15).
  if ((TypeCode == FldType::Number || TypeCode == FldType::Numeric ||
       TypeCode == FldType::Decimal) &&
      Precision != 0) {
    s += "(" + std::to_string(Precision);
    if (Scale != 0) s += "," + std::to_string(Scale);
    s += ")";
  }
  // Two dimensions with bounds 1..10 and 0..5 print as " [1:10, 0:5]".
  if (!Dimensions.empty()) {
    s += " [";
    for (size_t i = 0; i < Dimensions.size(); ++i) {
      if (i) s += ", ";
      s +=
          std::to_string(Dimensions[i].LowerBound) + ":" + std::to_string(Dimensions[i].UpperBound);
    }
    s += "]";
  }
  // Below dialect 3, TIME and TIMESTAMP both print as plain DATE, which replaces everything built
  // so far.
  if (SQLDialect() != 3 && (TypeCode == FldType::Time || TypeCode == FldType::TimeStamp))
    s = "DATE";
  return s;
}

const TFldData* TFldData::DomainFieldDef() const {
  // Gives null when the field is not domain-typed, has no domain name or collection, or the domain
  // is not found.
  if (!IsDomainTyped() || DomainName.empty() || !Objs) return nullptr;
  auto* d = dynamic_cast<TDmnData*>(Objs->FindDomain(DomainName));
  return d ? d->FieldDef.get() : nullptr;
}

std::string TFldData::GetIdentityText() const {
  if (!Identity) return {};
  std::string s = " GENERATED BY DEFAULT AS IDENTITY";
  // START WITH is left out for an empty start or "0". A start of 100 adds " (START WITH 100)".
  if (!IdentityStart.empty() && IdentityStart != "0") s += " (START WITH " + IdentityStart + ")";
  return s;
}

std::string TFldData::GetDefinitionText() const {
  // Clauses are appended in a fixed order: type, the descriptor, null and value flags, charset,
  // identity, default, NOT NULL, check, then collation. A returns-parameter reference stops after
  // the type.
  std::string s = GetTypeText();
  if (ReturnsParam != 0) return s;
  if (ByDescriptor) s += " BY DESCRIPTOR";
  if (NullAllowed) s += " NULL";
  if (ByValue) s += " BY VALUE";
  const bool charsets = FldCharsetCompare();
  // CHARACTER SET is written only for a plain field (no domain, not computed) while charsets are
  // compared, and only when the set differs from the database set or a collation follows.
  if (!CharSet.empty() && DomainName.empty() && BodySQL.empty() && charsets &&
      (CharSet != DBCharSet() || !Collation.empty()))
    s += " CHARACTER SET " + CharSet;
  s += GetIdentityText();

  std::string domainDefault;
  if (!DomainName.empty() && Objs) {
    if (auto* d = dynamic_cast<TDmnData*>(Objs->FindDomain(DomainName)); d && d->FieldDef)
      domainDefault = d->FieldDef->GetDefaultText();
  }
  const std::string def = GetDefaultText();
  // A default equal to the domain's own default is not repeated. Procedure owners write " = "
  // instead of DEFAULT.
  if (!def.empty() && def != domainDefault)
    s += (IsProcedure(OwnerObject) ? " = " : " DEFAULT ") + def;
  if (!Nullable) s += " NOT NULL";
  if (!CheckSource.empty()) s += " CHECK" + CheckSource;
  // A column on a domain may have a collation of its own.
  if (!Collation.empty() && (DomainName.empty() || IsDomainTyped()) && charsets)
    s += " COLLATE " + Collation;
  else if (Collation.empty() && DomainName.empty() && BodySQL.empty() && charsets &&
           IsCharacterType() && Objs != nullptr) {
    // The set's own collation is named once the set has another default: left out, the
    // server would give the default.
    const std::string cs = CharSet.empty() ? DBCharSet() : CharSet;
    // The set is found among Collations under the key "CHARACTER SET <name>". If its default
    // collation is not the set's own name, e.g. set UTF8 with default collation UNICODE, then
    // COLLATE UTF8 is appended.
    if (auto* set = dynamic_cast<TCsData*>(Objs->Collations.Find("CHARACTER SET " + cs));
        set != nullptr && !set->DefaultCollation.empty() && set->DefaultCollation != cs)
      s += " COLLATE " + cs;
  }
  return s;
}

bool TFldData::IsRoutineParam() const {
  // Only an owner of the procedure kind makes the field a routine parameter.
  return IsProcedure(OwnerObject);
}

bool TFldData::UsesDomain(const std::string& Domain) const {
  // A TYPE OF COLUMN reference rules the field out even if DomainName also matches.
  return TypeOfRelation.empty() && IsDomainTyped() && DomainName == Domain;
}

bool TFldData::UsesColumn(const std::string& Relation, const std::string& Column) const {
  return TypeOfRelation == Relation && TypeOfColumn == Column;
}

std::string TFldData::GetParamDefinitionText() const {
  // In the parameter form, TYPE OF COLUMN comes first, then the domain (with TYPE OF if set), else
  // the plain type. Unlike the definition form, a default is always written with " = " and is
  // never compared with the domain's default.
  std::string s;
  if (!TypeOfRelation.empty()) {
    s = "TYPE OF COLUMN " + QuoteName(TypeOfRelation) + "." + QuoteName(TypeOfColumn);
  } else if (IsDomainTyped()) {
    s = (TypeOf ? "TYPE OF " : "") + QuoteName(DomainName);
  } else {
    s = GetTypeText();
    if (!CharSet.empty() && FldCharsetCompare()) s += " CHARACTER SET " + CharSet;
  }
  if (!Nullable) s += " NOT NULL";
  if (!Collation.empty() && FldCharsetCompare()) s += " COLLATE " + Collation;
  const std::string def = GetDefaultText();
  if (!def.empty()) s += " = " + def;
  return s;
}

std::string TFldData::GetCreateSQL() const {
  // Procedure parameters take the parameter form, everything else the definition form. An empty
  // Name yields the definition text with no leading name.
  if (IsRoutineParam()) {
    if (Name.empty()) return GetParamDefinitionText();
    return QuoteName(Name) + " " + GetParamDefinitionText();
  }
  if (Name.empty()) return GetDefinitionText();
  return QuoteName(Name) + " " + GetDefinitionText();
}

std::string TFldData::GetRecreateSQL() const {
  // Adds the column back with its full definition, e.g. ALTER TABLE "T" ADD "C" INTEGER.
  return "ALTER TABLE " + QuoteName(RelationName) + " ADD " + GetCreateSQL();
}

std::string TFldData::GetDropSQL() const {
  return "ALTER TABLE " + QuoteName(RelationName) + " DROP " + QuoteName(Name);
}

void TFldData::CopyFrom(const TFldData& Other) {
  // Copies the definition members, but not Dimensions, OwnerObject or RelationName.
  Name = Other.Name;
  TypeCode = Other.TypeCode;
  ByteLength = Other.ByteLength;
  CharLength = Other.CharLength;
  RawType = Other.RawType;
  Precision = Other.Precision;
  Scale = Other.Scale;
  Nullable = Other.Nullable;
  Position = Other.Position;
  // The default is copied in its re-quoted form from GetDefaultText, not as the raw stored text.
  DefaultSource = Other.GetDefaultText();
  DomainName = Other.DomainName;
  CharSet = Other.CharSet;
  CharSetId = Other.CharSetId;
  BodySQL = Other.BodySQL;
  CheckSource = Other.CheckSource;
  Collation = Other.Collation;
  CollationId = Other.CollationId;
  Description = Other.Description;
  SubType = Other.SubType;
  SubTypeName = Other.SubTypeName;
  SegmentLength = Other.SegmentLength;
  ByValue = Other.ByValue;
  ByDescriptor = Other.ByDescriptor;
  NullAllowed = Other.NullAllowed;
  ReturnsParam = Other.ReturnsParam;
  Identity = Other.Identity;
  IdentityStart = Other.IdentityStart;
  TypeOf = Other.TypeOf;
  TypeOfRelation = Other.TypeOfRelation;
  TypeOfColumn = Other.TypeOfColumn;
}

bool TFldData::SameDimensions(const TFldData& A, const TFldData& B) {
  // Compares the bound lists element by element and in order, so the same bounds in another order
  // count as different.
  return A.Dimensions == B.Dimensions;
}

void TFldData::CreatePrerequisites() {
  // Base prerequisites run first. A master domain this field uses is then created if it does not
  // exist yet.
  TDbObj::CreatePrerequisites();
  if (IsDomainTyped() && Objs) {
    if (TObjs* master = Objs->MasterObjs()) {
      if (TDbObj* d = master->FindDomain(DomainName); d && !d->GetExists()) d->DoCreate();
    }
  }
  // Computed fields also create the external functions they still wait on. Clearing Pending stops
  // a second create.
  if (IsComputed()) {
    for (int i = 0; i < DependsOn.Count(); ++i) {
      TDependObj* dep = DependsOn[i];
      if (dep && dep->Pending && dep->Target && dep->Target->Kind == ObjKind::ExtFunction) {
        dep->Target->DoCreate();
        dep->Pending = false;
      }
    }
  }
}

void TFldData::DropDependents() {
  TCustomSQLExec* exec = GetSQLExec();
  const std::string self = RelationName + "(" + Name + ")";
  // Walks the column's pending users. Clearing Pending on each handled user keeps later passes
  // from handling it again.
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* dep = UsedBy[i];
    if (!dep || !dep->Pending || !dep->Target) continue;
    TDbObj* t = dep->Target;
    if (t->Kind == ObjKind::Procedure) {
      // A procedure already at its empty body stays pending and nothing is written for it.
      if (t->BodySQL != t->GetEmptyBody()) {
        if (exec) exec->AddComment(t->MakeComment("Empty " + t->Name + " for drop " + self));
        t->EmptyBody(true);
        dep->Pending = false;
      }
    } else if (t->Kind == ObjKind::Field && t->IsComputed()) {
      if (exec)
        exec->AddComment(
            t->MakeComment("Drop " + t->GetRelationName() + "(" + t->Name + ") for drop " + self));
      t->DoDrop();
      dep->Pending = false;
    } else if (t->Kind == ObjKind::Index || ObjKind::IsConstraint(t->Kind)) {
      t->DoDrop();
      dep->Pending = false;
    }
  }
  // Skipped during a type change. Otherwise each target view that names the table is dropped once,
  // through its first pending table dependency, and the break prevents a second drop.
  if (Objs && !FTypeChangeOnly) {
    if (TObjs* target = Objs->TargetObjs()) {
      for (TDbObj* view : ViewsNamingTable(target, RelationName)) {
        for (int i = 0; i < view->DependsOn.Count(); ++i) {
          TDependObj* dep = view->DependsOn[i];
          if (dep && dep->Pending && dep->Kind == ObjKind::Table && dep->Name == RelationName) {
            dep->Pending = false;
            view->DoDrop();
            break;
          }
        }
      }
    }
  }
  // Base dependents are handled last, after the kind-specific ones above.
  TDbObj::DropDependents();
}

void TFldData::DropDependentsForTypeChange() {
  // Trigger users are marked handled, so a type change leaves them in place.
  for (int i = 0; i < UsedBy.Count(); ++i)
    if (TDependObj* dep = UsedBy[i]; dep && dep->Target && dep->Target->Kind == ObjKind::Trigger)
      dep->Pending = false;
  // The flag suppresses the view drops for this call only. It is reset afterwards, so a later
  // plain drop removes views again.
  FTypeChangeOnly = true;
  DropDependents();
  FTypeChangeOnly = false;
}

void TFldData::DoDrop() {
  // Only for a column that exists and belongs to a table is its parameter use released before the
  // base drop.
  if (GetExists() && OwnerObject != nullptr && OwnerObject->Kind == ObjKind::Table)
    ReleaseParameterUse(*this);
  TDbObj::DoDrop();
}

void TFldData::AfterDrop() {
  TDbObj::AfterDrop();
  if (!Objs) return;
  // The master model is kept in step: its column of the same table and name is marked absent, and
  // its table's positions are flagged as changed.
  TObjs* master = Objs->MasterObjs();
  if (!master) return;
  if (TDbObj* mc = master->FindTableField(RelationName, Name)) mc->SetExists(false);
  if (auto* mt = dynamic_cast<TTblData*>(master->FindTable(RelationName)))
    mt->SetPositionsChanged(true);
}
