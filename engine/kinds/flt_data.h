// The blob filter kind (DECLARE FILTER). A filter cannot be altered: a changed one is dropped and
// declared again. Nothing in the schema refers to a filter by name.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A blob filter (Kind 124), filed under its name (RDB$FILTERS.RDB$FUNCTION_NAME).
class TFltData : public TDbObj {
 public:
  explicit TFltData(TObjs* AObjs);

  std::int32_t InputType = 0;   // RDB$INPUT_SUB_TYPE
  std::int32_t OutputType = 0;  // RDB$OUTPUT_SUB_TYPE
  std::string EntryPoint;
  std::string ModuleName;

  // "DECLARE FILTER <name> INPUT_TYPE <n> OUTPUT_TYPE <n> ENTRY_POINT '<e>' MODULE_NAME '<m>'".
  std::string GetCreateSQL() const override;
  // "DROP FILTER <name>".
  std::string GetDropSQL() const override;
  // "COMMENT ON FILTER <name> IS ..." (NULL for an empty description).
  std::string GetDescriptionSQL() const override;

  const char* ClassName() const override { return "TFltData"; }
};

// Master filters the target lacks are declared; changed ones dropped and declared again; the
// descriptions follow.
void DeclareFilters(const TCompareContext& Ctx);
// Target filters the master lacks are dropped (before DeclareFilters: the server keeps one
// filter per pair of sub-types).
void DropFilters(const TCompareContext& Ctx);
