#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the catalog reading, the parsers and the object kinds.
namespace orbelo_text {

// Identifiers are compared and written upper-cased byte by byte: only ASCII letters change,
// whatever the process locale, so a name in a national character set keeps its bytes.
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}

// Blanks, tabs, line ends and other control bytes off both ends.
inline std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

inline std::string TrimBlanks(std::string_view s) {
  return std::string(TrimView(s));
}

// Name in double quotes whatever it holds, inner double quotes doubled: a statement that must
// name an object exactly as the catalog keeps it.
inline std::string QuoteAlways(std::string_view Name) {
  std::string out = "\"";
  for (char c : Name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Blanks off the end only: the catalog pads its CHAR fields with them.
inline std::string TrimTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace orbelo_text
