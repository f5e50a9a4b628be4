/*
 * Checks how TSQLExec records statements through AddStatement, AddComment, AddReconnect and
 * AddDescription, and how GetScript turns that list into script lines with SET TERM blocks,
 * terminators, COMMIT WORK lines and each statement's StartLine. ScriptHelper gives each test its
 * own executor set to InterBase, and its helpers fill in the kind, action and object type of
 * common statements. Other tests cover the handlers OnStatementAdd, OnStatementCreate and
 * OnErrorMessage, what Clear resets, name quoting, and error counting. LoadFixture writes files to
 * a temporary folder per test and records what LoadScriptFromFile and LoadScriptFromStream pass on
 * to LoadScriptFromStrings. The last test lists which statements IsCatalogOnly accepts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/script/sql_exec.h"

namespace {

using Lines = std::vector<std::string>;

// The texts use CRLF breaks; AddStatement splits them into Lines, so the written script has one
// entry per line and no carriage returns.
const char kProcText[] =
    "CREATE PROCEDURE P1\r\nRETURNS (R INTEGER)\r\nAS\r\nBEGIN\r\n  SUSPEND;\r\nEND";
const char kTrigText[] =
    "CREATE TRIGGER T1_BI FOR T1\r\nACTIVE BEFORE INSERT POSITION 0\r\nAS\r\nBEGIN\r\nEND";

struct ScriptHelper {
  TSQLExec ex;
  ScriptHelper() { ex.DatabaseType = dbInterBase; }

  // The procedure is added as saCreateEmpty under the name P1; callers get back the record so they
  // can check its StartLine or mark it executed.
  TStatement* Proc() {
    return ex.AddStatement(kProcText, skProcedure, "", "", saCreateEmpty, otProcedure, "P1");
  }
  TStatement* Trig() {
    return ex.AddStatement(kTrigText, skTrigger, "", "", saCreate, otTrigger, "T1_BI");
  }
  // Defaults to a table named T1, with no parent.
  TStatement* Ddl(const std::string& text, std::uint8_t objType = otTable,
                  const std::string& name = "T1") {
    return ex.AddStatement(text, skStatement, "", "", saCreate, objType, name);
  }
  // Passes true to GetScript, the mode in which these tests check StartLine and leave out executed
  // statements.
  Lines Script() {
    Lines l;
    ex.GetScript(l, true);
    return l;
  }
};

struct ScriptFixture : ::testing::Test, ScriptHelper {};

// The first body opens a "SET TERM ^ ;" block and ends with a "^" line; the index, being plain
// DDL, is written after "SET TERM ; ^", and each "\r\n" comment becomes one empty line.
TEST_F(ScriptFixture, WritesTheProcedureAndIndexExampleLineForLine) {
  ex.AddComment("/* Create Procedure... */");
  TStatement* proc = Proc();
  ex.AddComment("\r\n");
  ex.AddComment("/* Create index... */");
  TStatement* idx = ex.AddStatement("CREATE INDEX IX_T1 ON T1 (A)", skStatement, "", "", saCreate,
                                    otIndex, "IX_T1");
  ex.AddComment("\r\n");

  Lines expected = {"/* Create Procedure... */",
                    "SET TERM ^ ;",
                    "",
                    "CREATE PROCEDURE P1",
                    "RETURNS (R INTEGER)",
                    "AS",
                    "BEGIN",
                    "  SUSPEND;",
                    "END",
                    "^",
                    "",
                    "",
                    "/* Create index... */",
                    "SET TERM ; ^",
                    "",
                    "CREATE INDEX IX_T1 ON T1 (A);",
                    "",
                    ""};
  EXPECT_EQ(Script(), expected);
  // The recorded line is the statement's own first line, after any SET TERM.
  EXPECT_EQ(proc->StartLine, 3);
  EXPECT_EQ(idx->StartLine, 15);
}

