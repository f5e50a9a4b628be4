// Type decoding shared by domains, columns, parameters and function arguments of the catalog
// reading.
#pragma once

#include <string>

#include "engine/base/text.h"

class TFldData;

namespace ExtractDecode {
// Default source without blanks, a leading "DEFAULT " (any case) and a leading "= ".
std::string CleanDefault(const std::string& Source);
// Precision, scale and base type (may turn an integer type into NUMERIC or DECIMAL).
// HasPrecision: the catalog has a precision column; PrecisionValue is its value (0 for NULL).
void DecodeNumeric(TFldData& Field, int SubType, int ScaleValue, bool HasPrecision,
                   int PrecisionValue);
// Surrounding blanks (spaces, tabs, line breaks) removed.
inline std::string Trim(const std::string& Text) {
  return orbelo_text::TrimBlanks(Text);
}
// Line breaks made CR LF, but those inside quoted strings kept as they are (data).
std::string ToCrLf(const std::string& Text);
}  // namespace ExtractDecode
