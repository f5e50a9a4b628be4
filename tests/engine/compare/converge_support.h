// Shared by the convergence tests: row counts of a database, the written script run by isql,
// and the check that apply and the isql-run script both bring a target to its master.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "tests/tools/fbschema_runner.h"

namespace converge_test {

using fbschema_test::Describe;
using fbschema_test::ReadAll;
using fbschema_test::RunFbschema;
using fbschema_test::RunProgram;
using fbschema_test::RunResult;

// Rows of every user table, by table name.
inline std::map<std::string, long long> RowCounts(const std::string& Path) {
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
inline RunResult RunScriptWithIsql(const std::string& Script) {
  return RunProgram("isql-fb", {"-b", "-q", "-i", Script}, {"ISC_USER=SYSDBA"});
}

// Brings Target to the master with one `apply`; then compare finds nothing and, when
// ExpectRowsKept, every table keeps its rows.
inline void ExpectApplyConverges(const std::string& Master, const std::string& Target,
                                 bool ExpectRowsKept) {
  const auto rowsBefore = RowCounts(Target);
  const RunResult apply = RunFbschema({"apply", "--allow-drop", Master, Target});
  EXPECT_EQ(apply.Status, 0) << Describe(apply);
  const RunResult after = RunFbschema({"compare", Master, Target});
  EXPECT_EQ(after.Status, 0) << Describe(after);
  if (!ExpectRowsKept) return;
  const auto rowsAfter = RowCounts(Target);
  for (const auto& [table, rows] : rowsBefore) {
    SCOPED_TRACE(table);
    const auto a = rowsAfter.find(table);
    if (a != rowsAfter.end()) {
      EXPECT_EQ(a->second, rows) << "apply lost rows";
    }
  }
}

// Brings Apply to the master with `apply`, and Scripted with the written script run by isql;
// then both must compare equal to the master and keep the rows they had.
inline void ExpectConvergesBothWays(const std::string& Master, const std::string& Apply,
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

}  // namespace converge_test
