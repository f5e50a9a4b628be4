// Firebird 3 schemas through fbschema: a database using the objects the engine carries is
// re-created on an empty database of the same dialect and character set in one apply, the next
// compare finds nothing, and the creation scripts of both are equal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// One schema per test instance. Options is given to both master and target, so the empty target
// shares the master's settings. Name becomes the instance's test name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct Case {
  const char* Name;
  TempDatabase::Options Options;
  const char* Ddl;
  // The check on Kept runs against the target's script, so the text must survive being read from
  // the master and written again into the target.
  const char* Kept;  // a text the re-created database's script must hold
};

// The script gathers collations with attributes, BOOLEAN, database, transaction and DDL triggers,
// window functions, quoted reserved words as names, role grants with ADMIN OPTION, USAGE grants
// and comments with non-ASCII text. A single apply must re-create all of it in the empty target.
const char* const kFirebird3 = R"(
CREATE COLLATION UNICODE_NOCASE FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE;
CREATE COLLATION UNICODE_NUM FOR UTF8 FROM EXTERNAL ('UNICODE') 'NUMERIC-SORT=1';
CREATE DOMAIN D_NOME AS VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_NOCASE;
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME,
  CODIGO VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_NUM);
CREATE SEQUENCE S_PEDIDO START WITH 100 INCREMENT BY 5;
CREATE GENERATOR G_SIMPLES;
CREATE EXCEPTION E_SALDO 'saldo insuficiente';
CREATE TABLE "OFFSET" (ID INTEGER NOT NULL PRIMARY KEY, "BOOLEAN" BOOLEAN DEFAULT FALSE,
  "RETURN" VARCHAR(10), "OVER" INTEGER, "SCROLL" INTEGER, "VAR_POP" INTEGER, "UNKNOWN" INTEGER);
CREATE TABLE PEDIDO (ID INTEGER NOT NULL PRIMARY KEY, PAGO BOOLEAN, VALOR NUMERIC(15,2));
CREATE VIEW V_PAGOS AS SELECT ID, VALOR FROM PEDIDO WHERE PAGO IS TRUE;
SET TERM ^ ;
CREATE TRIGGER TR_CONNECT ON CONNECT POSITION 2 AS
BEGIN
  RDB$SET_CONTEXT('USER_SESSION', 'INICIO', CURRENT_TIMESTAMP);
END^
CREATE TRIGGER TR_TX INACTIVE ON TRANSACTION COMMIT AS BEGIN END^
CREATE TRIGGER TR_DDL BEFORE CREATE TABLE OR DROP VIEW AS
BEGIN
  IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'PROIBIDA') THEN EXCEPTION E_SALDO;
END^
CREATE TRIGGER T_PEDIDO_BI FOR PEDIDO BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR S_PEDIDO;
  NEW.PAGO = COALESCE(NEW.PAGO, FALSE);
END^
CREATE PROCEDURE P_JANELA RETURNS (ID INTEGER, ORDEM BIGINT) AS
BEGIN
  FOR WITH P AS (SELECT ID, VALOR FROM PEDIDO)
      SELECT ID, ROW_NUMBER() OVER (ORDER BY VALOR DESC) FROM P
      ORDER BY ID OFFSET 0 ROWS FETCH NEXT 10 ROWS ONLY
      INTO :ID, :ORDEM DO SUSPEND;
END^
SET TERM ; ^
CREATE ROLE R_CAIXA;
GRANT R_CAIXA TO USUARIO1 WITH ADMIN OPTION;
GRANT R_CAIXA TO USUARIO2;
GRANT USAGE ON SEQUENCE S_PEDIDO TO R_CAIXA;
GRANT USAGE ON EXCEPTION E_SALDO TO USUARIO1;
GRANT SELECT ON V_PAGOS TO R_CAIXA;
GRANT EXECUTE ON PROCEDURE P_JANELA TO R_CAIXA;
COMMENT ON TABLE PEDIDO IS _UTF8 'Pedidos com descrição em português: ação, pão';
COMMENT ON SEQUENCE S_PEDIDO IS _UTF8 'Número do pedido';
COMMENT ON COLUMN PEDIDO.VALOR IS 'valor';
)";

