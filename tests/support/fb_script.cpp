/*
 * Splits a SQL script into statements for the test databases. splitSqlScript scans the text
 * character by character, copies quoted texts and comments whole, and cuts at the current
 * terminator. Each cut goes through setTermValue, which turns a SET TERM statement into the new
 * terminator instead of an output statement.
 */
#include "tests/support/fb_script.h"

#include <cctype>

#include "engine/access/client/fb_sql_params.h"

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

bool startsWithWordNoCase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) !=
        std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  // The word must end at the text's end or at a blank, so "SETTERM" does not start with "SET".
  return s.size() == word.size() || std::isspace(static_cast<unsigned char>(s[word.size()]));
}

// "SET TERM x" (the statement text without the old terminator) gives x, or empty.
std::string setTermValue(const std::string& text) {
  std::string_view stmt = text;
  // Comments before the command do not hide it.
  for (;;) {
    while (!stmt.empty() && std::isspace(static_cast<unsigned char>(stmt.front())))
      stmt.remove_prefix(1);
    if (stmt.substr(0, 2) == "--") {
      auto nl = stmt.find('\n');
      // Only the text up to the newline is dropped; the whitespace loop then takes the newline
      // itself. An unclosed block comment drops the rest, so no SET is found.
      stmt.remove_prefix(nl == std::string_view::npos ? stmt.size() : nl);
    } else if (stmt.substr(0, 2) == "/*") {
      auto end = stmt.find("*/");
      stmt.remove_prefix(end == std::string_view::npos ? stmt.size() : end + 2);
    } else {
      break;
    }
  }
  if (!startsWithWordNoCase(stmt, "SET")) return {};
  std::string_view rest = stmt.substr(3);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
    rest.remove_prefix(1);
  if (!startsWithWordNoCase(rest, "TERM")) return {};
  return trim(rest.substr(4));
}

}  // namespace

std::vector<std::string> splitSqlScript(std::string_view script) {
  std::vector<std::string> out;
  std::string term = ";";
  std::string current;
  size_t i = 0;
  const size_t n = script.size();
  // Example: in "SET TERM ^ ;" the ";" cut gives "SET TERM ^", so the terminator becomes "^".
  // "END^" then ends the block, and "SET TERM ; ^" restores ";". Neither SET TERM appears in the
  // output.
  auto flush = [&] {
    std::string stmt = trim(current);
    current.clear();
    if (stmt.empty()) return;
    std::string newTerm = setTermValue(stmt);
    if (!newTerm.empty())
      term = newTerm;
    else
      out.push_back(std::move(stmt));
  };
  while (i < n) {
    char c = script[i];
    if (size_t skip = fbQuotedOrCommentLength(script, i)) {
      current.append(script.substr(i, skip));
      i += skip;
    } else if (script.substr(i, term.size()) == term) {
      flush();
      i += term.size();
    } else {
      current += c;
      ++i;
    }
  }
  flush();
  return out;
}
