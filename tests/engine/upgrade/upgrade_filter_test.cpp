// Name patterns of the upgrade's filter: globs, SQL LIKE, kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/upgrade/upgrade_filter.h"

namespace {

TEST(UpgradeFilterNames, GlobAndLikePatterns) {
  struct Case {
    const char* Pattern;
    const char* Name;
    bool Matches;
  };
  const std::vector<Case> cases = {
      {"CLI_*", "CLI_PROPRIA", true},
      {"CLI_*", "CLIENTE", false},       // a glob's _ is itself
      {"CLI_%", "CLIENTE", true},        // LIKE: _ is any one character
      {"CLI\\_%", "CLIENTE", false},     // escaped: itself
      {"CLI\\_%", "CLI_PROPRIA", true},
      {"cli_*", "CLI_PROPRIA", true},    // letter case does not count
      {"T?P", "TMP", true},
      {"T?P", "TEMP", false},
      {"%TMP%", "X_TMP_Y", true},
      {"TMP", "TMP_1", false},           // no wildcard: the whole name
      {"*", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Pattern) + " ~ " + c.Name);
    EXPECT_EQ(UpgradeNameMatches(c.Pattern, c.Name), c.Matches);
  }
}

TEST(UpgradeFilterNames, EmptyPatternIsNamed) {
  TUpgradeFilter f;
  f.Exclude = {"table:"};
  EXPECT_NE(f.Check(), "");
  f.Exclude = {"table:CLI_*", "P_%"};
  EXPECT_EQ(f.Check(), "");
}

}  // namespace
