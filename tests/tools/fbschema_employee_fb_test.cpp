// Convergence on the example EMPLOYEE database: its creation script rebuilds an equal database,
// and apply undoes DDL changes made to a copy while every row keeps its values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

using namespace fbschema_test;
namespace fs = std::filesystem;

namespace {

const std::string kChanges = std::string(ORBELO_FIXTURES_DIR) + "/employee";

std::string EmployeeScriptGz() {
  for (const char* p : {"/usr/share/doc/firebird3.0-common/examples/employee.sql.gz",
                        "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz"})
    if (fs::exists(p)) return p;
  return {};
}

std::vector<std::string> Query(FbDatabase& Db, const std::string& Sql) {
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setSQL(Sql);
  q.open();
  std::vector<std::string> rows;
  for (; !q.eof(); q.next()) {
    std::string row;
    for (int i = 0; i < q.fieldCount(); ++i)
      row += (i ? "|" : "") + (q.field(i).isNull() ? std::string("<null>") : q.field(i).asString());
    rows.push_back(row);
  }
  q.close();
  tr.commit();
  return rows;
}

// Every row of every user table, columns by name (array columns left out), rows sorted.
std::map<std::string, std::vector<std::string>> AllRows(const std::string& Path) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.open();
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& table :
       Query(db,
             "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL")) {
    const auto columns = Query(db,
                               "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE RF.RDB$RELATION_NAME = '" +
                                   table +
                                   "' AND F.RDB$DIMENSIONS IS NULL "
                                   "ORDER BY RF.RDB$FIELD_NAME");
    std::string list;
    for (const auto& c : columns) list += (list.empty() ? "" : ", ") + c;
    auto rows = Query(db, "SELECT " + list + " FROM " + table);
    std::sort(rows.begin(), rows.end());
    rows.insert(rows.begin(), "columns: " + list);
    out[table] = rows;
  }
  db.close();
  return out;
}

// Lines of the database's procedure and trigger sources that end in a blank or a tab.
std::vector<std::string> BodyLinesWithTrailingBlanks(const std::string& Path) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.open();
  std::vector<std::string> out;
  for (const char* sql : {"SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES",
                          "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"})
    for (const auto& source : Query(db, sql))
      for (const auto& l : LinesOf(source))
        if (!l.empty() && (l.back() == ' ' || l.back() == '\t')) out.push_back(l);
  db.close();
  return out;
}

class EmployeeDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("fbschema-employee");
    const std::string gz = EmployeeScriptGz();
    if (gz.empty()) {
      error_ = "employee.sql.gz not found: install firebird3.0-examples (scripts/setup)";
      return;
    }
    const RunResult unzip = RunProgram("gzip", {"-dc", gz});
    if (unzip.Status != 0) {
      error_ = "cannot unpack " + gz + ": " + unzip.Err;
      return;
    }
    path_ = folder_->file("employee.fdb");
    std::string script = unzip.Out;
    const std::string create = "create database 'employee.fdb';";
    const auto at = script.find(create);
    if (at == std::string::npos) {
      error_ = "the example script has no line " + create;
      return;
    }
    script.replace(at, create.size(), "create database '" + path_ + "';");
    const std::string file = folder_->file("employee.sql");
    std::ofstream(file) << script;
    const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", file});
    if (isql.Status != 0) error_ = "isql-fb could not build the example:\n" + Describe(isql);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(fs::exists(FbschemaPath())) << "missing " << FbschemaPath();
    ASSERT_EQ(error_, "");
  }

  // A file copy of the example in a folder of the test's own.
  std::string Copy(TempFolder& Folder) {
    const std::string to = Folder.file("copy.fdb");
    fs::copy_file(path_, to);
    return to;
  }

  static TempFolder* folder_;
  static std::string path_;
  static std::string error_;
};
TempFolder* EmployeeDatabase::folder_ = nullptr;
std::string EmployeeDatabase::path_;
std::string EmployeeDatabase::error_;

