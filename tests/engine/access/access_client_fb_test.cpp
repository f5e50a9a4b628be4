/*
 * Exercises the client classes against throwaway databases: an FbDatabase attachment,
 * FbTransaction objects on it, and FbQuery statements bound to both. Statements take named
 * parameters, matched without regard to case and found only outside quotes and comments, and read
 * their columns back by name, with NULL read as an empty string or zero. A query starts its
 * transaction when it runs, and closing the database ends open work without committing it and
 * unprepares its statements. Failures surface as FbError carrying the server's text, SQLCODE and
 * GDS code, and leave nothing open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/access/client/fb_client.h"
#include "tests/support/fb_temp_database.h"

namespace {

// Each test gets a fresh database whose default character set is WIN1252, with one table T
// covering integer, text, numeric, blob, date and fixed-length columns.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb = std::make_unique<TempDatabase>(TempDatabase::Options{"WIN1252"});
    tdb->execute(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), "
        "NOTE BLOB SUB_TYPE TEXT, BORN DATE, CODE CHAR(5));");
  }
  // The attachment belongs to the temporary database; tests borrow it and never close it except
  // where closing is the point.
  FbDatabase& db() { return tdb->db(); }
  std::unique_ptr<TempDatabase> tdb;
};

// The SQL names its parameters in mixed case and the calls use other cases, so every bind here
// goes through case-insensitive lookup.
TEST_F(ClientTest, NamedParametersRoundTripWithNullsAndNumbers) {
  FbTransaction tr(&db());
  FbQuery ins(&db(), &tr);
  ins.setSQL(
      "INSERT INTO T (ID, NAME, AMOUNT, BORN, CODE) VALUES (:id, :Name, :AMOUNT, :born, :code)");
  ins.paramByName("ID").setInteger(1);
  ins.paramByName("name").setString("José");
  // A string goes into NUMERIC(12,2) and comes back as "12.34"; read as an integer the same value
  // gives 12.
  ins.paramByName("amount").setString("12.34");
  ins.paramByName("born").setString("2026-12-10");
  ins.paramByName("code").setNull();
  ins.execute();
  EXPECT_EQ(ins.rowsAffected(), 1);
  ins.paramByName("id").setInteger(2);
  ins.paramByName("name").setNull();
  // An integer -7 stored in a scale-2 column reads back as the text "-7.00".
  ins.paramByName("amount").setInteger(-7);
  ins.paramByName("born").setNull();
  // CHAR(5) pads on the server: "AB" comes back as "AB" plus three spaces.
  ins.paramByName("code").setString("AB");
  ins.execute();
  tr.commit();

  // The select reuses tr after its commit; tr is active again at the end, so opening the query
  // started it anew.
  FbQuery sel(&db(), &tr);
  sel.setSQL("SELECT ID, NAME, AMOUNT, BORN, CODE, NOTE FROM T ORDER BY ID");
  sel.open();
  ASSERT_FALSE(sel.eof());
  EXPECT_EQ(sel.fieldByName("id").asInteger(), 1);
  EXPECT_EQ(sel.fieldByName("NAME").asString(), "José");
  EXPECT_EQ(sel.fieldByName("AMOUNT").asString(), "12.34");
  EXPECT_EQ(sel.fieldByName("AMOUNT").asInteger(), 12);
  EXPECT_EQ(sel.fieldByName("BORN").asString(), "2026-12-10");
  EXPECT_TRUE(sel.fieldByName("CODE").isNull());
  // A NULL column reads as an empty string and, below, a NULL blob as zero, while isNull still
  // tells them apart.
  EXPECT_EQ(sel.fieldByName("CODE").asString(), "");
  EXPECT_TRUE(sel.fieldByName("NOTE").isNull());
  EXPECT_EQ(sel.fieldByName("NOTE").asInteger(), 0);
  sel.next();
  ASSERT_FALSE(sel.eof());
  EXPECT_TRUE(sel.fieldByName("NAME").isNull());
  EXPECT_EQ(sel.fieldByName("NAME").asString(), "");
  EXPECT_EQ(sel.fieldByName("AMOUNT").asString(), "-7.00");
  EXPECT_EQ(sel.fieldByName("CODE").asString(), "AB   ");
  sel.next();
  EXPECT_TRUE(sel.eof());
  sel.close();
  EXPECT_TRUE(tr.active());
}

// :v, :V and :v again are one parameter and :w another, so the count is 2 and one setInteger(41)
// fills three places: 41 as text, 41 + 1 = 42, and the WHERE test.
TEST_F(ClientTest, RepeatedNamedParameterSetsEveryPlace) {
  FbTransaction tr(&db());
  FbQuery q(&db(), &tr);
  q.setSQL(
      "SELECT CAST(:v AS VARCHAR(10)) AS A, CAST(:V AS INTEGER) + 1 AS B, CAST(:w AS CHAR(1)) AS C "
      "FROM RDB$DATABASE WHERE CAST(:v AS INTEGER) = 41");
  EXPECT_EQ(q.paramCount(), 2);
  q.paramByName("v").setInteger(41);
  q.paramByName("W").setString("x");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.fieldByName("A").asString(), "41");
  EXPECT_EQ(q.fieldByName("B").asInteger(), 42);
  EXPECT_EQ(q.fieldByName("C").asString(), "x");
}

TEST_F(ClientTest, OneMebibyteBlobTextRoundTrip) {
  std::string text;
  // Lines with two non-ASCII bytes and CRLF are appended until the text reaches 1 MiB, then cut to
  // exactly 1,048,576 bytes, which may split the last line.
  for (int i = 0; text.size() < (1u << 20); ++i)
    text += "line " + std::to_string(i) + " \xE7\xE3o\r\n";
  text.resize(1u << 20);
  FbTransaction tr(&db());
  FbQuery ins(&db(), &tr);
  ins.setSQL("INSERT INTO T (ID, NOTE) VALUES (:ID, :NOTE)");
  ins.paramByName("ID").setInteger(10);
  ins.paramByName("NOTE").setBlob(text);
  ins.execute();
  ins.paramByName("ID").setInteger(11);
  // A plain string bound to a text blob parameter is stored as a blob too.
  ins.paramByName("NOTE").setString("short text blob");
  ins.execute();
  tr.commit();

  FbQuery sel(&db(), &tr);
  sel.setSQL("SELECT ID, NOTE, CHAR_LENGTH(NOTE) AS LEN FROM T WHERE ID >= 10 ORDER BY ID");
  sel.open();
  ASSERT_FALSE(sel.eof());
  // The server counts as many characters as there are bytes, so each byte travelled as one
  // character.
  EXPECT_EQ(sel.fieldByName("LEN").asInteger(), 1 << 20);
  std::string back = sel.fieldByName("NOTE").asString();
  EXPECT_EQ(back.size(), text.size());
  EXPECT_TRUE(back == text);
  sel.next();
  EXPECT_EQ(sel.fieldByName("NOTE").asString(), "short text blob");
}

TEST_F(ClientTest, ParameterCheckOffPassesPsqlBodiesUnchanged) {
  FbTransaction tr(&db());
  FbQuery q(&db(), &tr);
  // With the check off the text is sent as written, so :X inside the procedure body and the names
  // in both comments are not turned into parameters.
  q.setParamCheck(false);
  q.setSQL(
      "CREATE PROCEDURE DOUBLE_IT (X INTEGER) RETURNS (Y INTEGER) AS\r\n"
      "BEGIN\r\n  Y = :X * 2; /* :NOT_A_PARAM */ -- :NOR_THIS\r\n  SUSPEND;\r\nEND");
  q.execute();
  tr.commit();

  FbQuery call(&db(), &tr);
  call.setSQL("SELECT Y FROM DOUBLE_IT(:x)");
  // The call site names the parameter :x and binds it as X.
  call.paramByName("X").setInteger(21);
  call.open();
  ASSERT_FALSE(call.eof());
  EXPECT_EQ(call.fieldByName("Y").asInteger(), 42);

  FbQuery exec(&db(), &tr);
  exec.setSQL("EXECUTE PROCEDURE DOUBLE_IT 5");
  // EXECUTE PROCEDURE gives its one output row through execute(); the next step reaches the end.
  exec.execute();
  ASSERT_FALSE(exec.eof());
  EXPECT_EQ(exec.fieldByName("Y").asInteger(), 10);
  exec.next();
  EXPECT_TRUE(exec.eof());
}

