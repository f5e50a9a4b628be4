// What a comparison sends to the target: without the data reading (compare) only catalog
// queries, as many on a target with rows as on its empty copy; with it (plan, apply) the
// counting queries too.
#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;

namespace {

const char* const kMaster = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10) NOT NULL,
  SALDO NUMERIC(9,2));
CREATE UNIQUE INDEX UX_CLIENTE_NOME ON CLIENTE (NOME);
)";

// Every change of the master is one the data reading counts rows for.
const char* const kSchema = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), SALDO NUMERIC(15,2),
  VELHA INTEGER);
)";

const char* const kRows = R"(
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 2000) DO BEGIN
    INSERT INTO CLIENTE VALUES (:I, 'nome ' || MOD(:I, 50), :I * 1000.25, :I);
    I = I + 1;
  END
END^
SET TERM ; ^
)";

std::mutex gSentLock;
std::vector<std::string> gSent;

void Record(const std::string& Text) {
  const std::lock_guard<std::mutex> g(gSentLock);
  gSent.push_back(Text);
}

// The statements one extraction and comparison sent.
std::vector<std::string> Sent(const std::string& Master, const std::string& Target, bool ReadData) {
  Conn master(Master), target(Target);
  TSchemaUpgrade op(&master.Connection, &target.Connection);
  op.Options.Lock = op.Options.Recover = false;
  op.Options.ReadData = ReadData;
  {
    const std::lock_guard<std::mutex> g(gSentLock);
    gSent.clear();
  }
  fbSetPrepareObserver(&Record);
  const bool ok = op.Extract() && op.Compare();
  fbSetPrepareObserver(nullptr);
  EXPECT_TRUE(ok) << op.Result().Error;
  EXPECT_GT(op.Summary().Statements, 0);
  EXPECT_EQ(op.Result().Hazards.empty(), !ReadData);
  const std::lock_guard<std::mutex> g(gSentLock);
  return gSent;
}

// A catalog query names a system table and no table of the customer's.
bool ReadsCatalogOnly(std::string Sql) {
  for (char& c : Sql) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* p : {"RDB$", "MON$", "SEC$"})
    if (Sql.find(p) != std::string::npos && Sql.find("CLIENTE") == std::string::npos) return true;
  return false;
}

TEST(UpgradeReading, ComparisonWithoutDataReadsCatalogsOnly) {
  TempDatabase master, populated, empty;
  master.execute(kMaster);
  populated.execute(std::string(kSchema) + kRows);
  empty.execute(kSchema);
  for (TempDatabase* d : {&master, &populated, &empty}) d->detach();

  const std::vector<std::string> rows = Sent(master.path(), populated.path(), false);
  for (const auto& sql : rows) EXPECT_TRUE(ReadsCatalogOnly(sql)) << sql;
  EXPECT_EQ(rows.size(), Sent(master.path(), empty.path(), false).size());

  // The data reading is what adds the queries over the customer's table.
  const std::vector<std::string> counted = Sent(master.path(), populated.path(), true);
  int overRows = 0;
  for (const auto& sql : counted) overRows += ReadsCatalogOnly(sql) ? 0 : 1;
  EXPECT_GT(overRows, 0);
}

}  // namespace
