/*
 * Tests the table statement texts and the table phases. Each test builds master and target tables
 * through the fixture's Pair and calls Prepare to link them. It then runs phases such as
 * CreateTables, DropTables, AlterTables, AddMissingFields or UpdatePositions and compares the
 * collected texts, statement kinds and flags. Some tests run an earlier phase first or clear the
 * executor between phases, because each phase reads the existence flags that earlier ones leave.
 */
#include <gtest/gtest.h>

#include "engine/kinds/viw_data.h"
#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

using Texts = std::vector<std::string>;

// Covers plain, external, global temporary, empty and computed-column tables, plus the drop text.
TEST(TableText, CreateStatementForms) {
  Pair p;
  TTblData* plain = p.M.Table(
      "CLIENTES", {Col("ID", FldType::Integer, 0, 0, 0, false), Col("NOME", FldType::VarChar, 40)});
  EXPECT_EQ(plain->GetCreateSQL(),
            "CREATE TABLE CLIENTES(ID INTEGER NOT NULL,\r\nNOME VARCHAR(40))");
  EXPECT_EQ(plain->GetDropSQL(), "DROP TABLE CLIENTES");

  TTblData* ext = p.M.Table("IMPORTA", {Col("LINHA", FldType::Char, 80)});
  // The quote in the path is doubled in the written text.
  ext->ExternalFile = "C:\\dados\\o'brien.txt";
  EXPECT_EQ(ext->GetCreateSQL(),
            "CREATE TABLE IMPORTA\r\nEXTERNAL FILE 'C:\\dados\\o''brien.txt'\r\n(LINHA CHAR(80))");

  // A lower-case name is quoted. CommitAction 1 writes DELETE ROWS and CommitAction 2 writes
  // PRESERVE ROWS.
  TTblData* gtt = p.M.Table("tmp", {Col("A")});
  gtt->GlobalTemporary = true;
  gtt->CommitAction = 1;
  EXPECT_EQ(gtt->GetCreateSQL(),
            "CREATE GLOBAL TEMPORARY TABLE \"tmp\"(A INTEGER)\r\n ON COMMIT DELETE ROWS");
  gtt->CommitAction = 2;
  EXPECT_EQ(gtt->GetCreateSQL(),
            "CREATE GLOBAL TEMPORARY TABLE \"tmp\"(A INTEGER)\r\n ON COMMIT PRESERVE ROWS");

  // A table without columns gets no column list at all.
  TTblData* empty = p.M.Table("VAZIA", {});
  EXPECT_EQ(empty->GetCreateSQL(), "CREATE TABLE VAZIA");

  TTblData* calc =
      p.M.Table("CALC", {Col("A"), Col("B", FldType::Integer, 0, 0, 0, true, "", "", "(A * 2)")});
  // OmitComputed leaves computed columns out of the create text.
  calc->OmitComputed = true;
  EXPECT_EQ(calc->GetCreateSQL(), "CREATE TABLE CALC(A INTEGER)");
  calc->OmitComputed = false;
  EXPECT_EQ(calc->GetCreateSQL(), "CREATE TABLE CALC(A INTEGER,\r\nB COMPUTED BY (A * 2))");
  // Only computed columns: the list is left out rather than cutting into the name.
  TTblData* onlyCalc =
      p.M.Table("SO_CALC", {Col("B", FldType::Integer, 0, 0, 0, true, "", "", "(1)")});
  onlyCalc->OmitComputed = true;
  EXPECT_EQ(onlyCalc->GetCreateSQL(), "CREATE TABLE SO_CALC");
}

