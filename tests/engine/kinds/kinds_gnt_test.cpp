/*
 * Checks grant scripting: the GRANT and REVOKE text built from a privilege mask, object and
 * grantee with their types, grant option and column list, the key taken from the unquoted text,
 * and the revoke and add phases over a linked master and target. Grants are filed through AddGrant
 * and RekeyGrants as the extraction files them, so grants with the same object and grantee merge
 * into one entry before Prepare pairs them by key. The phase tests run RevokeGrants before
 * AddGrants and compare the collected statement texts.
 */
#include <gtest/gtest.h>

#include "engine/kinds/gnt_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
using namespace Privilege;

// Defaults describe a plain table grant, object type 0, to a grantee of type 8, which the cases
// write with no keyword before its name, with no grant option and no column list.
struct GrantShape {
  std::uint32_t Privileges = 0;
  std::string Object;
  std::int32_t ObjectType = 0;
  std::string Grantee;
  std::int32_t GranteeType = 8;
  std::int32_t Option = 0;
  std::vector<std::string> Columns = {};
};

// Returns the grant still owned by the caller; the text tests never add it to a collection.
std::unique_ptr<TGntData> makeGrant(TObjs& Objs, const GrantShape& S) {
  auto g = std::make_unique<TGntData>(&Objs);
  g->Privileges = S.Privileges;
  g->ObjectName = S.Object;
  g->ObjectType = S.ObjectType;
  g->Grantee = S.Grantee;
  g->GranteeType = S.GranteeType;
  g->GrantOption = S.Option;
  g->GrantColumns = S.Columns;
  return g;
}

// Files grants the way the extraction does: merged by AddGrant, then rekeyed.
void fileGrants(TObjs& Objs, const std::vector<GrantShape>& Specs) {
  // RekeyGrants runs once after every grant is added, so pairing later sees keys of the merged
  // grants, as the merged name GRANT SELECT, UPDATE ON CLIENTE TO JOAO in the phase test shows.
  for (const GrantShape& s : Specs) Objs.AddGrant(makeGrant(Objs, s));
  Objs.RekeyGrants();
}

// The five table privileges together; the cases expect exactly this mask to be written as ALL.
constexpr std::uint32_t kFive = Insert | Update | Delete | Select | References;
}  // namespace

