/*
 * Drives TDBCConnectionIBX, a connection running on an FbDatabase component, through connecting,
 * disconnecting, creating databases and running queries. Connecting fires before- and
 * after-connect handlers, fills the engine and connection options from the database, and may
 * switch the attachment's character set to the database default unless KeepCharSet holds the one
 * asked for. Errors while connecting or creating go to OnErrorMessage, or to the message-box hook
 * when no handler is set, while statement errors from queries are thrown as FbError. Queries made
 * by CreateQuery run in the connection's own transaction, which the first statement starts and
 * disconnecting commits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/dbc_connection_ibx.h"
#include "tests/support/fb_temp_database.h"

namespace {

// A connection on a database component, with every event and error recorded.
struct Harness {
  FbDatabase database;
  TDBCConnectionIBX conn;
  // Handler names in the order they fired; a handler called with any sender other than conn
  // records "?" instead.
  std::vector<std::string> events;
  // Texts passed to OnErrorMessage, prefixed with "?" when the sender is not conn.
  std::vector<std::string> errors;

  // lc_ctype is added only when a set is given, so an empty argument leaves the parameter absent.
  explicit Harness(const std::string& path, const std::string& lcCtype = "") {
    conn.Name = "Conn1";
    database.setDatabaseName(path);
    database.params().add("user_name=SYSDBA");
    if (!lcCtype.empty()) database.params().add("lc_ctype=" + lcCtype);
    conn.SetDatabase(&database);
    conn.OnBeforeConnect = [this](void* s) {
      events.push_back(s == &conn ? "before-connect" : "?");
    };
    conn.OnAfterConnect = [this](void*) { events.push_back("after-connect"); };
    conn.OnBeforeDisconnect = [this](void*) { events.push_back("before-disconnect"); };
    conn.OnAfterDisconnect = [this](void*) { events.push_back("after-disconnect"); };
    conn.OnErrorMessage = [this](void* s, const std::string& t) {
      errors.push_back(s == &conn ? t : "?" + t);
    };
  }

  std::string scalar(const std::string& sql) {
    auto q = conn.CreateQuery();
    q->SQL()->Add(sql);
    q->Open();
    std::string v = q->Eof() ? "<none>" : q->Field(0).asString();
    q->Close();
    return v;
  }

  std::string attachmentCharSet() {
    std::string cs = scalar(
        "SELECT C.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
        "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = "
        "CURRENT_CONNECTION");
    // The set name is a padded fixed-length column; cutting at the first space turns, for example,
    // "NONE" and its padding into "NONE".
    return cs.substr(0, cs.find(' '));
  }
};

TEST(AccessConnection, DatabaseCharSetWinsWithASecondAttachment) {
  TempDatabase tdb(TempDatabase::Options{"ISO8859_1"});
  tdb.detach();
  // The database was made in ISO8859_1 and WIN1252 is asked for, so the connection must move to
  // the database's set.
  Harness h(tdb.path(), "WIN1252");
  h.conn.SetConnected(true);
  ASSERT_TRUE(h.conn.GetConnected()) << (h.errors.empty() ? "" : h.errors[0]);
  EXPECT_TRUE(h.errors.empty());
  EXPECT_EQ(h.conn.EngineOptions().GetDBCharSet(), "ISO8859_1");
  // The lc_ctype parameter itself was rewritten, so a later open of the component uses the
  // database's set too.
  EXPECT_EQ(h.database.params().value("lc_ctype"), "ISO8859_1");
  EXPECT_EQ(h.attachmentCharSet(), "ISO8859_1");
  // Only one before/after-connect pair is recorded, so the switch to the database's set fired no
  // events of its own.
  EXPECT_EQ(h.events, (std::vector<std::string>{"before-connect", "after-connect"}));
  // Connecting leaves the connection already inside its own transaction.
  EXPECT_TRUE(h.conn.InTransaction());
  // Database information was filled on connecting.
  const auto& info = h.conn.EngineOptions().DatabaseOptions;
  EXPECT_EQ(info.SQLDialect, 3);
  EXPECT_EQ(info.ODSMajorVersion, 12);
  EXPECT_GT(info.PageSize, 0);
  EXPECT_NE(info.ServerVersion.find("Firebird"), std::string::npos);
  EXPECT_EQ(h.conn.ConnectionOptions().DatabaseName, tdb.path());
  EXPECT_EQ(h.conn.ConnectionOptions().UserName, "SYSDBA");

  // Already open: nothing happens, no events.
  h.conn.SetConnected(true);
  // Connecting while connected added no events.
  EXPECT_EQ(h.events.size(), 2u);

  h.conn.SetConnected(false);
  EXPECT_FALSE(h.conn.GetConnected());
  EXPECT_EQ(h.events, (std::vector<std::string>{"before-connect", "after-connect",
                                                "before-disconnect", "after-disconnect"}));
  // Disconnecting while disconnected adds no events either.
  h.conn.SetConnected(false);
  EXPECT_EQ(h.events.size(), 4u);
}

TEST(AccessConnection, CharSetAndDialectCasesOfTheSecondPass) {
  struct Case {
    const char* name;
    std::string dbCharSet;
    int dbDialect;
    std::string asked;
    std::string expectCharSet;
    std::string expectAttachment;
  };
  // Each case gives the database's set and dialect, the set asked for, the set the options must
  // report and the set the attachment must use.
  const Case cases[] = {
      // The engine names the missing default character set NONE; such a database has no set
      // to follow, so the one asked for stays.
      {"no default character set", "", 3, "WIN1252", "NONE", "WIN1252"},
      {"same character set", "WIN1252", 3, "win1252", "WIN1252", "WIN1252"},
      {"nothing asked", "UTF8", 3, "", "UTF8", "UTF8"},
      {"dialect 1 database", "WIN1252", 1, "WIN1252", "WIN1252", "WIN1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase tdb(TempDatabase::Options{c.dbCharSet, c.dbDialect});
    tdb.detach();
    Harness h(tdb.path(), c.asked);
    h.conn.SetConnected(true);
    ASSERT_TRUE(h.conn.GetConnected());
    EXPECT_EQ(h.conn.EngineOptions().GetDBCharSet(), c.expectCharSet);
    // The dialect comes from the database, both in the options and on the component.
    EXPECT_EQ(h.conn.EngineOptions().SQLDialect, c.dbDialect);
    EXPECT_EQ(h.database.sqlDialect(), c.dbDialect);
    EXPECT_EQ(h.attachmentCharSet(), c.expectAttachment);
    EXPECT_EQ(h.events, (std::vector<std::string>{"before-connect", "after-connect"}));
    h.conn.SetConnected(false);
  }
}

// A connection told to keep its character set attaches once, in the set asked for, whatever
// the database's default; the default is still known, and nothing asked means the default.
TEST(AccessConnection, KeptCharSetIsTheOneTextsTravelIn) {
  struct Case {
    const char* name;
    std::string dbCharSet;
    std::string asked;
    std::string expectDefault;
    std::string expectTexts;
  };
  // Each case gives the database's set, the set asked for, the default that must still be reported
  // and the set texts must travel in.
  const Case cases[] = {
      {"NONE database read in WIN1252", "", "WIN1252", "NONE", "WIN1252"},
      {"WIN1252 database read in UTF8", "WIN1252", "utf8", "WIN1252", "UTF8"},
      {"same character set", "UTF8", "UTF8", "UTF8", "UTF8"},
      {"nothing asked", "ISO8859_1", "", "ISO8859_1", "ISO8859_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase tdb(TempDatabase::Options{c.dbCharSet});
    tdb.detach();
    Harness h(tdb.path(), c.asked);
    // With KeepCharSet the asked set is kept even when the database default differs; "utf8" comes
    // back as "UTF8".
    h.conn.KeepCharSet = true;
    h.conn.SetConnected(true);
    ASSERT_TRUE(h.conn.GetConnected()) << (h.errors.empty() ? "" : h.errors[0]);
    EXPECT_EQ(h.conn.EngineOptions().GetDBCharSet(), c.expectDefault);
    EXPECT_EQ(h.conn.EngineOptions().GetTextCharSet(), c.expectTexts);
    EXPECT_EQ(h.attachmentCharSet(), c.expectTexts);
    EXPECT_EQ(h.events, (std::vector<std::string>{"before-connect", "after-connect"}));
    // Connected afresh on the open attachment, the connection still knows both.
    h.conn.ConnectAfresh();
    EXPECT_EQ(h.conn.EngineOptions().GetDBCharSet(), c.expectDefault);
    EXPECT_EQ(h.conn.EngineOptions().GetTextCharSet(), c.expectTexts);
    h.conn.SetConnected(false);
  }
}

TEST(AccessConnection, ConnectErrorsGoToErrorMessageAndLeaveNothingOpen) {
  TempFolder folder;
  Harness h(folder.file("absent.fdb"), "WIN1252");
  // A failed connect does not throw: the error goes to the handler, only before-connect fires and
  // no transaction is open.
  EXPECT_NO_THROW(h.conn.SetConnected(true));
  EXPECT_FALSE(h.conn.GetConnected());
  EXPECT_FALSE(h.conn.InTransaction());
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_NE(h.errors[0].find("absent.fdb"), std::string::npos) << h.errors[0];
  EXPECT_EQ(h.events, (std::vector<std::string>{"before-connect"}));

  TDBCConnectionIBX bare;
  bare.Name = "Bare";
  std::string err;
  bare.OnErrorMessage = [&](void*, const std::string& t) { err = t; };
  bare.SetConnected(true);
  // With no database component the message names the class and the connection's Name.
  EXPECT_EQ(err, "TDBCConnectionIBX(Bare): Database not assigned.");
  // Creating also fails without a component.
  EXPECT_FALSE(bare.CreateDatabase());
}

TEST(AccessConnection, BaseClassReportsCreateDatabaseNotImplemented) {
  TDBCCustomConnection base;
  std::string err;
  base.OnErrorMessage = [&](void*, const std::string& t) { err = t; };
  EXPECT_FALSE(base.CreateDatabase());
  EXPECT_EQ(err, "CREATE DATABASE not implemented (TDBCCustomConnection).");
  // The base class reports the abstract type, connection type 0, and gives no query.
  EXPECT_EQ(base.DatabaseType(), dbAbstract);
  EXPECT_EQ(base.ConnectionType(), 0);
  EXPECT_FALSE(base.GetConnected());
  EXPECT_EQ(base.CreateQuery(), nullptr);

  // Without a handler the text goes to the message-box hook.
  std::string boxed;
  // SetMessageBoxHook returns the hook it replaced, which is put back afterwards so later tests
  // keep the previous hook.
  auto previous = SetMessageBoxHook([&](const std::string& t) { boxed = t; });
  base.OnErrorMessage = nullptr;
  base.CreateDatabase();
  SetMessageBoxHook(previous);
  EXPECT_EQ(boxed, "CREATE DATABASE not implemented (TDBCCustomConnection).");

  // A bare query opens to an immediate end, has no SQL lines, and throws on any field name.
  TDBCQuery query;
  query.Open();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.SQL(), nullptr);
  EXPECT_THROW(query.FieldByName("X"), FbError);
}

TEST(AccessConnection, CreateDatabaseWithPageSizeAndCharSet) {
  TempFolder folder;
  FbDatabase database;
  TDBCConnectionIBX conn;
  std::vector<std::string> errors;
  conn.OnErrorMessage = [&](void*, const std::string& t) { errors.push_back(t); };
  conn.SetDatabase(&database);
  // The database is described only through the connection's options; creating copies them onto the
  // component.
  conn.ConnectionOptions().DatabaseName = folder.file("new.fdb");
  conn.ConnectionOptions().UserName = "SYSDBA";
  conn.ConnectionOptions().Password = "secret";
  conn.EngineOptions().SetDBCharSet("win1252");
  conn.EngineOptions().DatabaseOptions.PageSize = 16384;
  ASSERT_TRUE(conn.CreateDatabase()) << (errors.empty() ? "" : errors[0]);
  // After creating, the component has its login prompt off and carries the password as a
  // parameter.
  EXPECT_FALSE(database.loginPrompt());
  EXPECT_EQ(database.params().value("PASSWORD"), "secret");
  database.close();

  conn.SetConnected(true);
  ASSERT_TRUE(conn.GetConnected());
  // Connecting to the new file reads back the page size asked for and the set, uppercased.
  EXPECT_EQ(conn.EngineOptions().DatabaseOptions.PageSize, 16384);
  EXPECT_EQ(conn.EngineOptions().GetDBCharSet(), "WIN1252");
  conn.SetConnected(false);

  // Creating over an existing file fails through ErrorMessage, not an exception.
  errors.clear();
  EXPECT_FALSE(conn.CreateDatabase());
  ASSERT_EQ(errors.size(), 1u);
  // The error text for the failed create does not contain the password.
  EXPECT_EQ(errors[0].find("secret"), std::string::npos);
  database.open();
  // The test drops the database it made.
  database.dropDatabase();
}

TEST(AccessConnection, QueriesRunInTheOwnTransaction) {
  TempDatabase tdb(TempDatabase::Options{"WIN1252"});
  tdb.execute("CREATE TABLE LOG_LINES (ID INTEGER, TXT VARCHAR(30), BODY BLOB SUB_TYPE TEXT);");
  tdb.detach();
  Harness h(tdb.path(), "WIN1252");
  h.conn.SetConnected(true);
  ASSERT_TRUE(h.conn.GetConnected());

  auto q = h.conn.CreateQuery();
  // The check is off while the trigger is sent, so :x in its body stays as written.
  q->SetParamCheck(false);
  EXPECT_FALSE(q->GetParamCheck());
  q->SQL()->Add("CREATE TRIGGER LOG_LINES_BI FOR LOG_LINES BEFORE INSERT AS");
  q->SQL()->Add("DECLARE VARIABLE x INTEGER;");
  q->SQL()->Add("BEGIN");
  q->SQL()->Add("  x = NEW.ID * 10;");
  q->SQL()->Add("  NEW.ID = :x;");
  q->SQL()->Add("END");
  q->ExecSQL();
  // Commit ends the connection's own transaction.
  h.conn.Commit();
  EXPECT_FALSE(h.conn.InTransaction());
  q->SQL()->Clear();
  // The check is back on for the insert, which has three real parameters.
  q->SetParamCheck(true);

  q->SQL()->Add("INSERT INTO LOG_LINES (ID, TXT, BODY)");
  q->SQL()->Add("VALUES (:Id, :txt, :BODY)");
  q->ParamByName("ID").setInteger(4);
  // A colon inside a bound value is not a parameter.
  q->ParamByName("TXT").setString("a:b");
  q->ParamByName("body").setBlob(std::string(70000, 'z'));
  q->ExecSQL();  // starts the own transaction
  EXPECT_TRUE(h.conn.InTransaction());
  EXPECT_EQ(q->ParamCount(), 3);
  // ClearParams leaves TXT and BODY unset for the second row, so it reads back an empty string and
  // a blob of 0.
  q->ClearParams();
  q->ParamByName("ID").setInteger(5);
  q->ExecSQL();
  EXPECT_THROW(q->ParamByName("MISSING"), FbError);
  q->SQL()->Clear();

  q->SQL()->Add("SELECT ID, TXT, BODY FROM LOG_LINES ORDER BY ID");
  q->Open();
  ASSERT_FALSE(q->Eof());
  // The trigger multiplies each ID by 10: 4 becomes 40 and 5 becomes 50.
  EXPECT_EQ(q->FieldByName("ID").asInteger(), 40);
  EXPECT_EQ(q->FieldByName("TXT").asString(), "a:b");
  EXPECT_EQ(q->FieldByName("BODY").asString().size(), 70000u);
  q->Next();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("ID").asInteger(), 50);
  EXPECT_EQ(q->FieldByName("TXT").asString(), "");
  EXPECT_EQ(q->FieldByName("BODY").asInteger(), 0);
  q->Next();
  EXPECT_TRUE(q->Eof());
  q->Close();
  q.reset();

  // Disconnecting commits the own transaction: the rows are there afterwards.
  h.conn.SetConnected(false);
  h.conn.SetConnected(true);
  EXPECT_EQ(h.scalar("SELECT COUNT(*) FROM LOG_LINES"), "2");

  // A statement error propagates to the caller with the server's text.
  auto bad = h.conn.CreateQuery();
  bad->SQL()->Add("SELECT NO_SUCH_COLUMN FROM LOG_LINES");
  try {
    bad->Open();
    FAIL() << "no error";
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_COLUMN"), std::string::npos);
    // SQLCODE -206 is the unknown-column code seen in the client tests too.
    EXPECT_EQ(e.sqlCode(), -206);
  }
}

// The statement follows its lines however they change: line by line, cleared while a cursor is
// open, and over thousands of lines.
TEST(AccessConnection, StatementFollowsItsLines) {
  TempDatabase tdb;
  tdb.detach();
  Harness h(tdb.path());
  h.conn.SetConnected(true);
  ASSERT_TRUE(h.conn.GetConnected());
  auto q = h.conn.CreateQuery();

  q->SQL()->Add("SELECT 1 AS A FROM RDB$DATABASE");
  q->SQL()->Add("UNION ALL SELECT 2 FROM RDB$DATABASE");
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldCount(), 1);
  // Changing the lines ends the open cursor and forgets the old columns at once.
  q->SQL()->Clear();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FieldCount(), 0);
  q->SQL()->Add("SELECT 7 AS B, 8 AS C FROM RDB$DATABASE WHERE 1 = :ONE");
  // Adding a line reparses it, so the parameter count is known before any open.
  EXPECT_EQ(q->ParamCount(), 1);
  q->ParamByName("ONE").setInteger(1);
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("C").asInteger(), 8);
  q->Close();

  // 3,000 lines, each one a term of the sum.
  q->SQL()->Clear();
  q->SQL()->Add("SELECT 0");
  for (int i = 1; i <= 3000; ++i) q->SQL()->Add("+ " + std::to_string(i));
  q->SQL()->Add("AS TOTAL FROM RDB$DATABASE");
  // One opening line, 3,000 terms and one closing line make 3,002 lines; the total is 3000 × 3001
  // / 2 = 4,501,500.
  EXPECT_EQ(q->SQL()->Count(), 3002);
  q->Open();
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("TOTAL").asInt64(), 3000 * 3001 / 2);
  q->Close();
}

TEST(AccessConnection, ReconnectChangesTheCharSetWithoutEvents) {
  TempDatabase tdb(TempDatabase::Options{"WIN1252"});
  tdb.detach();
  Harness h(tdb.path(), "WIN1252");
  h.conn.SetConnected(true);
  ASSERT_TRUE(h.conn.GetConnected());
  h.events.clear();
  // Reconnect attaches again in the set given, firing no handler and leaving no transaction open.
  h.conn.Reconnect("NONE");
  ASSERT_TRUE(h.conn.GetConnected());
  EXPECT_TRUE(h.events.empty());
  EXPECT_FALSE(h.conn.InTransaction());
  // The user name survives the reconnection.
  EXPECT_EQ(h.database.params().value("user_name"), "SYSDBA");
  EXPECT_EQ(h.attachmentCharSet(), "NONE");
  // The query run by attachmentCharSet started the own transaction again.
  EXPECT_TRUE(h.conn.InTransaction());
}

TEST(AccessConnection, DestroyedDatabaseComponentIsForgotten) {
  TDBCConnectionIBX conn;
  auto query = std::unique_ptr<TDBCQuery>();
  {
    TempDatabase tdb;
    tdb.detach();
    auto database = std::make_unique<FbDatabase>();
    database->setDatabaseName(tdb.path());
    conn.SetDatabase(database.get());
    conn.SetConnected(true);
    ASSERT_TRUE(conn.GetConnected());
    query = conn.CreateQuery();
    query->SQL()->Add("SELECT 1 FROM RDB$DATABASE");
    query->Open();
    // Destroying the component makes the connection drop it: no database, not connected, no
    // transaction.
    database.reset();
    EXPECT_EQ(conn.Database(), nullptr);
    EXPECT_FALSE(conn.GetConnected());
    EXPECT_FALSE(conn.InTransaction());
  }
  // A query made before the component went away throws when opened afterwards.
  EXPECT_THROW(query->Open(), FbError);
}

TEST(AccessConnection, AssignCopiesTypeAndOptions) {
  TDBCConnectionIBX a;
  a.ConnectionOptions().DatabaseName = "x.fdb";
  a.ConnectionOptions().Password = "p";
  a.EngineOptions().SetDBCharSet("utf8");
  a.EngineOptions().SQLDialect = 1;
  a.EngineOptions().DatabaseOptions.PageSize = 4096;
  TDBCCustomConnection b;
  // Assigning into the base class copies the type, connection type and all options; the set comes
  // back uppercased.
  b.Assign(a);
  EXPECT_EQ(b.DatabaseType(), dbInterBase);
  EXPECT_EQ(b.ConnectionType(), 1);
  EXPECT_EQ(b.ConnectionOptions().DatabaseName, "x.fdb");
  EXPECT_EQ(b.ConnectionOptions().Password, "p");
  EXPECT_EQ(b.EngineOptions().GetDBCharSet(), "UTF8");
  EXPECT_EQ(b.EngineOptions().SQLDialect, 1);
  EXPECT_EQ(b.EngineOptions().DatabaseOptions.PageSize, 4096);
}

}  // namespace

namespace {

// A connection without any connect or disconnect handler.
struct Plain {
  // No handlers are set, unlike Harness.
  FbDatabase database;
  TDBCConnectionIBX conn;
  explicit Plain(const std::string& path) {
    database.setDatabaseName(path);
    database.params().add("user_name=SYSDBA");
    conn.SetDatabase(&database);
  }
  // Returns the server's id of the current attachment as text, so two calls can tell whether the
  // attachment changed.
  std::string attachment() {
    auto q = conn.CreateQuery();
    q->SQL()->Add("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    q->Open();
    std::string v = q->Field(0).asString();
    q->Close();
    return v;
  }
};

}  // namespace

TEST(AccessConnection, ConnectAfreshKeepsOnlyAnAttachmentThatStillFits) {
  TempDatabase tdb(TempDatabase::Options{"ISO8859_1"});
  tdb.detach();
  {
    // The checked attachment serves on: same attachment, options filled again as a connect
    // fills them (the caller may have overwritten them in between).
    Plain p(tdb.path());
    p.conn.SetConnected(true);
    ASSERT_TRUE(p.conn.GetConnected());
    const std::string first = p.attachment();
    // Blanking options here shows that ConnectAfresh fills them again on the same attachment.
    p.conn.EngineOptions().SetDBCharSet("");
    p.conn.EngineOptions().DatabaseOptions.ODSMajorVersion = 0;
    p.conn.ConnectAfresh();
    ASSERT_TRUE(p.conn.GetConnected());
    EXPECT_EQ(p.attachment(), first);
    EXPECT_EQ(p.conn.EngineOptions().GetDBCharSet(), "ISO8859_1");
    EXPECT_GE(p.conn.EngineOptions().DatabaseOptions.ODSMajorVersion, 11);
    EXPECT_EQ(p.database.params().value("lc_ctype"), "ISO8859_1");
    // A parameter changed since: a new attachment with it.
    p.database.params().setValue("lc_ctype", "WIN1252");
    p.conn.ConnectAfresh();
    ASSERT_TRUE(p.conn.GetConnected());
    EXPECT_NE(p.attachment(), first);
    // The new attachment in WIN1252 still reports the database default ISO8859_1.
    EXPECT_EQ(p.conn.EngineOptions().GetDBCharSet(), "ISO8859_1");
  }
  {
    // With connect handlers the events of a real reconnection are due.
    Harness h(tdb.path());
    h.conn.SetConnected(true);
    ASSERT_TRUE(h.conn.GetConnected());
    const std::string first = h.scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    h.events.clear();
    h.conn.ConnectAfresh();
    ASSERT_TRUE(h.conn.GetConnected());
    EXPECT_NE(h.scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"), first);
    // A reconnection with handlers fires all four events, disconnect first.
    EXPECT_EQ(h.events, (std::vector<std::string>{"before-disconnect", "after-disconnect",
                                                  "before-connect", "after-connect"}));
  }
}
