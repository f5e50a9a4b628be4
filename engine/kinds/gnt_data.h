// The grant kind: role memberships, privileges on tables and views, EXECUTE on procedures.
// A grant is identified by its own GRANT text; a changed grant is revoked and granted whole.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A grant (Kind 111); the fields it merges on live in TGntBase.
class TGntData : public TGntBase {
 public:
  explicit TGntData(TObjs* AObjs);

  // The GRANT statement; RawText when ObjectType is -1.
  std::string GetCreateSQL() const override;
  // The REVOKE statement (no column list), which takes the grant option with the privilege.
  std::string GetDropSQL() const override;
  // The GRANT text in dialect 1 (no quoted identifiers): the key grants are listed,
  // merged and paired under.
  std::string GetFullName() const override;

  const char* ClassName() const override { return "TGntData"; }

  // The GRANT text with identifiers quoted for the given dialect.
  std::string GrantText(int Dialect) const;
  // The REVOKE text with identifiers quoted for the given dialect.
  std::string RevokeText(int Dialect) const;

 private:
  std::string Quote(const std::string& Text, int Dialect) const;
  int Dialect() const;
};

// Rights over a kind of objects ("CREATE TABLE", "ALTER ANY VIEW", "DROP DATABASE"): the
// catalog files them under an object type of 20 and up and a name such as SQL$TABLES.
// The statement word of such a name ("TABLE", "CHARACTER SET"); empty when not one.
std::string KindRightWord(const std::string& ObjectName);
// The catalog name and object type of a statement word; empty and 0 when not one.
std::string KindRightObjectName(const std::string& Word);
int KindRightObjectType(const std::string& ObjectName);

// Whether a grant takes part under CompareObjects (grants of kind coGrant always do).
bool GrantPassesFilter(const TGntBase& Grant, TCmpObjSetType CompareObjects);
// Revokes existing target grants with no identical master grant.
void RevokeGrants(const TCompareContext& Ctx);
// Grants master grants the target lacks (or lost during the script).
void AddGrants(const TCompareContext& Ctx);
