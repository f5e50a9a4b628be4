// The fbschema program on small real databases: exit statuses, messages and what apply does.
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

const char* const kMasterDdl = R"(
CREATE DOMAIN D_NOME AS VARCHAR(40);
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_NOME, SALDO NUMERIC(15,2) DEFAULT 0,
  CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE GENERATOR G_CLIENTE;
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM CLIENTE INTO :N;
  SUSPEND;
END^
SET TERM ; ^
)";

// Older shape: narrower domain, an extra column with data, an older procedure body.
const char* const kTargetDdl = R"(
CREATE DOMAIN D_NOME AS VARCHAR(20);
CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_NOME, SALDO NUMERIC(15,2) DEFAULT 0,
  VELHA INTEGER, CONSTRAINT PK_CLIENTE PRIMARY KEY (ID));
CREATE VIEW V_CLIENTE (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
SET TERM ^ ;
CREATE PROCEDURE P_CONTA RETURNS (N INTEGER) AS
BEGIN
  N = 0;
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO CLIENTE (ID, NOME, SALDO, VELHA) VALUES (1, 'Ana', 10.5, 7);
INSERT INTO CLIENTE (ID, NOME, SALDO, VELHA) VALUES (2, 'Bruno', -3, 8);
)";

std::string QueryText(const std::string& Path, const std::string& Sql) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  q.setSQL(Sql);
  q.open();
  std::string text;
  for (; !q.eof(); q.next()) {
    for (int i = 0; i < q.fieldCount(); ++i) text += (i ? "|" : "") + q.field(i).asString();
    text += "\n";
  }
  q.close();
  tr.commit();
  db.close();
  return text;
}

class FbschemaCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
    master_.execute(kMasterDdl);
    target_.execute(kTargetDdl);
    master_.detach();
    target_.detach();
  }
  const std::string& M() const { return master_.path(); }
  const std::string& T() const { return target_.path(); }

  TempDatabase master_{TempDatabase::Options{"WIN1252"}};
  TempDatabase target_{TempDatabase::Options{"WIN1252"}};
};

// Every mistake ends with one line on standard error, nothing on standard output, status 2.
TEST_F(FbschemaCli, BadInputGivesOneLineAndStatusTwo) {
  TempFolder folder("fbschema-bad");
  const std::string text = folder.file("notes.fdb");
  std::ofstream(text) << "this is no database\n";
  const std::string missing = folder.file("missing.fdb");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Expected;  // part of the message line
  };
  const std::vector<Case> cases = {
      {"missing master file",
       {"compare", missing, T()},
       "fbschema: cannot open master database " + missing + ": "},
      {"missing target file",
       {"apply", M(), missing},
       "fbschema: cannot open target database " + missing + ": "},
      {"missing ddl source", {"ddl", missing}, "fbschema: cannot open source database"},
      {"not a database",
       {"compare", M(), text},
       "fbschema: cannot open target database " + text + ": "},
      {"unknown option",
       {"compare", M(), T(), "--frobnicate"},
       "fbschema: unknown option '--frobnicate' for compare"},
      {"output option on apply",
       {"apply", M(), T(), "-o", folder.file("x.sql")},
       "fbschema: unknown option '-o' for apply"},
      {"unknown command", {"merge", M(), T()}, "fbschema: unknown command 'merge'"},
      {"no command", {}, "fbschema: no command given"},
      {"one database for compare", {"compare", M()}, "needs two databases, MASTER and TARGET"},
      {"two databases for ddl", {"ddl", M(), T()}, "fbschema: ddl needs one database"},
      {"option without value",
       {"compare", M(), T(), "--user"},
       "fbschema: option --user needs a value"},
      {"flag with a value",
       {"apply", M(), T(), "--allow-drop=yes"},
       "fbschema: option --allow-drop takes no value"},
      {"connect time limit of zero",
       {"compare", M(), T(), "--connect-timeout=0"},
       "fbschema: option --connect-timeout needs a number of seconds from 1 to 3600"},
      {"answer time limit not a number",
       {"ddl", M(), "--answer-timeout", "5s"},
       "fbschema: option --answer-timeout needs a number of seconds from 0 to 86400"},
      {"answer time limit above a day",
       {"plan", M(), T(), "--answer-timeout=86401"},
       "fbschema: option --answer-timeout needs a number of seconds from 0 to 86400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = RunFbschema(c.Args);
    EXPECT_EQ(r.Status, 2) << Describe(r);
    EXPECT_EQ(r.Out, "") << Describe(r);
    const auto lines = LinesOf(r.Err);
    ASSERT_EQ(lines.size(), 1u) << Describe(r);
    EXPECT_NE(lines[0].find(c.Expected), std::string::npos) << Describe(r);
  }
  // The file that is no database is left as it was.
  std::ifstream f(text);
  std::string first;
  std::getline(f, first);
  EXPECT_EQ(first, "this is no database");
}