// GetScript appends to the vector it is given, and StartLine counts from its start, so the one
// line already there makes the table's StartLine 1.
TEST_F(ScriptFixture, AppendsBelowExistingLines) {
  Ddl("CREATE TABLE T1 (A INTEGER)");
  Lines l = {"first"};
  ex.GetScript(l, true);
  EXPECT_EQ(l, (Lines{"first", "CREATE TABLE T1 (A INTEGER);", ""}));
  EXPECT_EQ(ex.Items(0)->StartLine, 1);
}

struct ScriptCase {
  const char* name;
  std::function<void(ScriptHelper&)> build;
  Lines expected;
};

// Each case gets a fresh ScriptHelper and calls GetScript with false, so no state is carried from
// one case to the next.
TEST(ScriptCases, EdgeCasesOfTheWrittenScript) {
  const ScriptCase cases[] = {
      {"empty comment is one empty line", [](ScriptHelper& f) { f.ex.AddComment("\r\n"); }, {""}},
      {"comment between bodies keeps the block open",
       [](ScriptHelper& f) {
         // A comment between two bodies keeps the block open; "SET TERM ; ^" is written only
         // before the DROP, the first statement that is not a body.
         f.ex.AddStatement("CREATE PROCEDURE A\r\nAS\r\nBEGIN\r\nEND", skProcedure);
         f.ex.AddComment("/* next */");
         f.ex.AddStatement("CREATE PROCEDURE B\r\nAS\r\nBEGIN\r\nEND", skProcedure);
         f.ex.AddStatement("DROP TABLE X", skStatement);
       },
       {"SET TERM ^ ;", "", "CREATE PROCEDURE A", "AS", "BEGIN", "END", "^", "", "/* next */",
        "CREATE PROCEDURE B", "AS", "BEGIN", "END", "^", "", "SET TERM ; ^", "", "DROP TABLE X;",
        ""}},
      {"description closes the block",
       [](ScriptHelper& f) {
         // A description after a body closes the block before its UPDATE is written.
         f.ex.AddStatement("ALTER TRIGGER X\r\nAS\r\nBEGIN\r\nEND", skTrigger);
         f.ex.AddStatement(
             "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = \r\n'd'\r\nWHERE "
             "RDB$TRIGGER_NAME = 'X'",
             skDescription, "", "", saDescription, otTrigger, "X");
       },
       {"SET TERM ^ ;", "", "ALTER TRIGGER X", "AS", "BEGIN", "END", "^", "", "SET TERM ; ^", "",
        "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = ", "'d'", "WHERE RDB$TRIGGER_NAME = 'X';", ""}},
      {"trailing trigger leaves the block open",
       [](ScriptHelper& f) {
         // With nothing but a comment after the trigger, the script ends with the ^ block still
         // open.
         f.ex.AddStatement("CREATE TABLE T (A INTEGER)", skStatement);
         f.ex.AddStatement("ALTER TRIGGER X\r\nAS\r\nBEGIN\r\nEND", skTrigger);
         f.ex.AddComment("\r\n");
       },
       {"CREATE TABLE T (A INTEGER);", "", "SET TERM ^ ;", "", "ALTER TRIGGER X", "AS", "BEGIN",
        "END", "^", "", ""}},
      {"one-line view ends on its line",
       [](ScriptHelper& f) { f.Ddl("  CREATE VIEW V (A) AS SELECT A FROM T  ", otView, "V"); },
       {"CREATE VIEW V (A) AS SELECT A FROM T;", ""}},
      {"multi-line view ends with a separate terminator line",
       [](ScriptHelper& f) {
         // The trailing CRLF yields no empty line; a view of more than one line gets its ";" on a
         // line of its own.
         f.Ddl("CREATE VIEW V (A)\r\nAS\r\nSELECT A FROM T\r\n", otView, "V");
       },
       {"CREATE VIEW V (A)", "AS", "SELECT A FROM T", ";", ""}},
      {"explicit terminator is written as given",
       [](ScriptHelper& f) { f.ex.AddStatement("SET SQL DIALECT 3", skSqlDialect, " ;;\r\n"); },
       {"SET SQL DIALECT 3 ;;", ""}},
      {"reconnect and commit",
       [](ScriptHelper& f) {
         // AddCommit's "COMMIT WORK;" is followed by no empty line, unlike the reconnect's.
         f.ex.AddReconnect();
         f.ex.AddCommit();
         f.Ddl("DROP TABLE T");
       },
       // isql knows no RECONNECT: the point is a commit (and a connect when one is known).
       {"COMMIT WORK;", "", "COMMIT WORK;", "DROP TABLE T;", ""}},
      {"connect password is not shown",
       [](ScriptHelper& f) {
         // The password is replaced by five asterisks whatever its length, and the doubled quote
         // inside it goes too; the rest of the line is kept.
         f.ex.AddStatement("CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD 'se''cret' ROLE 'R'",
                           skConnect);
       },
       {"CONNECT 'db.fdb' USER 'SYSDBA' PASSWORD '*****' ROLE 'R';", ""}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptHelper f;
    c.build(f);
    Lines l;
    f.ex.GetScript(l, false);
    EXPECT_EQ(l, c.expected);
  }
}

// With GenerateCOMMIT, a body is followed by "COMMIT WORK ^" inside the block, using the block's
// terminator; the DDL and the description are each followed by "COMMIT WORK;", while the leading
// comment and the final SET get no commit after them.
TEST_F(ScriptFixture, GenerateCommitFollowsBodiesDdlAndDescriptions) {
  ex.IBServerOptions.IBCompareOptions.GenerateCOMMIT = true;
  ex.AddComment("/* c */");
  ex.AddStatement("CREATE PROCEDURE A\r\nAS\r\nBEGIN\r\nEND", skProcedure);
  Ddl("CREATE TABLE T (A INTEGER)");
  ex.AddStatement("UPDATE X SET Y = 1", skDescription, "", "", saDescription, otTable, "T");
  ex.AddStatement("SET AUTODDL ON", skSet);
  Lines expected = {"/* c */",
                    "SET TERM ^ ;",
                    "",
                    "CREATE PROCEDURE A",
                    "AS",
                    "BEGIN",
                    "END",
                    "^",
                    "",
                    "COMMIT WORK ^",
                    "SET TERM ; ^",
                    "",
                    "CREATE TABLE T (A INTEGER);",
                    "",
                    "COMMIT WORK;",
                    "UPDATE X SET Y = 1;",
                    "",
                    "COMMIT WORK;",
                    "SET AUTODDL ON;",
                    ""};
  EXPECT_EQ(Script(), expected);
}

// Executed statements write nothing, not even a SET TERM for the procedure; each one takes as
// StartLine the index where the next written statement lands, here 2, since A fills index 0 and
// its empty line index 1.
TEST_F(ScriptFixture, ExecutedStatementsAreLeftOutButKeepTheirLine) {
  Ddl("CREATE TABLE A (X INTEGER)");
  TStatement* done = Ddl("CREATE TABLE B (X INTEGER)");
  done->Executed = true;
  TStatement* proc = Proc();
  proc->Executed = true;
  TStatement* last = Ddl("CREATE TABLE C (X INTEGER)");
  Lines l = Script();
  EXPECT_EQ(l, (Lines{"CREATE TABLE A (X INTEGER);", "", "CREATE TABLE C (X INTEGER);", ""}));
  EXPECT_EQ(done->StartLine, 2);
  EXPECT_EQ(proc->StartLine, 2);
  EXPECT_EQ(last->StartLine, 2);
}

// Oracle ends a body with a "/" line and writes no SET TERM; Sybase writes "go" after each
// statement, spells the commit "Commit Work" and adds no empty line after it.
TEST_F(ScriptFixture, OtherProductsWriteNoSetTerm) {
  ex.DatabaseType = dbOracle;
  ex.AddStatement("CREATE PROCEDURE A IS BEGIN NULL; END;", skProcedure);
  Ddl("DROP TABLE T");
  EXPECT_EQ(Script(),
            (Lines{"CREATE PROCEDURE A IS BEGIN NULL; END;", "/", "", "DROP TABLE T;", ""}));

  TSQLExec sy;
  sy.DatabaseType = dbSybase;
  sy.AddStatement("create procedure a as select 1", skProcedure);
  sy.AddCommit();
  Lines l;
  sy.GetScript(l, false);
  EXPECT_EQ(l, (Lines{"create procedure a as select 1", "go", "", "Commit Work", "go"}));
}

// Lines are split at CRLF or LF, and a trailing break adds no empty line; Text() rebuilds the text
// with CRLF after every line, including the last.
TEST(SqlExecStatements, AddStatementFillsTheRecord) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  TStatement* s = ex.AddStatement("ALTER TABLE T\r\nALTER A TYPE VARCHAR(40)\n", skStatement, "",
                                  "T", saAlter, otColumn, "A");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Executor, &ex);
  EXPECT_EQ(s->Lines, (Lines{"ALTER TABLE T", "ALTER A TYPE VARCHAR(40)"}));
  EXPECT_EQ(s->LineCount, 2);
  EXPECT_EQ(s->Terminator, ";\r\n");
  EXPECT_EQ(s->ParentName, "T");
  EXPECT_EQ(s->Text(), "ALTER TABLE T\r\nALTER A TYPE VARCHAR(40)\r\n");
  EXPECT_EQ(ex.Count(), 1);

  TStatement* c = ex.AddComment("/* x */");
  EXPECT_EQ(c->Terminator, "");
  EXPECT_EQ(c->StmtKind, skComment);
  EXPECT_EQ(c->Action, saComment);
  EXPECT_EQ(c->ObjName, "/*  */");

  TSQLExec ms;
  ms.DatabaseType = dbMSSQL;
  // Under MSSQL the default terminator is a GO line rather than ";".
  EXPECT_EQ(ms.AddStatement("DROP TABLE T", skStatement)->Terminator, "\r\nGO\r\n");
}

