// The typed changes of a comparison, from two DDL scripts (no database): one change per object
// difference with the statements that carry it out, a joined ALTER TABLE serving each of its
// columns, the plan line of a column's new position, and hazards joined by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/upgrade_change.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "engine/upgrade/upgrade_changes.h"
#include "tests/support/temp_folder.h"

namespace {

// The master and target read from their scripts and compared, nothing else.
class ScriptPlan {
 public:
  ScriptPlan(const std::string& Master, const std::string& Target) : Op(&M, &T) {
    Write("master.sql", Master);
    Write("target.sql", Target);
    Op.Options.MasterScript = Folder.file("master.sql");
    Op.Options.TargetScript = Folder.file("target.sql");
    Op.Options.ReadData = false;
    Ok = Op.Extract() && Op.Compare();
  }

  // "COLUMN T.C create", ... for every change, in running order.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const TUpgradeChange* c : ChangesOf(Op.SQLExec()))
      out.push_back(UpgradeObjectKeyText(c->Key) + " " + UpgradeActionText(c->Action));
    return out;
  }
  // The changes of one object.
  std::vector<const TUpgradeChange*> Of(const TUpgradeObjectKey& Key) {
    std::vector<const TUpgradeChange*> out;
    for (const TUpgradeChange* c : ChangesOf(Op.SQLExec()))
      if (c->Key == Key) out.push_back(c);
    return out;
  }

  TempFolder Folder{"change"};
  TDBCConnectionIBX M, T;
  TSchemaUpgrade Op;
  bool Ok = false;

 private:
  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Folder.file(Name), std::ios::binary) << Text;
  }
};

std::string Joined(const std::vector<std::string>& L) {
  std::string s;
  for (const auto& l : L) s += l + "\n";
  return s;
}

// What every plan holds, whatever its objects: each statement that changes the target belongs
// to a change, each change's statements name its object (or, for a joined ALTER TABLE, list it
// among their columns), and the comparer's list is the one the statements lead to.
void ExpectWellFormed(ScriptPlan& P) {
  TIBSQLExec& exec = P.Op.SQLExec();
  const std::vector<TUpgradeChange*> changes = ChangesOf(exec);
  std::set<int> statements;
  int first = -1;
  for (const TUpgradeChange* c : changes) {
    SCOPED_TRACE(UpgradeObjectKeyText(c->Key) + " " + UpgradeActionText(c->Action));
    ASSERT_FALSE(c->Statements.empty());
    EXPECT_LE(first, c->Statements.front()) << "running order";
    first = c->Statements.front();
    for (int i : c->Statements) {
      ASSERT_LT(i, exec.Count());
      statements.insert(i);
      const TStatement& s = *exec.Items(i);
      EXPECT_TRUE(IsChangeStatement(s));
      const bool joined =
          c->Key.Type == otColumn && s.ParentName == c->Key.Parent &&
          std::find(s.JoinedNames.begin(), s.JoinedNames.end(), c->Key.Name) != s.JoinedNames.end();
      if (c->Key.Type != otDatabase) {
        EXPECT_TRUE(StatementKey(s) == c->Key || joined) << s.Text();
      }
    }
  }
  for (int i = 0; i < exec.Count(); ++i) {
    if (IsChangeStatement(*exec.Items(i))) {
      EXPECT_FALSE(exec.Items(i)->Changes.empty()) << exec.Items(i)->Text();
    }
  }
  EXPECT_EQ(static_cast<int>(statements.size()), P.Op.Summary().Statements);
}

TEST(UpgradeChanges, OneChangePerObjectDifference) {
  ScriptPlan p(
      "CREATE TABLE T (ID INTEGER NOT NULL, N VARCHAR(40), NOVA INTEGER, Q INTEGER);"
      "CREATE TABLE NOVA_T (A INTEGER);"
      "CREATE INDEX IX_N ON T (N);"
      "CREATE EXCEPTION E 'new text';",
      "CREATE TABLE T (ID INTEGER NOT NULL, N VARCHAR(20), Q INTEGER, VELHA INTEGER);"
      "CREATE TABLE VELHA_T (A INTEGER);"
      "CREATE EXCEPTION E 'old text';");
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  ExpectWellFormed(p);
  const std::vector<std::string> lines = p.Lines();
  const std::set<std::string> got(lines.begin(), lines.end());
  for (const char* want :
       {"TABLE NOVA_T create", "COLUMN T.NOVA create", "COLUMN T.N alter", "COLUMN T.VELHA drop",
        "TABLE VELHA_T drop", "INDEX IX_N create", "EXCEPTION E alter", "COLUMN T.NOVA position"})
    EXPECT_EQ(got.count(want), 1u) << want << "\n" << Joined(lines);
  // The summary is the changes', by object.
  const TUpgradeSummary& sum = p.Op.Summary();
  EXPECT_NE(std::find(sum.Created.begin(), sum.Created.end(), "COLUMN T.NOVA"), sum.Created.end());
  EXPECT_NE(std::find(sum.Dropped.begin(), sum.Dropped.end(), "TABLE VELHA_T"), sum.Dropped.end());
  EXPECT_NE(std::find(sum.DataLost.begin(), sum.DataLost.end(), "COLUMN T.VELHA"),
            sum.DataLost.end());
}

