#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/base/sql_text.h"
#include "engine/base/text.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/flt_data.h"
#include "engine/kinds/fnc_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_ex_parser.h"

namespace ExtractDecode {

// Layout line breaks as CR LF; those inside string literals are the literal's bytes and stay.
std::string ToCrLf(const std::string& Text) { return orbelo_sql_text::LayoutBreaksToCrLf(Text); }

static bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string CleanDefault(const std::string& Source) {
  std::string s = Trim(Source);
  if (startsWithNoCase(s, "DEFAULT ")) s.erase(0, 8);
  if (s.rfind("= ", 0) == 0) s.erase(0, 2);
  return Trim(s);
}

void DecodeNumeric(TFldData& Field, int SubType, int ScaleValue, bool HasPrecision,
                   int PrecisionValue) {
  if (HasPrecision) {
    Field.Precision = PrecisionValue;
    const int t = Field.TypeCode;
    if ((t == FldType::Integer || t == FldType::BigInt || t == FldType::SmallInt) &&
        PrecisionValue > 0) {
      Field.BaseType = static_cast<std::uint8_t>(t);
      if (SubType == 1 || SubType == 2) {
        Field.TypeCode = SubType == 1 ? FldType::Numeric : FldType::Decimal;
        Field.Precision = PrecisionValue;
        Field.Scale = -ScaleValue;
      }
      return;
    }
  } else {
    Field.Precision = 0;
  }
  if (ScaleValue < 0) {
    if (Field.RawType == 7)
      Field.Precision = 4;
    else if (Field.RawType == 8)
      Field.Precision = 9;
    else if (Field.RawType == 27)
      Field.Precision = 15;
    Field.Scale = -ScaleValue;
    if (SubType == 0) {
      Field.TypeCode = FldType::Numeric;
      Field.BaseType = FldType::Numeric;
    }
  }
}

}  // namespace ExtractDecode

using ExtractDecode::CleanDefault;
using ExtractDecode::DecodeNumeric;
using ExtractDecode::ToCrLf;
using ExtractDecode::Trim;

namespace {

// Reading helpers: NULL reads as empty text or 0.
std::string str(TDBCQuery& q, const char* name) { return q.FieldByName(name).asString(); }
std::string name(TDBCQuery& q, const char* field) { return Trim(str(q, field)); }
int num(TDBCQuery& q, const char* name) { return static_cast<int>(q.FieldByName(name).asInt64()); }
bool isNull(TDBCQuery& q, const char* name) { return q.FieldByName(name).isNull(); }

// The order of two CHAR names as the catalog sorts them: the shorter one padded with blanks.
bool BlankPaddedLess(const std::string& A, const std::string& B) {
  const std::size_t n = std::max(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(i < A.size() ? A[i] : ' ');
    const auto b = static_cast<unsigned char>(i < B.size() ? B[i] : ' ');
    if (a != b) return a < b;
  }
  return false;
}

void setLines(TDBCQuery& q, const std::vector<std::string>& lines) {
  q.Close();
  q.SQL()->Clear();
  for (const auto& l : lines) q.SQL()->Add(l);
}

void finish(TDBCQuery& q) {
  q.Close();
  q.SQL()->Clear();
}

std::uint8_t mapRawType(const TFldData& f) { return f.MapRawType(f.RawType); }

bool isStringType(int t) {
  return t == FldType::Char || t == FldType::VarChar || t == FldType::CString;
}

std::uint32_t privilegeOf(const std::string& letter) {
  if (letter.empty()) return 0;
  switch (letter[0]) {
    case 'S': return Privilege::Select;
    case 'I': return Privilege::Insert;
    case 'U': return Privilege::Update;
    case 'D': return Privilege::Delete;
    case 'R': return Privilege::References;
    case 'X': return Privilege::Execute;
    case 'G': return Privilege::Usage;
    case 'C': return Privilege::Create;
    case 'L': return Privilege::AlterAny;
    case 'O': return Privilege::DropAny;
    default: return 0;
  }
}

std::uint8_t ruleOf(const std::string& rule) {
  if (rule == "CASCADE") return 2;
  if (rule == "SET DEFAULT") return 3;
  if (rule == "SET NULL") return 4;
  return 0;
}

// Unnamed constraints: the server's generated name is kept as the second name only.
void setConstraintName(TCtrData& c, const std::string& n) {
  if (n.rfind("INTEG_", 0) == 0) {
    c.Name.clear();
    c.AltName = n;
  } else {
    c.Name = n;
  }
}

void setIndexClause(TCtrData& c, const std::string& indexName, int indexType) {
  if (indexName.rfind("RDB$", 0) == 0) return;
  if (indexName != c.Name) {
    c.IndexName = indexName;
    c.IndexDescending = indexType != 0;
  } else if (indexType != 0) {
    c.IndexName = indexName;
    c.IndexDescending = true;
  }
}

const char* const kProbeSQL =
    " select cast(1 as integer) Typ, cast(d.rdb$character_set_name as varchar(64)) Val1, "
    "cast(c.rdb$default_collate_name as varchar(64)) Val2  from rdb$database d left join "
    "rdb$character_sets c ON (d.rdb$character_set_name = c.rdb$character_set_name) union "
    "select cast(2 as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as "
    "varchar(64)) from rdb$relation_fields where (rdb$relation_name = 'RDB$FIELDS') and "
    "(rdb$field_name = 'RDB$FIELD_PRECISION') union select cast(6 as integer),  "
    "cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from "
    "rdb$relation_fields where (rdb$relation_name = 'RDB$RELATIONS') and (rdb$field_name = "
    "'RDB$RELATION_TYPE') union select cast(7 as integer), cast(rdb$relation_name as "
    "varchar(64)), cast(rdb$field_name as varchar(64))  from rdb$relation_fields where "
    "(rdb$relation_name = 'RDB$GENERATORS') and (rdb$field_name = 'RDB$DESCRIPTION') union "
    "select cast(8 as integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as "
    "varchar(64))  from rdb$relation_fields where (rdb$relation_name = 'RDB$ROLES') and "
    "(rdb$field_name = 'RDB$DESCRIPTION') union select cast(9 as integer), "
    "cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  from "
    "rdb$relation_fields where (rdb$relation_name = 'RDB$ROLES') and (rdb$field_name = "
    "'RDB$SYSTEM_FLAG') union select cast(10 as integer), cast(rdb$relation_name as "
    "varchar(64)), cast(' ' as varchar(64))  from rdb$relations where (rdb$relation_name = "
    "'RDB$ROLES') union select cast(11 as integer), cast(rdb$relation_name as varchar(64)), "
    "cast(rdb$field_name as varchar(64))  from rdb$relation_fields where (rdb$relation_name = "
    "'RDB$REF_CONSTRAINTS') and (rdb$field_name = 'RDB$UPDATE_RULE') union select cast(12 as "
    "integer), cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64))  "
    "from rdb$relation_fields where (rdb$relation_name = 'RDB$REF_CONSTRAINTS') and "
    "(rdb$field_name = 'RDB$DELETE_RULE') union select cast(13 as integer),  "
    "cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from "
    "rdb$relation_fields where (rdb$relation_name = 'RDB$FUNCTION_ARGUMENTS') and "
    "(rdb$field_name = 'RDB$FIELD_PRECISION') union select cast(14 as integer), "
    "cast(rdb$relation_name as varchar(64)), cast(' ' as varchar(64)) from rdb$relations "
    "where (rdb$relation_name = 'RDB$PACKAGES') union select cast(15 as integer), "
    "cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) from "
    "rdb$relation_fields where (rdb$relation_name = 'RDB$PROCEDURE_PARAMETERS') and "
    "(rdb$field_name = 'RDB$PARAMETER_MECHANISM')";

}  // namespace

TIBDBExtract::TIBDBExtract() { DatabaseType = dbInterBase; }

TIBDBExtract::~TIBDBExtract() = default;

TObjs* TIBDBExtract::objs() const { return FDBStructure ? FDBStructure->Objs() : nullptr; }

bool TIBDBExtract::ibeFilter() const {
  return objs()->IBServerOptions.IBCompareOptions.IgnoreIBEObjects;
}

void TIBDBExtract::processMessages() {
  if (OnProcessMessages) OnProcessMessages();
}

void TIBDBExtract::logObject(const std::string& Text) {
  if (ShowFullLog) DoLogNextLine(Text);
  processMessages();
}

void TIBDBExtract::nextStep() {
  ++FStep;
  DoProgressUpdate(FStep, FStepMax);
}

bool TIBDBExtract::ExtractDatabase() {
  FMsgManager.Clear();
  FStepMax = 16;
  FStep = 0;
  FCaps = TCapabilities{};
  FCensus = TCensus{};
  FNamesRead = false;
  FCharSets.clear();
  FCollationNames.clear();
  FSegmentsRead = false;
  FSegments.clear();
  DoProgressUpdate(0, FStepMax);

  if (!DBCConnection) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
    return false;
  }
  if (DBCConnection->ConnectionType() == 0) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
    return false;
  }
  if (!FDBStructure || !FDBStructure->Objs()) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
    return false;
  }

  TObjs* o = objs();
  FDBStructure->Clear();
  FDBStructure->SetDatabaseType(dbInterBase);
  o->ConnectionOptions.Assign(DBCConnection->ConnectionOptions());

  bool ok = true;
  FQuery = DBCConnection->CreateQuery(this);
  try {
    if (!FQuery) throw FbError("The connection cannot create queries.");
    processMessages();
    DBCConnection->EngineOptions().Assign(o->IBServerOptions);
    DBCConnection->ConnectAfresh();  // a checked attachment still open is taken as it is

    o->ConnectionOptions.Assign(DBCConnection->ConnectionOptions());
    o->IBServerOptions.DatabaseOptions.Assign(DBCConnection->EngineOptions().DatabaseOptions);
    o->IBServerOptions.SetDBCharSet(DBCConnection->EngineOptions().GetDBCharSet());
    // A connection that keeps a character set of its own reads and writes texts in it.
    const TIBEngineOptions& eo = DBCConnection->EngineOptions();
    o->IBServerOptions.SetTextCharSet(
        eo.GetTextCharSet() == eo.GetDBCharSet() ? std::string() : eo.GetTextCharSet());
    o->IBServerOptions.SQLDialect = DBCConnection->EngineOptions().SQLDialect;
    processMessages();

    const TCmpObjSetType kinds = GetExtractObjects();
    // On-disk structure 12 (Firebird 3) and later has every catalog column the probe looks
    // for, and the connection has read the database's character set already.
    if (o->IBServerOptions.DatabaseOptions.ODSMajorVersion >= 12)
      assumeCurrentCatalog();
    else
      probe();
    // Names are quoted for the words the database's own server reserves.
    if (FCaps.Firebird3) o->IBServerOptions.SQLServerVersion = st_FireBird_3x;
    census();
    struct Step {
      TCmpObjType kind;
      void (TIBDBExtract::*run)();
    };
    static const Step steps[] = {
        {coFunction, &TIBDBExtract::extractFunctions},
        {coDomain, &TIBDBExtract::extractDomains},
        {coTable, &TIBDBExtract::extractTables},
        {coView, &TIBDBExtract::extractViews},
        {coGenerator, &TIBDBExtract::extractGenerators},
        {coProcedure, &TIBDBExtract::extractProcedures},
        {coTrigger, &TIBDBExtract::extractTriggers},
        {coIndex, &TIBDBExtract::extractIndices},
        {coException, &TIBDBExtract::extractExceptions},
        {coUnique, &TIBDBExtract::extractUniques},
        {coPrimaryKey, &TIBDBExtract::extractPrimaryKeys},
        {coForeignKey, &TIBDBExtract::extractForeignKeys},
        {coCheck, &TIBDBExtract::extractChecks},
        {coRole, &TIBDBExtract::extractRoles},
        {coGrant, &TIBDBExtract::extractGrants},
    };
    for (const Step& s : steps) {
      if (kinds.Contains(s.kind)) (this->*s.run)();
      nextStep();
    }
    rawDescriptions();
    databaseItems();
    closingPass();
    if (kinds.Contains(coTable) && kinds.Contains(coProcedure) && kinds.Contains(coTrigger) &&
        kinds.Contains(coFunction) && kinds.Contains(coGenerator) && kinds.Contains(coGrant))
      inventory();
    FStep = FStepMax;
    DoProgressUpdate(FStep, FStepMax);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    ok = false;
  }
  // The queries go before the attachment they live on.
  FDimQuery.reset();
  if (FQuery) FQuery->Close();
  DBCConnection->SetConnected(false);
  FQuery.reset();
  return ok;
}