TEST(GrantTexts, GrantAndRevokeShapes) {
  struct Case {
    const char* Label;
    GrantShape Shape;
    std::string Grant;
    std::string Revoke;
  };
  // Privileges come out in a fixed order whatever bits are set (DELETE, INSERT, SELECT before
  // REFERENCES, SELECT before UPDATE), a column list appears only in the GRANT, and the grant or
  // admin option never reaches the REVOKE. Object type 5 gives ON PROCEDURE, grantee types 2, 5
  // and 1 give TRIGGER, PROCEDURE and VIEW, and type 13 gives role membership with no privilege
  // words, where option 1 reads WITH ADMIN OPTION.
  const Case cases[] = {
      {"five table privileges are ALL",
       {kFive, "CLIENTE", 0, "JOAO"},
       "GRANT ALL ON CLIENTE TO JOAO",
       "REVOKE ALL ON CLIENTE FROM JOAO"},
      {"privileges in fixed order",
       {Update | Select, "T", 0, "U"},
       "GRANT SELECT, UPDATE ON T TO U",
       "REVOKE SELECT, UPDATE ON T FROM U"},
      {"every word order",
       {Select | Insert | Delete | References, "T", 0, "U"},
       "GRANT DELETE, INSERT, SELECT, REFERENCES ON T TO U",
       "REVOKE DELETE, INSERT, SELECT, REFERENCES ON T FROM U"},
      {"column list",
       {Update, "T", 0, "U", 8, 0, {"A", "B"}},
       "GRANT UPDATE (A, B) ON T TO U",
       "REVOKE UPDATE ON T FROM U"},
      {"execute to a trigger",
       {Execute, "P", 5, "TR", 2},
       "GRANT EXECUTE ON PROCEDURE P TO TRIGGER TR",
       "REVOKE EXECUTE ON PROCEDURE P FROM TRIGGER TR"},
      {"execute to a procedure",
       {Execute, "P", 5, "Q", 5},
       "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q",
       "REVOKE EXECUTE ON PROCEDURE P FROM PROCEDURE Q"},
      {"select to a view",
       {Select, "T", 0, "V", 1},
       "GRANT SELECT ON T TO VIEW V",
       "REVOKE SELECT ON T FROM VIEW V"},
      {"grant option",
       {kFive, "T", 0, "PUBLIC", 8, 1},
       "GRANT ALL ON T TO PUBLIC WITH GRANT OPTION",
       "REVOKE ALL ON T FROM PUBLIC"},
      {"grant option for one privilege",
       {Delete, "T", 0, "U", 8, 1},
       "GRANT DELETE ON T TO U WITH GRANT OPTION",
       "REVOKE DELETE ON T FROM U"},
      {"role membership with admin option",
       {0, "VENDAS", 13, "MARIA", 8, 1},
       "GRANT VENDAS TO MARIA WITH ADMIN OPTION",
       "REVOKE VENDAS FROM MARIA"},
      {"role to a role", {0, "R1", 13, "R2", 13}, "GRANT R1 TO R2", "REVOKE R1 FROM R2"},
      {"quoted names in dialect 3",
       {Select, "itens", 0, "web user", 8, 0, {"preco"}},
       "GRANT SELECT (\"preco\") ON \"itens\" TO \"web user\"",
       "REVOKE SELECT ON \"itens\" FROM \"web user\""},
      {"ALL member written as ALL both ways",
       {All, "T", 0, "U"},
       "GRANT ALL ON T TO U",
       "REVOKE ALL ON T FROM U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    // Built without filing, so the shape is scripted exactly as given, with no merging.
    auto g = makeGrant(objs, c.Shape);
    EXPECT_EQ(g->GetCreateSQL(), c.Grant);
    EXPECT_EQ(g->GetDropSQL(), c.Revoke);
  }
}

TEST(GrantTexts, KeyIsTheDialectOneText) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  // The dialect 3 script quotes the lower-case and spaced names, while GetFullName, the key, is
  // the same text unquoted.
  auto g = makeGrant(objs, {Select, "itens", 0, "web user"});
  EXPECT_EQ(g->GetCreateSQL(), "GRANT SELECT ON \"itens\" TO \"web user\"");
  EXPECT_EQ(g->GetFullName(), "GRANT SELECT ON itens TO web user");
  EXPECT_EQ(objs.IBServerOptions.SQLDialect, 3);

  // A grant carrying RawText scripts that text as it is, with no other field set.
  auto raw = std::make_unique<TGntData>(&objs);
  raw->RawText = "GRANT SELECT ON X TO Y";
  EXPECT_EQ(raw->GetCreateSQL(), "GRANT SELECT ON X TO Y");
}

TEST(GrantPhases, IdenticalUntouchedChangedRevokedAndGrantedWhole) {
  LinkedPair pair;
  // The master merges JOAO's two CLIENTE grants into SELECT, UPDATE, which differs from the
  // target's SELECT alone; PEDIDO and CALC are equal on both sides; the VENDAS role goes to ANA in
  // the master and to PEDRO in the target.
  fileGrants(pair.Master, {{Select, "CLIENTE", 0, "JOAO"},
                           {Update, "CLIENTE", 0, "JOAO"},
                           {Select, "PEDIDO", 0, "ANA"},
                           {Execute, "CALC", 5, "ANA"},
                           {0, "VENDAS", 13, "ANA"}});
  fileGrants(pair.Target, {{Select, "CLIENTE", 0, "JOAO"},
                           {Select, "PEDIDO", 0, "ANA"},
                           {Execute, "CALC", 5, "ANA"},
                           {0, "VENDAS", 13, "PEDRO"}});
  pair.Prepare();

  RevokeGrants(pair.Ctx());
  AddGrants(pair.Ctx());

  // A changed grant is revoked as it stood in the target and granted again whole; identical grants
  // give nothing; each revoke follows a comment holding the target's grant text, and the grants
  // share one heading and a closing blank.
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* DROP: -- GRANT SELECT ON CLIENTE TO JOAO */",
                              "REVOKE SELECT ON CLIENTE FROM JOAO",
                              "/* DROP: -- GRANT VENDAS TO PEDRO */",
                              "REVOKE VENDAS FROM PEDRO",
                              "/* Create(Add) Crant */",
                              "GRANT SELECT, UPDATE ON CLIENTE TO JOAO",
                              "GRANT VENDAS TO ANA",
                              "",
                          }));
  // A statement's name is the grant's key, which for the merged grant lists both privileges.
  const auto st = pair.Statements();
  EXPECT_EQ(st[1].Action, saDrop);
  EXPECT_EQ(st[1].ObjType, otGrant);
  EXPECT_EQ(st[1].Name, "GRANT SELECT ON CLIENTE TO JOAO");
  EXPECT_EQ(st[5].Action, saCreate);
  EXPECT_EQ(st[5].ObjType, otGrant);
  EXPECT_EQ(st[5].Name, "GRANT SELECT, UPDATE ON CLIENTE TO JOAO");
}

