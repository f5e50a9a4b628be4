// A grant's grantor as the catalog reading keeps it: only a grantor other than the owner of
// what is granted on (of the role, for a membership; of the database, for rights over a kind
// of objects) and other than SYSDBA is part of the grant, so the same grants given by each
// database's own owner read the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/kinds/gnt_data.h"
#include "tests/engine/extract/extract_harness.h"
#include "tests/support/fb_temp_database.h"

using extract_test::ExtractHarness;

namespace {

// ALICE's objects and the grants she gives on them.
const char* const kAliceObjects = R"SQL(
CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE ROLE R_A;
CREATE SEQUENCE S_A;
SET TERM ^ ;
CREATE PROCEDURE P_A RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
SET TERM ; ^
GRANT SELECT ON A TO U1;
GRANT R_A TO U2;
GRANT EXECUTE ON PROCEDURE P_A TO U3;
GRANT USAGE ON SEQUENCE S_A TO U4;
GRANT UPDATE (NOME) ON A TO U5 WITH GRANT OPTION;
)SQL";

// Runs Sql on the database at Path logged in as User (the embedded engine takes the name).
void runAs(const std::string& Path, const std::string& User, const std::string& Sql) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=" + User);
  db.open();
  runSqlScript(db, Sql);
  db.close();
}

// The keys of the grants to the users named U...
std::vector<std::string> grantsToUs(const std::string& Path) {
  ExtractHarness h(Path);
  EXPECT_TRUE(h.run()) << h.allErrors();
  std::vector<std::string> keys;
  for (int i = 0; i < h.objs().Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntData*>(h.objs().Grants.Objects(i));
    if (g != nullptr && g->Grantee.rfind("U", 0) == 0) keys.push_back(g->GetFullName());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(ExtractGrantor, OnlyAGrantorOtherThanTheOwnerOrSysdbaIsKept) {
  TempDatabase db;
  db.execute(R"SQL(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);
GRANT CREATE TABLE TO USER ALICE;
GRANT CREATE ROLE TO USER ALICE;
GRANT CREATE SEQUENCE TO USER ALICE;
GRANT CREATE PROCEDURE TO USER ALICE;
GRANT SELECT ON T TO ALICE WITH GRANT OPTION;
)SQL");
  db.detach();
  runAs(db.path(), "ALICE", kAliceObjects);
  runAs(db.path(), "ALICE", "GRANT SELECT ON T TO U15;");
  // SYSDBA gives rights on ALICE's objects and on its own, some in BOB's name; U16's rights by
  // BOB stay apart from the one SYSDBA gave.
  db.execute(R"SQL(
GRANT INSERT ON A TO U6;
GRANT R_A TO U7 GRANTED BY BOB;
GRANT EXECUTE ON PROCEDURE P_A TO U8 GRANTED BY BOB;
GRANT USAGE ON SEQUENCE S_A TO U9;
GRANT SELECT ON T TO U10;
GRANT DELETE ON T TO U11 GRANTED BY BOB;
GRANT UPDATE (ID) ON T TO U12 AS BOB;
GRANT CREATE VIEW TO USER U13;
GRANT CREATE VIEW TO USER U14 GRANTED BY BOB;
GRANT SELECT ON T TO U16;
GRANT UPDATE ON T TO U16 GRANTED BY BOB;
GRANT INSERT ON T TO U16 GRANTED BY BOB;
)SQL");
  db.detach();

  EXPECT_EQ(grantsToUs(db.path()), (std::vector<std::string>{
                                       "GRANT CREATE VIEW TO USER U13",
                                       "GRANT CREATE VIEW TO USER U14 GRANTED BY BOB",
                                       "GRANT DELETE ON T TO U11 GRANTED BY BOB",
                                       "GRANT EXECUTE ON PROCEDURE P_A TO U3",
                                       "GRANT EXECUTE ON PROCEDURE P_A TO U8 GRANTED BY BOB",
                                       "GRANT INSERT ON A TO U6",
                                       "GRANT INSERT, UPDATE ON T TO U16 GRANTED BY BOB",
                                       "GRANT R_A TO U2",
                                       "GRANT R_A TO U7 GRANTED BY BOB",
                                       "GRANT SELECT ON A TO U1",
                                       "GRANT SELECT ON T TO U10",
                                       "GRANT SELECT ON T TO U15 GRANTED BY ALICE",
                                       "GRANT SELECT ON T TO U16",
                                       "GRANT UPDATE (ID) ON T TO U12 GRANTED BY BOB",
                                       "GRANT UPDATE (NOME) ON A TO U5 WITH GRANT OPTION",
                                       "GRANT USAGE ON SEQUENCE S_A TO U4",
                                       "GRANT USAGE ON SEQUENCE S_A TO U9",
                                   }));
}

// The same objects and grants, made by ALICE in one database and by SYSDBA in the other.
TEST(ExtractGrantor, DatabasesBuiltByDifferentUsersReadTheSameGrants) {
  TempDatabase byAlice, bySysdba;
  byAlice.execute(
      "GRANT CREATE TABLE TO USER ALICE; GRANT CREATE ROLE TO USER ALICE;"
      " GRANT CREATE SEQUENCE TO USER ALICE; GRANT CREATE PROCEDURE TO USER ALICE;");
  byAlice.detach();
  runAs(byAlice.path(), "ALICE", kAliceObjects);
  bySysdba.execute(kAliceObjects);
  bySysdba.detach();

  const std::vector<std::string> alice = grantsToUs(byAlice.path());
  EXPECT_EQ(alice.size(), 5u);
  EXPECT_EQ(alice, grantsToUs(bySysdba.path()));
}

}  // namespace
