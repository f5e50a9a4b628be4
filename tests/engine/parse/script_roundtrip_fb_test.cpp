// Round trips that prove the script reader: the creation script fbschema writes and the one
// isql-fb -x writes both read back as the database they came from, compared either way
// (fbschema compare exits 0), on the EMPLOYEE example, the fixture databases and the generated
// schema generator of the benchmarks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/fbschema_runner.h"

using namespace fbschema_test;
namespace fs = std::filesystem;

namespace {

// Both scripts of Db read back equal to it, as master and as target.
void ExpectRoundTrips(const std::string& Db, TempFolder& Folder) {
  const std::string isqlScript = Folder.file("isql_x.sql");
  const RunResult x = RunProgram("isql-fb", {"-x", "-user", "SYSDBA", Db});
  ASSERT_EQ(x.Status, 0) << Describe(x);
  std::ofstream(isqlScript, std::ios::binary) << x.Out;

  const std::string ddlScript = Folder.file("fbschema_ddl.sql");
  const RunResult d = RunProgram(FbschemaPath(), {"ddl", Db, "-o", ddlScript});
  ASSERT_EQ(d.Status, 0) << Describe(d);

  for (const std::string& script : {isqlScript, ddlScript}) {
    SCOPED_TRACE(script);
    const RunResult asMaster = RunProgram(FbschemaPath(), {"compare", script, Db});
    EXPECT_EQ(asMaster.Status, 0) << Describe(asMaster);
    const RunResult asTarget = RunProgram(FbschemaPath(), {"compare", Db, script});
    EXPECT_EQ(asTarget.Status, 0) << Describe(asTarget);
  }
}

std::string ReadFile(const fs::path& P) {
  std::ifstream f(P, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ScriptRoundTrip, EmployeeExample) {
  std::string gz;
  for (const char* p : {"/usr/share/doc/firebird3.0-common/examples/employee.sql.gz",
                        "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz"})
    if (fs::exists(p)) gz = p;
  ASSERT_FALSE(gz.empty()) << "employee.sql.gz not found: install firebird3.0-examples";
  TempFolder folder("script-roundtrip-employee");
  const RunResult unzip = RunProgram("gzip", {"-dc", gz});
  ASSERT_EQ(unzip.Status, 0) << Describe(unzip);
  const std::string db = folder.file("employee.fdb");
  std::string script = unzip.Out;
  const std::string create = "create database 'employee.fdb';";
  const auto at = script.find(create);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, create.size(), "create database '" + db + "';");
  const std::string file = folder.file("employee.sql");
  std::ofstream(file) << script;
  const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", file});
  ASSERT_EQ(isql.Status, 0) << Describe(isql);
  ExpectRoundTrips(db, folder);
  // The example's own creation script, with its data and views without column lists.
  const RunResult source = RunProgram(FbschemaPath(), {"compare", file, db});
  EXPECT_EQ(source.Status, 0) << Describe(source);
}

TEST(ScriptRoundTrip, FixtureDatabases) {
  const fs::path root = fs::path(ORBELO_FIXTURES_DIR) / "compare";
  std::vector<fs::path> scripts;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && (e.path().filename() == "master.sql" ||
                                e.path().filename() == "target.sql"))
      scripts.push_back(e.path());
  ASSERT_FALSE(scripts.empty());
  for (const fs::path& s : scripts) {
    SCOPED_TRACE(s.string());
    TempDatabase db;
    ASSERT_NO_THROW(db.execute(ReadFile(s)));
    db.detach();
    TempFolder folder("script-roundtrip-fixture");
    ExpectRoundTrips(db.path(), folder);
  }
}

// Database and DDL triggers of every event, with table triggers beside them.
TEST(ScriptRoundTrip, DatabaseAndDdlTriggers) {
  TempDatabase db;
  ASSERT_NO_THROW(db.execute(R"(
CREATE TABLE T (A INTEGER);
SET TERM ^ ;
CREATE TRIGGER TC ACTIVE ON CONNECT POSITION 3 AS BEGIN END^
CREATE TRIGGER TD INACTIVE ON DISCONNECT AS BEGIN END^
CREATE TRIGGER TS ON TRANSACTION START AS BEGIN END^
CREATE TRIGGER TCM ON TRANSACTION COMMIT AS BEGIN END^
CREATE TRIGGER TRB ON TRANSACTION ROLLBACK AS BEGIN END^
CREATE TRIGGER DDL_LIST BEFORE CREATE TABLE OR DROP VIEW AS
BEGIN
  IF (RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'X') THEN EXIT;
END^
CREATE TRIGGER DDL_ANY AFTER ANY DDL STATEMENT POSITION 5 AS BEGIN END^
CREATE TRIGGER DDL_WORDS INACTIVE AFTER ALTER CHARACTER SET OR CREATE PACKAGE BODY
  OR DROP MAPPING OR CREATE SEQUENCE AS BEGIN END^
CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END^
SET TERM ; ^
)"));
  db.detach();
  TempFolder folder("script-roundtrip-dbtriggers");
  ExpectRoundTrips(db.path(), folder);
}

// The benchmark's generator at a quarter of its size keeps the suite short; the full
// 1,000-table schema is read by bench_script_read.
TEST(ScriptRoundTrip, GeneratedSchema) {
  TempDatabase::Options o;
  o.charSet = "WIN1252";
  o.pageSize = 8192;
  TempDatabase db(o);
  {
    FbDatabase& d = db.db();
    FbTransaction tr(&d);
    gen_schema::Options g;
    g.Tables = 250;
    g.Views = 50;
    g.Procedures = 75;
    g.Triggers = 75;
    g.Generators = 25;
    g.Exceptions = 15;
    for (const auto& s : gen_schema::Statements(g)) {
      FbQuery q(&d, &tr);
      q.setParamCheck(false);
      q.setSQL(s);
      tr.ensureActive();
      q.execute();
      q.close();
      tr.commit();
    }
  }
  db.detach();
  TempFolder folder("script-roundtrip-generated");
  ExpectRoundTrips(db.path(), folder);
}

}  // namespace
