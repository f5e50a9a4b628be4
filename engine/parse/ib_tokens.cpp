// The Firebird token step: keywords of the configured server version, "_" introducers,
// double-quoted identifiers in dialect 3, and the small token questions the statement readers ask.

#include "engine/parse/ib_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"
#include "engine/parse/body_reader.h"
#include "engine/parse/ib_parser_detail.h"

using namespace ib_parse;

namespace {

bool EqualsUpperWord(const std::string& a, const char* b) {
  size_t n = 0;
  for (; b[n]; ++n)
    if (n >= a.size() || orbelo_text::UpperAscii(a[n]) != b[n]) return false;
  return n == a.size();
}

// Token codes of the one-character symbols; tkEOF for every other character.
constexpr std::array<std::uint8_t, 256> kSymbolOf = [] {
  std::array<std::uint8_t, 256> t{};
  const std::pair<char, std::uint8_t> symbols[] = {
      {'(', tkLParen}, {')', tkRParen},     {',', tkComma},   {'-', tkMinus},
      {'+', tkPlus},   {'*', tkStar},       {'/', tkSlash},   {':', tkColon},
      {';', tkSemicolon}, {'@', tkAt},      {'[', tkLBracket}, {'\\', tkBackslash},
      {']', tkRBracket}, {'%', tkPercent},  {'&', tkAmpersand}, {'.', tkDot}};
  for (const auto& [c, code] : symbols) t[static_cast<unsigned char>(c)] = code;
  return t;
}();

// Upper-cased character of a word for each byte that continues one (letters, digits, "$", "_"),
// 0 for every other byte: the token step's scan takes one load per character.
constexpr std::array<char, 256> kWordUpper = [] {
  std::array<char, 256> t{};
  t['$'] = '$';
  t['_'] = '_';
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = c;
  for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<unsigned char>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) t[static_cast<unsigned char>(c)] = static_cast<char>(c - 32);
  return t;
}();

// The keyword table of the Firebird readers as the token step asks it: a word of up to
// kKeywordMax characters, upper-cased and zero-padded to three 8-byte pieces, is found by a
// hash of its length and first two pieces and compared piece by piece.
constexpr size_t kKeywordMax = 24;
class KeywordTable {
 public:
  KeywordTable() {
    for (const TResWordSymb& k : IbKeywords()) {
      const size_t len = std::strlen(k.Word);
      if (len == 0 || len > kKeywordMax) {
        FComplete = false;
        continue;
      }
      std::uint64_t w[3] = {0, 0, 0};
      std::memcpy(w, k.Word, len);
      std::uint8_t held = 0;
      if (Find(w, len, held)) continue;  // the first of two equal words stays
      size_t at = Hash(w, len);
      while (FSlots[at].Len != 0) at = (at + 1) & (kSlots - 1);
      FSlots[at] = Slot{{w[0], w[1], w[2]}, static_cast<std::uint8_t>(len), k.Code};
      ++FCount;
    }
  }
  bool Find(const std::uint64_t* W, size_t Len, std::uint8_t& Code) const {
    for (size_t at = Hash(W, Len);; at = (at + 1) & (kSlots - 1)) {
      const Slot& e = FSlots[at];
      if (e.Len == 0) return false;
      if (e.Len == Len && e.W[0] == W[0] && e.W[1] == W[1] && e.W[2] == W[2]) {
        Code = e.Code;
        return true;
      }
    }
  }
  // Words filed; the parser's own list must hold exactly these (and the symbols) for the table
  // to stand for it.
  int Count() const { return FComplete ? FCount : -1; }

 private:
  static constexpr size_t kSlots = 1024;
  struct Slot {
    std::uint64_t W[3];
    std::uint8_t Len;
    std::uint8_t Code;
  };
  static size_t Hash(const std::uint64_t* W, size_t Len) {
    const std::uint64_t h = (W[0] * 0x9E3779B97F4A7C15ull) ^ (W[1] * 0xC2B2AE3D27D4EB4Full) ^ Len;
    return static_cast<size_t>((h ^ (h >> 31)) * 0x94D049BB133111EBull >> 54);  // 10 bits
  }
  std::array<Slot, kSlots> FSlots{};
  int FCount = 0;
  bool FComplete = true;
};

const KeywordTable& Keywords() {
  static const KeywordTable table;
  return table;
}

}  // namespace

void TIbParser::InitResWords() {
  TCustomSQLParser::InitResWords();
  ResWords.AddAll(IbKeywords());
}

