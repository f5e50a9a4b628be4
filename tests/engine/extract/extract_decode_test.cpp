// Decoding of catalog values that real Firebird 3 databases cannot all produce (older
// catalogs, dialect-1 columns): the decoder is run on the values directly.
#include <gtest/gtest.h>

#include <string>

#include "engine/extract/ib_database_extract.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/objs.h"

namespace {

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
  TObjs objs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TFldData f(&objs);
    f.RawType = c.rawType;
    f.TypeCode = f.MapRawType(c.rawType);
    ExtractDecode::DecodeNumeric(f, c.subType, c.scale, c.hasPrecision, c.precision);
    EXPECT_EQ(f.TypeCode, c.typeCode);
    EXPECT_EQ(f.BaseType, c.baseType);
    EXPECT_EQ(f.Precision, c.wantPrecision);
    EXPECT_EQ(f.Scale, c.wantScale);
  }
}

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
  EXPECT_EQ(ExtractDecode::ToCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ExtractDecode::Trim(" \r\n x y \t"), "x y");
}

}  // namespace
