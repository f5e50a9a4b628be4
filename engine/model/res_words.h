// Token codes, the reserved-word tables of each InterBase/Firebird server version, and the
// identifier-quoting decision built on them. Lookups never fail: an unknown word is a plain
// identifier (code tkIdent).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/types.h"

// Symbol token codes 0 to 29; keywords use 30 to 254.
enum TTokenCode : std::uint8_t {
  tkEOF = 0,
  tkIdent = 1,
  tkFloat = 2,
  tkString = 3,
  tkInteger = 4,
  tkLParen = 5,
  tkRParen = 6,
  tkComma = 7,
  tkMinus = 8,
  tkPlus = 9,
  tkStar = 10,
  tkSlash = 11,
  tkTerminator = 12,
  tkSemicolon = 13,
  tkEqual = 14,
  tkDot = 15,
  tkColon = 16,
  tkConcat = 17,  // "||"
  tkLess = 18,
  tkGreater = 19,
  tkLessEqual = 20,
  tkGreaterEqual = 21,
  tkNotEqual = 22,
  tkDoubleEqual = 23,
  tkLBracket = 24,
  tkRBracket = 25,
  tkAt = 26,
  tkBackslash = 27,
  tkPercent = 28,
  tkAmpersand = 29,
  tkFirstKeyword = 30,
  tkCharSetIntroducer = 44  // _WIN1252 and the like
};

// One entry of the static tables.
struct TResWordSymb {
  const char* Word;
  std::uint8_t Code;
};

// The 30 symbol tokens with their names ("<EOF>", "<Ident>", ...).
std::span<const TResWordSymb> SymbolTokens();
// The InterBase/Firebird keyword table (every word with its code, 30 to 254, never 44).
std::span<const TResWordSymb> IbKeywords();

// Sorted word list with a token code per word. Adding a word already present is ignored (the
// first stays). Lookup is exact (case-sensitive); callers upper-case words first.
class TResWordList {
 public:
  void Add(const std::string& Word, std::uint8_t Code);
  void AddAll(std::span<const TResWordSymb> Table);
  // True and the code when Word is listed.
  bool Find(std::string_view Word, std::uint8_t& Code) const;
  // The first word (in sorted order) with that code; empty when none.
  std::string GetWordOf(std::uint8_t Code) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() {
    FItems.clear();
    FHash.clear();
  }

 private:
  void Insert(const std::string& Word, std::uint8_t Code);
  void RebuildHash();
  std::vector<std::pair<std::string, std::uint8_t>> FItems;  // sorted by word
  // Open-addressing table over FItems (index + 1, 0 free): the tokenizer asks once per word.
  std::vector<std::uint16_t> FHash;
};

// Keyword code of the upper-cased word, tkIdent when the table lacks it.
std::uint8_t IbKeywordCode(const std::string& UpperWord);
// True when keyword code Code is reserved in server version Ver.
bool IsReservedCode(std::uint8_t Code, TIBSQLServerVersionType Ver);
// The code of the upper-cased Word when it is reserved in Ver; tkIdent otherwise (also for
// words not in the table).
std::uint8_t IsKeywordOf(const std::string& Word, TIBSQLServerVersionType Ver);
// Words quoted although the tokenizer does not treat them as keywords (per version).
std::span<const char* const> ExtraWords(TIBSQLServerVersionType Ver);
// True when the upper-cased word must be quoted as a name in Ver: a reserved keyword or an
// extra word of that version. The lookup QuoteName calls.
bool IsReservedWord(const std::string& UpperWord, TIBSQLServerVersionType Ver);
// True when Name must be written in double quotes (dialect 3): characters outside A-Z, 0-9,
// "$", "_" (a digit not first), or a reserved word of Ver. The empty name is never quoted.
bool NeedsQuoting(const std::string& Name, TIBSQLServerVersionType Ver);
