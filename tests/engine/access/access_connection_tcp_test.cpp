/*
 * Tests a TDBCConnectionIBX connection against a running Firebird server reached over TCP. The
 * fixture needs the server, creates an ISO8859_1 temporary database holding one CONFIGURACOES row,
 * and detaches it so each test attaches on its own. One test connects with a WIN1252 client
 * charset and checks the reported database charset, the network protocol and the query results.
 * The other feeds a wrong password, an absent file and a closed port to both FbDatabase::open and
 * the connection, and checks that each error names its cause without showing the password.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/access/dbc_connection_ibx.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"

namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion failure here ends SetUp, so no database is created and the test body does not
    // run.
    ASSERT_TRUE(FbServerAvailable());
    tdb = std::make_unique<TempDatabase>(TempDatabase::Options{"ISO8859_1", 3, 0, true});
    tdb->execute(
        "CREATE TABLE CONFIGURACOES (VERSAO VARCHAR(20)); INSERT INTO CONFIGURACOES VALUES "
        "('1.0');");
    // Detached so that the tests attach through their own FbDatabase instead of the fixture's
    // attachment.
    tdb->detach();
  }
  std::unique_ptr<TempDatabase> tdb;
};

TEST_F(ServerTest, ConnectsOverTcpWithTheDatabaseCharSet) {
  FbDatabase database;
  database.setDatabaseName(fbServerName(tdb->path()));
  database.params().add("user_name=SYSDBA");
  database.params().add("password=" + fbSysdbaPassword());
  // The client charset differs from the database's on purpose: GetDBCharSet must report the
  // database's ISO8859_1, not this WIN1252.
  database.params().add("lc_ctype=WIN1252");
  TDBCConnectionIBX conn;
  std::string error;
  // Keeps the last error text so that a failed connect prints it with the assertion below.
  conn.OnErrorMessage = [&](void*, const std::string& t) { error = t; };
  conn.SetDatabase(&database);
  conn.SetConnected(true);
  ASSERT_TRUE(conn.GetConnected()) << error;
  EXPECT_EQ(conn.EngineOptions().GetDBCharSet(), "ISO8859_1");

  auto q = conn.CreateQuery();
  q->SQL()->Add("SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') AS PROTO,");
  q->SQL()->Add("  (SELECT FIRST 1 VERSAO FROM CONFIGURACOES) AS VERSAO FROM RDB$DATABASE");
  q->Open();
  ASSERT_FALSE(q->Eof());
  // TCPv4 confirms the attachment used the network protocol rather than a local one.
  EXPECT_EQ(q->FieldByName("PROTO").asString(), "TCPv4");
  EXPECT_EQ(q->FieldByName("VERSAO").asString(), "1.0");
  q->Close();

  // The notice dialog's questions: the engine version and the attachment count.
  q->SQL()->Clear();
  q->SQL()->Add("select Count(mon$attachment_id) from mon$attachments");
  q->Open();
  // At least one, because this connection's own attachment is counted.
  EXPECT_GE(q->Field(0).asInteger(), 1);
  q->Close();
  conn.SetConnected(false);
}

TEST_F(ServerTest, BadLoginsAndClosedPortsAreClearErrors) {
  // The wrong password contains the real one, so the check below also catches an error text that
  // echoes the sent password.
  const std::string wrong = "not-" + fbSysdbaPassword();
  struct Case {
    std::string name;
    std::string password;
    const char* textPart;
  };
  // Each case pairs a database name and a password with a fragment that the error text must
  // contain.
  const Case cases[] = {
      {fbServerName(tdb->path()), wrong, "user name and password are not defined"},
      {fbServerName(tdb->folder().file("absent.fdb")), fbSysdbaPassword(), "absent.fdb"},
      // Port 1 on loopback is closed: refused at once.
      {"127.0.0.1/1:" + tdb->path(), fbSysdbaPassword(), "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FbDatabase database;
    database.setDatabaseName(c.name);
    database.params().add("user_name=SYSDBA");
    database.params().add("password=" + c.password);
    try {
      database.open();
      // Reached only when open returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const FbError& e) {
      EXPECT_NE(e.statusText().find(c.textPart), std::string::npos) << e.what();
      EXPECT_EQ(e.statusText().find(c.password), std::string::npos) << "password in the error text";
      EXPECT_NE(e.gdsCode(), 0);
    }
    // A failed open leaves the database detached, so the connection below starts from the same
    // state.
    EXPECT_FALSE(database.connected());

    TDBCConnectionIBX conn;
    std::string error;
    conn.OnErrorMessage = [&](void*, const std::string& t) { error = t; };
    conn.SetDatabase(&database);
    conn.SetConnected(true);
    // SetConnected(true) reports the failure through its state and OnErrorMessage rather than by
    // throwing, and leaves no transaction open.
    EXPECT_FALSE(conn.GetConnected());
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_NE(error.find(c.textPart), std::string::npos) << error;
  }
}

}  // namespace
