/*
 * Reads SQL scripts into a database structure: the text is loaded or handed over, checked and
 * converted to the right character set, then parsed into the structure's objects.
 * TCustomScriptExtract makes its parser when a structure is assigned. ExtractDatabase then clears
 * the structure and parses each listed file into the same objects. It runs FinishStructure only if
 * no file failed and no error was recorded. TIBScriptExtract uses TIbExParser, passes the server
 * options and dialect before parsing, and afterwards analyses bodies and links dependencies.
 * ReadScriptStructure drives one file end to end and turns the first recorded error into a
 * "file:line:column: text" message.
 */
#include "engine/parse/script_extract.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/sql_text.h"
#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/model/objs.h"
#include "engine/parse/body_reader.h"
#include "engine/parse/ib_parser.h"

namespace {

// Splits at LF, CR LF or a lone CR; a final line without an end is kept, and a text that ends in a
// break gives no empty last line. Example: "a\r\nb\rc\n" gives "a", "b", "c"; "\n\n" gives two
// empty lines.
void SplitLines(const std::string& Text, std::vector<std::string>& Lines) {
  Lines.clear();
  const char* const begin = Text.data();
  const char* const end = begin + Text.size();
  const char* start = begin;
  for (const char* p = begin; p < end; ++p) {
    // Lines end at CR or LF: jump to the next LF, then look back for an earlier CR.
    if (*p != '\n' && *p != '\r') {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      const char* stop = lf ? static_cast<const char*>(lf) : end;
      const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
      p = cr ? static_cast<const char*>(cr) : stop;
      // No break is left: the rest becomes the last line after the loop.
      if (p == end) break;
    }
    Lines.emplace_back(start, p);
    // CR LF is one break, so its LF must not start an empty line.
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    start = p + 1;
  }
  if (start < end) Lines.emplace_back(start, end);
}

}  // namespace

// Rebuilds Text with each break outside a string literal as CR LF and returns the line count; a
// final break is cut. Example: "a\nb\n" reports two breaks, builds "a\r\nb\r\n", then cuts back to
// "a\r\nb" and returns 2. "a\nb" also returns 2, and an empty text returns 0.
int JoinScriptLines(const std::string& Text, std::string& Joined) {
  Joined.clear();
  // Room for the added CRs is a guess of one per 16 bytes; a larger need only reallocates.
  Joined.reserve(Text.size() + Text.size() / 16 + 2);
  int lines = 0;
  size_t from = 0, lastBreak = 0;
  orbelo_sql_text::ForEachLineBreak(Text, [&](size_t Pos, size_t Len, bool Quoted) {
    ++lines;
    Joined.append(Text, from, Pos - from);
    // The length before this break's bytes, so a final break can be cut off.
    lastBreak = Joined.size();
    // A break inside a string literal is the literal's own bytes.
    if (Quoted)
      Joined.append(Text, Pos, Len);
    else
      Joined += "\r\n";
    from = Pos + Len;
  });
  // Bytes after the last break form a last line without an end.
  if (from < Text.size()) {
    ++lines;
    Joined.append(Text, from, std::string::npos);
  } else if (lines > 0) {
    Joined.resize(lastBreak);  // the text's last line end
  }
  return lines;
}