// Dialect 1: double-quoted texts are strings, no quoted names.
const char* const kDialect1 = R"(
CREATE DOMAIN D_NOME AS VARCHAR(40) DEFAULT "sem nome";
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, CRIADO DATE,
  SALDO NUMERIC(15,2) DEFAULT 0, TIPO CHAR(1) DEFAULT "F" CHECK (TIPO IN ("F", "J")));
CREATE GENERATOR G_CLIENTE;
CREATE EXCEPTION E_TIPO "tipo invalido";
CREATE VIEW V_JURIDICAS AS SELECT ID, NOME FROM CLIENTE WHERE TIPO = "J";
SET TERM ^ ;
CREATE TRIGGER T_CLIENTE_BI FOR CLIENTE BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_CLIENTE, 1);
  IF (NEW.NOME = "") THEN NEW.NOME = "sem nome";
END^
CREATE PROCEDURE P_CONTA (T CHAR(1)) RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM CLIENTE WHERE TIPO = :T INTO :N;
  IF (N = 0) THEN EXCEPTION E_TIPO;
  SUSPEND;
END^
SET TERM ; ^
)";

// Has no state of its own; each instance's Case comes from GetParam.
class FbschemaFirebird3 : public ::testing::TestWithParam<Case> {};

TEST_P(FbschemaFirebird3, ApplyOntoAnEmptyDatabaseConvergesAndTheScriptsAgree) {
  // Failing here gives a direct message when the fbschema binary is not built, instead of an odd
  // status from RunProgram.
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  const Case& c = GetParam();
  // Only the master receives the DDL; the target stays empty, so the apply must create every
  // object.
  TempDatabase master(c.Options), target(c.Options);
  master.execute(c.Ddl);
  // Both databases are detached before fbschema runs as a separate process on their paths.
  master.detach();
  target.detach();

  const RunResult apply = RunProgram(FbschemaPath(), {"apply", master.path(), target.path()});
  ASSERT_EQ(apply.Status, 0) << apply.Out << apply.Err;
  // A zero status alone is not enough; the apply must also report that the target now matches.
  EXPECT_NE(apply.Out.find("target now matches the master"), std::string::npos) << apply.Out;

  // This second run must find nothing left: a status of 0 means one apply was enough to converge.
  const RunResult again = RunProgram(FbschemaPath(), {"compare", master.path(), target.path()});
  EXPECT_EQ(again.Status, 0) << again.Out << again.Err;

  const RunResult ddlMaster = RunProgram(FbschemaPath(), {"ddl", master.path()});
  const RunResult ddlTarget = RunProgram(FbschemaPath(), {"ddl", target.path()});
  ASSERT_EQ(ddlMaster.Status, 0) << ddlMaster.Err;
  ASSERT_EQ(ddlTarget.Status, 0) << ddlTarget.Err;
  // The master's script must come out with nothing on stderr, not just with a zero status.
  EXPECT_TRUE(ddlMaster.Err.empty()) << ddlMaster.Err;
  // The headers name the database files; everything after them must agree.
  auto body = [](const std::string& s) {
    // The header before this marker names the database file, so it always differs. Without the
    // marker, the whole text is compared and the headers make the check fail.
    const auto p = s.find("SET AUTODDL ON");
    return p == std::string::npos ? s : s.substr(p);
  };
  EXPECT_EQ(body(ddlMaster.Out), body(ddlTarget.Out));
  // For example, the accented text from the UTF8 table comment, or the dialect 1 default "sem
  // nome" with its double quotes, must reach the target's script unchanged.
  EXPECT_NE(ddlTarget.Out.find(c.Kept), std::string::npos) << ddlTarget.Out;
}