TEST_F(ClientTest, StatementErrorsCarryTheServerText) {
  FbTransaction tr(&db());
  struct Case {
    const char* sql;
    const char* textPart;
    long sqlCode;
  };
  // Each case pairs a failing statement with a piece of the server's text and the SQLCODE it must
  // report.
  const Case cases[] = {
      {"SELEC 1 FROM RDB$DATABASE", "Token unknown", -104},
      {"SELECT NOPE FROM RDB$DATABASE", "NOPE", -206},
      {"INSERT INTO T (ID) VALUES (NULL)", "ID", -625},
      {"SELECT * FROM MISSING_TABLE", "MISSING_TABLE", -204},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    FbQuery q(&db(), &tr);
    q.setSQL(c.sql);
    try {
      q.execute();
      ADD_FAILURE() << "no error";
    } catch (const FbError& e) {
      EXPECT_NE(e.statusText().find(c.textPart), std::string::npos) << e.what();
      EXPECT_EQ(e.sqlCode(), c.sqlCode);
      EXPECT_NE(e.gdsCode(), 0);
    }
    // A failed statement is not left open, and the same transaction then runs a new query.
    EXPECT_FALSE(q.isOpen());
  }
  // The transaction is still usable after the failures.
  FbQuery ok(&db(), &tr);
  ok.setSQL("SELECT 1 AS ONE FROM RDB$DATABASE");
  ok.open();
  EXPECT_EQ(ok.fieldByName("ONE").asInteger(), 1);
}

