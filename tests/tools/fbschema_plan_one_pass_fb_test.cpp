// Several hazards on one table are counted in one read of it: each keeps its own count, and a
// count whose query fails (a value that does not convert) still says so while the others of
// the same table are counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

struct Case {
  const char* Name;
  int Dialect;
  const char* Master;
  const char* Target;
  std::vector<std::string> Lines;  // plan lines, up to their end
};

// The same table in both cases: a dropped column, fewer decimals, NOT NULL over NULL rows and
// a type change that copies every row, each with a count of its own.
const std::vector<Case> kCases = {
    {"quoted name", 3,
     "CREATE TABLE \"Old Orders\" (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(9,2),"
     " X INTEGER NOT NULL, C INTEGER);",
     "CREATE TABLE \"Old Orders\" (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(9,4), X INTEGER,"
     " D INTEGER, C VARCHAR(10));"
     "INSERT INTO \"Old Orders\" VALUES (1, 1.2345, NULL, 5, '1');"
     "INSERT INTO \"Old Orders\" VALUES (2, 2.5, NULL, NULL, '2');"
     "INSERT INTO \"Old Orders\" VALUES (3, 3.125, NULL, NULL, NULL);"
     "INSERT INTO \"Old Orders\" VALUES (4, 4, 9, NULL, '4');",
     {"data removed: COLUMN Old Orders.D (1 row(s)): dropped with its values [needs --allow-drop]",
      "lossy: COLUMN Old Orders.V (2 row(s))", "not null: COLUMN Old Orders.X (3 row(s))",
      "rebuild: COLUMN Old Orders.C (4 row(s))"}},
    // 'abc' makes the check of C fail: the other counts of the table come one by one.
    {"one count fails", 1,
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(9,2), X INTEGER NOT NULL,"
     " C INTEGER);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(9,4), X INTEGER, D INTEGER,"
     " C VARCHAR(10));"
     "INSERT INTO T VALUES (1, 1.2345, NULL, 5, '1');"
     "INSERT INTO T VALUES (2, 2.5, NULL, NULL, 'abc');"
     "INSERT INTO T VALUES (3, 3.125, NULL, NULL, NULL);"
     "INSERT INTO T VALUES (4, 4, 9, NULL, '4');",
     {"data removed: COLUMN T.D (1 row(s)): dropped with its values [needs --allow-drop]",
      "lossy: COLUMN T.V (2 row(s))", "not null: COLUMN T.X (3 row(s))",
      "lossy: COLUMN T.C: values do not fit INTEGER", "rebuild: COLUMN T.C (4 row(s))"}},
};

TEST(PlanOnePass, EveryHazardOfATableKeepsItsOwnCount) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDatabase::Options o;
    o.dialect = c.Dialect;
    TempDatabase master(o), target(o);
    master.execute(c.Master);
    target.execute(c.Target);
    master.detach();
    target.detach();
    const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
    EXPECT_EQ(plan.Status, 1) << Describe(plan);
    for (const auto& want : c.Lines) {
      bool found = false;
      for (const auto& line : LinesOf(plan.Out)) found = found || line.find(want) != std::string::npos;
      EXPECT_TRUE(found) << want << "\n" << plan.Out;
    }
  }
}

}  // namespace
