/*
 * Rewrites :NAME parameters into positional ? marks and records one name per mark.
 * fbQuotedOrCommentLength lets the scanner copy literals and comments whole, so colons and
 * question marks inside them stay as they are.
 */
#include "engine/access/client/fb_sql_params.h"

#include <cctype>

namespace {
bool nameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool namePart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
}  // namespace

size_t fbQuotedOrCommentLength(std::string_view text, size_t at) {
  const size_t n = text.size();
  if (at >= n) return 0;
  const char c = text[at];
  size_t end = at;
  if (c == '\'' || c == '"') {
    // Doubled quotes inside stay part of the literal.
    size_t j = at + 1;
    while (j < n) {
      if (text[j] == c) {
        if (j + 1 < n && text[j + 1] == c) {
          j += 2;
          continue;
        }
        break;
      }
      ++j;
    }
    // A literal with no closing quote runs to the end of the text.
    end = j < n ? j + 1 : n;
  } else if (c == '-' && at + 1 < n && text[at + 1] == '-') {
    size_t j = text.find('\n', at);
    // The line feed is not part of the comment, so it is copied as plain text.
    end = j == std::string_view::npos ? n : j;
  } else if (c == '/' && at + 1 < n && text[at + 1] == '*') {
    size_t j = text.find("*/", at + 2);
    end = j == std::string_view::npos ? n : j + 2;
  }
  return end - at;
}

FbParsedSql fbParseNamedParams(std::string_view sql) {
  FbParsedSql out;
  // Most statements have no place at all: nothing to copy character by character.
  if (sql.find_first_of(":?") == std::string_view::npos) {
    out.text.assign(sql);
    return out;
  }
  out.text.reserve(sql.size());
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    char c = sql[i];
    if (size_t skip = fbQuotedOrCommentLength(sql, i)) {
      out.text.append(sql.substr(i, skip));
      i += skip;
    } else if (c == ':' && i + 1 < n && nameStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && namePart(sql[j])) ++j;
      out.names.emplace_back(sql.substr(i + 1, j - i - 1));
      out.text += '?';
      i = j;
    } else {
      // A plain ? gets an empty name, keeping names aligned with the marks.
      if (c == '?') out.names.emplace_back();
      out.text += c;
      ++i;
    }
  }
  return out;
}
