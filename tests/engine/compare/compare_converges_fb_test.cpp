// One apply converges. For every comparison case of tests/fixtures/compare and for the generated
// large schema: `fbschema apply` run once leaves nothing for `compare` to find and keeps every
// row, and the script written by `compare -o`, run by isql-fb -b on an identical target, leaves
// that target just as `apply` does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"
#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using fbschema_test::Describe;
using fbschema_test::ReadAll;
using fbschema_test::RunFbschema;
using fbschema_test::RunProgram;
using fbschema_test::RunResult;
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

// Rows of every user table, by table name.
std::map<std::string, long long> RowCounts(const std::string& Path) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.open();
  FbTransaction tr(&db);
  std::vector<std::string> tables;
  {
    FbQuery q(&db, &tr);
    q.setSQL(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
    q.open();
    for (; !q.eof(); q.next()) tables.push_back(q.field(0).asString());
    q.close();
  }
  std::map<std::string, long long> counts;
  for (const auto& t : tables) {
    FbQuery q(&db, &tr);
    q.setSQL("SELECT COUNT(*) FROM \"" + t + "\"");
    q.open();
    counts[t] = q.field(0).asInt64();
    q.close();
  }
  tr.commit();
  db.close();
  return counts;
}

// The script written by compare -o, run by isql as a DBA would run it.
RunResult RunScriptWithIsql(const std::string& Script) {
  return RunProgram("isql-fb", {"-b", "-q", "-i", Script}, {"ISC_USER=SYSDBA"});
}