// Changes of the Firebird 3 objects on a target that holds rows: one apply, every row kept.
TEST(FbschemaFirebird3Changes, ConvergeInOneApplyAndKeepTheRows) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  // Both databases use default options, unlike the parameterized test.
  TempDatabase master, target;
  // The master differs from the target in the sequence's START and INCREMENT, in the connect
  // trigger's body ('2' against '1'), and in a USAGE grant the target lacks.
  master.execute(R"(
CREATE COLLATION UNICODE_NOCASE FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE;
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY,
  NOME VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_NOCASE);
CREATE SEQUENCE S_CLIENTE START WITH 50 INCREMENT BY 2;
SET TERM ^ ;
CREATE TRIGGER TR_CONNECT ON CONNECT AS
BEGIN
  RDB$SET_CONTEXT('USER_SESSION', 'VERSAO', '2');
END^
SET TERM ; ^
GRANT USAGE ON SEQUENCE S_CLIENTE TO USUARIO1;
)");
  // The target has an extra collation VELHA and three rows. The final SELECT GEN_ID(S_CLIENTE, 7)
  // moves the sequence's current value to 7, which is the value checked after the apply.
  target.execute(R"(
CREATE COLLATION UNICODE_NOCASE FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE;
CREATE COLLATION VELHA FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE ACCENT INSENSITIVE;
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY,
  NOME VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_NOCASE);
CREATE SEQUENCE S_CLIENTE;
SET TERM ^ ;
CREATE TRIGGER TR_CONNECT ON CONNECT AS
BEGIN
  RDB$SET_CONTEXT('USER_SESSION', 'VERSAO', '1');
END^
SET TERM ; ^
INSERT INTO CLIENTE VALUES (1, 'Ana');
INSERT INTO CLIENTE VALUES (2, 'Bruno');
INSERT INTO CLIENTE VALUES (3, 'Carla');
SELECT GEN_ID(S_CLIENTE, 7) FROM RDB$DATABASE;
)");
  master.detach();
  target.detach();

  const RunResult apply = RunProgram(FbschemaPath(), {"apply", master.path(), target.path()});
  ASSERT_EQ(apply.Status, 0) << apply.Out << apply.Err;
  const RunResult again = RunProgram(FbschemaPath(), {"compare", master.path(), target.path()});
  EXPECT_EQ(again.Status, 0) << again.Out << again.Err;

  // Opens the target directly through the client library, without going through fbschema, to read
  // rows and system tables.
  FbDatabase db;
  db.setDatabaseName(target.path());
  db.params().add("user_name=SYSDBA");
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  // A single row from RDB$DATABASE carries three scalar checks: a row count, the sequence's
  // current value and whether VELHA still exists.
  q.setSQL(
      "select (select count(*) from cliente where nome = 'ANA'), gen_id(s_cliente, 0), "
      "(select count(*) from rdb$collations where rdb$collation_name = 'VELHA') "
      "from rdb$database");
  q.open();
  ASSERT_FALSE(q.eof());
  // 'ANA' finds the stored 'Ana' only if NOME still uses the case-insensitive UNICODE_NOCASE
  // collation after the apply.
  EXPECT_EQ(q.field(0).asInt64(), 1) << "rows kept, compared without case";
  // The result must be 7, not the master's START WITH 50, so the apply does not reset the
  // sequence.
  EXPECT_EQ(q.field(1).asInt64(), 7) << "the sequence's current value is kept";
  EXPECT_EQ(q.field(2).asInt64(), 0) << "the unused collation is dropped";
  q.close();
  // The transaction is committed before the database is closed.
  tr.commit();
  db.close();
}

// Two instances, one per dialect and character set. The name lambda turns Case::Name into the test
// name suffix.
INSTANTIATE_TEST_SUITE_P(Schemas, FbschemaFirebird3,
                         ::testing::Values(Case{"Firebird3NoneCharset", {"", 3}, kFirebird3,
                                                "descrição em português: ação, pão"},
                                           Case{"Dialect1", {"WIN1252", 1}, kDialect1, "\"sem nome\""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
