// Character and token level shared by every SQL reader: turns a text into tokens, keeps line
// and column for messages, reports progress and log lines.
//
// Errors never throw: Error() records every error in Messages (type 2, with script name, line
// and column) and sends only the first error of a parse to DoError; parsing goes on.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/db_options.h"
#include "engine/model/msg.h"
#include "engine/model/res_words.h"

class TObjs;
class TDbObj;
class TStatement;
class TCustomParser;

// A statement was recognised; the handler may hand back the statement object it made.
using TParserStatementEvent =
    std::function<void(TCustomParser* Parser, const std::string& Text, TStatement*& Statement,
                       const std::string& ParentName, std::uint8_t Action, std::uint8_t ObjType,
                       const std::string& ObjName, std::uint8_t StmtKind)>;

// TraceFlags bits.
constexpr std::uint8_t kTraceTokens = 1;
constexpr std::uint8_t kTraceComments = 2;
constexpr std::uint8_t kTraceExpressions = 4;

class TCustomParser {
 public:
  explicit TCustomParser(TObjs* AObjs);
  virtual ~TCustomParser();
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  std::string Terminator = ";";  // statement terminator
  bool ShowProgress = true;      // raise progress on each new line
  std::string Source;            // the text being parsed (positions are 1-based)
  char Ch = '\0';                // current character; NUL at the end of the text
  std::int32_t LineTotal = 0;    // number of lines of the text (progress maximum)
  std::int32_t Line = 1;         // line of the current character
  std::int32_t Column = 1;       // one past the column of the current character
  std::int32_t Position = 1;     // 1-based index of the next character to read
  std::uint8_t Token = tkEOF;
  std::int32_t TokenStart = 0;      // position of the current token's first character
  std::int32_t TokenLine = 0;       // line of the current token's first character
  std::int32_t TokenColumn = 0;     // 1-based column of the current token's first character
  std::int32_t StatementStart = 1;  // where the current statement began (DoStatement)
  std::string ScriptName;
  std::string Ident;          // text of the current identifier or keyword
  std::int32_t IntValue = 0;  // saturated when the literal does not fit 32 bits
  std::string StrValue;       // text of the current string token, or of a number as read
  char QuoteChar = '\0';
  double FloatValue = 0;
  TObjs* Objs = nullptr;        // not owned
  std::uint8_t ParserMode = 0;  // 0 plain, 1 Firebird, 3 backslash escapes
  TMsgManager Messages;
  TResWordList ResWords;
  std::bitset<256> IdentChars;  // characters that continue an identifier
  std::uint8_t TraceFlags = 0;
  TErrorMessageEvent OnErrorMessage;
  TLogNextLineEvent OnLogNextLine;
  TProgressUpdateEvent OnProgressUpdate;
  TParserStatementEvent OnStatement;

  virtual const char* ClassName() const { return "TCustomParser"; }