// A handler that sets accept to false makes AddStatement return nullptr, and the statement is not
// listed.
TEST(SqlExecStatements, RefusedStatementIsNotListed) {
  TSQLExec ex;
  ex.OnStatementAdd = [](TStatement* st, bool& accept) { accept = st->ObjName != "NO"; };
  EXPECT_EQ(ex.AddStatement("DROP TABLE NO", skStatement, "", "", saDrop, otTable, "NO"), nullptr);
  EXPECT_NE(ex.AddStatement("DROP TABLE YES", skStatement, "", "", saDrop, otTable, "YES"),
            nullptr);
  ASSERT_EQ(ex.Count(), 1);
  EXPECT_EQ(ex.Items(0)->ObjName, "YES");
}

// The handler may replace the empty pointer with its own subclass; AddStatement then fills and
// returns that object, and the sender is the executor itself.
TEST(SqlExecStatements, StatementCreateHandlerSuppliesTheObject) {
  struct Marked : TStatement {
    using TStatement::TStatement;
  };
  TSQLExec ex;
  Marked* made = nullptr;
  ex.OnStatementCreate = [&](void* sender, std::unique_ptr<TStatement>& st) {
    EXPECT_EQ(sender, &ex);
    auto m = std::make_unique<Marked>(&ex);
    made = m.get();
    st = std::move(m);
  };
  EXPECT_EQ(ex.AddStatement("X", skStatement), made);
}