// A new column moves its neighbours: the plan line of its position says the position, not the
// statement that adds it.
TEST(UpgradeChanges, NewColumnsPositionInThePlan) {
  ScriptPlan p("CREATE TABLE T (A INTEGER, NOVA INTEGER, B INTEGER);",
               "CREATE TABLE T (A INTEGER, B INTEGER);");
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  ExpectWellFormed(p);
  const auto nova = p.Of({otColumn, "NOVA", "T"});
  ASSERT_EQ(nova.size(), 2u) << Joined(p.Lines());
  EXPECT_EQ(nova[0]->Action, TUpgradeAction::Create);
  EXPECT_EQ(nova[1]->Action, TUpgradeAction::Position);
  EXPECT_EQ(nova[1]->Position, 2);
  EXPECT_EQ(p.Op.AlterChange("COLUMN T.NOVA"), "position 2");
  // Moving NOVA moves B along with it: no statement, no line for B or A.
  EXPECT_EQ(p.Op.AlterChange("COLUMN T.B"), "");
  EXPECT_EQ(p.Op.AlterChange("COLUMN T.A"), "");
  EXPECT_EQ(p.Op.AlterChange("COLUMN T.NONE"), "");
}

// Neighbouring columns added to one table share one ALTER TABLE: each column keeps its change,
// and both changes list that statement.
TEST(UpgradeChanges, JoinedAlterServesEachColumn) {
  ScriptPlan p("CREATE TABLE T (A INTEGER, X1 INTEGER, X2 VARCHAR(5), X3 DATE);",
               "CREATE TABLE T (A INTEGER);");
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  ExpectWellFormed(p);
  std::vector<int> at;
  for (const char* c : {"X1", "X2", "X3"}) {
    SCOPED_TRACE(c);
    const auto changes = p.Of({otColumn, c, "T"});
    ASSERT_FALSE(changes.empty()) << Joined(p.Lines());
    EXPECT_EQ(changes.front()->Action, TUpgradeAction::Create);
    ASSERT_EQ(changes.front()->Statements.size(), 1u);
    at.push_back(changes.front()->Statements.front());
  }
  // One statement for the three, listing the two it took over.
  EXPECT_EQ(at[0], at[1]);
  EXPECT_EQ(at[1], at[2]);
  const TStatement& s = *p.Op.SQLExec().Items(at[0]);
  EXPECT_EQ(s.JoinedNames, (std::vector<std::string>{"X2", "X3"}));
  EXPECT_EQ(s.Changes.size(), 3u);
  const auto& created = p.Op.Summary().Created;
  for (const char* c : {"COLUMN T.X1", "COLUMN T.X2", "COLUMN T.X3"})
    EXPECT_NE(std::find(created.begin(), created.end(), c), created.end()) << c;
}

// A description alone: the plan line gives the old and the new text.
TEST(UpgradeChanges, DescriptionChangeInThePlan) {
  ScriptPlan p("CREATE TABLE T (A INTEGER); COMMENT ON TABLE T IS 'new';",
               "CREATE TABLE T (A INTEGER); COMMENT ON TABLE T IS 'old';");
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  ExpectWellFormed(p);
  const auto t = p.Of({otTable, "T", ""});
  ASSERT_EQ(t.size(), 1u) << Joined(p.Lines());
  EXPECT_EQ(t[0]->Action, TUpgradeAction::Description);
  EXPECT_EQ(p.Op.AlterChange("TABLE T"), "description 'old' -> 'new'");
}

