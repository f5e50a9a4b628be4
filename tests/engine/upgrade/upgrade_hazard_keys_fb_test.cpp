// Every hazard names its object as data, with the key a statement on that object carries: the
// change that holds the statement holds the hazard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_pair.h"
#include "tests/engine/upgrade/upgrade_support.h"

using namespace upgrade_test;

namespace {

const char* const kMaster = R"(
CREATE DOMAIN D_POS AS INTEGER CHECK (VALUE > 0);
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(15,2), X INTEGER NOT NULL,
  Y INTEGER, Z INTEGER, W INTEGER CHECK (W > 0), N INTEGER NOT NULL,
  CONSTRAINT UQ_Z UNIQUE (Z));
CREATE UNIQUE INDEX UX_Y ON T1 (Y);
CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, X D_POS, Y D_POS, C INTEGER);
)";

const char* const kTarget = R"(
CREATE DOMAIN D_POS AS INTEGER;
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(15,4), X INTEGER,
  Y INTEGER, Z INTEGER, W INTEGER, D INTEGER);
CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, X D_POS, Y INTEGER, C VARCHAR(10));
CREATE TABLE OLD (A INTEGER);
INSERT INTO T1 VALUES (1, 1.2345, NULL, 7, 3, -1, 5);
INSERT INTO T1 VALUES (2, 2.5, 4, 7, 3, 2, NULL);
INSERT INTO T2 VALUES (1, -1, -2, '1');
INSERT INTO OLD VALUES (1);
)";

struct Expected {
  const char* Object;  // the hazard's object, as the report names it
  std::uint8_t Type;
  const char* Name;
  const char* Parent;
};

const std::vector<Expected> kExpected = {
    {"COLUMN T1.D", otColumn, "D", "T1"},
    {"TABLE OLD", otTable, "OLD", ""},
    {"COLUMN T1.V", otColumn, "V", "T1"},
    {"COLUMN T1.X", otColumn, "X", "T1"},
    {"COLUMN T1.N", otColumn, "N", "T1"},
    {"UNIQUE INDEX UX_Y ON T1", otIndex, "UX_Y", ""},
    {"UNIQUE UQ_Z ON T1", otUnique, "UQ_Z", ""},
    // An unnamed key's statement carries no name either.
    {"CHECK(W > 0) ON T1", otCheck, "", ""},
    // The domain's own check changes: its statement is the domain's.
    {"DOMAIN D_POS ON T2.X", otDomain, "D_POS", ""},
    // The column takes the domain: its statement is the column's.
    {"DOMAIN D_POS ON T2.Y", otColumn, "Y", "T2"},
    {"COLUMN T2.C", otColumn, "C", "T2"},
};

class HazardKeys : public UpgradePair {
 protected:
  HazardKeys() : UpgradePair(kMaster, kTarget) {}
};

TEST_F(HazardKeys, EachHazardCarriesTheKeyOfAStatementOnItsObject) {
  Conn m(master_.path()), t(target_.path());
  TSchemaUpgrade op(&m.Connection, &t.Connection);
  ASSERT_TRUE(op.Extract()) << op.Result().Error;
  ASSERT_TRUE(op.Compare()) << op.Result().Error;

  std::vector<TUpgradeObjectKey> statements;
  const TIBSQLExec& exec = op.SQLExec();
  for (int i = 0; i < exec.Count(); ++i) {
    const TStatement& s = *exec.Items(i);
    statements.push_back({s.ObjType, s.ObjName, s.ParentName});
    for (const auto& joined : s.JoinedNames)
      statements.push_back({s.ObjType, joined, s.ParentName});
  }
  const auto& hazards = op.Result().Hazards;
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.Object);
    bool found = false;
    for (const auto& h : hazards) {
      if (h.Object != e.Object) continue;
      found = true;
      EXPECT_EQ(h.Key, (TUpgradeObjectKey{e.Type, e.Name, e.Parent}))
          << int(h.Key.Type) << " " << h.Key.Name << " " << h.Key.Parent;
    }
    EXPECT_TRUE(found) << op.ScriptText();
  }
  // Whatever the hazard, a statement of the script carries its key.
  for (const auto& h : hazards) {
    SCOPED_TRACE(h.Object + ": " + h.Detail);
    EXPECT_NE(std::find(statements.begin(), statements.end(), h.Key), statements.end());
  }
}

}  // namespace
