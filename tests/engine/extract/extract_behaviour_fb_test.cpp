// Extraction behaviour on real embedded databases: type decoding of every Firebird 3 column
// type, descriptions, a WIN1252 database, the IBE filter, options and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/kinds/dmn_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "tests/engine/extract/extract_harness.h"
#include "tests/support/fb_temp_database.h"

using extract_test::ExtractHarness;

namespace {

// Each test builds a database with TempDatabase and detaches the script's attachment before
// ExtractHarness opens its own. It then checks the TObjs the run filled, looking objects up with
// the Find helpers and casting them to the data class of their kind. The harness keeps the
// extractor's errors, log and progress and the connection's own errors in separate lists, and the
// assertions read these lists. The precondition tests use a bare TIBDBExtract instead, so they see
// the checks that fail before anything is read. A second run on the same harness reads everything
// again, which lets one test switch options between runs.
TEST(ExtractTypes, EveryColumnTypeDecodes) {
  TempDatabase db;
  db.execute(R"SQL(
CREATE TABLE TIPOS (
  C_SMALL SMALLINT, C_INT INTEGER, C_BIG BIGINT, C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION,
  C_N42 NUMERIC(4,2), C_N92 NUMERIC(9,2), C_D103 DECIMAL(10,3), C_N5 NUMERIC(5),
  C_N182 NUMERIC(18,2),
  C_DATE DATE, C_TIME TIME, C_TS TIMESTAMP,
  C_CHAR CHAR(10), C_VC VARCHAR(20), C_UTF VARCHAR(10) CHARACTER SET UTF8,
  C_COLL VARCHAR(10) CHARACTER SET WIN1252 COLLATE WIN_PTBR,
  C_TEXT BLOB SUB_TYPE TEXT, C_BIN BLOB, C_SEG BLOB SUB_TYPE 0 SEGMENT SIZE 512,
  C_BOOL BOOLEAN, C_ARR INTEGER[1:5], C_ARR2 CHAR(2)[0:3, 1:2],
  C_COMP COMPUTED BY (C_INT + 1),
  C_DEF INTEGER DEFAULT 7 NOT NULL);
CREATE GLOBAL TEMPORARY TABLE TMP_P (A INTEGER) ON COMMIT PRESERVE ROWS;
CREATE GLOBAL TEMPORARY TABLE TMP_D (A INTEGER) ON COMMIT DELETE ROWS;
)SQL");
  db.detach();
  ExtractHarness h(db.path());
  // allErrors is streamed only if the run fails, so a failed setup shows why.
  ASSERT_TRUE(h.run()) << h.allErrors();
  // FindTable returns the base object, and the cast yields nullptr if the object is missing or of
  // another kind.
  auto* t = dynamic_cast<TTblData*>(h.objs().FindTable("TIPOS"));
  ASSERT_NE(t, nullptr);

  // charLength is 0 for types that are not character types. For character columns and arrays of
  // characters it is the declared length of one element.
  struct Row {
    const char* column;
    const char* typeText;
    int charLength;
  };
  // The expected text shows that blobs declared without a segment size read back with 80, that
  // SUB_TYPE TEXT reads as SUB_TYPE 1, and that a binary blob leaves out its subtype even when
  // SUB_TYPE 0 was written.
  const Row rows[] = {
      {"C_SMALL", "SMALLINT", 0},
      {"C_INT", "INTEGER", 0},
      {"C_BIG", "BIGINT", 0},
      {"C_FLOAT", "FLOAT", 0},
      {"C_DOUBLE", "DOUBLE PRECISION", 0},
      {"C_N42", "NUMERIC(4,2)", 0},
      {"C_N92", "NUMERIC(9,2)", 0},
      {"C_D103", "DECIMAL(10,3)", 0},
      {"C_N5", "NUMERIC(5)", 0},
      {"C_N182", "NUMERIC(18,2)", 0},
      {"C_DATE", "DATE", 0},
      {"C_TIME", "TIME", 0},
      {"C_TS", "TIMESTAMP", 0},
      {"C_CHAR", "CHAR(10)", 10},
      {"C_VC", "VARCHAR(20)", 20},
      {"C_UTF", "VARCHAR(10)", 10},
      {"C_COLL", "VARCHAR(10)", 10},
      {"C_TEXT", "BLOB SUB_TYPE 1 SEGMENT SIZE 80", 0},
      {"C_BIN", "BLOB SEGMENT SIZE 80", 0},
      {"C_SEG", "BLOB SEGMENT SIZE 512", 0},
      {"C_BOOL", "BOOLEAN", 0},
      {"C_ARR", "INTEGER [1:5]", 0},
      {"C_ARR2", "CHAR(2) [0:3, 1:2]", 2},
      {"C_COMP", "COMPUTED BY (C_INT + 1)", 0},
      {"C_DEF", "INTEGER", 0},
  };
  // Comparing the count first makes an extra or missing column fail before any per-column check.
  ASSERT_EQ(t->Columns.Count(), static_cast<int>(std::size(rows)));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.column);
    TFldData* f = t->FindField(r.column);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTypeText(), r.typeText);
    EXPECT_EQ(f->CharLength, r.charLength);
  }
  TFldData* utf = t->FindField("C_UTF");
  // 40 bytes is 10 characters at the 4 bytes per character that UTF8 can take, while CharLength
  // stays 10.
  EXPECT_EQ(utf->ByteLength, 40);
  EXPECT_EQ(utf->CharSet, "UTF8");
  TFldData* coll = t->FindField("C_COLL");
  EXPECT_EQ(coll->CharSet, "WIN1252");
  EXPECT_EQ(coll->Collation, "WIN_PTBR");
  // Scaled numerics keep their storage type: NUMERIC(4,2) is held as SMALLINT and DECIMAL(10,3) as
  // BIGINT.
  EXPECT_EQ(t->FindField("C_N42")->BaseType, FldType::SmallInt);
  EXPECT_EQ(t->FindField("C_D103")->BaseType, FldType::BigInt);
  EXPECT_EQ(t->FindField("C_TEXT")->SubType, 1);
  EXPECT_EQ(t->FindField("C_ARR2")->Dimensions.size(), 2u);
  // The default is kept as its source text without the DEFAULT keyword, and NOT NULL shows up only
  // as Nullable false.
  EXPECT_EQ(t->FindField("C_DEF")->DefaultSource, "7");
  EXPECT_FALSE(t->FindField("C_DEF")->Nullable);

  auto* p = dynamic_cast<TTblData*>(h.objs().FindTable("TMP_P"));
  auto* d = dynamic_cast<TTblData*>(h.objs().FindTable("TMP_D"));
  ASSERT_TRUE(p && d);
  EXPECT_TRUE(p->GlobalTemporary);
  // Judging by the two tables, CommitAction is 2 for ON COMMIT PRESERVE ROWS and 1 for ON COMMIT
  // DELETE ROWS.
  EXPECT_EQ(p->CommitAction, 2);
  EXPECT_TRUE(d->GlobalTemporary);
  EXPECT_EQ(d->CommitAction, 1);
}

