// Two databases that hold the same schema compare equal: every database the suite makes, the
// restored backups of tests/fixtures/restored and the EMPLOYEE example, each against its own
// `isql-fb -x` script replayed into an empty database of the same dialect and character set.
// Both ways the comparison finds nothing and the plan lists no change, so no rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/fbschema_runner.h"

using namespace fbschema_test;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ORBELO_FIXTURES_DIR);

// Makes the database of a case at Path (a file in a folder of the case's own); "" or the reason
// it could not.
using Builder = std::function<std::string(const TempFolder&, const std::string& Path)>;

struct Case {
  std::string Name;
  Builder Build;
};

std::string FromScript(const fs::path& Script, const std::string& CharSet, const TempFolder&,
                       const std::string& Path) {
  TempDatabase::Options options;
  options.charSet = CharSet;
  TempDatabase db(options);
  db.execute(ReadAll(Script.string()));
  db.detach();
  fs::copy_file(db.path(), Path);
  return {};
}

// A WIN1252 database from a DDL file run by isql, as scripts/main makes the samples.
std::string FromIsqlScript(const fs::path& Script, const TempFolder& Folder,
                           const std::string& Path) {
  const std::string file = Folder.file("build.sql");
  std::ofstream(file, std::ios::binary)
      << "SET SQL DIALECT 3;\nSET NAMES UTF8;\nCREATE DATABASE '" << Path
      << "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\n"
      << ReadAll(Script.string()) << "\nCOMMIT;\n";
  const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", file});
  return isql.Status == 0 ? std::string() : "isql-fb could not build it:\n" + Describe(isql);
}

std::string FromBackup(const fs::path& Backup, const TempFolder&, const std::string& Path) {
  const RunResult gbak = RunProgram("gbak", {"-c", "-user", "SYSDBA", Backup.string(), Path});
  return gbak.Status == 0 ? std::string() : "gbak could not restore the backup:\n" + Describe(gbak);
}

std::string EmployeeScriptGz() {
  for (const char* p : {"/usr/share/doc/firebird3.0-common/examples/employee.sql.gz",
                        "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz"})
    if (fs::exists(p)) return p;
  return {};
}

// The EMPLOYEE example built by isql, then the change script Change (a file of
// tests/fixtures/employee) when there is one.
std::string Employee(const std::string& Change, const TempFolder& Folder, const std::string& Path) {
  const std::string gz = EmployeeScriptGz();
  if (gz.empty()) return "employee.sql.gz not found: install firebird3.0-examples (scripts/setup)";
  const RunResult unzip = RunProgram("gzip", {"-dc", gz});
  if (unzip.Status != 0) return "cannot unpack " + gz + ": " + unzip.Err;
  std::string script = unzip.Out;
  const std::string create = "create database 'employee.fdb';";
  const auto at = script.find(create);
  if (at == std::string::npos) return "the example script has no line " + create;
  script.replace(at, create.size(), "create database '" + Path + "';");
  const std::string file = Folder.file("employee.sql");
  std::ofstream(file, std::ios::binary) << script;
  RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", file});
  if (isql.Status != 0) return "isql-fb could not build the example:\n" + Describe(isql);
  if (Change.empty()) return {};
  isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i",
                                (kFixtures / "employee" / Change).string(), Path});
  return isql.Status == 0 ? std::string() : "the change did not run:\n" + Describe(isql);
}

std::string CaseName(std::string Text) {
  for (char& c : Text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return Text;
}

std::vector<fs::path> SortedEntries(const fs::path& Dir) {
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(Dir)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The comparison cases, each side made as tests/tools/fbschema_fixtures_fb_test.cpp makes it.
  for (const fs::path& dir : SortedEntries(kFixtures / "compare")) {
    if (!fs::is_directory(dir)) continue;
    for (const char* side : {"master", "target"}) {
      const fs::path script = dir / (std::string(side) + ".sql");
      cases.push_back({CaseName("compare_" + dir.filename().string() + "_" + side),
                       [script](const TempFolder& f, const std::string& p) {
                         return FromScript(script, "", f, p);
                       }});
    }
  }
  // The updater's customer and reference databases, as its tests make them.
  for (const char* name : {"cliente", "referencia"}) {
    const fs::path script = kFixtures / "orbelo" / (std::string(name) + ".sql");
    cases.push_back({CaseName(std::string("orbelo_") + name),
                     [script](const TempFolder& f, const std::string& p) {
                       return FromScript(script, "WIN1252", f, p);
                     }});
  }
  for (const char* name : {"master", "target"}) {
    const fs::path script = kFixtures / "samples" / (std::string(name) + ".sql");
    cases.push_back({CaseName(std::string("samples_") + name),
                     [script](const TempFolder& f, const std::string& p) {
                       return FromIsqlScript(script, f, p);
                     }});
  }
  cases.push_back(
      {"employee", [](const TempFolder& f, const std::string& p) { return Employee("", f, p); }});
  for (const fs::path& change : SortedEntries(kFixtures / "employee")) {
    if (change.extension() != ".sql") continue;
    const std::string file = change.filename().string();
    cases.push_back(
        {CaseName("employee_" + change.stem().string()),
         [file](const TempFolder& f, const std::string& p) { return Employee(file, f, p); }});
  }
  for (const fs::path& backup : SortedEntries(kFixtures / "restored")) {
    if (backup.extension() != ".fbk") continue;
    cases.push_back(
        {CaseName("restored_" + backup.stem().string()),
         [backup](const TempFolder& f, const std::string& p) { return FromBackup(backup, f, p); }});
  }
  return cases;
}

// What the script of `isql-fb -x` says of the database it was taken from.
struct ScriptHead {
  int Dialect = 3;
  int PageSize = 0;
  std::string CharSet;
};

ScriptHead HeadOf(const std::string& Script) {
  ScriptHead h;
  std::smatch m;
  if (std::regex_search(Script, m, std::regex(R"(SET SQL DIALECT (\d))")))
    h.Dialect = std::stoi(m[1]);
  if (std::regex_search(Script, m, std::regex(R"(PAGE_SIZE (\d+))"))) h.PageSize = std::stoi(m[1]);
  if (std::regex_search(Script, m, std::regex(R"(DEFAULT CHARACTER SET (\w+))"))) h.CharSet = m[1];
  return h;
}

// Where the server refuses part of the replay (isql-fb -x writes the routines before the
// views whose columns they take their types from, and a procedure body after the views over
// its outputs), the objects refused and those made over them alone may differ. "T.*" stands for
// the columns of T.
const std::map<std::string, std::vector<std::string>> kRefused = {
    // TYPE OF COLUMN V_CIDADE.CIDADE before V_CIDADE is there.
    {"compare_routine_parameter_typed_from_view_master", {"F_CIDADE", "P_CIDADE"}},
    // A package header typed from a view column, and the procedure calling the package.
    {"compare_new_package_header_names_view_master", {"PK", "P_USA_PK"}},
    // Package headers typed from view columns, and the computed columns, view, check and index
    // that call them; the tables' other columns move up.
    {"compare_package_header_emptied_under_callers_master",
     {"PC", "PI", "V_ITEM", "CK_ITEM", "IX_LOTE_G", "ITEM.*", "LOTE.*"}},
    {"compare_package_header_emptied_under_callers_target",
     {"PC", "PI", "V_ITEM", "CK_ITEM", "IX_LOTE_G", "ITEM.*", "LOTE.*"}},
    // The body of P, whose output a view chain reads: its header's field cannot be replaced.
    // Altering P takes the views over it down and up again.
    {"compare_procedure_under_view_chain_master", {"P", "V1", "V2"}},
    {"compare_procedure_under_view_chain_target", {"P", "V1", "V2"}},
};

bool Allowed(const std::vector<std::string>& Names, const std::string& Name) {
  for (const std::string& n : Names) {
    if (n == Name) return true;
    if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0 &&
        Name.rfind(n.substr(0, n.size() - 1), 0) == 0)
      return true;
  }
  return false;
}

