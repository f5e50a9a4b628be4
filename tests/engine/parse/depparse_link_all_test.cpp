/*
 * Tests LinkAll on a model built only from metadata, with no bodies analysed. The fixture declares
 * keys, foreign keys and indices as members, and its Link helper runs a fresh parser that captures
 * log lines and requires an empty Messages list. The tests check three things in turn. Only an
 * index that copies a constraint's name, table and columns is removed. Indices, keys and
 * domain-typed columns get exact dependency sets, mirrored in UsedBy with no source position.
 * Grants are sorted by grantee and linked to whichever ends exist in the model.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/parse/body_reader.h"
#include "tests/engine/parse/depparse_schema.h"

using namespace depparse_test;

namespace {

// Members are built in declaration order, so s has to come before every constraint and index
// below, because those helpers add to s.Objs.
class DepparseLinkAll : public ::testing::Test {
 protected:
  SalesSchema s;
  TCtrData* pk = s.constraint("PK_CLIENTE", CtrType::PrimaryKey, "CLIENTE", {"ID"});
  TCtrData* uk = s.constraint("UK_PEDIDO", CtrType::Unique, "PEDIDO", {"ID", "CLIENTE_ID"});
  TCtrData* fk = s.constraint("FK_PEDIDO_CLIENTE", CtrType::ForeignKey, "PEDIDO", {"CLIENTE_ID"},
                              "", "CLIENTE", {"ID"});
  // The two referenced columns match UK_PEDIDO's key in the same order, so the expected link goes
  // to that unique key rather than to any primary key.
  TCtrData* fk2 = s.constraint("FK_ITEM_PEDIDO", CtrType::ForeignKey, "ITEM", {"PEDIDO_ID", "QTD"},
                               "", "PEDIDO", {"ID", "CLIENTE_ID"});
  TIdxData* ixStatus = s.index("IX_PEDIDO_STATUS", "PEDIDO", {"STATUS"});
  // Same name, table and columns as the foreign key: the constraint's own index.
  TIdxData* ixDuplicate = s.index("FK_PEDIDO_CLIENTE", "PEDIDO", {"CLIENTE_ID"});
  // Same name as the primary key but other columns: a real index of its own.
  TIdxData* ixOther = s.index("PK_CLIENTE", "CLIENTE", {"NOME"});
  // Collects every line the parser passes to OnLogNextLine during Link.
  std::vector<std::string> log;

  // Builds a grant from object and grantee names, their numeric types and a privilege mask.
  // AddGrant returns a base pointer that is cast back to TGntData.
  TGntData* grant(const std::string& Object, int ObjectType, const std::string& Grantee,
                  int GranteeType, std::uint32_t Privileges) {
    auto g = std::make_unique<TGntData>(&s.Objs);
    g->ObjectName = Object;
    g->ObjectType = ObjectType;
    g->Grantee = Grantee;
    g->GranteeType = GranteeType;
    g->Privileges = Privileges;
    return static_cast<TGntData*>(s.Objs.AddGrant(std::move(g)));
  }

  // A new parser is made on each call and only LinkAll runs, so bodies stay unanalysed; any
  // message left in Messages fails the calling test.
  void Link() {
    TIbExParser p(&s.Objs);
    p.OnLogNextLine = [&](void*, const std::string& t) { log.push_back(t); };
    p.LinkAll();
    EXPECT_EQ(p.Messages.Count(), 0);
  }
};

TEST_F(DepparseLinkAll, RemovesOnlyTheIndexThatDuplicatesAConstraint) {
  // The expected text is put together before Link, because Link takes this index out of the model.
  // It has the form "Remove index: <index SQL>", a CR LF, then "for constraint: <key SQL>".
  const std::string expectedLog =
      "Remove index: " + ixDuplicate->GetCreateSQL() + "\r\nfor constraint: " + fk->GetCreateSQL();
  Link();
  // Exactly one removal: ixOther has the primary key's name but indexes NOME rather than ID, and
  // ixStatus matches no constraint at all.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], expectedLog);
  EXPECT_EQ(s.Objs.FindIndex("FK_PEDIDO_CLIENTE"), nullptr);
  EXPECT_EQ(s.Objs.FindIndex("PK_CLIENTE"), ixOther);
  EXPECT_EQ(s.Objs.FindIndex("IX_PEDIDO_STATUS"), ixStatus);
}

TEST_F(DepparseLinkAll, LinksIndicesConstraintsAndKeysFromTheCatalog) {
  Link();
  struct Row {
    TDbObj* obj;
    std::set<std::string> expected;
  };
  // Sets are compared whole. For example, CLIENTE.ID has no domain, so it must end up with no
  // prerequisites at all.
  const Row rows[] = {
      {ixStatus, {"table PEDIDO", "column PEDIDO.STATUS"}},
      {ixOther, {"table CLIENTE", "column CLIENTE.NOME"}},
      {pk, {"table CLIENTE", "column CLIENTE.ID"}},
      {uk, {"table PEDIDO", "column PEDIDO.ID", "column PEDIDO.CLIENTE_ID"}},
      // Foreign keys: own table and columns, referenced table and columns, referenced key.
      {fk,
       {"table PEDIDO", "column PEDIDO.CLIENTE_ID", "table CLIENTE", "column CLIENTE.ID",
        "constraint PK_CLIENTE"}},
      {fk2,
       {"table ITEM", "column ITEM.PEDIDO_ID", "column ITEM.QTD", "table PEDIDO",
        "column PEDIDO.ID", "column PEDIDO.CLIENTE_ID", "constraint UK_PEDIDO"}},
      // Domain-typed columns depend on their domains.
      {s.Objs.FindTableField("CLIENTE", "NOME"), {"domain D_NOME"}},
      {s.Objs.FindTableField("PEDIDO", "VALOR"), {"domain D_VALOR"}},
      {s.Objs.FindTableField("CLIENTE", "ID"), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Describe(r.obj));
    EXPECT_EQ(DependsOnSet(r.obj), r.expected);
    EXPECT_TRUE(Mirrored(r.obj));
    // Links made from catalog metadata carry -1 as their line and column, unlike references found
    // in body text.
    for (int i = 0; i < r.obj->DependsOn.Count(); ++i) {
      EXPECT_EQ(r.obj->DependsOn[i]->SourceLine, -1) << "catalog links have no position";
      EXPECT_EQ(r.obj->DependsOn[i]->SourceColumn, -1);
    }
  }
}

TEST_F(DepparseLinkAll, ClassifiesAndLinksGrants) {
  // The role and the trigger are added to the model so that grants naming them can resolve to real
  // objects.
  auto role = std::make_unique<TRolData>(&s.Objs);
  role->Name = "R_VENDAS";
  s.Objs.AddObject(std::move(role));
  TDbObj* trg = s.trigger("T_PEDIDO", "PEDIDO", "AS BEGIN END");
  TGntData* toRole = grant("CLIENTE", 0, "R_VENDAS", 13, Privilege::Select);
  TGntData* toUser = grant("V_CLIENTE", 0, "JOAO", 8, Privilege::Select);
  TGntData* toProc = grant("P_LOG", 5, "P_SALDO", 5, Privilege::Execute);
  TGntData* toTrigger = grant("ITEM", 0, "T_PEDIDO", 2, Privilege::Insert);
  // A mask of 0 on a role: MARIA is not in the model, so only the role can be linked.
  TGntData* membership = grant("R_VENDAS", 13, "MARIA", 8, 0);
  Link();

  struct Row {
    TGntData* grant;
    std::uint8_t kind;
    std::set<std::string> expected;
  };
  // A role grantee gives coRoleGrant; a grantee missing from the model, such as JOAO, gives
  // coUserGrant with just the object side; a procedure or trigger grantee gives coObjGrant linked
  // at both ends.
  const Row rows[] = {
      {toRole, coRoleGrant, {"table CLIENTE", "role R_VENDAS"}},
      // The catalog gives views the relation type 0 as well.
      {toUser, coUserGrant, {"view V_CLIENTE"}},
      {toProc, coObjGrant, {"procedure P_LOG", "procedure P_SALDO"}},
      {toTrigger, coObjGrant, {"table ITEM", "trigger T_PEDIDO"}},
      {membership, coUserGrant, {"role R_VENDAS"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.grant->GetCreateSQL());
    EXPECT_EQ(r.grant->GrantKind, r.kind);
    EXPECT_EQ(DependsOnSet(r.grant), r.expected);
    EXPECT_TRUE(Mirrored(r.grant));
  }
  // The insert grant naming T_PEDIDO as grantee is what puts a record in the trigger's UsedBy
  // list.
  EXPECT_NE(trg->UsedBy.Count(), 0);
}

}  // namespace