// The display text is "name: action" for most objects and "parent (name): alter" for any column
// action, drop included; with saNone it is the name alone, while commit and no-log rows show their
// text, up to the first line break.
TEST(SqlExecStatements, DisplayTextByActionAndObjectType) {
  struct Row {
    std::uint8_t action, objType;
    const char *parent, *name, *text, *expected;
  };
  const Row rows[] = {
      {saCreate, otTable, "", "T1", "CREATE TABLE T1", "T1: create"},
      {saEmptyBeforeDrop, otTrigger, "", "TR", "x", "TR: empty before drop"},
      {saDrop, otColumn, "T1", "A", "x", "T1 (A): alter"},
      {saNone, otTable, "", "T1", "x", "T1"},
      {saCommit, otNone, "", "", "COMMIT WORK;\r\nmore", "COMMIT WORK;"},
      {saNoLog, otNone, "", "", "SET AUTODDL ON", "SET AUTODDL ON"},
  };
  TSQLExec ex;
  EXPECT_EQ(ex.AddStatement("CONNECT 'a.fdb' USER 'U' PASSWORD 'p'", skConnect)->DisplayText(),
            "CONNECT 'a.fdb' USER 'U' PASSWORD '*****'");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    TStatement* s = ex.AddStatement(r.text, skStatement, "", r.parent, r.action, r.objType, r.name);
    EXPECT_EQ(s->DisplayText(), r.expected);
  }
}

