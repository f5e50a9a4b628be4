// Stored functions and routine parameters through fbschema: each change of a function or of a
// parameter on a target that holds rows converges in one apply (the next compare finds
// nothing) and keeps every row; the creation script of a database with them reads back equal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

using namespace fbschema_test;

namespace {

// One parameterized case. Master and Target are each appended to kBase and run on their own fresh
// database. Name becomes the gtest test name through the INSTANTIATE lambda, so it may hold only
// letters, digits and underscores.
struct Change {
  std::string Name;
  std::string Master;
  std::string Target;  // CLIENTE gets three rows after it
  bool DropsData = false;  // the change drops a column: apply needs --allow-drop
};

// Script texts with LF line ends, as files and standard output carry them.
std::string Lf(std::string S) {
  std::string out;
  // Drops every CR and keeps lone LFs, so "A\r\nB" becomes "A\nB". The searches below pass both
  // the expected text and the script through this, so a match does not depend on which line ends
  // either side used.
  for (char c : S)
    if (c != '\r') out += c;
  return out;
}

// Both sides start from this: a table with rows, a domain, a function and its users.
const char* const kBase = R"(
CREATE DOMAIN D_NOME AS VARCHAR(40) CHARACTER SET UTF8 DEFAULT 'sem nome';
CREATE DOMAIN D_QTD AS INTEGER DEFAULT 1;
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, CIDADE VARCHAR(30));
)";

// Before, a package whose routines take parameters of Type, with a caller and a grant.
std::string PackageOver(const std::string& Before, const std::string& Type) {
  // Before comes ahead of the package so that the domain, column or view named by Type exists when
  // the header is compiled. The text starts and ends with a newline, so it can follow kBase
  // directly; an empty Before just leaves blank lines.
  return "\n" + Before + "\nSET TERM ^ ;\nCREATE PACKAGE PK AS\nBEGIN\n  PROCEDURE P (A " + Type +
         ") RETURNS (R " + Type + ");\n  FUNCTION F (A " + Type +
         ") RETURNS INTEGER;\nEND^\nCREATE PACKAGE BODY PK AS\nBEGIN\n  PROCEDURE P (A " + Type +
         ") RETURNS (R " + Type + ") AS BEGIN R = A; SUSPEND; END\n  FUNCTION F (A " + Type +
         ") RETURNS INTEGER AS BEGIN RETURN CHAR_LENGTH(A); END\nEND^\n"
         "CREATE PROCEDURE P_USA_PK RETURNS (N INTEGER) AS BEGIN N = PK.F('abc'); SUSPEND; END^\n"
         "SET TERM ; ^\nGRANT EXECUTE ON PACKAGE PK TO USUARIO1;\n";
}

// Each entry differs between master and target in one routine or parameter aspect. The two entries
// with a fourth field of true are the ones whose target holds a column (VELHA) that the master
// lacks, so converging removes it.
const Change kChanges[] = {
    {"FunctionBodyAndSignature",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_CALC (A INTEGER, B INTEGER = 0) RETURNS BIGINT DETERMINISTIC AS
BEGIN
  RETURN A + B + 10;
END^
CREATE PROCEDURE P_USA RETURNS (R BIGINT) AS BEGIN R = F_CALC(1); SUSPEND; END^
CREATE TRIGGER T_CLIENTE_BI FOR CLIENTE BEFORE INSERT AS
BEGIN
  IF (F_CALC(NEW.ID) < 0) THEN NEW.ID = 0;
END^
SET TERM ; ^
ALTER TABLE CLIENTE ADD K COMPUTED BY (F_CALC(ID));
CREATE VIEW V_CALC AS SELECT ID, F_CALC(ID) X FROM CLIENTE;
GRANT EXECUTE ON FUNCTION F_CALC TO USUARIO1;
COMMENT ON FUNCTION F_CALC IS 'calcula';
)",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_CALC (A INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN A + 1;
END^
CREATE PROCEDURE P_USA RETURNS (R BIGINT) AS BEGIN R = F_CALC(1); SUSPEND; END^
CREATE TRIGGER T_CLIENTE_BI FOR CLIENTE BEFORE INSERT AS
BEGIN
  IF (F_CALC(NEW.ID) < 0) THEN NEW.ID = 0;
END^
SET TERM ; ^
ALTER TABLE CLIENTE ADD K COMPUTED BY (F_CALC(ID));
CREATE VIEW V_CALC AS SELECT ID, F_CALC(ID) X FROM CLIENTE;
)"},
    {"NewFunctionCalledByAProcedure",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_NOVA (A TYPE OF COLUMN CLIENTE.CIDADE) RETURNS D_NOME AS
BEGIN
  RETURN UPPER(A);
END^
CREATE PROCEDURE P_LISTA RETURNS (N D_NOME) AS
BEGIN
  FOR SELECT F_NOVA(CIDADE) FROM CLIENTE INTO :N DO SUSPEND;
END^
SET TERM ; ^
)",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_LISTA RETURNS (N D_NOME) AS
BEGIN
  FOR SELECT NOME FROM CLIENTE INTO :N DO SUSPEND;