// Covers every kind that takes COMMENT ON, including sub-objects reached through their parent:
// table and view columns, and the input and output parameters of a procedure.
TEST(ExtractDescriptions, EveryKindKeepsItsDescription) {
  TempDatabase db;
  db.execute(R"SQL(
CREATE DOMAIN D_X AS INTEGER;
CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B D_X);
CREATE VIEW V AS SELECT A FROM T;
CREATE INDEX IX_T_B ON T (B);
CREATE GENERATOR G;
CREATE EXCEPTION E 'x';
CREATE ROLE R;
SET TERM ^;
CREATE PROCEDURE P (I INTEGER) RETURNS (O INTEGER) AS BEGIN O = I; SUSPEND; END^
CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN END^
SET TERM ;^
COMMENT ON DOMAIN D_X IS 'domain text';
COMMENT ON TABLE T IS 'table text';
COMMENT ON COLUMN T.B IS 'column text';
COMMENT ON VIEW V IS 'view text';
COMMENT ON COLUMN V.A IS 'view column text';
COMMENT ON INDEX IX_T_B IS 'index text';
COMMENT ON GENERATOR G IS 'generator text';
COMMENT ON EXCEPTION E IS 'exception text';
COMMENT ON ROLE R IS 'role text';
COMMENT ON PROCEDURE P IS 'procedure text';
COMMENT ON PARAMETER P.I IS 'input text';
COMMENT ON PARAMETER P.O IS 'output text';
COMMENT ON TRIGGER TR IS 'trigger text';
)SQL");
  db.detach();
  ExtractHarness h(db.path());
  ASSERT_TRUE(h.run()) << h.allErrors();
  TObjs& o = h.objs();
  auto* prc = dynamic_cast<TPrcData*>(o.FindProcedure("P"));
  auto* viw = dynamic_cast<TViwData*>(o.FindView("V"));
  ASSERT_TRUE(prc && viw);
  // All objects are looked up before the loop, so a failed lookup shows up there as a null, caught
  // with the expected text as its trace.
  const std::pair<TDbObj*, const char*> cases[] = {
      {o.FindDomain("D_X"), "domain text"},
      {o.FindTable("T"), "table text"},
      {o.FindTableField("T", "B"), "column text"},
      {viw, "view text"},
      {viw->Columns.Find("A"), "view column text"},
      {o.FindIndex("IX_T_B"), "index text"},
      {o.FindGenerator("G"), "generator text"},
      {o.FindException("E"), "exception text"},
      {o.FindRole("R"), "role text"},
      {prc, "procedure text"},
      {prc->InputParams.Find("I"), "input text"},
      {prc->OutputParams.Find("O"), "output text"},
      {o.FindTrigger("TR"), "trigger text"},
  };
  for (const auto& [obj, text] : cases) {
    SCOPED_TRACE(text);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->Description, text);
  }
  // A column without a comment must read as an empty description, not one borrowed from its table.
  EXPECT_EQ(o.FindTableField("T", "A")->Description, "");
}

