// Running scripts on a real embedded database: one committed transaction per statement,
// failures counted and logged, descriptions through system-table updates, connect statements,
// data statements fed from a blob file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/script/ib_sql_exec.h"
#include "tests/support/fb_temp_database.h"

namespace {

// An executor on a connection to a fresh database, with log and errors recorded.
class IbExecRun : public ::testing::Test {
 protected:
  // BASE is created through the temporary database, which then detaches before the connection
  // under test attaches to the same file.
  void SetUp() override {
    tdb.execute("CREATE TABLE BASE (ID INTEGER NOT NULL, NOME VARCHAR(20));");
    tdb.detach();
    database.setDatabaseName(tdb.path());
    // Only a user name is given. Each test attaches by calling conn.SetConnected(true) itself.
    database.params().add("user_name=SYSDBA");
    conn.SetDatabase(&database);
    conn.OnErrorMessage = [this](void*, const std::string& t) { connErrors.push_back(t); };
    exec.Name = "Exec1";
    exec.SetDBCConnection(&conn);
    // Every log line must come from this executor; the sender argument is checked on each call.
    exec.OnLogNextLine = [this](void* s, const std::string& t) {
      EXPECT_EQ(s, &exec);
      log.push_back(t);
    };
    exec.OnErrorMessage = [this](void*, const std::string& t) { errors.push_back(t); };
  }
  // Disconnects so no test leaves the file attached.
  void TearDown() override { conn.SetConnected(false); }

