// A DDL script read into a structure equals the same schema read from a database built by that
// script: the comparison finds nothing either way, and finds differences against an empty one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/parse/script_extract.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using namespace upgrade_test;

namespace {

// One schema round trip: Script builds the database, and the reader parses ReadText or, when that
// is nullptr, a SET SQL DIALECT line followed by Script. Dialect sets both the database and that
// line, 3 unless given.
struct ScriptCase {
  const char* Name;
  const char* Script;    // run on the database (SET TERM aware, no SET SQL DIALECT)
  const char* ReadText;  // what the reader reads; nullptr: "SET SQL DIALECT n;" + Script
  int Dialect = 3;
};

// Cases in order: every object kind with grants; quoted names with blanks, doubled quotes and
// keywords, plus comments holding 'END;' under terminator '#'; a schema reached through later
// ALTER, DROP, RECREATE and CREATE OR ALTER, where only the final state counts; views without
// column lists; PSQL bodies ended by ';' with no SET TERM in what is read; dialect 1 double-quoted
// strings; and DESCRIBE forms in place of COMMENT ON, with COMMENT ON INDEX written twice so the
// later 'index' must win.
const ScriptCase kCases[] = {
    {"EveryKind", R"(
CREATE DOMAIN D_ID AS INTEGER NOT NULL CHECK (VALUE > 0);
CREATE DOMAIN D_NOME AS VARCHAR(40) CHARACTER SET WIN1252 DEFAULT 'x' COLLATE WIN_PTBR;
CREATE DOMAIN D_VALOR NUMERIC(15, 2) DEFAULT 0;
CREATE DOMAIN D_TEXTO BLOB SUB_TYPE TEXT SEGMENT SIZE 400;
CREATE GENERATOR G_ID;
CREATE SEQUENCE S_OUTRA;
CREATE EXCEPTION E_FALHA 'It''s "broken"';
CREATE ROLE LEITOR;
CREATE TABLE CLIENTE (ID D_ID, NOME D_NOME, SALDO D_VALOR DEFAULT 1, OBS D_TEXTO,
  CRIADO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL, ATIVO BOOLEAN DEFAULT TRUE,
  GRANDE BIGINT, PRECO DECIMAL(9, 3), TAXA DOUBLE PRECISION, FATOR FLOAT, PEQ SMALLINT,
  DIA DATE, HORA TIME, SIGLA CHAR(2), DADOS BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  NOTAS INTEGER[4], GRADE VARCHAR(5)[1:3, 0:2],
  NOME_MAIUSC COMPUTED BY (UPPER(NOME)),
  CONSTRAINT PK_CLIENTE PRIMARY KEY (ID),
  CONSTRAINT UQ_NOME UNIQUE (NOME) USING DESC INDEX IX_UQ_NOME);
CREATE TABLE PEDIDO (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER REFERENCES CLIENTE (ID)
  ON DELETE CASCADE, TOTAL NUMERIC(18, 4) CHECK (TOTAL >= 0), FOREIGN KEY (ID) REFERENCES
  CLIENTE ON UPDATE SET NULL, CHECK (ID <> CLIENTE));
CREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT PRESERVE ROWS;
CREATE UNIQUE DESCENDING INDEX IX_PEDIDO ON PEDIDO (CLIENTE, ID);
CREATE INDEX IX_EXPR ON CLIENTE COMPUTED BY (UPPER(SIGLA));
CREATE INDEX IX_OFF ON PEDIDO (TOTAL);
ALTER INDEX IX_OFF INACTIVE;
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE WHERE ID > 0 WITH CHECK OPTION;
DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE
  ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';
DECLARE EXTERNAL FUNCTION F_SUB CSTRING(80), SMALLINT, SMALLINT RETURNS CSTRING(80) FREE_IT
  ENTRY_POINT 'IB_UDF_substr' MODULE_NAME 'ib_udf';
SET TERM ^ ;
CREATE PROCEDURE P_SOMA (A INTEGER, C VARCHAR(10), B NUMERIC(10, 2) = 1)
RETURNS (R NUMERIC(18, 2), S D_VALOR)
AS
  DECLARE VARIABLE X INTEGER;
BEGIN
  X = GEN_ID(G_ID, 1);
  R = A + B + X;
  IF (R < 0) THEN EXCEPTION E_FALHA;
  SUSPEND;
END^
CREATE TRIGGER T_CLIENTE FOR CLIENTE ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ID, 1);
END^
CREATE TRIGGER T_PEDIDO FOR PEDIDO INACTIVE AFTER DELETE AS
BEGIN
  EXIT;
END^
SET TERM ; ^
GRANT SELECT, UPDATE (NOME) ON CLIENTE TO LEITOR;
GRANT ALL ON PEDIDO TO PUBLIC WITH GRANT OPTION;
GRANT EXECUTE ON PROCEDURE P_SOMA TO USER JOAO;
GRANT LEITOR TO MARIA WITH ADMIN OPTION;
GRANT SELECT ON CLIENTE TO PROCEDURE P_SOMA;
)",
     nullptr},
    {"QuotedNamesAndOddComments", R"(
/* leading */ CREATE TABLE "Mixed Case" ( -- after the paren
  "id" INTEGER NOT NULL /* inside */, "SELECT" VARCHAR(10), "x""y" INTEGER,
  CONSTRAINT "pk mixed" PRIMARY KEY ("id"));
CREATE INDEX "Ix Mixed" /* c */ ON "Mixed Case" ("SELECT");
CREATE VIEW "V""Q" ("a", "B") AS SELECT "id", "SELECT" FROM "Mixed Case";
SET TERM # ;
CREATE PROCEDURE "Proc One" ("in" INTEGER) RETURNS ("out" INTEGER) AS
BEGIN
  /* END; */ "out" = :"in"; -- END;
  SUSPEND;
END #
SET TERM ; #
)",
     nullptr},
    {"CreateOrAlterRecreateAndLaterAlters", R"(
CREATE TABLE T (A INTEGER, B VARCHAR(10), GONE INTEGER);
ALTER TABLE T ADD C INTEGER NOT NULL, ADD CONSTRAINT UQ_A UNIQUE (A);
ALTER TABLE T ADD PRIMARY KEY (C);
ALTER TABLE T DROP GONE;
ALTER TABLE T ALTER COLUMN B TYPE VARCHAR(30);
ALTER TABLE T ALTER A SET DEFAULT 7;
ALTER TABLE T ADD D COMPUTED BY (A * 2);
CREATE TABLE OLD_T (X INTEGER);
RECREATE TABLE OLD_T (Y VARCHAR(3) NOT NULL);
CREATE TABLE DROPPED (X INTEGER);
DROP TABLE DROPPED;
CREATE DOMAIN DM AS INTEGER;
ALTER DOMAIN DM SET DEFAULT 3;
ALTER DOMAIN DM ADD CONSTRAINT CHECK (VALUE < 100);
CREATE EXCEPTION E1 'first';
CREATE OR ALTER EXCEPTION E1 'second';
RECREATE VIEW V1 AS SELECT A FROM T;
CREATE OR ALTER VIEW V1 (AA, BB) AS SELECT A, B FROM T;
SET TERM ^ ;
CREATE OR ALTER PROCEDURE P RETURNS (X INTEGER) AS BEGIN SUSPEND; END^
ALTER PROCEDURE P (I INTEGER) RETURNS (X INTEGER, Y VARCHAR(5)) AS
BEGIN
  X = I; SUSPEND;
END^
CREATE OR ALTER TRIGGER TR FOR T BEFORE UPDATE AS BEGIN EXIT; END^
ALTER TRIGGER TR INACTIVE POSITION 3^
RECREATE TRIGGER TR2 FOR T AFTER INSERT AS BEGIN EXIT; END^
SET TERM ; ^
)",
     nullptr},
    {"ViewsWithoutColumnLists", R"(
CREATE TABLE T (A INTEGER, B VARCHAR(5), "low" INTEGER);
CREATE VIEW V1 AS SELECT A, T.B, "low" FROM T;
CREATE VIEW V2 AS SELECT FIRST 5 DISTINCT A AS X, COUNT(*) N, (SELECT MAX(A) FROM T) AS M,
  UPPER(B) "Up" FROM T GROUP BY A, B;
)",
     nullptr},
    {"ProceduresWithoutSetTerm", R"(
CREATE TABLE T (A INTEGER);
SET TERM ^ ;
CREATE PROCEDURE P AS
DECLARE VARIABLE I INTEGER;
BEGIN
  FOR SELECT A FROM T INTO :I DO
  BEGIN
    I = CASE WHEN I > 0 THEN 1 ELSE 2 END;
  END
END^
CREATE TRIGGER TA FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END^
SET TERM ; ^
)",
     R"(SET SQL DIALECT 3;
