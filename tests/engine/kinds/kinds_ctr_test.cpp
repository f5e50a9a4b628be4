/*
 * Tests of constraint text and of the constraint drop and create steps. ConstraintText builds one
 * TCtrData per row, sets the target ODS, and checks GetCreateSQL and GetDropSQL for keys, foreign
 * keys, checks and unnamed keys, then checks that SetCtrType sets Kind and how unnamed keys are
 * named. ConstraintSteps prepare a Pair and run DropConstraints before CreateConstraints, checking
 * that changed constraints and their dependent foreign keys are dropped in the first step and
 * added in the second. The last test shows that constraint kinds absent from the comparison set
 * are left untouched.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

using Texts = std::vector<std::string>;

// Ods goes into the target's database options before the constraint is built on the master side.
TEST(ConstraintText, ClausesOnATableOfCases) {
  struct Row {
    const char* Label;
    int Ods;  // target ODS major version
    std::function<void(TCtrData&)> Setup;
    std::string Create;
    std::string Drop;
  };
  const std::vector<Row> rows = {
      {"primary key", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::PrimaryKey);
         c.Name = "PK_T";
         // Lowercase "b" is double-quoted in the output while uppercase A is not.
         c.KeyColumns = {"A", "b"};
       },
       "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (A, \"b\")",
       "ALTER TABLE T DROP CONSTRAINT PK_T"},
      {"key enforced by a descending user index", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::PrimaryKey);
         c.Name = "PK_T";
         c.KeyColumns = {"A"};
         c.IndexName = "IX_PK_DESC";
         c.IndexDescending = true;
       },
       "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (A)\r\nUSING DESC INDEX IX_PK_DESC",
       "ALTER TABLE T DROP CONSTRAINT PK_T"},
      {"unique with an ascending index", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::Unique);
         c.Name = "UQ_T";
         c.KeyColumns = {"A"};
         c.IndexName = "IX_UQ";
       },
       "ALTER TABLE T ADD CONSTRAINT UQ_T UNIQUE (A)\r\nUSING INDEX IX_UQ",
       "ALTER TABLE T DROP CONSTRAINT UQ_T"},
      {"foreign key with rules", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::ForeignKey);
         c.Name = "FK_T";
         c.KeyColumns = {"A"};
         c.RefTable = "PAI";
         c.RefColumns = {"ID"};
         // In these texts UpdateRule 2 gives CASCADE and DeleteRule 4 gives SET NULL; the later
         // row shows 1 as RESTRICT and 3 as SET DEFAULT.
         c.UpdateRule = 2;
         c.DeleteRule = 4;
       },
       "ALTER TABLE T ADD CONSTRAINT FK_T FOREIGN KEY (A) REFERENCES PAI (ID) ON UPDATE "
       "CASCADE ON DELETE SET NULL",
       "ALTER TABLE T DROP CONSTRAINT FK_T"},
      {"foreign key on an ODS 8 target has no rules", 8,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::ForeignKey);
         c.Name = "FK_T";
         c.KeyColumns = {"A"};
         c.RefTable = "PAI";
         c.UpdateRule = 2;
         c.DeleteRule = 2;
       },
       "ALTER TABLE T ADD CONSTRAINT FK_T FOREIGN KEY (A) REFERENCES PAI",
       "ALTER TABLE T DROP CONSTRAINT FK_T"},
      {"foreign key with other rules, index, commit check and deferral", 0,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::ForeignKey);
         c.Name = "FK_T";
         c.KeyColumns = {"A", "B"};
         c.RefTable = "PAI";
         c.RefColumns = {"X", "Y"};
         c.UpdateRule = 1;
         c.DeleteRule = 3;
         c.IndexName = "IX_FK";
         c.CheckOnCommit = true;
         c.Deferred = true;
       },
       "ALTER TABLE T ADD CONSTRAINT FK_T FOREIGN KEY (A, B) REFERENCES PAI (X, Y) ON UPDATE "
       "RESTRICT ON DELETE SET DEFAULT\r\nUSING INDEX IX_FK CHECK ON COMMIT\r\n"
       "DEFERRABLE INITIALLY DEFERRED",
       "ALTER TABLE T DROP CONSTRAINT FK_T"},
      {"check", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::Check);
         c.Name = "CK_T";
         c.BodySQL = "(A > 0)";
       },
       "ALTER TABLE T ADD CONSTRAINT CK_T CHECK(A > 0)", "ALTER TABLE T DROP CONSTRAINT CK_T"},
      {"unnamed key dropped by its generated name", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::PrimaryKey);
         c.AltName = "INTEG_12";
         c.KeyColumns = {"A"};
       },
       "ALTER TABLE T ADD PRIMARY KEY (A)", "ALTER TABLE T DROP CONSTRAINT INTEG_12"},
      {"unnamed key without a generated name", 11,
       [](TCtrData& c) {
         c.SetCtrType(CtrType::PrimaryKey);
         c.KeyColumns = {"A"};
       },
       "ALTER TABLE T ADD PRIMARY KEY (A)",
       "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = 'T'\r\n"
       "and Rdb$Constraint_Type = 'PRIMARY KEY'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Label);
    Pair p;
    p.Target.IBServerOptions.DatabaseOptions.ODSMajorVersion = r.Ods;
    TCtrData c(&p.Master);
    c.TableName = "T";
    r.Setup(c);
    EXPECT_EQ(c.GetCreateSQL(), r.Create);
    EXPECT_EQ(c.GetDropSQL(), r.Drop);
  }
}

// SetCtrType values 0 to 3 map to the four kinds; an unnamed key's full name is its unquoted
// create text, while its display name is AltName.
TEST(ConstraintText, KindFollowsTheTypeAndUnnamedKeysPairByText) {
  TCtrData c(nullptr);
  EXPECT_EQ(c.Kind, ObjKind::Constraint);
  const std::vector<std::pair<int, int>> kinds = {{0, ObjKind::PrimaryKey},
                                                  {1, ObjKind::Unique},
                                                  {2, ObjKind::ForeignKey},
                                                  {3, ObjKind::Check}};
  for (auto [type, kind] : kinds) {
    c.SetCtrType(type);
    EXPECT_EQ(c.Kind, kind);
  }
  Pair p;
  TCtrData* named = p.M.Constraint(CtrType::PrimaryKey, "PK_x", "t", {"a"});
  EXPECT_EQ(named->GetFullName(), "PK_x");
  TCtrData* unnamed = p.M.Constraint(CtrType::Unique, "", "t", {"a"});
  unnamed->AltName = "INTEG_5";
  EXPECT_EQ(unnamed->GetFullName(), "ALTER TABLE t ADD UNIQUE (a)");
  EXPECT_EQ(unnamed->GetCreateSQL(), "ALTER TABLE \"t\" ADD UNIQUE (\"a\")");
  EXPECT_EQ(unnamed->GetDisplayName(), "INTEG_5");
}

// The foreign key differs only in DeleteRule, so it is dropped early and created late; the
// identical check yields nothing in either step.
TEST(ConstraintSteps, ChangedForeignKeyDroppedEarlyCreatedLate) {
  Pair p;
  p.M.Constraint(CtrType::ForeignKey, "FK_T_PAI", "T", {"PAI_ID"})->RefTable = "PAI";
  TCtrData* t = p.T.Constraint(CtrType::ForeignKey, "FK_T_PAI", "T", {"PAI_ID"});
  t->RefTable = "PAI";
  t->DeleteRule = 2;
  p.M.Constraint(CtrType::Check, "CK_SAME", "T", {})->BodySQL = "(A > 0)";
  p.T.Constraint(CtrType::Check, "CK_SAME", "T", {})->BodySQL = "(A > 0)";
  p.Prepare();

  DropConstraints(p.Ctx());
  EXPECT_EQ(p.Texts(), (Texts{"ALTER TABLE T DROP CONSTRAINT FK_T_PAI", "RECONNECT"}));
  EXPECT_EQ(p.At(0).Action, saDrop);
  EXPECT_EQ(p.At(0).ObjType, otForeignKey);

  p.Exec.Clear();
  CreateConstraints(p.Ctx());
  EXPECT_EQ(p.Texts(), (Texts{"/* Create Foreign Key... */", "RECONNECT",
                              "ALTER TABLE T ADD CONSTRAINT FK_T_PAI FOREIGN KEY (PAI_ID) "
                              "REFERENCES PAI"}));
  EXPECT_EQ(p.At(2).Action, saCreate);
  EXPECT_EQ(p.At(2).ObjType, otForeignKey);
  EXPECT_EQ(p.At(2).ObjName, "FK_T_PAI");
}

