/*
 * Reads an InterBase or Firebird catalog into the attached structure and supplies the helpers the
 * kind readers share. ExtractDatabase resets all per-run state, attaches afresh and fixes the
 * catalog capabilities, assuming them for ODS 12 and later and probing otherwise. It counts the
 * optional kinds in one census statement, then runs the requested kinds' readers in a fixed order,
 * advancing progress after each table entry. Readers share FQuery and lazily filled caches:
 * character set and collation names, index segments, and a prepared dimensions query. The
 * attachment is released before bodies are parsed and dependencies linked, and again on every
 * exit.
 */
#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/base/text.h"
#include "engine/extract/extract_rows.h"
#include "engine/model/objs.h"
#include "engine/parse/body_reader.h"

using namespace ExtractDecode;
using namespace extract_rows;

namespace {

// Each union branch returns a row, tagged by TYP, only when its catalog table or column exists,
// and probe sets the capability matching each tag it sees. Tag 1 reads from rdb$database through a
// left join, so it always yields one row carrying the database's character set name.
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

// The structure is given the same database type in ExtractDatabase.
TIBDBExtract::TIBDBExtract() {
  DatabaseType = dbInterBase;
}

TIBDBExtract::~TIBDBExtract() = default;

// Readers and ibeFilter dereference this result, so they depend on ExtractDatabase's check that
// the structure and its Objs exist.
TObjs* TIBDBExtract::objs() const {
  return FDBStructure ? FDBStructure->Objs() : nullptr;
}

bool TIBDBExtract::ibeFilter() const {
  return objs()->IBServerOptions.IBCompareOptions.IgnoreIBEObjects;
}

void TIBDBExtract::processMessages() {
  if (OnProcessMessages) OnProcessMessages();
}

// Every object read calls processMessages, whether or not the line is logged.
void TIBDBExtract::logObject(const std::string& Text) {
  if (ShowFullLog) DoLogNextLine(Text);
  processMessages();
}

void TIBDBExtract::nextStep() {
  ++FStep;
  DoProgressUpdate(FStep, FStepMax);
}

// Returns false, leaving the structure untouched, when a precondition fails. It also returns false
// after any std::exception, which is reported through DoErrorMessage.
bool TIBDBExtract::ExtractDatabase() {
  FMsgManager.Clear();
  // One more than the step table's fifteen entries; the end sets FStep to FStepMax directly.
  FStepMax = 16;
  FStep = 0;
  // Every cache and flag from an earlier run is reset, so a second call on the same object rereads
  // capabilities, counts, names and segments.
  FCaps = TCapabilities{};
  FCensus = TCensus{};
  FNamesRead = false;
  FCharSets.clear();
  FCollationNames.clear();
  FSegmentsRead = false;
  FSegments.clear();
  FInventoryRows.clear();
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
  // The structure is cleared only after the checks pass, so a failed precondition keeps the
  // previous result.
  FDBStructure->Clear();
  FDBStructure->SetDatabaseType(dbInterBase);
  o->ConnectionOptions.Assign(DBCConnection->ConnectionOptions());

  bool ok = true;
  // A null query throws inside the try, so the catch reports it and releaseAttachment still runs.
  FQuery = DBCConnection->CreateQuery(this);
  try {
    if (!FQuery) throw FbError("The connection cannot create queries.");
    processMessages();
    // The server options go to the connection before attaching; afterwards the database options,
    // character sets and dialect are read back from it.
    DBCConnection->EngineOptions().Assign(o->IBServerOptions);
    DBCConnection->ConnectAfresh();  // a checked attachment still open is taken as it is

    // Copied again after ConnectAfresh, so the structure holds the options of the new attachment.
    o->ConnectionOptions.Assign(DBCConnection->ConnectionOptions());
    o->IBServerOptions.DatabaseOptions.Assign(DBCConnection->EngineOptions().DatabaseOptions);
    o->IBServerOptions.SetDBCharSet(DBCConnection->EngineOptions().GetDBCharSet());
    // A connection that keeps a character set of its own reads and writes texts in it.
    const TIBEngineOptions& eo = DBCConnection->EngineOptions();
    // TextCharSet stays empty when it equals the database set. A UTF8 connection on a UTF8
    // database gives empty; WIN1252 on a UTF8 database gives WIN1252.
    o->IBServerOptions.SetTextCharSet(
        eo.GetTextCharSet() == eo.GetDBCharSet() ? std::string() : eo.GetTextCharSet());
    o->IBServerOptions.SQLDialect = DBCConnection->EngineOptions().SQLDialect;
    processMessages();

    const TCmpObjSetType kinds = GetExtractObjects();
    // On-disk structure 12 (Firebird 3) and later has every catalog column the probe looks
    // for, and the connection has read the database's character set already.
    if (o->IBServerOptions.DatabaseOptions.Ods12OrLater())
      assumeCurrentCatalog();
    else
      probe();
    // Names are quoted for the words the database's own server reserves.
    if (FCaps.Firebird3) o->IBServerOptions.SQLServerVersion = st_FireBird_3x;
    // census must follow the capability step, because the parts it counts depend on FCaps.
    census();
    struct Step {
      TCmpObjType kind;
      void (TIBDBExtract::*run)();
    };
    // readRoutineParam links parameters to domains, tables and views it finds in the structure, so
    // those kinds are read before procedures in this order.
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
    // nextStep runs for every entry, so progress advances even for kinds not requested.
    for (const Step& s : steps) {
      if (kinds.Contains(s.kind)) (this->*s.run)();
      nextStep();
    }
    // The index segments serve the index and key readings alone.
    FSegments = {};
    rawDescriptions();
    databaseItems();
    // inventory runs only when all six of these kinds were read: once with true before the
    // attachment goes, once with false after the closing pass.
    const bool whole = kinds.Contains(coTable) && kinds.Contains(coProcedure) &&
                       kinds.Contains(coTrigger) && kinds.Contains(coFunction) &&
                       kinds.Contains(coGenerator) && kinds.Contains(coGrant);
    if (whole) inventory(true);
    // The bodies are analysed and linked in memory alone: the attachment and its caches go
    // first, so that they and the structure's largest growth are not held at the same time.
    releaseAttachment();
    // closingPass works on the structure alone, so it runs after the attachment is released.
    closingPass();
    if (whole) inventory(false);
    FStep = FStepMax;
    DoProgressUpdate(FStep, FStepMax);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    ok = false;
  }
  // Runs on success and failure alike. After the call inside the try, it finds both queries
  // already reset and the connection already disconnected.
  releaseAttachment();
  return ok;
}

// Each step checks or resets its pointer, so a second call in a row finds nothing left to close.
void TIBDBExtract::releaseAttachment() {
  // The queries go before the attachment they live on.
  FDimQuery.reset();
  // FQuery is closed before the connection is dropped.
  if (FQuery) FQuery->Close();
  if (DBCConnection) DBCConnection->SetConnected(false);
  FQuery.reset();
}

// Every row sets one capability. A tag with no row leaves its capability as ExtractDatabase reset
// it.
void TIBDBExtract::probe() {
  TDBCQuery& q = *FQuery;
  setLines(q, {kProbeSQL});
  q.Open();
  while (!q.Eof()) {
    switch (num(q, "TYP")) {
      case 1: {
        std::string cs = str(q, "VAL1");
        // All spaces are removed, since the varchar cast keeps the CHAR padding: "UTF8    "
        // becomes "UTF8".
        cs.erase(std::remove(cs.begin(), cs.end(), ' '), cs.end());
        objs()->IBServerOptions.SetDBCharSet(cs);
        break;
      }
      case 2:
        FCaps.FieldPrecision = true;
        break;
      case 6:
        FCaps.RelationType = true;
        break;
      case 7:
        FCaps.GeneratorDescription = true;
        break;
      case 8:
        FCaps.RoleDescription = true;
        break;
      case 9:
        FCaps.RoleSystemFlag = true;
        break;
      case 10:
        FCaps.RolesTable = true;
        break;
      case 11:
        FCaps.UpdateRule = true;
        break;
      case 12:
        FCaps.DeleteRule = true;
        break;
      case 13:
        FCaps.ArgumentPrecision = true;
        break;
      case 14:
        FCaps.Firebird3 = true;
        break;
      case 15:
        FCaps.ParameterMechanism = true;
        break;
      default:
        break;
    }
    q.Next();
  }
  finish(q);
}

// Sets every capability that probe can set, all eleven. The database character set is left as the
// connection supplied it.
void TIBDBExtract::assumeCurrentCatalog() {
  FCaps.FieldPrecision = FCaps.RelationType = FCaps.GeneratorDescription = true;
  FCaps.RoleDescription = FCaps.RoleSystemFlag = FCaps.RolesTable = true;
  FCaps.UpdateRule = FCaps.DeleteRule = FCaps.ArgumentPrecision = true;
  FCaps.Firebird3 = FCaps.ParameterMechanism = true;
}

// The query is prepared on first use and kept in FDimQuery until releaseAttachment. Each call
// replaces Field.Dimensions with (lower, upper) bound pairs in dimension order, empty when the
// source has none.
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

// Fills FCharSets by set id and FCollationNames by (set id, collation id), once per extraction;
// ExtractDatabase resets FNamesRead.
void TIBDBExtract::readCatalogNames() {
  if (FNamesRead) return;
  TDBCQuery& q = *FQuery;
  // Two plain statements: as one union the server casts and pads every row to a common shape,
  // which costs more than the second statement.
  setLines(q, {"select S.RDB$CHARACTER_SET_ID SET_ID, S.RDB$CHARACTER_SET_NAME N, "
               "S.RDB$BYTES_PER_CHARACTER B, S.RDB$DEFAULT_COLLATE_NAME D, S.RDB$DESCRIPTION DS "
               "from RDB$CHARACTER_SETS S"});
  q.Open();
  // Rows with a NULL id are skipped, and for a duplicate id emplace keeps the first entry.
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

// Empty for a NULL id or an id not in FCharSets.
std::string TIBDBExtract::charSetName(TDBCQuery& Query, const char* IdField) {
  if (isNull(Query, IdField)) return {};
  auto it = FCharSets.find(num(Query, IdField));
  return it == FCharSets.end() ? std::string() : it->second.Name;
}

// Both ids are needed: a set id of 4 with collation id 0 is looked up as the pair (4, 0). Either
// NULL gives empty.
std::string TIBDBExtract::collationName(TDBCQuery& Query, const char* CharSetField,
                                        const char* CollationField) {
  if (isNull(Query, CharSetField) || isNull(Query, CollationField)) return {};
  auto it = FCollationNames.find({num(Query, CharSetField), num(Query, CollationField)});
  return it == FCollationNames.end() ? std::string() : it->second;
}

// The first call reads every index segment, ordered by index and field position, into FSegments.
// Each call then returns one index's field list, or a shared empty list. Trailing blanks are
// trimmed from both the stored and the requested name, so padded and unpadded names match. The
// reference stays valid until FSegments is cleared.
const std::vector<std::string>& TIBDBExtract::segmentsOf(const std::string& IndexName) {
  if (!FSegmentsRead) {
    // A query of its own, so a call does not disturb whatever FQuery holds.
    auto q = DBCConnection->CreateQuery(this);
    setLines(*q, {"select RDB$INDEX_NAME, RDB$FIELD_NAME from RDB$INDEX_SEGMENTS",
                  "order by RDB$INDEX_NAME, RDB$FIELD_POSITION"});
    q->Open();
    while (!q->Eof()) {
      FSegments[orbelo_text::TrimTrailingBlanks(str(*q, "RDB$INDEX_NAME"))].push_back(
          name(*q, "RDB$FIELD_NAME"));
      q->Next();
    }
    q->Close();
    FSegmentsRead = true;
  }
  static const std::vector<std::string> none;
  auto it = FSegments.find(orbelo_text::TrimTrailingBlanks(IndexName));
  return it == FSegments.end() ? none : it->second;
}

// Returns one value per generator, in input order, read with gen_id(name, 0) from one rdb$database
// row per batch of 200. With 450 names the batches cover 0–199, 200–399 and 400–449, the last with
// columns V0 to V49. Names go into the text as given, so callers pass them ready for SQL. A batch
// with no row yields empty strings.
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
      values.push_back(
          q.Eof() ? std::string()
                  : std::to_string(q.FieldByName("V" + std::to_string(i - from)).asInt64()));
    finish(q);
  }
  return values;
}