  // Current text starts with Terminator: Token := 12, its characters skipped, True.
  virtual bool IsTerminator();
  // When ShowProgress: OnProgressUpdate (if assigned); otherwise the structure's extractor's.
  virtual void DoProgress(int Value, int Max);
  // OnLogNextLine, else the structure's extractor's log.
  virtual void DoLog(const std::string& Text);
  // True when DoLog reaches a handler: costly log lines are built only then.
  bool LogWanted() const;
  // OnErrorMessage, else a message box with "Error: " + Text.
  virtual void DoError(const std::string& Text);
  // Raise OnStatement with Text; nothing without a handler.
  virtual void DoStatementText(const std::string& Text, std::uint8_t StmtKind,
                               const std::string& ObjName, TStatement*& Statement,
                               const std::string& ParentName, std::uint8_t Action,
                               std::uint8_t ObjType);
  // Statement := nullptr, then OnStatement with the text from StatementStart to TokenStart,
  // blanks trimmed.
  virtual void DoStatement(std::uint8_t StmtKind, const std::string& ObjName,
                           TStatement*& Statement, const std::string& ParentName,
                           std::uint8_t Action, std::uint8_t ObjType);
  virtual std::string GetTokenName(std::uint8_t Code) const;
  // Name of the current token; looked up when asked, not for every token.
  const std::string& TokenName() const { return TokenNameOf(Token); }
  // Files Obj in Objs; without Objs the object is freed when FreeIfRejected. Returns the filed
  // object or nullptr.
  virtual TDbObj* AddParsedObject(std::unique_ptr<TDbObj>& Obj, bool FreeIfRejected);
  // Error "Missing: <name> (<current>)" unless Token = Code.
  virtual void Expect(std::uint8_t Code);
  virtual void ExpectAndNext(std::uint8_t Code);
  virtual void NextAndExpect(std::uint8_t Code);
  // Optional "(p)" or "(p, s)" at the current token; without it precision 9 and scale 0.
  virtual void ReadSize(int& Precision, int& Scale);
  // The three character steps are inline: the tokenizer takes one per character of the text.
  char NextChar() {
    if (Position > static_cast<std::int32_t>(Source.size())) {
      FEnded = true;
      Ch = '\0';
      return Ch;
    }
    char c = Source[static_cast<size_t>(Position - 1)];
    if (c == '\n') {
      ++Line;
      Column = 0;
      DoProgress(Line, LineTotal);
    }
    if (c == 26) c = ' ';  // Ctrl-Z
    ++Position;
    ++Column;
    Ch = c;
    return Ch;
  }
  char PeekChar() const {
    return Position > static_cast<std::int32_t>(Source.size())
               ? '\0'
               : Source[static_cast<size_t>(Position - 1)];
  }
  char PeekChar2() const {
    return Position + 1 > static_cast<std::int32_t>(Source.size())
               ? '\0'
               : Source[static_cast<size_t>(Position)];
  }
  virtual std::int64_t ReadNumber();
  virtual std::string ReadString();
  virtual void NextToken();
  virtual void ReadIdent();
  virtual std::string ReadParenthesized();
  // Moves to the end of the line (CR LF or LF), then one NextChar.
  virtual void SkipLine();
  virtual void ReadToken();
  virtual void SkipBlanks();
  virtual void AfterToken() {}
  virtual bool SkipBlanksAndComments();
  virtual void InitResWords();
  // Token is an identifier equal to Text ignoring letter case.
  virtual bool IsWord(const std::string& Text) const;
  // Error "Must be: " + Text in upper case unless IsWord(Text).
  virtual void ExpectWord(const std::string& Text);
  // Loads the lines (joined by CR LF) and runs ParseAll.
  virtual void Parse(const std::vector<std::string>& Lines, TObjs* AObjs);
  // Parse of a text whose LineCount lines are already joined by CR LF: taken over, not copied.
  void ParseText(std::string&& Text, std::int32_t LineCount, TObjs* AObjs);
  // Base: NextToken until the end of the text.
  virtual void ParseAll();
  virtual void Error(const std::string& Text);
  // CR LF "Script: " name " Line:" n " Pos:" n CR LF.
  virtual std::string GetPositionText() const;
  // The code of the upper-cased Ident in ResWords, tkIdent when absent.
  virtual std::uint8_t GetKeywordToken();
  virtual std::string GetTerminatorText() const { return ";"; }
  virtual std::string MakeComment(const std::string& Text) const { return "/* " + Text + " */"; }
  virtual void LinkAll() {}

  void SetTerminator(const std::string& Text) { Terminator = Text; }
  // Copies Text as the source; position, Line and Column := 1; one NextChar.
  void LoadText(const std::string& Text);
  void LoadText(std::string&& Text);
  // Records a warning (type 1) at the current position.
  void Warning(const std::string& Text);
  // True once NextChar has moved past the last character.
  bool AtEnd() const { return FEnded; }
  // 0-based index of Ch in Source; the text's size once it has ended.
  size_t CharIndex() const {
    return FEnded ? Source.size() : static_cast<size_t>(Position - 2);
  }

 protected:
  bool FEnded = true;
  // A joined text ParseText hands to Parse in place of its lines.
  std::string FJoinedText;
  std::int32_t FJoinedLines = -1;  // -1: none
  // Position, line and column to the start of Source; one NextChar.
  void Start();
  // The end of each token step: a step that did not move is reported and forced on, and the
  // token is traced when asked.
  void EndTokenStep(bool Stuck);

 private:
  // Names of the token codes, looked up once: every token asks for its name.
  mutable std::array<std::string, 256> FTokenNames;
  mutable bool FTokenNamesReady = false;
  const std::string& TokenNameOf(std::uint8_t Code) const;
};

// Adds SQL comments, the "||" operator and the terminator check.
class TCustomSQLParser : public TCustomParser {
 public:
  explicit TCustomSQLParser(TObjs* AObjs);
  const char* ClassName() const override { return "TCustomSQLParser"; }

  std::string CommentText;               // text of the last comment skipped
  TConnectionOptions ConnectionOptions;  // a script's CONNECT statement fills it

  void ReadToken() override;
  bool SkipBlanksAndComments() override;
  // Copies the connection options into the collection's after parsing.
  void Parse(const std::vector<std::string>& Lines, TObjs* AObjs) override;
  // "/* ... */" or "-- ..." at the current character: skipped, CommentText set, True.
  virtual bool SkipComment();
  // NextToken until the end of the text or a terminator; False.
  virtual bool SkipStatement();
  // Text unchanged.
  virtual std::string QuoteIdent(const std::string& Text) const { return Text; }
};
