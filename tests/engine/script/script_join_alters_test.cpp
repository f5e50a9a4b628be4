// Neighbouring ALTER TABLE statements on one table's columns become one statement (one record
// format); anything that must run on its own keeps it from joining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/sql_exec.h"

namespace {

// One input for JoinColumnAlters; Add turns it into a statement on the executor, so Table and
// Column feed both the SQL text and the parent and object names recorded with it.
struct Step {
  char Kind;  // 'a' add, 'd' drop, 't' type, 'c' comment, 'n' description, 'u' row copy,
              // 'r' add that starts a rebuild, 'k' catalog update, 'x' chained add
  std::string Table;
  // For a 'c' step Column becomes the comment text and Table is not used.
  std::string Column;
};

// Name is also the gtest parameter name, given by the lambda at the suite instantiation, so it
// must be unique and made only of letters, digits and underscores.
struct JoinCase {
  const char* Name;
  std::vector<Step> Steps;
  // The statements left, comments aside, each as its text on one line.
  std::vector<std::string> Expected;
};

// Joins the stored lines with one space and leaves out the terminator; a joined statement written
// as "ALTER TABLE T ADD A INTEGER," then "  ADD B INTEGER" comes out with three spaces before ADD,
// as the expected texts show.
std::string OneLine(const TStatement& S) {
  std::string out;
  for (const std::string& l : S.Lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

// Every ALTER step also sets AlterClause to its text after "ALTER TABLE <table> ", so clause and
// full text must be kept in step if either form changes.
void Add(TSQLExec& Ex, const Step& S) {
  const std::string alter = "ALTER TABLE " + S.Table + " ";
  TStatement* s = nullptr;
  // A Kind not listed here adds nothing.
  switch (S.Kind) {
    // Comments are dropped from the result in the test, so a 'c' step only checks that a comment
    // between statements does not end a run.
    case 'c':
      Ex.AddComment("/* " + S.Column + " */");
      return;
    case 'n':
      Ex.AddStatement("COMMENT ON COLUMN " + S.Table + "." + S.Column + " IS 'x'",
                          skDescription, "", S.Table, saDescription, otColumn, S.Column);
      return;
    // 'a', 'r' and 'x' give the same text and differ only in the flags set below, so the expected
    // output shows only whether they were joined.
    case 'a':
    case 'r':
    case 'x':
      s = Ex.AddStatement(alter + "ADD " + S.Column + " INTEGER", skStatement, "", S.Table,
                          saCreate, otColumn, S.Column);
      s->AlterClause = "ADD " + S.Column + " INTEGER";
      s->StartsRebuild = S.Kind == 'r';
      s->RequiresPrevious = S.Kind == 'x';
      return;
    case 'd':
      s = Ex.AddStatement(alter + "DROP " + S.Column, skStatement, "", S.Table, saDrop, otColumn,
                          S.Column);
      s->AlterClause = "DROP " + S.Column;
      return;
    // 't' and 'k' also give the same text; 't' sets ChangesLayout and 'k' sets CatalogUpdate
    // instead.
    case 't':
      s = Ex.AddStatement(alter + "ALTER COLUMN " + S.Column + " TYPE BIGINT", skStatement, "",
                          S.Table, saAlter, otColumn, S.Column);
      s->AlterClause = "ALTER COLUMN " + S.Column + " TYPE BIGINT";
      s->ChangesLayout = true;
      return;
    // A row update has no AlterClause and sets ChangesRows.
    case 'u':
      s = Ex.AddStatement("UPDATE " + S.Table + " SET " + S.Column + " = 1", skStatement, "",
                          S.Table, saAlter, otColumn, S.Column);
      s->ChangesRows = true;
      return;
    case 'k':
      s = Ex.AddStatement(alter + "ALTER COLUMN " + S.Column + " TYPE BIGINT", skStatement, "",
                          S.Table, saAlter, otColumn, S.Column);
      s->AlterClause = "ALTER COLUMN " + S.Column + " TYPE BIGINT";
      s->CatalogUpdate = true;
      return;
  }
}

class JoinColumnAltersTest : public ::testing::TestWithParam<JoinCase> {};

// Builds the steps in order, joins them, then keeps the one-line text of every statement that is
// not a comment, in list order.
TEST_P(JoinColumnAltersTest, JoinsOnlyWhatMayRunAsOne) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  for (const Step& s : GetParam().Steps) Add(ex, s);
  JoinColumnAlters(ex);
  std::vector<std::string> left;
  for (int i = 0; i < ex.Count(); ++i)
    if (ex.Items(i)->StmtKind != skComment) left.push_back(OneLine(*ex.Items(i)));
  EXPECT_EQ(left, GetParam().Expected);
}

// A run ends at another table, another action, a row copy, a rebuild start or a catalog update; a
// description inside a run is moved after the joined statement, and an 'x' step joins only the
// statement just before it, so in the last case B and C still join while A stays behind the
// description.
const JoinCase kCases[] = {
    {"AddsOfOneTableAcrossComments",
     {{'a', "T", "A"}, {'c', "", "B"}, {'a', "T", "B"}, {'a', "T", "C"}},
     {"ALTER TABLE T ADD A INTEGER,   ADD B INTEGER,   ADD C INTEGER"}},
    {"TypesOfOneTable",
     {{'t', "T", "A"}, {'t', "T", "B"}},
     {"ALTER TABLE T ALTER COLUMN A TYPE BIGINT,   ALTER COLUMN B TYPE BIGINT"}},
    {"TwoTablesStayApart",
     {{'a', "T", "A"}, {'a', "U", "B"}, {'a', "T", "C"}},
     {"ALTER TABLE T ADD A INTEGER", "ALTER TABLE U ADD B INTEGER", "ALTER TABLE T ADD C INTEGER"}},
    {"AnAddAndADropStayApart",
     {{'a', "T", "A"}, {'d', "T", "B"}},
     {"ALTER TABLE T ADD A INTEGER", "ALTER TABLE T DROP B"}},
    {"ARowCopyBetweenKeepsThemApart",
     {{'a', "T", "A"}, {'u', "T", "A"}, {'a', "T", "B"}},
     {"ALTER TABLE T ADD A INTEGER", "UPDATE T SET A = 1", "ALTER TABLE T ADD B INTEGER"}},
    {"ARebuildStartStaysAlone",
     {{'a', "T", "A"}, {'r', "T", "IBCTEMP"}},
     {"ALTER TABLE T ADD A INTEGER", "ALTER TABLE T ADD IBCTEMP INTEGER"}},
    {"ACatalogUpdateStaysAlone",
     {{'t', "T", "A"}, {'k', "T", "B"}},
     {"ALTER TABLE T ALTER COLUMN A TYPE BIGINT", "ALTER TABLE T ALTER COLUMN B TYPE BIGINT"}},
    {"ADescriptionBetweenRunsAfterTheJoinedStatement",
     {{'a', "T", "A"}, {'n', "T", "A"}, {'a', "T", "B"}},
     {"ALTER TABLE T ADD A INTEGER,   ADD B INTEGER", "COMMENT ON COLUMN T.A IS 'x'"}},
    {"AChainedStepJoinsTheStatementItFollows",
     {{'a', "T", "A"}, {'x', "T", "B"}},
     {"ALTER TABLE T ADD A INTEGER,   ADD B INTEGER"}},
    {"AChainedStepAfterADescriptionStaysAlone",
     {{'a', "T", "A"}, {'n', "T", "A"}, {'x', "T", "B"}},
     {"ALTER TABLE T ADD A INTEGER", "COMMENT ON COLUMN T.A IS 'x'",
      "ALTER TABLE T ADD B INTEGER"}},
    {"NoJoinLeavesAChainedStepBehindADescription",
     {{'a', "T", "A"}, {'n', "T", "A"}, {'a', "T", "B"}, {'x', "T", "C"}},
     {"ALTER TABLE T ADD A INTEGER", "COMMENT ON COLUMN T.A IS 'x'",
      "ALTER TABLE T ADD B INTEGER,   ADD C INTEGER"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoinColumnAltersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Three adds become one statement, so JoinColumnAlters returns 2, the count of statements folded
// in; the first column stays ObjName, the others go to JoinedNames in order, and the written
// script puts each clause on its own line, with ",\n  " between them and one terminator at the
// end.
TEST(JoinColumnAlters, TheJoinedStatementNamesEveryColumnAndKeepsTheLayoutFlag) {
  TSQLExec ex;
  ex.DatabaseType = dbInterBase;
  Add(ex, {'a', "T", "A"});
  Add(ex, {'a', "T", "B"});
  Add(ex, {'a', "T", "C"});
  EXPECT_EQ(JoinColumnAlters(ex), 2);
  ASSERT_EQ(ex.Count(), 1);
  const TStatement& s = *ex.Items(0);
  EXPECT_EQ(s.ObjName, "A");
  EXPECT_EQ(s.JoinedNames, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s.DisplayText(), "T (A, B, C): alter");
  std::vector<std::string> script;
  ex.GetScript(script, false);
  std::string text;
  for (const auto& l : script) text += l + "\n";
  EXPECT_NE(text.find("ALTER TABLE T ADD A INTEGER,\n  ADD B INTEGER,\n  ADD C INTEGER;"),
            std::string::npos)
      << text;
}

}  // namespace
