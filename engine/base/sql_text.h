#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Line breaks of SQL text. A break between tokens only lays the statement out (written as
// CR LF by convention); a break inside a quoted string or identifier is data and must reach
// the server, the script and the comparison byte for byte.
namespace orbelo_sql_text {

// Calls OnBreak(Pos, Len, Quoted) for every line break of Text in order: Len is 2 for CR LF,
// 1 for a lone CR or LF; Quoted when the break lies inside '...', "..." or Q'x...x'. Quotes
// inside -- and /* */ comments start nothing. An unclosed quote runs to the end of the text.
template <class F>
void ForEachLineBreak(std::string_view Text, F&& OnBreak) {
  enum { Plain, Single, Double, QString, LineComment, BlockComment } state = Plain;
  char qClose = 0;  // closing delimiter of a Q'x...x' string
  const size_t n = Text.size();
  auto identChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
  };
  for (size_t i = 0; i < n; ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      const size_t len = (c == '\r' && i + 1 < n && Text[i + 1] == '\n') ? 2 : 1;
      const bool quoted = state == Single || state == Double || state == QString;
      if (state == LineComment) state = Plain;
      OnBreak(i, len, quoted);
      i += len - 1;
      continue;
    }
    switch (state) {
      case Plain:
        if (c == '\'') {
          const bool q = i > 0 && (Text[i - 1] == 'q' || Text[i - 1] == 'Q') &&
                         (i < 2 || !identChar(Text[i - 2])) && i + 1 < n;
          if (q) {
            const char open = Text[i + 1];
            qClose = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}'
                   : open == '<' ? '>' : open;
            state = QString;
            ++i;
          } else {
            state = Single;
          }
        } else if (c == '"') {
          state = Double;
        } else if (c == '-' && i + 1 < n && Text[i + 1] == '-') {
          state = LineComment;
          ++i;
        } else if (c == '/' && i + 1 < n && Text[i + 1] == '*') {
          state = BlockComment;
          ++i;
        }
        break;
      case Single:
      case Double: {
        const char quote = state == Single ? '\'' : '"';
        if (c == quote) {
          if (i + 1 < n && Text[i + 1] == quote)
            ++i;  // a doubled quote stands for one
          else
            state = Plain;
        }
        break;
      }
      case QString:
        if (c == qClose && i + 1 < n && Text[i + 1] == '\'') {
          state = Plain;
          ++i;
        }
        break;
      case LineComment:
        break;
      case BlockComment:
        if (c == '*' && i + 1 < n && Text[i + 1] == '/') {
          state = Plain;
          ++i;
        }
        break;
    }
  }
}

// Text with every line break outside quotes written as CR LF; quoted ones kept as they are.
inline std::string LayoutBreaksToCrLf(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + Text.size() / 16 + 2);
  size_t from = 0;
  ForEachLineBreak(Text, [&](size_t Pos, size_t Len, bool Quoted) {
    out.append(Text.substr(from, Pos - from));
    out.append(Quoted ? Text.substr(Pos, Len) : std::string_view("\r\n"));
    from = Pos + Len;
  });
  out.append(Text.substr(from));
  return out;
}

// Text split at its line breaks outside quotes (CR LF, LF or CR); a break inside quotes stays
// in its line. A trailing break adds no empty line; "" gives no lines.
inline std::vector<std::string> SplitLayoutLines(std::string_view Text) {
  std::vector<std::string> lines;
  size_t from = 0;
  ForEachLineBreak(Text, [&](size_t Pos, size_t Len, bool Quoted) {
    if (Quoted) return;
    lines.emplace_back(Text.substr(from, Pos - from));
    from = Pos + Len;
  });
  if (from < Text.size()) lines.emplace_back(Text.substr(from));
  return lines;
}

}  // namespace orbelo_sql_text