// The objects a plan names in its change lines ("create VIEW V", "alter COLUMN T.C") and in its
// rebuild hazards ("  rebuild: COLUMN T.C (2 row(s)): ...").
std::vector<std::string> PlannedObjects(const std::string& Plan) {
  std::vector<std::string> names;
  std::smatch m;
  for (const std::string& line : LinesOf(Plan)) {
    if (std::regex_match(line, m,
                         std::regex(R"((?:create|alter|drop|grant|revoke|describe) \S+ (\S+))")))
      names.push_back(m[1]);
    else if (std::regex_search(line, m, std::regex(R"(^\s+rebuild: \S+ (\S+))")))
      names.push_back(m[1]);
  }
  return names;
}

class ReplayedSchema : public ::testing::TestWithParam<Case> {};

TEST_P(ReplayedSchema, ComparesEqualBothWays) {
  ASSERT_TRUE(fs::exists(FbschemaPath())) << "missing " << FbschemaPath();
  TempFolder folder("replay");
  const std::string original = folder.file("original.fdb");
  const std::string built = GetParam().Build(folder, original);
  ASSERT_EQ(built, "");

  const RunResult extract = RunProgram("isql-fb", {"-user", "SYSDBA", "-x", original});
  ASSERT_EQ(extract.Status, 0) << Describe(extract);
  const ScriptHead head = HeadOf(extract.Out);

  TempDatabase::Options options;
  options.charSet = head.CharSet == "NONE" ? "" : head.CharSet;
  options.dialect = head.Dialect;
  options.pageSize = head.PageSize;
  options.fileName = "replay.fdb";
  TempDatabase replay(options);
  replay.detach();
  const std::string script = folder.file("replay.sql");
  std::ofstream(script, std::ios::binary) << extract.Out;
  // Without -b: a statement the server refuses shows below as a difference.
  const RunResult isql =
      RunProgram("isql-fb", {"-q", "-user", "SYSDBA", "-i", script, replay.path()});
  const auto refused = kRefused.find(GetParam().Name);
  if (refused == kRefused.end()) {
    EXPECT_EQ(isql.Err, "") << "the server refused part of the replay\n--- script\n" << extract.Out;
  } else {
    EXPECT_NE(isql.Err, "") << "the replay runs whole now: take the case out of kRefused";
  }

  for (const bool forward : {true, false}) {
    const std::string& master = forward ? replay.path() : original;
    const std::string& target = forward ? original : replay.path();
    SCOPED_TRACE(forward ? "the replay as the master" : "the original as the master");
    const RunResult cmp = RunFbschema({"compare", master, target});
    const RunResult plan = RunFbschema({"plan", master, target});
    if (refused == kRefused.end()) {
      EXPECT_EQ(cmp.Status, 0) << Describe(cmp);
      EXPECT_EQ(plan.Status, 0) << Describe(plan);
      EXPECT_EQ(plan.Out.find("rebuild"), std::string::npos) << Describe(plan);
      continue;
    }
    EXPECT_NE(cmp.Status, 2) << Describe(cmp);
    ASSERT_NE(plan.Status, 2) << Describe(plan);
    for (const std::string& name : PlannedObjects(plan.Out))
      EXPECT_TRUE(Allowed(refused->second, name)) << name << " differs\n" << Describe(plan);
  }
}

void PrintTo(const Case& C, std::ostream* Out) {
  *Out << C.Name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReplayedSchema, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