void TIbParser::ReadToken() {
  TokenStart = Position - 1;
  if (Ch == '_') {
    NextChar();
    std::string introducer(1, '_');
    if (!AtEnd() && IdentChars.test(static_cast<unsigned char>(Ch))) {
      ReadIdent();
      introducer += Ident;
    }
    Ident = std::move(introducer);
    Token = tkCharSetIntroducer;
    FQuoted = false;
    return;
  }
  TCustomSQLParser::ReadToken();
  if (Token == tkString && QuoteChar == '"' && ServerOptions.SQLDialect == 3 && !StrValue.empty()) {
    Token = tkIdent;
    Ident = StrValue;
  }
  FQuoted = IsQuotedIdent();
}

void TIbParser::ReadWordFast() {
  // ReadIdent and GetKeywordToken in one pass: the word is upper-cased while it is scanned.
  const char* const s = Source.data();
  const size_t n = Source.size();
  const size_t first = static_cast<size_t>(Position - 2);  // index of Ch
  std::uint64_t words[3] = {0, 0, 0};                      // the upper-cased word, zero-padded
  char* const upper = reinterpret_cast<char*>(words);
  upper[0] = orbelo_text::UpperAscii(s[first]);
  size_t end = first + 1;
  for (const size_t stop = std::min(n, first + kKeywordMax); end < stop; ++end) {
    const char u = kWordUpper[static_cast<unsigned char>(s[end])];
    if (u == 0) break;
    upper[end - first] = u;
  }
  if (end == first + kKeywordMax)  // longer than any keyword: the rest is only scanned
    while (end < n && kWordUpper[static_cast<unsigned char>(s[end])] != 0) ++end;
  const size_t len = end - first;
  std::uint8_t code = tkIdent;
  if (len <= kKeywordMax) {
    if (!Keywords().Find(words, len, code)) code = tkIdent;
  }
  if (code >= tkFirstKeyword) {
    const auto version = ServerOptions.SQLServerVersion;
    if (FReservedFor != static_cast<int>(version)) {
      for (int k = 0; k < 256; ++k)
        FReserved[static_cast<size_t>(k)] = IsReservedCode(static_cast<std::uint8_t>(k), version);
      FReservedFor = static_cast<int>(version);
    }
    if (!FReserved.test(code)) code = tkIdent;
  }
  Token = code;
  const char* const text = code != tkIdent ? s + first : upper;
  if (code == tkIdent && len > kKeywordMax)
    Ident = orbelo_text::UpperAscii(std::string(s + first, len));
  else {
    // Sized first, then copied: a general replace is out of line and costs more than the copy.
    Ident.resize(len);
    std::memcpy(Ident.data(), text, len);
  }
  if (len > 1) {
    Column += static_cast<std::int32_t>(len - 1);
    Position = static_cast<std::int32_t>(end) + 1;
    Ch = s[end - 1];
  }
  NextChar();
}

void TIbParser::NextToken() {
  if (FFastTokens < 0) {
    // The one-piece step stands for the chain of readers of these two classes only, with the
    // word characters and keywords they are made with.
    std::bitset<256> word;
    for (size_t c = 0; c < word.size(); ++c) word[c] = kWordUpper[c] != 0;
    FFastTokens = (typeid(*this) == typeid(TIbParser) || typeid(*this) == typeid(TIbExParser)) &&
                  IdentChars == word &&
                  ResWords.Count() ==
                      static_cast<int>(SymbolTokens().size()) + Keywords().Count();
  }
  if (!FFastTokens) {
    TCustomSQLParser::NextToken();
    return;
  }
  Token = tkEOF;
  TokenStart = Position - 1;
  if (FEnded) {
    TokenStart = Position;
    return;
  }
  // Comments and blanks; a run of blanks on one line is stepped over at once. At the end of the
  // text Ch is NUL, which ends the loop.
  for (;;) {
    const char c = Ch;
    if (c == ' ' || c == '\t' || c == '\r') {
      const char* const s = Source.data();
      const size_t n = Source.size();
      const size_t from = static_cast<size_t>(Position - 1);  // next character to read
      size_t i = from;
      while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
      Column += static_cast<std::int32_t>(i - from);
      Position = static_cast<std::int32_t>(i) + 1;
      NextChar();
    } else if (c == '\n') {
      NextChar();
    } else if (!((c == '-' && PeekChar() == '-') || (c == '/' && PeekChar() == '*')) ||
               !TCustomSQLParser::SkipComment()) {
      break;
    }
  }
  if (FEnded) {
    TokenStart = Position;
    TokenLine = Line;
    TokenColumn = Column;
    return;
  }
  const std::int32_t before = Position;
  TokenLine = Line;
  TokenColumn = Column - 1;
  TokenStart = Position - 1;
  const char c = Ch;
  FQuoted = false;
  if (c == '_') {
    TIbParser::ReadToken();
  } else if (!Terminator.empty() && c == Terminator[0] && TCustomParser::IsTerminator()) {
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    ReadWordFast();
  } else if (c == '|' && PeekChar() == '|') {
    Token = tkConcat;
    NextChar();
    NextChar();
  } else if (const std::uint8_t symbol = kSymbolOf[static_cast<unsigned char>(c)];
             symbol != tkEOF && !(c == '.' && PeekChar() >= '0' && PeekChar() <= '9')) {
    Token = symbol;
    NextChar();
  } else {
    TCustomParser::ReadToken();
    if (Token == tkString && QuoteChar == '"' && ServerOptions.SQLDialect == 3 &&
        !StrValue.empty()) {
      Token = tkIdent;
      Ident = StrValue;
      FQuoted = true;
    }
  }
  const bool stuck = Position == before && !FEnded;
  if (stuck || (TraceFlags & kTraceTokens)) EndTokenStep(stuck);
}