END^
SET TERM ; ^
)"},
    {"ParametersTakeTypeOf",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_PARAM (A TYPE OF D_NOME, B TYPE OF COLUMN CLIENTE.CIDADE, C D_QTD)
RETURNS (R TYPE OF D_NOME) AS BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE P_CHAMA RETURNS (R D_NOME) AS
BEGIN
  SELECT R FROM P_PARAM('a', 'b', 1) INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_PARAM (A VARCHAR(40), B VARCHAR(30), C INTEGER)
RETURNS (R VARCHAR(40)) AS BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE P_CHAMA RETURNS (R D_NOME) AS
BEGIN
  SELECT R FROM P_PARAM('a', 'b', 1) INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)"},
    {"NotNullDefaultsAndCollation",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_OPC (A INTEGER NOT NULL, B VARCHAR(10) CHARACTER SET WIN1252 COLLATE WIN_PTBR,
  C D_NOME NOT NULL COLLATE UNICODE_CI, D INTEGER = 5, E D_QTD = 3)
RETURNS (R INTEGER) AS BEGIN R = A + D + E; SUSPEND; END^
CREATE FUNCTION F_OPC (A INTEGER, B VARCHAR(10) = 'x') RETURNS VARCHAR(20) CHARACTER SET WIN1252 AS
BEGIN
  RETURN B;
END^
SET TERM ; ^
)",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_OPC (A INTEGER, B VARCHAR(10), C D_NOME, D INTEGER, E D_QTD)
RETURNS (R INTEGER) AS BEGIN R = A; SUSPEND; END^
CREATE FUNCTION F_OPC (A INTEGER, B VARCHAR(10)) RETURNS VARCHAR(20) AS
BEGIN
  RETURN B;
END^
SET TERM ; ^
)"},
    {"DomainDroppedUnderAParameter",
     R"(
SET TERM ^ ;
CREATE PROCEDURE P_DOM (A INTEGER) RETURNS (R INTEGER) AS BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE P_CHAMA RETURNS (R INTEGER) AS
BEGIN
  SELECT R FROM P_DOM(1) INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)",
     R"(
CREATE DOMAIN D_VELHO AS INTEGER;
SET TERM ^ ;
CREATE PROCEDURE P_DOM (A TYPE OF D_VELHO) RETURNS (R D_VELHO) AS BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE P_CHAMA RETURNS (R INTEGER) AS
BEGIN
  SELECT R FROM P_DOM(1) INTO :R;
  SUSPEND;
END^
SET TERM ; ^
)"},
    {"ViewRecreatedUnderAParameter",
     R"(
CREATE VIEW V_CIDADE AS SELECT ID, CIDADE FROM CLIENTE WHERE ID > 0;
SET TERM ^ ;
CREATE PROCEDURE P_VIEW (A TYPE OF COLUMN V_CIDADE.CIDADE) RETURNS (R INTEGER) AS
BEGIN
  R = CHAR_LENGTH(A);
  SUSPEND;
END^
SET TERM ; ^
GRANT EXECUTE ON PROCEDURE P_VIEW TO USUARIO1;
)",
     R"(