TEST_F(EmployeeDatabase, CreationScriptRebuildsAnEqualDatabase) {
  const RunResult ddl = RunFbschema({"ddl", path_});
  ASSERT_EQ(ddl.Status, 0) << Describe(ddl);
  for (const char* piece : {"CREATE DOMAIN FIRSTNAME", "CREATE TABLE EMPLOYEE", "PHONE_LIST",
                            "CREATE TRIGGER SET_EMP_NO", "CREATE PROCEDURE ORG_CHART",
                            "CREATE EXCEPTION CUSTOMER_CHECK", "CREATE GENERATOR EMP_NO_GEN"})
    EXPECT_NE(ddl.Out.find(piece), std::string::npos) << piece;

  // The example's bodies have lines ending in blanks; a script that loses them rebuilds other
  // bodies, which the comparison rightly reports.
  for (const auto& line : BodyLinesWithTrailingBlanks(path_))
    ASSERT_NE(ddl.Out.find(line + "\n"), std::string::npos)
        << "a body line lost its trailing blanks: '" << line << "'";

  TempDatabase empty;
  empty.detach();
  const std::string script = empty.folder().file("employee-ddl.sql");
  std::ofstream(script) << ddl.Out;
  const RunResult isql =
      RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", script, empty.path()});
  ASSERT_EQ(isql.Status, 0) << Describe(isql);

  const RunResult cmp = RunFbschema({"compare", path_, empty.path()});
  EXPECT_EQ(cmp.Status, 0) << Describe(cmp);
}

// One DDL change script (or all of them) run on a copy; apply brings the copy back.
class EmployeeChange : public EmployeeDatabase,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(EmployeeChange, ApplyBringsTheCopyBackAndKeepsEveryRow) {
  TempFolder folder("fbschema-employee-copy");
  const std::string copy = Copy(folder);
  const auto rowsBefore = AllRows(copy);
  ASSERT_FALSE(rowsBefore.empty());
  for (const auto& change : GetParam()) {
    const RunResult isql = RunProgram(
        "isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", kChanges + "/" + change + ".sql", copy});
    ASSERT_EQ(isql.Status, 0) << change << "\n" << Describe(isql);
  }
  ASSERT_EQ(RunFbschema({"compare", path_, copy}).Status, 1) << "the change made no difference";

  // None of the changes removes a table or a stored column: no --allow-drop needed.
  const RunResult apply = RunFbschema({"apply", path_, copy});
  EXPECT_EQ(AllRows(copy), rowsBefore) << "rows changed by the upgrade";
  ASSERT_EQ(apply.Status, 0) << Describe(apply);
  EXPECT_NE(apply.Out.find("target now matches the master"), std::string::npos) << apply.Out;

  const RunResult cmp = RunFbschema({"compare", path_, copy});
  EXPECT_EQ(cmp.Status, 0) << Describe(cmp);
}

const std::vector<std::string> kAll = {"narrow_column",    "widen_column",   "change_view",
                                       "change_procedure", "change_trigger", "drop_constraint",
                                       "add_constraint",   "change_domain",  "widen_domain"};

INSTANTIATE_TEST_SUITE_P(Changes, EmployeeChange,
                         ::testing::Values(std::vector<std::string>{"narrow_column"},
                                           std::vector<std::string>{"widen_column"},
                                           std::vector<std::string>{"change_view"},
                                           std::vector<std::string>{"change_procedure"},
                                           std::vector<std::string>{"change_trigger"},
                                           std::vector<std::string>{"drop_constraint"},
                                           std::vector<std::string>{"add_constraint"},
                                           std::vector<std::string>{"change_domain"},
                                           std::vector<std::string>{"widen_domain"}, kAll),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& Info) {
                           return Info.param.size() == 1 ? Info.param[0]
                                                         : std::string("all_changes");
                         });

}  // namespace
