// Hazards found in the target's data before anything runs: `plan` names each with its row
// count, and `apply` refuses it without its option (or at all, when the statement would fail),
// leaving the target untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// A master and a target built from their scripts in one dialect, closed for the program.
struct Databases {
  // Both databases are built here and then detached, ready for the fbschema runs that follow.
  TempDatabase Master, Target;
  Databases(const char* MasterSql, const char* TargetSql, int Dialect = 3)
      : Master(In(Dialect)), Target(In(Dialect)) {
    Master.execute(MasterSql);
    Target.execute(TargetSql);
    Master.detach();
    Target.detach();
  }
  // Only the dialect is set; every other option keeps its default.
  static TempDatabase::Options In(int Dialect) {
    TempDatabase::Options o;
    o.dialect = Dialect;
    return o;
  }
};

// Some line of Out holds every one of Parts.
bool HasLine(const std::string& Out, const std::vector<std::string>& Parts) {
  // Returns true at the first line that holds every part, in any order and anywhere in the line.
  // Once one part is missing, && skips the remaining searches. Output with no lines gives false.
  for (const auto& line : LinesOf(Out)) {
    bool all = true;
    for (const auto& p : Parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// One hazard per entry: the two schemas, the plan line that must name the hazard, the option that
// lets apply through, and a query that proves a refused apply changed nothing.
struct HazardCase {
  const char* Name;
  const char* Master;
  const char* Target;       // schema and rows
  // The count in parentheses is the number of rows at risk. In the dropped-column case X holds 5,
  // 6 and NULL, so 2 rows are counted: the NULL loses nothing.
  const char* Hazard;       // the plan's line, up to the detail
  // HasLine requires Hazard and Needs on one plan line, so the label must belong to this hazard
  // and not to a neighbour.
  const char* Needs;        // "[needs --allow-...]" or "[would fail]"
  // An empty string marks a statement that no option can save; the test ends after the refusal for
  // those cases.
  const char* AllowOption;  // makes apply run; empty when nothing does
  // Either the rows are unchanged, for example OLD still holds 3 rows, or the master's object was
  // never added, for example CK_X still counted 0 times.
  const char* Check;        // query on the target that shows it untouched
  // Compared exactly with QueryText's output: one line per row, each ending in a newline, as in
  // "1.2345\n2.5000\n".
  const char* CheckRows;
};

// Worked counts: for UX_T, rows 1 and 2 share (7, 1) and rows 3 and 4 share (7, NULL), giving 4
// rows, while rows 5 and 6 are all NULL and do not count. For D_POS, -1 and 0 fail, while 5, NULL
// and -99 pass, giving 2.
const std::vector<HazardCase> kCases = {
    {"dropped column", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, 5); INSERT INTO T VALUES (2, 6); INSERT INTO T VALUES (3, NULL);",
     "data removed: COLUMN T.X (2 row(s))", "[needs --allow-drop]", "--allow-drop",
     "SELECT SUM(X) FROM T", "11\n"},
    // The table's name has a dot: the hazard still counts the column's values.
    {"dropped column of a dotted table", "CREATE TABLE \"T.A\" (ID INTEGER NOT NULL PRIMARY KEY);",
     "CREATE TABLE \"T.A\" (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO \"T.A\" VALUES (1, 5); INSERT INTO \"T.A\" VALUES (2, NULL);",
     "data removed: COLUMN T.A.X (1 row(s))", "[needs --allow-drop]", "--allow-drop",
     "SELECT SUM(X) FROM \"T.A\"", "5\n"},
    {"dropped table", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY); CREATE TABLE OLD (A INTEGER);"
     "INSERT INTO OLD VALUES (1); INSERT INTO OLD VALUES (2); INSERT INTO OLD VALUES (3);",
     "data removed: TABLE OLD (3 row(s))", "[needs --allow-drop]", "--allow-drop",
     "SELECT COUNT(*) FROM OLD", "3\n"},
    {"fewer decimals", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(15,2));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(15,4));"
     "INSERT INTO T VALUES (1, 1.2345); INSERT INTO T VALUES (2, 2.5);",
     "lossy: COLUMN T.V (1 row(s))", "[needs --allow-lossy]", "--allow-lossy",
     "SELECT V FROM T ORDER BY ID", "1.2345\n2.5000\n"},
    {"timestamp to date", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D DATE);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D TIMESTAMP);"
     "INSERT INTO T VALUES (1, '2024-05-01 10:30:00'); INSERT INTO T VALUES (2, '2024-05-02');",
     "lossy: COLUMN T.D (1 row(s))", "[needs --allow-lossy]", "--allow-lossy",
     "SELECT EXTRACT(HOUR FROM D) FROM T WHERE ID = 1", "10\n"},
    {"double to integer", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, F INTEGER);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, F DOUBLE PRECISION);"
     "INSERT INTO T VALUES (1, 2.75); INSERT INTO T VALUES (2, 4);",
     "lossy: COLUMN T.F (1 row(s))", "[needs --allow-lossy]", "--allow-lossy",
     "SELECT F FROM T WHERE ID = 1", "2.75\n"},
    {"value too long", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(3));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10));"
     "INSERT INTO T VALUES (1, 'abcdef');",
     "lossy: COLUMN T.S", "[would fail]", "", "SELECT S FROM T", "abcdef\n"},
    {"not null over null rows",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER NOT NULL);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, NULL); INSERT INTO T VALUES (2, 3);",
     "not null: COLUMN T.X (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM T WHERE X IS NULL", "1\n"},
    {"check violated",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, CONSTRAINT CK_X CHECK (X > 0));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, -1); INSERT INTO T VALUES (2, 3); INSERT INTO T VALUES (3, NULL);",
     "violation: CHECK CK_X ON T (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'CK_X'", "0\n"},
    {"unique violated",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, CONSTRAINT UQ_X UNIQUE (X));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, 7); INSERT INTO T VALUES (2, 7); INSERT INTO T VALUES (3, 8);",
     "violation: UNIQUE UQ_X ON T (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UQ_X'", "0\n"},
    // Equal keys with a NULL in them are duplicates too, unless every part is NULL.
    {"unique index over duplicates",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, Y INTEGER);"
     "CREATE UNIQUE INDEX UX_T ON T (X, Y);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, Y INTEGER);"
     "INSERT INTO T VALUES (1, 7, 1); INSERT INTO T VALUES (2, 7, 1);"
     "INSERT INTO T VALUES (3, 7, NULL); INSERT INTO T VALUES (4, 7, NULL);"
     "INSERT INTO T VALUES (5, NULL, NULL); INSERT INTO T VALUES (6, NULL, NULL);"
     "INSERT INTO T VALUES (7, 8, 1);",
     "violation: UNIQUE INDEX UX_T ON T (4 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_T'", "0\n"},
    {"composite unique over keys with a null",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, Y INTEGER,"
     " CONSTRAINT UQ_XY UNIQUE (X, Y));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER, Y INTEGER);"
     "INSERT INTO T VALUES (1, 1, NULL); INSERT INTO T VALUES (2, 1, NULL);"
     "INSERT INTO T VALUES (3, NULL, NULL); INSERT INTO T VALUES (4, NULL, NULL);",
     "violation: UNIQUE UQ_XY ON T (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UQ_XY'", "0\n"},
    {"unique expression index over duplicates",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, EMAIL VARCHAR(40));"
     "CREATE UNIQUE INDEX UX_EMAIL ON T COMPUTED BY (LOWER(EMAIL));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, EMAIL VARCHAR(40));"
     "INSERT INTO T VALUES (1, 'Ana@x.com'); INSERT INTO T VALUES (2, 'ana@X.com');"
     "INSERT INTO T VALUES (3, 'bia@x.com'); INSERT INTO T VALUES (4, NULL);"
     "INSERT INTO T VALUES (5, NULL);",
     "violation: UNIQUE INDEX UX_EMAIL ON T (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_EMAIL'", "0\n"},
    // More decimals in the same precision go through a copy of the rows; a value that loses
    // an integer digit stops it before anything runs.
    {"more decimals than the values fit",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(18,4));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(18,2));"
     "INSERT INTO T VALUES (1, 1.25); INSERT INTO T VALUES (2, 1234567890123456.5);",
     "lossy: COLUMN T.V", "[would fail]", "", "SELECT V FROM T ORDER BY ID",
     "1.25\n1234567890123456.50\n"},
    // Fewer digits and fewer decimals: also through a copy of the rows, which rounds.
    {"fewer digits and decimals",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(12,2));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(15,4));"
     "INSERT INTO T VALUES (1, 1.2345); INSERT INTO T VALUES (2, -1234.25);",
     "lossy: COLUMN T.V (1 row(s))", "[needs --allow-lossy]", "--allow-lossy",
     "SELECT V FROM T ORDER BY ID", "1.2345\n-1234.2500\n"},
    {"domain check violated",
     "CREATE DOMAIN D_POS AS INTEGER CHECK (VALUE > 0 OR VALUE = -99);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X D_POS);",
     "CREATE DOMAIN D_POS AS INTEGER; CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X D_POS);"
     "INSERT INTO T VALUES (1, -1); INSERT INTO T VALUES (2, 5); INSERT INTO T VALUES (3, NULL);"
     "INSERT INTO T VALUES (4, 0); INSERT INTO T VALUES (5, -99);",
     "violation: DOMAIN D_POS ON T.X (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_POS' AND "
     "RDB$VALIDATION_SOURCE IS NULL",
     "1\n"},
    {"column given a checked domain",
     "CREATE DOMAIN D_POS AS INTEGER CHECK (VALUE > 0);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X D_POS);",
     "CREATE DOMAIN D_POS AS INTEGER CHECK (VALUE > 0);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, -1); INSERT INTO T VALUES (2, 5);",
     "violation: DOMAIN D_POS ON T.X (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'X' AND "
     "RDB$FIELD_SOURCE = 'D_POS'",
     "0\n"},
    {"identity added to a table with rows",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER GENERATED BY DEFAULT AS "
     "IDENTITY);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);"
     "INSERT INTO T VALUES (1, 5); INSERT INTO T VALUES (2, NULL);",
     "violation: COLUMN T.N (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'N' AND "
     "RDB$IDENTITY_TYPE IS NOT NULL",
     "0\n"},
    {"foreign key orphans",
     "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER,"
     " CONSTRAINT FK_T_P FOREIGN KEY (P) REFERENCES P (ID));",
     "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER);"
     "INSERT INTO P VALUES (1); INSERT INTO T VALUES (1, 1); INSERT INTO T VALUES (2, 9);",
     "violation: FOREIGN KEY FK_T_P ON T (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_T_P'", "0\n"},
    // Unnamed keys are known by their statements.
    {"unnamed foreign key orphans",
     "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER REFERENCES P);",
     "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY);"
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER);"
     "INSERT INTO P VALUES (1); INSERT INTO T VALUES (1, 1); INSERT INTO T VALUES (2, 9);",
     "violation: FOREIGN KEY (P) REFERENCES P (ID) ON T (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'",
     "0\n"},
    {"unnamed check violated",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER CHECK (X > 0));",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER);"
     "INSERT INTO T VALUES (1, -1); INSERT INTO T VALUES (2, 5);",
     "violation: CHECK(X > 0) ON T (1 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'CHECK'", "0\n"},
    {"new not null column without a default",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER NOT NULL);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);"
     "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);",
     "not null: COLUMN T.N (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'N'", "0\n"},
    {"new identity column on a table with rows",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER GENERATED BY DEFAULT AS "
     "IDENTITY);",
     "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);"
     "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);",
     "violation: COLUMN T.N (2 row(s))", "[would fail]", "",
     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'N'", "0\n"},
};

