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
  std::string StartValue;
  std::string IncrementBy;
  std::string CacheValue = "20";
  bool OrderFlag = false;
  bool CycleFlag = false;

  // Stores the maximum; the all-nines text of "no maximum" is stored as empty.
  void SetMaxValue(const std::string& Value);

  // "CREATE GENERATOR <name>".
  std::string GetCreateSQL() const override;
  // "DROP GENERATOR <name>" on servers after InterBase 6; older ones delete the catalog row.
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TGnrData"; }
};

// Creates master generators the target lacks (with their descriptions).
void CreateGenerators(const TCompareContext& Ctx);
// Description statements for paired generators whose descriptions differ.
void GeneratorDescriptions(const TCompareContext& Ctx);
// Drops existing target generators the master lacks.
void DropGenerators(const TCompareContext& Ctx);
