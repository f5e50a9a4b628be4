// A real connection destroyed before the executor and the extractor that use it: both forget
// it, report the missing connection on their next run and are destroyed cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "tests/support/fb_temp_database.h"

namespace {

using Lines = std::vector<std::string>;

struct NoticesConnectionFb : ::testing::Test {
  TempDatabase Db;
  FbDatabase Database;
  std::unique_ptr<TDBCConnectionIBX> Conn = std::make_unique<TDBCConnectionIBX>();
  std::unique_ptr<TIBSQLExec> Exec = std::make_unique<TIBSQLExec>();
  std::unique_ptr<TIBDBExtract> Extract = std::make_unique<TIBDBExtract>();
  TDBStructure Structure;
  Lines Errors;

  void SetUp() override {
    Db.execute("CREATE TABLE T1 (A INTEGER)");
    Db.detach();
    Database.setDatabaseName(Db.path());
    Database.params().add("user_name=SYSDBA");
    Conn->SetDatabase(&Database);
    Conn->SetDatabaseType(dbInterBase);
    Conn->SetConnectionType(1);
    auto err = [this](void*, const std::string& t) { Errors.push_back(t); };
    Exec->Name = "Exec";
    Exec->OnErrorMessage = err;
    Exec->SetDBCConnection(Conn.get());
    Extract->OnErrorMessage = err;
    Extract->SetDBStructure(&Structure);
    Extract->DBCConnection = Conn.get();
  }
};

TEST_F(NoticesConnectionFb, UsersOfADestroyedConnectionReportItMissing) {
  // Both work through the connection first, so it has been opened and used.
  ASSERT_TRUE(Extract->ExtractDatabase()) << (Errors.empty() ? "" : Errors.front());
  ASSERT_NE(Structure.Objs()->FindTable("T1"), nullptr);
  Conn->SetConnected(true);  // scripts run on an open connection; it is destroyed open
  ASSERT_TRUE(Conn->GetConnected());
  Exec->AddStatement("CREATE TABLE T2 (B INTEGER)", skStatement);
  ASSERT_TRUE(Exec->Execute()) << (Errors.empty() ? "" : Errors.front());

  Conn.reset();
  EXPECT_EQ(Exec->GetDBCConnection(), nullptr);
  EXPECT_EQ(Extract->DBCConnection, nullptr);

  Exec->AddStatement("CREATE TABLE T3 (C INTEGER)", skStatement);
  EXPECT_FALSE(Exec->Execute());
  EXPECT_FALSE(Extract->ExtractDatabase());
  EXPECT_EQ(Errors, (Lines{"TIBSQLExec(Exec): Connection property not assigned.",
                           "TIBDBExtract.ExtractDatabase(): Connection property not assigned."}));
  Exec.reset();
  Extract.reset();
}

TEST_F(NoticesConnectionFb, UsersDestroyedBeforeTheConnection) {
  ASSERT_TRUE(Extract->ExtractDatabase()) << (Errors.empty() ? "" : Errors.front());
  Exec.reset();
  Extract.reset();
  Conn.reset();
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
