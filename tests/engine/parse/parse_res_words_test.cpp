/*
 * Checks the keyword table and the per-version reserved-word queries. It covers the table's size
 * and code range, synonyms that share a code, and how many words each server version reserves or
 * adds as extras. It also checks words whose status changes between versions, together with the
 * quoting rules. The last test covers TResWordList: adding entries, finding them and naming codes.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/model/res_words.h"

namespace {

// The nine server versions that the per-version test loops over.
const TIBSQLServerVersionType kAllVersions[] = {st_InterBase_4x, st_InterBase_5x, st_InterBase_6x,
                                                st_FireBird_1x,  st_Yaffil_1x,    st_FireBird_15,
                                                st_InterBase_7x, st_FireBird_2x,  st_InterBase_75};

// Keyword codes must be at least 30, because codes 0 to 29 belong to the 30 symbol tokens the list
// test loads.
TEST(ParseResWords, KeywordTableShape) {
  std::set<std::string> words;
  std::map<int, std::set<std::string>> byCode;
  for (const TResWordSymb& k : IbKeywords()) {
    words.insert(k.Word);
    byCode[k.Code].insert(k.Word);
    EXPECT_GE(k.Code, 30);
    EXPECT_NE(k.Code, tkCharSetIntroducer) << k.Word;
  }
  // 188 distinct words, the same as InterBase 7.5's reserved count below, so in that version every
  // keyword is reserved.
  EXPECT_EQ(words.size(), 188u);
  for (auto [a, b] : {std::pair{"INT", "INTEGER"},
                      {"CHAR", "CHARACTER"},
                      {"DEC", "DECIMAL"},
                      {"ASC", "ASCENDING"},
                      {"DESC", "DESCENDING"}}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(IbKeywordCode(a), IbKeywordCode(b));
    EXPECT_NE(IbKeywordCode(a), tkIdent);
  }
  // Five codes shared by more than one word, matching the five pairs above, so no other code may
  // be shared.
  size_t shared = 0;
  for (auto& [code, ws] : byCode) shared += ws.size() > 1;
  EXPECT_EQ(shared, 5u);
  EXPECT_EQ(IbKeywordCode("NOT_A_KEYWORD"), tkIdent);
  // Lookup is case-sensitive: lower-case "select" is treated as an ordinary identifier.
  EXPECT_EQ(IbKeywordCode("select"), tkIdent) << "lookup expects upper case";
}

// For each version, the number of table keywords IsKeywordOf reports and the size of ExtraWords
// must match; Yaffil 1.x and InterBase 7.5 have no extras.
TEST(ParseResWords, ReservedWordCountsPerVersion) {
  const std::map<TIBSQLServerVersionType, int> counts = {
      {st_InterBase_4x, 154}, {st_InterBase_5x, 159}, {st_InterBase_6x, 169},
      {st_InterBase_7x, 179}, {st_FireBird_1x, 170},  {st_FireBird_15, 174},
      {st_FireBird_2x, 173},  {st_Yaffil_1x, 164},    {st_InterBase_75, 188}};
  const std::map<TIBSQLServerVersionType, size_t> extras = {
      {st_InterBase_4x, 35}, {st_InterBase_5x, 36}, {st_InterBase_6x, 44},
      {st_InterBase_7x, 49}, {st_FireBird_1x, 52},  {st_FireBird_15, 54},
      {st_FireBird_2x, 60},  {st_Yaffil_1x, 0},     {st_InterBase_75, 0}};
  for (TIBSQLServerVersionType v : kAllVersions) {
    SCOPED_TRACE(static_cast<int>(v));
    int reserved = 0;
    for (const TResWordSymb& k : IbKeywords()) reserved += IsKeywordOf(k.Word, v) != tkIdent;
    EXPECT_EQ(reserved, counts.at(v));
    EXPECT_EQ(ExtraWords(v).size(), extras.at(v));
    // DESCRIBE and DESCRIPTOR are keywords of InterBase 7.5 alone.
    EXPECT_EQ(IsKeywordOf("DESCRIBE", v) != tkIdent, v == st_InterBase_75);
    EXPECT_EQ(IsKeywordOf("DESCRIPTOR", v) != tkIdent, v == st_InterBase_75);
  }
}

// Being a keyword and needing quotes are separate. DAY under Firebird 1.5 is no keyword yet is
// quoted; lower case ("Clientes"), a leading digit, a space, the escaped high bytes and any
// keyword all force quotes; "$X", "_X" and the empty string do not.
TEST(ParseResWords, WordsReservedInOneVersionAndNotAnother) {
  struct Row {
    const char* name;
    TIBSQLServerVersionType ver;
    bool keyword;  // IsKeywordOf gives a code
    bool quoted;   // NeedsQuoting
  };
  const Row rows[] = {
      {"CLIENTES", st_FireBird_15, false, false},  {"Clientes", st_FireBird_15, false, true},
      {"ORDER", st_FireBird_15, true, true},       {"order", st_FireBird_15, true, true},
      {"ROLE", st_FireBird_15, true, true},        {"ROLE", st_FireBird_2x, false, false},
      {"USING", st_FireBird_15, false, false},     {"USING", st_FireBird_2x, true, true},
      {"DAY", st_FireBird_15, false, true},        {"DAY", st_FireBird_2x, false, true},
      {"WEEKDAY", st_FireBird_15, false, true},    {"WEEKDAY", st_FireBird_2x, false, false},
      {"TYPE", st_FireBird_15, true, true},        {"TYPE", st_FireBird_2x, false, false},
      {"ACTION", st_FireBird_15, true, true},      {"ACTION", st_FireBird_2x, false, false},
      {"ROWS", st_FireBird_15, false, false},      {"ROWS", st_FireBird_2x, true, true},
      {"BOOLEAN", st_InterBase_75, true, true},    {"BOOLEAN", st_FireBird_2x, false, false},
      {"RESTRICT", st_InterBase_4x, false, false}, {"RESTRICT", st_InterBase_5x, false, true},
      {"COALESCE", st_InterBase_7x, false, true},  {"COALESCE", st_FireBird_15, false, false},
      {"SKIP", st_FireBird_1x, false, true},       {"RECREATE", st_InterBase_6x, false, false},
      {"RECREATE", st_FireBird_1x, true, true},    {"ROLLBACK", st_Yaffil_1x, false, false},
      {"ROLLBACK", st_InterBase_4x, false, true},  {"1ST", st_FireBird_15, false, true},
      {"A1$_B", st_FireBird_15, false, false},     {"$X", st_FireBird_15, false, false},
      {"_X", st_FireBird_15, false, false},        {"NOME CLIENTE", st_FireBird_15, false, true},
      {"A\xC7\xC3O", st_FireBird_15, false, true}, {"", st_FireBird_15, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " in version " + std::to_string(r.ver));
    EXPECT_EQ(IsKeywordOf(r.name, r.ver) != tkIdent, r.keyword);
    EXPECT_EQ(NeedsQuoting(r.name, r.ver), r.quoted);
  }
  // IsReservedWord is broader than IsKeywordOf: DAY counts as reserved even though IsKeywordOf
  // gives tkIdent for it.
  EXPECT_TRUE(IsReservedWord("DAY", st_FireBird_15));
  EXPECT_FALSE(IsReservedWord("CLIENTES", st_FireBird_15));
}

// SymbolTokens supplies 30 entries. Adding INT a second time with code 99 changes nothing, so the
// count is 32 and Find still gives 40. Find is case-sensitive, and a code with no word gives "".
TEST(ParseResWords, ListKeepsTheFirstEntryAndFindsWordsOfACode) {
  TResWordList l;
  l.AddAll(SymbolTokens());
  EXPECT_EQ(l.Count(), 30);
  l.Add("INTEGER", 40);
  l.Add("INT", 40);
  l.Add("INT", 99);
  EXPECT_EQ(l.Count(), 32);
  std::uint8_t code = 0;
  ASSERT_TRUE(l.Find("INT", code));
  EXPECT_EQ(code, 40);
  EXPECT_FALSE(l.Find("int", code));
  EXPECT_EQ(l.GetWordOf(40), "INT");
  EXPECT_EQ(l.GetWordOf(99), "");
  // Display names of some symbol token codes: some are in angle brackets, some in double quotes,
  // some in square brackets and some bare.
  const std::map<int, std::string> names = {
      {0, "<EOF>"},   {1, "<Ident>"}, {12, "<Terminator>"}, {17, "<||>"}, {18, "\"<\""},
      {20, "\"<=\""}, {22, "[<>]"},   {27, "\\"},           {28, "%"},    {29, "<&>"}};
  for (auto& [c, n] : names) EXPECT_EQ(l.GetWordOf(static_cast<std::uint8_t>(c)), n);
}

}  // namespace
