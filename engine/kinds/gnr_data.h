// The generator kind: created or dropped by name, its current value never touched.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A generator (Kind 107). For InterBase/Firebird only the name and description matter; the
// sequence options serve other products.
class TGnrData : public TDbObj {
 public:
  explicit TGnrData(TObjs* AObjs);

  std::string MinValue;
  std::string MaxValue;  // empty = no maximum
  std::string StartValue;   // empty or "0": the default start
  std::string IncrementBy;  // empty or "1": the default step
  std::string CurrentValue;  // value when the catalog was read; empty when unknown
  std::string CacheValue = "20";
  bool OrderFlag = false;
  bool CycleFlag = false;

  // Stores the maximum; the all-nines text of "no maximum" is stored as empty.
  void SetMaxValue(const std::string& Value);

  // "CREATE GENERATOR <name>", or "CREATE SEQUENCE <name> START WITH s INCREMENT BY i" when
  // the start or the step is not the default.
  std::string GetCreateSQL() const override;
  bool HasOwnStart() const;
  bool HasOwnIncrement() const;
  // "DROP GENERATOR <name>" on servers after InterBase 6; older ones delete the catalog row.
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TGnrData"; }
};

// Creates master generators the target lacks (with their descriptions), then AlterGenerators.
void CreateGenerators(const TCompareContext& Ctx);
// Paired sequences: the master's step; the master's start, keeping the target's current value.
void AlterGenerators(const TCompareContext& Ctx);
// Description statements for paired generators whose descriptions differ.
void GeneratorDescriptions(const TCompareContext& Ctx);
// Drops existing target generators the master lacks.
void DropGenerators(const TCompareContext& Ctx);