// An index past the end is ignored; after DeleteStatement(0) only "B" is left.
TEST(SqlExecStatements, DeleteAndClear) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  ex.AddStatement("A", skStatement);
  ex.AddStatement("B", skStatement);
  ex.DeleteStatement(5);
  ex.DeleteStatement(0);
  ASSERT_EQ(ex.Count(), 1);
  EXPECT_EQ(ex.Items(0)->Lines.front(), "B");

  auto& cmp = ex.IBServerOptions.IBCompareOptions;
  cmp.GenerateCOMMIT = true;
  cmp.ModifySystemTables = true;
  cmp.AllowDataTypeConversion = true;
  cmp.UseRECONNECT = false;
  cmp.FldCharsetCompare = true;
  ex.IBServerOptions.SQLDialect = 1;
  ex.IBServerOptions.SetDBCharSet("win1252");
  ex.ConnectionOptions.DatabaseName = "x.fdb";
  ex.ConnectionOptions.Port = 3050;
  ex.ConnectionOptions.Protocol = ptTCP;
  // Clear sets each option to a fixed value whatever it held before: these three flags and
  // UseRECONNECT end up true, FldCharsetCompare false, dialect 3, charset and database name empty,
  // port 0, protocol local.
  ex.Clear();
  EXPECT_EQ(ex.Count(), 0);
  EXPECT_TRUE(cmp.GenerateCOMMIT);
  EXPECT_TRUE(cmp.ModifySystemTables);
  EXPECT_TRUE(cmp.AllowDataTypeConversion);
  EXPECT_TRUE(cmp.UseRECONNECT);
  EXPECT_FALSE(cmp.FldCharsetCompare);
  EXPECT_EQ(ex.IBServerOptions.SQLDialect, 3);
  EXPECT_EQ(ex.IBServerOptions.GetDBCharSet(), "");
  EXPECT_EQ(ex.ConnectionOptions.DatabaseName, "");
  EXPECT_EQ(ex.ConnectionOptions.Port, 0);
  EXPECT_EQ(ex.ConnectionOptions.Protocol, ptLocal);
}

// With default options AddReconnect adds a RECONNECT statement; with UseRECONNECT off it writes a
// CONNECT that needs a database name, doubling any single quote in it, and an executor that is not
// InterBase adds nothing.
TEST(SqlExecStatements, ReconnectFollowsTheOptions) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  TStatement* r = ex.AddReconnect();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->StmtKind, skReConnect);
  EXPECT_EQ(r->Lines, Lines{"RECONNECT"});

  ex.IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  EXPECT_EQ(ex.AddReconnect(), nullptr) << "no database name, no connect text";
  ex.ConnectionOptions.DatabaseName = "C:\\Dados\\O'Brien.fdb";
  ex.ConnectionOptions.UserName = "SYSDBA";
  TStatement* c = ex.AddReconnect();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->StmtKind, skConnect);
  EXPECT_EQ(c->Lines, Lines{"CONNECT 'C:\\Dados\\O''Brien.fdb' USER 'SYSDBA'"});

  TSQLExec other;
  other.DatabaseType = dbMySQL;
  EXPECT_EQ(other.AddReconnect(), nullptr);
}

