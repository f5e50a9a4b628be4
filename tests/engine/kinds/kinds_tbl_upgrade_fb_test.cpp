// The table-side steps on a real database: the statements they build run on the embedded engine
// and the customer's rows survive the upgrade.
#include <gtest/gtest.h>

#include "engine/access/client/fb_query.h"
#include "engine/access/client/fb_transaction.h"
#include "engine/kinds/column_change.h"
#include "kinds_tbl_fixture.h"
#include "tests/support/fb_temp_database.h"

using namespace kinds1_test;

namespace {

// The target database before the upgrade: CLIENTES with VARCHAR(20) NOME, SMALLINT CODIGO and a
// VELHA column the master lacks, plus an OBSOLETA table the master lacks. The single row fills
// NOME with all 20 characters, so a value cut while widening would show in the checks.
const char* kTargetSchema = R"(
CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME VARCHAR(20), CODIGO SMALLINT,
  VELHA INTEGER, CONSTRAINT PK_CLIENTES PRIMARY KEY (ID));
CREATE INDEX IX_CLIENTES_NOME ON CLIENTES(NOME);
CREATE INDEX IX_CLIENTES_CODIGO ON CLIENTES(CODIGO);
CREATE TABLE OBSOLETA (A INTEGER);
INSERT INTO CLIENTES VALUES (1, '12345678901234567890', 7, 5);
)";

std::string QueryOne(FbDatabase& Db, const std::string& Sql) {
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setSQL(Sql);
  q.open();
  std::string value = q.eof() ? "<none>" : q.field(0).asString();
  q.close();
  tr.commit();
  return value;
}

}  // namespace