TEST(GrantPhases, LetterCaseOfAnUnquotedNameIsAChange) {
  LinkedPair pair;
  fileGrants(pair.Master, {{Select, "CLIENTE", 0, "JOAO"}});
  // Cliente is mixed case, so its key differs from CLIENTE and the pair gives a revoke with the
  // target name quoted plus a fresh grant.
  fileGrants(pair.Target, {{Select, "Cliente", 0, "JOAO"}});
  pair.Prepare();
  RevokeGrants(pair.Ctx());
  AddGrants(pair.Ctx());
  EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{"REVOKE SELECT ON \"Cliente\" FROM JOAO",
                                                  "GRANT SELECT ON CLIENTE TO JOAO"}));
}

TEST(GrantPhases, KindFilterPassesOverExcludedGrantKinds) {
  struct Case {
    std::uint8_t Kind;
    TCmpObjType Switch;
  };
  // Each grant kind is tied to its own switch; every case sets both grants to that kind and
  // excludes only that switch.
  const Case cases[] = {
      {coRoleGrant, coRoleGrant}, {coUserGrant, coUserGrant}, {coObjGrant, coObjGrant}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    LinkedPair pair;
    fileGrants(pair.Master, {{Select, "NEW_T", 0, "U"}});
    fileGrants(pair.Target, {{Select, "OLD_T", 0, "U"}});
    // GrantKind is set after filing and before Prepare; each collection holds a single grant at
    // position 0.
    static_cast<TGntData*>(pair.Master.Grants.Objects(0))->GrantKind = c.Kind;
    static_cast<TGntData*>(pair.Target.Grants.Objects(0))->GrantKind = c.Kind;
    pair.Prepare();

    TCmpObjSetType without = TCmpObjSetType::All();
    without.Exclude(c.Switch);
    RevokeGrants(pair.Ctx(without));
    AddGrants(pair.Ctx(without));
    // With the switch off neither phase adds any statement, not even a heading; with every kind
    // on, the same pair gives the revoke and the grant.
    EXPECT_EQ(pair.Exec.Count(), 0);

    RevokeGrants(pair.Ctx());
    AddGrants(pair.Ctx());
    EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{"REVOKE SELECT ON OLD_T FROM U",
                                                    "GRANT SELECT ON NEW_T TO U"}));
  }
}

TEST(GrantPhases, GrantMarkedGoneDuringTheScriptIsGrantedAgainNotRevoked) {
  LinkedPair pair;
  fileGrants(pair.Master, {{Select, "V_VENDAS", 0, "ANA"}});
  fileGrants(pair.Target, {{Select, "V_VENDAS", 0, "ANA"}});
  pair.Prepare();
  // A view that is dropped and re-created marks the grants on it as gone.
  pair.Master.Grants.Objects(0)->SetExists(false);
  RevokeGrants(pair.Ctx());
  AddGrants(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Create(Add) Crant */",
                                                    "GRANT SELECT ON V_VENDAS TO ANA", ""}));
}
