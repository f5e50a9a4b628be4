/*
 * Checks the role statement texts and the role phases. The phase tests fill a linked master and
 * target and call Prepare. They then run CreateRoles, RoleDescriptions and DropRoles on one
 * context and read the statements the shared executor collected.
 */
#include <gtest/gtest.h>

#include "engine/kinds/rol_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// Owner and description default to empty.
TRolData* addRole(TObjs& Objs, const std::string& Name, const std::string& Owner = "",
                  const std::string& Description = "") {
  auto r = std::make_unique<TRolData>(&Objs);
  r->Name = Name;
  r->RoleOwner = Owner;
  r->Description = Description;
  return static_cast<TRolData*>(Objs.AddObject(std::move(r)));
}
}  // namespace

TEST(RoleTexts, CreateWithAndWithoutOwnerAndDrop) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  // With an owner, the create text starts with a comment naming the role and its owner, and
  // recreating gives the same text.
  TRolData* owned = addRole(objs, "VENDAS", "SYSDBA");
  EXPECT_EQ(owned->GetCreateSQL(), "/* Role: VENDAS, Owner: SYSDBA */\r\nCREATE ROLE VENDAS");
  EXPECT_EQ(owned->GetRecreateSQL(), owned->GetCreateSQL());
  EXPECT_EQ(owned->GetDropSQL(), "DROP ROLE VENDAS");

  // A lower-case name is quoted, and without an owner no comment line is written.
  TRolData* plain = addRole(objs, "caixa");
  EXPECT_EQ(plain->GetCreateSQL(), "CREATE ROLE \"caixa\"");
  EXPECT_EQ(plain->GetDropSQL(), "DROP ROLE \"caixa\"");
}

TEST(RolePhases, CreatedDroppedAndDescribedByName) {
  LinkedPair pair;
  addRole(pair.Master, "R_NEW", "ADMIN", "New role");
  addRole(pair.Master, "R_BOTH", "ADMIN", "changed");
  addRole(pair.Target, "R_BOTH", "OTHER_OWNER", "");
  addRole(pair.Target, "R_OLD");
  pair.Prepare();

  CreateRoles(pair.Ctx());
  RoleDescriptions(pair.Ctx());
  DropRoles(pair.Ctx());

  const auto st = pair.Statements();
  // Eight statements in order: the create header, CREATE ROLE, the description of R_NEW, a blank
  // separator, the R_BOTH description update, the drop header, DROP ROLE and a closing blank.
  ASSERT_EQ(st.size(), 8u);
  EXPECT_EQ(st[0].Text, "/* Create Role */");
  EXPECT_EQ(st[1].Text, "/* Role: R_NEW, Owner: ADMIN */\r\nCREATE ROLE R_NEW");
  EXPECT_EQ(st[1].Action, saCreate);
  EXPECT_EQ(st[1].ObjType, otRole);
  EXPECT_EQ(st[2].Kind, skDescription);
  EXPECT_EQ(st[2].Name, "R_NEW");
  EXPECT_EQ(st[3].Text, "");
  // The owner differs but roles are compared by name only: just the description changes.
  EXPECT_EQ(st[4].Kind, skDescription);
  EXPECT_EQ(st[4].Text,
            "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \r\n'changed'\r\nWHERE RDB$ROLE_NAME = "
            "'R_BOTH'");
  EXPECT_EQ(st[5].Text, "/* Drop Role */");
  EXPECT_EQ(st[6].Text, "DROP ROLE R_OLD");
  EXPECT_EQ(st[6].Action, saDrop);
  EXPECT_EQ(st[6].ObjType, otRole);
  EXPECT_EQ(st[7].Text, "");
}

TEST(RolePhases, UserObjectsOfOtherProductsAreLeftOut) {
  LinkedPair pair;
  // Roles flagged IsUser produce no statement in either phase.
  addRole(pair.Master, "U_NEW")->IsUser = true;
  addRole(pair.Target, "U_OLD")->IsUser = true;
  pair.Prepare();
  CreateRoles(pair.Ctx());
  DropRoles(pair.Ctx());
  EXPECT_EQ(pair.Exec.Count(), 0);
}