TEST_F(FbschemaCli, CompareExitsOneWithTheScriptAndZeroOnEqualDatabases) {
  const RunResult differ = RunFbschema({"compare", M(), T(), "--quiet"});
  ASSERT_EQ(differ.Status, 1) << Describe(differ);
  EXPECT_EQ(differ.Err, "");
  for (const char* piece : {"SET SQL DIALECT 3;", "ALTER DOMAIN D_NOME TYPE VARCHAR(40);",
                            "ALTER TABLE CLIENTE DROP VELHA;", "CREATE GENERATOR G_CLIENTE;",
                            "SELECT COUNT(*) FROM CLIENTE INTO :N;"})
    EXPECT_NE(differ.Out.find(piece), std::string::npos) << piece << "\n" << differ.Out;

  const RunResult same = RunFbschema({"compare", M(), M()});
  ASSERT_EQ(same.Status, 0) << Describe(same);
  EXPECT_NE(same.Out.find("SET AUTODDL ON;"), std::string::npos) << same.Out;
  for (const char* piece : {"ALTER ", "CREATE ", "DROP "})
    EXPECT_EQ(same.Out.find(piece), std::string::npos) << piece << "\n" << same.Out;

  // -o writes the same text to a file and nothing to standard output.
  TempFolder folder("fbschema-out");
  const std::string file = folder.file("upgrade.sql");
  const RunResult toFile = RunFbschema({"compare", M(), T(), "-o", file});
  EXPECT_EQ(toFile.Status, 1) << Describe(toFile);
  EXPECT_EQ(toFile.Out, "");
  EXPECT_EQ(ReadAll(file), differ.Out);

  const RunResult badFile =
      RunFbschema({"compare", M(), T(), "--output", folder.file("no/x.sql"), "--quiet"});
  EXPECT_EQ(badFile.Status, 2) << Describe(badFile);
  EXPECT_EQ(LinesOf(badFile.Err).size(), 1u) << Describe(badFile);
  EXPECT_NE(badFile.Err.find("fbschema: cannot write "), std::string::npos) << badFile.Err;
}

// The embedded engine keeps a file to one process: a second apply on this machine is refused
// with a line that says why, and nothing changes.
TEST_F(FbschemaCli, ApplyOnADatabaseOpenElsewhereSaysSo) {
  target_.db();  // this process holds the target through the embedded engine
  const RunResult r = RunFbschema({"apply", M(), T(), "--allow-drop", "--no-backup"});
  EXPECT_EQ(r.Status, 2) << Describe(r);
  EXPECT_NE(r.Err.find("open in another program on this machine"), std::string::npos) << r.Err;
  target_.detach();
  EXPECT_EQ(QueryText(T(), "SELECT VELHA FROM CLIENTE ORDER BY ID"), "7\n8\n");
}

// An output or backup file that names one of the databases would destroy it: refused.
TEST_F(FbschemaCli, OutputOntoADatabaseIsRefused) {
  const std::string rel = std::filesystem::relative(T()).string();
  const std::vector<std::vector<std::string>> cases = {
      {"compare", M(), T(), "-o", T()},
      {"compare", M(), T(), "--output=" + M()},
      {"compare", M(), T(), "-o", rel},
      {"ddl", T(), "-o", T()},
      {"compare", M(), "127.0.0.1:" + T(), "-o", T()},
      {"apply", M(), T(), "--backup", T()},
  };
  const auto size = std::filesystem::file_size(T());
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " " + c.back());
    const RunResult r = RunFbschema(c);
    EXPECT_EQ(r.Status, 2) << Describe(r);
    EXPECT_NE(r.Err.find("refused: the output file"), std::string::npos) << r.Err;
    EXPECT_EQ(std::filesystem::file_size(T()), size);
  }
  EXPECT_EQ(QueryText(T(), "SELECT COUNT(*) FROM CLIENTE"), "2\n");
}

