// Column and domain changes on a target of ODS 12 or later, which refuses every update of its
// system tables: both databases are built, extracted, compared and the script runs on the real
// target. The rows must survive; a value that no longer fits must stop the change before the old
// column goes; and a second comparison must find nothing left where the change went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/compare/db_comparer.h"
#include "engine/script/ib_sql_exec.h"
#include "tests/engine/extract/extract_harness.h"
#include "tests/support/fb_temp_database.h"

using extract_test::ExtractHarness;

namespace {

// Master and target extracted, compared and the script run with the program's settings.
struct Upgrade {
  // Each side gets its own connection, so the script runs only through the target's connection.
  ExtractHarness master;
  ExtractHarness target;
  // Filled by the callbacks that compare() installs on the executor and comparer. Neither run()
  // nor compare() clears them, so a second comparison appends to what the first left.
  std::vector<std::string> errors, log;
  std::string script;
  // Stays false unless compare() was called with Run and Execute reported success.
  bool executed = false;

  Upgrade(const std::string& MasterPath, const std::string& TargetPath)
      : master(MasterPath), target(TargetPath) {}

  // Extracts both sides, compares them and, when Run, runs the script on the target. Returns
  // the statements that change something (DDL, bodies, descriptions).
  std::vector<const TStatement*> compare(TIBSQLExec& Exec, TDBComparer& Cmp, bool Run) {
    std::vector<const TStatement*> changes;
    // The target is extracted first. A failed extraction is only reported, and the comparison
    // still runs on whatever the structure holds.
    EXPECT_TRUE(target.run()) << target.allErrors();
    EXPECT_TRUE(master.run()) << master.allErrors();
    Exec.Name = "IBSQLExec";
    Exec.SetDBCConnection(&target.conn);
    Exec.OnErrorMessage = [this](void*, const std::string& e) { errors.push_back(e); };
    Exec.OnLogNextLine = [this](void*, const std::string& l) { log.push_back(l); };
    Cmp.OnErrorMessage = [this](void*, const std::string& e) { errors.push_back("compare: " + e); };
    Cmp.DatabaseType = dbInterBase;
    // The comparer and the executor each hold their own copy of the options, so both are set the
    // same way.
    for (TIBCompareOptions* o :
         {&Cmp.IBServerOptions.IBCompareOptions, &Exec.IBServerOptions.IBCompareOptions}) {
      o->DbCharsetCompare = o->FldCharsetCompare = o->ModifySystemTables = true;
      o->AllowDataTypeConversion = true;
    }
    // The server version is fixed for both rather than read from the target. The ODS the rules
    // depend on comes from the extracted database information instead.
    Cmp.IBServerOptions.SQLServerVersion = st_FireBird_2x;
    Exec.IBServerOptions.SQLServerVersion = st_FireBird_2x;
    // Cmp only borrows the structures and the executor. The pointers are cleared before returning,
    // because the caller's Exec and Cmp may outlive this call.
    Cmp.SetDBStructureMaster(&master.structure);
    Cmp.SetDBStructureTarget(&target.structure);
    Cmp.SetSQLExec(&Exec);
    Cmp.Compare();
    // Comments and other statement kinds are left out, so an empty result means the comparison
    // found nothing to change.
    for (int i = 0; i < Exec.Count(); ++i) {
      const TStatement* s = Exec.Items(i);
      if (s->StmtKind == skStatement || s->StmtKind == skProcedure || s->StmtKind == skTrigger ||
          s->StmtKind == skDescription)
        changes.push_back(s);
    }
    // The script text is captured before execution, so a failing run can still be shown in full in
    // assertion messages.
    if (Run) {
      std::vector<std::string> lines;
      Exec.GetScript(lines, false);
      for (const auto& l : lines) script += l + "\n";
      executed = Exec.Execute();
    }
    Cmp.SetSQLExec(nullptr);
    Cmp.SetDBStructureMaster(nullptr);
    Cmp.SetDBStructureTarget(nullptr);
    return changes;
  }