// A plain parameterized fixture: the data comes from GetParam, and each test builds its own
// databases.
class PlanHazards : public ::testing::TestWithParam<HazardCase> {};

// Three steps per case: the plan names the hazard, an apply without its option is refused and
// leaves the target as it was, then the option alone lets apply finish.
TEST_P(PlanHazards, PlanCountsAndApplyRefusesWithoutItsOption) {
  const HazardCase& c = GetParam();
  Databases dbs(c.Master, c.Target);
  const TempDatabase &master = dbs.Master, &target = dbs.Target;

  // Status 1 means the plan has changes to show; the plan of a database against itself returns 0
  // further down.
  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_TRUE(HasLine(plan.Out, {c.Hazard, c.Needs})) << c.Hazard << " " << c.Needs << "\n"
                                                      << plan.Out;

  // Every option except the one this hazard needs: refused, nothing changed.
  std::vector<std::string> args = {"apply", master.path(), target.path(), "--no-backup"};
  // Every other allow option is added, so the refusal must come from this hazard's own option. For
  // "fewer decimals" only --allow-drop is added; for the would-fail cases AllowOption is empty, so
  // both options are added and apply is still refused.
  for (const char* o : {"--allow-drop", "--allow-lossy"})
    if (std::string(o) != c.AllowOption) args.push_back(o);
  const RunResult refused = RunFbschema(args);
  // Status 3 is a refusal, and its message must carry both the word "refused" and this hazard's
  // plan text.
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  EXPECT_NE(refused.Err.find("refused"), std::string::npos) << refused.Err;
  EXPECT_NE(refused.Err.find(c.Hazard), std::string::npos) << refused.Err;
  // The check query and a compare that still finds differences together show that the refused
  // apply did nothing.
  EXPECT_EQ(upgrade_test::QueryText(target.path(), c.Check), c.CheckRows);
  EXPECT_EQ(RunFbschema({"compare", master.path(), target.path()}).Status, 1);

  // Cases marked [would fail] end here, since no option makes them run.
  if (*c.AllowOption == '\0') return;
  const RunResult allowed =
      RunFbschema({"apply", master.path(), target.path(), "--no-backup", c.AllowOption});
  EXPECT_EQ(allowed.Status, 0) << Describe(allowed);
  // Even when the apply is allowed and succeeds, the hazard it accepted is reported on the error
  // stream with the prefix "hazard: ".
  EXPECT_NE(allowed.Err.find("hazard: " + std::string(c.Hazard)), std::string::npos) << allowed.Err;
}

