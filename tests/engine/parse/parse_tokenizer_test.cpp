/*
 * Pins down the tokenizer of TIbParser and the helpers built on it against literal expectations:
 * token codes with the line and column where each token starts, number values, terminator
 * switching, keywords that depend on the server version, error and warning messages, the Expect
 * and Read helpers, tracing, statement hand-off, the options Parse copies into a TObjs and the
 * fallback of log and progress to a structure's extractor. Tokens drives any TCustomParser through
 * LoadText and NextToken and reduces each token to a Tok, so most tests compare whole token lists
 * at once.
 */
#include <gtest/gtest.h>

#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser.h"
#include "engine/parse/parser.h"

namespace {

// One token as the tests see it; the defaulted == lets EXPECT_EQ compare whole vectors, and the
// operator<< below prints them on a mismatch. Line and column are 1-based and mark where the token
// starts.
struct Tok {
  int code;
  std::string text;  // identifier, string or number as read
  int line, col;
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.code << ", \"" << t.text << "\", " << t.line << ", " << t.col << "}";
}

// Reloads the text, so a parser can be reused, and collects tokens until the end-of-text token
// arrives with AtEnd true; that final token is not stored, while a code-0 token met earlier is.
// The guard of 1000 ends a parser that never reaches the end.
std::vector<Tok> Tokens(TCustomParser& p, const std::string& text) {
  std::vector<Tok> out;
  p.LoadText(text);
  for (int guard = 0; guard < 1000; ++guard) {
    p.NextToken();
    if (p.Token == tkEOF && p.AtEnd()) break;
    std::string t;
    // Strings and numbers keep their text as read, identifiers and keywords their Ident; every
    // other token, such as an operator, carries an empty text, which is why the table rows for
    // symbols hold "".
    if (p.Token == tkString || p.Token == tkInteger || p.Token == tkFloat)
      t = p.StrValue;
    else if (p.Token == tkIdent || p.Token >= tkFirstKeyword)
      t = p.Ident;
    out.push_back({p.Token, t, p.TokenLine, p.TokenColumn});
  }
  return out;
}

struct TokCase {
  const char* name;
  const char* text;
  int dialect;
  std::vector<Tok> expected;
};

// ASCII upper-casing; the cast to unsigned char keeps toupper defined for bytes above 127.
std::string UpperWord(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Keyword codes are looked up through IbKeywordCode at start-up instead of being written as
// numbers.
const int kSelect = IbKeywordCode("SELECT");
const int kEnd = IbKeywordCode("END");
const int kFrom = IbKeywordCode("FROM");

TEST(ParseTokenizer, TokensWithLineAndColumn) {
  // Identifiers come back upper-cased (a gives A) while keywords keep their spelling (select); a
  // two-character operator split by blanks is still one token, so in 'a < = b' it starts at column
  // 3 and B sits at 7. '<>' and '!=' share one code. In dialect 3 a double-quoted name is an
  // identifier that keeps its case, in dialect 1 it is a string.
  const TokCase cases[] = {
      {"comparison", "a<=b", 1, {{1, "A", 1, 1}, {20, "", 1, 2}, {1, "B", 1, 4}}},
      {"comparison with blanks", "a < = b", 1, {{1, "A", 1, 1}, {20, "", 1, 3}, {1, "B", 1, 7}}},
      {"two-character operators",
       "<> != >= == >a<a=",
       1,
       {{22, "", 1, 1},
        {22, "", 1, 4},
        {21, "", 1, 7},
        {23, "", 1, 10},
        {19, "", 1, 13},
        {1, "A", 1, 14},
        {18, "", 1, 15},
        {1, "A", 1, 16},
        {14, "", 1, 17}}},
      {"numbers",
       "1.5E+3 12 .5 2e5",
       1,
       {{2, "1.5E+3", 1, 1}, {4, "12", 1, 8}, {2, ".5", 1, 11}, {2, "2e5", 1, 14}}},
      {"qualified name", "T.COL", 1, {{1, "T", 1, 1}, {15, "", 1, 2}, {1, "COL", 1, 3}}},
      {"doubled quotes", "'it''s' ''", 1, {{3, "it's", 1, 1}, {3, "", 1, 9}}},
      {"comments are skipped",
       "/* a\r\n b */ SELECT -- rest\r\n 1",
       1,
       {{kSelect, "SELECT", 2, 7}, {4, "1", 3, 2}}},
      {"line comment ends at a bare line feed", "-- x\nfrom", 1, {{kFrom, "from", 2, 1}}},
      {"concatenation", "a||'b'", 1, {{1, "A", 1, 1}, {17, "", 1, 2}, {3, "b", 1, 4}}},
      {"quoted name in dialect 3",
       "\"MixedCase\" \"\"",
       3,
       {{1, "MixedCase", 1, 1}, {3, "", 1, 13}}},
      {"quoted name in dialect 1", "\"MixedCase\"", 1, {{3, "MixedCase", 1, 1}}},
      {"identifier case",
       "Cliente_1$ select",
       1,
       {{1, "CLIENTE_1$", 1, 1}, {kSelect, "select", 1, 12}}},
      {"character-set introducer", "_WIN1252 'x'", 1, {{44, "_WIN1252", 1, 1}, {3, "x", 1, 10}}},
      {"symbols",
       "(),-+*/:@[]\\%&",
       1,
       {{5, "", 1, 1},
        {6, "", 1, 2},
        {7, "", 1, 3},
        {8, "", 1, 4},
        {9, "", 1, 5},
        {10, "", 1, 6},
        {11, "", 1, 7},
        {16, "", 1, 8},
        {26, "", 1, 9},
        {24, "", 1, 10},
        {25, "", 1, 11},
        {27, "", 1, 12},
        {28, "", 1, 13},
        {29, "", 1, 14}}},
      {"default terminator", "a;", 1, {{1, "A", 1, 1}, {12, "", 1, 2}}},
      {"unterminated string", "'abc", 1, {{3, "abc", 1, 1}}},
      {"unterminated comment", "x /* abc", 1, {{1, "X", 1, 1}}},
      {"lone bang reads as the end of the text",
       "a ! b",
       1,
       {{1, "A", 1, 1}, {0, "", 1, 3}, {1, "B", 1, 5}}},
  };
  for (const TokCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh parser per case, so no dialect or terminator carries over.
    TIbParser p(nullptr);
    p.ServerOptions.SQLDialect = c.dialect;
    std::vector<std::string> errors;
    p.OnErrorMessage = [&](void*, const std::string& t) { errors.push_back(t); };
    EXPECT_EQ(Tokens(p, c.text), c.expected);
    // Even the open string, the open comment and the lone '!' must pass without an error callback
    // or an error message.
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(p.Messages.HasErrors());
  }
}

// Floats fill FloatValue and integers IntValue; an integer past the 32-bit range stays tkInteger
// with its full text in StrValue while IntValue is clamped: 99999999999 gives 2147483647.
TEST(ParseTokenizer, NumberValues) {
  TIbParser p(nullptr);
  p.LoadText("1.5E+3 12 .5 99999999999");
  p.NextToken();
  EXPECT_DOUBLE_EQ(p.FloatValue, 1500.0);
  p.NextToken();
  EXPECT_EQ(p.IntValue, 12);
  p.NextToken();
  EXPECT_DOUBLE_EQ(p.FloatValue, 0.5);
  p.NextToken();
  EXPECT_EQ(p.Token, tkInteger);
  EXPECT_EQ(p.StrValue, "99999999999");
  EXPECT_EQ(p.IntValue, INT32_MAX);
}

TEST(ParseTokenizer, SetTermSwitchesTheTerminator) {
  TIbParser p(nullptr);
  // The terminator is set before Tokens, whose LoadText keeps it. With '^' as terminator a ';'
  // gets its own code 13, distinct from the terminator's 12; in '  SUSPEND;' it lands at column
  // 10, after two blanks and seven letters.
  p.SetTerminator("^");
  const std::string body = "BEGIN\r\n  SUSPEND;\r\nEND^";
  std::vector<Tok> toks = Tokens(p, body);
  std::vector<Tok> expected = {{IbKeywordCode("BEGIN"), "BEGIN", 1, 1},
                               {IbKeywordCode("SUSPEND"), "SUSPEND", 2, 3},
                               {13, "", 2, 10},
                               {kEnd, "END", 3, 1},
                               {12, "", 3, 4}};
  EXPECT_EQ(toks, expected);

  // Back to ";".
  p.SetTerminator(";");
  EXPECT_EQ(Tokens(p, "END;"), (std::vector<Tok>{{kEnd, "END", 1, 1}, {12, "", 1, 4}}));
}

TEST(ParseTokenizer, MultiCharacterTerminator) {
  TIbParser p(nullptr);
  // The two-character terminator '!!' is matched as a whole at column 3, so neither '!' reads
  // alone; the ';' after it gets the same code 13 a ';' gets under '^'.
  p.SetTerminator("!!");
  EXPECT_EQ(Tokens(p, "a !!;"), (std::vector<Tok>{{1, "A", 1, 1}, {12, "", 1, 3}, {13, "", 1, 5}}));
}

TEST(ParseTokenizer, KeywordsFollowTheServerVersion) {
  struct Row {
    const char* word;
    TIBSQLServerVersionType ver;
    bool keyword;
  };
  // Keyword status follows SQLServerVersion both ways: USING is a keyword in st_FireBird_2x but
  // not in st_FireBird_15, while ROLE is one only in st_FireBird_15. A word that is not a keyword
  // for the version reads as a plain identifier.
  const Row rows[] = {
      {"USING", st_FireBird_15, false},    {"USING", st_FireBird_2x, true},
      {"ROLE", st_FireBird_15, true},      {"ROLE", st_FireBird_2x, false},
      {"select", st_InterBase_4x, true},   {"DESCRIBE", st_InterBase_75, true},
      {"DESCRIBE", st_FireBird_2x, false}, {"DAY", st_FireBird_15, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.word) + " in version " + std::to_string(r.ver));
    TIbParser p(nullptr);
    p.ServerOptions.SQLServerVersion = r.ver;
    p.LoadText(r.word);
    p.NextToken();
    if (r.keyword) {
      // UpperWord maps the lowercase 'select' row to the code IbKeywordCode was given.
      EXPECT_EQ(p.Token, IbKeywordCode(UpperWord(r.word)));
      EXPECT_EQ(p.Ident, r.word) << "keywords keep their spelling";
    } else {
      EXPECT_EQ(p.Token, tkIdent);
      EXPECT_TRUE(p.IsWord(r.word));
    }
  }
}

TEST(ParseTokenizer, PlainSqlParserKnowsNoKeywords) {
  TCustomSQLParser p(nullptr);
  // Here 'select' reads as a plain identifier, upper-cased like any other, and under the default
  // dialect the double-quoted x is a string.
  EXPECT_EQ(Tokens(p, "select \"x\""), (std::vector<Tok>{{1, "SELECT", 1, 1}, {3, "x", 1, 8}}));
}

TEST(ParseTokenizer, ErrorsCarryLineAndColumnAndOnlyTheFirstIsReported) {
  TIbParser p(nullptr);
  p.ScriptName = "s.sql";
  std::vector<std::string> reported;
  p.OnErrorMessage = [&](void*, const std::string& t) { reported.push_back(t); };
  // Each bad character yields a code-0 token and a stored message, but only the first reaches
  // OnErrorMessage. The reported text says Pos:4 for '#' while the stored message has Column 3,
  // the column the character sits at; '?' on the same line is stored with column 7.
  std::vector<Tok> toks = Tokens(p, "a\r\n  # b ?");
  // The offending character yields no token (code 0) and is passed over.
  EXPECT_EQ(toks, (std::vector<Tok>{{1, "A", 1, 1}, {0, "", 2, 3}, {1, "B", 2, 5}}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Invalid char in source text: \"#\".\r\nScript: s.sql Line:2 Pos:4\r\n");
  ASSERT_EQ(p.Messages.Count(), 2);
  const TMsgData& first = p.Messages.Items(0);
  EXPECT_EQ(first.Text, "Invalid char in source text: \"#\".");
  EXPECT_EQ(first.MsgType, kMsgError);
  EXPECT_EQ(first.SourceName, "s.sql");
  EXPECT_EQ(first.Line, 2);
  EXPECT_EQ(first.Column, 3);
  EXPECT_EQ(p.Messages.Items(1).Text, "Invalid char in source text: \"?\".");
  EXPECT_EQ(p.Messages.Items(1).Column, 7);

  // Warning appends to the same list after the two errors, typed kMsgWarning.
  p.Warning("careful");
  EXPECT_EQ(p.Messages.Items(2).MsgType, kMsgWarning);
}

TEST(ParseTokenizer, ExpectMessages) {
  struct Row {
    const char* text;
    std::uint8_t expected;
    const char* message;
  };
  // Messages take the form 'Missing: <expected> (current)': an identifier shows its upper-cased
  // text, an integer only its kind, empty text shows <EOF>, and a keyword shows its spelling.
  const Row rows[] = {
      {"foo", tkLParen, "Missing: <(> (<Ident>: FOO)"},
      {"12", tkTerminator, "Missing: <TERM> (<Integer value>)"},
      {"", tkIdent, "Missing: <Ident> (<EOF>)"},
      {"select", tkIdent, "Missing: <Ident> (SELECT)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TIbParser p(nullptr);
    p.OnErrorMessage = [](void*, const std::string&) {};
    p.LoadText(r.text);
    p.NextToken();
    p.Expect(r.expected);
    ASSERT_EQ(p.Messages.Count(), 1);
    EXPECT_EQ(p.Messages.Items(0).Text, r.message);
  }
  TIbParser p(nullptr);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.LoadText("foo");
  p.NextToken();
  // 'bar' fails with the upper-cased 'Must be: BAR'; 'Foo' matches FOO despite the case and adds
  // nothing, so exactly one message remains.
  p.ExpectWord("bar");
  p.ExpectWord("Foo");
  ASSERT_EQ(p.Messages.Count(), 1);
  EXPECT_EQ(p.Messages.Items(0).Text, "Must be: BAR");
}

TEST(ParseTokenizer, ReadSizeAndParenthesized) {
  TIbParser p(nullptr);
  int prec = 0, scale = 0;
  p.LoadText("(15, 2) x");
  p.NextToken();
  // ReadSize reads '(15, 2)' and leaves the token after the ')' current. Without a '(' it writes 9
  // and 0, overwriting the earlier 15 and 2.
  p.ReadSize(prec, scale);
  EXPECT_EQ(prec, 15);
  EXPECT_EQ(scale, 2);
  EXPECT_TRUE(p.IsWord("x"));
  p.LoadText("x");
  p.NextToken();
  p.ReadSize(prec, scale);
  EXPECT_EQ(prec, 9);
  EXPECT_EQ(scale, 0);

  std::vector<std::string> log;
  p.OnLogNextLine = [&](void*, const std::string& t) { log.push_back(t); };
  p.TraceFlags = kTraceExpressions;
  p.LoadText("  (a + (b * 2)) rest");
  // Called straight after LoadText with no NextToken, ReadParenthesized returns the whole nested
  // group without the leading blanks and logs it under kTraceExpressions; the next NextToken
  // yields REST. Without a '(' it returns just the one token.
  EXPECT_EQ(p.ReadParenthesized(), "(a + (b * 2))");
  p.NextToken();
  EXPECT_TRUE(p.IsWord("REST"));
  EXPECT_EQ(log, std::vector<std::string>{"Expression: (a + (b * 2))"});
  p.LoadText("x y");
  EXPECT_EQ(p.ReadParenthesized(), "x");
}

TEST(ParseTokenizer, TraceLogsTokensAndComments) {
  TIbParser p(nullptr);
  std::vector<std::string> log;
  p.OnLogNextLine = [&](void*, const std::string& t) { log.push_back(t); };
  p.TraceFlags = kTraceTokens | kTraceComments;
  // Tokens are logged as '(line,col) <kind>: code =text', strings with their quotes and comments
  // without their delimiters. The logged column here is where the next token begins: a at column 7
  // logs 9, the column of 'b'.
  Tokens(p, "/*c*/ a 'b' 7");
  // The position logged is the one after the token.
  std::vector<std::string> expected = {"Comment: c", "(1,9) <Ident>: 1 =A",
                                       "(1,13) <String value>: 3 ='b'",
                                       "(1,14) <Integer value>: 4 =7"};
  EXPECT_EQ(log, expected);
}

TEST(ParseTokenizer, StatementTextIsHandedToTheHandler) {
  TIbParser p(nullptr);
  std::string got;
  int kind = -1;
  p.OnStatement = [&](TCustomParser*, const std::string& text, TStatement*& st, const std::string&,
                      std::uint8_t, std::uint8_t, const std::string&, std::uint8_t k) {
    got = text;
    kind = k;
    st = nullptr;
  };
  p.LoadText("  CREATE TABLE T (A INTEGER)  ;");
  p.NextToken();
  // Taking TokenStart of the first token leaves the two leading blanks out of the statement text.
  p.StatementStart = p.TokenStart;
  while (p.Token != tkTerminator && p.Token != tkEOF) p.NextToken();
  // st starts non-null, so finding nullptr afterwards shows the handler's assignment reaches the
  // caller; the handler also receives the kind passed to DoStatement and text that stops before
  // the blanks ahead of the terminator.
  TStatement* st = reinterpret_cast<TStatement*>(&p);
  p.DoStatement(6, "T", st, "", 1, 1);
  EXPECT_EQ(st, nullptr);
  EXPECT_EQ(got, "CREATE TABLE T (A INTEGER)");
  EXPECT_EQ(kind, 6);
}

TEST(ParseTokenizer, ParseCopiesTheOptionsIntoTheCollection) {
  TObjs objs;
  objs.IBServerOptions.SQLDialect = 3;
  objs.ConnectionOptions.DatabaseName = "old.fdb";
  TIbParser p(nullptr);
  p.ServerOptions.SQLDialect = 3;
  p.ServerOptions.SQLServerVersion = st_FireBird_2x;
  p.ServerOptions.SetDBCharSet("win1252");
  p.ConnectionOptions.DatabaseName = "new.fdb";
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> log;
  p.OnProgressUpdate = [&](void*, int v, int m) { progress.emplace_back(v, m); };
  p.OnLogNextLine = [&](void*, const std::string& t) { log.push_back(t); };
  p.ScriptName = "x.sql";
  // Parse fills the TObjs from the parser's options, not the other way round: the version, the
  // upper-cased character set and the database name come from the parser, while the dialect is
  // reset. Progress reports 0 of 2 and then 2 of 2 for the two lines, and one log line names the
  // script.
  p.Parse({"SELECT 1", "FROM T;"}, &objs);
  EXPECT_EQ(p.Objs, &objs);
  EXPECT_EQ(objs.IBServerOptions.SQLDialect, 1) << "a script starts in dialect 1";
  EXPECT_EQ(objs.IBServerOptions.SQLServerVersion, st_FireBird_2x);
  EXPECT_EQ(objs.IBServerOptions.GetDBCharSet(), "WIN1252");
  EXPECT_EQ(objs.ConnectionOptions.DatabaseName, "new.fdb");
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}}));
  EXPECT_EQ(log, std::vector<std::string>{"Parse Script: x.sql"});
}

