// The exception kind: created, dropped, or altered in place when its message changed.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// An exception (Kind 108); its drop text is the base "DROP EXCEPTION <name>".
class TExcData : public TDbObj {
 public:
  explicit TExcData(TObjs* AObjs);

  std::string ExceptionMessage;  // RDB$MESSAGE as read

  // "CREATE EXCEPTION <name> '<message>'" (inner quotes doubled).
  std::string GetCreateSQL() const override;
  // "ALTER EXCEPTION <name> '<message>'".
  std::string GetAlterSQL() const override;

  const char* ClassName() const override { return "TExcData"; }
};

// Creates master exceptions the target lacks (with their descriptions).
void CreateExceptions(const TCompareContext& Ctx);
// Alters paired exceptions whose create texts differ; description statements where they differ.
void AlterExceptions(const TCompareContext& Ctx);
// Drops target exceptions the master lacks.
void DropExceptions(const TCompareContext& Ctx);