// Brings Apply to the master with `apply`, and Scripted with the written script run by isql;
// then both must compare equal to the master and keep the rows they had.
void ExpectConvergesBothWays(const std::string& Master, const std::string& Apply,
                             const std::string& Scripted, const std::string& ScriptPath,
                             bool ExpectRowsKept) {
  const auto rowsBefore = RowCounts(Apply);

  const RunResult apply = RunFbschema({"apply", "--allow-drop", Master, Apply});
  EXPECT_EQ(apply.Status, 0) << Describe(apply);
  const RunResult afterApply = RunFbschema({"compare", Master, Apply});
  EXPECT_EQ(afterApply.Status, 0) << Describe(afterApply);

  const RunResult written = RunFbschema({"compare", "-o", ScriptPath, Master, Scripted});
  EXPECT_EQ(written.Status, 1) << Describe(written);
  const RunResult isql = RunScriptWithIsql(ScriptPath);
  EXPECT_EQ(isql.Status, 0) << Describe(isql) << "\n--- script\n" << ReadAll(ScriptPath);
  const RunResult afterScript = RunFbschema({"compare", Master, Scripted});
  EXPECT_EQ(afterScript.Status, 0) << Describe(afterScript) << "\n--- script\n"
                                   << ReadAll(ScriptPath);

  if (!ExpectRowsKept) return;
  const auto applied = RowCounts(Apply);
  const auto scripted = RowCounts(Scripted);
  for (const auto& [table, rows] : rowsBefore) {
    SCOPED_TRACE(table);
    const auto a = applied.find(table);
    const auto s = scripted.find(table);
    if (a != applied.end()) {
      EXPECT_EQ(a->second, rows) << "apply lost rows";
    }
    if (s != scripted.end()) {
      EXPECT_EQ(s->second, rows) << "the script lost rows";
    }
  }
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

void Run(FbDatabase& Db, const std::vector<std::string>& Statements) {
  FbTransaction tr(&Db);
  for (const auto& sql : Statements) {
    FbQuery q(&Db, &tr);
    q.setParamCheck(false);
    q.setSQL(sql);
    tr.ensureActive();
    q.execute();
    q.close();
    tr.commit();
  }
}

// Runs the statements on the database without forced writes (thousands of commits), then
// detaches it.
void Build(TempDatabase& Db, const std::vector<std::string>& Statements) {
  Db.detach();
  const RunResult gfix =
      RunProgram("gfix", {"-write", "async", "-user", "SYSDBA", Db.path()});
  ASSERT_EQ(gfix.Status, 0) << Describe(gfix);
  Run(Db.db(), Statements);
  Db.detach();
}

// The generated schema with descriptions on views and view columns, and a few rows.
std::vector<std::string> MasterSchema(const gen_schema::Options& O) {
  using gen_schema::detail::num;
  std::vector<std::string> s = gen_schema::Statements(O);
  for (int v = 1; v <= O.Views; ++v) {
    s.push_back("COMMENT ON VIEW VW_" + num(v) + " IS 'Visao " + std::to_string(v) + "'");
    s.push_back("COMMENT ON COLUMN VW_" + num(v) + ".C01 IS 'Codigo'");
  }
  for (int t = 1; t <= O.Tables; t += 50)
    s.push_back("COMMENT ON COLUMN " + gen_schema::TableName(t) + ".C01 IS 'Codigo da linha'");
  return s;
}

std::vector<std::string> Rows(const gen_schema::Options& O) {
  std::vector<std::string> s;
  // Triggers fill ID from generators: the rows give their own.
  for (int t = 1; t <= O.Tables; t += 7)
    for (int r = 1; r <= 3; ++r)
      s.push_back("INSERT INTO " + gen_schema::TableName(t) + " (ID, C01) VALUES (" +
                  std::to_string(r) + ", 'linha " + std::to_string(r) + "')");
  return s;
}

TEST(GeneratedSchemaConverges, LargeSchemaAndEmptyDatabaseInOneApply) {
  gen_schema::Options o;
  const std::vector<std::string> master = MasterSchema(o);

  // The target is built from the master's statements with 60 columns narrower (the master widens
  // them) and 30 indices left out.
  std::vector<std::string> target;
  {
    const int narrowStep = o.Tables / 60, indexStep = o.Tables / 30;
    std::vector<std::string> narrow, noIndex;
    for (int k = 0; k < 60; ++k) narrow.push_back(gen_schema::TableName(1 + k * narrowStep));
    for (int k = 0; k < 30; ++k) noIndex.push_back(gen_schema::TableName(2 + k * indexStep));
    for (std::string sql : master) {
      for (const auto& t : narrow) {
        const std::string head = "CREATE TABLE " + t + " (";
        if (sql.rfind(head, 0) == 0) {
          const auto at = sql.find("C01 VARCHAR(40)");
          if (at != std::string::npos) sql.replace(at, 15, "C01 VARCHAR(20)");
        }
      }
      bool skip = false;
      for (const auto& t : noIndex)
        if (sql == "CREATE INDEX IX_" + t + "_C01 ON " + t + " (C01)") skip = true;
      if (!skip) target.push_back(sql);
    }
  }
  // The 40 columns the target lacks.
  std::vector<std::string> masterFull = master;
  {
    const int columnStep = o.Tables / 40;
    for (int k = 0; k < 40; ++k)
      masterFull.push_back("ALTER TABLE " + gen_schema::TableName(3 + k * columnStep) +
                           " ADD NOVA_COLUNA VARCHAR(30) DEFAULT 'nova'");
  }
  const std::vector<std::string> rows = Rows(o);

  TempDatabase masterDb, applied, scripted;
  ASSERT_NO_FATAL_FAILURE(Build(masterDb, masterFull));
  {
    std::vector<std::string> t = target;
    t.insert(t.end(), rows.begin(), rows.end());
    ASSERT_NO_FATAL_FAILURE(Build(applied, t));
    scripted.detach();
    fs::copy_file(applied.path(), scripted.path(), fs::copy_options::overwrite_existing);
  }
  {
    SCOPED_TRACE("changed copy");
    ExpectConvergesBothWays(masterDb.path(), applied.path(), scripted.path(),
                            scripted.folder().file("upgrade.sql"), true);
  }

  TempDatabase emptyApplied, emptyScripted;
  emptyApplied.detach();
  emptyScripted.detach();
  {
    SCOPED_TRACE("empty database");
    ExpectConvergesBothWays(masterDb.path(), emptyApplied.path(), emptyScripted.path(),
                            emptyScripted.folder().file("upgrade.sql"), false);
  }
}

}  // namespace