// Seven statements: the header, CREATE TABLE with only A, a blank, a separate ADD for the computed
// B, the table and column descriptions, and a closing blank.
TEST(TableSteps, NewTableGetsPlainColumnsFirstThenComputed) {
  Pair p;
  TTblData* m =
      p.M.Table("T", {Col("A"), Col("B", FldType::Integer, 0, 0, 0, true, "", "", "(A * 2)")});
  m->Description = "Tabela";
  m->Column(0)->Description = "coluna a";
  p.Prepare();
  CreateTables(p.Ctx());
  const Texts t = p.Texts();
  ASSERT_EQ(t.size(), 7u) << ::testing::PrintToString(t);
  EXPECT_EQ(t[0], "/* Create Table... */");
  EXPECT_EQ(t[1], "CREATE TABLE T(A INTEGER)");
  EXPECT_EQ(t[2], "");
  EXPECT_EQ(t[3], "ALTER TABLE T ADD B COMPUTED BY (A * 2)");
  EXPECT_EQ(p.At(4).StmtKind, skDescription);
  EXPECT_EQ(p.At(4).ObjType, otTable);
  EXPECT_EQ(p.At(5).StmtKind, skDescription);
  EXPECT_EQ(p.At(5).ObjType, otColumn);
  EXPECT_EQ(t[6], "");
  EXPECT_EQ(p.At(1).Action, saCreate);
  EXPECT_EQ(p.At(1).ObjType, otTable);
  // B is added after the create, so the table is flagged for the position step, and OmitComputed
  // is back to false afterwards.
  EXPECT_TRUE(m->PositionsChanged);
  EXPECT_FALSE(m->OmitComputed);
}

