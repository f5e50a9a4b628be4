/*
 * Builds the role statements of the comparison. CreateRoles adds CREATE ROLE for master roles
 * whose name the target lacks, and DropRoles adds DROP ROLE for target roles whose name the master
 * lacks. RoleDescriptions adds description statements for roles present on both sides. All three
 * skip entries flagged IsUser or not of this class, and return early without master, target or
 * executor.
 */
#include "engine/kinds/rol_data.h"

#include "engine/kinds/kind_index.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// Returns nullptr for an object of another class, which every caller skips.
TRolData* asRole(TDbObj* o) {
  return dynamic_cast<TRolData*>(o);
}
}  // namespace

TRolData::TRolData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Role;
}

std::string TRolData::GetCreateSQL() const {
  std::string sql;
  // The owner only goes into a block comment ahead of the statement; with no owner known the text
  // is the CREATE ROLE line alone.
  if (!RoleOwner.empty()) sql = "/* Role: " + Name + ", Owner: " + RoleOwner + " */\r\n";
  return sql + "CREATE ROLE " + QuoteName(Name);
}

std::string TRolData::GetDropSQL() const {
  return "DROP ROLE " + QuoteName(Name);
}

void CreateRoles(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Roles;
  for (int i = 0; i < list.Count(); ++i) {
    TRolData* r = asRole(list.Objects(i));
    // The name key alone decides presence, so a target role of the same name counts as existing
    // whatever its owner.
    if (r == nullptr || r->IsUser || Ctx.Target->Roles.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Create Role */");
    any = true;
    // GetRecreateSQL returns GetCreateSQL, so the owner comment travels inside the statement text.
    Ctx.Exec->AddStatement(r->GetRecreateSQL(), skStatement, "", "", saCreate, otRole, r->Name);
    if (Ctx.Has(coDescription) && !r->Description.empty()) Ctx.Exec->AddDescription(r);
  }
  if (any) Ctx.Comment("\r\n");
}

void RoleDescriptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  if (!Ctx.Has(coDescription)) return;
  const TSortedObjList& list = Ctx.Master->Roles;
  for (int i = 0; i < list.Count(); ++i) {
    TRolData* r = asRole(list.Objects(i));
    // A role on only one side finds no partner here and gets no description statement.
    TDbObj* t = Ctx.Target->Roles.Find(list.Names(i));
    if (r == nullptr || r->IsUser || t == nullptr) continue;
    if (r->Description != t->Description) Ctx.Exec->AddDescription(r);
  }
}

void DropRoles(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Roles;
  for (int i = 0; i < list.Count(); ++i) {
    TRolData* r = asRole(list.Objects(i));
    if (r == nullptr || r->IsUser || Ctx.Master->Roles.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Drop Role */");
    any = true;
    Ctx.Exec->AddStatement(r->GetDropSQL(), skStatement, "", "", saDrop, otRole, r->Name);
  }
  if (any) Ctx.Comment("\r\n");
}