// Hazards go to the changes of their object by key; a hazard of an object the plan does not
// change goes to none.
TEST(UpgradeChanges, HazardsJoinTheirChangesByKey) {
  ScriptPlan p("CREATE TABLE T (A INTEGER); CREATE UNIQUE INDEX UX ON T (A);",
               "CREATE TABLE T (A INTEGER, VELHA INTEGER); CREATE TABLE GONE (B INTEGER);");
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  std::vector<TUpgradeHazard> hazards(4);
  hazards[0].Key = {otColumn, "VELHA", "T"};
  hazards[0].Object = "COLUMN T.VELHA";
  hazards[1].Object = "UNIQUE INDEX UX ON T";  // no key yet: the one its object names
  hazards[1].Kind = TUpgradeHazardKind::Violation;
  hazards[2].Object = "TABLE GONE";
  hazards[3].Key = {otTable, "UNCHANGED", ""};
  hazards[3].Object = "TABLE UNCHANGED";
  const std::vector<TUpgradeChange*> changes = ChangesOf(p.Op.SQLExec());
  UpgradeAttachHazards(changes, hazards);
  std::vector<int> attached(hazards.size(), 0);
  for (const TUpgradeChange* c : changes)
    for (int h : c->Hazards) {
      ++attached[static_cast<size_t>(h)];
      EXPECT_TRUE(UpgradeHazardKey(hazards[static_cast<size_t>(h)]) == c->Key);
    }
  EXPECT_EQ(attached, (std::vector<int>{1, 1, 1, 0})) << Joined(p.Lines());
}

TEST(UpgradeChanges, HazardKeyFromItsObject) {
  const std::vector<std::pair<std::string, TUpgradeObjectKey>> cases = {
      {"COLUMN T.C", {otColumn, "C", "T"}},
      {"TABLE T", {otTable, "T", ""}},
      {"UNIQUE INDEX X ON T", {otIndex, "X", ""}},
      {"DOMAIN D ON T.C", {otDomain, "D", ""}},
      {"PRIMARY KEY PK_T ON T", {otPrimaryKey, "PK_T", ""}},
      {"UNIQUE UQ ON T", {otUnique, "UQ", ""}},
      {"FOREIGN KEY FK ON T", {otForeignKey, "FK", ""}},
      {"EXTERNAL FUNCTION F", {otExtFunction, "F", ""}},
      {"damaged storage", {}},
      {"COLUMN NODOT", {}},
  };
  for (const auto& [object, key] : cases) {
    SCOPED_TRACE(object);
    TUpgradeHazard h;
    h.Object = object;
    EXPECT_TRUE(UpgradeHazardKey(h) == key) << UpgradeObjectKeyText(UpgradeHazardKey(h));
  }
  // A hazard made with its key keeps it.
  TUpgradeHazard h;
  h.Object = "TABLE T";
  h.Key = {otView, "V", ""};
  EXPECT_TRUE(UpgradeHazardKey(h) == (TUpgradeObjectKey{otView, "V", ""}));
}

}  // namespace

// A column rebuilt through a copy: one rebuild change holds every step on the column; the
// triggers switched off and on around the copy are changes of their own.
TEST(UpgradeChanges, RebuildIsOneChangeWithItsSteps) {
  const char* trigger =
      "SET TERM ^ ;"
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END^"
      "SET TERM ; ^";
  ScriptPlan p(std::string("CREATE TABLE T (ID INTEGER, A INTEGER, V NUMERIC(18,4));") + trigger,
               std::string("CREATE TABLE T (ID INTEGER, A INTEGER, V NUMERIC(18,2));") + trigger);
  ASSERT_TRUE(p.Ok) << p.Op.Result().Error;
  ExpectWellFormed(p);
  const auto v = p.Of({otColumn, "V", "T"});
  ASSERT_FALSE(v.empty()) << Joined(p.Lines());
  const TUpgradeChange* rebuild = nullptr;
  for (const TUpgradeChange* c : v)
    if (c->Action == TUpgradeAction::Rebuild) rebuild = c;
  ASSERT_NE(rebuild, nullptr) << Joined(p.Lines()) << p.Op.ScriptText();
  // The scratch column added, the rows copied, the old column dropped, the scratch renamed and
  // the leftover check: all of them the rebuild's.
  ASSERT_GE(rebuild->Statements.size(), 4u);
  EXPECT_TRUE(p.Op.SQLExec().Items(rebuild->Statements.front())->StartsRebuild);
  bool copies = false;
  for (int i : rebuild->Statements) copies = copies || p.Op.SQLExec().Items(i)->ChangesRows;
  EXPECT_TRUE(copies);
  const auto trg = p.Of({otTrigger, "T_BI", ""});
  ASSERT_EQ(trg.size(), 2u) << Joined(p.Lines());
  EXPECT_EQ(trg[0]->Action, TUpgradeAction::SwitchOff);
  EXPECT_EQ(trg[1]->Action, TUpgradeAction::SwitchOn);
  EXPECT_LT(trg[0]->Statements.front(), rebuild->Statements.front());
  EXPECT_GT(trg[1]->Statements.front(), rebuild->Statements.back());
  // The plan line of a rebuilt column is its definition before and after.
  EXPECT_EQ(p.Op.AlterChange("COLUMN T.V"), "NUMERIC(18,2) -> NUMERIC(18,4)");
}
