// Databases whose catalogs store the same schema otherwise (restored from older servers, made by
// isql or by the engine's own script) compare equal, while every difference DDL can carry is
// still seen and carried.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/fbschema_runner.h"

using namespace fbschema_test;
namespace fs = std::filesystem;

namespace {

// A database built by isql from Ddl (after CREATE DATABASE with CharSet), as a DBA would.
std::string BuildWithIsql(const TempFolder& Folder, const std::string& Name,
                          const std::string& CharSet, const std::string& Ddl) {
  const std::string path = Folder.file(Name + ".fdb");
  const std::string script = Folder.file(Name + ".sql");
  std::ofstream(script, std::ios::binary) << "SET SQL DIALECT 3;\nCREATE DATABASE '" << path
                                          << "' DEFAULT CHARACTER SET " << CharSet << ";\n"
                                          << Ddl << "\nCOMMIT;\n";
  const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", script});
  EXPECT_EQ(isql.Status, 0) << Describe(isql);
  return path;
}

struct CollationCase {
  const char* Name;
  const char* Master;
  const char* Target;
  bool Differ;  // the two hold different collations
};

// WIN1252 databases whose default collation becomes WIN_PTBR part-way through.
const char* const kPtbr = "ALTER CHARACTER SET WIN1252 SET DEFAULT COLLATION WIN_PTBR;\n";

const CollationCase kCollationCases[] = {
    // The set's default taken implicitly (kept on the field) or named (kept on the column too).
    {"ImpliedOrNamedDefault", "CREATE TABLE T (ID INTEGER, C VARCHAR(10));",
     "CREATE TABLE T (ID INTEGER, C VARCHAR(10) COLLATE WIN_PTBR);", false},
    // The set's own collation, named, against the default of the moment.
    {"OwnCollationAgainstDefault", "CREATE TABLE T (ID INTEGER, C VARCHAR(10) COLLATE WIN1252);",
     "CREATE TABLE T (ID INTEGER, C VARCHAR(10));", true},
    // A domain and an added column without COLLATE get the default of the moment too.
    {"DomainAndAddedColumn",
     "CREATE DOMAIN D AS VARCHAR(10);\nCREATE TABLE T (ID INTEGER, C D);\n"
     "ALTER TABLE T ADD E VARCHAR(5);",
     "CREATE DOMAIN D AS VARCHAR(10) COLLATE WIN_PTBR;\nCREATE TABLE T (ID INTEGER, C D);\n"
     "ALTER TABLE T ADD E VARCHAR(5) COLLATE WIN_PTBR;",
     false},
    {"DomainOfTheOwnCollation",
     "CREATE DOMAIN D AS VARCHAR(10) COLLATE WIN1252;\nCREATE TABLE T (ID INTEGER, C D);",
     "CREATE DOMAIN D AS VARCHAR(10);\nCREATE TABLE T (ID INTEGER, C D);", true},
};

class ColumnCollation : public ::testing::TestWithParam<CollationCase> {};

// Compared as databases, as a script and through the engine's own creation script, the two
// sides are equal exactly when their collations are; where they differ, apply carries it.
TEST_P(ColumnCollation, SeenExactlyWhenTheCollationsDiffer) {
  const CollationCase& c = GetParam();
  TempFolder folder("collation");
  const std::string masterDdl = std::string(kPtbr) + c.Master;
  const std::string master = BuildWithIsql(folder, "master", "WIN1252", masterDdl);
  const std::string target =
      BuildWithIsql(folder, "target", "WIN1252", std::string(kPtbr) + c.Target);
  ASSERT_FALSE(HasFailure());
  const std::string masterScript = folder.file("master-ddl.sql");
  std::ofstream(masterScript, std::ios::binary) << "SET SQL DIALECT 3;\n" << masterDdl << "\n";

  for (const std::string& m : {master, masterScript}) {
    SCOPED_TRACE(m);
    const RunResult cmp = RunFbschema({"compare", m, target});
    EXPECT_EQ(cmp.Status, c.Differ ? 1 : 0) << Describe(cmp);
    const RunResult back = RunFbschema({"compare", target, m});
    if (m == master) {
      EXPECT_EQ(back.Status, c.Differ ? 1 : 0) << Describe(back);
    }
  }

  // The creation script names every collation the server would not give by itself.
  for (const std::string& db : {master, target}) {
    SCOPED_TRACE(db);
    const RunResult ddl = RunFbschema({"ddl", db});
    ASSERT_EQ(ddl.Status, 0) << Describe(ddl);
    TempDatabase::Options options;
    options.charSet = "WIN1252";
    TempDatabase again(options);
    again.detach();
    const std::string file = folder.file("again.sql");
    std::ofstream(file, std::ios::binary) << ddl.Out;
    const RunResult isql =
        RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", file, again.path()});
    ASSERT_EQ(isql.Status, 0) << Describe(isql) << ddl.Out;
    const RunResult cmp = RunFbschema({"compare", db, again.path()});
    EXPECT_EQ(cmp.Status, 0) << Describe(cmp) << ddl.Out;
  }

  if (c.Differ) {
    EXPECT_TRUE(ApplyConverges(master, target));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnCollation, ::testing::ValuesIn(kCollationCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A computed column over another table written on several lines: isql keeps its line breaks,
// the engine's script writes CR LF. Apply makes it once and the databases then match.
TEST(RestoredSchema, ComputedSubqueryOnSeveralLinesConverges) {
  TempFolder folder("computed");
  const std::string tables =
      "CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
      "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER,\n"
      "  TOTAL NUMERIC(12,2));\n"
      "INSERT INTO CUSTOMER VALUES (1, 'a');\nINSERT INTO ORDERS VALUES (1, 1, 10);\n";
  const std::string master =
      BuildWithIsql(folder, "master", "UTF8",
                    tables +
                        "ALTER TABLE CUSTOMER ADD ORDER_COUNT COMPUTED BY ((SELECT COUNT(*)\n"
                        "    FROM ORDERS O\n    WHERE O.CUSTOMER_ID = CUSTOMER.ID));\n"
                        "ALTER TABLE ORDERS ADD CUSTOMER_NAME COMPUTED BY ((SELECT C.NAME\n"
                        "    FROM CUSTOMER C WHERE C.ID = ORDERS.CUSTOMER_ID));\n");
  const std::string target = BuildWithIsql(folder, "target", "UTF8", tables);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(ApplyConverges(master, target));
  EXPECT_EQ(RunFbschema({"compare", target, master}).Status, 0);
  const RunResult again = RunFbschema({"apply", master, target});
  EXPECT_EQ(again.Status, 0) << Describe(again);
  EXPECT_NE(again.Out.find("target already matches the master"), std::string::npos)
      << Describe(again);
}

// A view defined in the older, non-SQL view language: made as an SQL view, backed up, its
// source and flags in the backup set as that language leaves them, and restored.
std::string WithOldLanguageView(const TempFolder& Folder, const std::string& Name) {
  const std::string sql = "SELECT A FROM T WHERE A IS NOT NULL";
  const std::string made = BuildWithIsql(Folder, Name + "-made", "NONE",
                                         "CREATE TABLE T (A INTEGER);\n"
                                         "CREATE VIEW V_VELHA AS " +
                                             sql + ";\n");
  const std::string backup = Folder.file(Name + ".fbk");
  RunResult gbak = RunProgram("gbak", {"-b", "-user", "SYSDBA", made, backup});
  EXPECT_EQ(gbak.Status, 0) << Describe(gbak);
  std::string bytes = ReadAll(backup);
  // The source, as long as the SQL one.
  std::string old = "X IN T WITH X.A NOT MISSING";
  old.resize(sql.size(), ' ');
  const auto at = bytes.find(sql);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return {};
  bytes.replace(at, sql.size(), old);
  // The relation's flags (attribute 16, four bytes) follow its name; the SQL mark is bit 0.
  const auto view = bytes.find(std::string("\x01\x07V_VELHA", 9));
  const std::string sqlFlags("\x10\x04\x01\x00\x00\x00", 6);
  const auto flags = view == std::string::npos ? view : bytes.find(sqlFlags, view);
  EXPECT_NE(flags, std::string::npos);
  if (flags == std::string::npos) return {};
  bytes[flags + 2] = '\0';
  std::ofstream(backup, std::ios::binary | std::ios::trunc) << bytes;
  const std::string path = Folder.file(Name + ".fdb");
  gbak = RunProgram("gbak", {"-c", "-user", "SYSDBA", backup, path});
  EXPECT_EQ(gbak.Status, 0) << Describe(gbak);
  return path;
}

TEST(RestoredSchema, OldLanguageViewOnTheTargetOnlyIsDropped) {
  TempFolder folder("oldview");
  const std::string target = WithOldLanguageView(folder, "target");
  const std::string master = BuildWithIsql(folder, "master", "NONE", "CREATE TABLE T (A INTEGER);");
  ASSERT_FALSE(HasFailure());

  const RunResult cmp = RunFbschema({"compare", master, target});
  EXPECT_EQ(cmp.Status, 1) << Describe(cmp);
  EXPECT_NE(cmp.Out.find("DROP VIEW V_VELHA"), std::string::npos) << Describe(cmp);
  EXPECT_EQ(cmp.Err.find("not carried"), std::string::npos) << Describe(cmp);
  // The same view on both sides is no difference.
  EXPECT_EQ(RunFbschema({"compare", target, WithOldLanguageView(folder, "copy")}).Status, 0);
  // Made on the target it cannot be: written in no language the server still takes.
  const RunResult back = RunFbschema({"compare", target, master});
  EXPECT_EQ(back.Status, 1) << Describe(back);
  EXPECT_NE((back.Out + back.Err).find("V_VELHA is written in the old view language"),
            std::string::npos)
      << Describe(back);
  EXPECT_EQ(back.Out.find("CREATE VIEW"), std::string::npos) << Describe(back);

  EXPECT_TRUE(ApplyConverges(master, target, {"--allow-drop"}));
}

}  // namespace