// Dialect 1 still quotes mixed-case names and reserved words, and which words count as reserved
// depends on SQLServerVersion: ROLE needs no quotes under Firebird 2.x, while USING does.
TEST(SqlExecStatements, QuoteNameUsesDialectThreeRulesOfTheServerVersion) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  ex.IBServerOptions.SQLDialect = 1;
  EXPECT_EQ(ex.QuoteName("CLIENTES"), "CLIENTES");
  EXPECT_EQ(ex.QuoteName("Clientes"), "\"Clientes\"");
  EXPECT_EQ(ex.QuoteName("ROLE"), "\"ROLE\"");
  ex.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  EXPECT_EQ(ex.QuoteName("ROLE"), "ROLE");
  EXPECT_EQ(ex.QuoteName("USING"), "\"USING\"");
}

// ExecuteByKind makes the statement current, so the error text is stored on it as well as counted
// and passed to the handler; deleting that statement resets CurrentStatement, and Execute on an
// empty list returns true with ErrorCount back at 0.
TEST(SqlExecStatements, ErrorsAreCountedAndStoredOnTheRunningStatement) {
  TSQLExec ex;
  std::vector<std::string> got;
  ex.OnErrorMessage = [&](void* sender, const std::string& text) {
    EXPECT_EQ(sender, &ex);
    got.push_back(text);
  };
  TStatement* s = ex.AddStatement("DROP TABLE T", skStatement);
  ex.ExecuteByKind(s);
  EXPECT_EQ(ex.CurrentStatement, s);
  ex.DoErrorMessage("boom");
  EXPECT_EQ(s->ErrorText, "boom");
  EXPECT_EQ(ex.ErrorCount, 1);
  EXPECT_EQ(got, Lines{"boom"});
  ex.DeleteStatement(0);
  EXPECT_EQ(ex.CurrentStatement, nullptr);
  EXPECT_TRUE(ex.Execute());
  EXPECT_EQ(ex.ErrorCount, 0);
}

// The old hook is put back before any expectation, so the lambda, which captures the local vector,
// is not left installed if one fails.
TEST(SqlExecStatements, ErrorWithoutHandlerGoesToTheMessageBoxHook) {
  std::vector<std::string> shown;
  TMessageBoxHook old = SetMessageBoxHook([&](const std::string& t) { shown.push_back(t); });
  TSQLExec ex;
  ex.DoErrorMessage("no handler");
  SetMessageBoxHook(old);
  EXPECT_EQ(shown, Lines{"no handler"});
  EXPECT_EQ(ex.ErrorCount, 1);
}

// A column of a table, owned by a plain table object.
struct TestColumn : TDbObj {
  // Not owned; the table passed in must outlive the column, since the relation name and the owner
  // object are both read from it.
  TDbObj* owner;
  TestColumn(TObjs* objs, TDbObj* o) : TDbObj(objs), owner(o) { Kind = ObjKind::Field; }
  std::string GetRelationName() const override { return owner->Name; }
  TDbObj* GetOwnerObject() const override { return owner; }
};