TEST(ParseTokenizer, QuoteIdentFollowsTheDialect) {
  TIbParser p(nullptr);
  // Dialect 1 quotes nothing; dialect 3 quotes mixed case and keywords but leaves a plain
  // upper-case name alone.
  EXPECT_EQ(p.QuoteIdent("Nome"), "Nome");
  p.ServerOptions.SQLDialect = 3;
  EXPECT_EQ(p.QuoteIdent("Nome"), "\"Nome\"");
  EXPECT_EQ(p.QuoteIdent("NOME"), "NOME");
  EXPECT_EQ(p.QuoteIdent("ORDER"), "\"ORDER\"");
  EXPECT_EQ(p.MakeComment("x"), "/* x */");
  EXPECT_EQ(p.GetTerminatorText(), ";");
}

}  // namespace

namespace {

TEST(ParseTokenizer, LogAndProgressFallBackToTheStructuresExtractor) {
  TDBStructure structure;
  TCustomExtract extractor;
  extractor.SetDBStructure(&structure);
  std::vector<std::string> log;
  std::vector<int> progress;
  extractor.OnLogNextLine = [&](void*, const std::string& t) { log.push_back(t); };
  extractor.OnProgressUpdate = [&](void*, int v, int) { progress.push_back(v); };

  TIbParser p(structure.Objs());
  p.DoLog("to the extractor");
  p.LoadText("a\r\nb");
  EXPECT_TRUE(progress.empty()) << "ShowProgress with no own handler reports nothing";
  p.ShowProgress = false;
  p.LoadText("a\r\nb");
  p.NextToken();
  p.NextToken();
  EXPECT_EQ(log, std::vector<std::string>{"to the extractor"});
  EXPECT_EQ(progress, std::vector<int>{2});
  extractor.SetDBStructure(nullptr);
}

}  // namespace
