// One apply converges. For every comparison case of tests/fixtures/compare: `fbschema apply` run
// once leaves nothing for `compare` to find and keeps every row, and the script written by
// `compare -o`, run by isql-fb -b on an identical target, leaves that target just as `apply`
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/compare/converge_support.h"
#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using converge_test::ExpectConvergesBothWays;
using fbschema_test::ReadAll;
namespace fs = std::filesystem;

namespace {

const fs::path kCases = fs::path(ORBELO_FIXTURES_DIR) / "compare";

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCases))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FixtureConvergesInOneApply : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureConvergesInOneApply, ApplyAndIsqlScriptLeaveNothing) {
  const fs::path dir = kCases / GetParam();
  TempDatabase master, applied, scripted;
  master.execute(ReadAll((dir / "master.sql").string()));
  applied.execute(ReadAll((dir / "target.sql").string()));
  scripted.execute(ReadAll((dir / "target.sql").string()));
  master.detach();
  applied.detach();
  scripted.detach();

  ExpectConvergesBothWays(master.path(), applied.path(), scripted.path(),
                          scripted.folder().file("upgrade.sql"), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureConvergesInOneApply, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