// gtest needs names made of letters, digits and underscores, so every other character becomes '_':
// "dropped column" becomes "dropped_column". The cast to unsigned char keeps std::isalnum defined
// for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Cases, PlanHazards, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HazardCase>& I) {
                           std::string n;
                           for (const char* p = I.param.Name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(PlanOutput, ListsTheChangesAndSaysWhenThereAreNoHazards) {
  // The target's table has a narrower N and a row, and lacks NOVA: one alter and one create,
  // neither of which puts a value at risk.
  Databases dbs(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(40));"
      "CREATE TABLE NOVA (A INTEGER);",
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "INSERT INTO T VALUES (1, 'x');");
  const TempDatabase &master = dbs.Master, &target = dbs.Target;
  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_NE(plan.Out.find("create TABLE NOVA\n"), std::string::npos) << plan.Out;
  // An alter says what it changes: before -> after.
  EXPECT_NE(plan.Out.find("alter COLUMN T.N: VARCHAR(20) -> VARCHAR(40)\n"), std::string::npos)
      << plan.Out;
  // The header must be the first text of the output: two statements, the widening of T.N and the
  // creation of NOVA, on two objects.
  EXPECT_EQ(plan.Out.rfind("2 statement(s) on 2 object(s)\n", 0), 0u) << plan.Out;
  EXPECT_NE(plan.Out.find("no hazards\n"), std::string::npos) << plan.Out;
  // A database planned against itself has nothing to do, so the plan returns 0.
  const RunResult same = RunFbschema({"plan", master.path(), master.path()});
  EXPECT_EQ(same.Status, 0) << Describe(same);
}