TEST_F(ClientTest, UnknownParameterOrFieldNameIsAClearError) {
  FbTransaction tr(&db());
  FbQuery q(&db(), &tr);
  q.setSQL("SELECT ID FROM T WHERE ID = :ID");
  try {
    // Looking up a parameter that is not in the SQL throws with the exact name in the message.
    q.paramByName("IDENT");
    FAIL() << "no error";
  } catch (const FbError& e) {
    EXPECT_STREQ(e.what(), "Parameter not found: IDENT");
  }
  q.paramByName("id").setInteger(1);
  q.open();
  EXPECT_TRUE(q.eof());
  EXPECT_THROW(q.fieldByName("NAME"), FbError);
  q.close();
  // findParam is the non-throwing lookup and gives nullptr for an unknown name.
  EXPECT_EQ(q.findParam("nope"), nullptr);
}

TEST_F(ClientTest, QuotedTextAndCommentsAreNotParameters) {
  FbTransaction tr(&db());
  FbQuery q(&db(), &tr);
  // Only :REAL counts: the other names sit in a string, a quoted identifier, a block comment and a
  // line comment that ends at the CRLF.
  q.setSQL(
      "SELECT ':NOT' AS A, \"ID\" AS \":ALSO_NOT\", CAST(:REAL AS CHAR(1)) AS C /* :X */ FROM T -- "
      ":Y\r\n"
      "RIGHT JOIN RDB$DATABASE ON 1 = 1");
  EXPECT_EQ(q.paramCount(), 1);
  q.paramByName("REAL").setString("r");
  q.open();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.fieldByName("A").asString(), ":NOT");
  // T is empty, so the right join yields one row with T's ID, here aliased ":ALSO_NOT", as NULL.
  EXPECT_TRUE(q.fieldByName(":ALSO_NOT").isNull());
  EXPECT_EQ(q.fieldByName("C").asString(), "r");
}

TEST_F(ClientTest, StatementStartsItsTransactionAndLastKeepsTheLastRow) {
  tdb->execute(
      "INSERT INTO T (ID, NAME) VALUES (1, 'a'); INSERT INTO T (ID, NAME) VALUES (2, 'b');"
      "INSERT INTO T (ID, NAME) VALUES (3, 'c');");
  FbTransaction tr(&db());
  tr.params().add("read_committed");
  tr.params().add("rec_version");
  tr.params().add("nowait");
  // Parameters alone do not start the transaction; opening the query does.
  EXPECT_FALSE(tr.active());
  FbQuery q(&db(), &tr);
  q.setSQL("SELECT NAME FROM T ORDER BY ID");
  q.open();
  EXPECT_TRUE(tr.active());
  // last() leaves the cursor at the end yet keeps the final row, "c", in the fields; first() goes
  // back to "a".
  q.last();
  EXPECT_TRUE(q.eof());
  EXPECT_EQ(q.fieldByName("NAME").asString(), "c");
  q.first();
  EXPECT_FALSE(q.eof());
  EXPECT_EQ(q.fieldByName("NAME").asString(), "a");
  // Committing ends the cursor: the query reads as finished, not as a crash.
  tr.commit();
  // After the commit, moving on reports the end rather than failing.
  q.next();
  EXPECT_TRUE(q.eof());
  q.close();
}