CREATE VIEW V_CIDADE AS SELECT ID, CIDADE FROM CLIENTE;
SET TERM ^ ;
CREATE PROCEDURE P_VIEW (A TYPE OF COLUMN V_CIDADE.CIDADE) RETURNS (R INTEGER) AS
BEGIN
  R = CHAR_LENGTH(A);
  SUSPEND;
END^
SET TERM ; ^
GRANT EXECUTE ON PROCEDURE P_VIEW TO USUARIO1;
)"},
    {"ColumnDroppedUnderAParameter",
     R"(
SET TERM ^ ;
CREATE FUNCTION F_COL (A VARCHAR(30)) RETURNS INTEGER AS BEGIN RETURN CHAR_LENGTH(A); END^
SET TERM ; ^
)",
     R"(
ALTER TABLE CLIENTE ADD VELHA VARCHAR(30);
SET TERM ^ ;
CREATE FUNCTION F_COL (A TYPE OF COLUMN CLIENTE.VELHA) RETURNS INTEGER AS
BEGIN
  RETURN CHAR_LENGTH(A);
END^
SET TERM ; ^
)",
     true},
    // A package header that names a domain or a column keeps the server from dropping it: the
    // header is emptied first and put back after.
    {"PackageHeaderOverARebuiltDomain",
     PackageOver("CREATE DOMAIN D_PKG AS VARCHAR(40) CHARACTER SET WIN1252 COLLATE PXW_INTL;\n"
                 "ALTER TABLE CLIENTE ADD APELIDO D_PKG;",
                 "TYPE OF D_PKG"),
     PackageOver("CREATE DOMAIN D_PKG AS VARCHAR(20) CHARACTER SET WIN1252;\n"
                 "ALTER TABLE CLIENTE ADD APELIDO D_PKG;",
                 "TYPE OF D_PKG")},
    {"PackageHeaderOverAWidenedDomain", PackageOver("CREATE DOMAIN D_PKG AS VARCHAR(40);", "D_PKG"),
     PackageOver("CREATE DOMAIN D_PKG AS VARCHAR(20);", "D_PKG")},
    {"PackageHeaderOverARebuiltColumn",
     PackageOver("ALTER TABLE CLIENTE ADD OBS BLOB SUB_TYPE TEXT;", "TYPE OF COLUMN CLIENTE.OBS"),
     PackageOver("ALTER TABLE CLIENTE ADD OBS VARCHAR(30);", "TYPE OF COLUMN CLIENTE.OBS")},
    {"PackageHeaderOverARecreatedView",
     PackageOver("CREATE VIEW V_CIDADE AS SELECT ID, CIDADE FROM CLIENTE WHERE ID > 0;",
                 "TYPE OF COLUMN V_CIDADE.CIDADE"),
     PackageOver("CREATE VIEW V_CIDADE AS SELECT ID, CIDADE FROM CLIENTE;",
                 "TYPE OF COLUMN V_CIDADE.CIDADE")},
    {"PackageHeaderOverADroppedColumn", PackageOver("", "VARCHAR(30)"),
     PackageOver("ALTER TABLE CLIENTE ADD VELHA VARCHAR(30);", "TYPE OF COLUMN CLIENTE.VELHA"),
     true},
};

// An empty fixture; each test instance takes one Change from kChanges as its parameter.
class FbschemaRoutineChanges : public ::testing::TestWithParam<Change> {};