std::uint8_t TIbParser::GetKeywordToken() {
  std::uint8_t code = TCustomSQLParser::GetKeywordToken();
  if (code >= tkFirstKeyword && !IsReservedCode(code, ServerOptions.SQLServerVersion))
    return tkIdent;
  return code;
}

std::string TIbParser::GetPositionText() const {
  std::string t = TCustomSQLParser::GetPositionText();
  if (!PositionTable.empty() && !PositionColumn.empty())
    t += " Table:" + PositionTable + " Field:" + PositionColumn + " ";
  return t;
}

std::string TIbParser::QuoteIdent(const std::string& Text) const {
  if (ServerOptions.SQLDialect == 3 && NeedsQuoting(Text, ServerOptions.SQLServerVersion))
    return "\"" + Text + "\"";
  return Text;
}

bool TIbParser::IsQuotedIdent() const {
  return Token == tkIdent && TokenStart >= 1 &&
         TokenStart <= static_cast<std::int32_t>(Source.size()) &&
         Source[static_cast<size_t>(TokenStart - 1)] == '"';
}

bool TIbParser::IsWordTail(const char* Word) const {
  // The text first: most words asked for differ from the current one by their second letter.
  if (!EqualsUpperWord(Ident, Word)) return false;
  return (Token == tkIdent && !IsQuotedIdent()) ||
         (Token >= tkFirstKeyword && Token != tkCharSetIntroducer);
}

bool TIbParser::IsNameToken() const {
  return Token == tkIdent || (Token >= tkFirstKeyword && Token != tkCharSetIntroducer);
}

std::string TIbParser::TakeName() {
  if (!IsNameToken()) {
    Expect(tkIdent);
    return {};
  }
  std::string n = Token == tkIdent ? Ident : orbelo_text::UpperAscii(Ident);
  NextToken();
  return n;
}

void TIbParser::ExpectIs(const char* Word) {
  if (!Is(Word)) {
    std::string current = GetTokenName(Token);
    if (Token == tkIdent) current += ": " + Ident;
    Error(std::string("Must be: ") + Word + " (" + current + ")");
    return;
  }
  NextToken();
}

std::string TIbParser::SourceText(std::int32_t From, std::int32_t To) const {
  if (From < 1) From = 1;
  const auto size = static_cast<std::int32_t>(Source.size());
  if (To > size + 1) To = size + 1;
  if (To <= From) return {};
  return Source.substr(static_cast<size_t>(From - 1), static_cast<size_t>(To - From));
}

void TIbParser::EndStatement() {
  if (Token == tkTerminator) {
    NextToken();
    return;
  }
  if (Token == tkEOF) return;
  Expect(tkTerminator);
  SkipToTerminator();
}

void TIbParser::SkipToTerminator() {
  // Under ";" a PSQL block's semicolons are terminators: step over BEGIN ... END.
  int depth = 0;
  while (Token != tkEOF) {
    if (Token == tkTerminator && depth <= 0) break;
    if (Terminator == ";") {
      if (Is("BEGIN") || Is("CASE")) ++depth;
      if (Is("END") && depth > 0) --depth;
    }
    NextToken();
  }
  if (Token == tkTerminator) NextToken();
}

std::string TIbParser::ReadParenthesizedTokens() {
  if (Token != tkLParen) {
    Expect(tkLParen);
    return {};
  }
  const std::int32_t start = TokenStart;
  int depth = 0;
  while (Token != tkEOF && Token != tkTerminator) {
    if (Token == tkLParen) ++depth;
    if (Token == tkRParen && --depth == 0) {
      std::string text = SourceText(start, TokenStart + 1);
      NextToken();
      return text;
    }
    NextToken();
  }
  Expect(tkRParen);
  return SourceText(start, TokenStart);
}
