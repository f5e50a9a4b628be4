/*
 * Base tokenizer and parser framework. TCustomParser holds the source text and the current
 * character Ch, which sits at Source[Position - 2], together with Line and Column. From these it
 * builds tokens: strings, words looked up in ResWords, numbers, comparison operators and
 * one-character symbols. NextToken skips blanks and comments, calls the virtual ReadToken and
 * AfterToken, and reports a step that did not advance. Parse joins the lines with CRLF, or takes
 * the text handed to ParseText, restarts the position and runs ParseAll. Errors, progress and log
 * lines go to the parser's callbacks or else to the extractor reached through Objs.
 * TCustomSQLParser adds the statement terminator, "||" and SQL comments.
 */
#include "engine/parse/parser.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/text.h"
#include "engine/model/db_obj.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"

namespace {

void UpperInPlace(std::string& s) {
  for (char& c : s) c = orbelo_text::UpperAscii(c);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsBlankChar(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Returns null when there is no object list or no structure behind it.
TCustomExtract* ExtractorOf(TObjs* objs) {
  if (!objs || !objs->Structure) return nullptr;
  return objs->Structure->Extractor;
}

}  // namespace

TCustomParser::TCustomParser(TObjs* AObjs) : Objs(AObjs) {
  // Identifier characters are letters, digits, "$" and "_". The symbol tokens are registered, and
  // ";" is the starting terminator.
  IdentChars.set('$');
  IdentChars.set('_');
  for (char c = '0'; c <= '9'; ++c) IdentChars.set(static_cast<unsigned char>(c));
  for (char c = 'A'; c <= 'Z'; ++c) IdentChars.set(static_cast<unsigned char>(c));
  for (char c = 'a'; c <= 'z'; ++c) IdentChars.set(static_cast<unsigned char>(c));
  TCustomParser::InitResWords();
  SetTerminator(";");
}

TCustomParser::~TCustomParser() = default;

void TCustomParser::LoadText(const std::string& Text) {
  Source = Text;
  Start();
}

void TCustomParser::LoadText(std::string&& Text) {
  Source = std::move(Text);
  Start();
}

void TCustomParser::Start() {
  // Resets the position to the first character and counts lines as the number of LF bytes plus
  // one, so "a\nb\n" gives 3. NextChar then loads the first character into Ch.
  Position = 1;
  Line = 1;
  Column = 1;
  LineTotal = 1;
  for (const char* p = Source.data(), *end = p + Source.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
       ++p)
    ++LineTotal;
  FEnded = false;
  NextChar();
}

bool TCustomParser::IsTerminator() {
  if (Terminator.empty() || FEnded) return false;
  // Compares the terminator text at Ch's index. On a match the token becomes tkTerminator and
  // every character of the terminator is consumed, so a terminator of several characters reads as
  // one token. On a mismatch nothing moves.
  size_t at = static_cast<size_t>(Position - 2);  // index of Ch
  if (Source.compare(at, Terminator.size(), Terminator) != 0) return false;
  Token = tkTerminator;
  for (size_t i = 0; i < Terminator.size(); ++i) NextChar();
  return true;
}

void TCustomParser::DoProgress(int Value, int Max) {
  // With ShowProgress set, only the parser's own callback is used. Otherwise the extractor is
  // informed, if there is one.
  if (ShowProgress) {
    if (OnProgressUpdate) OnProgressUpdate(this, Value, Max);
  } else if (TCustomExtract* e = ExtractorOf(Objs)) {
    e->DoProgressUpdate(Value, Max);
  }
}

void TCustomParser::DoLog(const std::string& Text) {
  if (OnLogNextLine)
    OnLogNextLine(this, Text);
  else if (TCustomExtract* e = ExtractorOf(Objs))
    e->DoLogNextLine(Text);
}

// Lets callers skip building log text when nobody would receive it.
bool TCustomParser::LogWanted() const {
  if (OnLogNextLine) return true;
  const TCustomExtract* e = ExtractorOf(Objs);
  return e != nullptr && static_cast<bool>(e->OnLogNextLine);
}

void TCustomParser::DoError(const std::string& Text) {
  // The parser's handler comes first; otherwise a message box is shown through Objs, or directly
  // when there is no object list.
  if (OnErrorMessage)
    OnErrorMessage(this, Text);
  else if (Objs)
    Objs->DoMessageBox("Error: " + Text);
  else
    ShowMessageBox("Error: " + Text);
}

void TCustomParser::DoStatementText(const std::string& Text, std::uint8_t StmtKind,
                                    const std::string& ObjName, TStatement*& Statement,
                                    const std::string& ParentName, std::uint8_t Action,
                                    std::uint8_t ObjType) {
  if (OnStatement)
    OnStatement(this, Text, Statement, ParentName, Action, ObjType, ObjName, StmtKind);
}

void TCustomParser::DoStatement(std::uint8_t StmtKind, const std::string& ObjName,
                                TStatement*& Statement, const std::string& ParentName,
                                std::uint8_t Action, std::uint8_t ObjType) {
  // Statement is cleared first, so it stays null when there is no handler. The text runs from
  // StatementStart up to the start of the current token and is trimmed, so a current terminator is
  // left out.
  Statement = nullptr;
  if (!OnStatement) return;
  std::string text;
  if (StatementStart >= 1 && TokenStart > StatementStart &&
      StatementStart <= static_cast<std::int32_t>(Source.size()))
    text = Source.substr(static_cast<size_t>(StatementStart - 1),
                         static_cast<size_t>(TokenStart - StatementStart));
  DoStatementText(orbelo_text::TrimBlanks(text), StmtKind, ObjName, Statement, ParentName, Action,
                  ObjType);
}

const std::string& TCustomParser::TokenNameOf(std::uint8_t Code) const {
  // The names of all 256 codes are taken from ResWords once and cached. InitResWords clears the
  // ready flag, so the cache is rebuilt from the changed table.
  if (!FTokenNamesReady) {
    for (int c = 0; c < 256; ++c)
      FTokenNames[static_cast<size_t>(c)] = ResWords.GetWordOf(static_cast<std::uint8_t>(c));
    FTokenNamesReady = true;
  }
  return FTokenNames[Code];
}

std::string TCustomParser::GetTokenName(std::uint8_t Code) const {
  return TokenNameOf(Code);
}

TDbObj* TCustomParser::AddParsedObject(std::unique_ptr<TDbObj>& Obj, bool FreeIfRejected) {
  // Without an object list the object is freed only when FreeIfRejected is set; otherwise it stays
  // with the caller. Null is returned in both cases.
  if (!Obj) return nullptr;
  if (Objs) return Objs->AddObject(Obj, FreeIfRejected);
  if (FreeIfRejected) Obj.reset();
  return nullptr;
}

void TCustomParser::Expect(std::uint8_t Code) {
  // Only reports the mismatch. It neither advances nor stops, so callers keep reading after an
  // error.
  if (Token == Code) return;
  std::string expected = Code == tkTerminator ? "<TERM>" : GetTokenName(Code);
  std::string current = GetTokenName(Token);
  if (Token == tkIdent) current += ": " + Ident;
  Error("Missing: " + expected + " (" + current + ")");
}

void TCustomParser::ExpectAndNext(std::uint8_t Code) {
  Expect(Code);
  NextToken();
}

void TCustomParser::NextAndExpect(std::uint8_t Code) {
  NextToken();
  Expect(Code);
}

void TCustomParser::ReadSize(int& Precision, int& Scale) {
  // Accepts "(p)" or "(p, s)" and ends past ")". Without "(" the values stay 9 and 0.
  Precision = 9;
  Scale = 0;
  if (Token != tkLParen) return;
  NextAndExpect(tkInteger);
  Precision = IntValue;
  NextToken();
  if (Token == tkComma) {
    NextAndExpect(tkInteger);
    Scale = IntValue;
    NextToken();
  }
  ExpectAndNext(tkRParen);
}

std::int64_t TCustomParser::ReadNumber() {
  // Characters the number may continue with; the sign is allowed only right after "E".
  bool dot = Ch != '.', exp = true, sign = false;
  std::string text;
  // Called with the first character of the number in Ch. Each turn appends Ch only once the next
  // character is known to continue the number, and the last Ch is appended after the loop.
  // "1.5E-3" thus collects all six characters and becomes a tkFloat. A number starting with "."
  // allows no second dot.
  for (;;) {
    const char n = orbelo_text::UpperAscii(PeekChar());
    bool allowed =
        IsDigit(n) || (n == '.' && dot) || (n == 'E' && exp) || ((n == '+' || n == '-') && sign);
    if (!allowed || FEnded) break;
    if (n == '.') dot = false;
    if (n == 'E') {
      sign = true;
      dot = false;
      exp = false;
    }
    if (n == '+' || n == '-') sign = false;
    text += Ch;
    NextChar();
  }
  text += Ch;
  NextChar();
  StrValue = text;
  if (text.empty()) {
    Error("Missing: Integer(Float) value...");
    return 0;
  }
  bool isFloat = text.find_first_of(".eE") != std::string::npos;
  if (isFloat) {
    Token = tkFloat;
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text starting with "." that from_chars rejects is retried with a leading "0".
    if (r.ec != std::errc() && text.front() == '.') {
      std::string withZero = "0" + text;
      r = std::from_chars(withZero.data(), withZero.data() + withZero.size(), v);
    }
    FloatValue = v;
    // A literal beyond the integer range (or not a number) must not be cast as it is.
    if (!(v > -9.2e18 && v < 9.2e18)) return v > 0 ? INT64_MAX : v < 0 ? INT64_MIN : 0;
    return static_cast<std::int64_t>(v);
  }
  Token = tkInteger;
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Integers that overflow become INT64_MAX. IntValue is clamped to INT32_MAX, so 3000000000
  // leaves 2147483647 in IntValue while the full value is returned.
  if (r.ec == std::errc::result_out_of_range) v = INT64_MAX;
  IntValue = v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
  return v;
}

std::string TCustomParser::ReadString() {
  // Starts at the opening quote. A doubled quote stands for one quote character, so 'it''s' reads
  // as it's. Without a closing quote the text runs to the end of the source.
  char quote = Ch;
  std::string s;
  NextChar();
  while (!FEnded) {
    if (Ch == quote) {
      if (PeekChar() == quote && Position <= static_cast<std::int32_t>(Source.size())) {
        s += quote;
        NextChar();
        NextChar();
        continue;
      }
      NextChar();
      break;
    }
    // In ParserMode 3 backslash escapes are decoded; an unknown escape keeps the character that
    // follows the backslash.
    if (ParserMode == 3 && Ch == '\\') {
      NextChar();
      if (FEnded) break;
      switch (Ch) {
        case 'r':
          s += '\r';
          break;
        case 'n':
          s += '\n';
          break;
        case 't':
          s += '\t';
          break;
        case 'b':
          s += '\b';
          break;
        case 'z':
          s += '\x1a';
          break;
        case '0':
          s += '\0';
          break;
        default:
          s += Ch;
          break;
      }
      NextChar();
      continue;
    }
    s += Ch;
    NextChar();
  }
  return s;
}

void TCustomParser::NextToken() {
  Token = tkEOF;
  TokenStart = Position - 1;
  // At the end Token stays tkEOF and TokenStart points just past the text.
  if (FEnded) {
    TokenStart = Position;
    return;
  }
  // Repeats while blanks or comments are skipped, because a comment may follow blanks and blanks
  // may follow a comment.
  while (SkipBlanksAndComments()) {
  }
  if (FEnded) {
    TokenStart = Position;
    TokenLine = Line;
    TokenColumn = Column;
    return;
  }
  SkipBlanks();
  std::int32_t before = Position;
  bool endedBefore = FEnded;
  TokenLine = Line;
  TokenColumn = Column - 1;
  ReadToken();
  AfterToken();
  // A ReadToken that consumed nothing before the end counts as stuck.
  EndTokenStep(Position == before && !endedBefore && !FEnded);
}

void TCustomParser::EndTokenStep(bool Stuck) {
  if (Stuck) {
    // A stuck step is reported and one character is skipped, so parsing moves on.
    DoError(std::string("Parser ") + ClassName() + " deadlock.");
    NextChar();
  }
  if (TraceFlags & kTraceTokens) {
    std::string t = "(" + std::to_string(Line) + "," + std::to_string(Column) + ") " +
                    GetTokenName(Token) + ": " + std::to_string(Token);
    if (Token == tkIdent) t += " =" + Ident;
    if (Token == tkInteger) t += " =" + std::to_string(IntValue);
    if (Token == tkString) t += std::string(" =") + QuoteChar + StrValue + QuoteChar;
    DoLog(t);
  }
}

void TCustomParser::ReadIdent() {
  // An identifier holds no line break: the run is taken in one piece.
  if (FEnded || Position < 2 || Source[static_cast<size_t>(Position - 2)] != Ch) {
    Ident.assign(1, Ch);
    NextChar();
    return;
  }
  const size_t first = static_cast<size_t>(Position - 2);  // index of Ch
  size_t end = first + 1;
  while (end < Source.size() && IdentChars.test(static_cast<unsigned char>(Source[end])) &&
         Source[end] != '\n' && Source[end] != 26)
    ++end;
  Ident.assign(Source, first, end - first);
  // Position and Column jump to the run's last character in one step, and NextChar then reads the
  // character after it; for "abc " the step ends with Ch on the blank.
  if (end - 1 > first) {
    Column += static_cast<std::int32_t>(end - 1 - first);
    Position = static_cast<std::int32_t>(end) + 1;
    Ch = Source[end - 1];
  }
  NextChar();
}

std::string TCustomParser::ReadParenthesized() {
  std::string text;
  while (!FEnded && (IsBlankChar(Ch) || Ch == '\0')) NextChar();
  if (FEnded) return text;
  int depth = 0;
  while (!FEnded) {
    text += Ch;
    if (Ch == '(') ++depth;
    if (Ch == ')') --depth;
    if (depth <= 0) break;
    NextChar();
  }
  NextChar();
  if (TraceFlags & kTraceExpressions) DoLog("Expression: " + text);
  return text;
}

void TCustomParser::SkipLine() {
  while (!FEnded && !(Ch == '\r' && PeekChar() == '\n') && Ch != '\n') NextChar();
  NextChar();
}

void TCustomParser::ReadToken() {
  TokenStart = Position - 1;
  char c = Ch;
  // All three quote characters read as tkString, and QuoteChar tells them apart.
  if (c == '\'' || c == '"' || c == '`') {
    Token = tkString;
    QuoteChar = c;
    StrValue = ReadString();
    return;
  }
  if (IsLetter(c)) {
    ReadIdent();
    Token = GetKeywordToken();
    // Only non-keywords are upper-cased; a keyword keeps its source spelling in Ident.
    if (Token == tkIdent) UpperInPlace(Ident);
    return;
  }
  if (IsDigit(c) || (c == '.' && IsDigit(PeekChar()))) {
    ReadNumber();
    return;
  }
  // Comparison operators: the longest form first, then the one-character fallback (second
  // '\0'). Blanks between the two characters are skipped.
  static const struct {
    char first, second;
    std::uint8_t code;
  } kOperators[] = {{'<', '=', tkLessEqual},   {'<', '>', tkNotEqual}, {'<', '\0', tkLess},
                    {'=', '=', tkDoubleEqual}, {'=', '\0', tkEqual},   {'>', '=', tkGreaterEqual},
                    {'>', '\0', tkGreater},    {'!', '=', tkNotEqual}, {'!', '\0', tkEOF}};
  // Blanks between the two characters are skipped, so "< =" reads as tkLessEqual. "!=" is a second
  // spelling of not-equal, and a lone "!" yields tkEOF.
  if (c == '<' || c == '=' || c == '>' || c == '!') {
    NextChar();
    SkipBlanks();
    const char n = Ch;
    for (const auto& op : kOperators) {
      if (op.first != c || (op.second != '\0' && op.second != n)) continue;
      Token = op.code;
      if (op.second != '\0') NextChar();
      return;
    }
  }
  static const struct {
    char c;
    std::uint8_t code;
  } kSingle[] = {{'(', tkLParen},    {')', tkRParen},  {',', tkComma},     {'-', tkMinus},
                 {'+', tkPlus},      {'*', tkStar},    {'/', tkSlash},     {':', tkColon},
                 {';', tkSemicolon}, {'@', tkAt},      {'[', tkLBracket},  {'\\', tkBackslash},
                 {']', tkRBracket},  {'%', tkPercent}, {'&', tkAmpersand}, {'.', tkDot}};
  for (const auto& s : kSingle) {
    if (s.c == c) {
      Token = s.code;
      NextChar();
      return;
    }
  }
  // Any character not handled above is reported as invalid.
  Error(std::string("Invalid char in source text: \"") + c + "\".");
  NextChar();  // one error per character, no deadlock report on top
}

void TCustomParser::SkipBlanks() {
  while (!FEnded && IsBlankChar(Ch)) NextChar();
}

// The base class skips blanks only. The result tells NextToken whether to try again.
bool TCustomParser::SkipBlanksAndComments() {
  bool any = false;
  while (!FEnded && IsBlankChar(Ch)) {
    NextChar();
    any = true;
  }
  return any;
}

void TCustomParser::InitResWords() {
  FTokenNamesReady = false;
  ResWords.AddAll(SymbolTokens());
}

bool TCustomParser::IsWord(const std::string& Text) const {
  // The comparison ignores case, and only identifier tokens are matched, never keywords.
  if (Token != tkIdent || Ident.size() != Text.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i)
    if (orbelo_text::UpperAscii(Ident[i]) != orbelo_text::UpperAscii(Text[i])) return false;
  return true;
}

void TCustomParser::ExpectWord(const std::string& Text) {
  // Only reports the mismatch and does not advance.
  if (!IsWord(Text)) Error("Must be: " + orbelo_text::UpperAscii(Text));
}

void TCustomParser::ParseText(std::string&& Text, std::int32_t LineCount, TObjs* AObjs) {
  // The text is handed over whole without being split into lines; LineCount becomes the line
  // total. The two members are restored afterwards.
  FJoinedText = std::move(Text);
  FJoinedLines = LineCount;
  Parse({}, AObjs);
  FJoinedText.clear();
  FJoinedLines = -1;
}

void TCustomParser::Parse(const std::vector<std::string>& Lines, TObjs* AObjs) {
  Objs = AObjs;
  std::int32_t lines = static_cast<std::int32_t>(Lines.size());
  if (FJoinedLines >= 0) {
    Source = std::move(FJoinedText);
    lines = FJoinedLines;
    FJoinedLines = -1;
  } else {
    size_t size = 0;
    for (const std::string& l : Lines) size += l.size() + 2;
    Source.clear();
    Source.reserve(size);
    for (size_t i = 0; i < Lines.size(); ++i) {
      if (i) Source += "\r\n";
      Source += Lines[i];
    }
  }
  Start();
  // The given line count replaces the count of LF bytes that Start made.
  LineTotal = lines;
  DoProgress(0, LineTotal);
  DoLog("Parse Script: " + ScriptName);
  ParseAll();
  // After parsing, the source is dropped and the parser is left at its end.
  Source.clear();
  FEnded = true;
  Ch = '\0';
}

void TCustomParser::ParseAll() {
  do {
    NextToken();
  } while (Token != tkEOF);
}

void TCustomParser::Error(const std::string& Text) {
  // Only the first error reaches DoError, because HasErrors is checked before the message is
  // added. Every error is still recorded with Line and Column - 1.
  if (!Messages.HasErrors()) DoError(Text + GetPositionText());
  Messages.AddSourceMessage(Text, ScriptName, kMsgError, Line, Column - 1);
}

void TCustomParser::Warning(const std::string& Text) {
  Messages.AddSourceMessage(Text, ScriptName, kMsgWarning, Line, Column - 1);
}

std::string TCustomParser::GetPositionText() const {
  return "\r\nScript: " + ScriptName + " Line:" + std::to_string(Line) +
         " Pos:" + std::to_string(Column) + "\r\n";
}

std::uint8_t TCustomParser::GetKeywordToken() {
  std::uint8_t code = tkIdent;
  // Upper-cased on the stack: keywords are short.
  char upper[64];
  // Words longer than 64 characters are upper-cased into a string instead of the stack buffer.
  if (Ident.size() > sizeof upper)
    return ResWords.Find(orbelo_text::UpperAscii(Ident), code) ? code : std::uint8_t{tkIdent};
  for (size_t i = 0; i < Ident.size(); ++i) upper[i] = orbelo_text::UpperAscii(Ident[i]);
  if (!ResWords.Find(std::string_view(upper, Ident.size()), code)) return tkIdent;
  return code;
}

TCustomSQLParser::TCustomSQLParser(TObjs* AObjs) : TCustomParser(AObjs) {}

void TCustomSQLParser::ReadToken() {
  TokenStart = Position - 1;
  // The terminator is checked before anything else, so a terminator made of symbol characters,
  // like the default ";", reads as tkTerminator rather than as a symbol.
  if (IsTerminator()) return;
  if (Ch == '|' && PeekChar() == '|') {
    Token = tkConcat;
    NextChar();
    NextChar();
    return;
  }
  TCustomParser::ReadToken();
}

bool TCustomSQLParser::SkipBlanksAndComments() {
  bool any = false;
  // A comment is skipped first, then blanks, and the result is true when either was skipped.
  if (!FEnded && ((Ch == '-' && PeekChar() == '-') || (Ch == '/' && PeekChar() == '*')))
    any = SkipComment();
  return TCustomParser::SkipBlanksAndComments() || any;
}

bool TCustomSQLParser::SkipComment() {
  CommentText.clear();
  // The text is taken in one piece once its end is found (Ctrl-Z reads as a blank).
  auto take = [this](size_t From) {
    const size_t to = CharIndex();
    if (From < to) CommentText.assign(Source, From, to - From);
    for (char& c : CommentText)
      if (c == 26) c = ' ';
  };
  if (Ch == '/' && PeekChar() == '*') {
    NextChar();
    NextChar();
    const size_t from = CharIndex();
    while (!FEnded && !(Ch == '*' && PeekChar() == '/')) NextChar();
    take(from);
    if (!FEnded) {
      NextChar();
      NextChar();
    }
  } else if (Ch == '-' && PeekChar() == '-') {
    NextChar();
    NextChar();
    const size_t from = CharIndex();
    // A lone LF ends the line too: bodies stored with bare LF must not lose their rest.
    while (!FEnded && !(Ch == '\r' && PeekChar() == '\n') && Ch != '\n') NextChar();
    take(from);
  } else {
    return false;
  }
  if (TraceFlags & kTraceComments) DoLog("Comment: " + CommentText);
  return true;
}

bool TCustomSQLParser::SkipStatement() {
  // Steps until a terminator or the end, leaving the terminator as the current token. The result
  // is always false.
  do {
    NextToken();
  } while (Token != tkEOF && Token != tkTerminator);
  return false;
}

void TCustomSQLParser::Parse(const std::vector<std::string>& Lines, TObjs* AObjs) {
  TCustomParser::Parse(Lines, AObjs);
  // The parser's connection options are copied into the object list after parsing.
  if (Objs) Objs->ConnectionOptions.Assign(ConnectionOptions);
}