// The primary key gains a column; the foreign key registered as depending on it is dropped first
// and added back after it, although the foreign key itself is unchanged.
TEST(ConstraintSteps, ChangedPrimaryKeyTakesItsForeignKeysAlong) {
  Pair p;
  p.M.Constraint(CtrType::PrimaryKey, "PK_PAI", "PAI", {"ID", "SERIE"});
  p.M.Constraint(CtrType::ForeignKey, "FK_FILHO", "FILHO", {"PAI_ID"})->RefTable = "PAI";
  TCtrData* pk = p.T.Constraint(CtrType::PrimaryKey, "PK_PAI", "PAI", {"ID"});
  TCtrData* fk = p.T.Constraint(CtrType::ForeignKey, "FK_FILHO", "FILHO", {"PAI_ID"});
  fk->RefTable = "PAI";
  AddDependency(&p.Target, fk, pk, -1, -1, "");
  p.Prepare();

  DropConstraints(p.Ctx());
  EXPECT_EQ(p.Texts(), (Texts{"RECONNECT", "ALTER TABLE FILHO DROP CONSTRAINT FK_FILHO",
                              "ALTER TABLE PAI DROP CONSTRAINT PK_PAI", "RECONNECT"}));
  p.Exec.Clear();
  CreateConstraints(p.Ctx());
  EXPECT_EQ(
      p.Texts(),
      (Texts{"/* Create Primary Key... */",
             "ALTER TABLE PAI ADD CONSTRAINT PK_PAI PRIMARY KEY (ID, SERIE)",
             "/* Create Foreign Key... */", "RECONNECT",
             "ALTER TABLE FILHO ADD CONSTRAINT FK_FILHO FOREIGN KEY (PAI_ID) REFERENCES PAI"}));
}