TEST_P(FbschemaRoutineChanges, ConvergeInOneApplyAndKeepTheRows) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  const Change& c = GetParam();
  // Two separate temporary databases with default options; only the target receives rows.
  TempDatabase master, target;
  master.execute(std::string(kBase) + c.Master);
  // The rows come after c.Target, so triggers it defines fire on them. In FunctionBodyAndSignature
  // the trigger resets ID only when F_CALC(ID) < 0. There F_CALC(ID) is ID + 1, which gives 2, 3
  // and 4 for IDs 1 to 3, so the IDs stay as inserted.
  target.execute(std::string(kBase) + c.Target +
                 "INSERT INTO CLIENTE (ID, NOME, CIDADE) VALUES (1, 'Ana', 'Recife');\n"
                 "INSERT INTO CLIENTE (ID, NOME, CIDADE) VALUES (2, 'Bruno', 'Natal');\n"
                 "INSERT INTO CLIENTE (ID, NOME, CIDADE) VALUES (3, 'Carla', 'Belem');\n");
  // Both databases are detached before any external program reads them, as every test in this file
  // does before running fbschema or isql-fb.
  master.detach();
  target.detach();

  // --allow-drop is passed only for cases marked DropsData, so every other case must converge
  // without permission to drop anything.
  ASSERT_TRUE(ApplyConverges(master.path(), target.path(),
                             c.DropsData ? std::vector<std::string>{"--allow-drop"}
                                         : std::vector<std::string>{}));

  // Opens the target through the client library and reads the rows directly, rather than relying
  // on fbschema's own output.
  FbDatabase db;
  db.setDatabaseName(target.path());
  db.params().add("user_name=SYSDBA");
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  // Count and sum check different things. The count catches lost rows. The sum of IDs, 1 + 2 + 3 =
  // 6, catches rows that survived with a changed ID; for example, a trigger setting one ID to 0
  // keeps the count at 3 but drops the sum to 5.
  q.setSQL("select count(*), sum(id) from cliente");
  q.open();
  // The aggregate query returns a single row; this guard keeps field() from being read past the
  // end if it does not.
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.field(0).asInt64(), 3) << "every row kept";
  EXPECT_EQ(q.field(1).asInt64(), 6);
  q.close();
  tr.commit();
  db.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, FbschemaRoutineChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& Info) { return Info.param.Name; });

