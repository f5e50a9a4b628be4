/*
 * Checks index scripting on the table fixture's pair: the create forms for plain, unique
 * descending and computed indexes, and the phases that create, drop and alter indexes. A changed
 * definition is dropped and created again after a RECONNECT, while a change of activity alone uses
 * ALTER INDEX. An index that depends on a column changed by the table phase is dropped ahead of
 * the column change and created after it.
 */
#include <gtest/gtest.h>

#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

using Texts = std::vector<std::string>;

TEST(IndexText, CreateForms) {
  Pair p;
  // Column names not all upper case are double-quoted, as cidade is; the index and table names
  // here are upper case and stay bare.
  TIdxData* plain = p.M.Index("IX_NOME", "CLIENTES", {"NOME", "cidade"});
  EXPECT_EQ(plain->GetCreateSQL(), "CREATE INDEX IX_NOME ON CLIENTES(NOME, \"cidade\")");
  EXPECT_EQ(plain->GetDropSQL(), "DROP INDEX IX_NOME");
  TIdxData* ud = p.M.Index("IX_UD", "T", {"A"});
  ud->Unique = true;
  ud->Descending = true;
  EXPECT_EQ(ud->GetCreateSQL(), "CREATE UNIQUE DESC INDEX IX_UD ON T(A)");
  // An empty column list with BodySQL set gives the COMPUTED BY form, the body pasted as it stands
  // right after BY.
  TIdxData* expr = p.M.Index("IX_EXPR", "T", {});
  expr->BodySQL = "(UPPER(NOME))";
  EXPECT_EQ(expr->GetCreateSQL(), "CREATE INDEX IX_EXPR ON T COMPUTED BY(UPPER(NOME))");
}

TEST(IndexSteps, ChangedIndexDroppedAndCreatedAgain) {
  Pair p;
  p.M.Index("IX_A", "T", {"A", "B"});
  p.T.Index("IX_A", "T", {"A"});
  p.M.Index("IX_SAME", "T", {"C"});
  p.T.Index("IX_SAME", "T", {"C"});
  p.Prepare();
  CreateIndices(p.Ctx());
  AlterIndices(p.Ctx());
  // IX_SAME matches and gives nothing, and CreateIndices adds nothing since both indexes already
  // exist in the target, so all five texts come from AlterIndices.
  EXPECT_EQ(p.Texts(), (Texts{"/* Alter index (Drop, Create)... */", "RECONNECT", "DROP INDEX IX_A",
                              "CREATE INDEX IX_A ON T(A, B)", ""}));
  EXPECT_EQ(p.At(2).Action, saDrop);
  EXPECT_EQ(p.At(2).ObjType, otIndex);
  EXPECT_EQ(p.At(3).Action, saCreate);
}

TEST(IndexSteps, ActivityOnlySwitchedWithAlterIndex) {
  for (bool masterActive : {true, false}) {
    SCOPED_TRACE(masterActive);
    Pair p;
    p.M.Index("IX_A", "T", {"A"})->Active = masterActive;
    TIdxData* t = p.T.Index("IX_A", "T", {"A"});
    t->Active = !masterActive;
    p.Prepare();
    AlterIndices(p.Ctx());
    // Only the activity differs, so there is no RECONNECT or drop, just one ALTER INDEX, and the
    // target index's Active flag is set to the master's value.
    EXPECT_EQ(p.Texts(),
              (Texts{"/* Alter index (Drop, Create)... */",
                     masterActive ? "ALTER INDEX IX_A ACTIVE" : "ALTER INDEX IX_A INACTIVE", ""}));
    EXPECT_EQ(p.At(1).Action, saAlter);
    EXPECT_EQ(t->Active, masterActive);
  }
}

TEST(IndexSteps, ChangedInactiveIndexStaysInactive) {
  Pair p;
  p.M.Index("IX_A", "T", {"A", "B"})->Active = false;
  p.T.Index("IX_A", "T", {"A"})->Active = false;
  p.Prepare();
  AlterIndices(p.Ctx());
  // The create alone does not carry the inactive state, so a changed inactive index is followed by
  // ALTER INDEX ... INACTIVE after its create.
  EXPECT_EQ(p.Ddl(), (Texts{"RECONNECT", "DROP INDEX IX_A", "CREATE INDEX IX_A ON T(A, B)",
                            "ALTER INDEX IX_A INACTIVE"}));
}

TEST(IndexSteps, NewIndicesCreatedObsoleteDropped) {
  Pair p;
  TIdxData* fresh = p.M.Index("IX_NOVO", "T", {"A"});
  fresh->Active = false;
  fresh->Description = "novo";
  p.T.Index("IX_VELHO", "T", {"B"});
  p.Prepare();
  DropIndices(p.Ctx());
  CreateIndices(p.Ctx());
  const Texts t = p.Texts();
  // Nine entries: drop heading, RECONNECT, the drop and a blank, then create heading, the create,
  // the INACTIVE switch, the description of the new index and a closing blank.
  ASSERT_EQ(t.size(), 9u) << ::testing::PrintToString(t);
  EXPECT_EQ(t[0], "/* Drop Index... */");
  EXPECT_EQ(t[1], "RECONNECT");
  EXPECT_EQ(t[2], "DROP INDEX IX_VELHO");
  EXPECT_EQ(t[3], "");
  EXPECT_EQ(t[4], "/* Create index... */");
  EXPECT_EQ(t[5], "CREATE INDEX IX_NOVO ON T(A)");
  EXPECT_EQ(t[6], "ALTER INDEX IX_NOVO INACTIVE");
  EXPECT_EQ(p.At(7).StmtKind, skDescription);
  EXPECT_EQ(t[8], "");
}

TEST(IndexSteps, IndexDroppedWithItsColumnIsCreatedAgain) {
  Pair p;
  p.M.Table("T", {Col("A", FldType::VarChar, 40)});
  TTblData* tt = p.T.Table("T", {Col("A", FldType::VarChar, 20)});
  p.M.Index("IX_A", "T", {"A"});
  TIdxData* ti = p.T.Index("IX_A", "T", {"A"});
  // The dependency ties the target index to its column A, so widening A from 20 to 40 in
  // AlterTables drops the index first and CreateIndices builds it again afterwards.
  AddDependency(&p.Target, ti, tt->Column(0), -1, -1, "");
  p.Prepare();
  AlterTables(p.Ctx());
  CreateIndices(p.Ctx());
  AlterIndices(p.Ctx());
  EXPECT_EQ(p.Ddl(),
            (Texts{"RECONNECT", "DROP INDEX IX_A", "ALTER TABLE T ALTER COLUMN A TYPE VARCHAR(40)",
                   "CREATE INDEX IX_A ON T(A)"}));
}
