// The one-piece token step of the InterBase parsers against the chain of token readers it
// replaces: a class derived from TIbParser takes the chain, so both run side by side and must
// leave the tokenizer in the same state after every token, with the same progress, log lines
// and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/parse/body_reader.h"
#include "engine/parse/ib_parser.h"

namespace {

// Adds only a constructor passing nullptr to TIbParser, the same argument Compare gives the plain
// parser, so the two parsers start from the same construction.
class TChainParser : public TIbParser {
 public:
  TChainParser() : TIbParser(nullptr) {}
};

// Turns each error, log and progress callback into one tagged string (E, L or P) in arrival order,
// so two recorders compare equal only if both parsers raised the same events with the same texts
// and numbers in the same sequence; the handlers capture this, so a Recorder must outlive every
// call that can fire them.
struct Recorder {
  std::vector<std::string> Events;
  void Attach(TCustomParser& p) {
    p.OnErrorMessage = [this](void*, const std::string& t) { Events.push_back("E " + t); };
    p.OnLogNextLine = [this](void*, const std::string& t) { Events.push_back("L " + t); };
    p.OnProgressUpdate = [this](void*, int v, int m) {
      Events.push_back("P " + std::to_string(v) + "/" + std::to_string(m));
    };
  }
};

// Flattens every field a token step can change into one line, so one ASSERT_EQ checks them all and
// prints both lines when they differ; Messages is reduced to its count.
std::string State(const TCustomParser& p) {
  std::ostringstream s;
  double f = p.FloatValue;
  std::uint64_t bits = 0;
  // FloatValue is compared by its bit pattern: a NaN then equals itself and 0.0 differs from -0.0,
  // neither of which a double comparison gives.
  std::memcpy(&bits, &f, sizeof bits);
  // Token and QuoteChar are widened to int so they print as numbers, not as raw characters.
  s << int(p.Token) << " [" << p.Ident << "] [" << p.StrValue << "] " << p.IntValue << " " << bits
    << " q" << int(p.QuoteChar) << " start " << p.TokenStart << " at " << p.TokenLine << ":"
    << p.TokenColumn << " now " << p.Line << ":" << p.Column << " pos " << p.Position << " ch "
    << int(p.Ch) << (p.AtEnd() ? " ended" : "") << " msgs " << p.Messages.Count();
  return s.str();
}

struct TokSetup {
  int Dialect;
  const char* Terminator;
  std::uint8_t Trace;
  TIBSQLServerVersionType Version;
};

// Configures a plain TIbParser and a TChainParser the same way, checks they agree right after
// LoadText, then advances them in lock step, asserting after every NextToken and comparing the
// recorded events once at the end.
void Compare(const std::string& Text, const TokSetup& S) {
  TIbParser fast(nullptr);
  TChainParser chain;
  Recorder rf, rc;
  rf.Attach(fast);
  rc.Attach(chain);
  for (TIbParser* p : {static_cast<TIbParser*>(&fast), static_cast<TIbParser*>(&chain)}) {
    p->ServerOptions.SQLDialect = S.Dialect;
    p->ServerOptions.SQLServerVersion = S.Version;
    p->SetTerminator(S.Terminator);
    p->TraceFlags = S.Trace;
    p->LoadText(Text);
  }
  ASSERT_EQ(State(fast), State(chain));
  // Caps the steps so a parser that stops advancing fails instead of hanging: a 10-character text
  // allows at most 48 steps.
  for (size_t i = 0; i < 4 * Text.size() + 8; ++i) {
    fast.NextToken();
    chain.NextToken();
    ASSERT_EQ(State(fast), State(chain)) << "token " << i;
    ASSERT_EQ(fast.TokenName(), chain.TokenName()) << "token " << i;
    // AtEnd is checked as well as the token, so a token that merely reads as the end of the text,
    // such as a lone '!', does not stop the loop early.
    if (fast.Token == tkEOF && fast.AtEnd()) break;
  }
  EXPECT_EQ(rf.Events, rc.Events);
}

// Terminators chosen to collide with other syntax: '_' starts an introducer, '--' a comment, '|'
// is half of '||', '"' opens a quoted name, 'end' and 'GO' are words, and one is empty; nonzero
// trace flags make log lines part of the comparison. Entries 1 and 2 are reused for the fixture
// scripts.
const TokSetup kSetups[] = {{1, ";", 0, st_FireBird_3x},  {3, ";", 0, st_FireBird_3x},
                         {3, "^", 7, st_FireBird_2x}, {1, "GO", 0, st_FireBird_3x},
                         {3, "_", 0, st_FireBird_3x},  {3, "--", 0, st_FireBird_3x},
                         {3, "|", 0, st_FireBird_3x},  {1, "", 0, st_InterBase_6x},
                         {3, "\"", 1, st_FireBird_3x}, {3, "end", 0, st_FireBird_3x}};

// Each text aims at a boundary: operators split by blanks or line ends, strings, comments and
// quotes left open, texts ending on the first character of a two-character operator, \x1a bytes,
// long tab and blank runs, identifiers of 64 to 70 characters, bytes above 127, and an embedded
// NUL kept by building that string with an explicit length of 3.
TEST(ParseTokenStep, SameStateAsTheChainOfReaders) {
  const std::string cases[] = {
      "select a.b, 'it''s', \"Quoted\" , _win1252 'x', 1.5e3, .5, 12, x||y FROM t;",
      "a<=b a < = b a != b a == b a<>b a!b a>=b a> =b <\r\n= [1:2] @x \\ % & ~ #",
      "-- comment\r\nnext /* multi\r\nline */ end ^ -- last",
      "ab\x1a" "cd \x1a\x1a x\x1a",
      "a          b\t\t\t\t\t\t\t\tc        \r\n        d \t \r \t\x1a  e",
      "lone\rcr\nlf\r\ncrlf\t\ttab  \r\r\n\n  end",
      "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN EXIT; END^\r\nSET TERM ; ^",
      "\"\" \"a\"\"b\" 'open string",
      "/* open comment",
      "x -",
      "x /",
      "x <",
      "_",
      "_ _x _1 __",
      "1e 1.2.3 1e+5-3 1E-2 99999999999999999999 .e 0.",
      "r$db$x A_1 $x 9abc a$",
      std::string(70, 'A') + " " + std::string(64, 'b') + " " + std::string(65, 'C'),
      "SELECT select SeLeCt end End \"END\" word_ GENERATOR sequence",
      "caf\xc3\xa9 \xff\xfe x",
      "GO go GOTO G",
      "end-- x\r\nend|| end|end",
      std::string("a\0b", 3),
  };
  for (const TokSetup& s : kSetups) {
    for (const std::string& c : cases) {
      SCOPED_TRACE("terminator [" + std::string(s.Terminator) + "] dialect " +
                   std::to_string(s.Dialect) + " text [" + c + "]");
      // An ASSERT failing inside Compare only returns from Compare, so the loops go on to the next
      // case and every mismatch is reported under its own trace.
      Compare(c, s);
    }
  }
}

TEST(ParseTokenStep, SameStateOnTheFixtureScripts) {
  int files = 0;
  // Every .sql file found under ORBELO_FIXTURES_DIR, at any depth, is compared under setups 1 and
  // 2.
  for (const auto& e : std::filesystem::recursive_directory_iterator(ORBELO_FIXTURES_DIR)) {
    if (!e.is_regular_file() || e.path().extension() != ".sql") continue;
    // Binary mode keeps CR LF line ends unchanged on their way to the parser.
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    SCOPED_TRACE(e.path().string());
    Compare(text.str(), kSetups[1]);
    Compare(text.str(), kSetups[2]);
    ++files;
  }
  // Fails when too few scripts were found, so a wrong directory cannot pass by testing nothing.
  EXPECT_GT(files, 10);
}

TEST(ParseTokenStep, SameStateOnRandomTexts) {
  const char* const pieces[] = {" ",   "\t",  "\r\n", "\n",  "\r",   "a",  "Zq", "_",  "$",
                                "1",   ".",   "e",    "+",   "-",    "--", "/*", "*/", "'",
                                "\"",  "`",   "|",    "||",  "<",    "=",  ">",  "!",  ";",
                                "^",   "\x1a", "END",  "select", "(", ")",  ",",  ":",  "\xc3",
                                "\\",  "#",   "GO",   "_win1252", "        "};
  // A fixed seed makes the 3000 texts the same on every run, so a failure can be replayed.
  std::mt19937 rng(20261213);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 60);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
    SCOPED_TRACE("text [" + text + "]");
    // Cycles through all ten setups by n modulo their count.
    Compare(text, kSetups[static_cast<size_t>(n) % std::size(kSetups)]);
    // Stops at the first fatal failure, since an ASSERT in Compare does not leave this loop and
    // one fault would otherwise repeat across thousands of texts.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