// The creation script fbschema writes, and the one isql-fb -x writes, read back as the database
// they came from: functions, external triggers and every form of parameter.
TEST(FbschemaRoutineScripts, ReadBackEqualToTheDatabase) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  // Built as UTF8 in dialect 3, so parameters declared in WIN1252 or LATIN1 differ from the
  // database default, and both scripts must keep their CHARACTER SET clauses to compare equal.
  TempDatabase db({"UTF8", 3});
  db.execute(std::string(kBase) + R"(
CREATE TABLE LOG_EXT (ID INTEGER);
SET TERM ^ ;
CREATE FUNCTION F1 (A INTEGER, B VARCHAR(10) CHARACTER SET WIN1252 = 'x') RETURNS INTEGER
DETERMINISTIC AS BEGIN RETURN A + 1; END^
CREATE FUNCTION F2 (A TYPE OF D_NOME NOT NULL, B TYPE OF COLUMN CLIENTE.CIDADE)
RETURNS TYPE OF D_QTD AS BEGIN RETURN F1(1); END^
CREATE FUNCTION F3 RETURNS VARCHAR(10) CHARACTER SET WIN1252 COLLATE WIN_PTBR AS
BEGIN
  RETURN 'a';
END^
CREATE PROCEDURE P (A TYPE OF D_NOME, B D_QTD, C TYPE OF COLUMN CLIENTE.CIDADE,
  D INTEGER NOT NULL, E VARCHAR(10) CHARACTER SET WIN1252 COLLATE WIN_PTBR = 'z',
  F D_QTD = 3, G TYPE OF COLUMN CLIENTE.NOME NOT NULL = 'k')
RETURNS (R TYPE OF D_NOME COLLATE UNICODE, S VARCHAR(5) CHARACTER SET LATIN1, U D_QTD NOT NULL)
AS BEGIN U = F2('a', 'b'); SUSPEND; END^
CREATE TRIGGER T_EXT FOR LOG_EXT AFTER INSERT EXTERNAL NAME 'exemplo!registra' ENGINE UDR^
SET TERM ; ^
GRANT EXECUTE ON FUNCTION F1 TO USUARIO1;
COMMENT ON FUNCTION F1 IS 'funcao um';
COMMENT ON PARAMETER F1.A IS 'parametro a';
COMMENT ON PARAMETER P.A IS 'parametro p.a';
)");
  db.detach();
  TempFolder folder("fbschema-routine-scripts");
  const std::string isqlScript = folder.file("isql_x.sql");
  // Captures the isql-fb -x output and writes it to a file, since compare below is given script
  // files rather than text.
  const RunResult x = RunProgram("isql-fb", {"-x", "-user", "SYSDBA", db.path()});
  ASSERT_EQ(x.Status, 0) << x.Err;
  std::ofstream(isqlScript, std::ios::binary) << x.Out;
  const std::string ddlScript = folder.file("fbschema_ddl.sql");
  // fbschema writes the script itself through -o; it is read back and stripped of CR before
  // searching.
  const RunResult d = RunProgram(FbschemaPath(), {"ddl", db.path(), "-o", ddlScript});
  ASSERT_EQ(d.Status, 0) << d.Err;
  const std::string ddl = Lf(ReadAll(ddlScript));
  // The expected fragments are written with the CR LF line ends and spacing of fbschema's script,
  // including the trailing space after POSITION 0. Lf is applied to both sides of the search.
  for (const char* kept :
       {"CREATE FUNCTION F3 RETURNS VARCHAR(10) CHARACTER SET WIN1252 COLLATE WIN_PTBR\r\n",
        "G TYPE OF COLUMN CLIENTE.NOME NOT NULL = 'k')", "R TYPE OF D_NOME COLLATE UNICODE,",
        "RETURNS TYPE OF D_QTD\r\n", " RETURNS INTEGER DETERMINISTIC\r\n",
        "AFTER INSERT POSITION 0 \r\nEXTERNAL NAME 'exemplo!registra' ENGINE UDR",
        "GRANT EXECUTE ON FUNCTION F1 TO USUARIO1", "COMMENT ON FUNCTION PARAMETER F1.A IS"})
    EXPECT_NE(ddl.find(Lf(kept)), std::string::npos) << kept << "\n" << ddl;

  // Each script is compared against the database in both roles. Status 0 both ways means the
  // script reads back as the same schema, whichever side it is on.
  for (const std::string& script : {isqlScript, ddlScript}) {
    SCOPED_TRACE(script);
    // A script can stand as the master or the target of compare, just as a database file can.
    const RunResult asMaster = RunProgram(FbschemaPath(), {"compare", script, db.path()});
    EXPECT_EQ(asMaster.Status, 0) << asMaster.Out << asMaster.Err;
    const RunResult asTarget = RunProgram(FbschemaPath(), {"compare", db.path(), script});
    EXPECT_EQ(asTarget.Status, 0) << asTarget.Out << asTarget.Err;
  }
}

// External procedures and functions need their engine's module to be created: read from a
// script and written as declared, and a server without the module refuses them by name.
TEST(FbschemaRoutineScripts, ExternalRoutinesAreWrittenAndARefusalIsNamed) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  TempFolder folder("fbschema-external-routines");
  // The master holds only external routines whose module the test expects the server to lack; see
  // the refusal checked at the end.
  const std::string script = folder.file("master.sql");
  std::ofstream(script, std::ios::binary) << R"(