TEST_F(FbschemaCli, ApplyRefusesDropsUntilAllowedThenConverges) {
  const std::string rowsBefore = QueryText(T(), "SELECT ID, NOME, SALDO FROM CLIENTE ORDER BY ID");
  ASSERT_EQ(rowsBefore, "1|Ana|10.50\n2|Bruno|-3.00\n");

  const RunResult refused = RunFbschema({"apply", M(), T()});
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  EXPECT_NE(refused.Err.find("--allow-drop"), std::string::npos) << refused.Err;
  EXPECT_NE(refused.Err.find("would drop column CLIENTE.VELHA"), std::string::npos) << refused.Err;
  // Nothing ran: the target still has its column and its old shape.
  EXPECT_EQ(QueryText(T(), "SELECT VELHA FROM CLIENTE ORDER BY ID"), "7\n8\n");
  EXPECT_EQ(RunFbschema({"compare", M(), T()}).Status, 1);

  const RunResult applied = RunFbschema({"apply", M(), T(), "--allow-drop"});
  ASSERT_EQ(applied.Status, 0) << Describe(applied);
  EXPECT_NE(applied.Out.find("target now matches the master"), std::string::npos) << applied.Out;

  const RunResult again = RunFbschema({"compare", M(), T()});
  EXPECT_EQ(again.Status, 0) << Describe(again);
  EXPECT_EQ(QueryText(T(), "SELECT ID, NOME, SALDO FROM CLIENTE ORDER BY ID"), rowsBefore);
  EXPECT_EQ(QueryText(T(), "SELECT N FROM P_CONTA"), "2\n");

  const RunResult nothing = RunFbschema({"apply", M(), T()});
  EXPECT_EQ(nothing.Status, 0) << Describe(nothing);
  EXPECT_NE(nothing.Out.find("already matches"), std::string::npos) << nothing.Out;
}

// A statement the target's data refuses where no check foresaw it: apply reports it by name
// with the server's message, and what still differs, status 4, and points to the backup.
TEST_F(FbschemaCli, ApplyReportsStatementErrorsWithStatusFour) {
  TempDatabase strict(TempDatabase::Options{"WIN1252"});
  // An index over an expression that no client's name can be converted for.
  strict.execute(std::string(kMasterDdl) +
                 "ALTER TABLE CLIENTE ADD VELHA INTEGER;\n"
                 "CREATE INDEX IX_CLIENTE_NOME ON CLIENTE COMPUTED BY (CAST(NOME AS INTEGER));\n");
  strict.detach();
  const std::string backup = (strict.folder().path() / "antes.fbk").string();
  const RunResult r = RunFbschema({"apply", strict.path(), T(), "--backup", backup});
  EXPECT_EQ(r.Status, 4) << Describe(r);
  EXPECT_NE(r.Err.find("fbschema: statement failed: IX_CLIENTE_NOME: create: "), std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("conversion error from string \"Ana\""), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("the target as it was before the upgrade is in " + backup),
            std::string::npos)
      << r.Err;
  EXPECT_TRUE(std::filesystem::exists(backup));
  EXPECT_NE(r.Out.find("statement(s) failed"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("still different after the upgrade"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("IX_CLIENTE_NOME"), std::string::npos) << r.Out;
  EXPECT_EQ(QueryText(T(), "SELECT ID, NOME, SALDO FROM CLIENTE ORDER BY ID"),
            "1|Ana|10.50\n2|Bruno|-3.00\n");
}

// The creation script, run by the interactive tool on an empty database, gives an equal one.
TEST_F(FbschemaCli, DdlRebuildsAnEqualDatabase) {
  const RunResult ddl = RunFbschema({"ddl", M()});
  ASSERT_EQ(ddl.Status, 0) << Describe(ddl);
  EXPECT_EQ(ddl.Out.find("RDB$"), std::string::npos) << ddl.Out;
  EXPECT_EQ(ddl.Out.find("CONNECT"), std::string::npos) << ddl.Out;
  EXPECT_NE(ddl.Out.find("CREATE TABLE CLIENTE"), std::string::npos) << ddl.Out;

  TempDatabase copy(TempDatabase::Options{"WIN1252"});
  copy.detach();
  const std::string script = copy.folder().file("create.sql");
  std::ofstream(script) << ddl.Out;
  const RunResult isql =
      RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", script, copy.path()});
  ASSERT_EQ(isql.Status, 0) << Describe(isql);

  const RunResult cmp = RunFbschema({"compare", M(), copy.path()});
  EXPECT_EQ(cmp.Status, 0) << Describe(cmp);
}

TEST(FbschemaHelp, EveryCommandHasHelp) {
  for (const std::string command : {"compare", "plan", "apply", "ddl"}) {
    SCOPED_TRACE(command);
    const RunResult r = RunFbschema({command, "--help"});
    EXPECT_EQ(r.Status, 0) << Describe(r);
    EXPECT_EQ(r.Out.rfind("usage: fbschema " + command, 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("--password"), std::string::npos) << r.Out;
  }
  const RunResult general = RunFbschema({"--help"});
  EXPECT_EQ(general.Status, 0);
  EXPECT_NE(general.Out.find("compare MASTER TARGET"), std::string::npos) << general.Out;
}

}  // namespace