  // Opens a fresh connection and transaction for each query, separate from the harness
  // connections. Fields are joined with "|", rows with ";", and NULL becomes "<null>", e.g.
  // "1|Ana|Rio;2|Bruno|<null>". Only trailing spaces of a whole row are cut, so padding in a
  // middle field stays.
  std::string query(const std::string& Sql) {
    FbDatabase db;
    db.setDatabaseName(target.database.databaseName());
    db.params().add("user_name=SYSDBA");
    db.open();
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL(Sql);
    q.open();
    std::string rows;
    for (; !q.eof(); q.next()) {
      std::string row;
      for (int i = 0; i < q.fieldCount(); ++i)
        row +=
            (i ? "|" : "") + (q.field(i).isNull() ? std::string("<null>") : q.field(i).asString());
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows += (rows.empty() ? "" : ";") + row;
    }
    q.close();
    tr.commit();
    db.close();
    return rows;
  }
};

// The column's type as the catalog has it: "<field type>/<length in characters>/<sub-type>/<not
// null>/<domain or field source>/<place among the table's columns, from 0>". The place, not the
// catalog's number: the server leaves a dropped column's number unused.
std::string ColumnShape(const std::string& Table, const std::string& Column) {
  // The place is the count of sibling columns with a smaller RDB$FIELD_POSITION. For NOME in
  // CLIENTES only ID comes earlier, giving 1. Sources whose names start with RDB$ are shown as
  // "plain", and any other source shows the domain's name.
  return "SELECT F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, 0), "
         "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(R.RDB$NULL_FLAG, 0), "
         "CASE WHEN R.RDB$FIELD_SOURCE STARTING WITH 'RDB$' THEN 'plain' "
         "ELSE TRIM(R.RDB$FIELD_SOURCE) END, (SELECT COUNT(*) FROM RDB$RELATION_FIELDS B "
         "WHERE B.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND "
         "B.RDB$FIELD_POSITION < R.RDB$FIELD_POSITION) "
         "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
         "WHERE R.RDB$RELATION_NAME = '" +
         Table + "' AND R.RDB$FIELD_NAME = '" + Column + "'";
}

// Sql is run through Upgrade::query and its text must equal Expected exactly.
struct Check {
  std::string Sql;
  std::string Expected;
};

// Checks run after the script whether or not it succeeded. InScript pieces are substring matches
// against the whole script.
struct Case {
  const char* Name;
  std::string Master;  // DDL of the master
  std::string Target;  // DDL and rows of the target
  bool Succeeds;       // the script runs without an error
  bool Converges;      // a second comparison finds nothing to change
  std::vector<Check> Checks;
  std::vector<std::string> InScript;  // pieces the script must hold
};

// The index, view and trigger all depend on NOME, so a rebuild of NOME has to get past each of
// them.
const std::string kClientes =
    "CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME %s, CIDADE VARCHAR(20),\n"
    "  CONSTRAINT PK_CLIENTES PRIMARY KEY (ID));\n"
    "CREATE INDEX IX_CLIENTES_NOME ON CLIENTES (NOME);\n"
    "CREATE VIEW V_NOMES (NOME) AS SELECT NOME FROM CLIENTES;\n"
    "SET TERM ^;\n"
    "CREATE TRIGGER T_CLIENTES_BU FOR CLIENTES ACTIVE BEFORE UPDATE AS\n"
    "BEGIN\n"
    "  NEW.CIDADE = 'alterada';\n"
    "END^\n"
    "SET TERM ;^\n";

// The update trigger did not touch the rows during the copy and is active again.
const std::string kTriggerActive =
    "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'T_CLIENTES_BU'";

// Replaces only the first "%s", which is the only one kClientes holds.
std::string Clientes(const std::string& NomeType) {
  std::string s = kClientes;
  s.replace(s.find("%s"), 2, NomeType);
  return s;
}

// Row 2 has a NULL CIDADE. If the BEFORE UPDATE trigger fired during the copy's UPDATE, it would
// become 'alterada', so "<null>" in the checks shows the trigger was paused.
const std::string kRows =
    "INSERT INTO CLIENTES VALUES (1, 'Ana', 'Rio');\n"
    "INSERT INTO CLIENTES VALUES (2, 'Bruno', NULL);\n"
    "INSERT INTO CLIENTES VALUES (3, NULL, 'Belo Horizonte');\n";

std::vector<Case> Cases() {
  std::vector<Case> v;
  // The values, at most five characters, fit VARCHAR(20). NOME ends at length 20 in place 1, and
  // the view and index survive. InScript fixes the order: trigger off, add, copy, trigger back on,
  // then drop and rename.
  v.push_back(
      {"NarrowedVarcharKeepsItsRows",
       Clientes("VARCHAR(20)"),
       Clientes("VARCHAR(40)") + kRows,
       true,
       true,
       {{"SELECT ID, NOME, CIDADE FROM CLIENTES ORDER BY ID",
         "1|Ana|Rio;2|Bruno|<null>;3|<null>|Belo Horizonte"},
        {ColumnShape("CLIENTES", "NOME"), "37|20|0|0|plain|1"},
        {"SELECT COUNT(*) FROM V_NOMES", "3"},
        {kTriggerActive, "0"},
        {"SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_CLIENTES_NOME'", "1"}},
       {"ALTER TRIGGER T_CLIENTES_BU INACTIVE", "ALTER TABLE CLIENTES ADD IBCTEMP VARCHAR(20)",
        "UPDATE CLIENTES SET IBCTEMP = NOME", "ALTER TRIGGER T_CLIENTES_BU ACTIVE",
        "ALTER TABLE CLIENTES DROP NOME", "ALTER TABLE CLIENTES ALTER IBCTEMP TO NOME"}});
  // The added value is 28 characters, more than 20, so the copy fails. NOME keeps length 40, no
  // IBCTEMP column remains, and the trigger is active again. The difference stays, so nothing
  // converges.
  v.push_back({"NarrowingStopsWhenAValueDoesNotFit",
               Clientes("VARCHAR(20)"),
               Clientes("VARCHAR(40)") + kRows +
                   "INSERT INTO CLIENTES VALUES (4, 'Maria da Conceicao Aparecida', 'Natal');\n",
               false,
               false,
               {{"SELECT ID, NOME FROM CLIENTES WHERE ID IN (1, 4) ORDER BY ID",
                 "1|Ana;4|Maria da Conceicao Aparecida"},
                {ColumnShape("CLIENTES", "NOME"), "37|40|0|0|plain|1"},
                {"SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'IBCTEMP'", "0"},
                {"SELECT COUNT(*) FROM V_NOMES", "4"},
                {"SELECT CIDADE FROM CLIENTES WHERE ID = 4", "Natal"},
                {kTriggerActive, "0"}},
               {"UPDATE CLIENTES SET IBCTEMP = NOME"}});
  // A gains NOT NULL, B loses it and C's default changes. All three are done by DDL, and the
  // stored 5 in C is untouched.
  v.push_back({"NullabilityBothWaysAndDefault",
               "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) NOT NULL, B VARCHAR(10),\n"
               "  C INTEGER DEFAULT 1);\n",
               "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10), B VARCHAR(10) NOT NULL,\n"
               "  C INTEGER DEFAULT 0);\n"
               "INSERT INTO T VALUES (1, 'a', 'b', 5);\n",
               true,
               true,
               {{"SELECT ID, A, B, C FROM T", "1|a|b|5"},
                {ColumnShape("T", "A"), "37|10|0|1|plain|1"},
                {ColumnShape("T", "B"), "37|10|0|0|plain|2"}},
               {"ALTER TABLE T ALTER A SET NOT NULL", "ALTER TABLE T ALTER B DROP NOT NULL",
                "ALTER TABLE T ALTER COLUMN C SET DEFAULT 1"}});
  // Row 1 holds a NULL in A, so the server refuses SET NOT NULL and A keeps a null flag of 0.
  v.push_back({"NotNullRefusedWhileNullsArePresent",
               "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10) NOT NULL);\n",
               "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10));\n"
               "INSERT INTO T VALUES (1, NULL);\n",
               false,
               false,
               {{"SELECT ID, A FROM T", "1|<null>"}, {ColumnShape("T", "A"), "37|10|0|0|plain|1"}},
               {"ALTER TABLE T ALTER A SET NOT NULL"}});
  const std::string domains =
      "CREATE DOMAIN D_CURTO AS VARCHAR(20);\n"
      "CREATE DOMAIN D_LONGO AS VARCHAR(40);\n";
  // A widens from D_CURTO to D_LONGO by ALTER TYPE. B narrows from 40 to 20, so it is rebuilt as
  // VARCHAR(20) and then typed by D_CURTO. C joins D_LONGO from VARCHAR(10).
  v.push_back(
      {"DomainSwapsAndAColumnJoiningADomain",
       domains + "CREATE TABLE T (ID INTEGER NOT NULL, A D_LONGO, B D_CURTO, C D_LONGO);\n",
       domains + "CREATE TABLE T (ID INTEGER NOT NULL, A D_CURTO, B D_LONGO, C VARCHAR(10));\n"
                 "INSERT INTO T VALUES (1, 'a', 'b', 'c');\n",
       true,
       true,
       {{"SELECT ID, A, B, C FROM T", "1|a|b|c"},
        {ColumnShape("T", "A"), "37|40|0|0|D_LONGO|1"},
        {ColumnShape("T", "B"), "37|20|0|0|D_CURTO|2"},
        {ColumnShape("T", "C"), "37|40|0|0|D_LONGO|3"}},
       {"ALTER TABLE T ALTER COLUMN A TYPE D_LONGO", "ALTER TABLE T ADD IBCTEMP VARCHAR(20)",
        "ALTER TABLE T ALTER COLUMN B TYPE D_CURTO", "ALTER TABLE T ALTER COLUMN C TYPE D_LONGO"}});
  // A leaves D_LONGO (40) for VARCHAR(30), which is narrower, so it is rebuilt. NOT NULL is set
  // again afterwards, giving a null flag of 1.
  v.push_back({"ColumnLeavingItsDomain",
               domains + "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(30) NOT NULL);\n",
               domains + "CREATE TABLE T (ID INTEGER NOT NULL, A D_LONGO NOT NULL);\n"
                         "INSERT INTO T VALUES (1, 'a');\n",
               true,
               true,
               {{"SELECT ID, A FROM T", "1|a"}, {ColumnShape("T", "A"), "37|30|0|1|plain|1"}},
               {"ALTER TABLE T ADD IBCTEMP VARCHAR(30)", "ALTER TABLE T ALTER A SET NOT NULL"}});
  // The sub-type change needs a rebuild, and POSITION 2 puts OBS back at place 1: ALTER POSITION
  // counts from 1 while ColumnShape counts from 0.
  v.push_back(
      {"BlobSubTypeChange",
       "CREATE TABLE T (ID INTEGER NOT NULL, OBS BLOB SUB_TYPE 1, FIM INTEGER);\n",
       "CREATE TABLE T (ID INTEGER NOT NULL, OBS BLOB SUB_TYPE 0, FIM INTEGER);\n"
       "INSERT INTO T VALUES (1, 'texto guardado', 9);\n",
       true,
       true,
       {{"SELECT ID, CAST(OBS AS VARCHAR(40)), FIM FROM T", "1|texto guardado|9"},
        {ColumnShape("T", "OBS"), "261|0|1|0|plain|1"}},
       {"ALTER TABLE T ADD IBCTEMP BLOB SUB_TYPE 1", "ALTER TABLE T ALTER COLUMN OBS POSITION 2"}});
  // Only the domain's nullability changes, which is checked on the domain's own RDB$FIELDS row.
  v.push_back(
      {"DomainNullability",
       "CREATE DOMAIN D_NOME AS VARCHAR(20) NOT NULL;\n"
       "CREATE TABLE T (ID INTEGER NOT NULL, A D_NOME);\n",
       "CREATE DOMAIN D_NOME AS VARCHAR(20);\n"
       "CREATE TABLE T (ID INTEGER NOT NULL, A D_NOME);\n"
       "INSERT INTO T VALUES (1, 'a');\n",
       true,
       true,
       {{"SELECT ID, A FROM T", "1|a"},
        {"SELECT COALESCE(RDB$NULL_FLAG, 0) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_NOME'", "1"}},
       {"ALTER DOMAIN D_NOME SET NOT NULL"}});
  // The view reads COUNT 2 and SUM 10.5 + 4.5 = 15.00. InScript looks for the stub body that lets
  // the view be created before the real procedure body.
  v.push_back({"NewSelectableProcedureUsedByANewView",
               "CREATE TABLE PEDIDOS (ID INTEGER NOT NULL, TOTAL NUMERIC(15,2));\n"
               // A new exception: the procedure is created empty before the view.
               "CREATE EXCEPTION E_NEG 'negativo';\n"
               "SET TERM ^;\n"
               "CREATE PROCEDURE P_TOTAIS RETURNS (QTDE INTEGER, SOMA NUMERIC(15,2)) AS\n"
               "BEGIN\n"
               "  SELECT COUNT(*), SUM(TOTAL) FROM PEDIDOS INTO :QTDE, :SOMA;\n"
               "  IF (SOMA < 0) THEN EXCEPTION E_NEG;\n"
               "  SUSPEND;\n"
               "END^\n"
               "SET TERM ;^\n"
               "CREATE VIEW V_TOTAIS (QTDE, SOMA) AS SELECT QTDE, SOMA FROM P_TOTAIS;\n",
               "CREATE TABLE PEDIDOS (ID INTEGER NOT NULL, TOTAL NUMERIC(15,2));\n"
               "INSERT INTO PEDIDOS VALUES (1, 10.5);\n"
               "INSERT INTO PEDIDOS VALUES (2, 4.5);\n",
               true,
               true,
               {{"SELECT QTDE, SOMA FROM V_TOTAIS", "2|15.00"}},
               {" BEGIN EXIT; SUSPEND; END"}});
  return v;
}

class ColumnChangeOds12 : public ::testing::TestWithParam<Case> {};

// Each case builds real master and target databases, upgrades the target once, checks its rows and
// catalog, then compares again to see what is left.
TEST_P(ColumnChangeOds12, ScriptRunsAndKeepsTheRows) {
  const Case& c = GetParam();
  TempDatabase masterDb, targetDb;
  masterDb.execute(c.Master);
  targetDb.execute(c.Target);
  // Both files are detached before the harness connections open them.
  masterDb.detach();
  targetDb.detach();

  // exec and cmp live only in this block, so they are gone before the checks query the target and
  // before a second pair does the re-comparison.
  Upgrade up(masterDb.path(), targetDb.path());
  {
    TIBSQLExec exec;
    TDBComparer cmp;
    const auto changes = up.compare(exec, cmp, true);
    // The ODS comes from the target as extracted. The case means nothing on an older ODS, so the
    // test stops there.
    ASSERT_GE(up.target.objs().IBServerOptions.DatabaseOptions.ODSMajorVersion, 12);
    ASSERT_FALSE(changes.empty());
    // No change statement may update RDB$FIELDS directly, since an ODS 12 target refuses
    // system-table updates.
    for (const TStatement* s : changes)
      EXPECT_EQ(s->Text().find("RDB$FIELDS SET"), std::string::npos) << s->Text();
    for (const auto& piece : c.InScript)
      EXPECT_NE(up.script.find(piece), std::string::npos) << piece << "\n" << up.script;
    std::string errors;
    for (const auto& e : up.errors) errors += e + "\n";
    // For failing cases only executed is checked. Their errors are expected and are not tested
    // here.
    EXPECT_EQ(up.executed, c.Succeeds) << errors << up.script;
    if (c.Succeeds) {
      EXPECT_TRUE(up.errors.empty()) << errors;
    }
  }
  // Checks run even after a failed script, which is how the failing cases show that their rows
  // survived.
  for (const Check& k : c.Checks) EXPECT_EQ(up.query(k.Sql), k.Expected) << k.Sql;

  // A second comparison without Run. An empty result must match Converges: the failing cases keep
  // their difference and must leave something to change.
  TIBSQLExec exec;
  TDBComparer cmp;
  const auto left = up.compare(exec, cmp, false);
  std::string leftText;
  for (const TStatement* s : left) leftText += s->Text() + "\n";
  EXPECT_EQ(left.empty(), c.Converges) << leftText;
}

// Each Case's Name becomes the test name, so names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnChangeOds12, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A failed copy reports the steps it stopped, each as an error with its own log line.
TEST(ColumnChangeOds12Report, SkippedStepsAreReported) {
  TempDatabase masterDb, targetDb;
  // The stored value has 10 characters and the master allows 5, so the copy is bound to fail.
  masterDb.execute("CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(5));\n");
  targetDb.execute(
      "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10));\n"
      "INSERT INTO T VALUES (1, 'abcdefghij');\n");
  masterDb.detach();
  targetDb.detach();
  Upgrade up(masterDb.path(), targetDb.path());
  TIBSQLExec exec;
  TDBComparer cmp;
  up.compare(exec, cmp, true);
  EXPECT_FALSE(up.executed);
  // The drop and the rename carry the same label, so both report this same text.
  const std::vector<std::string> skipped = {
      "Not executed because the previous statement failed: T (A): alter"};
  // The copy's own failure, then one skip error each for the commit, the drop and the rename.
  ASSERT_EQ(up.errors.size(), 4u) << "the copy, its commit, the drop and the rename";
  EXPECT_NE(up.errors[0].find("truncation"), std::string::npos) << up.errors[0];
  EXPECT_EQ(up.errors[1], "Not executed because the previous statement failed: COMMIT WORK");
  EXPECT_EQ(up.errors[2], skipped[0]);
  EXPECT_EQ(up.errors[3], skipped[0]);
  // Only the drop and the rename log a skip line with the step label. The commit's skip is
  // reported only as an error.
  EXPECT_EQ(std::count(up.log.begin(), up.log.end(),
                       "< Skipping statement, the previous one failed >: T (A): alter"),
            2);
  // The final log line counts all four errors, skipped steps included.
  EXPECT_EQ(up.log.back(), "< Script executed: 4 errors... >");
  // The original column still holds the full 10-character value after the failed run.
  EXPECT_EQ(up.query("SELECT A FROM T"), "abcdefghij");
}

}  // namespace