namespace {

// Position (1-based line and column) of the first byte that is not UTF-8; {0, 0} when valid.
std::pair<int, int> FirstInvalidUtf8(const std::string& s) {
  // Plain ASCII up to the first byte with the high bit set needs no closer look.
  size_t ascii = 0;
  // Each word's bytes are tested for bit 7 together; the first word that has it ends the fast
  // scan.
  while (ascii + 32 <= s.size()) {  // four words at a time
    std::uint64_t w[4];
    std::memcpy(w, s.data() + ascii, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    ascii += 32;
  }
  // The word the 32-byte scan stopped on is rechecked 8 bytes at a time. A tail shorter than 8
  // bytes is left to the byte loop.
  while (ascii + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + ascii, 8);
    if (w & 0x8080808080808080ull) break;
    ascii += 8;
  }
  // The whole text is ASCII.
  if (ascii == s.size()) return {0, 0};
  // Line and column at the end of the ASCII prefix, found by jumping from LF to LF. In that prefix
  // bytes and characters are the same.
  int line = 1, col = 1;
  for (size_t i = 0; i < ascii;) {
    const void* lf = std::memchr(s.data() + i, '\n', ascii - i);
    if (!lf) {
      col += static_cast<int>(ascii - i);
      break;
    }
    ++line;
    col = 1;
    i = static_cast<size_t>(static_cast<const char*>(lf) - s.data()) + 1;
  }
  // From here on one sequence counts as one column. The lead byte gives the length: 0xxxxxxx is 1,
  // 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, and anything else is invalid.
  for (size_t i = ascii; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n != 0 && i + n <= s.size();
    // Each byte after the lead must be 10xxxxxx, and the sequence must not run past the text.
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    // Leads C0 and C1 could only encode overlong forms of ASCII.
    if (ok && n == 2) ok = c >= 0xC2;
    if (ok && n == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // E0 below A0 is overlong; ED from A0 up encodes UTF-16 surrogates.
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // F0 below 90 is overlong; past F4 8F the value exceeds U+10FFFF.
      ok = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!ok) return {line, col};
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
    i += n;
  }
  return {0, 0};
}

// The character set named by a SET NAMES among the script's leading statements (SET, CONNECT,
// COMMIT, CREATE DATABASE); empty when none. The text is lent to the parser, not copied.
std::string ScriptSetNames(std::string& Text) {
  // A parser without objects whose errors are dropped: only its tokens are needed.
  TIbParser p(nullptr);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.LoadText(std::move(Text));
  // Moves the text back into Text on every return path, including the early one with the name.
  struct GiveBack {
    TIbParser& P;
    std::string& T;
    ~GiveBack() { T = std::move(P.Source); }
  } giveBack{p, Text};
  p.NextToken();
  // Upper-cased text of an identifier or keyword; empty for any other token.
  auto word = [&]() {
    return p.Token == tkIdent || p.Token >= tkFirstKeyword ? orbelo_text::UpperAscii(p.Ident) : "";
  };
  // Example: "SET SQL DIALECT 3; SET NAMES WIN1251;" skips the first statement through its
  // terminator, then returns "WIN1251". Any other leading word stops the scan with no result.
  while (p.Token != tkEOF) {
    const std::string first = word();
    if (first != "SET" && first != "CONNECT" && first != "COMMIT" && first != "CREATE") break;
    p.NextToken();
    if (first == "SET" && word() == "NAMES") {
      p.NextToken();
      return word();
    }
    // The scan also stops at SET TERM and at any CREATE other than CREATE DATABASE.
    if (first == "SET" && word() == "TERM") break;
    if (first == "CREATE" && word() != "DATABASE") break;
    while (p.Token != tkEOF && p.Token != tkTerminator) p.NextToken();
    p.NextToken();
  }
  return {};
}

// The default character set of the database a script was written from, as isql-fb -x leaves
// it in a comment at the top ("/* CREATE DATABASE '...' ... DEFAULT CHARACTER SET X; */");
// empty when there is none.
std::string CommentedDatabaseCharSet(const std::string& Text) {
  // Only the first 4096 bytes are searched.
  const std::string head = orbelo_text::UpperAscii(Text.substr(0, 4096));
  const size_t open = head.find("/* CREATE DATABASE ");
  if (open == std::string::npos) return {};
  const size_t close = head.find("*/", open);
  const size_t key = head.find("DEFAULT CHARACTER SET ", open);
  if (key == std::string::npos || (close != std::string::npos && key > close)) return {};
  size_t b = key + 22, e = b;
  // head is upper-cased: a name is ASCII letters, digits and "_".
  auto inName = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  while (e < head.size() && inName(head[e])) ++e;
  return head.substr(b, e - b);
}

// The iconv name for a Firebird character set name; nullptr for any name not in the table.
const char* IconvName(const std::string& CharSet) {
  static const struct {
    const char* Fb;
    const char* Iconv;
  } kNames[] = {{"UTF8", "UTF-8"},           {"UNICODE_FSS", "UTF-8"},
                {"WIN1250", "CP1250"},       {"WIN1251", "CP1251"},
                {"WIN1252", "CP1252"},       {"WIN1253", "CP1253"},
                {"WIN1254", "CP1254"},       {"WIN1255", "CP1255"},
                {"WIN1256", "CP1256"},       {"WIN1257", "CP1257"},
                {"WIN1258", "CP1258"},       {"ISO8859_1", "ISO-8859-1"},
                {"ISO8859_2", "ISO-8859-2"}, {"ISO8859_15", "ISO-8859-15"},
                {"DOS437", "CP437"},         {"DOS850", "CP850"},
                {"DOS852", "CP852"},         {"DOS866", "CP866"},
                {"KOI8R", "KOI8-R"},         {"KOI8U", "KOI8-U"}};
  // Exact, case-sensitive match: callers pass upper-cased names.
  for (const auto& n : kNames)
    if (CharSet == n.Fb) return n.Iconv;
  return nullptr;
}

// Text converted between two character sets; false when a character has no counterpart.
bool Convert(const std::string& From, const std::string& To, std::string& Text) {
  const char* f = IconvName(From);
  const char* t = IconvName(To);
  // An unknown name, or two names with the same iconv name, leaves the text as it is and counts as
  // success.
  if (!f || !t || std::strcmp(f, t) == 0) return true;
  iconv_t cd = iconv_open(t, f);
  // When iconv cannot open the pair, the text is also left unchanged and true is returned.
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  // One iconv call over the whole text, into a buffer of four bytes per input byte plus 16.
  std::string out(Text.size() * 4 + 16, '\0');
  char* in = Text.data();
  size_t inLeft = Text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // When the call fails, Text keeps its old content.
  if (r == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - outLeft);
  Text = std::move(out);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TCustomScriptExtract

TCustomScriptExtract::TCustomScriptExtract() = default;

// The parser goes first; SetDBStructure(nullptr) then detaches the structure through the base.
TCustomScriptExtract::~TCustomScriptExtract() {
  ScriptParser.reset();
  SetDBStructure(nullptr);
}

// TIbParser::SplitFileNames fills ScriptFiles from the name; ExtractDatabase reads that list.
void TCustomScriptExtract::SetScriptFileName(const std::string& Value) {
  FScriptFileName = Value;
  TIbParser::SplitFileNames(Value, ScriptFiles);
}

// Each assigned structure gets a new parser bound to its Objs; nullptr leaves no parser.
void TCustomScriptExtract::SetDBStructure(TCustomDBStructure* Value) {
  TCustomExtract::SetDBStructure(Value);
  ScriptParser.reset();
  if (Value == nullptr) return;
  ScriptParser = CreateParser(Value->Objs());
  ScriptParser->ShowProgress = false;  // progress and log lines go through this extractor
  // Parser errors reach this extractor's OnErrorMessage.
  ScriptParser->OnErrorMessage = [this](void*, const std::string& Text) {
    ReportErrorMessage(OnErrorMessage, this, Text);
  };
}

// Messages live in the parser: nullptr while no structure is assigned.
TMsgManager* TCustomScriptExtract::GetMsgManager() {
  return ScriptParser ? &ScriptParser->Messages : nullptr;
}

// Subclasses override this to choose a dialect-specific parser.
std::unique_ptr<TCustomParser> TCustomScriptExtract::CreateParser(TObjs* Objs) {
  return std::make_unique<TCustomParser>(Objs);
}

void TCustomScriptExtract::FinishStructure() {
  if (ScriptParser) ScriptParser->LinkAll();
}

// Reads the whole file in binary and splits it with SplitLines. On a failed open or read, the
// error from errno is reported and false returned.
bool TCustomScriptExtract::LoadFile(const std::string& FileName, std::vector<std::string>& Lines) {
  std::ifstream f(FileName, std::ios::binary);
  if (!f) {
    DoErrorMessage("Cannot read " + FileName + ": " + std::strerror(errno));
    return false;
  }
  std::stringstream s;
  s << f.rdbuf();
  if (f.bad()) {
    DoErrorMessage("Cannot read " + FileName + ": " + std::strerror(errno));
    return false;
  }
  SplitLines(s.str(), Lines);
  return true;
}

bool TCustomScriptExtract::ExtractDatabase() {
  TCustomExtract::ExtractDatabase();
  // Without a structure or parser nothing is cleared or parsed.
  if (FDBStructure == nullptr || !ScriptParser) {
    DoErrorMessage(std::string("DBStructure not assigned. (") + ClassName() + ") " + Name);
    return false;
  }
  bool result = true;
  // The structure, messages and terminator are reset so that nothing from an earlier run remains.
  FDBStructure->Clear();
  TObjs* objs = FDBStructure->Objs();
  ScriptLines.clear();
  ScriptParser->Messages.Clear();
  ScriptParser->SetTerminator(";");
  FDBStructure->SetDatabaseType(DatabaseType);
  PrepareParser();
  // This check comes after Clear, so an empty file list still leaves an emptied structure.
  if (ScriptFiles.empty()) {
    DoErrorMessage(std::string("ScriptFileName(s) is empty. (") + ClassName() + ") " + Name);
    return false;
  }
  const int total = static_cast<int>(ScriptFiles.size());
  for (int i = 0; i < total; ++i) {
    const std::string& f = ScriptFiles[static_cast<size_t>(i)];
    bool loaded = false;
    ScriptLines.clear();
    // OnLoadScriptText wins over the other sources; its already joined text is moved into the
    // parser, not split.
    if (OnLoadScriptText) {
      std::string text;
      int lines = 0;
      OnLoadScriptText(this, f, text, lines, loaded);
      if (loaded) {
        ScriptParser->ScriptName = f;
        ScriptParser->ParseText(std::move(text), lines, objs);
      } else {
        DoErrorMessage("Script not load: " + f);
        result = false;
      }
      // Once any error is recorded, result stays false, but the remaining files are still parsed.
      result = result && !ScriptParser->Messages.HasErrors();
      continue;
    }
    // Lines come from OnLoadScript when set, else from the file on disk.
    if (OnLoadScript) {
      OnLoadScript(this, f, ScriptLines, loaded);
    } else if (!std::filesystem::exists(f)) {
      DoErrorMessage("File not found: " + f);
      result = false;
      continue;
    } else {
      loaded = LoadFile(f, ScriptLines);
      if (!loaded) result = false;
    }
    if (loaded) {
      ScriptParser->ScriptName = f;
      ScriptParser->Parse(ScriptLines, objs);
    } else if (OnLoadScript) {
      DoErrorMessage("Script not load: " + f);
      result = false;
    }
    result = result && !ScriptParser->Messages.HasErrors();
  }
  // FinishStructure runs only after a clean pass. Errors it records then decide the result.
  if (result) {
    FinishStructure();
    result = !ScriptParser->Messages.HasErrors();
  }
  return result;
}

// ---------------------------------------------------------------- TIBScriptExtract

TIBScriptExtract::TIBScriptExtract() { DatabaseType = dbInterBase; }

// FinishStructure below needs a TIbExParser and does nothing with any other parser.
std::unique_ptr<TCustomParser> TIBScriptExtract::CreateParser(TObjs* Objs) {
  return std::make_unique<TIbExParser>(Objs);
}

// Before any file: copies the structure's server options and sets the starting dialect, when the
// parser is a TIbParser.
void TIBScriptExtract::PrepareParser() {
  auto* p = dynamic_cast<TIbParser*>(ScriptParser.get());
  if (p && FDBStructure && FDBStructure->Objs())
    p->ServerOptions.Assign(FDBStructure->Objs()->IBServerOptions);
  if (p) p->InitialDialect = InitialDialect;
}

void TIBScriptExtract::FinishStructure() {
  TObjs* objs = FDBStructure ? FDBStructure->Objs() : nullptr;
  auto* p = dynamic_cast<TIbExParser*>(ScriptParser.get());
  if (!p || !objs) return;
  objs->RekeyGrants();
  DoLogNextLine("Parsing bodies...");
  // Messages from the body pass are not filed under the last script's name.
  p->ScriptName.clear();
  // As in the catalog reading: a body the reader does not understand is a warning; the object
  // keeps its text and the script is still read.
  p->ErrorsAsWarnings = true;
  p->AnalyzeAllBodies();
  p->ErrorsAsWarnings = false;
  DoLogNextLine("Linking dependencies...");
  p->LinkAll();
  // The terminator is back to ";" after the pass.
  p->SetTerminator(";");
}

// ---------------------------------------------------------------- fbschema entry

void RemoveSystemObjects(TObjs& Objs) {
  // Prefix test in any letter case: "rdb$x" counts as system.
  auto system = [](const std::string& Name) {
    for (const char* p : {"RDB$", "MON$", "SEC$"})
      if (orbelo_text::UpperAscii(Name).rfind(p, 0) == 0) return true;
    return false;
  };
  // Walks backwards so that Delete does not shift entries not yet visited.
  for (int i = Objs.Constraints.Count() - 1; i >= 0; --i)
    if (auto* c = dynamic_cast<TCtrData*>(Objs.Constraints[i]); c && system(c->TableName))
      Objs.Constraints.Delete(i);
  for (int i = Objs.Grants.Count() - 1; i >= 0; --i)
    if (auto* g = dynamic_cast<TGntData*>(Objs.Grants[i]); g && system(g->ObjectName))
      Objs.Grants.Delete(i);
}

// Ends in ".sql" in any case and has a name before it; ".sql" alone does not count.
bool IsScriptFileName(const std::string& Name) {
  return Name.size() > 4 && orbelo_text::UpperAscii(Name.substr(Name.size() - 4)) == ".SQL";
}

bool ReadScriptStructure(const std::string& FileName, const std::string& DefaultCharSet,
                         const std::string& DBCharSet, TDBStructure& Structure,
                         std::string& Error, const TLogNextLineEvent& Log,
                         const std::string& TextCharSet, int Dialect) {
  std::ifstream f(FileName, std::ios::binary);
  // A folder is reported as "is a folder"; other open failures give the error from errno.
  if (!f || std::filesystem::is_directory(FileName)) {
    Error = FileName + ": " +
            (std::filesystem::is_directory(FileName) ? std::string("is a folder")
                                                     : std::string(std::strerror(errno)));
    return false;
  }
  std::string text;
  // Size by seeking to the end; a plain file is read in one call, and gcount trims to the bytes
  // actually read.
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  f.seekg(0, std::ios::beg);
  if (size > 0 && f) {
    text.resize(static_cast<size_t>(size));
    f.read(text.data(), size);
    text.resize(static_cast<size_t>(f.gcount()));
  } else {
    // Not a plain file: read to its end.
    f.clear();
    std::stringstream s;
    s << f.rdbuf();
    text = s.str();
  }
  // A UTF-8 byte order mark is dropped before any scanning.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  const std::string named = ScriptSetNames(text);
  // SET NAMES wins, then DefaultCharSet, then UTF8. Example: no SET NAMES and DefaultCharSet
  // "win1251" gives "WIN1251".
  const std::string encoding = !named.empty()            ? named
                               : !DefaultCharSet.empty() ? orbelo_text::UpperAscii(DefaultCharSet)
                                                         : "UTF8";
  // Only UTF-8 names are checked byte by byte. The error gives the line and column of the first
  // bad sequence.
  if (encoding == "UTF8" || encoding == "UNICODE_FSS") {
    const auto bad = FirstInvalidUtf8(text);
    if (bad.first != 0) {
      Error = FileName + ":" + std::to_string(bad.first) + ":" + std::to_string(bad.second) +
              ": the script is not " + encoding +
              " text; give its character set with SET NAMES or --charset";
      return false;
    }
  }
  // The other side's texts travel in its connection character set: the script's texts are
  // compared with them and run through that connection, so they follow it.
  const std::string textCharSet = orbelo_text::UpperAscii(
      !TextCharSet.empty() ? TextCharSet : !DefaultCharSet.empty() ? DefaultCharSet : encoding);
  // Names that Convert does not know pass through with the text unchanged.
  if (!Convert(encoding, textCharSet, text)) {
    Error = FileName + ": cannot convert the script from " + encoding + " to " + textCharSet +
            ": it holds a character " + textCharSet + " does not have";
    return false;
  }

  TIBScriptExtract e;
  e.Name = "IBScriptExtract";
  std::string first;
  // The first reported text is kept as a fallback for the error.
  e.OnErrorMessage = [&](void*, const std::string& Text) {
    if (first.empty()) first = Text;
  };
  if (Log) e.OnLogNextLine = Log;
  Structure.Objs()->SetDatabaseType(dbInterBase);
  // Columns without a character set have the database's default: the one the script was
  // written from when it says so, else the other side's.
  const std::string commented = CommentedDatabaseCharSet(text);
  // The character set from the commented CREATE DATABASE wins over DBCharSet.
  Structure.Objs()->IBServerOptions.SetDBCharSet(
      commented.empty() ? orbelo_text::UpperAscii(DBCharSet) : commented);
  // Assigned after the options are set; this creates the parser that PrepareParser will fill.
  e.SetDBStructure(&Structure);
  e.InitialDialect = Dialect;
  // Clear() in ExtractDatabase keeps the options: the assumed character set survives it.
  e.SetScriptFileName(FileName);
  std::string joined;
  const int lines = JoinScriptLines(text, joined);
  // The source text is released: only the joined copy is needed from here on.
  text = std::string();
  // One file: its text is handed over as the parser reads it, not split into lines.
  e.OnLoadScriptText = [&](void*, const std::string&, std::string& Text, int& Lines,
                           bool& Loaded) {
    Text = std::move(joined);
    Lines = lines;
    Loaded = true;
  };
  const bool ok = e.ExtractDatabase();
  // Recorded whether or not the extraction succeeded.
  Structure.Objs()->IBServerOptions.SetTextCharSet(textCharSet);
  TMsgManager* m = e.GetMsgManager();
  // Success needs both the run's result and an error-free message list.
  if (ok && (!m || !m->HasErrors())) {
    e.SetDBStructure(nullptr);
    return true;
  }
  // The first error message gives "source:line:column: text". Its line breaks become blanks so
  // Error stays on one line, for example "a.sql:12:5: Missing: ...".
  for (int i = 0; m && i < m->Count(); ++i) {
    const TMsgData& d = m->Items(i);
    if (d.MsgType != kMsgError) continue;
    std::string where = d.SourceName.empty() ? FileName : d.SourceName;
    if (d.Line > 0) where += ":" + std::to_string(d.Line) + ":" + std::to_string(d.Column);
    std::string text1 = d.Text;
    for (char& c : text1)
      if (c == '\r' || c == '\n') c = ' ';
    Error = where + ": " + text1;
    break;
  }
  // Without any message: the first reported text, else a general failure.
  if (Error.empty()) Error = first.empty() ? FileName + ": cannot read the script" : first;
  e.SetDBStructure(nullptr);
  return false;
}