// A new column between two others moves the one after it: the plan says where each goes,
// not which statement adds the new one.
TEST(PlanOutput, NewColumnsPositionIsItsPlace) {
  // No rows are inserted: this test looks only at what the plan says about column order.
  TempDatabase master, target;
  master.execute("CREATE TABLE T (A INTEGER, NOVA INTEGER, B INTEGER);");
  target.execute("CREATE TABLE T (A INTEGER, B INTEGER);");
  master.detach();
  target.detach();
  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_NE(plan.Out.find("create COLUMN T.NOVA\n"), std::string::npos) << plan.Out;
  // NOVA is the second column in the master (A, NOVA, B), so its place is given as position 2,
  // counted from 1.
  EXPECT_NE(plan.Out.find("alter COLUMN T.NOVA: position 2\n"), std::string::npos) << plan.Out;
  // B follows NOVA by itself: no statement moves it.
  EXPECT_EQ(plan.Out.find("COLUMN T.B"), std::string::npos) << plan.Out;
  // The alter line states the place, not the ALTER TABLE text that sets it.
  EXPECT_EQ(plan.Out.find("alter COLUMN T.NOVA: ALTER TABLE"), std::string::npos) << plan.Out;
}

// Changes that carry no hazard for the data: plan names none, apply runs without options.
TEST(PlanOutput, NoHazardWhereNoValueIsAtStake) {
  // Unlike HazardCase, this case carries its own dialect and no plan text to look for: "no
  // hazards" is the same for every case.
  struct Case {
    const char* Name;
    int Dialect;
    const char* Master;
    const char* Target;
    const char* Check;  // the rows, the same before and after
  };
  // Both changes touch the definition of a table, but no stored value can be lost by them.
  const std::vector<Case> cases = {
      // A global temporary table holds no lasting rows: replacing it drops nothing.
      {"temporary table's commit action", 3,
       "CREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT PRESERVE ROWS;"
       "CREATE TABLE T (ID INTEGER);",
       "CREATE GLOBAL TEMPORARY TABLE TMP (A INTEGER) ON COMMIT DELETE ROWS;"
       "CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1);",
       "SELECT COUNT(*) FROM T"},
      // Dialect 1 keeps NUMERIC(15,2) as a double: the widening is checked in its own dialect.
      {"dialect 1 widening", 1, "CREATE TABLE T (ID INTEGER, V NUMERIC(15,2));",
       "CREATE TABLE T (ID INTEGER, V NUMERIC(9,2));"
       "INSERT INTO T VALUES (1, 12.5); INSERT INTO T VALUES (2, -3);",
       // Compared as numbers: dialect 1 shows a double without its trailing zeros.
       "SELECT ID, CAST(V * 100 AS INTEGER) FROM T ORDER BY ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Databases dbs(c.Master, c.Target, c.Dialect);
    const TempDatabase &master = dbs.Master, &target = dbs.Target;
    // The rows are read before plan and apply and compared afterwards, so the apply must leave
    // them exactly as they were.
    const std::string rows = upgrade_test::QueryText(target.path(), c.Check);
    const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
    EXPECT_EQ(plan.Status, 1) << Describe(plan);
    EXPECT_NE(plan.Out.find("no hazards\n"), std::string::npos) << plan.Out;
    // No --allow option is given: with no hazard, apply must run on its own.
    const RunResult apply = RunFbschema({"apply", master.path(), target.path(), "--no-backup"});
    EXPECT_EQ(apply.Status, 0) << Describe(apply);
    EXPECT_EQ(upgrade_test::QueryText(target.path(), c.Check), rows);
  }
}

// Several hazards on one table are counted in one read of it: each keeps its own count, and a
// count whose query fails (a value that does not convert) still says so while the others of
// the same table are counted.
struct OnePassCase {
  // The name feeds SCOPED_TRACE, so a failure says which case produced it.
  const char* Name;
  int Dialect;
  const char* Master;
  const char* Target;
  // Each entry is searched as a single part, so it may stop short of the rest of its line.
  std::vector<std::string> Lines;  // plan lines, up to their end
};

// The same table in both cases: a dropped column, fewer decimals, NOT NULL over NULL rows and
// a type change that copies every row, each with a count of its own.
const std::vector<OnePassCase> kOnePassCases = {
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
  for (const auto& c : kOnePassCases) {
    SCOPED_TRACE(c.Name);
    Databases dbs(c.Master, c.Target, c.Dialect);
    const RunResult plan = RunFbschema({"plan", dbs.Master.path(), dbs.Target.path()});
    EXPECT_EQ(plan.Status, 1) << Describe(plan);
    for (const auto& want : c.Lines)
      EXPECT_TRUE(HasLine(plan.Out, {want})) << want << "\n" << plan.Out;
  }
}

// Filters, character sets and collations are listed with the rest, as the header counts them.
TEST(PlanOutput, ListsFiltersCharacterSetsAndCollations) {
  // The master adds a filter and a collation and changes UTF8's default collation; table T is the
  // same on both sides, so only these three objects differ.
  Databases dbs(
      "DECLARE FILTER F_TEXTO INPUT_TYPE 1 OUTPUT_TYPE -4 ENTRY_POINT 'desc_filter' "
      "MODULE_NAME 'filterlib';"
      "CREATE COLLATION UTF8_CI FOR UTF8 FROM UNICODE CASE INSENSITIVE;"
      "ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION UNICODE;"
      "CREATE TABLE T (ID INTEGER);",
      "CREATE TABLE T (ID INTEGER);");
  const TempDatabase &master = dbs.Master, &target = dbs.Target;
  const RunResult plan = RunFbschema({"plan", master.path(), target.path()});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  for (const char* line :
       {"create FILTER F_TEXTO\n", "create COLLATION UTF8_CI\n", "alter CHARACTER SET UTF8"})
    EXPECT_NE(plan.Out.find(line), std::string::npos) << line << "\n" << plan.Out;
  // One statement for each of the three objects, the filter, the collation and the character set,
  // which together make the count in the header.
  EXPECT_EQ(plan.Out.rfind("3 statement(s) on 3 object(s)\n", 0), 0u) << plan.Out;
}

}  // namespace
