// The change recorder on a bare executor: how statements are grouped into changes, what an
// opened change takes, flags set after a statement was listed, statements joined into others,
// and the executor's own handler kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compare/upgrade_change.h"
#include "engine/script/sql_exec.h"

namespace {

// Runs TUpgradeChangeRecorder over a plain TSQLExec and reads back the changes it builds. Begin
// makes the recorder see each statement as AddStatement lists it. Open and Close bracket the
// statements that belong to a change given by hand, BeforeJoin is called ahead of
// JoinColumnAlters, and Finish ends recording. Step holds the fields each test sets on a
// statement. Add passes them to AddStatement with an empty third argument, and Lines prints each
// change as its key, its action and the indices of its statements.
struct Step {
  const char* Text;
  std::uint8_t Kind;
  std::uint8_t Action;
  std::uint8_t Type;
  const char* Name;
  const char* Parent;
};

// This returns whatever AddStatement returns; the join test treats a null result as a statement
// that its handler refused.
TStatement* Add(TSQLExec& E, const Step& S) {
  return E.AddStatement(S.Text, S.Kind, "", S.Parent, S.Action, S.Type, S.Name);
}

std::vector<std::string> Lines(const TUpgradeChangeRecorder& R) {
  std::vector<std::string> out;
  for (const auto& c : R.Changes()) {
    std::string l = UpgradeObjectKeyText(c->Key) + " " + UpgradeActionText(c->Action) + " [";
    // Indices are positions in the executor's list, for example a change over items 3, 4 and 6
    // prints as rebuild [3,4,6].
    for (size_t i = 0; i < c->Statements.size(); ++i)
      l += (i ? "," : "") + std::to_string(c->Statements[i]);
    out.push_back(l + "]");
  }
  return out;
}

// Statements 1 and 2 alter the same column with the same action and form one change. The rebuild
// runs across the commit, while the position step, the description and the index each form changes
// of their own.
TEST(ChangeRecorder, GroupsByObjectAndActionAndReadsFlagsSetAfterAdding) {
  TSQLExec e;
  e.DatabaseType = dbInterBase;
  TUpgradeChangeRecorder r;
  r.Begin(e);
  e.AddComment("/* Alter Field... */");                                                       // 0
  Add(e, {"ALTER TABLE T ALTER C TYPE BIGINT", skStatement, saAlter, otColumn, "C", "T"});    // 1
  Add(e, {"ALTER TABLE T ALTER C SET DEFAULT 0", skStatement, saAlter, otColumn, "C", "T"});  // 2
  // A rebuild's first step is known by a flag the kind sets once the statement is listed.
  TStatement* start =
      Add(e, {"ALTER TABLE T ADD IBCTEMP INTEGER", skStatement, saAlter, otColumn, "D", "T"});  // 3
  // The flag is set after the statement was listed, yet the expected output has statements 3, 4
  // and 6 in one rebuild change, so the recorder reads the flag later than AddStatement.
  start->StartsRebuild = true;
  Add(e, {"UPDATE T SET IBCTEMP = D", skStatement, saAlter, otColumn, "D", "T"});  // 4
  e.AddCommit();                                                                   // 5
  Add(e, {"ALTER TABLE T DROP D", skStatement, saAlter, otColumn, "D", "T"});      // 6
  TStatement* pos =
      Add(e, {"ALTER TABLE T ALTER D POSITION 2", skStatement, saAlter, otColumn, "D", "T"});  // 7
  // Position is also set after listing; it splits statement 7 into a position change that carries
  // the value 2.
  pos->Position = 2;
  Add(e, {"COMMENT ON COLUMN T.D IS 'x'", skDescription, saDescription, otColumn, "D", "T"});  // 8
  Add(e, {"CREATE INDEX X ON T (C)", skStatement, saCreate, otIndex, "X", ""});                // 9
  r.Finish();
  EXPECT_EQ(Lines(r), (std::vector<std::string>{
                          "COLUMN T.C alter [1,2]",
                          "COLUMN T.D rebuild [3,4,6]",
                          "COLUMN T.D position [7]",
                          "COLUMN T.D description [8]",
                          "INDEX X create [9]",
                      }));
  // The third change is the position change, and it must keep the Position that was set on its
  // statement.
  EXPECT_EQ(r.Changes()[2]->Position, 2);
  EXPECT_TRUE(e.Items(0)->Changes.empty());  // a comment is no change
  EXPECT_TRUE(e.Items(5)->Changes.empty());  // nor a commit
  ASSERT_EQ(e.Items(4)->Changes.size(), 1u);
  // Each statement points to its own changes; statement 4 points to the same rebuild object that
  // the recorder lists second.
  EXPECT_EQ(e.Items(4)->Changes[0].get(), r.Changes()[1].get());
  // ChangesOf gathers the changes from the executor's statements. It must match the recorder's
  // list in order and size, so the rebuild change appears once even though it spans three
  // statements.
  const std::vector<TUpgradeChange*> listed = ChangesOf(e);
  ASSERT_EQ(listed.size(), r.Changes().size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], r.Changes()[i].get());
}

