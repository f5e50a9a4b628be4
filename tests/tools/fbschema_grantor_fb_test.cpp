// `ddl` keeps a grant's grantor where it is not the owner: the script, run by isql-fb -b into
// a new database, gives back the same grants, and compare finds the two databases equal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

TEST(DdlGrantor, WrittenWithItsGrantAndReplayedByIsql) {
  TempDatabase source;
  // Grants by BOB keep their grantor. The grant by SYSDBA is expected without a GRANTED BY clause,
  // as the U4 line in the list below shows.
  source.execute(R"SQL(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE ROLE R1;
GRANT SELECT ON T TO U1;
GRANT UPDATE ON T TO U1 GRANTED BY BOB;
GRANT UPDATE (NOME) ON T TO U2 GRANTED BY BOB;
GRANT R1 TO U3 WITH ADMIN OPTION GRANTED BY BOB;
GRANT DELETE ON T TO U4 GRANTED BY SYSDBA;
)SQL");
  source.detach();

  const std::string script = source.folder().file("ddl.sql");
  // -o writes the script to a file, which is then read back and replayed.
  const RunResult ddl = RunFbschema({"ddl", source.path(), "-o", script, "--quiet"});
  ASSERT_EQ(ddl.Status, 0) << Describe(ddl);
  const std::string text = ReadAll(script);
  for (const char* line :
       {"GRANT SELECT ON T TO U1;", "GRANT UPDATE ON T TO U1 GRANTED BY BOB;",
        "GRANT UPDATE (NOME) ON T TO U2 GRANTED BY BOB;",
        "GRANT R1 TO U3 WITH ADMIN OPTION GRANTED BY BOB;", "GRANT DELETE ON T TO U4;"}) {
    // Names the expected line so that a failure shows which grant is missing.
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }

  const std::string replayed = source.folder().file("replayed.fdb");
  const std::string replay = source.folder().file("replay.sql");
  // The replay script creates the new database, runs the generated DDL, and ends with a COMMIT so
  // the last statements are kept when isql exits.
  std::ofstream(replay) << "CREATE DATABASE '" << replayed << "' USER 'SYSDBA';\n"
                        << text << "\nCOMMIT;\n";
  // -b makes isql stop at the first error with a nonzero status, so any statement in the script
  // that fails makes this assertion fail.
  const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-i", replay}, {"ISC_USER=SYSDBA"});
  ASSERT_EQ(isql.Status, 0) << Describe(isql) << "\n--- script\n" << text;

  // A zero status means the replayed database has the same grants and objects as the source.
  const RunResult same = RunFbschema({"compare", source.path(), replayed});
  EXPECT_EQ(same.Status, 0) << Describe(same);
}

}  // namespace
