#pragma once

#include <string>
#include <string_view>
#include <vector>

// A statement text with its named parameters turned into the server's positional ones.
struct FbParsedSql {
  std::string text;                // the text with every :NAME replaced by ?
  std::vector<std::string> names;  // one entry per ? in order; empty for a plain ?
};

// Replaces each :NAME (letters, digits, _ and $, starting with a letter or _) by ?.
// Quoted strings, quoted identifiers, "--" and "/* */" comments are copied unchanged.
FbParsedSql fbParseNamedParams(std::string_view sql);