// The target key has no Counterpart, so it is dropped by INTEG_7 and the master key and unnamed
// check are added, ending with an empty statement.
TEST(ConstraintSteps, UnnamedKeyDroppedByGeneratedNameAndAddedWithoutName) {
  Pair p;
  p.M.Constraint(CtrType::PrimaryKey, "", "T", {"A", "B"});
  TCtrData* old = p.T.Constraint(CtrType::PrimaryKey, "", "T", {"A"});
  old->AltName = "INTEG_7";
  p.M.Constraint(CtrType::Check, "", "T", {})->BodySQL = "(A > 0)";
  p.Prepare();
  ASSERT_EQ(old->Counterpart, nullptr) << "unnamed keys pair only by identical text";

  DropConstraints(p.Ctx());
  CreateConstraints(p.Ctx());
  EXPECT_EQ(p.Texts(), (Texts{"RECONNECT", "ALTER TABLE T DROP CONSTRAINT INTEG_7", "RECONNECT",
                              "/* Create Primary Key... */", "ALTER TABLE T ADD PRIMARY KEY (A, B)",
                              "/* Create Check... */", "ALTER TABLE T ADD CHECK(A > 0)", ""}));
  EXPECT_EQ(p.At(1).ObjName, "INTEG_7");
}

// With only coTable and coCheck, only CK_OLD is dropped and the unique constraints are ignored;
// with coTable alone nothing is dropped.
TEST(ConstraintSteps, KindsOutsideTheComparisonAreLeftAlone) {
  Pair p;
  p.T.Constraint(CtrType::Unique, "UQ_OLD", "T", {"A"});
  p.T.Constraint(CtrType::Check, "CK_OLD", "T", {})->BodySQL = "(A > 0)";
  p.M.Constraint(CtrType::Unique, "UQ_NEW", "T", {"B"});
  p.Prepare();
  const TCmpObjSetType onlyChecks{coTable, coCheck};
  DropConstraints(p.Ctx(onlyChecks));
  CreateConstraints(p.Ctx(onlyChecks));
  EXPECT_EQ(p.Texts(), (Texts{"ALTER TABLE T DROP CONSTRAINT CK_OLD"}));
  p.Exec.Clear();
  DropConstraints(p.Ctx(TCmpObjSetType{coTable}));
  EXPECT_TRUE(p.Texts().empty());
}
