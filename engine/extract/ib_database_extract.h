// Reads the catalog of a live Firebird database into a structure.
//
// ExtractDatabase empties the structure, connects, probes which catalog columns the server has,
// reads every selected object kind in a fixed order (external functions, domains, tables,
// views, generators, procedures, triggers, indices, exceptions, unique keys, primary keys,
// foreign keys, checks, roles, grants) and disconnects again. Errors never escape: they are
// reported through DoErrorMessage (OnErrorMessage, else the message-box hook) and recorded in
// the message manager, and the result is false.
#pragma once

#include <functional>
#include <memory>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/base/text.h"
#include "engine/extract/extract_decode.h"
#include "engine/model/db_structure.h"

class TDBCCustomConnection;
class TDBCQuery;
class TFldData;
class TObjs;

class TIBDBExtract : public TCustomExtract {
 public:
  TIBDBExtract();
  ~TIBDBExtract() override;

  std::string Name;  // component name
  // Connection to read from (not owned; nil once it is destroyed). Its ConnectionType must
  // not be 0.
  TWatchedRef<TDBCCustomConnection> DBCConnection;
  // Lets the host repaint its windows after each extracted object; nothing when empty.
  std::function<void()> OnProcessMessages;

  // Page cache, in pages, for an embedded database that is only read (the attachment parameter
  // "cache_pages"): a reading takes most catalog pages once, so a larger cache mostly holds
  // pages nobody asks for again; the extra reads come from the file system's cache.
  static constexpr int ReadingCachePages = 64;

  // True when the whole catalog was read without error. The connection is closed afterwards,
  // also after an error; kinds not reached stay empty.
  bool ExtractDatabase() override;

  // Capability flags of the last run (set by the probe; all false before it).
  struct TCapabilities {
    bool FieldPrecision = false;     // RDB$FIELDS.RDB$FIELD_PRECISION
    bool RelationType = false;       // RDB$RELATIONS.RDB$RELATION_TYPE
    bool GeneratorDescription = false;
    bool RoleDescription = false;
    bool RoleSystemFlag = false;
    bool RolesTable = false;
    bool UpdateRule = false;         // RDB$REF_CONSTRAINTS.RDB$UPDATE_RULE
    bool DeleteRule = false;
    bool ArgumentPrecision = false;  // RDB$FUNCTION_ARGUMENTS.RDB$FIELD_PRECISION
    bool Firebird3 = false;          // RDB$PACKAGES and the other Firebird 3 catalog columns
    bool ParameterMechanism = false;  // RDB$PROCEDURE_PARAMETERS.RDB$PARAMETER_MECHANISM
  };
  const TCapabilities& Capabilities() const { return FCaps; }
  // Progress of the last run: steps done and the maximum (16).
  int StepCount() const { return FStep; }
  int StepMax() const { return FStepMax; }

 private:
  TObjs* objs() const;
  bool ibeFilter() const;
  void processMessages();
  void logObject(const std::string& Text);
  void nextStep();

  void probe();
  // Counts the objects of the kinds a catalog seldom has, in one statement, so that the reading
  // of an empty kind is skipped. Each count has the conditions of its kind's reading (the
  // ...From texts below, used by both).
  void census();
  std::string functionsFrom() const;
  std::string filtersFrom() const;
  std::string collationsFrom() const;
  std::string storedFunctionsFrom() const;
  std::string packagesFrom() const;
  std::string rolesFrom() const;
  std::string mappingsFrom() const;
  // What the probe finds on a Firebird 3 or later catalog, without asking.
  void assumeCurrentCatalog();
  // Types and relations (extract_relations.cpp).
  void extractCollations();
  void extractDomains();
  void extractTables();
  void extractViews();
  void extractGenerators();
  // Routines and what they use (extract_routines.cpp).
  void extractFunctions();
  void extractFilters();  // blob filters (DECLARE FILTER)
  void extractProcedures();
  // Stored functions of Firebird 3 (PSQL or external engine), apart from the DECLAREd ones.
  void extractStoredFunctions();
  std::vector<std::string> routineParamColumns(const char* Mechanism) const;
  void readRoutineParam(TDBCQuery& Query, TFldData& Field);
  void extractPackages();  // Firebird 3 packages: header and body sources
  void extractTriggers();
  void extractExceptions();
  // Indices and constraints (extract_constraints.cpp).
  void extractIndices();
  void extractUniques();
  void extractPrimaryKeys();
  void extractForeignKeys();
  void extractChecks();
  // Roles and privileges (extract_grants.cpp).
  void extractRoles();
  void extractGrants();
  // The coverage audit (extract_coverage.cpp).
  // A database without a character set: descriptions again, as the bytes stored.
  void rawDescriptions();
  // Every user object of the catalog is in the structure or named in a warning and in the
  // collection's Uncarried list. Fetch: reads the catalog's rows and keeps them, while the
  // attachment is there; otherwise checks the structure against the kept rows.
  void inventory(bool Fetch);
  // Closes the run's queries and the attachment; nothing when already done.
  void releaseAttachment();
  // The body analysis and the dependency links over the whole structure.
  void closingPass();
  // The database's description and linger, and its local mappings.
  void databaseItems();

  void readDimensions(TFldData& Field, const std::string& FieldSource);
  // Character set and collation names by their catalog ids, read once per run instead of a
  // subquery for every column, parameter and domain.
  void readCatalogNames();
  // Name of the character set whose id is in IdField; empty when NULL or unknown.
  std::string charSetName(TDBCQuery& Query, const char* IdField);
  // Name of the collation of the ids in the two fields; empty when either is NULL or unknown.
  std::string collationName(TDBCQuery& Query, const char* CharSetField, const char* CollationField);
  // Columns of an index in key order, from one reading of all index segments. The name
  // compares as the catalog compares CHAR values: trailing blanks do not count.
  const std::vector<std::string>& segmentsOf(const std::string& IndexName);
  // Current values of generators: one statement for a batch of gen_id calls. Names are put
  // in the text as they are given.
  std::vector<std::string> currentValues(const std::vector<std::string>& Generators);

  TCapabilities FCaps;
  struct TCensus {  // objects counted per kind; -1: not counted, the kind is read
    int Functions = -1, Filters = -1, Collations = -1, StoredFunctions = -1, Packages = -1,
        Roles = -1, Mappings = -1;
  };
  TCensus FCensus;
  int FStep = 0;
  int FStepMax = 16;
  std::unique_ptr<TDBCQuery> FQuery;      // shared query of the run
  std::unique_ptr<TDBCQuery> FDimQuery;   // array bounds, prepared on first use
  bool FNamesRead = false;
  struct TCharSetName {
    std::string Name;
    int BytesPerCharacter = 0;
    bool HasDefaultCollation = false;  // not NULL
    std::string DefaultCollation;
    std::string Description;
  };
  std::unordered_map<int, TCharSetName> FCharSets;

  std::map<std::pair<int, int>, std::string> FCollationNames;      // (set id, collation id)
  struct TInventoryRow {
    std::string Name, Detail;
    int Flag = 0;
  };
  std::vector<std::vector<TInventoryRow>> FInventoryRows;  // per reading, kept by inventory(true)
  bool FSegmentsRead = false;
  std::unordered_map<std::string, std::vector<std::string>> FSegments;
};
