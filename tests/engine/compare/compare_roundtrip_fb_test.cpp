// Two real databases: the comparer's script, run on the target, leaves nothing to compare.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compare_fixture.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/script/ib_sql_exec.h"
#include "tests/support/fb_temp_database.h"

using namespace compare_test;

namespace {

using Lines = std::vector<std::string>;

// In the master, NOME is 40 characters, and the exception message and generator differ from the
// target's.
const char* const kMasterDdl = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME VARCHAR(40), CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE EXCEPTION E_SALDO 'Saldo insuficiente';
CREATE GENERATOR G_NOVO;
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(NOME) FROM CLIENTE INTO :N;
  SUSPEND;
END^
CREATE TRIGGER CLIENTE_BI FOR CLIENTE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.NOME = UPPER(NEW.NOME);
END^
SET TERM ; ^
)";

// The target has NOME at 20, an extra VELHA table, another exception message and generator, and
// one row inserted while CLIENTE_BI is active.
const char* const kTargetDdl = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME VARCHAR(20), CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
CREATE TABLE VELHA (ID INTEGER);
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE EXCEPTION E_SALDO 'Saldo baixo';
CREATE GENERATOR G_VELHO;
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(NOME) FROM CLIENTE INTO :N;
  SUSPEND;
END^
CREATE TRIGGER CLIENTE_BI FOR CLIENTE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.NOME = UPPER(NEW.NOME);
END^
SET TERM ; ^
INSERT INTO CLIENTE (ID, NOME) VALUES (1, 'maria');
)";

// One side: the database component, its engine connection and an extractor.
struct Side {
  FbDatabase Database;
  TDBCConnectionIBX Conn;
  TIBDBExtract Extract;
  // Only the user name is set in the parameters. The extractor reads through this side's
  // connection.
  explicit Side(const std::string& Path) {
    Database.setDatabaseName(Path);
    Database.params().add("user_name=SYSDBA");
    Conn.SetDatabase(&Database);
    Conn.SetDatabaseType(dbInterBase);
    Conn.SetConnectionType(1);
    Extract.DBCConnection = &Conn;
  }
};

// Extracts both databases and compares them, as the compatibilization window does.
struct Comparison {
  TDBStructure Master, Target;
  TIBSQLExec Exec;
  TDBComparer Cmp;
  Lines Errors;

  Comparison(Side& M, Side& T) {
    // The executor runs on the target's connection, so Execute changes the target database.
    Exec.SetDBCConnection(&T.Conn);
    UseProgramOptions(Cmp);
    // Errors from the comparer, the executor and both extractors go into one list, which the
    // assertions print.
    auto err = [this](void*, const std::string& Text) { Errors.push_back(Text); };
    Cmp.OnErrorMessage = err;
    Exec.OnErrorMessage = err;
    M.Extract.OnErrorMessage = err;
    T.Extract.OnErrorMessage = err;
    Cmp.SetSQLExec(&Exec);
    Cmp.SetDBStructureMaster(&Master);
    Cmp.SetDBStructureTarget(&Target);
    Cmp.ExtractorMaster = &M.Extract;
    Cmp.ExtractorTarget = &T.Extract;
  }

  Lines Script() {
    Lines lines;
    Exec.GetScript(lines, false);
    return lines;
  }
};

TEST(CompareRoundTrip, ScriptBringsTargetToMasterShape) {
  TempDatabase master(TempDatabase::Options{"WIN1252"});
  TempDatabase target(TempDatabase::Options{"WIN1252"});
  master.execute(kMasterDdl);
  target.execute(kTargetDdl);
  // Both files are detached after their DDL, and from here on only the Side connections open them.
  master.detach();
  target.detach();

  Side m(master.path()), t(target.path());
  {
    Comparison c(m, t);
    ASSERT_TRUE(c.Cmp.ExtractStructures()) << Joined(c.Errors);
    c.Cmp.Compare();
    const Lines script = c.Script();
    const std::string text = Joined(script);
    EXPECT_NE(LineOf(script, "ALTER TABLE CLIENTE ALTER COLUMN NOME TYPE VARCHAR(40);"), -1)
        << text;
    EXPECT_NE(LineOf(script, "DROP TABLE VELHA;"), -1) << text;
    EXPECT_NE(LineOf(script, "CREATE GENERATOR G_NOVO;"), -1) << text;
    EXPECT_NE(LineOf(script, "DROP GENERATOR G_VELHO;"), -1) << text;
    EXPECT_NE(LineOf(script, "ALTER EXCEPTION E_SALDO 'Saldo insuficiente';"), -1) << text;
    EXPECT_TRUE(c.Errors.empty()) << Joined(c.Errors);

    // Runs the generated script on the target.
    EXPECT_TRUE(c.Exec.Execute()) << Joined(c.Errors) << text;
  }

  // Read both again: nothing but the header is left, and the row kept its data.
  Comparison again(m, t);
  ASSERT_TRUE(again.Cmp.ExtractStructures()) << Joined(again.Errors);
  again.Cmp.Compare();
  const Lines script = again.Script();
  int comments = 0, statements = 0;
  // Counts statement kinds: any statement, procedure or trigger would mean the structures still
  // differ.
  for (int i = 0; i < again.Exec.Count(); ++i) {
    const TStatement* s = again.Exec.Items(i);
    if (s->StmtKind == skComment) ++comments;
    if (s->StmtKind == skStatement || s->StmtKind == skProcedure || s->StmtKind == skTrigger)
      ++statements;
  }
  EXPECT_EQ(statements, 0) << Joined(script);
  EXPECT_EQ(comments, 1) << Joined(script);  // the database comment

  auto q = t.Conn.CreateQuery();
  t.Conn.SetConnected(true);
  q->SQL()->Add("SELECT NOME FROM CLIENTE WHERE ID = 1");
  q->Open();
  ASSERT_FALSE(q->Eof());
  // CLIENTE_BI uppercased 'maria' at insert. Reading MARIA after the column was widened shows the
  // row kept its data.
  EXPECT_EQ(q->Field(0).asString(), "MARIA");
  q->Close();
  t.Conn.SetConnected(false);
}

}  // namespace
