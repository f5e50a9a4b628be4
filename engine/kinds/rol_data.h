// The role kind: roles are created and dropped by name.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A role (Kind 110). Only the name is compared; the owner appears in a comment line.
class TRolData : public TDbObj {
 public:
  explicit TRolData(TObjs* AObjs);

  std::string RoleOwner;  // RDB$OWNER_NAME
  bool IsUser = false;    // a user login of another product; never for InterBase/Firebird
  bool IsApplicationRole = false;
  std::string LoginName;

  // Owner comment line (when known), then "CREATE ROLE <name>".
  std::string GetCreateSQL() const override;
  std::string GetRecreateSQL() const override { return GetCreateSQL(); }
  // "DROP ROLE <name>".
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TRolData"; }
};

// Creates master roles the target lacks (with their descriptions).
void CreateRoles(const TCompareContext& Ctx);
// Description statements for roles of both sides whose descriptions differ.
void RoleDescriptions(const TCompareContext& Ctx);
// Drops target roles the master lacks.
void DropRoles(const TCompareContext& Ctx);