// The database is created with WIN1252 and the harness is given NONE. The messages, names and
// descriptions must come back as the WIN1252 bytes that were stored.
TEST(ExtractCharSet, Win1252DatabaseReadsMessagesAsStored) {
  TempDatabase db(TempDatabase::Options{"WIN1252"});
  // The script's attachment has no character set, so these bytes are stored unchanged.
  const std::string accented = "Opera\xe7\xe3o inv\xe1lida";
  db.execute("CREATE TABLE T (NOME VARCHAR(10), OUTRO VARCHAR(10) CHARACTER SET UTF8);\n"
             "CREATE EXCEPTION E_ACENTO '" + accented + "';\n"
             "CREATE ROLE R_DEPOIS;\n");
  db.detach();
  {
    // Descriptions are text in the metadata character set: written through a WIN1252
    // attachment, so they read back as WIN1252 bytes on one.
    FbDatabase w;
    w.setDatabaseName(db.path());
    w.params().add("user_name=SYSDBA");
    w.params().add("lc_ctype=WIN1252");
    w.open();
    runSqlScript(w, "COMMENT ON ROLE R_DEPOIS IS 'fun\xe7\xe3o';\n"
                    "CREATE EXCEPTION \"E_A\xc7\xc3O\" 'x';\n"
                    "COMMENT ON EXCEPTION \"E_A\xc7\xc3O\" IS 'descri\xe7\xe3o';");
    w.close();
  }
  // NONE is what the harness is handed, yet after the run the attachment's lc_ctype reads WIN1252,
  // so the extractor replaced it with the database's character set.
  ExtractHarness h(db.path(), "NONE");
  ASSERT_TRUE(h.run()) << h.allErrors();
  EXPECT_EQ(h.objs().IBServerOptions.GetDBCharSet(), "WIN1252");
  auto* e = dynamic_cast<TExcData*>(h.objs().FindException("E_ACENTO"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ExceptionMessage, accented);
  // The messages are read on the same attachment, in the database's character set.
  EXPECT_EQ(h.database.params().value("lc_ctype"), "WIN1252");
  ASSERT_NE(h.objs().FindRole("R_DEPOIS"), nullptr);
  EXPECT_EQ(h.objs().FindRole("R_DEPOIS")->Description, "fun\xe7\xe3o");
  // An exception's name and description are text like any other kind's: read in the
  // connection's character set, not as the bytes stored (its script would name another object).
  TDbObj* named = h.objs().FindException("E_A\xc7\xc3O");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->Description, "descri\xe7\xe3o");
  // The database's own character set is not repeated on its columns.
  TDbObj* nome = h.objs().FindTableField("T", "NOME");
  EXPECT_EQ(static_cast<TFldData*>(nome)->CharSet, "");
  // A column whose character set differs from the database's keeps that set.
  EXPECT_EQ(static_cast<TFldData*>(h.objs().FindTableField("T", "OUTRO"))->CharSet, "UTF8");
}