void TIBDBExtract::probe() {
  TDBCQuery& q = *FQuery;
  setLines(q, {kProbeSQL});
  q.Open();
  while (!q.Eof()) {
    switch (num(q, "TYP")) {
      case 1: {
        std::string cs = str(q, "VAL1");
        cs.erase(std::remove(cs.begin(), cs.end(), ' '), cs.end());
        objs()->IBServerOptions.SetDBCharSet(cs);
        break;
      }
      case 2: FCaps.FieldPrecision = true; break;
      case 6: FCaps.RelationType = true; break;
      case 7: FCaps.GeneratorDescription = true; break;
      case 8: FCaps.RoleDescription = true; break;
      case 9: FCaps.RoleSystemFlag = true; break;
      case 10: FCaps.RolesTable = true; break;
      case 11: FCaps.UpdateRule = true; break;
      case 12: FCaps.DeleteRule = true; break;
      case 13: FCaps.ArgumentPrecision = true; break;
      case 14: FCaps.Firebird3 = true; break;
      case 15: FCaps.ParameterMechanism = true; break;
      default: break;
    }
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::assumeCurrentCatalog() {
  FCaps.FieldPrecision = FCaps.RelationType = FCaps.GeneratorDescription = true;
  FCaps.RoleDescription = FCaps.RoleSystemFlag = FCaps.RolesTable = true;
  FCaps.UpdateRule = FCaps.DeleteRule = FCaps.ArgumentPrecision = true;
  FCaps.Firebird3 = FCaps.ParameterMechanism = true;
}

void TIBDBExtract::readDimensions(TFldData& Field, const std::string& FieldSource) {
  if (!FDimQuery) {
    FDimQuery = DBCConnection->CreateQuery(this);
    setLines(*FDimQuery, {"Select dm.*", "from rdb$field_dimensions dm",
                          "where dm.rdb$field_name = :field_name", "order by dm.rdb$dimension"});
    FDimQuery->Prepare();
  }
  TDBCQuery& q = *FDimQuery;
  Field.Dimensions.clear();
  q.ParamByName("FIELD_NAME").setString(FieldSource);
  q.Open();
  while (!q.Eof()) {
    Field.Dimensions.push_back({num(q, "RDB$LOWER_BOUND"), num(q, "RDB$UPPER_BOUND")});
    q.Next();
  }
  q.Close();
}

void TIBDBExtract::readCatalogNames() {
  if (FNamesRead) return;
  TDBCQuery& q = *FQuery;
  // Two plain statements: as one union the server casts and pads every row to a common shape,
  // which costs more than the second statement.
  setLines(q, {"select S.RDB$CHARACTER_SET_ID SET_ID, S.RDB$CHARACTER_SET_NAME N, "
               "S.RDB$BYTES_PER_CHARACTER B, S.RDB$DEFAULT_COLLATE_NAME D, S.RDB$DESCRIPTION DS "
               "from RDB$CHARACTER_SETS S"});
  q.Open();
  for (; !q.Eof(); q.Next())
    if (!isNull(q, "SET_ID"))
      FCharSets.emplace(num(q, "SET_ID"),
                        TCharSetName{name(q, "N"), num(q, "B"), !isNull(q, "D"), name(q, "D"),
                                     isNull(q, "DS") ? std::string() : str(q, "DS")});
  setLines(q, {"select C.RDB$CHARACTER_SET_ID SET_ID, C.RDB$COLLATION_ID COLL_ID, "
               "C.RDB$COLLATION_NAME N from RDB$COLLATIONS C"});
  q.Open();
  for (; !q.Eof(); q.Next())
    if (!isNull(q, "SET_ID") && !isNull(q, "COLL_ID"))
      FCollationNames.emplace(std::make_pair(num(q, "SET_ID"), num(q, "COLL_ID")), name(q, "N"));
  finish(q);
  FNamesRead = true;
}

std::string TIBDBExtract::charSetName(TDBCQuery& Query, const char* IdField) {
  if (isNull(Query, IdField)) return {};
  auto it = FCharSets.find(num(Query, IdField));
  return it == FCharSets.end() ? std::string() : it->second.Name;
}

std::string TIBDBExtract::collationName(TDBCQuery& Query, const char* CharSetField,
                                        const char* CollationField) {
  if (isNull(Query, CharSetField) || isNull(Query, CollationField)) return {};
  auto it = FCollationNames.find({num(Query, CharSetField), num(Query, CollationField)});
  return it == FCollationNames.end() ? std::string() : it->second;
}

namespace {
std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

const std::vector<std::string>& TIBDBExtract::segmentsOf(const std::string& IndexName) {
  if (!FSegmentsRead) {
    auto q = DBCConnection->CreateQuery(this);
    setLines(*q, {"select RDB$INDEX_NAME, RDB$FIELD_NAME from RDB$INDEX_SEGMENTS",
                  "order by RDB$INDEX_NAME, RDB$FIELD_POSITION"});
    q->Open();
    while (!q->Eof()) {
      FSegments[withoutTrailingBlanks(str(*q, "RDB$INDEX_NAME"))].push_back(
          name(*q, "RDB$FIELD_NAME"));
      q->Next();
    }
    q->Close();
    FSegmentsRead = true;
  }
  static const std::vector<std::string> none;
  auto it = FSegments.find(withoutTrailingBlanks(IndexName));
  return it == FSegments.end() ? none : it->second;
}

std::vector<std::string> TIBDBExtract::currentValues(const std::vector<std::string>& Generators) {
  std::vector<std::string> values;
  values.reserve(Generators.size());
  TDBCQuery& q = *FQuery;
  constexpr size_t kBatch = 200;  // keeps the text far below the statement length limit
  for (size_t from = 0; from < Generators.size(); from += kBatch) {
    const size_t to = std::min(Generators.size(), from + kBatch);
    std::string text = "select ";
    for (size_t i = from; i < to; ++i) {
      if (i > from) text += ", ";
      text += "gen_id(" + Generators[i] + ", 0) V" + std::to_string(i - from);
    }
    text += " from rdb$database";
    setLines(q, {text});
    q.Open();
    for (size_t i = from; i < to; ++i)
      values.push_back(q.Eof() ? std::string()
                               : std::to_string(q.FieldByName("V" + std::to_string(i - from))
                                                    .asInt64()));
    finish(q);
  }
  return values;
}

std::string TIBDBExtract::functionsFrom() const {
  // Stored (PSQL or external-engine) and packaged functions are not external functions.
  return std::string("from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) ") +
         (FCaps.Firebird3 ? "and rdb$package_name is null and rdb$legacy_flag = 1 " : "");
}

std::string TIBDBExtract::filtersFrom() const {
  return "from RDB$FILTERS where (RDB$SYSTEM_FLAG = 0 or RDB$SYSTEM_FLAG is null) ";
}

std::string TIBDBExtract::collationsFrom() const {
  return "from RDB$COLLATIONS C join RDB$CHARACTER_SETS S "
         "on S.RDB$CHARACTER_SET_ID = C.RDB$CHARACTER_SET_ID "
         "where (C.RDB$SYSTEM_FLAG = 0 or C.RDB$SYSTEM_FLAG is null) ";
}

std::string TIBDBExtract::storedFunctionsFrom() const {
  return std::string("from rdb$functions FN where (FN.rdb$system_flag = 0 or FN.rdb$system_flag "
                     "is null) and FN.rdb$package_name is null and (FN.rdb$legacy_flag = 0 or "
                     "FN.rdb$legacy_flag is null) ") +
         (ibeFilter() ? " and FN.rdb$function_name not like 'IBE$%' " : "");
}

std::string TIBDBExtract::packagesFrom() const {
  return std::string("from RDB$PACKAGES where (RDB$SYSTEM_FLAG = 0 or RDB$SYSTEM_FLAG is null) ") +
         (ibeFilter() ? " and RDB$PACKAGE_NAME not like 'IBE$%' " : "");
}

std::string TIBDBExtract::rolesFrom() const {
  return std::string("from RDB$Roles R") +
         (FCaps.RoleSystemFlag ? " where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null)" : "");
}

std::string TIBDBExtract::mappingsFrom() const {
  return "from rdb$auth_mapping where (rdb$system_flag = 0 or rdb$system_flag is null)";
}

void TIBDBExtract::census() {
  FCensus = TCensus{};
  const TCmpObjSetType kinds = GetExtractObjects();
  std::vector<std::pair<int*, std::string>> parts;
  if (kinds.Contains(coFunction)) {
    parts.emplace_back(&FCensus.Functions, functionsFrom());
    parts.emplace_back(&FCensus.Filters, filtersFrom());
  }
  if (FCaps.Firebird3 && kinds.Contains(coDomain))
    parts.emplace_back(&FCensus.Collations, collationsFrom());
  if (FCaps.Firebird3 && kinds.Contains(coProcedure)) {
    parts.emplace_back(&FCensus.StoredFunctions, storedFunctionsFrom());
    parts.emplace_back(&FCensus.Packages, packagesFrom());
  }
  if (FCaps.RolesTable && kinds.Contains(coRole)) parts.emplace_back(&FCensus.Roles, rolesFrom());
  if (FCaps.Firebird3) parts.emplace_back(&FCensus.Mappings, mappingsFrom());
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k)
    text += (k == 0 ? "select " : ", ") + std::string("(select count(*) ") + parts[k].second +
            ") C" + std::to_string(k);
  if (text.empty()) return;
  TDBCQuery& q = *FQuery;
  setLines(q, {text + " from rdb$database"});
  q.Open();
  for (size_t k = 0; k < parts.size() && !q.Eof(); ++k)
    *parts[k].first = num(q, ("C" + std::to_string(k)).c_str());
  finish(q);
}

void TIBDBExtract::extractFunctions() {
  DoLogNextLine("Extracting functions...");
  if (FCensus.Functions == 0) {
    extractFilters();
    return;
  }
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // The columns read, not "*": every further column costs the server on each row.
  setLines(q, {"select RDB$FUNCTION_NAME, RDB$ENTRYPOINT, RDB$MODULE_NAME, RDB$DESCRIPTION, "
               "RDB$RETURN_ARGUMENT " + functionsFrom() + "order by Rdb$Function_Name "});
  // The function name goes in as a parameter, so a name with a quote cannot break the text.
  auto args = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
      "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,",
      "A.Rdb$Argument_Position,"};
  if (FCaps.ArgumentPrecision) lines.push_back("A.Rdb$Field_Precision,");
  for (const char* l :
       {"(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
        "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
        "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
        "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
        "from Rdb$Function_Arguments A", "where A.Rdb$Function_Name=:FUNCTION_NAME",
        "Order by A.Rdb$Argument_Position"})
    lines.push_back(l);
  setLines(*args, lines);

  auto decode = [this](TDBCQuery& a, TFldData& f) {
    f.RawType = num(a, "RDB$FIELD_TYPE");
    f.TypeCode = mapRawType(f);
    f.ByteLength = num(a, "RDB$FIELD_LENGTH");
    f.CharLength = f.ByteLength;
    if (isStringType(f.TypeCode))
      f.CharLength = f.ByteLength / std::max(1, num(a, "RDB$BYTES_PER_CHARACTER"));
    DecodeNumeric(f, num(a, "RDB$FIELD_SUB_TYPE"), num(a, "RDB$FIELD_SCALE"),
                  FCaps.ArgumentPrecision,
                  FCaps.ArgumentPrecision ? num(a, "RDB$FIELD_PRECISION") : 0);
    f.SubType = num(a, "RDB$FIELD_SUB_TYPE");
    f.SetCharSetInfo(num(a, "RDB$CHARACTER_SET_ID"), name(a, "RDB$CHARACTER_SET_NAME"), "", 0);
  };

  q.Open();
  while (!q.Eof()) {
    auto fn = std::make_unique<TUdfData>(o);
    fn->Name = name(q, "RDB$FUNCTION_NAME");
    fn->EntryPoint = name(q, "RDB$ENTRYPOINT");
    fn->ModuleName = name(q, "RDB$MODULE_NAME");
    fn->Description = str(q, "RDB$DESCRIPTION");
    const int returnArg = num(q, "RDB$RETURN_ARGUMENT");
    args->ParamByName("FUNCTION_NAME").setString(fn->Name);
    args->Open();
    while (!args->Eof()) {
      const int position = num(*args, "RDB$ARGUMENT_POSITION");
      const int mechanism = num(*args, "RDB$MECHANISM");
      if (position == returnArg) {
        TFldData& r = *fn->ReturnDef;
        decode(*args, r);
        if (mechanism == -1) fn->FreeIt = true;
        if (mechanism == 0) r.ByValue = true;
        if (mechanism == 2) r.ByDescriptor = true;
        if (returnArg != 0) r.ReturnsParam = returnArg;
        r.OwnerObject = fn.get();
        r.RelationName = fn->Name;
      }
      if (position != 0) {
        auto a = std::make_unique<TFldData>(o);
        decode(*args, *a);
        if (mechanism == 2) a->ByDescriptor = true;
        // Passed by reference, NULL as a null pointer.
        if (mechanism == 5) a->NullAllowed = true;
        fn->AddArgument(std::move(a));
      }
      args->Next();
    }
    args->Close();
    logObject("---" + fn->Name);
    o->AddObject(std::move(fn));
    q.Next();
  }
  finish(q);
  extractFilters();
}

void TIBDBExtract::extractFilters() {
  if (FCensus.Filters == 0) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select RDB$FUNCTION_NAME, RDB$DESCRIPTION, RDB$MODULE_NAME, RDB$ENTRYPOINT, "
               "RDB$INPUT_SUB_TYPE, RDB$OUTPUT_SUB_TYPE " + filtersFrom() +
               "order by RDB$FUNCTION_NAME"});
  q.Open();
  while (!q.Eof()) {
    auto f = std::make_unique<TFltData>(o);
    f->Name = name(q, "RDB$FUNCTION_NAME");
    f->Description = str(q, "RDB$DESCRIPTION");
    f->ModuleName = Trim(str(q, "RDB$MODULE_NAME"));
    f->EntryPoint = Trim(str(q, "RDB$ENTRYPOINT"));
    f->InputType = num(q, "RDB$INPUT_SUB_TYPE");
    f->OutputType = num(q, "RDB$OUTPUT_SUB_TYPE");
    logObject("---" + f->Name);
    o->AddObject(std::move(f));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractPackages() {
  if (!FCaps.Firebird3 || FCensus.Packages == 0) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select RDB$PACKAGE_NAME, RDB$PACKAGE_HEADER_SOURCE, RDB$PACKAGE_BODY_SOURCE, "
               "RDB$DESCRIPTION " + packagesFrom() + "order by RDB$PACKAGE_NAME"});
  q.Open();
  while (!q.Eof()) {
    auto p = std::make_unique<TPkgData>(o);
    p->Name = name(q, "RDB$PACKAGE_NAME");
    p->HeaderSource = Trim(ToCrLf(str(q, "RDB$PACKAGE_HEADER_SOURCE")));
    p->BodySQL = Trim(ToCrLf(str(q, "RDB$PACKAGE_BODY_SOURCE")));
    p->Description = str(q, "RDB$DESCRIPTION");
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
    q.Next();
  }
  finish(q);
  // The packaged routines' descriptions and their parameters'.
  setLines(q, {"select 'PROCEDURE' K, RDB$PACKAGE_NAME PK, RDB$PROCEDURE_NAME N, "
               "cast(null as char(63)) P, RDB$DESCRIPTION D from RDB$PROCEDURES "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'FUNCTION', RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, null, RDB$DESCRIPTION "
               "from RDB$FUNCTIONS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'PROCEDURE PARAMETER', RDB$PACKAGE_NAME, RDB$PROCEDURE_NAME, "
               "RDB$PARAMETER_NAME, RDB$DESCRIPTION from RDB$PROCEDURE_PARAMETERS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null union all "
               "select 'FUNCTION PARAMETER', RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, "
               "RDB$ARGUMENT_NAME, RDB$DESCRIPTION from RDB$FUNCTION_ARGUMENTS "
               "where RDB$PACKAGE_NAME is not null and RDB$DESCRIPTION is not null"});
  q.Open();
  for (; !q.Eof(); q.Next()) {
    auto* p = dynamic_cast<TPkgData*>(o->Packages.Find(name(q, "PK")));
    if (p == nullptr) continue;
    std::string key = Trim(str(q, "K")) + " " + p->QuoteName(p->Name) + "." +
                      p->QuoteName(name(q, "N"));
    if (!isNull(q, "P")) key += "." + p->QuoteName(name(q, "P"));
    p->MemberDescriptions[key] = str(q, "D");
  }
  finish(q);
}