TEST_F(ClientTest, CloseRollsBackOpenWorkAndReleasesStatements) {
  FbTransaction tr(&db());
  FbQuery q(&db(), &tr);
  q.setSQL("INSERT INTO T (ID) VALUES (99)");
  q.execute();
  q.setSQL("SELECT ID FROM T");
  q.open();
  // Closing the database ends tr without commit and unprepares q; the count of 0 that follows
  // shows the row with ID 99 was not kept.
  db().close();
  EXPECT_FALSE(tr.active());
  EXPECT_FALSE(q.prepared());
  FbQuery count(&db(), &tr);
  count.setSQL("SELECT COUNT(*) AS N FROM T");
  count.open();
  EXPECT_EQ(count.fieldByName("N").asInteger(), 0);
}

TEST_F(ClientTest, StatementOutlivingItsTransactionFailsCleanly) {
  // The query starts with no transaction and borrows one that lives only inside the block.
  FbQuery q(&db(), nullptr);
  {
    FbTransaction tr(&db());
    q.setTransaction(&tr);
    q.setSQL("SELECT 1 FROM RDB$DATABASE");
    q.open();
    EXPECT_FALSE(q.eof());
  }
  // Destroying the transaction cleared the query's pointer to it and closed the query, and opening
  // again throws the exact message.
  EXPECT_EQ(q.transaction(), nullptr);
  EXPECT_FALSE(q.isOpen());
  try {
    q.open();
    FAIL() << "no error";
  } catch (const FbError& e) {
    EXPECT_STREQ(e.what(), "Statement has no transaction");
  }
}

TEST(ClientDatabase, DatabaseInformationAfterCreate) {
  // The options give character set, dialect and page size; the info read back matches each of
  // them.
  TempDatabase tdb(TempDatabase::Options{"ISO8859_1", 3, 8192});
  FbDatabaseInfo info = tdb.db().info();
  EXPECT_EQ(info.pageSize, 8192);
  EXPECT_EQ(info.odsMajor, 12);
  EXPECT_EQ(info.sqlDialect, 3);
  EXPECT_NE(info.version.find("Firebird"), std::string::npos) << info.version;
  EXPECT_FALSE(info.readOnly);
  EXPECT_GT(info.pageBuffers, 0);
  EXPECT_GT(info.implementationNo, 0);
  EXPECT_TRUE(info.forcedWrites);
  EXPECT_EQ(info.sweepInterval, 20000);

  FbTransaction tr(&tdb.db());
  FbQuery q(&tdb.db(), &tr);
  q.setSQL("SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE");
  q.open();
  // The set name is a padded fixed-length column, so only its first nine characters, the length of
  // "ISO8859_1", are compared.
  EXPECT_EQ(q.fieldByName("CS").asString().substr(0, 9), "ISO8859_1");
}

TEST(ClientDatabase, Dialect1DatabaseReportsItsDialect) {
  TempDatabase tdb(TempDatabase::Options{"", 1});
  EXPECT_EQ(tdb.db().info().sqlDialect, 1);
}

TEST(ClientDatabase, BadInputLeavesNothingOpen) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string param;
    const char* textPart;
  };
  // Each case is a database name, an extra parameter and a piece of the expected text; the last
  // uses a closed loopback port.
  const Case cases[] = {
      {folder.file("missing.fdb"), "", "missing.fdb"},
      {folder.file("missing.fdb"), "no_such_param=1", "Unknown database parameter: no_such_param"},
      {"", "", "Database name not set"},
      // A closed loopback port: refused at once, no outside address is touched.
      {"127.0.0.1/1:" + folder.file("x.fdb"), "", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.param);
    FbDatabase db;
    db.setDatabaseName(c.name);
    db.params().add("user_name=SYSDBA");
    if (!c.param.empty()) db.params().add(c.param);
    try {
      db.open();
      ADD_FAILURE() << "no error";
    } catch (const FbError& e) {
      EXPECT_NE(e.statusText().find(c.textPart), std::string::npos) << e.what();
    }
    // Whatever failed, the component is left unconnected and info() throws.
    EXPECT_FALSE(db.connected());
    EXPECT_THROW(db.info(), FbError);
  }
  // Failing to open a missing file did not create it.
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.fdb")));
}