// Objects of every kind named with the IBE$ prefix, including a constraint, are checked under both
// settings of IgnoreIBEObjects, while the ordinary table CLIENTES must be read either way.
TEST(ExtractFilter, IbeObjectsFollowTheOption) {
  TempDatabase db;
  db.execute(R"SQL(
CREATE TABLE IBE$LOG (ID INTEGER NOT NULL, CONSTRAINT IBE$PK PRIMARY KEY (ID));
CREATE TABLE CLIENTES (ID INTEGER);
CREATE VIEW IBE$V AS SELECT ID FROM CLIENTES;
CREATE INDEX IBE$IX ON CLIENTES (ID);
CREATE GENERATOR IBE$G;
SET TERM ^;
CREATE PROCEDURE IBE$P AS BEGIN END^
CREATE TRIGGER IBE$T FOR CLIENTES BEFORE INSERT AS BEGIN END^
SET TERM ;^
)SQL");
  db.detach();
  ExtractHarness h(db.path());
  for (bool ignore : {true, false}) {
    SCOPED_TRACE(ignore ? "ignored" : "read");
    // The option is set on the structure before each run on the same harness, so one harness reads
    // once with the filter and once without it.
    h.objs().IBServerOptions.IBCompareOptions.IgnoreIBEObjects = ignore;
    ASSERT_TRUE(h.run()) << h.allErrors();
    TObjs& o = h.objs();
    EXPECT_NE(o.FindTable("CLIENTES"), nullptr);
    const bool present = !ignore;
    EXPECT_EQ(o.FindTable("IBE$LOG") != nullptr, present);
    EXPECT_EQ(o.FindView("IBE$V") != nullptr, present);
    EXPECT_EQ(o.FindIndex("IBE$IX") != nullptr, present);
    EXPECT_EQ(o.FindGenerator("IBE$G") != nullptr, present);
    EXPECT_EQ(o.FindProcedure("IBE$P") != nullptr, present);
    EXPECT_EQ(o.FindTrigger("IBE$T") != nullptr, present);
    EXPECT_EQ(o.FindConstraint("IBE$PK") != nullptr, present);
  }
}

