// `plan --format json` on the generated schema of 1,000 tables against a changed copy: one
// document that a JSON reader takes, whose changes hold every statement the plan counts, each
// hazard with what it needs; `apply --format json` adds each statement's outcome and the exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "bench/gen_schema.h"
#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string Script(const std::vector<std::string>& Statements) {
  std::string s = "SET TERM ^ ;\n";
  for (const auto& st : Statements) s += st + "^\n";
  return s + "SET TERM ; ^\n";
}

TEST(PlanJson, GeneratedSchemaAgainstItsChangedCopy) {
  TempDatabase master(TempDatabase::Options{"WIN1252"});
  master.execute(Script(gen_schema::Statements(gen_schema::Options{})));
  master.detach();
  const std::string target = (master.folder().path() / "target.fdb").string();
  fs::copy_file(master.path(), target);
  // The new version widens a column, adds one, and adds a table; the customer's copy has a
  // column of its own with values.
  master.execute(
      "ALTER TABLE TB_0001 ALTER C01 TYPE VARCHAR(60);"
      "ALTER TABLE TB_0002 ADD NOVA INTEGER;"
      "CREATE TABLE NOVA_TABELA (ID INTEGER NOT NULL PRIMARY KEY);");
  master.detach();
  {
    upgrade_test::Conn t(target);
    t.Database.open();
    FbTransaction tr(&t.Database);
    for (const char* sql : {"ALTER TABLE TB_0003 ADD OBSOLETA INTEGER",
                            "INSERT INTO TB_0003 (ID, C01, OBSOLETA) VALUES (1, 'a', 7)"}) {
      FbQuery q(&t.Database, &tr);
      q.setSQL(sql);
      q.execute();
      tr.commit();
    }
    t.Database.close();
  }

  const RunResult plan = RunFbschema({"plan", "--format", "json", master.path(), target});
  ASSERT_EQ(plan.Status, 1) << Describe(plan);
  const json doc = json::parse(plan.Out);  // throws, failing the test, on anything but JSON
  ASSERT_TRUE(doc.is_object());
  std::set<int> statements;  // an ALTER TABLE of several columns is listed under each
  std::set<std::string> objects;
  for (const json& change : doc.at("changes")) {
    objects.insert(change.at("object").get<std::string>() + " " +
                   change.at("action").get<std::string>());
    EXPECT_FALSE(change.at("statements").empty()) << change.dump();
    for (const json& s : change.at("statements")) {
      EXPECT_FALSE(s.at("sql").get<std::string>().empty());
      EXPECT_FALSE(s.contains("status")) << "plan runs nothing: " << s.dump();
      statements.insert(s.at("index").get<int>());
    }
  }
  EXPECT_EQ(static_cast<int>(statements.size()), doc.at("statements").get<int>());
  for (const char* o : {"COLUMN TB_0001.C01 alter", "COLUMN TB_0002.NOVA create",
                        "TABLE NOVA_TABELA create", "COLUMN TB_0003.OBSOLETA drop"})
    EXPECT_EQ(objects.count(o), 1u) << o << "\n" << plan.Out.substr(0, 4000);
  bool dropHazard = false;
  for (const json& h : doc.at("hazards"))
    if (h.at("object") == "COLUMN TB_0003.OBSOLETA") {
      dropHazard = true;
      EXPECT_EQ(h.at("kind"), "data removed");
      EXPECT_EQ(h.at("rows"), 1);
      EXPECT_EQ(h.at("needs"), "--allow-drop");
    }
  EXPECT_TRUE(dropHazard) << doc.at("hazards").dump();
  EXPECT_FALSE(doc.contains("outcome"));

  // Refused: the document says so and nothing ran.
  const RunResult refused =
      RunFbschema({"apply", "--format", "json", "--no-backup", master.path(), target});
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  const json no = json::parse(refused.Out);
  EXPECT_EQ(no.at("exit"), 3);
  EXPECT_EQ(no.at("outcome"), "refused");
  for (const json& change : no.at("changes"))
    for (const json& s : change.at("statements")) EXPECT_FALSE(s.contains("status"));

  const RunResult applied = RunFbschema(
      {"apply", "--format", "json", "--no-backup", "--allow-drop", master.path(), target});
  EXPECT_EQ(applied.Status, 0) << Describe(applied);
  const json done = json::parse(applied.Out);
  EXPECT_EQ(done.at("outcome"), "converged");
  EXPECT_EQ(done.at("exit"), 0);
  for (const json& change : done.at("changes"))
    for (const json& s : change.at("statements")) {
      EXPECT_EQ(s.at("status"), "done") << s.dump();
      EXPECT_GE(s.at("seconds").get<double>(), 0.0);
    }
}

// Each change carries the hazards of its own object, found by key: the dropped column's lost
// values on its drop, the duplicate keys on the new unique index; nothing on the rest.
TEST(PlanJson, ChangesCarryTheirHazardsByKey) {
  TempDatabase master, target;
  master.execute("CREATE TABLE T (ID INTEGER, A INTEGER); CREATE UNIQUE INDEX UX ON T (A);");
  target.execute(
      "CREATE TABLE T (ID INTEGER, A INTEGER, VELHA INTEGER);"
      "INSERT INTO T VALUES (1, 5, 7); INSERT INTO T VALUES (2, 5, NULL);");
  master.detach();
  target.detach();
  const RunResult plan = RunFbschema({"plan", "--format", "json", master.path(), target.path()});
  ASSERT_EQ(plan.Status, 1) << Describe(plan);
  const json doc = json::parse(plan.Out);
  std::map<std::string, json> carried;  // "object action" -> its hazards
  for (const json& change : doc.at("changes")) {
    const std::string name =
        change.at("object").get<std::string>() + " " + change.at("action").get<std::string>();
    for (const json& s : change.at("statements")) EXPECT_TRUE(s.at("index").is_number());
    if (!change.at("hazards").empty()) carried[name] = change.at("hazards");
  }
  ASSERT_EQ(carried.size(), 2u) << doc.at("changes").dump(1);
  const json& drop = carried["COLUMN T.VELHA drop"];
  ASSERT_EQ(drop.size(), 1u) << drop.dump();
  EXPECT_EQ(drop[0].at("kind"), "data removed");
  EXPECT_EQ(drop[0].at("rows"), 1);
  EXPECT_EQ(drop[0].at("needs"), "--allow-drop");
  const json& index = carried["INDEX UX create"];
  ASSERT_EQ(index.size(), 1u) << index.dump();
  EXPECT_EQ(index[0].at("kind"), "violation");
  EXPECT_EQ(index[0].at("needs"), "refused");
  for (const json& change : doc.at("changes")) {
    if (change.at("object") == "COLUMN T.VELHA") {
      EXPECT_EQ(change.at("key"), json({{"type", "COLUMN"}, {"name", "VELHA"}, {"parent", "T"}}));
    }
  }
  EXPECT_EQ(doc.at("hazards").size(), 2u) << doc.at("hazards").dump();
}

}  // namespace