// The embedded engine's page cache belongs to the database: the attachment that opens it sizes
// it, later ones share it, and it goes with the last attachment.
TEST(ClientDatabase, CachePagesSizeTheCacheOfTheAttachmentThatOpensTheDatabase) {
  TempDatabase tdb;
  tdb.detach();
  auto attach = [&](const std::string& pages) {
    auto db = std::make_unique<FbDatabase>();
    db->setDatabaseName(tdb.path());
    db->params().add("user_name=SYSDBA");
    if (!pages.empty()) db->params().add("cache_pages=" + pages);
    db->open();
    return db;
  };
  auto cachePages = [](FbDatabase& db) {
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
    q.open();
    return static_cast<int>(q.field(0).asInt64());
  };
  auto plain = attach("");
  const int own = plain->info().pageBuffers;
  EXPECT_EQ(cachePages(*plain), own);
  plain->close();
  // The default cache must be above 256 so that asking for 256 is a visible change.
  ASSERT_GT(own, 256);

  auto reading = attach("256");
  EXPECT_EQ(cachePages(*reading), 256);
  auto other = attach("");
  EXPECT_EQ(cachePages(*other), 256);
  // What describes the database is its own cache, not the one this reading asked for.
  EXPECT_EQ(reading->info().pageBuffers, own);
  reading->close();
  other->close();
  auto again = attach("");
  // Once every attachment is gone, a new one finds the default size again.
  EXPECT_EQ(cachePages(*again), own);
  again->close();

  // An empty value, a non-number, a negative and an over-large count are each refused at open.
  for (const char* bad : {"", "x", "-1", "1234567"}) {
    SCOPED_TRACE(bad);
    FbDatabase db;
    db.setDatabaseName(tdb.path());
    db.params().add("user_name=SYSDBA");
    db.params().add(std::string("cache_pages=") + bad);
    EXPECT_THROW(db.open(), FbError);
    EXPECT_FALSE(db.connected());
  }
}

TEST(ClientDatabase, RemoteNamesAreToldFromLocalPaths) {
  struct Case {
    const char* name;
    bool remote;
  };
  const Case cases[] = {
      {"/tmp/x.fdb", false},          {"x.fdb", false},
      {"C:\\data\\x.fdb", false},     {"c:/data/x.fdb", false},
      {"localhost:/tmp/x.fdb", true}, {"127.0.0.1/3050:/tmp/x.fdb", true},
      {"server:C:\\db\\x.fdb", true}, {"inet://host/x.fdb", true},
      {"/tmp/odd:name.fdb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FbDatabase::isRemoteName(c.name), c.remote);
  }
}

TEST(ClientTransaction, ParametersAndStateErrors) {
  TempDatabase tdb;
  FbTransaction tr(&tdb.db());
  // Committing or rolling back before any start throws.
  EXPECT_THROW(tr.commit(), FbError);
  EXPECT_THROW(tr.rollback(), FbError);
  tr.params().add("concurrency");
  tr.params().add("bogus");
  try {
    tr.start();
    FAIL() << "no error";
  } catch (const FbError& e) {
    // An unknown parameter is reported when the transaction starts, not when it is added, and the
    // start does not happen.
    EXPECT_STREQ(e.what(), "Unknown transaction parameter: bogus");
  }
  EXPECT_FALSE(tr.active());
  // Removal matches without regard to case: "BOGUS" removes "bogus".
  tr.params().remove("BOGUS");
  tr.start();
  // Starting an active transaction throws.
  EXPECT_THROW(tr.start(), FbError);
  tr.rollback();
  FbTransaction orphan;
  // A transaction with no database cannot start.
  EXPECT_THROW(orphan.start(), FbError);
}

}  // namespace
