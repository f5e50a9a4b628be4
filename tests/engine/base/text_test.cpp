// Name quoting and blank trimming as statements and catalog values need them: bytes of a national
// character set pass through untouched.
#include "engine/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string In;
  std::string Out;
};

TEST(TextQuoteAlways, QuotesEveryNameAndDoublesInnerQuotes) {
  const Case cases[] = {
      {"EMPLOYEE", "\"EMPLOYEE\""},
      {"Mixed Case", "\"Mixed Case\""},
      // A quote inside the name may not end the identifier early.
      {"A\"B", "\"A\"\"B\""},
      {"\"", "\"\"\"\""},
      {"", "\"\""},
      {"A\xC7\xC3O", "\"A\xC7\xC3O\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(orbelo_text::QuoteAlways(c.In), c.Out);
  }
}

TEST(TextTrimTrailingBlanks, TakesOnlyBlanksOffTheEnd) {
  const Case cases[] = {
      {"RDB$ADMIN      ", "RDB$ADMIN"},
      {"  LEAD", "  LEAD"},
      {"TWO WORDS ", "TWO WORDS"},
      {"    ", ""},
      {"", ""},
      // Tabs and line ends are data, not padding.
      {"TAB\t", "TAB\t"},
      {"LINE\r\n", "LINE\r\n"},
      {"\xC9 ", "\xC9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(orbelo_text::TrimTrailingBlanks(c.In), c.Out);
  }
}

}  // namespace
