// A script is handed to the parser as one text with its line ends written as CR LF: the same
// text and line count as splitting it into lines (at CR LF, LF or CR) and joining them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/parse/script_extract.h"

namespace {

std::vector<std::string> SplitReference(const std::string& Text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c != '\r' && c != '\n') {
      cur += c;
      continue;
    }
    lines.push_back(cur);
    cur.clear();
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

void Check(const std::string& Text) {
  const std::vector<std::string> lines = SplitReference(Text);
  std::string expected;
  for (size_t i = 0; i < lines.size(); ++i) expected += (i ? "\r\n" : "") + lines[i];
  std::string joined = "old content";
  EXPECT_EQ(JoinScriptLines(Text, joined), static_cast<int>(lines.size()));
  EXPECT_EQ(joined, expected);
}

TEST(ScriptJoinLines, SameAsSplittingAndJoining) {
  const std::string cases[] = {"",        "a",         "a\n",      "a\n\n",     "\n",
                               "\r\n",    "\r",        "\r\r\n",   "\n\r",      "a\rb\nc\r\nd",
                               "a\r\n\r\n", "  x  \r\n", "a\r\nb\r", std::string("a\0b\n", 4)};
  for (const std::string& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    Check(c);
  }
  std::mt19937 rng(7);
  const char alphabet[] = {'a', ' ', '\r', '\n', ';'};
  for (int n = 0; n < 2000; ++n) {
    std::string text(rng() % 40, ' ');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    SCOPED_TRACE(testing::PrintToString(text));
    Check(text);
  }
}

}  // namespace