// AddDescription takes the object type from Kind and the parent from GetRelationName, returns
// nullptr for a null object, and writes UPDATE statements on the system tables with single quotes
// in the text doubled.
TEST(SqlExecDescriptions, TableAndColumnDescriptions) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  TDbObj table(&objs);
  table.Kind = ObjKind::Table;
  table.Name = "CLIENTES";
  table.Description = "Customers";
  TestColumn col(&objs, &table);
  col.Name = "NOME";
  col.Description = "It's the name";

  TStatement* t = ex.AddDescription(&table);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->StmtKind, skDescription);
  EXPECT_EQ(t->Action, saDescription);
  EXPECT_EQ(t->ObjType, otTable);
  EXPECT_EQ(t->ObjName, "CLIENTES");
  EXPECT_EQ(t->ParentName, "");
  EXPECT_EQ(t->Description, "Customers");

  TStatement* c = ex.AddDescription(&col);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ObjType, otColumn);
  EXPECT_EQ(c->ParentName, "CLIENTES");
  EXPECT_EQ(c->Description, "It's the name");
  EXPECT_EQ(ex.AddDescription(nullptr), nullptr);

  Lines l;
  ex.GetScript(l, false);
  Lines expected = {"UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = ",
                    "'Customers'",
                    "WHERE RDB$RELATION_NAME = 'CLIENTES';",
                    "",
                    "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = ",
                    "'It''s the name'",
                    "WHERE RDB$RELATION_NAME = 'CLIENTES' AND RDB$FIELD_NAME = 'NOME';",
                    ""};
  EXPECT_EQ(l, expected);
}

// Records what reaches LoadScriptFromStrings.
struct LoadingExec : TSQLExec {
  // One entry per call, so a test can check both how often LoadScriptFromStrings ran and with
  // which lines.
  std::vector<Lines> loads;
  void LoadScriptFromStrings(const std::vector<std::string>& l) override { loads.push_back(l); }
};

