// Bodies as a real server stores them in its catalog (procedure source without the opening AS,
// trigger source with it, view select text, computed and check sources in parentheses) are
// read, analysed and linked.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/access/client/fb_client.h"
#include "engine/parse/body_reader.h"
#include "tests/engine/parse/depparse_schema.h"
#include "tests/support/fb_temp_database.h"

using namespace depparse_test;

namespace {

// Procedure, view and index names read back from this script are looked up in SalesSchema, so each
// needs a model object of the same name. P_SALDO mixes comments, a declared variable, FOR SELECT
// INTO, IIF, UPDATE OR INSERT with MATCHING, WHEN ANY and a concatenated procedure argument.
const char* const kScript = R"(
CREATE DOMAIN D_NOME AS VARCHAR(40);
CREATE DOMAIN D_VALOR AS NUMERIC(15,2);
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_NOME, PRECO INTEGER, QTD INTEGER,
  STATUS INTEGER, TOTAL COMPUTED BY (PRECO * QTD));
CREATE TABLE PEDIDO (ID INTEGER NOT NULL, CLIENTE_ID INTEGER, VALOR D_VALOR, STATUS INTEGER,
  CONSTRAINT CK_PEDIDO_STATUS CHECK (STATUS IN (0, 1, 2)));
CREATE TABLE LIMITE (VALOR_MAX INTEGER);
CREATE TABLE ITEM (PEDIDO_ID INTEGER, QTD INTEGER);
CREATE GENERATOR G_CLIENTE;
CREATE EXCEPTION E_ERRO 'erro';
CREATE INDEX IX_CLIENTE_NOME ON CLIENTE COMPUTED BY (UPPER(NOME));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
SET TERM ^ ;
CREATE PROCEDURE P_LOG (TEXTO VARCHAR(100)) AS
BEGIN
  EXIT;
END^
CREATE PROCEDURE P_SALDO (CLI INTEGER) RETURNS (SALDO NUMERIC(15,2), ULTIMO DATE) AS
DECLARE VARIABLE N INTEGER;
BEGIN
  /* totals per customer */
  FOR SELECT COALESCE(SUM(P.VALOR), 0), MAX(CURRENT_DATE)
      FROM PEDIDO P
      WHERE P.CLIENTE_ID = :CLI AND P.STATUS <> 2
      INTO :SALDO, :ULTIMO DO
  BEGIN
    N = IIF(SALDO > 0, 1, 0); -- flag
    IF (N = 1) THEN
      UPDATE OR INSERT INTO ITEM (PEDIDO_ID, QTD) VALUES (:CLI, 1) MATCHING (PEDIDO_ID);
    SUSPEND;
  END
  WHEN ANY DO
    EXECUTE PROCEDURE P_LOG 'falha em ' || TRIM(CAST(:CLI AS VARCHAR(10)));
END^
CREATE TRIGGER T_CLIENTE_BI FOR CLIENTE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR G_CLIENTE;
  IF (NEW.QTD < 0) THEN EXCEPTION E_ERRO;
  NEW.NOME = UPPER(NEW.NOME);
END^
SET TERM ; ^
)";

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank input gives "". For example, "
// P_LOG  \r\n" becomes "P_LOG".
std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Each test gets a fresh temporary database in tdb and a fresh in-code model in s.
class DepparseCatalog : public ::testing::Test {
 protected:
  TempDatabase tdb;
  SalesSchema s;

  // Runs a one-column query and returns its rows as (name, source).
  std::vector<std::pair<std::string, std::string>> Read(const std::string& Sql) {
    // Each Read uses its own transaction, and the query is bound to that transaction.
    FbTransaction tr(&tdb.db());
    FbQuery q(&tdb.db(), &tr);
    q.setSQL(Sql);
    q.open();
    std::vector<std::pair<std::string, std::string>> rows;
    // Both columns are trimmed: system-table names are space-padded CHAR fields and would not
    // match the model's by-name lookups otherwise.
    for (; !q.eof(); q.next())
      rows.emplace_back(Trimmed(q.field(0).asString()), Trimmed(q.field(1).asString()));
    return rows;
  }
};

