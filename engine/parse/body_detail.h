// Helpers shared by the files of the body reader; not for other readers.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/text.h"

namespace body_parse {

inline bool SameNoCase(const std::string& a, const char* b) {
  // Word lists are searched with it: most words differ at once, so no length is counted first.
  size_t i = 0;
  for (; b[i] != '\0'; ++i)
    if (i >= a.size() || orbelo_text::UpperAscii(a[i]) != orbelo_text::UpperAscii(b[i]))
      return false;
  return i == a.size();
}

// Words that end a FROM item or a select item instead of naming its alias.
const char* const kNotAlias[] = {"CROSS", "ROWS",  "USING",    "RETURNING", "OFFSET",
                                 "FETCH", "NULLS", "MATCHING", "SKIP",      "FIRST"};

template <size_t N>
bool InList(const std::string& Word, const char* const (&List)[N]) {
  for (const char* w : List)
    if (SameNoCase(Word, w)) return true;
  return false;
}

// Leaves the nesting level a rule entered.
struct NestingGuard {
  explicit NestingGuard(int& Depth) : FDepth(Depth) {}
  ~NestingGuard() { --FDepth; }
  int& FDepth;
};

}  // namespace body_parse

// Enters a grammar rule: returns from it when the body nests too deeply or a stop was asked.
#define ENTER_RULE()           \
  if (!EnterNesting()) return; \
  NestingGuard nestingGuard_(FDepth)
