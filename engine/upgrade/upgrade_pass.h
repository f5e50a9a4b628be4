// One extraction and comparison: both structures, their extractors, the comparer and its
// executor, wired as the compatibilization window wires them.
#pragma once

#include <string>
#include <vector>

#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"

class TDBCCustomConnection;

struct TUpgradePass {
  TDBStructure Master, Target;
  TIBDBExtract ExtractMaster, ExtractTarget;
  TIBSQLExec Exec;
  TDBComparer Cmp;
  std::vector<std::string> Errors;

  // Events go to Events' handlers (errors also kept in Errors); the executor runs on
  // TargetConnection (null: none, for a script that is only written).
  TUpgradePass(TSchemaUpgrade& Events, TDBCCustomConnection* TargetConnection);
  // The same for an operation: its events, its target (defined in upgrade_internal.h).
  explicit TUpgradePass(TSchemaUpgrade::TImpl& Op);
  ~TUpgradePass() { Cmp.SetSQLExec(nullptr); }
};
