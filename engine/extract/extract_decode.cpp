/*
 * Tidies catalog text for extracted fields and decodes their numeric types. DecodeNumeric sets
 * precision, scale and base type on a TFldData from the catalog's subtype, scale and precision.
 */
#include "engine/extract/extract_decode.h"

#include "engine/base/sql_text.h"
#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"

namespace ExtractDecode {

// Layout line breaks as CR LF; those inside string literals are the literal's bytes and stay.
std::string ToCrLf(const std::string& Text) { return orbelo_sql_text::LayoutBreaksToCrLf(Text); }

std::string CleanDefault(const std::string& Source) {
  std::string s = Trim(Source);
  // Example: "  default = 0 " trims to "default = 0", loses the 8-character prefix to give "= 0",
  // then "0".
  if (orbelo_text::StartsWithNoCase(s, "DEFAULT ")) s.erase(0, 8);
  if (s.rfind("= ", 0) == 0) s.erase(0, 2);
  return Trim(s);
}

void DecodeNumeric(TFldData& Field, int SubType, int ScaleValue, bool HasPrecision,
                   int PrecisionValue) {
  if (HasPrecision) {
    Field.Precision = PrecisionValue;
    const int t = Field.TypeCode;
    // An integer type with positive precision keeps its integer type as BaseType and returns
    // before the scale step.
    if ((t == FldType::Integer || t == FldType::BigInt || t == FldType::SmallInt) &&
        PrecisionValue > 0) {
      Field.BaseType = static_cast<std::uint8_t>(t);
      if (SubType == 1 || SubType == 2) {
        Field.TypeCode = SubType == 1 ? FldType::Numeric : FldType::Decimal;
        Field.Precision = PrecisionValue;
        // The catalog stores scale negative, so -2 becomes Scale 2.
        Field.Scale = -ScaleValue;
      }
      return;
    }
  } else {
    Field.Precision = 0;
  }
  if (ScaleValue < 0) {
    // These raw types get a fixed precision here, replacing any precision set above.
    if (Field.RawType == 7)
      Field.Precision = 4;
    else if (Field.RawType == 8)
      Field.Precision = 9;
    else if (Field.RawType == 27)
      Field.Precision = 15;
    Field.Scale = -ScaleValue;
    // Only subtype 0 is turned into NUMERIC here.
    if (SubType == 0) {
      Field.TypeCode = FldType::Numeric;
      Field.BaseType = FldType::Numeric;
    }
  }
}

}  // namespace ExtractDecode