// With ShowFullLog off, the log keeps one line for each of the seventeen steps, from functions
// through to linking.
TEST(ExtractOptions, QuietLogSubsetsAndRepeatedRuns) {
  TempDatabase db;
  db.execute("CREATE DOMAIN D_X AS INTEGER;\n"
             "CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B D_X);\n"
             "CREATE GENERATOR G;\n");
  db.detach();
  ExtractHarness h(db.path());

  // ShowFullLog is switched off before the first run, so the log is compared against the quiet
  // list.
  h.extractor.ShowFullLog = false;
  ASSERT_TRUE(h.run()) << h.allErrors();
  const std::vector<std::string> quiet = {
      "Extracting functions...",   "Extracting domains...",
      "Extracting tables...",      "Extracting views...",
      "Extracting generators...",  "Extracting procedures...",
      "Extracting triggers...",    "Extracting indices...",
      "Extracting exceptions...",  "Extracting unique constraints...",
      "Extracting primary keys...", "Extracting foreign keys...",
      "Extracting check constraints...", "Extracting roles...",
      "Extracting grants...",      "Parsing bodies...",
      "Linking dependencies..."};
  EXPECT_EQ(h.log, quiet);

  // A second run re-reads everything into the emptied structure.
  ASSERT_TRUE(h.run());
  // Still one table and one domain, not two, after the repeated run.
  EXPECT_EQ(h.objs().Tables.Count(), 1);
  EXPECT_EQ(h.objs().Domains.Count(), 1);

  // Only the selected kinds are read; progress still runs through every step. Without the
  // domains the column's domain is reported missing and the extraction goes on.
  h.extractor.ExtractObjects = TCmpObjSetType{coTable, coGenerator};
  // Only tables and generators are selected, so domains stay empty, and T's primary key is not
  // read because constraints are not selected.
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.objs().Tables.Count(), 1);
  EXPECT_EQ(h.objs().Generators.Count(), 1);
  EXPECT_EQ(h.objs().Domains.Count(), 0);
  EXPECT_EQ(h.objs().Constraints.Count(), 0);
  // The missing domain is the only error, and run() still returned true.
  EXPECT_EQ(h.errors, std::vector<std::string>{"Domain: D_X not found for: T(B)."});
  // Progress is reported 17 times and ends at (16, 16) even though most steps read nothing.
  EXPECT_EQ(h.progress.back(), std::make_pair(16, 16));
  EXPECT_EQ(h.progress.size(), 17u);
}

// Each case leaves one precondition unmet. ExtractDatabase must return false, send exactly that
// message with the extractor itself as sender, and leave one error entry in its message manager.
TEST(ExtractFailures, PreconditionsAreReportedAndNothingIsRead) {
  TDBStructure structure;
  TDBCCustomConnection unspecified;  // ConnectionType 0
  // A default IBX connection that is never opened. In the third case it gets past the connection
  // checks, so the missing structure is the error reported.
  TDBCConnectionIBX conn;
  struct Case {
    const char* label;
    TDBCCustomConnection* connection;
    bool withStructure;
    const char* error;
  };
  const Case cases[] = {
      {"no connection", nullptr, true,
       "TIBDBExtract.ExtractDatabase(): Connection property not assigned."},
      {"connection type 0", &unspecified, true,
       "TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified."},
      {"no structure", &conn, false, "TIBDBExtract.ExtractDatabase(): DBStructure not assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIBDBExtract ex;
    std::vector<std::string> errors;
    ex.OnErrorMessage = [&](void* s, const std::string& t) {
      EXPECT_EQ(s, &ex);
      errors.push_back(t);
    };
    ex.DBCConnection = c.connection;
    if (c.withStructure) ex.SetDBStructure(&structure);
    EXPECT_FALSE(ex.ExtractDatabase());
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    // Besides going to the handler, the message is kept as a single error entry in the extractor's
    // message manager.
    ASSERT_EQ(ex.GetMsgManager()->Count(), 1);
    EXPECT_EQ(ex.GetMsgManager()->Items(0).MsgType, kMsgError);
  }
}

// The file does not exist, so opening it fails: both the connection and the extractor report
// errors, the connection stays closed and no table is read.
TEST(ExtractFailures, DatabaseThatCannotBeOpened) {
  TempFolder folder;
  ExtractHarness h(folder.file("missing.fdb"));
  EXPECT_FALSE(h.run());
  EXPECT_FALSE(h.connErrors.empty()) << "the connection reports why it could not open";
  EXPECT_FALSE(h.errors.empty());
  EXPECT_FALSE(h.conn.GetConnected());
  EXPECT_EQ(h.objs().Tables.Count(), 0);
  EXPECT_TRUE(h.extractor.GetMsgManager()->HasErrors());
}

}  // namespace