// The same text serves census's count and the list query in extractFunctions, so the two agree.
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

// The text must contain " where ", because extractStoredFunctions splits it there.
std::string TIBDBExtract::storedFunctionsFrom() const {
  return std::string(
             "from rdb$functions FN where (FN.rdb$system_flag = 0 or FN.rdb$system_flag "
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

// Sends one statement of scalar subqueries, one column per counted part. Functions and filters
// alone give "select (select count(*) from rdb$Functions ...) C0, (select count(*) from
// RDB$FILTERS ...) C1 from rdb$database". A part not added keeps its count at 0, which the readers
// take as nothing to read.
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
  // Mappings are counted on every Firebird 3 catalog, whatever kinds are requested, because
  // databaseItems always runs.
  if (FCaps.Firebird3) parts.emplace_back(&FCensus.Mappings, mappingsFrom());
  std::string text;
  for (size_t k = 0; k < parts.size(); ++k)
    text += (k == 0 ? "select " : ", ") + std::string("(select count(*) ") + parts[k].second +
            ") C" + std::to_string(k);
  // With no parts, no statement is sent.
  if (text.empty()) return;
  TDBCQuery& q = *FQuery;
  setLines(q, {text + " from rdb$database"});
  q.Open();
  for (size_t k = 0; k < parts.size() && !q.Eof(); ++k)
    *parts[k].first = num(q, ("C" + std::to_string(k)).c_str());
  finish(q);
}

// Reads the database description and linger; older catalogs get a constant 0 for linger. The
// mappings are then read when Firebird 3 and the census counted any.
void TIBDBExtract::databaseItems() {
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(
      q, {FCaps.Firebird3 ? "select rdb$description D, coalesce(rdb$linger, 0) L from rdb$database"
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
    // Using takes the first character of map_using; an empty value gives 'P'.
    m.Using = use.empty() ? 'P' : use[0];
    m.Plugin = name(q, "P");
    m.Db = name(q, "DB");
    m.FromType = name(q, "FT");
    m.From = name(q, "F");
    // ToRole is set only for a to-type of 1.
    m.ToRole = num(q, "TT") == 1;
    m.To = name(q, "T");
    o->PutMapping(m);
    q.Next();
  }
  finish(q);
}

// Parses every stored body and links dependencies in memory, with the parser set up from the
// server options. Parse errors are reported as warnings. A stop request throws, so ExtractDatabase
// returns false. The parser's messages are appended to FMsgManager.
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
  // The stop request is checked after parsing, before linking begins.
  if (TIbExParser::StopRequested()) throw FbError("Catalog reading interrupted.");
  DoLogNextLine("Linking dependencies...");
  parser.LinkAll();
  FMsgManager.AppendFrom(&parser.Messages);
}