void TIBDBExtract::extractCollations() {
  if (!FCaps.Firebird3) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select C.RDB$COLLATION_NAME, C.RDB$BASE_COLLATION_NAME, "
               "C.RDB$COLLATION_ATTRIBUTES, C.RDB$SPECIFIC_ATTRIBUTES, S.RDB$CHARACTER_SET_NAME, "
               "C.RDB$DESCRIPTION " +
               collationsFrom() + "order by C.RDB$COLLATION_NAME"});
  if (FCensus.Collations != 0) {
    q.Open();
    for (; !q.Eof(); q.Next()) {
      auto c = std::make_unique<TColData>(o);
      c->Name = name(q, "RDB$COLLATION_NAME");
      c->CharSetName = name(q, "RDB$CHARACTER_SET_NAME");
      c->BaseName = name(q, "RDB$BASE_COLLATION_NAME");
      c->Attributes = num(q, "RDB$COLLATION_ATTRIBUTES");
      c->Specific = TColData::SpecificWithoutVersion(str(q, "RDB$SPECIFIC_ATTRIBUTES"));
      c->Description = str(q, "RDB$DESCRIPTION");
      logObject("---" + c->Name);
      o->AddObject(std::move(c));
    }
  }
  finish(q);
  // Character sets whose default collation was changed or that are described, from the names
  // read once.
  readCatalogNames();
  std::vector<const TCharSetName*> changed;
  for (const auto& [id, set] : FCharSets)
    if ((set.HasDefaultCollation && set.DefaultCollation != set.Name) || !set.Description.empty())
      changed.push_back(&set);
  std::sort(changed.begin(), changed.end(),
            [](const TCharSetName* A, const TCharSetName* B) { return A->Name < B->Name; });
  for (const TCharSetName* set : changed) {
    auto c = std::make_unique<TCsData>(o);
    c->Name = set->Name;
    c->DefaultCollation = set->HasDefaultCollation ? set->DefaultCollation : set->Name;
    c->Description = set->Description;
    o->AddObject(std::move(c));
  }
}

