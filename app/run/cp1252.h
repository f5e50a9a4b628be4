#pragma once
// The updater keeps text as UTF-8 in memory; its files and the database connection
// (lc_ctype WIN1252) use single-byte Windows-1252. These convert at that edge.
#include <string>
#include <string_view>

namespace orbelo::run {

// UTF-8 to Windows-1252; a character with no Windows-1252 form becomes "?".
// Bytes that are not valid UTF-8 are taken as Windows-1252 already and kept.
std::string Utf8ParaCp1252(std::string_view utf8);

// Windows-1252 to UTF-8; the five unassigned bytes map to U+FFFD.
std::string Cp1252ParaUtf8(std::string_view cp1252);

}  // namespace orbelo::run
