// Comparison cases as folders: tests/fixtures/compare/<case>/{master.sql,target.sql,expected.sql}.
// Both databases are built from their DDL, extracted, compared; the script must equal
// expected.sql (the header's server comment and the target's path are replaced by fixed
// texts). The script then runs on the target without error, and a second extraction and
// comparison of the upgraded target leaves only the header.
//
// ORBELO_UPDATE_FIXTURES=1 writes each case's current script as its expected.sql.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compare/db_comparer.h"
#include "engine/script/ib_sql_exec.h"
#include "tests/engine/extract/extract_harness.h"
#include "tests/support/fb_temp_database.h"

using extract_test::ExtractHarness;
namespace fs = std::filesystem;

namespace {

const fs::path kCases = fs::path(ORBELO_FIXTURES_DIR) / "compare";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string withoutCr(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

// The script with the variable header parts replaced by fixed texts.
std::string normalized(const std::vector<std::string>& lines, const std::string& targetPath) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  text = withoutCr(text);
  for (size_t at; (at = text.find(targetPath)) != std::string::npos;)
    text.replace(at, targetPath.size(), "TARGET.FDB");
  const size_t open = text.find("/* Server version");
  if (open != std::string::npos) {
    const size_t close = text.find("*/", open);
    if (close != std::string::npos) text.replace(open, close + 2 - open, "/* target server */");
  }
  return text;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  if (fs::is_directory(kCases))
    for (const auto& e : fs::directory_iterator(kCases))
      if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two extracted databases, a comparer and an executor on the target's connection.
struct Comparison {
  ExtractHarness& master;
  ExtractHarness& target;
  TDBComparer comparer;
  TIBSQLExec exec;
  std::vector<std::string> errors;

  Comparison(ExtractHarness& m, ExtractHarness& t) : master(m), target(t) {
    exec.Name = "Exec";
    exec.SetDBCConnection(&target.conn);
    exec.OnErrorMessage = [this](void*, const std::string& e) { errors.push_back("exec: " + e); };
    comparer.OnErrorMessage = [this](void*, const std::string& e) {
      errors.push_back("compare: " + e);
    };
    comparer.SetDBStructureMaster(&master.structure);
    comparer.SetDBStructureTarget(&target.structure);
    comparer.SetSQLExec(&exec);
  }
  ~Comparison() {
    comparer.SetSQLExec(nullptr);
    comparer.SetDBStructureMaster(nullptr);
    comparer.SetDBStructureTarget(nullptr);
  }
  std::string script() {
    comparer.Compare();
    std::vector<std::string> lines;
    exec.GetScript(lines, false);
    return normalized(lines, target.database.databaseName());
  }
};

class CompareFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(CompareFixture, ScriptMatchesRunsAndLeavesNothing) {
  const fs::path dir = kCases / GetParam();
  TempDatabase masterDb, targetDb;
  masterDb.execute(readFile(dir / "master.sql"));
  targetDb.execute(readFile(dir / "target.sql"));
  masterDb.detach();
  targetDb.detach();

  ExtractHarness master(masterDb.path());
  ExtractHarness target(targetDb.path());
  ASSERT_TRUE(target.run()) << target.allErrors();
  ASSERT_TRUE(master.run()) << master.allErrors();

  std::string script;
  {
    Comparison cmp(master, target);
    script = cmp.script();
    EXPECT_TRUE(cmp.errors.empty()) << cmp.errors.front();
    if (const char* update = std::getenv("ORBELO_UPDATE_FIXTURES"); update && *update == '1') {
      std::ofstream(dir / "expected.sql", std::ios::binary) << script;
    }
    EXPECT_EQ(script, withoutCr(readFile(dir / "expected.sql")));

    // The script runs on the real target without a single error.
    std::vector<std::string> log;
    cmp.exec.OnLogNextLine = [&](void*, const std::string& l) { log.push_back(l); };
    EXPECT_TRUE(cmp.exec.Execute()) << (cmp.errors.empty() ? "" : cmp.errors.front());
    EXPECT_EQ(cmp.exec.ErrorCount, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "< Script executed succesfully! >");
  }

  // The upgraded target now has the master's shape: only the header is left.
  ASSERT_TRUE(target.run()) << target.allErrors();
  ASSERT_TRUE(master.run()) << master.allErrors();
  Comparison again(master, target);
  const std::string second = again.script();
  const std::string header = withoutCr(readFile(kCases / "header.sql"));
  EXPECT_EQ(second, header);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareFixture, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
