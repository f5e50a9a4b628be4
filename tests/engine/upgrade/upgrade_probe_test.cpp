// The hazard counts as data: each as a statement of its own, and a table's counts joined into
// one read of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/upgrade/upgrade_probe.h"

namespace {

TEST(HazardCounts, EachCountAsAStatementOfItsOwn) {
  struct Case {
    const char* Name;
    TRowCount Count;
    int Dialect;
    const char* Sql;
  };
  const std::vector<Case> cases = {
      {"rows", TRowCount::Rows("Old Orders"), 3, "SELECT COUNT(*) FROM \"Old Orders\""},
      {"values", TRowCount::Values("T", "X"), 3, "SELECT COUNT(\"X\") FROM \"T\""},
      {"values, dialect 1", TRowCount::Values("T", "X"), 1, "SELECT COUNT(X) FROM T"},
      {"matching", TRowCount::Matching("T", "\"X\" IS NULL"), 3,
       "SELECT COUNT(*) FROM \"T\" WHERE \"X\" IS NULL"},
      // (1, NULL) twice is a duplicate; (NULL, NULL) is not.
      {"duplicates", TRowCount::Duplicates("T", {"\"X\"", "\"Y\""}), 3,
       "SELECT COALESCE(SUM(N), 0) FROM (SELECT COUNT(*) AS N FROM \"T\" WHERE \"X\" IS NOT NULL "
       "OR \"Y\" IS NOT NULL GROUP BY \"X\", \"Y\" HAVING COUNT(*) > 1)"},
      {"query", TRowCount::Query("SELECT 1 FROM RDB$DATABASE"), 3, "SELECT 1 FROM RDB$DATABASE"},
      {"a quote in a name", TRowCount::Rows("A\"B"), 3, "SELECT COUNT(*) FROM \"A\"\"B\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UpgradeCountSql(c.Count, c.Dialect), c.Sql);
  }
}

TEST(HazardCounts, ATablesCountsInOneReadOfIt) {
  const std::vector<TRowCount> counts = {
      TRowCount::Values("T", "D"),
      TRowCount::Matching("T", "\"X\" IS NULL"),
      TRowCount::Rows("U"),
      TRowCount::Rows("T"),
      TRowCount::Values("T", "D"),  // asked twice, read once
      TRowCount::Duplicates("T", {"\"X\""}),
      TRowCount::Query("SELECT COUNT(*) FROM T C WHERE C.P IS NOT NULL"),
  };
  const auto reads = UpgradeOnePassReads(counts, 3);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].Sql,
            "SELECT COUNT(\"D\"), COUNT(CASE WHEN \"X\" IS NULL THEN 1 END), COUNT(*) FROM \"T\"");
  EXPECT_EQ(reads[0].Answers, (std::vector<TRowCount>{counts[0], counts[1], counts[3]}));
  EXPECT_EQ(reads[1].Sql, "SELECT COUNT(*) FROM \"U\"");
  EXPECT_EQ(reads[1].Answers, std::vector<TRowCount>{counts[2]});
}

// A table with more counts than one statement should carry is read more than once, each read
// under the bound; every count is answered once.
TEST(HazardCounts, ALongListIsSplitUnderTheBound) {
  std::vector<TRowCount> counts;
  for (int i = 0; i < 50; ++i) counts.push_back(TRowCount::Values("T", "C" + std::to_string(i)));
  const size_t bound = 200;
  const auto reads = UpgradeOnePassReads(counts, 1, bound);
  ASSERT_GT(reads.size(), 1u);
  std::vector<TRowCount> answered;
  for (const auto& r : reads) {
    EXPECT_LT(r.Sql.size(), bound + std::string("SELECT  FROM T").size()) << r.Sql;
    EXPECT_EQ(r.Sql.rfind("SELECT COUNT(C", 0), 0u) << r.Sql;
    answered.insert(answered.end(), r.Answers.begin(), r.Answers.end());
  }
  EXPECT_EQ(answered, counts);
}

}  // namespace