void TIBDBExtract::extractDomains() {
  extractCollations();  // the domains' collations come first
  DoLogNextLine("Extracting domains...");
  TObjs* o = objs();
  readCatalogNames();
  TDBCQuery& q = *FQuery;
  // Most fields are the server's (RDB$...): that test goes first, as the server tests the
  // conditions in the order written.
  setLines(q, {std::string("select F.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$DEFAULT_SOURCE, "
                           "F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, F.RDB$COMPUTED_SOURCE, "
                           "F.RDB$NULL_FLAG, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, ") +
               (FCaps.FieldPrecision ? "F.RDB$FIELD_PRECISION, " : "") +
               "F.RDB$SEGMENT_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID, "
               "F.RDB$DESCRIPTION, F.RDB$VALIDATION_SOURCE, F.RDB$DIMENSIONS from RDB$fields F "
               "where "
               "(F.rdb$field_name not starting with 'RDB$') and "
               "(F.rdb$system_flag<>1 or F.rdb$system_flag is null) order by F.rdb$field_name "});
  q.Open();
  while (!q.Eof()) {
    auto d = std::make_unique<TDmnData>(o);
    d->SetExists(true);
    TFldData& f = *d->FieldDef;
    d->Name = name(q, "RDB$FIELD_NAME");
    f.AltName = d->Name;
    f.RawType = num(q, "RDB$FIELD_TYPE");
    f.TypeCode = mapRawType(f);
    f.DefaultSource = CleanDefault(str(q, "RDB$DEFAULT_SOURCE"));
    f.ByteLength = num(q, "RDB$FIELD_LENGTH");
    f.CharLength = num(q, "RDB$CHARACTER_LENGTH");
    f.BodySQL = Trim(str(q, "RDB$COMPUTED_SOURCE"));
    f.Nullable = num(q, "RDB$NULL_FLAG") == 0;
    const int subType = num(q, "RDB$FIELD_SUB_TYPE");
    DecodeNumeric(f, subType, num(q, "RDB$FIELD_SCALE"), FCaps.FieldPrecision,
                  FCaps.FieldPrecision ? num(q, "RDB$FIELD_PRECISION") : 0);
    f.SubType = subType;
    if (subType == 1) f.SubTypeName = "TEXT";
    if (subType == 2) f.SubTypeName = "BLR";
    f.SegmentLength = num(q, "RDB$SEGMENT_LENGTH");
    f.SetCharSetInfo(num(q, "RDB$CHARACTER_SET_ID"), charSetName(q, "RDB$CHARACTER_SET_ID"),
                     collationName(q, "RDB$CHARACTER_SET_ID", "RDB$COLLATION_ID"),
                     num(q, "RDB$COLLATION_ID"));
    d->Description = str(q, "RDB$DESCRIPTION");
    std::string check = Trim(str(q, "RDB$VALIDATION_SOURCE"));
    if (ExtractDecode::startsWithNoCase(check, "CONSTRAINT")) check = Trim(check.substr(10));
    if (ExtractDecode::startsWithNoCase(check, "CHECK")) check = check.substr(5);
    f.CheckSource = Trim(check);
    // An array domain: its bounds are part of its type.
    if (!isNull(q, "RDB$DIMENSIONS")) readDimensions(f, d->Name);
    logObject("---" + d->Name);
    o->AddObject(std::move(d));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractTables() {
  DoLogNextLine("Extracting tables...");
  TObjs* o = objs();
  readCatalogNames();
  // The tables and their columns in one statement, a table's columns in the rows that follow
  // it. A table without columns comes as one row without a field; a column whose field source
  // is missing is left out, as an inner join with the fields would leave it out.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select T.rdb$Relation_Name T_NAME, T.Rdb$Description T_DESCRIPTION, T.rdb$External_File,"};
  if (FCaps.RelationType) lines.push_back(" T.rdb$Relation_Type, ");
  for (const char* l : {"R.Rdb$Field_Name, R.rdb$field_position,",
                        "R.Rdb$default_Value,R.Rdb$default_source,",
                        " R.Rdb$null_flag, R.Rdb$collation_ID,",
                        "F.Rdb$Character_Set_ID F_Character_Set_ID,",
                        "F.Rdb$Collation_ID F_Collation_ID,",
                        "R.Rdb$DESCRIPTION,",
                        "F.Rdb$field_name F_Fld_Name,",
                        "F.Rdb$field_type,",
                        "F.Rdb$field_length F_Fld_length,",
                        "F.Rdb$character_length F_chr_length,",
                        "F.Rdb$field_sub_type F_Fld_sub_type,",
                        "F.Rdb$Segment_Length F_Segment_Length,",
                        "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,",
                        "F.Rdb$default_Source F_DEFAULT_SOURCE,",
                        "F.Rdb$COMPUTED_Source,"})
    lines.push_back(l);
  if (FCaps.FieldPrecision) lines.push_back("F.RDB$FIELD_PRECISION,");
  if (FCaps.Firebird3)
    lines.push_back(
        "R.RDB$IDENTITY_TYPE, R.RDB$GENERATOR_NAME IDENTITY_GENERATOR, case when "
        "R.RDB$GENERATOR_NAME is null then null else (select G.RDB$INITIAL_VALUE from "
        "RDB$GENERATORS G where G.RDB$GENERATOR_NAME = R.RDB$GENERATOR_NAME) end IDENTITY_START,");
  for (const char* l : {"F.Rdb$Field_Scale F_Field_Scale,", "F.Rdb$Dimensions",
                        "from rdb$relations T",
                        "left join rdb$Relation_Fields R on R.Rdb$Relation_Name = T.rdb$relation_name",
                        "left join RDB$FIELDS F on F.rdb$field_name = R.Rdb$field_source",
                        "where (T.rdb$system_flag <> 1 or T.Rdb$System_Flag is null)",
                        "and T.Rdb$View_BLR is null"})
    lines.push_back(l);
  if (ibeFilter()) lines.push_back(" and T.rdb$relation_name not like 'IBE$%' ");
  // Ordered by the table alone, which the engine walks by its index; ordering the joined rows
  // too made it sort every column row at its declared width (about 7 MB at 1,000 tables).
  // A table's columns are put in order below.
  lines.push_back("order by T.rdb$relation_name");
  setLines(*q, lines);

  TDBCQuery& c = *q;
  c.Open();
  while (!c.Eof()) {
    const std::string rawTable = str(c, "T_NAME");
    auto t = std::make_unique<TTblData>(o);
    t->Name = Trim(rawTable);
    std::string descr = str(c, "T_DESCRIPTION");
    if (!descr.empty()) t->Description = descr;
    t->ExternalFile = str(c, "RDB$EXTERNAL_FILE");
    if (FCaps.RelationType) {
      const std::string rt = name(c, "RDB$RELATION_TYPE");
      // Firebird stores the relation type as a number: 4 preserves rows, 5 deletes them.
      if (rt == "GLOBAL TEMPORARY") {
        t->GlobalTemporary = true;
      } else if (rt == "GLOBAL TEMPORARY DELETE" || rt == "5") {
        t->GlobalTemporary = true;
        t->CommitAction = 1;
      } else if (rt == "GLOBAL TEMPORARY PRESERVE" || rt == "4") {
        t->GlobalTemporary = true;
        t->CommitAction = 2;
      }
    }
    const std::string tableName = t->Name;
    TTblData* table = static_cast<TTblData*>(o->AddObject(std::move(t)));

    // The columns in the catalog's order: position (none first), then name blank-padded.
    struct PendingColumn {
      bool HasPosition;
      int Position;
      std::string RawName;
      std::unique_ptr<TFldData> Column;
      std::string Error;
    };
    std::vector<PendingColumn> columns;
    for (; !c.Eof() && str(c, "T_NAME") == rawTable; c.Next()) {
      if (!table || isNull(c, "RDB$FIELD_NAME") || isNull(c, "F_FLD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      PendingColumn& pending = columns.emplace_back(
          PendingColumn{!isNull(c, "RDB$FIELD_POSITION"), num(c, "RDB$FIELD_POSITION"),
                        str(c, "RDB$FIELD_NAME"), nullptr, {}});
      f->Name = name(c, "RDB$FIELD_NAME");
      const std::string source = name(c, "F_FLD_NAME");
      f->AltName = source;
      f->RelationName = tableName;
      f->OwnerObject = table;
      f->CatalogPosition = num(c, "RDB$FIELD_POSITION");
      f->RawType = num(c, "RDB$FIELD_TYPE");
      f->TypeCode = mapRawType(*f);
      f->Description = str(c, "RDB$DESCRIPTION");
      f->DefaultSource = CleanDefault(isNull(c, "RDB$DEFAULT_VALUE") ? str(c, "F_DEFAULT_SOURCE")
                                                                     : str(c, "RDB$DEFAULT_SOURCE"));
      f->Nullable = num(c, "RDB$NULL_FLAG") == 0;
      const int subType = num(c, "F_FLD_SUB_TYPE");
      DecodeNumeric(*f, subType, num(c, "F_FIELD_SCALE"), FCaps.FieldPrecision,
                    FCaps.FieldPrecision ? num(c, "RDB$FIELD_PRECISION") : 0);
      std::string check = Trim(str(c, "F_VALIDATION_SOURCE"));
      if (check.size() > 5) check = Trim(check.substr(5));
      f->CheckSource = check;
      // Line breaks as every other source reads them: a computed column made by a script
      // keeps CR LF, one made by isql LF, and neither is a change.
      f->BodySQL = Trim(ToCrLf(str(c, "RDB$COMPUTED_SOURCE")));
      f->SubType = subType;
      f->SegmentLength = num(c, "F_SEGMENT_LENGTH");
      f->ByteLength = num(c, "F_FLD_LENGTH");
      f->CharLength = num(c, "F_CHR_LENGTH");
      if (isStringType(f->TypeCode) && f->CharLength == 0) f->CharLength = f->ByteLength;
      // A column of its own type keeps its collation on the column or on its field: a fresh
      // CREATE TABLE stores the set's default collation of the moment on the field, a restore
      // from an older server on the column.
      const char* collation = source.rfind("RDB$", 0) == 0 && isNull(c, "RDB$COLLATION_ID")
                                  ? "F_COLLATION_ID"
                                  : "RDB$COLLATION_ID";
      f->SetCharSetInfo(num(c, "F_CHARACTER_SET_ID"), charSetName(c, "F_CHARACTER_SET_ID"),
                        collationName(c, "F_CHARACTER_SET_ID", collation), num(c, collation));

      if (source.rfind("RDB$", 0) != 0) {
        f->DomainName = source;
        auto* domain = dynamic_cast<TDmnData*>(o->FindDomain(source));
        if (!domain) {
          pending.Error =
              "Domain: " + source + " not found for: " + tableName + "(" + f->Name + ").";
        } else if (!f->DefaultSource.empty() &&
                   f->GetDefaultText() == domain->FieldDef->GetDefaultText()) {
          f->DefaultSource.clear();
        }
        // The column's own COLLATE is kept only where it is not the domain's.
        if (domain && f->Collation == domain->FieldDef->Collation) {
          f->Collation.clear();
          f->CollationId = 0;
        }
        f->TypeCode = FldType::DomainTyped;
        f->CheckSource.clear();
      }
      if (!isNull(c, "RDB$DIMENSIONS")) readDimensions(*f, source);
      // Firebird 3 has BY DEFAULT identities only (type 1); ALWAYS is left to the inventory.
      if (FCaps.Firebird3 && !isNull(c, "RDB$IDENTITY_TYPE") && num(c, "RDB$IDENTITY_TYPE") == 1) {
        f->Identity = true;
        f->IdentityGenerator = name(c, "IDENTITY_GENERATOR");
        f->IdentityStart = isNull(c, "IDENTITY_START")
                               ? std::string()
                               : std::to_string(c.FieldByName("IDENTITY_START").asInt64());
      }
      pending.Column = std::move(f);
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const PendingColumn& A, const PendingColumn& B) {
                       if (A.HasPosition != B.HasPosition) return !A.HasPosition;
                       if (A.Position != B.Position) return A.Position < B.Position;
                       return BlankPaddedLess(A.RawName, B.RawName);
                     });
    for (PendingColumn& pending : columns) {
      if (!pending.Error.empty()) DoErrorMessage(pending.Error);
      table->AddColumn(std::move(pending.Column));
    }
    if (table) logObject("---" + tableName);
  }
  c.Close();
  if (!FCaps.Firebird3) return;
  // The identities' current values, which a rebuilt column gets back.
  std::vector<TFldData*> identities;
  std::vector<std::string> generators;
  for (int i = 0; i < o->Tables.Count(); ++i) {
    auto* t = dynamic_cast<TTblData*>(o->Tables.Objects(i));
    for (int k = 0; t != nullptr && k < t->Columns.Count(); ++k) {
      TFldData* f = t->Column(k);
      if (f == nullptr || !f->Identity || f->IdentityGenerator.empty()) continue;
      // The server names them RDB$<n>: no quotes, which dialect 1 would read as a string.
      if (f->IdentityGenerator.find_first_not_of("RDB$0123456789") != std::string::npos) continue;
      identities.push_back(f);
      generators.push_back(f->IdentityGenerator);
    }
  }
  const std::vector<std::string> values = currentValues(generators);
  for (size_t i = 0; i < identities.size() && i < values.size(); ++i)
    if (!values[i].empty()) identities[i]->IdentityCurrent = values[i];
}

void TIBDBExtract::extractViews() {
  DoLogNextLine("Extracting views...");
  TObjs* o = objs();
  // The views and their columns in one statement, a view's columns in the rows that follow it.
  auto vq = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select V.Rdb$Relation_Name V_NAME, V.Rdb$View_Source, V.Rdb$Description V_DESCRIPTION, ",
      "V.Rdb$Flags V_FLAGS, ",
      "R.Rdb$Field_Name, R.Rdb$Field_Source, R.Rdb$Description ",
      "from Rdb$Relations V ",
      "left join Rdb$Relation_Fields R on R.Rdb$Relation_Name = V.Rdb$Relation_Name ",
      "where (V.Rdb$System_Flag <> 1 or V.Rdb$System_Flag is Null) ",
      "and not V.Rdb$View_BLR is null "};
  if (ibeFilter()) lines.push_back(" and V.Rdb$relation_name not like 'IBE$%' ");
  lines.push_back("Order by V.Rdb$Relation_Name, R.Rdb$Field_Position, R.Rdb$Field_Name ");
  setLines(*vq, lines);

  auto sq = DBCConnection->CreateQuery(this);
  setLines(*sq, {"Select Rdb$Relation_Name, Rdb$Field_Name", "from Rdb$Relation_Fields",
                 "where Rdb$Field_Source = :FIELD_SOURCE"});
  sq->Prepare();

  TDBCQuery& c = *vq;
  c.Open();
  while (!c.Eof()) {
    const std::string rawView = str(c, "V_NAME");
    auto v = std::make_unique<TViwData>(o);
    v->Name = Trim(rawView);
    v->Description = str(c, "V_DESCRIPTION");
    std::string body = ToCrLf(Trim(str(c, "RDB$VIEW_SOURCE")));
    if (body.size() >= 10) {
      std::string tail = body.substr(body.size() - 10);
      std::transform(tail.begin(), tail.end(), tail.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
      if (tail == "WITH CHECK") body = body.substr(0, body.size() - 10) + "WITH CHECK OPTION";
    }
    v->BodySQL = body;
    v->OldLanguage = isNull(c, "V_FLAGS") || (num(c, "V_FLAGS") & 1) == 0;
    logObject("---" + v->Name);

    for (; !c.Eof() && str(c, "V_NAME") == rawView; c.Next()) {
      if (isNull(c, "RDB$FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(c, "RDB$FIELD_NAME");
      f->Description = str(c, "RDB$DESCRIPTION");
      const std::string source = name(c, "RDB$FIELD_SOURCE");
      v->AddColumn(std::move(f));
      if (source.find("RDB$") != std::string::npos) {
        // Several relations may share the field source (the view's own column among them):
        // the first one that is a table of the structure names the column the view reads.
        sq->ParamByName("FIELD_SOURCE").setString(source);
        sq->Open();
        while (!sq->Eof()) {
          if (TDbObj* table = o->FindTable(name(*sq, "RDB$RELATION_NAME"))) {
            AddDependency(o, v.get(), table, -1, -1, name(*sq, "RDB$FIELD_NAME"));
            break;
          }
          sq->Next();
        }
        sq->Close();
      } else if (TDbObj* domain = o->FindDomain(source)) {
        AddDependency(o, v.get(), domain, -1, -1, "");
      }
    }
    o->AddObject(std::move(v));
  }
  c.Close();
}

void TIBDBExtract::extractGenerators() {
  DoLogNextLine("Extracting generators...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // Identity columns keep their generators under system flag 6: they are not user objects.
  std::vector<std::string> lines = {
      std::string("select rdb$generator_name") +
          (FCaps.GeneratorDescription ? ", rdb$description" : "") +
          (FCaps.Firebird3 ? ", rdb$initial_value, rdb$generator_increment" : "") +
          " from rdb$generators ",
                                    "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) "};
  if (ibeFilter()) lines.push_back(" and rdb$generator_name not like 'IBE$%' ");
  lines.push_back("order by rdb$generator_name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto g = std::make_unique<TGnrData>(o);
    g->Name = name(q, "RDB$GENERATOR_NAME");
    if (FCaps.GeneratorDescription) g->Description = str(q, "RDB$DESCRIPTION");
    if (FCaps.Firebird3) {
      g->StartValue = std::to_string(q.FieldByName("RDB$INITIAL_VALUE").asInt64());
      g->IncrementBy = std::to_string(num(q, "RDB$GENERATOR_INCREMENT"));
    }
    logObject("---" + g->Name);
    o->AddObject(std::move(g));
    q.Next();
  }
  finish(q);
  if (!FCaps.Firebird3) return;
  // Current values, which a change of start must put back.
  const int dialect = o->IBServerOptions.SQLDialect;
  std::vector<TGnrData*> generators;
  std::vector<std::string> quotedNames;
  for (int i = 0; i < o->Generators.Count(); ++i) {
    auto* g = dynamic_cast<TGnrData*>(o->Generators.Objects(i));
    if (g == nullptr) continue;
    std::string quoted = g->Name;
    if (dialect == 3) {
      quoted.clear();
      for (char c : g->Name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted = "\"" + quoted + "\"";
    }
    generators.push_back(g);
    quotedNames.push_back(quoted);
  }
  const std::vector<std::string> values = currentValues(quotedNames);
  for (size_t i = 0; i < generators.size() && i < values.size(); ++i)
    if (!values[i].empty()) generators[i]->CurrentValue = values[i];
}

// Columns a routine parameter query adds to its own (P): the type of its field source (F), and
// with the parameter mechanism the parameter's own attributes.
std::vector<std::string> TIBDBExtract::routineParamColumns(const char* Mechanism) const {
  std::vector<std::string> lines = {
      "F.RDB$FIELD_NAME F_FIELD_NAME,",
      "F.RDB$FIELD_TYPE F_FLD_TYPE,", "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
      "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,", "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
      "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,"};
  if (FCaps.FieldPrecision) lines.push_back("F.RDB$FIELD_PRECISION F_FLD_PRECISION,");
  if (FCaps.ParameterMechanism) {
    lines.push_back(std::string("P.RDB$FIELD_SOURCE P_FIELD_SOURCE, P.") + Mechanism +
                    " P_MECHANISM, P.RDB$NULL_FLAG P_NULL_FLAG,");
    lines.push_back("P.RDB$DEFAULT_SOURCE P_DEFAULT_SOURCE, P.RDB$COLLATION_ID P_COLLATION_ID,");
    lines.push_back("P.RDB$RELATION_NAME P_RELATION_NAME, P.RDB$FIELD_NAME P_FIELD_NAME,");
  }
  lines.push_back("F.RDB$FIELD_SCALE F_FLD_SCALE, F.RDB$Character_Set_ID,");
  lines.push_back("F.RDB$Collation_ID, F.RDB$DEFAULT_SOURCE");
  return lines;
}

// One row of routineParamColumns into F (owner and relation name already set): its type, and
// with the parameter mechanism its domain or column, null flag, collation and own default.
void TIBDBExtract::readRoutineParam(TDBCQuery& a, TFldData& F) {
  TObjs* o = objs();
  F.RawType = num(a, "F_FLD_TYPE");
  F.TypeCode = mapRawType(F);
  F.ByteLength = num(a, "F_FLD_LENGTH");
  F.CharLength = num(a, "F_CHR_LENGTH");
  const int subType = num(a, "F_FLD_SUB_TYPE");
  F.SubType = subType;
  F.SegmentLength = num(a, "F_SEGMENT_LENGTH");
  DecodeNumeric(F, subType, num(a, "F_FLD_SCALE"), FCaps.FieldPrecision,
                FCaps.FieldPrecision ? num(a, "F_FLD_PRECISION") : 0);
  F.SetCharSetInfo(num(a, "RDB$CHARACTER_SET_ID"), charSetName(a, "RDB$CHARACTER_SET_ID"),
                   collationName(a, "RDB$CHARACTER_SET_ID", "RDB$COLLATION_ID"),
                   num(a, "RDB$COLLATION_ID"));
  if (!FCaps.ParameterMechanism) {
    // Older catalogs: the type alone, as the parameter list showed it then.
    F.DefaultSource = CleanDefault(str(a, "RDB$DEFAULT_SOURCE"));
    F.Collation.clear();
    F.CollationId = 0;
    return;
  }
  F.DefaultSource = CleanDefault(str(a, "P_DEFAULT_SOURCE"));
  F.Nullable = num(a, "P_NULL_FLAG") == 0;
  const std::string source = name(a, "P_FIELD_SOURCE");
  const std::string relation = name(a, "P_RELATION_NAME");
  const bool typeOf = num(a, "P_MECHANISM") == 1;
  TDbObj* owner = F.OwnerObject;
  if (typeOf && !relation.empty()) {
    F.TypeOf = true;
    F.TypeOfRelation = relation;
    F.TypeOfColumn = name(a, "P_FIELD_NAME");
    if (TDbObj* t = o->FindTable(relation))
      AddDependency(o, owner, t, -1, -1, F.TypeOfColumn);
    else if (TDbObj* v = o->FindView(relation))
      AddDependency(o, owner, v, -1, -1, F.TypeOfColumn);
  } else if (source.rfind("RDB$", 0) != 0) {
    F.TypeOf = typeOf;
    F.DomainName = source;
    F.TypeCode = FldType::DomainTyped;
    if (TDbObj* d = o->FindDomain(source)) AddDependency(o, owner, d, -1, -1, "");
  }
  if (!F.TypeOfRelation.empty() || F.IsDomainTyped()) {
    // The type's own collation comes with it; a parameter may name another one.
    F.Collation = collationName(a, "RDB$CHARACTER_SET_ID", "P_COLLATION_ID");
    F.CollationId = num(a, "P_COLLATION_ID");
    F.CharSet.clear();
    F.CharSetId = 0;
  }
}

void TIBDBExtract::extractProcedures() {
  DoLogNextLine("Extracting procedures...");
  TObjs* o = objs();
  readCatalogNames();
  // The procedures and their parameters in one statement, a procedure's parameters in the
  // rows that follow it; a parameter whose field source is missing is left out.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      " Select PR.rdb$Procedure_Name PR_NAME, PR.rdb$Description PR_DESCRIPTION, ",
      " PR.rdb$Procedure_Source ",
      std::string(FCaps.Firebird3 ? ", PR.rdb$engine_name, PR.rdb$entrypoint " : ""),
      ", P.RDB$PARAMETER_NAME,", "P.RDB$PARAMETER_TYPE,", "P.RDB$PARAMETER_NUMBER,",
      "P.RDB$DESCRIPTION,"};
  for (const std::string& l : routineParamColumns("RDB$PARAMETER_MECHANISM")) lines.push_back(l);
  lines.push_back(" from rdb$procedures PR ");
  lines.push_back(" left join rdb$procedure_parameters P on "
                  "P.rdb$procedure_name = PR.rdb$procedure_name");
  if (FCaps.Firebird3) lines.push_back(" and P.rdb$package_name is null");
  lines.push_back(" left join rdb$fields F on F.rdb$field_name = P.rdb$field_source");
  lines.push_back(" where (PR.Rdb$System_Flag <> 1 or PR.Rdb$System_Flag is Null) ");
  if (FCaps.Firebird3) lines.push_back(" and PR.rdb$package_name is null ");
  if (ibeFilter()) lines.push_back(" and PR.rdb$procedure_name not like 'IBE$%' ");
  lines.push_back(" order by PR.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number ");
  setLines(*q, lines);

  TDBCQuery& a = *q;
  a.Open();
  while (!a.Eof()) {
    auto p = std::make_unique<TPrcData>(o);
    const std::string rawName = str(a, "PR_NAME");
    p->Name = Trim(rawName);
    p->Description = str(a, "PR_DESCRIPTION");
    if (FCaps.Firebird3) {
      p->EngineName = name(a, "RDB$ENGINE_NAME");
      p->EntryPoint = Trim(str(a, "RDB$ENTRYPOINT"));
    }
    p->BodySQL = Trim(ToCrLf(str(a, "RDB$PROCEDURE_SOURCE")));
    p->ExtractedBody = p->BodySQL;

    for (; !a.Eof() && str(a, "PR_NAME") == rawName; a.Next()) {
      if (isNull(a, "RDB$PARAMETER_NAME") || isNull(a, "F_FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(a, "RDB$PARAMETER_NAME");
      f->RelationName = p->Name;
      f->OwnerObject = p.get();
      f->Description = str(a, "RDB$DESCRIPTION");
      readRoutineParam(a, *f);
      const int type = num(a, "RDB$PARAMETER_TYPE");
      if (type == 0)
        p->AddInputParam(std::move(f));
      else if (type == 1)
        p->AddOutputParam(std::move(f));
    }
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
  }
  a.Close();
  extractStoredFunctions();
  extractPackages();  // their routines are not standalone procedures
}

void TIBDBExtract::extractStoredFunctions() {
  if (!FCaps.Firebird3) return;
  TObjs* o = objs();
  readCatalogNames();
  if (FCensus.StoredFunctions == 0) return;
  // The functions and their arguments in one statement, as the procedures are read.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select FN.rdb$function_name FN_NAME, FN.rdb$function_source, FN.rdb$description "
      "FN_DESCRIPTION, FN.rdb$deterministic_flag, ",
      "FN.rdb$return_argument, FN.rdb$engine_name, FN.rdb$entrypoint, ",
      "P.RDB$ARGUMENT_NAME, P.RDB$ARGUMENT_POSITION, P.RDB$DESCRIPTION,"};
  for (const std::string& l : routineParamColumns("RDB$ARGUMENT_MECHANISM")) lines.push_back(l);
  // The functions' own conditions, as the census counts them, after the joins of their rows.
  std::string from = storedFunctionsFrom();
  const size_t where = from.find(" where ");
  lines.push_back(from.substr(0, where));
  lines.push_back("left join RDB$FUNCTION_ARGUMENTS P on P.RDB$FUNCTION_NAME = FN.RDB$FUNCTION_NAME "
                  "and P.RDB$PACKAGE_NAME is null");
  lines.push_back("left join RDB$FIELDS F on F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE");
  lines.push_back(from.substr(where));
  lines.push_back(" order by FN.rdb$function_name, P.RDB$ARGUMENT_POSITION");
  setLines(*q, lines);
  TDBCQuery& a = *q;
  a.Open();
  while (!a.Eof()) {
    auto p = std::make_unique<TFncData>(o);
    const std::string rawName = str(a, "FN_NAME");
    p->Name = Trim(rawName);
    p->Description = str(a, "FN_DESCRIPTION");
    p->Deterministic = num(a, "RDB$DETERMINISTIC_FLAG") != 0;
    p->EngineName = name(a, "RDB$ENGINE_NAME");
    p->EntryPoint = Trim(str(a, "RDB$ENTRYPOINT"));
    p->BodySQL = Trim(ToCrLf(str(a, "RDB$FUNCTION_SOURCE")));
    p->ExtractedBody = p->BodySQL;
    const int returnArg = num(a, "RDB$RETURN_ARGUMENT");
    for (; !a.Eof() && str(a, "FN_NAME") == rawName; a.Next()) {
      if (isNull(a, "RDB$ARGUMENT_POSITION") || isNull(a, "F_FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(a, "RDB$ARGUMENT_NAME");
      f->RelationName = p->Name;
      f->OwnerObject = p.get();
      f->Description = str(a, "RDB$DESCRIPTION");
      readRoutineParam(a, *f);
      if (num(a, "RDB$ARGUMENT_POSITION") == returnArg)
        p->SetReturnParam(std::move(f));
      else
        p->AddInputParam(std::move(f));
    }
    logObject("---" + p->Name);
    o->AddObject(std::move(p));
  }
  a.Close();
}

void TIBDBExtract::extractTriggers() {
  DoLogNextLine("Extracting triggers...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  std::vector<std::string> lines = {
      " select T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, T.RDB$TRIGGER_SOURCE, T.RDB$DESCRIPTION,",
      " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_BLR, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
      " T.RDB$SYSTEM_FLAG ",
      FCaps.Firebird3 ? ", T.RDB$ENGINE_NAME, T.RDB$ENTRYPOINT " : "",
      " from rdb$triggers T ",
      // Database and DDL triggers have no relation.
      " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name",
      " where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
      " and (T.rdb$relation_name is not null or T.rdb$system_flag = 0 or ",
      "  T.rdb$system_flag is null) ",
      " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ",
      " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
      " and not (R.rdb$view_blr is not null",
      " and T.rdb$trigger_name like 'CHECK_%' ",
      " and T.rdb$trigger_source is null)"};
  if (ibeFilter()) lines.push_back(" and T.rdb$trigger_name not like 'IBE$%' ");
  lines.push_back(" order by T.rdb$trigger_name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto t = std::make_unique<TTrgData>(o);
    t->Name = name(q, "RDB$TRIGGER_NAME");
    t->SetRelationName(name(q, "RDB$RELATION_NAME"));
    t->Position = num(q, "RDB$TRIGGER_SEQUENCE");
    t->BodySQL = ToCrLf(Trim(str(q, "RDB$TRIGGER_SOURCE")));
    t->ExtractedBody = t->BodySQL;
    if (FCaps.Firebird3) {
      t->EngineName = name(q, "RDB$ENGINE_NAME");
      t->EntryPoint = Trim(str(q, "RDB$ENTRYPOINT"));
    }
    t->Active = num(q, "RDB$TRIGGER_INACTIVE") == 0;
    t->Description = str(q, "RDB$DESCRIPTION");
    t->TriggerType = q.FieldByName("RDB$TRIGGER_TYPE").asInt64();
    switch (t->TriggerType) {
      case 1: t->TriggerTime = 1; t->TriggerEvents = 2; break;
      case 2: t->TriggerTime = 2; t->TriggerEvents = 2; break;
      case 3: t->TriggerTime = 1; t->TriggerEvents = 4; break;
      case 4: t->TriggerTime = 2; t->TriggerEvents = 4; break;
      case 5: t->TriggerTime = 1; t->TriggerEvents = 8; break;
      case 6: t->TriggerTime = 2; t->TriggerEvents = 8; break;
      default: break;
    }
    logObject("---" + t->Name);
    o->AddObject(std::move(t));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractIndices() {
  DoLogNextLine("Extracting indices...");
  TObjs* o = objs();
  auto iq = DBCConnection->CreateQuery(this);
  // The server's own indices (RDB$...) go with the first test, before the look-up.
  std::vector<std::string> lines = {
      "Select I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$RELATION_NAME, I.RDB$DESCRIPTION, "
      "I.RDB$INDEX_INACTIVE, I.RDB$INDEX_TYPE, I.RDB$EXPRESSION_SOURCE, I.RDB$SEGMENT_COUNT "
      "from RDB$Indices I ",
      "where I.rdb$index_name not starting with 'RDB$' and Not Exists ",
      "(select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC ",
      "where RC.Rdb$Index_Name=I.Rdb$Index_Name) "};
  if (ibeFilter()) lines.push_back(" and I.rdb$index_name not like 'IBE$%' ");
  lines.push_back("Order By I.rdb$index_name ");
  setLines(*iq, lines);
  iq->Open();

  while (!iq->Eof()) {
    auto x = std::make_unique<TIdxData>(o);
    const std::string rawName = str(*iq, "RDB$INDEX_NAME");
    x->Name = Trim(rawName);
    x->Unique = num(*iq, "RDB$UNIQUE_FLAG") != 0;
    x->TableName = name(*iq, "RDB$RELATION_NAME");
    x->Description = str(*iq, "RDB$DESCRIPTION");
    x->Active = num(*iq, "RDB$INDEX_INACTIVE") == 0;
    x->Descending = num(*iq, "RDB$INDEX_TYPE") == 1;
    x->BodySQL = Trim(str(*iq, "RDB$EXPRESSION_SOURCE"));
    x->SegmentCount = num(*iq, "RDB$SEGMENT_COUNT");
    const std::string indexName = x->Name;
    auto* idx = static_cast<TIdxData*>(o->AddObject(std::move(x)));
    if (idx && idx->SegmentCount > 0)
      for (const std::string& column : segmentsOf(rawName)) idx->AddSegment(column);
    logObject("---" + indexName);
    iq->Next();
  }
  iq->Close();
}

void TIBDBExtract::extractExceptions() {
  DoLogNextLine("Extracting exceptions...");
  TObjs* o = objs();
  // Messages are read as stored, without character-set conversion, on the attachment at hand;
  // names and descriptions are read in the connection's character set like every other kind.
  TDBCQuery& q = *FQuery;
  setLines(q, {"select e.rdb$exception_name, e.rdb$description,",
               "cast(e.rdb$message as varchar(4092) character set octets) rdb$message",
               "from rdb$exceptions e",
               "where (e.rdb$system_flag = 0 or e.rdb$system_flag is null)",
               "order by e.rdb$exception_name"});
  q.Open();
  while (!q.Eof()) {
    auto e = std::make_unique<TExcData>(o);
    e->Name = name(q, "RDB$EXCEPTION_NAME");
    e->ExceptionMessage = str(q, "RDB$MESSAGE");
    e->Description = str(q, "RDB$DESCRIPTION");
    logObject("---" + e->Name);
    o->AddObject(std::move(e));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractUniques() {
  DoLogNextLine("Extracting unique constraints...");
  TObjs* o = objs();
  auto cq = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, ",
                                    "I.Rdb$Index_Type ", "from Rdb$Relation_Constraints C ",
                                    "left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name ",
                                    "where C.Rdb$Constraint_Type = 'UNIQUE' "};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("order by C.Rdb$Constraint_Name");
  setLines(*cq, lines);
  cq->Open();
  while (!cq->Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::Unique);
    setConstraintName(*c, name(*cq, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(*cq, "RDB$RELATION_NAME");
    const std::string indexName = name(*cq, "RDB$INDEX_NAME");
    setIndexClause(*c, indexName, num(*cq, "RDB$INDEX_TYPE"));
    c->KeyColumns = segmentsOf(indexName);
    logObject(c->GetCreateSQL());
    o->AddObject(std::move(c));
    cq->Next();
  }
  cq->Close();
}

void TIBDBExtract::extractPrimaryKeys() {
  DoLogNextLine("Extracting primary keys...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  std::vector<std::string> lines = {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, "
                                    "C.Rdb$Index_Name, I.Rdb$Index_Type",
                                    "from Rdb$Relation_Constraints C",
                                    "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                                    "where C.Rdb$Constraint_Type='PRIMARY KEY'"};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("Order by C.rdb$relation_name");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::PrimaryKey);
    // Named before the dependency records are made, so they carry the constraint's name.
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(q, "RDB$RELATION_NAME");
    TDbObj* table = o->FindTable(c->TableName);
    AddDependency(o, c.get(), table, -1, -1, "");
    const std::string indexName = name(q, "RDB$INDEX_NAME");
    for (const std::string& column : segmentsOf(indexName)) {
      c->KeyColumns.push_back(column);
      AddDependency(o, c.get(), table, -1, -1, column);
    }
    setIndexClause(*c, indexName, num(q, "RDB$INDEX_TYPE"));
    const std::string line = "---" + c->GetCreateSQL();
    o->AddObject(std::move(c));
    logObject(line);
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractForeignKeys() {
  DoLogNextLine("Extracting foreign keys...");
  TObjs* o = objs();
  std::string text =
      "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name "
      "FK_RELATION_NAME, C.rdb$index_name FK_INDEX_NAME, ";
  if (FCaps.UpdateRule) text += "R.rdb$UPDATE_RULE, ";
  if (FCaps.DeleteRule) text += "R.rdb$DELETE_RULE, ";
  text +=
      "I2.rdb$relation_name PK_RELATION_NAME, "
      "I2.RDB$Index_Name PK_INDEX_NAME, "
      "I1.RDB$Index_Type FK_INDEX_TYPE, "
      "I2.RDB$Index_Type PK_INDEX_TYPE "
      "from Rdb$Relation_Constraints C, rdb$ref_constraints R, "
      "rdb$indices I1, rdb$indices I2 "
      "where C.Rdb$Constraint_Type='FOREIGN KEY' "
      "and I1.Rdb$index_name = C.Rdb$index_name "
      "and I2.Rdb$index_name=I1.Rdb$foreign_key "
      "and R.rdb$constraint_name=C.rdb$constraint_name ";
  if (ibeFilter()) text += " and C.rdb$constraint_name not like 'IBE$%' ";
  text += "Order by C.rdb$relation_name, C.rdb$constraint_name ";
  auto fq = DBCConnection->CreateQuery(this);
  setLines(*fq, {text});

  fq->Open();
  while (!fq->Eof()) {
    TDBCQuery& q = *fq;
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::ForeignKey);
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(q, "FK_RELATION_NAME");
    TDbObj* table = o->FindTable(c->TableName);
    AddDependency(o, c.get(), table, -1, -1, "");
    c->RefTable = name(q, "PK_RELATION_NAME");
    TDbObj* refTable = o->FindTable(c->RefTable);
    AddDependency(o, c.get(), refTable, -1, -1, "");
    const std::string rawIndex = str(q, "FK_INDEX_NAME");
    setIndexClause(*c, Trim(rawIndex), num(q, "FK_INDEX_TYPE"));

    for (const std::string& column : segmentsOf(rawIndex)) {
      c->KeyColumns.push_back(column);
      AddDependency(o, c.get(), table, -1, -1, column);
    }
    // The referenced key's index is the one the row joined as I2.
    for (const std::string& column : segmentsOf(str(q, "PK_INDEX_NAME"))) {
      c->RefColumns.push_back(column);
      AddDependency(o, c.get(), refTable, -1, -1, column);
    }
    if (FCaps.UpdateRule) c->UpdateRule = ruleOf(name(q, "RDB$UPDATE_RULE"));
    if (FCaps.DeleteRule) c->DeleteRule = ruleOf(name(q, "RDB$DELETE_RULE"));
    const std::string line = "---" + c->GetCreateSQL();
    o->AddObject(std::move(c));
    logObject(line);
    fq->Next();
  }
  fq->Close();
}

void TIBDBExtract::extractChecks() {
  DoLogNextLine("Extracting check constraints...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  std::vector<std::string> lines = {"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
                                    "T.Rdb$Trigger_Source, T.Rdb$Relation_Name ",
                                    "from Rdb$Check_Constraints C, ", "Rdb$Triggers T ",
                                    "where T.Rdb$Trigger_Name=C.Rdb$Trigger_Name ",
                                    "and T.Rdb$Trigger_Type=1 "};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("Order by C.Rdb$Constraint_Name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::Check);
    c->TableName = name(q, "RDB$RELATION_NAME");
    std::string source = Trim(str(q, "RDB$TRIGGER_SOURCE"));
    source = source.size() > 5 ? source.substr(5) : std::string();
    c->BodySQL = Trim(ToCrLf(source));
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    logObject(c->GetCreateSQL());
    o->AddObject(std::move(c));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractRoles() {
  if (!FCaps.RolesTable) return;
  DoLogNextLine("Extracting roles...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  if (FCensus.Roles == 0) return;
  std::vector<std::string> lines = {std::string("Select R.RDB$ROLE_NAME, R.RDB$OWNER_NAME") +
                                    (FCaps.RoleDescription ? ", R.RDB$DESCRIPTION " : " ") +
                                    rolesFrom()};
  lines.push_back("Order By R.Rdb$Role_Name");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto r = std::make_unique<TRolData>(o);
    r->Name = name(q, "RDB$ROLE_NAME");
    r->RoleOwner = name(q, "RDB$OWNER_NAME");
    if (FCaps.RoleDescription) r->Description = str(q, "RDB$DESCRIPTION");
    const std::string line = "--- " + r->Name;
    o->AddObject(std::move(r));
    logObject(line);
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractGrants() {
  DoLogNextLine("Extracting grants...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // The role memberships, procedure and Firebird 3 privileges in one pass over the
  // privileges; the table and view privileges from the relations, each relation's through the
  // index on the privileges' relation name (the "|| ''" keeps the join in that direction).
  const std::string head =
      " SELECT PRV.RDB$USER, PRV.RDB$GRANTOR, PRV.RDB$PRIVILEGE,"
      " PRV.RDB$GRANT_OPTION, PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME,"
      " PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE, Cast(0 as integer) SRT";
  const std::string ibeLine = " and PRV.RDB$RELATION_NAME not like 'IBE$%' ";
  std::vector<std::string> lines = {
      head,
      " FROM RDB$USER_PRIVILEGES PRV",
      // Most rows are rights on relations (0), domains (9), character sets (11) and collations
      // (17), none of the kinds below: one or two comparisons send them away.
      " WHERE PRV.RDB$OBJECT_TYPE >= 5 AND PRV.RDB$OBJECT_TYPE <> 9 AND PRV.RDB$OBJECT_TYPE <> 17"
      " AND PRV.RDB$OBJECT_TYPE <> 11",
      " AND ((PRV.RDB$OBJECT_TYPE = 13 AND PRV.RDB$USER_TYPE = 8 AND PRV.RDB$PRIVILEGE = 'M')",
      "  OR (PRV.RDB$OBJECT_TYPE = 5 AND PRV.RDB$PRIVILEGE = 'X' AND EXISTS (SELECT 1",
      "   FROM RDB$PROCEDURES PRC WHERE PRC.RDB$PROCEDURE_NAME = PRV.RDB$RELATION_NAME AND",
      "   PRC.RDB$OWNER_NAME <> PRV.RDB$USER))"};
  // Exceptions, sequences, functions and packages; an owner's own rights come with the object.
  if (FCaps.Firebird3) {
    lines.push_back("  OR (PRV.RDB$OBJECT_TYPE IN (7, 14, 15, 18) AND PRV.RDB$GRANTOR IS NOT NULL "
                    "AND PRV.RDB$GRANTOR <> PRV.RDB$USER)");
    // Rights over a kind of objects (CREATE TABLE, ALTER ANY VIEW, DROP DATABASE) to a user or
    // a role.
    lines.push_back("  OR (PRV.RDB$OBJECT_TYPE BETWEEN 20 AND 32 AND PRV.RDB$USER_TYPE IN (8, 13) "
                    "AND PRV.RDB$PRIVILEGE IN ('C', 'L', 'O') AND PRV.RDB$GRANTOR IS NOT NULL "
                    "AND PRV.RDB$GRANTOR <> PRV.RDB$USER)");
  }
  lines.push_back(" )");
  if (ibeFilter()) lines.push_back(ibeLine);
  lines.push_back(" UNION");
  lines.push_back(head);
  for (const char* l :
       {" FROM RDB$RELATIONS REL JOIN RDB$USER_PRIVILEGES PRV",
        "  ON PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME || ''",
        " WHERE REL.RDB$OWNER_NAME <> PRV.RDB$USER AND PRV.RDB$PRIVILEGE <> 'M' AND",
        "  REL.RDB$SECURITY_CLASS STARTING WITH 'SQL$' "})
    lines.push_back(l);
  if (ibeFilter()) lines.push_back(ibeLine);
  lines.push_back(" ORDER BY  9, 1, 6, 4");
  setLines(q, lines);

  std::unique_ptr<TGntData> g;
  auto finishGrant = [&]() {
    if (!g) return;
    if (g->Grantee.empty()) {
      g.reset();
      return;
    }
    const std::string line = "---" + g->GetFullName();
    if (o->AddGrant(std::move(g))) logObject(line);
    g.reset();
  };

  q.Open();
  while (!q.Eof()) {
    const std::string user = name(q, "RDB$USER");
    const std::string relation = name(q, "RDB$RELATION_NAME");
    const std::uint32_t privilege = privilegeOf(name(q, "RDB$PRIVILEGE"));
    const int userType = num(q, "RDB$USER_TYPE");
    const int objectType = num(q, "RDB$OBJECT_TYPE");
    const std::string field = name(q, "RDB$FIELD_NAME");
    const int option = num(q, "RDB$GRANT_OPTION");
    // A right over a kind of objects is a grant of its own.
    const bool same = g && objectType < Privilege::kFirstKindType && g->Grantee == user &&
                      g->ObjectName == relation && g->GrantOption == option;
    if (same && field.empty() && g->GrantColumns.empty()) {
      g->Privileges |= privilege;
    } else if (same && !field.empty() && g->Privileges == privilege) {
      if (std::find(g->GrantColumns.begin(), g->GrantColumns.end(), field) ==
          g->GrantColumns.end())
        g->GrantColumns.push_back(field);
    } else {
      finishGrant();
      g = std::make_unique<TGntData>(o);
      g->Grantee = user;
      g->ObjectName = relation;
      g->GranteeType = userType;
      g->ObjectType = objectType;
      g->GrantOption = option;
      if (!field.empty()) g->GrantColumns.push_back(field);
      g->Privileges = privilege;
    }
    q.Next();
  }
  finishGrant();
  finish(q);
  o->RekeyGrants();
}

void TIBDBExtract::rawDescriptions() {
  const std::string cs = objs()->IBServerOptions.GetTextCharSet();
  if (!cs.empty() && cs != "NONE" && cs != "OCTETS") return;
  // Without a database character set the catalog's Unicode texts come back with every
  // non-ASCII letter turned into "?": descriptions are read as the bytes stored, which is also
  // what a statement through this connection writes.
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // Only kinds with a description read already: a description that is there reads as at least
  // one character, "?" for each letter the connection could not carry.
  auto described = [](const TSortedObjList& List) {
    for (int i = 0; i < List.Count(); ++i)
      if (const TDbObj* x = List.Objects(i); x != nullptr && !x->Description.empty()) return true;
    return false;
  };
  auto describedIn = [](TColumnList* Items) {
    for (int i = 0; Items != nullptr && i < Items->Count(); ++i)
      if (const TDbObj* x = Items->Objects(i); x != nullptr && !x->Description.empty())
        return true;
    return false;
  };
  auto itemsDescribed = [&](const TSortedObjList& List, bool Params) {
    for (int i = 0; i < List.Count(); ++i) {
      TDbObj* x = List.Objects(i);
      if (x == nullptr) continue;
      if (Params ? describedIn(x->GetInputParams()) || describedIn(x->GetOutputParams())
                 : describedIn(x->GetColumns()))
        return true;
    }
    return false;
  };
  std::string text;
  auto part = [&text](const char* Kind, const char* Table, const char* N1, const char* N2) {
    if (!text.empty()) text += " union all ";
    text += std::string("select cast('") + Kind + "' as varchar(1)) K, cast(" + N1 +
            " as varchar(63)) N1, cast(" + N2 + " as varchar(63)) N2, cast(rdb$description as "
            "blob sub_type 0) D from " + Table + " where rdb$description is not null";
  };
  const char* none = "''";
  if (described(o->Tables) || described(o->Views))
    part("R", "rdb$relations", "rdb$relation_name", none);
  if (itemsDescribed(o->Tables, false) || itemsDescribed(o->Views, false))
    part("C", "rdb$relation_fields", "rdb$relation_name", "rdb$field_name");
  if (described(o->Domains)) part("D", "rdb$fields", "rdb$field_name", none);
  if (described(o->Procedures)) part("P", "rdb$procedures", "rdb$procedure_name", none);
  if (itemsDescribed(o->Procedures, true))
    part("A", "rdb$procedure_parameters", "rdb$procedure_name", "rdb$parameter_name");
  if (described(o->Triggers)) part("T", "rdb$triggers", "rdb$trigger_name", none);
  if (described(o->Exceptions)) part("E", "rdb$exceptions", "rdb$exception_name", none);
  if (described(o->ExtFunctions) || described(o->Functions))
    part("U", "rdb$functions", "rdb$function_name", none);
  if (FCaps.Firebird3 && itemsDescribed(o->Functions, true))
    part("B", "rdb$function_arguments", "rdb$function_name", "rdb$argument_name");
  if (described(o->Indices)) part("I", "rdb$indices", "rdb$index_name", none);
  if (FCaps.GeneratorDescription && described(o->Generators))
    part("G", "rdb$generators", "rdb$generator_name", none);
  if (FCaps.RolesTable && FCaps.RoleDescription && described(o->Roles))
    part("O", "rdb$roles", "rdb$role_name", none);
  if (text.empty()) return;
  setLines(q, {text});
  q.Open();
  while (!q.Eof()) {
    const std::string kind = name(q, "K");
    const std::string n1 = name(q, "N1"), n2 = name(q, "N2");
    TDbObj* obj = nullptr;
    switch (kind.empty() ? ' ' : kind[0]) {
      case 'R': obj = o->FindTable(n1) ? o->FindTable(n1) : o->FindView(n1); break;
      case 'C': obj = o->FindTableField(n1, n2) ? o->FindTableField(n1, n2) : o->FindViewField(n1, n2); break;
      case 'D': obj = o->FindDomain(n1); break;
      case 'P': obj = o->FindProcedure(n1); break;
      case 'A': obj = o->FindProcParam(n1, n2); break;
      case 'T': obj = o->FindTrigger(n1); break;
      case 'E': obj = o->FindException(n1); break;
      case 'U': obj = o->FindExtFunction(n1) ? o->FindExtFunction(n1) : o->FindFunction(n1); break;
      case 'B':
        if (TDbObj* f = o->FindFunction(n1))
          obj = f->GetInputParams() ? f->GetInputParams()->Find(n2) : nullptr;
        break;
      case 'I': obj = o->FindIndex(n1); break;
      case 'G': obj = o->FindGenerator(n1); break;
      case 'O': obj = o->FindRole(n1); break;
      default: break;
    }
    if (obj != nullptr) obj->Description = str(q, "D");
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::inventory() {
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  const bool ibe = ibeFilter();
  auto report = [&](const std::string& Item) {
    if (std::find(o->Uncarried.begin(), o->Uncarried.end(), Item) != o->Uncarried.end()) return;
    o->Uncarried.push_back(Item);
    const std::string text = "Warning: " + Item + " is not carried by the comparison.";
    DoLogNextLine(text);
    FMsgManager.AddMessage(text, kMsgWarning);
  };
  // Each Sql (columns NAME, DETAIL and FLAG) hands its rows to its Row, in the order the
  // readings are listed; all of them run as one statement below.
  using RowFn = std::function<void(const std::string&, const std::string&, int)>;
  std::vector<std::pair<std::string, RowFn>> readings;
  auto each = [&](const std::string& Sql, RowFn Row) {
    readings.emplace_back(Sql, std::move(Row));
  };
  auto skipped = [&](const std::string& Name) {
    return ibe && Name.rfind("IBE$", 0) == 0;
  };

  // A routine, trigger or view whose source was taken out of the catalog cannot be written
  // again, nor told apart from another without source.
  auto sourceless = [&](const TSortedObjList& List, const char* Kind) {
    for (int i = 0; i < List.Count(); ++i) {
      TDbObj* x = List.Objects(i);
      if (x == nullptr || !orbelo_text::TrimView(x->BodySQL).empty()) continue;
      if (auto* r = dynamic_cast<TPrcData*>(x); r != nullptr && r->IsExternal()) continue;
      if (auto* t = dynamic_cast<TTrgData*>(x); t != nullptr && t->IsExternal()) continue;
      report(std::string(Kind) + " " + x->Name + " (no source in the catalog)");
    }
  };
  sourceless(o->Procedures, "procedure");
  sourceless(o->Functions, "function");
  sourceless(o->Triggers, "trigger");
  sourceless(o->Views, "view");

  each("select rdb$relation_name NAME, cast('' as varchar(1)) DETAIL, "
       "cast(case when rdb$view_blr is null then 0 else 1 end as integer) FLAG "
       "from rdb$relations where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string&, int view) {
         if (skipped(n)) return;
         if (view ? !o->FindView(n) : !o->FindTable(n)) report((view ? "view " : "table ") + n);
       });
  each(FCaps.Firebird3
           ? "select rdb$procedure_name NAME, rdb$engine_name DETAIL, cast(0 as integer) FLAG "
             "from rdb$procedures where (rdb$system_flag = 0 or rdb$system_flag is null) "
             "and rdb$package_name is null"
           : "select rdb$procedure_name NAME, cast('' as varchar(1)) DETAIL, "
             "cast(0 as integer) FLAG from rdb$procedures "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& engine, int) {
         if (skipped(n) || o->FindProcedure(n)) return;
         report("procedure " + n + (engine.empty() ? "" : " (external engine " + engine + ")"));
       });
  each(std::string("select t.rdb$trigger_name NAME, ") +
           (FCaps.Firebird3 ? "t.rdb$engine_name" : "cast('' as varchar(1))") +
           " DETAIL, cast(case when t.rdb$relation_name is null then 1 else 0 end as integer) "
           "FLAG from rdb$triggers t where (t.rdb$system_flag = 0 or t.rdb$system_flag is null) "
           "and not exists (select 1 from rdb$check_constraints c "
           "where c.rdb$trigger_name = t.rdb$trigger_name)",
       [&](const std::string& n, const std::string& engine, int database) {
         if (skipped(n) || o->FindTrigger(n)) return;
         if (!engine.empty())
           report("trigger " + n + " (external engine " + engine + ")");
         else
           report("trigger " + n + (database ? " (database or DDL trigger)" : ""));
       });
  each(FCaps.Firebird3
           ? "select rdb$generator_name NAME, cast(rdb$initial_value as varchar(24)) DETAIL, "
             "cast(rdb$generator_increment as integer) FLAG from rdb$generators "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)"
           : "select rdb$generator_name NAME, cast('0' as varchar(24)) DETAIL, "
             "cast(1 as integer) FLAG from rdb$generators "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& start, int increment) {
         if (skipped(n)) return;
         auto* g = dynamic_cast<TGnrData*>(o->FindGenerator(n));
         if (!g) {
           report("sequence " + n);
         } else if ((g->StartValue.empty() ? std::string("0") : g->StartValue) !=
                        (start.empty() ? std::string("0") : start) ||
                    (g->IncrementBy.empty() ? std::string("1") : g->IncrementBy) !=
                        std::to_string(increment)) {
           report("sequence " + n + " (START WITH " + start + " INCREMENT BY " +
                  std::to_string(increment) + ")");
         }
       });
  each(std::string("select rdb$function_name NAME, ") +
           (FCaps.Firebird3 ? "rdb$package_name" : "cast('' as varchar(1))") +
           " DETAIL, cast(0 as integer) FLAG from rdb$functions "
           "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& package, int) {
         if (!package.empty() || o->FindExtFunction(n) || o->FindFunction(n)) return;
         report("function " + n);
       });
  if (FCaps.Firebird3) {
    // None counted (IBE$ ones aside, which this reading skips too): nothing to find.
    if (FCensus.Packages != 0)
      each("select rdb$package_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
           "from rdb$packages where (rdb$system_flag = 0 or rdb$system_flag is null)",
           [&](const std::string& n, const std::string&, int) {
             if (!skipped(n) && !o->Packages.Find(n)) report("package " + n);
           });
    // No Firebird 3 DDL gives an identity its own step.
    each("select r.rdb$relation_name NAME, r.rdb$field_name DETAIL, "
         "cast(coalesce(g.rdb$generator_increment, 1) as integer) FLAG "
         "from rdb$relation_fields r left join rdb$generators g "
         "on g.rdb$generator_name = r.rdb$generator_name where r.rdb$identity_type is not null",
         [&](const std::string& t, const std::string& c, int increment) {
           auto* f = dynamic_cast<TFldData*>(o->FindTableField(t, c));
           if (f == nullptr || !f->Identity)
             report("identity column " + t + "." + c);
           else if (increment != 1)
             report("identity column " + t + "." + c + " (INCREMENT BY " +
                    std::to_string(increment) + ")");
         });
  }
  each("select rdb$collation_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
       "from rdb$collations where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string&, int) {
         if (!o->Collations.Find(n)) report("collation " + n);
       });
  each("select rdb$character_set_name NAME, rdb$default_collate_name DETAIL, "
       "cast(0 as integer) FLAG from rdb$character_sets "
       "where rdb$default_collate_name <> rdb$character_set_name",
       [&](const std::string& n, const std::string& c, int) {
         auto* cs = dynamic_cast<TCsData*>(o->Collations.Find("CHARACTER SET " + n));
         if (cs == nullptr || cs->DefaultCollation != c)
           report("character set " + n + " (default collation " + c + ")");
       });
  if (FCensus.Filters != 0)  // counted with the same conditions
    each("select rdb$function_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
         "from rdb$filters where (rdb$system_flag = 0 or rdb$system_flag is null)",
         [&](const std::string& n, const std::string&, int) {
           if (!o->Filters.Find(n)) report("blob filter " + n);
         });
  // Privileges the grant reading does not cover: on or to sequences, exceptions, functions,
  // packages and other object types.
  // An owner's own rights come with the object. Most rows are such rights, kept without a
  // grantor: that test goes first, as the server tests the conditions in the order written.
  // Two databases holding the same schema must compare equal however they were made. A USAGE
  // right on a domain (9), character set (11) or collation (17) is made by the server alone
  // (a restore gives one to PUBLIC on every domain) and no DDL can grant or revoke it: such
  // rows are neither compared nor reported.
  each("select rdb$relation_name NAME, rdb$user DETAIL, "
       "cast(rdb$object_type * 100 + rdb$user_type as integer) FLAG from rdb$user_privileges "
       "where rdb$grantor is not null and rdb$grantor <> rdb$user "
       "and (rdb$object_type not in (0, 1, 5, 7, 13, 14, 15, 18) or "
       "rdb$user_type not in (0, 1, 2, 5, 8, 13, 15, 18)) "
       "and not (rdb$object_type between 20 and 32 and rdb$user_type in (8, 13) "
       "and rdb$privilege in ('C', 'L', 'O')) "
       "and not (rdb$object_type in (9, 11, 17) and rdb$privilege = 'G')",
       [&](const std::string& object, const std::string& user, int types) {
         if (skipped(object) || object.rfind("RDB$", 0) == 0 || object.rfind("MON$", 0) == 0 ||
             object.rfind("SEC$", 0) == 0)
           return;
         report("grant on " + object + " to " + user + " (object type " +
                std::to_string(types / 100) + ", grantee type " + std::to_string(types % 100) +
                ")");
       });

  // Each reading's columns are cast in place rather than selected again from it as a derived
  // table: the server compiles a third less.
  std::string text;
  for (size_t k = 0; k < readings.size(); ++k) {
    const std::string& sql = readings[k].first;
    const size_t nameAt = sql.find(" NAME, "), detailAt = sql.find(" DETAIL, ", nameAt),
                 flagAt = sql.find(" FLAG from ", detailAt);
    if (sql.rfind("select ", 0) != 0 || nameAt == std::string::npos ||
        detailAt == std::string::npos || flagAt == std::string::npos)
      throw FbError("Inventory reading without its three columns: " + sql);
    if (k > 0) text += " union all ";
    text += "select cast(" + std::to_string(k) + " as integer) K, cast(" +
            sql.substr(7, nameAt - 7) + " as varchar(63) character set unicode_fss) NAME, cast(" +
            sql.substr(nameAt + 7, detailAt - nameAt - 7) +
            " as varchar(63) character set unicode_fss) DETAIL, cast(" +
            sql.substr(detailAt + 9, flagAt - detailAt - 9) + " as integer) FLAG" +
            sql.substr(flagAt + 5);
  }
  struct Row {
    std::string Name, Detail;
    int Flag;
  };
  std::vector<std::vector<Row>> rows(readings.size());
  setLines(q, {text});
  q.Open();
  while (!q.Eof()) {
    const int k = num(q, "K");
    if (k >= 0 && static_cast<size_t>(k) < rows.size())
      rows[static_cast<size_t>(k)].push_back({name(q, "NAME"), name(q, "DETAIL"), num(q, "FLAG")});
    q.Next();
  }
  finish(q);
  for (size_t k = 0; k < readings.size(); ++k)
    for (const Row& r : rows[k]) readings[k].second(r.Name, r.Detail, r.Flag);
}

void TIBDBExtract::databaseItems() {
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {FCaps.Firebird3
                   ? "select rdb$description D, coalesce(rdb$linger, 0) L from rdb$database"
                   : "select rdb$description D, cast(0 as integer) L from rdb$database"});
  q.Open();
  if (!q.Eof()) {
    o->DatabaseDescription = isNull(q, "D") ? std::string() : str(q, "D");
    o->DatabaseLinger = num(q, "L");
  }
  finish(q);
  if (!FCaps.Firebird3 || FCensus.Mappings == 0) return;
  setLines(q, {"select rdb$map_name N, rdb$map_using U, rdb$map_plugin P, rdb$map_db DB, "
               "rdb$map_from_type FT, rdb$map_from F, rdb$map_to_type TT, rdb$map_to T " +
               mappingsFrom()});
  q.Open();
  while (!q.Eof()) {
    TObjs::TMapping m;
    m.Name = name(q, "N");
    const std::string use = name(q, "U");
    m.Using = use.empty() ? 'P' : use[0];
    m.Plugin = name(q, "P");
    m.Db = name(q, "DB");
    m.FromType = name(q, "FT");
    m.From = name(q, "F");
    m.ToRole = num(q, "TT") == 1;
    m.To = name(q, "T");
    o->PutMapping(m);
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::closingPass() {
  TObjs* o = objs();
  DoLogNextLine("Parsing bodies...");
  TIbExParser parser(o);
  parser.ServerOptions.Assign(o->IBServerOptions);
  parser.OnErrorMessage = [this](void*, const std::string& Text) {
    ReportErrorMessage(OnErrorMessage, this, Text);
  };
  parser.OnLogNextLine = [this](void*, const std::string& Text) { DoLogNextLine(Text); };
  // One body the reader does not understand must not make the database unreadable.
  parser.ErrorsAsWarnings = true;
  parser.ShowProgress = false;
  parser.AnalyzeAllBodies();
  if (TIbExParser::StopRequested()) throw FbError("Catalog reading interrupted.");
  DoLogNextLine("Linking dependencies...");
  parser.LinkAll();
  FMsgManager.AppendFrom(&parser.Messages);
}