// A new table's new primary key goes into its CREATE TABLE when the statement can carry it;
// otherwise the key keeps its own statement in the constraint phase.
TEST(TableSteps, NewTableCarriesItsPrimaryKeyWhenItCan) {
  struct Case {
    const char* What;
    bool External;
    bool ComputedKey;
    bool PairedKey;  // the target has a key of that name (on another table)
    bool CompareKeys;
    std::string IndexName;
    std::string KeyName;
    std::string Create;  // empty: the key is not carried
  };
  const std::string plain = "CREATE TABLE T(ID INTEGER NOT NULL,\r\nA INTEGER";
  // The first three cases carry the key in their three forms. An external table, a key on a
  // computed column and not comparing keys each leave it out.
  const Case cases[] = {
      {"named key", false, false, false, true, "", "PK_T",
       plain + ",\r\nCONSTRAINT PK_T PRIMARY KEY (ID))"},
      {"unnamed key", false, false, false, true, "", "", plain + ",\r\nPRIMARY KEY (ID))"},
      {"key on a named index", false, false, false, true, "IX_T_ID", "PK_T",
       plain + ",\r\nCONSTRAINT PK_T PRIMARY KEY (ID)\r\nUSING INDEX IX_T_ID)"},
      {"external table", true, false, false, true, "", "PK_T", ""},
      {"key on a computed column", false, true, false, true, "", "PK_T", ""},
      {"keys not compared", false, false, false, false, "", "PK_T", ""},
      // dropped from the other table first, so the new table carries it
      {"key name held by the target", false, false, true, true, "", "PK_T",
       plain + ",\r\nCONSTRAINT PK_T PRIMARY KEY (ID))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Pair p;
    TTblData* m = p.M.Table("T", {Col("ID", FldType::Integer, 0, 0, 0, false), Col("A")});
    if (c.External) m->ExternalFile = "t.dat";
    if (c.ComputedKey) m->Column(1)->BodySQL = "(ID + 1)";
    TCtrData* key = p.M.Constraint(CtrType::PrimaryKey, c.KeyName, "T",
                                   {c.ComputedKey ? "A" : "ID"});
    key->IndexName = c.IndexName;
    if (c.PairedKey) {
      p.T.Table("OUTRA", {Col("ID", FldType::Integer, 0, 0, 0, false)});
      p.T.Constraint(CtrType::PrimaryKey, c.KeyName, "OUTRA", {"ID"});
    }
    p.Prepare();
    TCmpObjSetType kinds = TCmpObjSetType::All();
    if (!c.CompareKeys) kinds.Exclude(coPrimaryKey);
    // DropConstraints runs before CreateTables; its statements are then cleared so that only the
    // create phase's output is checked.
    DropConstraints(p.Ctx(kinds));
    p.Exec.Clear();
    CreateTables(p.Ctx(kinds));
    const Texts ddl = p.Ddl();
    ASSERT_FALSE(ddl.empty());
    if (!c.Create.empty()) {
      EXPECT_EQ(ddl[0], c.Create);
    }
    // The key's existence flag shows whether the table carried it.
    EXPECT_EQ(key->GetExists(), !c.Create.empty());
    EXPECT_EQ(ddl[0].find("PRIMARY KEY") != std::string::npos, !c.Create.empty());

    // The constraint phase adds the key only when the table did not carry it.
    p.Exec.Clear();
    CreateConstraints(p.Ctx(kinds));
    // Example: for the external table the key is not carried while keys are compared, so the
    // constraint phase writes one statement; with keys not compared it writes none.
    const bool own = c.Create.empty() && c.CompareKeys;
    EXPECT_EQ(p.Ddl().size(), own ? 1u : 0u) << ::testing::PrintToString(p.Texts());
  }
}

// B's computed expression depends on D_LATER, which does not exist. So only A goes into the
// create, and B stays marked as missing.
TEST(TableSteps, ComputedColumnWaitsForAMissingPrerequisite) {
  Pair p;
  TTblData* m =
      p.M.Table("T", {Col("A"), Col("B", FldType::Integer, 0, 0, 0, true, "", "", "(F_CALC(A))")});
  TDbObj* pending = p.M.Domain("D_LATER", Col("", FldType::Integer));
  AddDependency(&p.Master, m->Column(1), pending, -1, -1, "");
  p.Prepare();
  pending->SetExists(false);
  CreateTables(p.Ctx());
  EXPECT_EQ(p.Ddl(), Texts{"CREATE TABLE T(A INTEGER)"});
  EXPECT_FALSE(m->Column(1)->GetExists());
}

// N is plain and CALC is computed, so N is added first even though the master lists it last;
// CALC's expression uses N.
TEST(TableSteps, MissingColumnsAddedPlainFirst) {
  Pair p;
  TTblData* m =
      p.M.Table("T", {Col("A"), Col("CALC", FldType::Integer, 0, 0, 0, true, "", "", "(A + N)"),
                      Col("N", FldType::Numeric, 0, 15, 2, true, "0")});
  p.T.Table("T", {Col("A")});
  p.Prepare();
  AddMissingFields(p.Ctx());
  EXPECT_EQ(p.Texts(), (Texts{"ALTER TABLE T ADD N NUMERIC(15,2) DEFAULT 0",
                              "ALTER TABLE T ADD CALC COMPUTED BY (A + N)"}));
  // Each added-column statement names its table as parent.
  EXPECT_EQ(p.At(0).ParentName, "T");
  EXPECT_EQ(p.At(0).ObjType, otColumn);
  EXPECT_TRUE(m->PositionsChanged);
}

// The index and unique constraint on VELHA are dropped before the column, each after a RECONNECT,
// and the master's table is flagged for the position step.
TEST(TableSteps, ObsoleteColumnDroppedAfterItsDependents) {
  Pair p;
  TTblData* mt = p.M.Table("T", {Col("A")});
  TTblData* tt = p.T.Table("T", {Col("A"), Col("VELHA")});
  TIdxData* ix = p.T.Index("IX_VELHA", "T", {"VELHA"});
  TCtrData* uq = p.T.Constraint(CtrType::Unique, "UQ_VELHA", "T", {"VELHA"});
  AddDependency(&p.Target, ix, tt->Column(1), -1, -1, "");
  AddDependency(&p.Target, uq, tt->Column(1), -1, -1, "");
  p.Prepare();
  DropTables(p.Ctx());
  EXPECT_EQ(p.Texts(),
            (Texts{"/* Drop table-fields... */", "RECONNECT", "DROP INDEX IX_VELHA", "RECONNECT",
                   "ALTER TABLE T DROP CONSTRAINT UQ_VELHA", "ALTER TABLE T DROP VELHA", ""}));
  EXPECT_TRUE(mt->PositionsChanged);
  EXPECT_FALSE(tt->Column(1)->GetExists());
}

// Only VELHA lacks a master counterpart. Its index and primary key are dropped before the table,
// and the table and its columns end up not existing.
TEST(TableSteps, ObsoleteTableDroppedWithItsIndicesAndConstraints) {
  Pair p;
  p.M.Table("FICA", {Col("A")});
  p.T.Table("FICA", {Col("A")});
  TTblData* old = p.T.Table("VELHA", {Col("A"), Col("B")});
  p.T.Index("IX_VELHA_B", "VELHA", {"B"});
  TCtrData* pk = p.T.Constraint(CtrType::PrimaryKey, "PK_VELHA", "VELHA", {"A"});
  AddDependency(&p.Target, pk, old, -1, -1, "");
  p.Prepare();
  DropTables(p.Ctx());
  EXPECT_EQ(
      p.Texts(),
      (Texts{"RECONNECT", "/* Drop tables... */", "RECONNECT", "DROP INDEX IX_VELHA_B", "RECONNECT",
             "ALTER TABLE VELHA DROP CONSTRAINT PK_VELHA", "DROP TABLE VELHA", ""}));
  EXPECT_FALSE(old->GetExists());
  EXPECT_FALSE(old->Column(0)->GetExists());
}

// DoDrop on a target table paired with a master table writes nothing and leaves the table
// existing.
TEST(TableSteps, TableTheMasterHasIsNeverDropped) {
  Pair p;
  p.M.Table("T", {Col("A")});
  TTblData* t = p.T.Table("T", {Col("A")});
  p.Prepare();
  t->DoDrop();
  EXPECT_TRUE(p.Texts().empty());
  EXPECT_TRUE(t->GetExists());
}

// Firebird moves columns with one ALTER COLUMN POSITION, while the old server version gets a
// direct field-position update for each moved column. With the option off nothing is written and
// the flag is not checked.
TEST(TableSteps, ReorderedColumnsGetPositionStatements) {
  struct Row {
    const char* Label;
    TIBSQLServerVersionType Version;
    bool UpdatePositions;
    Texts Expected;
  };
  const std::vector<Row> rows = {
      // Moving B first puts A second as well: one statement.
      {"Firebird", st_FireBird_2x, true, {"ALTER TABLE T ALTER COLUMN B POSITION 1"}},
      {"old server",
       st_InterBase_5x,
       true,
       {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 1\r\n WHERE RDB$RELATION_NAME = "
        "'T' AND RDB$FIELD_NAME = 'B'",
        "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 2\r\n WHERE RDB$RELATION_NAME = "
        "'T' AND RDB$FIELD_NAME = 'A'"}},
      {"option off", st_FireBird_2x, false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Label);
    Pair p;
    p.Version = r.Version;
    p.Options.UpdateFieldPosition = r.UpdatePositions;
    TTblData* m = p.M.Table("T", {Col("B"), Col("A")});
    p.T.Table("T", {Col("A"), Col("B")});
    p.Prepare();
    AlterTables(p.Ctx());
    EXPECT_TRUE(m->PositionsChanged);
    UpdatePositions(p.Ctx());
    EXPECT_EQ(p.Texts(), r.Expected);
    if (!r.Expected.empty()) {
      EXPECT_EQ(p.At(0).ObjType, otColumn);
      EXPECT_EQ(p.At(0).Action, saAlter);
      EXPECT_EQ(p.At(0).ParentName, "T");
      // Writing the positions clears the flag.
      EXPECT_FALSE(m->PositionsChanged);
    }
  }
}

// The position statements follow the order the script's own statements leave: the server
// puts an added column last, a rebuilt one (added under a scratch name, renamed) last too, and
// closes the gap of a dropped one. Only the columns out of place then are moved; a script the
// order cannot be followed through moves every column.
TEST(TableSteps, PositionStatementsOnlyForColumnsOutOfPlace) {
  struct Step {
    std::uint8_t Action;
    const char* Column;
    bool Rebuild = false;
  };
  struct Case {
    const char* What;
    std::vector<std::string> Master, Target;
    std::vector<Step> Script;
    Texts Expected;
  };
  // Builds the expected Firebird position statement for column C at position N.
  const auto pos = [](const char* C, int N) {
    return std::string("ALTER TABLE T ALTER COLUMN ") + C + " POSITION " + std::to_string(N);
  };
  // Example, "added inside": the target A, B, C gets X appended as A, B, C, X, and the master
  // wants A, X, B, C, so X moves to 2 and B and C follow by themselves. In "a column the script
  // never adds" X never reaches the target, so every column is moved.
  const std::vector<Case> cases = {
      {"added last, as in the master", {"A", "B", "N"}, {"A", "B"}, {{saCreate, "N"}}, {}},
      {"added inside", {"A", "X", "B", "C"}, {"A", "B", "C"}, {{saCreate, "X"}}, {pos("X", 2)}},
      {"dropped inside", {"A", "C"}, {"A", "B", "C"}, {{saDrop, "B"}}, {}},
      {"added and dropped", {"A", "X", "B"}, {"A", "OLD", "B"},
       {{saCreate, "X"}, {saDrop, "OLD"}}, {pos("X", 2)}},
      {"rebuilt inside", {"A", "B", "C"}, {"A", "B", "C"}, {{saAlter, "B", true}}, {pos("B", 2)}},
      {"rebuilt last", {"A", "B", "C"}, {"A", "B", "C"}, {{saAlter, "C", true}}, {}},
      {"moved to the front", {"C", "A", "B"}, {"A", "B", "C"}, {}, {pos("C", 1)}},
      {"a column the script never adds", {"A", "X", "B"}, {"A", "B"}, {},
       {pos("A", 1), pos("X", 2), pos("B", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Pair p;
    std::vector<Col> mc, tc;
    for (const auto& n : c.Master) mc.emplace_back(n);
    for (const auto& n : c.Target) tc.emplace_back(n);
    TTblData* m = p.M.Table("T", mc);
    p.T.Table("T", tc);
    p.Prepare();
    for (const Step& s : c.Script) {
      // Each step is recorded as a column statement on T with its action and column name, and the
      // rebuild flag marks a rebuilt column; the text itself is never compared.
      TStatement* st = p.Exec.AddStatement(std::string("ALTER TABLE T -- ") + s.Column,
                                           skStatement, "", "T", s.Action, otColumn, s.Column);
      st->StartsRebuild = s.Rebuild;
    }
    // Only statements added after this count are compared, which leaves the script steps out.
    const size_t before = p.Exec.Statements.size();
    // The flag is set directly instead of through AlterTables.
    m->SetPositionsChanged(true);
    UpdatePositions(p.Ctx());
    Texts written;
    for (size_t i = before; i < p.Exec.Statements.size(); ++i)
      written.push_back(Join(p.Exec.Statements[i]->Lines));
    EXPECT_EQ(written, c.Expected);
  }
}

// With the same column order on both sides, AlterTables does not flag the table and no position
// statement is written.
TEST(TableSteps, SameOrderLeavesPositionsAlone) {
  Pair p;
  TTblData* m = p.M.Table("T", {Col("A"), Col("B")});
  p.T.Table("T", {Col("A"), Col("B")});
  p.Prepare();
  AlterTables(p.Ctx());
  UpdatePositions(p.Ctx());
  EXPECT_FALSE(m->PositionsChanged);
  EXPECT_TRUE(p.Texts().empty());
}

// A table that turns global temporary is dropped and created again rather than altered.
TEST(TableSteps, TableTurnedGlobalTemporaryIsReplaced) {
  Pair p;
  TTblData* m = p.M.Table("T", {Col("A")});
  m->GlobalTemporary = true;
  m->CommitAction = 2;
  p.T.Table("T", {Col("A")});
  p.Prepare();
  AlterTables(p.Ctx());
  EXPECT_EQ(p.Texts(),
            (Texts{"DROP TABLE T",
                   "CREATE GLOBAL TEMPORARY TABLE T(A INTEGER)\r\n ON COMMIT PRESERVE ROWS"}));
  EXPECT_EQ(p.At(0).Action, saDrop);
  EXPECT_EQ(p.At(1).Action, saCreate);
}

// Views that read a changed column are marked for recreation on both sides, though only the master
// records the dependency.
TEST(TableSteps, ColumnChangeMarksViewsOfTheTableForRecreation) {
  Pair p;
  TTblData* m = p.M.Table("T", {Col("C", FldType::VarChar, 40)});
  p.T.Table("T", {Col("C", FldType::VarChar, 20)});
  auto mv = std::make_unique<TViwData>(&p.Master);
  mv->Name = "V";
  mv->BodySQL = "SELECT C FROM T";
  auto* masterView = static_cast<TViwData*>(p.Master.AddObject(std::move(mv)));
  auto tv = std::make_unique<TViwData>(&p.Target);
  tv->Name = "V";
  tv->BodySQL = "SELECT C FROM T";
  auto* targetView = static_cast<TViwData*>(p.Target.AddObject(std::move(tv)));
  AddDependency(&p.Master, masterView, m, -1, -1, "");
  p.Prepare();
  p.SetOptions(true, false);
  // After linking, the target column is made 60 characters long, so the master's 40 no longer
  // matches. SetOptions above allows data type conversion.
  TFldData* tc = static_cast<TTblData*>(m->Counterpart)->Column(0);
  tc->CharLength = 60;
  tc->ByteLength = 60;
  AlterTables(p.Ctx());
  EXPECT_TRUE(masterView->MustRecreate);
  EXPECT_TRUE(targetView->MustRecreate);
}