CREATE TABLE T (A INTEGER);
CREATE PROCEDURE P AS
DECLARE VARIABLE I INTEGER;
BEGIN
  FOR SELECT A FROM T INTO :I DO
  BEGIN
    I = CASE WHEN I > 0 THEN 1 ELSE 2 END;
  END
END;
CREATE TRIGGER TA FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END;
)"},
    {"Dialect1Strings", R"(
CREATE DOMAIN D1 AS VARCHAR(10) DEFAULT "abc";
CREATE TABLE T1 (A D1, B VARCHAR(5) DEFAULT "it's", C DATE, D NUMERIC(15, 2));
CREATE EXCEPTION E1 "double quoted";
)",
     nullptr, 1},
    {"CommentOnAndDescribe", R"(
CREATE TABLE T (A INTEGER, B INTEGER);
CREATE DOMAIN D AS INTEGER;
CREATE EXCEPTION E 'm';
CREATE GENERATOR G;
CREATE ROLE R;
CREATE VIEW V (X) AS SELECT A FROM T;
SET TERM ^ ;
CREATE PROCEDURE P (I INTEGER) RETURNS (O INTEGER) AS BEGIN SUSPEND; END^
CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN EXIT; END^
SET TERM ; ^
CREATE INDEX IX ON T (B);
COMMENT ON TABLE T IS 'table';
COMMENT ON COLUMN T.A IS 'column';
COMMENT ON DOMAIN D IS 'domain';
COMMENT ON EXCEPTION E IS 'exception';
COMMENT ON SEQUENCE G IS 'generator';
COMMENT ON ROLE R IS 'role';
COMMENT ON VIEW V IS 'view';
COMMENT ON COLUMN V.X IS 'view column';
COMMENT ON PROCEDURE P IS 'procedure';
COMMENT ON PARAMETER P.O IS 'out';
COMMENT ON TRIGGER TR IS 'trigger';
COMMENT ON INDEX IX IS 'index';
)",
     R"(SET SQL DIALECT 3;