TEST(ChangeRecorder, OpenedChangeTakesStatementsWithoutAnObject) {
  TSQLExec e;
  TUpgradeChangeRecorder r;
  r.Begin(e);
  // While the change is open, statements with no object type or action join it. The CREATE TABLE
  // names its own object and still forms a change of its own.
  r.Open({otDatabase, "DATABASE", ""}, TUpgradeAction::CatalogUpdate);
  Add(e, {"UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = 'UTF8'", skStatement, 0, 0, "", ""});
  Add(e, {"CREATE TABLE X (A INTEGER)", skStatement, saCreate, otTable, "X", ""});
  Add(e, {"SET NAMES UTF8", skCharSet, 0, 0, "", ""});
  r.Close();
  // After Close, the same database object forms a separate alter change.
  Add(e, {"ALTER DATABASE SET LINGER TO 5", skStatement, saAlter, otDatabase, "DATABASE", ""});
  r.Finish();
  EXPECT_EQ(Lines(r), (std::vector<std::string>{
                          "DATABASE DATABASE catalog update [0,2]",
                          "TABLE X create [1]",
                          "DATABASE DATABASE alter [3]",
                      }));
}

TEST(ChangeRecorder, JoinedStatementServesEveryColumnAndTheOwnHandlerStillDecides) {
  TSQLExec e;
  e.DatabaseType = dbInterBase;
  int asked = 0;
  // The handler is installed before Begin; the recorder must still ask it for every statement, and
  // a refusal must keep that statement out of the list.
  e.OnStatementAdd = [&asked](TStatement* S, bool& Accept) {
    ++asked;
    Accept = S->ObjName != "REFUSED";
  };
  TUpgradeChangeRecorder r;
  r.Begin(e);
  for (const char* c : {"A", "B", "REFUSED", "C"})
    if (TStatement* s =
            Add(e, {"ALTER TABLE T ADD X INTEGER", skStatement, saCreate, otColumn, c, "T"})) {
      // A refused statement comes back null, so only A, B and C get an AlterClause and the
      // ChangesLayout flag.
      s->AlterClause = std::string("ADD ") + c + " INTEGER";
      s->ChangesLayout = true;
    }
  r.BeforeJoin();
  // The three accepted statements are merged into one, and all three column changes then list
  // index 0.
  EXPECT_EQ(JoinColumnAlters(e), 2);
  r.Finish();
  EXPECT_EQ(asked, 4);
  ASSERT_EQ(e.Count(), 1);
  EXPECT_EQ(Lines(r), (std::vector<std::string>{
                          "COLUMN T.A create [0]",
                          "COLUMN T.B create [0]",
                          "COLUMN T.C create [0]",
                      }));
  EXPECT_EQ(e.Items(0)->Changes.size(), 3u);
  // Finish gives the executor its own handler back.
  ASSERT_TRUE(e.OnStatementAdd);
  // After Finish, only the executor's own handler is asked: the call count goes up to five, and
  // the refused table leaves the count at one.
  Add(e, {"X", skStatement, saDrop, otTable, "REFUSED", ""});
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(e.Count(), 1);
}

}  // namespace
