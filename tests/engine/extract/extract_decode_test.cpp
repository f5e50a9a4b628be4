// Decoding of catalog values that real Firebird 3 databases cannot all produce (older
// catalogs, dialect-1 columns): the decoder is run on the values directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/base/text.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/objs.h"
#include "engine/model/trigger_type.h"

namespace {

// One raw catalog column description together with the decoded result it should give. rawType is
// the catalog field type code and scale is the stored, negative scale. hasPrecision false stands
// for a catalog without a precision column.
struct NumericCase {
  const char* label;
  int rawType;
  int subType;
  int scale;
  bool hasPrecision;
  int precision;
  int typeCode, baseType, wantPrecision, wantScale;
};

TEST(ExtractDecode, NumericTypes) {
  const NumericCase cases[] = {
      {"SMALLINT NUMERIC(4,2)", 7, 1, -2, true, 4, FldType::Numeric, FldType::SmallInt, 4, 2},
      {"INTEGER DECIMAL(9,3)", 8, 2, -3, true, 9, FldType::Decimal, FldType::Integer, 9, 3},
      {"BIGINT NUMERIC(18,0)", 16, 1, 0, true, 18, FldType::Numeric, FldType::BigInt, 18, 0},
      {"plain INTEGER", 8, 0, 0, true, 0, FldType::Integer, 0, 0, 0},
      {"dialect-1 DOUBLE with scale", 27, 0, -2, true, 0, FldType::Numeric, FldType::Numeric,
       15, 2},
      {"dialect-1 DOUBLE, no precision column", 27, 0, -2, false, 0, FldType::Numeric,
       FldType::Numeric, 15, 2},
      {"old catalog INTEGER scaled", 8, 0, -2, false, 0, FldType::Numeric, FldType::Numeric, 9,
       2},
      {"old catalog SMALLINT scaled", 7, 0, -1, false, 0, FldType::Numeric, FldType::Numeric, 4,
       1},
      {"DOUBLE PRECISION", 27, 0, 0, true, 0, FldType::DoublePrecision, 0, 0, 0},
  };
  // TFldData is constructed with a TObjs pointer, so one collection serves every case.
  TObjs objs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TFldData f(&objs);
    f.RawType = c.rawType;
    f.TypeCode = f.MapRawType(c.rawType);
    // Worked case "old catalog INTEGER scaled": raw 8, scale -2 and no precision column become
    // Numeric on a Numeric base. Precision is 9 and scale is 2, turned positive. The scaled
    // SMALLINT gives precision 4, and the scaled DOUBLE gives precision 15.
    ExtractDecode::DecodeNumeric(f, c.subType, c.scale, c.hasPrecision, c.precision);
    EXPECT_EQ(f.TypeCode, c.typeCode);
    EXPECT_EQ(f.BaseType, c.baseType);
    EXPECT_EQ(f.Precision, c.wantPrecision);
    EXPECT_EQ(f.Scale, c.wantScale);
  }
}

// A leading DEFAULT keyword in any letter case, an optional equals sign and surrounding blanks are
// removed. A quoted literal that merely contains the word DEFAULT is returned unchanged.
TEST(ExtractDecode, DefaultSources) {
  const std::pair<const char*, const char*> cases[] = {
      {"DEFAULT 'A'", "'A'"},  {"  default 0  ", "0"},   {"= 0", "0"},
      {"DEFAULT = 5", "5"},    {"", ""},                {"DEFAULT CURRENT_DATE", "CURRENT_DATE"},
      {"'DEFAULT X'", "'DEFAULT X'"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ExtractDecode::CleanDefault(in), out);
  }
}

TEST(ExtractDecode, TextHelpers) {
  // A lone LF and a lone CR each become CR LF, and an existing CR LF is not doubled.
  EXPECT_EQ(ExtractDecode::ToCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ExtractDecode::Trim(" \r\n x y \t"), "x y");
}

// Only ASCII letters fold: a byte of a national character set matches itself alone, whatever
// the process locale would make of it.
TEST(ExtractDecode, PrefixIgnoringAsciiCase) {
  // A prefix longer than the text does not match, and an empty prefix matches an empty text. The
  // "[" against "{" and "`" against "@" pairs differ by the same bit as letter case but are not
  // letters, so they must not fold.
  struct Case {
    const char* text;
    const char* prefix;
    bool starts;
  };
  const Case cases[] = {
      {"default 0", "DEFAULT ", true},   {"DeFaUlT 0", "DEFAULT ", true},
      {"DEFAULT", "DEFAULT ", false},    {"", "", true},
      {"check (x)", "CHECK", true},      {"\xE9tat", "\xC9TAT", false},
      {"\xC9tat", "\xC9TAT", true},      {"CHECKS", "CHECK", true},
      {"[heck", "{HECK", false},         {"`x", "@X", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orbelo_text::StartsWithNoCase(c.text, c.prefix), c.starts);
  }
}

// RDB$TRIGGER_TYPE of a trigger with one event gives its time and event; every other type
// (several events, database and DDL triggers) neither.
TEST(ExtractDecode, SingleEventTriggerTypes) {
  struct Case {
    std::int64_t type;
    int time, event;
  };
  // Types 1 to 6 pair BEFORE or AFTER with INSERT, UPDATE or DELETE; for example, 4 gives time 2
  // and event 4. Multi-event, database, DDL and negative types all give 0 for both.
  const Case cases[] = {
      {1, 1, 2}, {2, 2, 2}, {3, 1, 4}, {4, 2, 4}, {5, 1, 8},     {6, 2, 8},
      {0, 0, 0}, {7, 0, 0}, {17, 0, 0}, {114, 0, 0}, {8192, 0, 0}, {16385, 0, 0},
      {-1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const TTriggerTimeEvent d = SingleEventTrigger(c.type);
    EXPECT_EQ(d.Time, c.time);
    EXPECT_EQ(d.Event, c.event);
  }
}

}  // namespace