// Builds p.T to mirror kTargetSchema and p.M as the wanted shape, runs the table-side steps on the
// context, and runs their statements on the temporary database. It then reads the catalog and the
// rows back.
TEST(TableUpgradeOnDatabase, StepsKeepTheRowsAndReachTheMasterShape) {
  TempDatabase tdb;
  tdb.execute(kTargetSchema);

  // The steps compare p.M with p.T and are never given tdb. p.T must therefore describe the same
  // schema as kTargetSchema, or the script is built for a database that is not there.
  Pair p;
  p.T.Table("CLIENTES",
            {Col("ID", FldType::Integer, 0, 0, 0, false), Col("NOME", FldType::VarChar, 20),
             Col("CODIGO", FldType::SmallInt), Col("VELHA")});
  p.T.Table("OBSOLETA", {Col("A")});
  p.T.Index("IX_CLIENTES_NOME", "CLIENTES", {"NOME"});
  p.T.Index("IX_CLIENTES_CODIGO", "CLIENTES", {"CODIGO"});
  p.T.Constraint(CtrType::PrimaryKey, "PK_CLIENTES", "CLIENTES", {"ID"});

  // Master differences: a new domain D_VALOR, NOME widened to 40 with a default, CODIGO widened to
  // INTEGER, new SALDO typed by D_VALOR, and new DOBRO computed from CODIGO. VELHA and OBSOLETA
  // are gone and PEDIDOS is new.
  p.M.Domain("D_VALOR", Col("", FldType::Numeric, 0, 15, 2, true, "0"));
  p.M.Table("CLIENTES", {Col("ID", FldType::Integer, 0, 0, 0, false),
                         Col("NOME", FldType::VarChar, 40, 0, 0, true, "'sem nome'"),
                         Col("CODIGO", FldType::Integer),
                         Col("SALDO", FldType::Integer, 0, 0, 0, true, "", "D_VALOR"),
                         Col("DOBRO", FldType::Integer, 0, 0, 0, true, "", "", "(CODIGO * 2)")});
  p.M.Table("PEDIDOS", {Col("ID", FldType::Integer, 0, 0, 0, false), Col("CLIENTE")});
  p.M.Index("IX_CLIENTES_NOME", "CLIENTES", {"NOME", "ID"});
  TIdxData* codigo = p.M.Index("IX_CLIENTES_CODIGO", "CLIENTES", {"CODIGO"});
  // The catalog check below expects RDB$INDEX_INACTIVE of 1 for this index.
  codigo->Active = false;
  p.M.Constraint(CtrType::PrimaryKey, "PK_CLIENTES", "CLIENTES", {"ID"});
  p.M.Constraint(CtrType::PrimaryKey, "PK_PEDIDOS", "PEDIDOS", {"ID"});
  TCtrData* fk = p.M.Constraint(CtrType::ForeignKey, "FK_PEDIDOS_CLIENTE", "PEDIDOS", {"CLIENTE"});
  fk->RefTable = "CLIENTES";
  fk->RefColumns = {"ID"};
  // The delete rule set here must read back from RDB$REF_CONSTRAINTS as CASCADE.
  fk->DeleteRule = 2;
  p.Prepare();

  const TCompareContext ctx = p.Ctx();
  // Constraints and indices are dropped before tables change and created after them, so that they
  // can use the new columns and PEDIDOS. Domains are created before tables use them and dropped
  // after.
  PrepareTables(ctx);
  DropConstraints(ctx);
  CreateDomains(ctx);
  DropIndices(ctx);
  AlterDomains(ctx);
  CreateTables(ctx);
  AddMissingFields(ctx);
  AlterTables(ctx);
  DropTables(ctx);
  DropDomains(ctx);
  CreateIndices(ctx);
  AlterIndices(ctx);
  CreateConstraints(ctx);
  // Runs last, on the final column list; the check below expects exactly three CLIENTES columns
  // (ID, NOME, CODIGO) before SALDO.
  UpdatePositions(ctx);

  std::string script;
  // Only skStatement entries go into the script, each ended with a semicolon and newline.
  for (int i = 0; i < p.Exec.Count(); ++i) {
    const TStatement& s = p.At(i);
    if (s.StmtKind == skStatement) script += s.Text() + ";\n";
  }
  // ASSERT stops the test when the script fails, since the catalog checks would mean nothing; the
  // script is printed with the failure.
  ASSERT_NO_THROW(tdb.execute(script)) << script;

  FbDatabase& db = tdb.db();
  // The 20-character NOME survives widening, CODIGO keeps 7 as INTEGER, and DOBRO computes 7 * 2 =
  // 14.
  EXPECT_EQ(QueryOne(db, "SELECT NOME FROM CLIENTES WHERE ID = 1"), "12345678901234567890");
  EXPECT_EQ(QueryOne(db, "SELECT CODIGO FROM CLIENTES WHERE ID = 1"), "7");
  EXPECT_EQ(QueryOne(db, "SELECT DOBRO FROM CLIENTES WHERE ID = 1"), "14");
  EXPECT_EQ(QueryOne(db,
                     "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN "
                     "RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE "
                     "R.RDB$RELATION_NAME = 'CLIENTES' AND R.RDB$FIELD_NAME = 'NOME'"),
            "40");
  // VELHA is absent from the master, so it is dropped.
  EXPECT_EQ(QueryOne(db,
                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                     "'CLIENTES' AND RDB$FIELD_NAME = 'VELHA'"),
            "0");
  EXPECT_EQ(QueryOne(db,
                     "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                     "'OBSOLETA'"),
            "0");
  // SALDO's place among the columns (the server leaves a dropped column's number unused).
  EXPECT_EQ(QueryOne(db,
                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS B JOIN RDB$RELATION_FIELDS R ON "
                     "R.RDB$RELATION_NAME = B.RDB$RELATION_NAME AND R.RDB$FIELD_NAME = 'SALDO' "
                     "WHERE B.RDB$RELATION_NAME = 'CLIENTES' AND "
                     "B.RDB$FIELD_POSITION < R.RDB$FIELD_POSITION"),
            "3");
  EXPECT_EQ(QueryOne(db,
                     "SELECT RDB$INDEX_INACTIVE FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                     "'IX_CLIENTES_CODIGO'"),
            "1");
  // Two segments, NOME and ID, because the master index gains ID.
  EXPECT_EQ(QueryOne(db,
                     "SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = "
                     "'IX_CLIENTES_NOME'"),
            "2");
  EXPECT_EQ(QueryOne(db,
                     "SELECT TRIM(RDB$DELETE_RULE) FROM RDB$REF_CONSTRAINTS WHERE "
                     "RDB$CONSTRAINT_NAME = 'FK_PEDIDOS_CLIENTE'"),
            "CASCADE");
  // A new row takes the master's default.
  tdb.execute("INSERT INTO CLIENTES (ID) VALUES (2);");
  // Only ID is given, so NOME takes the master default; its quotes are the SQL string literal's.
  EXPECT_EQ(QueryOne(db, "SELECT NOME FROM CLIENTES WHERE ID = 2"), "sem nome");
}