  // Adds a statement logged as "<name>: create". It returns the statement so a test can read
  // ErrorText and Executed or set RequiresPrevious.
  TStatement* ddl(const std::string& text, const std::string& name = "", int kind = skStatement) {
    return exec.AddStatement(text, static_cast<std::uint8_t>(kind), "", "", saCreate, otTable,
                             name);
  }
  // A value read on a fresh attachment, so only committed work counts.
  std::string scalar(const std::string& sql) {
    FbDatabase probe;
    probe.setDatabaseName(tdb.path());
    probe.params().add("user_name=SYSDBA");
    probe.open();
    FbTransaction tr(&probe);
    FbQuery q(&probe, &tr);
    q.setSQL(sql);
    q.open();
    std::string v = q.eof() ? "<none>" : q.field(0).asString();
    q.close();
    tr.commit();
    probe.close();
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }
  // The name is pasted into the SQL text; only the tests' own plain table names are passed.
  bool tableExists(const std::string& name) {
    return scalar("select count(*) from rdb$relations where rdb$relation_name = '" + name +
                  "'") == "1";
  }
  // Matches a whole log line exactly, not a substring.
  bool logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  // Members are destroyed in reverse order: exec, then conn, then database, then tdb. Each object
  // goes before the one it was pointed at.
  TempDatabase tdb;
  FbDatabase database;
  TDBCConnectionIBX conn;
  TIBSQLExec exec;
  std::vector<std::string> log, errors, connErrors;
};

TEST_F(IbExecRun, FailingStatementIsCountedAndTheRunGoesOnOrStops) {
  // Two passes on one database; the suffix keeps the tables of the first pass from clashing with
  // the second. BAD is never created, so its name can repeat.
  for (bool breakOnError : {false, true}) {
    SCOPED_TRACE(breakOnError ? "break on error" : "go on");
    const std::string suffix = breakOnError ? "_2" : "_1";
    // Clear empties the statement list so each pass runs only its own three statements.
    exec.Clear();
    log.clear();
    errors.clear();
    exec.BreakOnError = breakOnError;
    conn.SetConnected(true);
    ASSERT_TRUE(conn.GetConnected());
    ddl("CREATE TABLE A" + suffix + " (X INTEGER)", "A" + suffix);
    TStatement* bad = ddl("CREATE TABLE BAD (X NO_SUCH_TYPE)", "BAD");
    ddl("CREATE TABLE B" + suffix + " (X INTEGER)", "B" + suffix);

    // Any failed statement makes Execute return false.
    EXPECT_FALSE(exec.Execute());
    EXPECT_EQ(exec.ErrorCount, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(bad->ErrorText, errors[0]);
    EXPECT_NE(errors[0].find("NO_SUCH_TYPE"), std::string::npos) << errors[0];
    EXPECT_EQ(log.front(), "Updating target database...");
    EXPECT_TRUE(logged("< Exec SQL >: A" + suffix + ": create"));
    // The closing line carries the error count, here 1.
    EXPECT_EQ(log.back(), "< Script executed: 1 errors... >");
    EXPECT_EQ(logged("< Break on Error! >"), breakOnError);
    // Committed work stays; the failed statement left nothing; a stopped run ran no more.
    EXPECT_TRUE(tableExists("A" + suffix));
    EXPECT_FALSE(tableExists("BAD"));
    // B runs only when the run does not stop at BAD.
    EXPECT_EQ(tableExists("B" + suffix), !breakOnError);
    EXPECT_TRUE(conn.GetConnected()) << "left open as it was found";
    EXPECT_FALSE(conn.InTransaction());
  }
}

// BASE already exists from SetUp. Marking its CREATE as Executed makes the run skip it instead of
// failing on it.
TEST_F(IbExecRun, SkipsExecutedStatementsAndRunsBodiesUnchanged) {
  conn.SetConnected(true);
  TStatement* done = ddl("CREATE TABLE BASE (ID INTEGER)", "BASE");
  done->Executed = true;
  // A body with "\r\n" lines and :A/:X references is sent as given. P_DOBRO(21) must then return
  // 42, which is 21 times 2.
  exec.AddStatement(
      "CREATE PROCEDURE P_DOBRO (A INTEGER) RETURNS (B INTEGER)\r\nAS\r\nDECLARE VARIABLE X "
      "INTEGER;\r\nBEGIN\r\n  X = :A * 2;\r\n  B = :X;\r\n  SUSPEND;\r\nEND",
      skProcedure, "", "", saCreate, otProcedure, "P_DOBRO");
  exec.AddStatement(
      "CREATE TRIGGER T_BASE FOR BASE BEFORE INSERT AS\r\nBEGIN\r\n  NEW.NOME = :NEW.NOME;\r\n"
      "END",
      skTrigger, "", "", saCreate, otTrigger, "T_BASE");
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(logged("< Skipping statement >: BASE: create"));
  EXPECT_EQ(log.back(), "< Script executed succesfully! >");
  EXPECT_EQ(scalar("select B from P_DOBRO(21)"), "42");
  EXPECT_EQ(scalar("select count(*) from rdb$triggers where rdb$trigger_name = 'T_BASE'"), "1");
}

// A column rebuilt through a scratch column: the drop and the rename run only after the copy
// succeeded, so a value that does not fit keeps the old column and its data.
TEST_F(IbExecRun, ChainedStatementsRunOnlyAfterTheirPredecessorSucceeded) {
  struct Case {
    const char* table;
    const char* value;
    bool fits;
  };
  // "ab" fits VARCHAR(2) and "abcdef" does not, so in the second case the UPDATE fails with a
  // truncation error.
  for (const Case c : {Case{"CABE", "ab", true}, Case{"NAO_CABE", "abcdef", false}}) {
    SCOPED_TRACE(c.table);
    const std::string t = c.table;
    exec.Clear();
    log.clear();
    errors.clear();
    conn.SetConnected(true);
    ddl("CREATE TABLE " + t + " (NOME VARCHAR(10))", "CRIA");
    ddl("INSERT INTO " + t + " VALUES ('" + c.value + "')", "INSERE");
    ddl("ALTER TABLE " + t + " ADD CURTA VARCHAR(2)", "ADD_CURTA");
    TStatement* copy = ddl("UPDATE " + t + " SET CURTA = NOME", "COPIA");
    // The comment between COPIA and DROP_NOME does not count as DROP_NOME's predecessor: DROP_NOME
    // is still skipped when COPIA fails.
    exec.AddComment("/* between the steps */");
    TStatement* drop = ddl("ALTER TABLE " + t + " DROP NOME", "DROP_NOME");
    TStatement* rename = ddl("ALTER TABLE " + t + " ALTER CURTA TO NOME", "RENOMEIA");
    ddl("CREATE TABLE DEPOIS_" + t + " (X INTEGER)", "DEPOIS");
    TStatement* chainedAfter = ddl("DROP TABLE DEPOIS_" + t, "SEM_DEPOIS");
    // SEM_DEPOIS depends on DEPOIS, which always succeeds, so it always runs and drops DEPOIS_
    // again.
    for (TStatement* s : {copy, drop, rename, chainedAfter}) s->RequiresPrevious = true;

    EXPECT_EQ(exec.Execute(), c.fits);
    EXPECT_TRUE(logged("< Exec SQL >: DEPOIS: create")) << "an unchained statement always runs";
    EXPECT_FALSE(tableExists("DEPOIS_" + t)) << "a chained statement after a success runs";
    const std::string columns =
        "select count(*) from rdb$relation_fields where rdb$relation_name = '" + t + "'";
    if (c.fits) {
      EXPECT_EQ(exec.ErrorCount, 0);
      EXPECT_TRUE(errors.empty()) << errors.front();
      EXPECT_EQ(scalar("select NOME from " + t), "ab");
      EXPECT_EQ(scalar(columns), "1");
      continue;
    }
    // SEM_DEPOIS is not among the errors because its own predecessor succeeded.
    EXPECT_EQ(exec.ErrorCount, 3) << "the failed copy and the two skipped steps";
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(copy->ErrorText, errors[0]);
    EXPECT_NE(errors[0].find("truncation"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "Not executed because the previous statement failed: DROP_NOME: create");
    EXPECT_EQ(drop->ErrorText, errors[1]);
    EXPECT_EQ(errors[2], "Not executed because the previous statement failed: RENOMEIA: create");
    EXPECT_EQ(rename->ErrorText, errors[2]);
    EXPECT_TRUE(logged("< Skipping statement, the previous one failed >: DROP_NOME: create"));
    EXPECT_TRUE(logged("< Skipping statement, the previous one failed >: RENOMEIA: create"));
    EXPECT_FALSE(logged("< Exec SQL >: DROP_NOME: create"));
    EXPECT_EQ(log.back(), "< Script executed: 3 errors... >");
    EXPECT_EQ(scalar("select NOME from " + t), "abcdef") << "the old column keeps its data";
    // Two columns are left, NOME and CURTA, against one once the rename has run.
    EXPECT_EQ(scalar(columns), "2");
  }
}

// A description statement's text is not sent; the description is written to the system table for
// its object type.
TEST_F(IbExecRun, DescriptionsAreStoredWhateverTheTextSays) {
  // The objects are made through the temporary database and detached before the connection
  // attaches.
  tdb.execute(R"SQL(
CREATE DOMAIN D_X AS INTEGER;
CREATE VIEW V_BASE AS SELECT ID FROM BASE;
CREATE INDEX IX_BASE ON BASE (ID);
CREATE GENERATOR G_BASE;
CREATE EXCEPTION E_BASE 'x';
CREATE ROLE R_BASE;
SET TERM ^;
CREATE PROCEDURE P_BASE (A INTEGER) AS BEGIN END^
CREATE TRIGGER T_BASE FOR BASE BEFORE INSERT AS BEGIN END^
SET TERM ;^
)SQL");
  tdb.detach();
  conn.SetConnected(true);
  struct Case {
    int objType;
    const char* name;
    const char* parent;
    const char* check;
  };
  const Case cases[] = {
      {otTable, "BASE", "", "select rdb$description from rdb$relations where rdb$relation_name='BASE'"},
      {otView, "V_BASE", "", "select rdb$description from rdb$relations where rdb$relation_name='V_BASE'"},
      {otColumn, "NOME", "BASE", "select rdb$description from rdb$relation_fields where rdb$relation_name='BASE' and rdb$field_name='NOME'"},
      {otProcedure, "P_BASE", "", "select rdb$description from rdb$procedures where rdb$procedure_name='P_BASE'"},
      {otProcParam, "A", "P_BASE", "select rdb$description from rdb$procedure_parameters where rdb$procedure_name='P_BASE' and rdb$parameter_name='A'"},
      {otTrigger, "T_BASE", "", "select rdb$description from rdb$triggers where rdb$trigger_name='T_BASE'"},
      {otException, "E_BASE", "", "select rdb$description from rdb$exceptions where rdb$exception_name='E_BASE'"},
      {otIndex, "IX_BASE", "", "select rdb$description from rdb$indices where rdb$index_name='IX_BASE'"},
      {otDomain, "D_X", "", "select rdb$description from rdb$fields where rdb$field_name='D_X'"},
      {otGenerator, "G_BASE", "", "select rdb$description from rdb$generators where rdb$generator_name='G_BASE'"},
      {otRole, "R_BASE", "", "select rdb$description from rdb$roles where rdb$role_name='R_BASE'"},
      {otDatabase, "", "", "select rdb$description from rdb$database"},
  };
  for (const Case& c : cases) {
    // The parent names the table for a column and the procedure for a parameter.
    TStatement* s = exec.AddStatement("THIS TEXT IS NEVER SENT", skDescription, "", c.parent,
                                      saDescription, static_cast<std::uint8_t>(c.objType), c.name);
    // A quote in the text cannot break out of the statement: it is a parameter value.
    s->Description = std::string("it's the ") + (*c.name ? c.name : "database");
  }
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors[0]);
  // Each of the twelve description statements logs one "<Update Description>" line.
  EXPECT_EQ(std::count(log.begin(), log.end(), "<Update Description>"),
            static_cast<long>(std::size(cases)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    // The value read back must keep its apostrophe.
    EXPECT_EQ(scalar(c.check), std::string("it's the ") + (*c.name ? c.name : "database"));
  }
}

// Statements in a row that only write the catalog share one commit when asked to: the
// statement after them (or the end of the run) commits them together. Each keeps its own
// outcome: a failing one among them leaves the others committed and error-free.
TEST_F(IbExecRun, CatalogOnlyStatementsInARowShareOneCommit) {
  // A, B and C are stored at positions 0, 1 and 2. ALTER COLUMN C POSITION 1 moves C to stored
  // position 0, so a committed move reads "0" and an uncommitted one still reads "2".
  for (bool share : {false, true}) {
    SCOPED_TRACE(share ? "shared" : "one commit each");
    const std::string t = share ? "SHARED" : "ALONE";
    tdb.execute("CREATE TABLE " + t + " (A INTEGER, B INTEGER, C INTEGER);");
    tdb.detach();
    exec.Clear();
    log.clear();
    errors.clear();
    exec.ShareCatalogCommits = share;
    conn.SetConnected(true);
    const auto column = [&](const std::string& Text, const char* Column) {
      return exec.AddStatement(Text, skStatement, "", t, saAlter, otColumn, Column);
    };
    TStatement* moved = column("ALTER TABLE " + t + " ALTER COLUMN C POSITION 1", "C");
    // NOPE does not exist; this is the run's only failure.
    TStatement* missing = column("ALTER TABLE " + t + " ALTER COLUMN NOPE POSITION 2", "NOPE");
    TStatement* def = column("ALTER TABLE " + t + " ALTER COLUMN B SET DEFAULT 7", "B");
    TStatement* said = exec.AddStatement("COMMENT", skDescription, "", t, saDescription,
                                         otColumn, "A");
    said->Description = "the first";
    ddl("CREATE TABLE AFTER_" + t + " (X INTEGER)", "AFTER");
    const std::string position = "select rdb$field_position from rdb$relation_fields where "
                                 "rdb$relation_name = '" + t + "' and rdb$field_name = 'C'";
    std::vector<std::string> seen;  // C's committed position after each statement
    // Runs after each of the five statements and reads C's position on a separate attachment, so
    // it sees only committed work.
    exec.OnAfterStatementExecute = [&](void*, int) { seen.push_back(scalar(position)); };

    EXPECT_FALSE(exec.Execute());
    EXPECT_EQ(exec.ErrorCount, 1);
    EXPECT_TRUE(moved->ErrorText.empty()) << moved->ErrorText;
    EXPECT_NE(missing->ErrorText.find("NOPE"), std::string::npos) << missing->ErrorText;
    EXPECT_TRUE(def->ErrorText.empty()) << def->ErrorText;
    EXPECT_TRUE(said->ErrorText.empty()) << said->ErrorText;
    // Shared: the move waits for the statement after the row; alone, it is committed at once.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], share ? "2" : "0");
    EXPECT_EQ(seen[4], "0");
    EXPECT_EQ(scalar("select rdb$default_source from rdb$relation_fields where "
                     "rdb$relation_name = '" + t + "' and rdb$field_name = 'B'"),
              "DEFAULT 7");
    EXPECT_EQ(scalar("select rdb$description from rdb$relation_fields where "
                     "rdb$relation_name = '" + t + "' and rdb$field_name = 'A'"),
              "the first");
    EXPECT_TRUE(tableExists("AFTER_" + t));
    EXPECT_FALSE(conn.InTransaction());
    // Closing here lets the next pass create its table through tdb. The hook is cleared because it
    // refers to this pass's seen and position.
    conn.SetConnected(false);
    exec.OnAfterStatementExecute = nullptr;
  }
}

// A run stopped half-way (the rest marked Executed, as a stop request does) commits what ran,
// a shared commit's statements included.
TEST_F(IbExecRun, StoppedRunCommitsTheSharedStatementsThatRan) {
  // A and B are stored at positions 0 and 1; moving B to position 1 stores it at 0.
  tdb.execute("CREATE TABLE STOPPED (A INTEGER, B INTEGER);");
  tdb.detach();
  exec.ShareCatalogCommits = true;
  conn.SetConnected(true);
  exec.AddStatement("ALTER TABLE STOPPED ALTER COLUMN B POSITION 1", skStatement, "", "STOPPED",
                    saAlter, otColumn, "B");
  exec.AddStatement("ALTER TABLE STOPPED ALTER COLUMN A SET DEFAULT 3", skStatement, "",
                    "STOPPED", saAlter, otColumn, "A");
  ddl("CREATE TABLE NEVER (X INTEGER)", "NEVER");
  // Just before statement 1 runs, it and every later statement are marked Executed, so only the
  // move of B runs.
  exec.OnBeforeStatementExecute = [&](void*, int Index) {
    if (Index == 1)
      for (int i = Index; i < exec.Count(); ++i) exec.Items(i)->Executed = true;
  };
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors[0]);
  // B's move ran in a shared commit and is still committed: B now reads 0.
  EXPECT_EQ(scalar("select rdb$field_position from rdb$relation_fields where "
                   "rdb$relation_name = 'STOPPED' and rdb$field_name = 'B'"),
            "0");
  // A's default was never set, so no column of STOPPED has a default source.
  EXPECT_EQ(scalar("select count(*) from rdb$relation_fields where rdb$relation_name = "
                   "'STOPPED' and rdb$default_source is not null"),
            "0");
  EXPECT_FALSE(tableExists("NEVER"));
  EXPECT_FALSE(conn.InTransaction());
}

// A statement run meanwhile on another attachment is passed with its events and the outcome
// it was given, and counts for the chained statement after it.
TEST_F(IbExecRun, StatementRanElsewhereKeepsItsOutcome) {
  // Two passes: the statement run elsewhere succeeded there, or failed with a message.
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "failed there" : "done there");
    exec.Clear();
    log.clear();
    errors.clear();
    conn.SetConnected(true);
    const std::string suffix = failed ? "_F" : "_D";
    ddl("CREATE TABLE FIRST" + suffix + " (X INTEGER)", "FIRST");
    TStatement* there = ddl("CREATE TABLE THERE" + suffix + " (X INTEGER)", "THERE");
    TStatement* chained = ddl("CREATE TABLE CHAINED" + suffix + " (X INTEGER)", "CHAINED");
    chained->RequiresPrevious = true;
    std::vector<int> events;
    exec.OnBeforeStatementExecute = [&](void*, int Index) {
      events.push_back(Index);
      // While statement 0 is about to run, statement 1 is marked as run elsewhere. An empty text
      // means success; any other text is its error.
      if (Index == 0) exec.SetRanElsewhere(1, failed ? "no room there" : "");
    };
    EXPECT_EQ(exec.Execute(), !failed);
    // The before-event still fires for the statement run elsewhere.
    EXPECT_EQ(events, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(logged("< Ran beside the statement before >: THERE: create"));
    EXPECT_FALSE(tableExists("THERE" + suffix)) << "not run here";
    EXPECT_EQ(there->ErrorText, failed ? "no room there" : "");
    // CHAINED requires its predecessor, so it runs only when THERE's recorded outcome is success.
    EXPECT_EQ(tableExists("CHAINED" + suffix), !failed);
    exec.OnBeforeStatementExecute = nullptr;
    conn.SetConnected(false);
  }
}

// The connection starts closed, and the CONNECT statement opens it with the values from its own
// text.
TEST_F(IbExecRun, ConnectStatementOpensWithItsValuesAndHidesThePassword) {
  ASSERT_FALSE(conn.GetConnected());
  exec.IBServerOptions.SQLDialect = 3;
  // The doubled quote must come back as one quote in the stored password.
  exec.AddStatement("CONNECT '" + tdb.path() + "' USER 'SYSDBA' PASSWORD 'se''cret9'", skConnect,
                    "", "", saNoLog);
  ddl("CREATE TABLE DEPOIS_CONNECT (X INTEGER)", "DEPOIS_CONNECT");
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(exec.ConnectionOptions.DatabaseName, tdb.path());
  EXPECT_EQ(exec.ConnectionOptions.UserName, "SYSDBA");
  EXPECT_EQ(exec.ConnectionOptions.Password, "se'cret9");
  EXPECT_EQ(database.params().value("password"), "se'cret9");
  EXPECT_EQ(database.databaseName(), tdb.path());
  EXPECT_TRUE(logged("Connect: \"" + tdb.path() + "\""));
  EXPECT_TRUE(logged("Dialect: 3."));
  EXPECT_TRUE(tableExists("DEPOIS_CONNECT"));
  // No log line may hold any part of the password.
  for (const auto& line : log) EXPECT_EQ(line.find("cret9"), std::string::npos) << line;
  EXPECT_FALSE(conn.GetConnected()) << "closed again, as it was found";
}

// With the connection closed and no CONNECT statement, the run fails with one message and runs
// nothing.
TEST_F(IbExecRun, ClosedConnectionWithoutConnectStatementFails) {
  ddl("CREATE TABLE NUNCA (X INTEGER)", "NUNCA");
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(errors, std::vector<std::string>{"Disconnected from database..."});
  EXPECT_FALSE(tableExists("NUNCA"));
}

TEST_F(IbExecRun, ReconnectAndCharacterSetStatements) {
  conn.SetConnected(true);
  // The character set given in lower case is read back as WIN1252.
  exec.AddStatement("SET NAMES win1252", skSetNames, "", "", saNone, otNone, "win1252");
  ddl("CREATE TABLE ANTES (X INTEGER)", "ANTES");
  // RECONNECT sits between two creates; both tables must exist afterwards.
  exec.AddStatement("RECONNECT", skReConnect);
  ddl("CREATE TABLE DEPOIS (X INTEGER)", "DEPOIS");
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(exec.IBServerOptions.GetDBCharSet(), "WIN1252");
  EXPECT_TRUE(logged("ReConnect..."));
  EXPECT_TRUE(tableExists("ANTES"));
  EXPECT_TRUE(tableExists("DEPOIS"));
}

TEST_F(IbExecRun, DataStatementsTakeTheirBlobsFromTheDataFile) {
  tdb.execute("CREATE TABLE DADOS (ID INTEGER, B BLOB SUB_TYPE 0);");
  tdb.detach();
  // The data file holds the 16 bytes "0123456789abcdef".
  const std::string blobFile = tdb.folder().file("dados.blb");
  {
    std::ofstream out(blobFile, std::ios::binary);
    out << "0123456789abcdef";
  }
  // The blob file name is resolved in the script file's folder, as the not-found message in
  // BlobFileProblems shows.
  exec.ScriptFileName = tdb.folder().file("script.sql");
  conn.SetConnected(true);
  exec.AddStatement("dados.blb", skBlobFile, "", "", saNone, otNone, "dados.blb");
  // Address 00000004_00000003 gives "456": 3 bytes starting at offset 4, as the value read back
  // shows.
  exec.AddStatement("INSERT INTO DADOS (ID, B) VALUES (1, :H00000004_00000003)", skInsert);
  exec.AddStatement("INSERT INTO DADOS (ID, B) VALUES (2, :h0000000A_00000000)", skInsert);
  // A non-hex address and a parameter without an address each give one error and leave B NULL.
  exec.AddStatement("INSERT INTO DADOS (ID, B) VALUES (3, :HXYZ00000_00000001)", skInsert);
  exec.AddStatement("INSERT INTO DADOS (ID, B) VALUES (4, :BLOB)", skInsert);
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(errors, (std::vector<std::string>{"Invalid HEX-value in Blob-address.",
                                              "Unknown Params-format for Boob-address."}));
  EXPECT_EQ(exec.ErrorCount, 2);
  // Rows are committed at the end of the run; skipped parameters stay NULL.
  EXPECT_EQ(scalar("select cast(B as varchar(10)) from DADOS where ID = 1"), "456");
  EXPECT_EQ(scalar("select count(*) from DADOS where B is null"), "3");
}

// Without ScriptFileName both the blob file statement and the insert that needs it fail. With it
// set, a file that is not there is named with its full path.
TEST_F(IbExecRun, BlobFileProblems) {
  conn.SetConnected(true);
  exec.AddStatement("x.blb", skBlobFile, "", "", saNone, otNone, "x.blb");
  exec.AddStatement("INSERT INTO BASE (ID, NOME) VALUES (1, :H00000000_00000001)", skInsert);
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(errors, (std::vector<std::string>{"ScriptFileName not specified (for BlobFile).",
                                              "BlobFileName not specified for Params fill."}));
  errors.clear();
  exec.Clear();
  exec.ScriptFileName = tdb.folder().file("script.sql");
  exec.AddStatement("x.blb", skBlobFile, "", "", saNone, otNone, "x.blb");
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(errors, std::vector<std::string>{"BlobFile not found: " + tdb.folder().file("x.blb")});
}

// ExecuteStatement runs one statement outside a whole run. A success sets Executed; a failure
// keeps Executed false and stores ErrorText.
TEST_F(IbExecRun, ExecuteStatementRunsOneStatementOnItsOwn) {
  conn.SetConnected(true);
  TStatement* good = ddl("CREATE TABLE SOZINHA (X INTEGER)", "SOZINHA");
  // BASE already exists from SetUp, so this CREATE fails.
  TStatement* bad = ddl("CREATE TABLE BASE (X INTEGER)", "BASE");
  exec.ExecuteStatement(good);
  EXPECT_TRUE(good->Executed);
  EXPECT_TRUE(tableExists("SOZINHA"));
  exec.ExecuteStatement(bad);
  EXPECT_FALSE(bad->Executed);
  EXPECT_FALSE(bad->ErrorText.empty());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(conn.InTransaction()) << "a new transaction follows either way";
  // The executed statement is then skipped by a whole run.
  errors.clear();
  // Removes the failed statement, so the run holds only the executed one, which it skips.
  exec.DeleteStatement(1);
  EXPECT_TRUE(exec.Execute());
  EXPECT_TRUE(logged("< Skipping statement >: SOZINHA: create"));
}

TEST_F(IbExecRun, EmptyScriptMissingConnectionAndScriptLoading) {
  // An empty list succeeds and logs a single line.
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(log, std::vector<std::string>{"Update script is empty."});

  // An executor with no connection set fails with a message naming it.
  TIBSQLExec alone;
  alone.Name = "Exec2";
  std::vector<std::string> aloneErrors;
  alone.OnErrorMessage = [&](void*, const std::string& t) { aloneErrors.push_back(t); };
  alone.AddStatement("CREATE TABLE X (A INTEGER)", skStatement);
  EXPECT_FALSE(alone.Execute());
  EXPECT_EQ(aloneErrors,
            std::vector<std::string>{"TIBSQLExec(Exec2): Connection property not assigned."});

  // Loading replaces the list with the script's statements, which then run on the target.
  ddl("CREATE TABLE Y (A INTEGER)");
  // Loading drops the earlier Y statement. Each text loses its terminator and gains "\r\n", and
  // the index name becomes ObjName.
  exec.LoadScriptFromStrings({"CREATE TABLE Z (A INTEGER);", "CREATE INDEX ZX ON Z (A);"});
  ASSERT_EQ(exec.Count(), 2);
  EXPECT_EQ(exec.Items(0)->Text(), "CREATE TABLE Z (A INTEGER)\r\n");
  EXPECT_EQ(exec.Items(1)->ObjName, "ZX");
  EXPECT_TRUE(errors.empty());
  conn.SetConnected(true);
  EXPECT_TRUE(exec.Execute()) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(tableExists("Z"));
  EXPECT_FALSE(tableExists("Y"));
}

TEST(IbExecParseConnect, ReadsTheQuotedValues) {
  struct Case {
    const char* text;
    const char* db;
    const char* user;
    const char* password;
    const char* role;
  };
  const Case cases[] = {
      {"CONNECT 'srv:/data/a.fdb' USER 'SYSDBA' PASSWORD 'masterkey'", "srv:/data/a.fdb",
       "SYSDBA", "masterkey", ""},
      {"connect 'a.fdb' user 'U' password 'P' role 'R'", "a.fdb", "U", "P", "R"},
      {"CONNECT 'a.fdb'", "a.fdb", "", "", ""},
      {"CONNECT 'a.fdb' PASSWORD 'only'", "a.fdb", "", "only", ""},
      {"CONNECT 'a.fdb' USER 'U' PASSWORD 'it''s'", "a.fdb", "U", "it's", ""},
      {"CONNECT 'C:\\Dados\\O''Neil.fdb' USER 'U'", "C:\\Dados\\O'Neil.fdb", "U", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIBSQLExec exec;
    // RoleName starts as OLD, so each case shows that a CONNECT without ROLE clears it. Keywords
    // are read in any case, doubled quotes become one, and backslashes stay.
    exec.ConnectionOptions.RoleName = "OLD";
    exec.ParseConnect(c.text);
    EXPECT_EQ(exec.ConnectionOptions.DatabaseName, c.db);
    EXPECT_EQ(exec.ConnectionOptions.UserName, c.user);
    EXPECT_EQ(exec.ConnectionOptions.Password, c.password);
    EXPECT_EQ(exec.ConnectionOptions.RoleName, c.role);
  }
}

}  // namespace
