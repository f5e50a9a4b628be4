#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A statement text with its named parameters turned into the server's positional ones.
struct FbParsedSql {
  std::string text;                // the text with every :NAME replaced by ?
  std::vector<std::string> names;  // one entry per ? in order; empty for a plain ?
};

// Length of the quoted string or identifier ('...' or "...", doubled quotes inside), "--"
// comment (up to the line feed) or "/* */" comment that starts at text[at]; 0 when none starts
// there. One left open runs to the end of the text.
size_t fbQuotedOrCommentLength(std::string_view text, size_t at);

// Replaces each :NAME (letters, digits, _ and $, starting with a letter or _) by ?.
// Quoted strings, quoted identifiers, "--" and "/* */" comments are copied unchanged.
FbParsedSql fbParseNamedParams(std::string_view sql);