CREATE TABLE T (A INTEGER, B INTEGER);
CREATE DOMAIN D AS INTEGER;
CREATE EXCEPTION E 'm';
CREATE GENERATOR G;
CREATE ROLE R;
CREATE VIEW V (X) AS SELECT A FROM T;
SET TERM ^ ;
CREATE PROCEDURE P (I INTEGER) RETURNS (O INTEGER) AS BEGIN SUSPEND; END^
CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN EXIT; END^
SET TERM ; ^
CREATE INDEX IX ON T (B);
DESCRIBE TABLE T 'table';
DESCRIBE FIELD A TABLE T 'column';
DESCRIBE DOMAIN D 'domain';
DESCRIBE EXCEPTION E 'exception';
DESCRIBE GENERATOR G 'generator';
DESCRIBE ROLE R 'role';
DESCRIBE VIEW V 'view';
DESCRIBE FIELD X VIEW V 'view column';
COMMENT ON PROCEDURE P IS 'procedure';
DESCRIBE PARAMETER O PROCEDURE P 'out';
DESCRIBE TRIGGER TR 'trigger';
COMMENT ON INDEX IX IS 'old';
COMMENT ON INDEX IX IS 'index';
)"},
};

// Parameterised over kCases; each instance is named after its Name field.
class ScriptReadCase : public ::testing::TestWithParam<ScriptCase> {};

// Upgrade operation with the script on one side and the database on the other; the number of
// changing statements (-1 on an error).
int Changes(const std::string& Script, const std::string& Db, bool ScriptIsMaster,
            std::string& Text) {
  // Both connections open Db; the script path then stands in for one side as MasterScript or
  // TargetScript, so the other side is read from Db.
  Conn m(Db), t(Db);
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  if (ScriptIsMaster)
    op.Options.MasterScript = Script;
  else
    op.Options.TargetScript = Script;
  // Compare runs only after Extract succeeds; either failing puts the error text in Text and
  // returns -1.
  if (!op.Extract() || !op.Compare()) {
    Text = op.Result().Error;
    return -1;
  }
  // On success Text holds the generated script, which the callers print when a count is not what
  // they expect.
  Text = op.ScriptText();
  return op.Summary().Statements;
}

TEST_P(ScriptReadCase, ReadsAsTheDatabaseItBuilds) {
  const ScriptCase& c = GetParam();
  TempDatabase::Options o;
  o.dialect = c.Dialect;
  // Each case gets a fresh database of its own dialect.
  TempDatabase db(o);
  ASSERT_NO_THROW(db.execute(c.Script));
  // Detached before Changes opens its own two connections to it.
  db.detach();
  const std::string file = db.folder().file("schema.sql");
  {
    // The enclosing block closes the ofstream, so the file is complete on disk before Changes
    // reads it.
    std::ofstream f(file, std::ios::binary);
    if (c.ReadText)
      f << c.ReadText;
    else
      f << "SET SQL DIALECT " << c.Dialect << ";\n" << c.Script;
  }
  std::string text;
  // Zero changing statements in both directions: the script as master against the database, and as
  // target.
  EXPECT_EQ(Changes(file, db.path(), true, text), 0) << text;
  EXPECT_EQ(Changes(file, db.path(), false, text), 0) << text;

  // Never a false match: against an empty database of the same dialect the script differs.
  TempDatabase empty(o);
  empty.detach();
  // A count above zero shows the reader produced objects that an empty database lacks.
  EXPECT_GT(Changes(file, empty.path(), true, text), 0) << text;
}