struct LoadFixture : ::testing::Test {
  std::filesystem::path dir;
  LoadingExec ex;
  std::vector<std::string> errors;
  // The folder name joins the run's random seed and the test name, so each test gets its own
  // folder, and the destructor removes it with all files in it.
  LoadFixture() {
    dir = std::filesystem::temp_directory_path() /
          ("script_load_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ex.OnErrorMessage = [this](void*, const std::string& t) { errors.push_back(t); };
  }
  ~LoadFixture() override { std::filesystem::remove_all(dir); }
  // Written in binary mode so the CR and LF bytes reach the file exactly as given.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// CRLF and lone LF both end a line, the empty line is kept, the last line needs no break, and the
// non-ASCII byte passes through unchanged.
TEST_F(LoadFixture, ReadsTheFileIntoLines) {
  std::string p = Write("a.sql", "CREATE TABLE T (A INTEGER);\r\n\r\nDROP TABLE \xC7;\nX");
  ex.ScriptFileName = "old";
  EXPECT_TRUE(ex.LoadScriptFromFile(p));
  EXPECT_EQ(ex.ScriptFileName, p);
  ASSERT_EQ(ex.loads.size(), 1u);
  EXPECT_EQ(ex.loads[0], (Lines{"CREATE TABLE T (A INTEGER);", "", "DROP TABLE \xC7;", "X"}));
  EXPECT_TRUE(errors.empty());
}

// A missing file returns false, clears ScriptFileName, counts one error and never calls
// LoadScriptFromStrings.
TEST_F(LoadFixture, MissingFileIsReportedAndClearsTheName) {
  std::string p = (dir / "none.sql").string();
  ex.ScriptFileName = "old";
  EXPECT_FALSE(ex.LoadScriptFromFile(p));
  EXPECT_EQ(ex.ScriptFileName, "");
  EXPECT_TRUE(ex.loads.empty());
  EXPECT_EQ(errors, Lines{"File not found: " + p});
  EXPECT_EQ(ex.ErrorCount, 1);

  // A folder is not a script file either.
  EXPECT_FALSE(ex.LoadScriptFromFile(dir.string()));
  EXPECT_EQ(errors.back(), "File not found: " + dir.string());
  EXPECT_TRUE(ex.loads.empty());
}

// The handler is entered with loaded already true; leaving it true uses the handler's lines, and
// the named file need not exist.
TEST_F(LoadFixture, HandlerSuppliesTheTextInsteadOfTheFile) {
  std::string p = Write("b.sql", "FROM FILE");
  std::string askedFor;
  ex.OnLoadScript = [&](void* sender, const std::string& name, Lines& script, bool& loaded) {
    EXPECT_EQ(sender, &ex);
    EXPECT_TRUE(loaded);
    askedFor = name;
    script = {"FROM HANDLER"};
  };
  EXPECT_TRUE(ex.LoadScriptFromFile("virtual.sql"));
  EXPECT_EQ(askedFor, "virtual.sql");
  EXPECT_EQ(ex.ScriptFileName, "virtual.sql");
  ASSERT_EQ(ex.loads.size(), 1u);
  EXPECT_EQ(ex.loads[0], Lines{"FROM HANDLER"});

  // A handler that declines leaves the file to be read.
  ex.OnLoadScript = [](void*, const std::string&, Lines&, bool& loaded) { loaded = false; };
  EXPECT_TRUE(ex.LoadScriptFromFile(p));
  ASSERT_EQ(ex.loads.size(), 2u);
  EXPECT_EQ(ex.loads[1], Lines{"FROM FILE"});
  EXPECT_EQ(ex.ScriptFileName, p);
}

// A null stream still calls LoadScriptFromStrings, with an empty list.
TEST_F(LoadFixture, StreamLinesAndNullStream) {
  std::istringstream in("A\r\nB\n\nC\r\n");
  ex.LoadScriptFromStream(&in);
  ex.LoadScriptFromStream(nullptr);
  ASSERT_EQ(ex.loads.size(), 2u);
  EXPECT_EQ(ex.loads[0], (Lines{"A", "B", "", "C"}));
  EXPECT_TRUE(ex.loads[1].empty());
}

}  // namespace

// Which statements may share a commit: those that only write the catalog and whose commit
// checks no row (a column's place or default, a description, a grant).
TEST(CatalogOnly, WhatMayShareACommit) {
  struct Case {
    const char* Text;
    std::uint8_t Kind, Action, ObjType;
    bool Expected;
  };
  // POSITION counts only with a number after it and only in a column ALTER, and case does not
  // matter; NOT NULL, TYPE, a rename and an ADD with a default are all refused.
  const Case cases[] = {
      {"ALTER TABLE T ALTER COLUMN C POSITION 3", skStatement, saAlter, otColumn, true},
      {"alter table T alter column C position 12", skStatement, saAlter, otColumn, true},
      {"ALTER TABLE T ALTER COLUMN C SET DEFAULT 'x'", skStatement, saAlter, otColumn, true},
      {"ALTER TABLE T ALTER COLUMN C DROP DEFAULT", skStatement, saAlter, otColumn, true},
      {"COMMENT", skDescription, saDescription, otColumn, true},
      {"GRANT SELECT ON T TO U", skStatement, saCreate, otGrant, true},
      {"ALTER TABLE T ALTER C SET NOT NULL", skStatement, saAlter, otColumn, false},
      {"ALTER TABLE T ALTER COLUMN C TYPE INTEGER", skStatement, saAlter, otColumn, false},
      {"ALTER TABLE T ALTER IBCTEMP TO C", skStatement, saAlter, otColumn, false},
      {"ALTER TABLE T ADD C INTEGER DEFAULT 0", skStatement, saCreate, otColumn, false},
      {"ALTER TABLE T ALTER COLUMN C POSITION", skStatement, saAlter, otColumn, false},
      {"CREATE INDEX POSITION 3", skStatement, saCreate, otIndex, false},
      {"UPDATE T SET C = 1", skUpdate, saUpdate, otNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Built directly with a null executor instead of through AddStatement, so only the fields set
    // below change from case to case.
    TStatement s(nullptr);
    s.Lines = {c.Text};
    s.StmtKind = c.Kind;
    s.Action = c.Action;
    s.ObjType = c.ObjType;
    EXPECT_EQ(IsCatalogOnly(s), c.Expected);
  }
  TStatement chained(nullptr);
  chained.Lines = {"ALTER TABLE T ALTER COLUMN C SET DEFAULT 0"};
  chained.StmtKind = skStatement;
  chained.Action = saAlter;
  chained.ObjType = otColumn;
  chained.RequiresPrevious = true;
  EXPECT_FALSE(IsCatalogOnly(chained)) << "a chained step keeps its own commit";
}