TEST_F(DepparseCatalog, StoredBodiesParseAndLinkTheirReferences) {
  // The script has to run first so that the system tables hold the stored sources read below.
  tdb.execute(kScript);
  // The model's own tables stand for the catalog's; bodies come from the catalog.
  for (auto& [name, src] :
       Read("select rdb$procedure_name, rdb$procedure_source from rdb$procedures"))
    static_cast<TPrcData*>(s.Objs.FindProcedure(name))->BodySQL = src;
  // Only the trigger the script created is read; its stored source starts with AS.
  for (auto& [name, src] : Read("select rdb$trigger_name, rdb$trigger_source from rdb$triggers "
                                "where rdb$trigger_name = 'T_CLIENTE_BI'"))
    s.trigger(name, "CLIENTE", src);
  // A non-null view source picks out views; each one's model body is replaced by the server's
  // select text.
  for (auto& [name, src] : Read("select rdb$relation_name, rdb$view_source from rdb$relations "
                                "where rdb$view_source is not null"))
    s.Objs.FindView(name)->BodySQL = src;
  // The join goes through rdb$field_source to reach the computed source; each result is appended
  // to CLIENTE, because the model's table has no TOTAL column.
  for (auto& [name, src] :
       Read("select rf.rdb$field_name, f.rdb$computed_source from rdb$relation_fields rf "
            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name = 'CLIENTE' and f.rdb$computed_source is not null"))
    s.computed("CLIENTE", name, src);
  // Expression indices have no segments, so only the parenthesised expression is passed.
  for (auto& [name, src] : Read("select rdb$index_name, rdb$expression_source from rdb$indices "
                                "where rdb$expression_source is not null"))
    s.index(name, "CLIENTE", {}, src);
  // Dropping the first five characters removes the CHECK keyword. For example, "CHECK (STATUS IN
  // (0, 1, 2))" becomes " (STATUS IN (0, 1, 2))" and then, once trimmed, "(STATUS IN (0, 1, 2))".
  for (auto& [name, src] :
       Read("select c.rdb$constraint_name, t.rdb$trigger_source from rdb$check_constraints c "
            "join rdb$triggers t on t.rdb$trigger_name = c.rdb$trigger_name "
            "where t.rdb$trigger_type = 1"))
    s.constraint(name, CtrType::Check, "PEDIDO", {}, Trimmed(src.substr(5)));

  // The callback throws its text away; the loop after LinkAll turns every entry in Messages into a
  // test failure.
  TIbExParser p(&s.Objs);
  p.ServerOptions.SQLDialect = 3;
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.AnalyzeAllBodies();
  p.LinkAll();
  for (int i = 0; i < p.Messages.Count(); ++i) ADD_FAILURE() << p.Messages.Items(i).Text;

  struct Row {
    TDbObj* obj;
    std::set<std::string> expected;
  };
  // Sets must match exactly, so parameters (CLI), variables (N), NEW.* context and built-ins such
  // as COALESCE and UPPER must produce no entry. The trigger has columns but no table entry, and
  // the view lists D_NOME, the domain of the CLIENTE.NOME column it selects.
  const Row rows[] = {
      {s.Objs.FindProcedure("P_SALDO"),
       {"table PEDIDO", "column PEDIDO.VALOR", "column PEDIDO.CLIENTE_ID", "column PEDIDO.STATUS",
        "table ITEM", "column ITEM.PEDIDO_ID", "column ITEM.QTD", "procedure P_LOG"}},
      {s.Objs.FindTrigger("T_CLIENTE_BI"),
       {"column CLIENTE.ID", "column CLIENTE.QTD", "column CLIENTE.NOME", "generator G_CLIENTE",
        "exception E_ERRO"}},
      {s.Objs.FindView("V_CLIENTE"),
       {"table CLIENTE", "column CLIENTE.ID", "column CLIENTE.NOME", "domain D_NOME"}},
      {s.Objs.FindTableField("CLIENTE", "TOTAL"), {"column CLIENTE.PRECO", "column CLIENTE.QTD"}},
      {s.Objs.FindIndex("IX_CLIENTE_NOME"), {"table CLIENTE", "column CLIENTE.NOME"}},
      {s.Objs.FindConstraint("CK_PEDIDO_STATUS"), {"table PEDIDO", "column PEDIDO.STATUS"}},
  };
  for (const Row& r : rows) {
    // A missing object stops the test here, before Describe and DependsOnSet use the pointer.
    ASSERT_NE(r.obj, nullptr);
    SCOPED_TRACE(Describe(r.obj));
    EXPECT_EQ(DependsOnSet(r.obj), r.expected);
  }
}

}  // namespace