// The lambda gives each instance the case's Name, which must stay a valid test name made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptReadCase, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Columns a script writes without a character set have the database's default: the one the
// script names (isql-fb -x leaves it in a comment), else the other side's. SET NAMES is the
// connection's and never the database's default.
TEST(ScriptReadCharset, DefaultCharacterSetOfTheDatabase) {
  TempDatabase::Options utf8;
  utf8.charSet = "UTF8";
  TempDatabase db(utf8);
  // A UTF8 database in which A takes the default character set and B names WIN1252.
  db.execute("CREATE TABLE T (A VARCHAR(10), B VARCHAR(5) CHARACTER SET WIN1252);");
  db.detach();
  // isql-fb -x writes the database's DDL to standard output; its exit status must be 0, and the
  // output becomes x.sql, compared back against the same database for zero changes.
  const fbschema_test::RunResult x =
      fbschema_test::RunProgram("isql-fb", {"-x", "-user", "SYSDBA", db.path()});
  ASSERT_EQ(x.Status, 0) << x.Err;
  const std::string file = db.folder().file("x.sql");
  std::ofstream(file, std::ios::binary) << x.Out;
  std::string text;
  EXPECT_EQ(Changes(file, db.path(), true, text), 0) << text;

  TempDatabase none;  // default NONE: column A differs, and so does the database's default
  none.execute("CREATE TABLE T (A VARCHAR(10), B VARCHAR(5) CHARACTER SET WIN1252);");
  none.detach();
  // The same x.sql against the NONE database must differ.
  EXPECT_GT(Changes(file, none.path(), true, text), 0) << text;

  const std::string named = none.folder().file("named.sql");
  // This script names WIN1252 only through SET NAMES, so A takes the NONE side's default and
  // matches the NONE database: zero changes.
  std::ofstream(named, std::ios::binary)
      << "SET NAMES WIN1252;\nSET SQL DIALECT 3;\n"
         "CREATE TABLE T (A VARCHAR(10), B VARCHAR(5) CHARACTER SET WIN1252);\n";
  EXPECT_EQ(Changes(named, none.path(), true, text), 0) << text;
}

// Objects the model cannot hold are named, never silently dropped: no comparison with the
// script can then report a match.
TEST(ScriptReadUncarried, NamedAndNeverAMatch) {
  TempDatabase db;
  db.detach();
  const std::string file = db.folder().file("f3.sql");
  // The script mixes an identity column, a PSQL function, a connect trigger, a package and a blob
  // filter.
  std::ofstream(file, std::ios::binary)
      << "SET SQL DIALECT 3;\nCREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY);\n"
         "SET TERM ^ ;\nCREATE FUNCTION F (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END^\n"
         "CREATE TRIGGER TC ON CONNECT AS BEGIN END^\nSET TERM ; ^\n"
         "CREATE PACKAGE PK AS BEGIN END;\nDECLARE FILTER BF INPUT_TYPE 1 OUTPUT_TYPE -4 "
         "ENTRY_POINT 'e' MODULE_NAME 'm';\n";
  // Both connections open the same empty database, with the script as the master side.
  Conn m(db.path()), t(db.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  op.Options.MasterScript = file;
  ASSERT_TRUE(op.Extract()) << op.Result().Error;
  ASSERT_TRUE(op.Compare()) << op.Result().Error;
  const std::vector<std::string> expected = {
      "master: trigger TC (database or DDL trigger)", "master: package PK",
      "master: blob filter BF"};
  // Uncarried must list exactly the trigger, the package and the filter, each prefixed with
  // master:, in that order; the identity column and the function leave no entry.
  EXPECT_EQ(op.Summary().Uncarried, expected);
}

TEST(ScriptReadErrors, PositionedMessageAndUnreadableFile) {
  TempDatabase db;
  db.detach();
  const std::string file = db.folder().file("bad.sql");
  {
    std::ofstream f(file, std::ios::binary);
    // The doubled comma on the third line makes the read fail.
    f << "SET SQL DIALECT 3;\nCREATE TABLE T (A INTEGER);\nCREATE TABLE U (A INTEGER,, B);\n";
  }
  std::string text;
  EXPECT_EQ(Changes(file, db.path(), true, text), -1);
  // The error must carry the file path followed by :3:, the line of the bad statement.
  EXPECT_NE(text.find(file + ":3:"), std::string::npos) << text;

  // A file that does not exist also fails with -1, and its one-line message names the file.
  EXPECT_EQ(Changes(db.folder().file("missing.sql"), db.path(), true, text), -1);
  EXPECT_NE(text.find("missing.sql"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
}

}  // namespace
