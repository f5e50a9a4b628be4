// Row reading shared by the catalog readers of TIBDBExtract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/extract/extract_decode.h"
#include "engine/kinds/fld_data.h"

namespace extract_rows {

// A field of the current row; NULL reads as empty text or 0.
inline std::string str(TDBCQuery& q, const char* name) { return q.FieldByName(name).asString(); }
// A CHAR name without its padding.
inline std::string name(TDBCQuery& q, const char* field) {
  return ExtractDecode::Trim(str(q, field));
}
inline int num(TDBCQuery& q, const char* name) {
  return static_cast<int>(q.FieldByName(name).asInt64());
}
inline bool isNull(TDBCQuery& q, const char* name) { return q.FieldByName(name).isNull(); }

// The query closed and given a new text, one line each.
inline void setLines(TDBCQuery& q, const std::vector<std::string>& lines) {
  q.Close();
  q.SQL()->Clear();
  for (const auto& l : lines) q.SQL()->Add(l);
}

// The query closed and its text let go.
inline void finish(TDBCQuery& q) {
  q.Close();
  q.SQL()->Clear();
}

inline std::uint8_t mapRawType(const TFldData& f) { return f.MapRawType(f.RawType); }

inline bool isStringType(int t) {
  return t == FldType::Char || t == FldType::VarChar || t == FldType::CString;
}

}  // namespace extract_rows
