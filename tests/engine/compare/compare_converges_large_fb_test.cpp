// One apply converges on the generated schema of the benchmarks (1,000 tables with views,
// procedures and triggers, descriptions on views and their columns): against a copy with 60
// narrower columns, 30 missing indices and 40 missing columns, and from an empty database.
// One `fbschema apply` reaches the master each time, and the copy keeps every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"
#include "tests/engine/compare/converge_support.h"
#include "tests/support/fb_temp_database.h"

using converge_test::Describe;
using converge_test::ExpectApplyConverges;
using converge_test::RunProgram;
using converge_test::RunResult;

namespace {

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
  const RunResult gfix = RunProgram("gfix", {"-write", "async", "-user", "SYSDBA", Db.path()});
  ASSERT_EQ(gfix.Status, 0) << Describe(gfix);
  Run(Db.db(), Statements);
  Db.detach();
}

// The generated schema with descriptions on views, view columns and some table columns.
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

// A few rows in every seventh table.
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

  TempDatabase masterDb, copy, empty;
  ASSERT_NO_FATAL_FAILURE(Build(masterDb, masterFull));
  {
    std::vector<std::string> t = target;
    t.insert(t.end(), rows.begin(), rows.end());
    ASSERT_NO_FATAL_FAILURE(Build(copy, t));
  }
  ASSERT_NO_FATAL_FAILURE(Build(empty, {}));
  {
    SCOPED_TRACE("changed copy");
    ExpectApplyConverges(masterDb.path(), copy.path(), true);
  }
  {
    SCOPED_TRACE("empty database");
    ExpectApplyConverges(masterDb.path(), empty.path(), false);
  }
}

}  // namespace
