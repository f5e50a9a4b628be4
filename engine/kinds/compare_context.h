// What the comparer hands to the steps of the object kinds.
#pragma once

#include <string>

#include "engine/model/db_options.h"
#include "engine/model/types.h"

class TObjs;
class TCustomSQLExec;

// Both collections, the executor and the comparer's own settings (its server version and
// dialect govern the branches the kinds attribute to the comparer; the compare options equal
// those copied into both collections).
struct TCompareContext {
  TObjs* Master = nullptr;
  TObjs* Target = nullptr;
  TCustomSQLExec* Exec = nullptr;
  TIBSQLServerVersionType Version = st_FireBird_15;
  int SQLDialect = 3;
  TIBCompareOptions Options;
  TCmpObjSetType CompareObjects = TCmpObjSetType::All();

  bool Has(TCmpObjType Kind) const { return CompareObjects.Contains(Kind); }
  // The target takes DDL only (see TargetRefusesSystemTableUpdates).
  bool RefusesSystemTableUpdates() const;
  // Adds a comment through Exec; nothing without an executor.
  void Comment(const std::string& Text) const;
  // Adds a comment naming a change the engine cannot carry out; the statement is marked
  // NotDone so that it counts as a difference.
  void NotDone(const std::string& Text, int ObjType, const std::string& ParentName,
               const std::string& ObjName) const;
};

// A target of ODS 12 or later refuses every update of its system tables: there a change is
// written as DDL the server accepts, and what no DDL can do is rebuilt or named as not done.
// False without a target.
bool TargetRefusesSystemTableUpdates(const TObjs* Target);
