/*
 * Tests the rewriting of named SQL parameters and the splitting of SQL scripts into statements.
 * fbParseNamedParams turns each :name outside strings, quoted identifiers and comments into ?. It
 * lists the names in order, keeps repeats, and gives an empty name for a ? that was already there.
 * splitSqlScript cuts at the current terminator outside quotes and comments, follows SET TERM, and
 * drops empty statements.
 */
#include <gtest/gtest.h>

#include "engine/access/client/fb_sql_params.h"
#include "tests/support/fb_script.h"

namespace {

TEST(AccessSqlParams, NamedParametersBecomePositional) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  // A colon in a slice, in a double colon or before a blank stays as text, and an unclosed string
  // leaves the rest of the text untouched.
  const std::vector<Case> cases = {
      {"select :a, :B from t where x = :a", "select ?, ? from t where x = ?", {"a", "B", "a"}},
      {"values (:id_versao,\r\n :descricao)", "values (?,\r\n ?)", {"id_versao", "descricao"}},
      {"select ':x' from t", "select ':x' from t", {}},
      {"select 'it''s :x' from t where y = :y", "select 'it''s :x' from t where y = ?", {"y"}},
      {"select \":q\" from t", "select \":q\" from t", {}},
      {"select 1 -- :c\n, :d", "select 1 -- :c\n, ?", {"d"}},
      {"select /* :c */ :d", "select /* :c */ ?", {"d"}},
      {"select ? , :n$1_x", "select ? , ?", {"", "n$1_x"}},
      {"select a[1:2], x :: y, : z", "select a[1:2], x :: y, : z", {}},
      {"select 'open", "select 'open", {}},
      {"select 'a -- b' \"C\" from t /* x */\r\n", "select 'a -- b' \"C\" from t /* x */\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto parsed = fbParseNamedParams(c.sql);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.names, c.names);
  }
}

TEST(AccessSqlScript, SplitsAtTerminatorsAndFollowsSetTerm) {
  const std::string script =
      "CREATE TABLE A (X INTEGER); -- first; still a comment\n"
      "INSERT INTO A VALUES (';'); /* ; */\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
      "set term ;^\n"
      "COMMIT;\n"
      "  ;  \n"
      "SELECT 'a''b;' FROM A";
  auto parts = splitSqlScript(script);
  // Only five: the two SET TERM lines and the lone terminator produce no statement.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0], "CREATE TABLE A (X INTEGER)");
  // A comment after a terminator belongs to the statement that follows it.
  EXPECT_EQ(parts[1], "-- first; still a comment\nINSERT INTO A VALUES (';')");
  // Under the ^ terminator, the semicolon inside the body stays part of the procedure.
  EXPECT_EQ(parts[2], "CREATE PROCEDURE P AS BEGIN EXIT; END");
  EXPECT_EQ(parts[3], "COMMIT");
  EXPECT_EQ(parts[4], "SELECT 'a''b;' FROM A");
}

}  // namespace
