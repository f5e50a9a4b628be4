// Line breaks of SQL text: those between tokens are layout (CR LF), those inside quoted strings
// and identifiers are data and keep their bytes; quotes in comments start nothing.
#include "engine/base/sql_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extract/ib_database_extract.h"
#include "engine/parse/script_extract.h"
#include "engine/script/sql_exec.h"

namespace {

struct Case {
  std::string Text;
  std::string CrLf;                 // LayoutBreaksToCrLf
  std::vector<std::string> Lines;   // SplitLayoutLines
};

const Case kCases[] = {
    {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd", {"a", "b", "c", "d"}},
    {"X = 'a\nb';\nY", "X = 'a\nb';\r\nY", {"X = 'a\nb';", "Y"}},
    {"'a\r\nb'\n'c\rd'", "'a\r\nb'\r\n'c\rd'", {"'a\r\nb'", "'c\rd'"}},
    // A doubled quote stays inside the string.
    {"'it''s\nhere'\nz", "'it''s\nhere'\r\nz", {"'it''s\nhere'", "z"}},
    // An apostrophe in a comment opens no string.
    {"-- it's\nx = 'p\nq'\n", "-- it's\r\nx = 'p\nq'\r\n", {"-- it's", "x = 'p\nq'"}},
    {"/* it's\n */ 'a\nb'", "/* it's\r\n */ 'a\nb'", {"/* it's", " */ 'a\nb'"}},
    // A comment marker inside a string is the string's.
    {"'--'\n'/*'\nx", "'--'\r\n'/*'\r\nx", {"'--'", "'/*'", "x"}},
    {"\"Name\nwith break\"\nx", "\"Name\nwith break\"\r\nx", {"\"Name\nwith break\"", "x"}},
    {"q'{it's\n}'\nx", "q'{it's\n}'\r\nx", {"q'{it's\n}'", "x"}},
    {"Q'!a\rb!'\rx", "Q'!a\rb!'\r\nx", {"Q'!a\rb!'", "x"}},
    // A name ending in q before a string is no q-string.
    {"freq'a\nb'\nx", "freq'a\nb'\r\nx", {"freq'a\nb'", "x"}},
    {"", "", {}},
    {"\n", "\r\n", {""}},
    {"a\n\nb", "a\r\n\r\nb", {"a", "", "b"}},
};

TEST(SqlLineBreaks, LayoutBreaksOnlyAreRewrittenOrSplit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    EXPECT_EQ(testing::PrintToString(orbelo_sql_text::LayoutBreaksToCrLf(c.Text)),
              testing::PrintToString(c.CrLf));
    EXPECT_EQ(orbelo_sql_text::SplitLayoutLines(c.Text), c.Lines);
    // The catalog reading, the statement list and the script reader follow the same rule.
    EXPECT_EQ(ExtractDecode::ToCrLf(c.Text), c.CrLf);
    EXPECT_EQ(SplitStatementLines(c.Text), c.Lines);
    std::string joined;
    JoinScriptLines(c.Text, joined);
    std::string expected = c.CrLf;
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0 &&
        (c.Text.back() == '\n' || c.Text.back() == '\r'))
      expected.resize(expected.size() - 2);  // the reader drops the text's last line end
    EXPECT_EQ(testing::PrintToString(joined), testing::PrintToString(expected));
  }
}

// A statement with a string spanning lines runs, and is written, with the string's own break.
TEST(SqlLineBreaks, StatementTextKeepsTheStringsBreak) {
  TStatement s(nullptr);
  s.Lines = SplitStatementLines("CREATE EXCEPTION E 'first\nsecond'\r\n  ");
  EXPECT_EQ(testing::PrintToString(s.Text()),
            testing::PrintToString(std::string("CREATE EXCEPTION E 'first\nsecond'\r\n  \r\n")));
}

}  // namespace