CREATE FUNCTION UF (A INTEGER) RETURNS INTEGER EXTERNAL NAME 'sem_modulo!soma' ENGINE UDR;
CREATE PROCEDURE UP (A INTEGER) RETURNS (B INTEGER)
  EXTERNAL NAME 'sem_modulo!gera' ENGINE UDR;
)";
  // An empty target, so that every routine in the script appears as a difference.
  TempDatabase target;
  target.detach();

  // Comparing the script with itself needs no module: external routines read from a script compare
  // equal to themselves.
  const RunResult same = RunProgram(FbschemaPath(), {"compare", script, script});
  EXPECT_EQ(same.Status, 0) << same.Out << same.Err;
  // Status 1 marks a found difference, as in the other fbschema tests; the output must then show
  // both routines as they would be created.
  const RunResult diff = RunProgram(FbschemaPath(), {"compare", script, target.path()});
  EXPECT_EQ(diff.Status, 1) << diff.Out << diff.Err;
  // The expected statements are written in fbschema's layout, with the parameters directly after
  // the name and CR LF breaks; Lf is applied to both sides.
  for (const char* text :
       {"CREATE FUNCTION UF(A INTEGER)\r\n RETURNS INTEGER\r\nEXTERNAL NAME 'sem_modulo!soma' "
        "ENGINE UDR",
        "CREATE PROCEDURE UP(A INTEGER)\r\n RETURNS(B INTEGER)\r\nEXTERNAL NAME "
        "'sem_modulo!gera' ENGINE UDR"})
    EXPECT_NE(Lf(diff.Out).find(Lf(text)), std::string::npos) << text << "\n" << diff.Out;

  // Apply must fail rather than report success. Its combined output must name the routine UF and
  // carry the server's refusal text.
  const RunResult apply = RunProgram(FbschemaPath(), {"apply", script, target.path()});
  EXPECT_NE(apply.Status, 0) << apply.Out << apply.Err;
  const std::string all = apply.Out + apply.Err;
  EXPECT_NE(all.find("UF"), std::string::npos) << all;
  EXPECT_NE(all.find("UDR module not loaded"), std::string::npos) << all;
}

// An expression index over a function whose body changes is made again after the new body,
// and the procedure whose plan names it gets its body back after that: the index holds the new
// body's keys, so a search through it finds the row.
TEST(FbschemaRoutines, ExpressionIndexNamedInAPlanIsMadeAgainWithTheNewBody) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  TempDatabase master, target;
  // Builds the same schema on both sides except for the factor in CHAVE. P's explicit PLAN forces
  // its search through IX_CHAVE, so P sees the index's stored keys rather than recomputing CHAVE.
  auto ddl = [](const char* Factor) {
    return std::string("SET TERM ^ ;\nCREATE FUNCTION CHAVE (N INTEGER) RETURNS INTEGER "
                       "DETERMINISTIC AS BEGIN RETURN N * ") +
           Factor +
           "; END^\nSET TERM ; ^\n"
           "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);\n"
           "CREATE INDEX IX_CHAVE ON T COMPUTED BY (CHAVE(X));\n"
           "SET TERM ^ ;\nCREATE PROCEDURE P (K INTEGER) RETURNS (ID INTEGER) AS BEGIN\n"
           "  FOR SELECT ID FROM T WHERE CHAVE(X) = :K PLAN (T INDEX (IX_CHAVE)) INTO :ID DO "
           "SUSPEND;\nEND^\nSET TERM ; ^\n";
  };
  // The master multiplies by 10, so after apply the row with X = 5 must be found under key 50.
  master.execute(ddl("10"));
  // The target multiplies by 2, so its index is first filled with key 10 for the only row (ID 1, X
  // 5).
  target.execute(ddl("2") + "INSERT INTO T VALUES (1, 5);\n");
  master.detach();
  target.detach();

  // Apply must change CHAVE's body, make IX_CHAVE again after it, and restore P's body after that,
  // all within one run, for the compare that follows to find nothing.
  ASSERT_TRUE(ApplyConverges(master.path(), target.path()));

  FbDatabase db;
  db.setDatabaseName(target.path());
  db.params().add("user_name=SYSDBA");
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  // Searches for key 50. An index still holding the old key 10 would return no row, while one
  // rebuilt under the new body returns the row with ID 1.
  q.setSQL("select count(*) from p(50)");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.field(0).asInt64(), 1) << "the index holds the keys of the new body";
  q.close();
  tr.commit();
  db.close();
}

}  // namespace
