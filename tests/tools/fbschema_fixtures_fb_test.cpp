// Every comparison case of tests/fixtures/compare converges through the command itself:
// after `apply`, `compare` finds nothing left and exits 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using fbschema_test::Describe;
using fbschema_test::ReadAll;
using fbschema_test::RunFbschema;
using fbschema_test::RunResult;
namespace fs = std::filesystem;

namespace {

// Each subdirectory of this folder is one case and holds master.sql and target.sql.
const fs::path kCases = fs::path(ORBELO_FIXTURES_DIR) / "compare";

// Only directories count; plain files in the folder are skipped. The names are sorted so the
// instances have a stable order. directory_iterator throws if kCases cannot be opened.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCases))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FixtureConvergence : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureConvergence, ApplyThenCompareFindsNothing) {
  const fs::path dir = kCases / GetParam();
  TempDatabase master, target;
  master.execute(ReadAll((dir / "master.sql").string()));
  target.execute(ReadAll((dir / "target.sql").string()));
  master.detach();
  target.detach();

  // Before the apply, compare must exit 1. A fixture whose master and target already agree fails
  // here rather than passing trivially.
  const RunResult before = RunFbschema({"compare", master.path(), target.path()});
  ASSERT_EQ(before.Status, 1) << Describe(before);

  // --allow-drop lets the apply remove objects that exist only in the target.
  const RunResult apply = RunFbschema({"apply", "--allow-drop", master.path(), target.path()});
  ASSERT_EQ(apply.Status, 0) << Describe(apply);

  const RunResult after = RunFbschema({"compare", master.path(), target.path()});
  EXPECT_EQ(after.Status, 0) << Describe(after);
}

// The directory name becomes the test name, so each case directory must be a name that gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Cases, FixtureConvergence, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
