/*
 * Keeps the executor's list of statements and turns it into script text or into calls to the
 * runner for each kind of statement. Statements come in through AddStatement, which splits the
 * text into lines, fills in a missing terminator and lets OnStatementAdd refuse the statement.
 * JoinColumnAlters may then merge neighbouring column changes into one ALTER TABLE, and GetScript
 * walks the list, skipping Executed statements and wrapping procedure and trigger bodies in SET
 * TERM blocks for InterBase. TSQLExec keeps CurrentStatement, so an error message is stored on the
 * statement being run; it clears that pointer whenever the statement is freed.
 */
#include "engine/script/sql_exec.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>

#include "engine/base/sql_text.h"
#include "engine/base/text.h"
#include "engine/model/db_obj.h"
#include "engine/model/res_words.h"

namespace {

const char kCrLf[] = "\r\n";

// The cast makes every byte from 128 up non-blank, so only control characters and the space count.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Appends T split at each CR LF outside quotes, the piece after the last one included: a line
// break inside a string is the string's own and stays in its line.
void WriteText(std::vector<std::string>& lines, const std::string& t) {
  size_t start = 0;
  orbelo_sql_text::ForEachLineBreak(t, [&](size_t Pos, size_t Len, bool Quoted) {
    // Only two-character breaks outside quotes split the text; a lone CR or LF stays inside its
    // line.
    if (Quoted || Len != 2) return;
    lines.push_back(t.substr(start, Pos - start));
    start = Pos + 2;
  });
  // The rest after the last break is always appended, so a text ending in CR LF adds an empty
  // line: "x;\r\n" gives "x;" and "".
  lines.push_back(t.substr(start));
}

}  // namespace

// Masks only the first PASSWORD that starts a word (at the start of the text or after a blank) and
// is followed, after any blanks, by a quote. Example: "CONNECT 'db' USER 'u' PASSWORD 'p' ROLE
// 'r'" gives "CONNECT 'db' USER 'u' PASSWORD '*****' ROLE 'r'".
std::string MaskConnectPassword(const std::string& text) {
  static const std::string key = "PASSWORD";
  for (size_t i = 0; i + key.size() <= text.size(); ++i) {
    if (!orbelo_text::StartsWithNoCase(std::string_view(text).substr(i), key)) continue;
    bool wordStart = i == 0 || IsBlank(text[i - 1]);
    size_t q = i + key.size();
    while (q < text.size() && IsBlank(text[q]) && text[q] != '\0') ++q;
    if (!wordStart || q >= text.size() || (text[q] != '\'' && text[q] != '"')) continue;
    char quote = text[q];
    size_t end = q + 1;
    while (end < text.size()) {
      if (text[end] == quote) {
        // A doubled quote is an escaped quote inside the value, not its end, so 'a''b' is masked
        // as a whole.
        if (end + 1 < text.size() && text[end + 1] == quote) {
          end += 2;
          continue;
        }
        break;
      }
      ++end;
    }
    // A value with no closing quote is masked up to the end of the text, and the closing quote is
    // added.
    if (end >= text.size()) return text.substr(0, q) + quote + "*****" + quote;
    return text.substr(0, q) + quote + "*****" + quote + text.substr(end + 1);
  }
  return text;
}

std::string ActionLogWord(std::uint8_t Action) {
  switch (Action) {
    case saCreate:
      return ": create";
    case saAlter:
      return ": alter";
    case saDrop:
      return ": drop";
    case saEmptyBody:
      return ": empty body";
    case saRestoreBody:
      return ": restore body";
    case saCreateEmpty:
      return ": create empty";
    case saEmptyBeforeDrop:
      return ": empty before drop";
    case saDescription:
      return ": description";
    case saInsert:
      return ": insert";
    case saUpdate:
      return ": update";
    case saDelete:
      return ": delete";
    default:
      return {};
  }
}

// InterBase/Firebird and every other product not named here fall to the default.
std::string ProductTerminator(TDatabaseType DatabaseType) {
  switch (DatabaseType) {
    case dbSybase:
      return "\r\ngo\r\n";
    case dbMSSQL:
      return "\r\nGO\r\n";
    default:
      return ";\r\n";
  }
}

// The parts follow in a fixed order, and each optional one is written on its own, so a password
// can appear without a user.
std::string ConnectStatementText(const TConnectionOptions& Options) {
  if (Options.DatabaseName.empty()) return {};
  std::string t = "CONNECT " + QuoteSQLString(Options.DatabaseName);
  if (!Options.UserName.empty()) t += " USER " + QuoteSQLString(Options.UserName);
  if (!Options.Password.empty()) t += " PASSWORD " + QuoteSQLString(Options.Password);
  if (!Options.RoleName.empty()) t += " ROLE " + QuoteSQLString(Options.RoleName);
  return t;
}

std::vector<std::string> SplitStatementLines(const std::string& Text) {
  return orbelo_sql_text::SplitLayoutLines(Text);
}

// Every line, the last one included, is followed by CR LF: {"a","b"} gives "a\r\nb\r\n", and no
// lines give "".
std::string TStatement::Text() const {
  std::string t;
  for (const std::string& l : Lines) {
    t += l;
    t += kCrLf;
  }
  return t;
}

std::string TStatement::DisplayText() const {
  std::string names = ObjName;
  for (const std::string& n : JoinedNames) names += ", " + n;
  // A column always reads "alter", whatever its Action. Example: ParentName "T", ObjName "C1" and
  // JoinedNames {"C2"} give "T (C1, C2): alter".
  std::string t = ObjType == otColumn ? ParentName + " (" + names + "): alter"
                                      : ObjName + ActionLogWord(Action);
  // The first line is used only when ObjName is empty and the action has no log word; a column's
  // text is never empty here.
  if (t.empty() && !Lines.empty())
    t = StmtKind == skConnect ? MaskConnectPassword(Lines.front()) : Lines.front();
  return t;
}

std::string NotDoneText(const TStatement& S) {
  std::string t;
  for (const std::string& l : S.Lines) {
    if (!t.empty()) t += ' ';
    t += l;
  }
  if (t.rfind("/*", 0) == 0) t.erase(0, 2);
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "*/") == 0) t.erase(t.size() - 2);
  const size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

namespace {

// A statement that may take over, or be taken over by, another ALTER TABLE of its table.
bool Joinable(const TStatement& S) {
  // A statement that already took over others may still be a head, since JoinedNames is not
  // checked.
  return S.StmtKind == skStatement && S.ObjType == otColumn && !S.ParentName.empty() &&
         !S.AlterClause.empty() && !S.Executed && !S.NotDone && !S.StartsRebuild &&
         !S.ChangesRows && !S.CatalogUpdate && S.Switch == TStatement::TSwitch::None;
}

}  // namespace

// Walks the list with head, the last joinable statement that may take more clauses. Comments never
// move head, and a description between head and candidate only marks describedBetween. Any other
// statement makes itself the new head when it is joinable, and clears head otherwise.
int JoinColumnAlters(TCustomSQLExec& Exec) {
  auto& list = Exec.Statements;
  int joined = 0;
  size_t head = list.size();  // the statement the next one may join, none when list.size()
  bool describedBetween = false;
  for (size_t i = 0; i < list.size();) {
    TStatement& s = *list[i];
    if (s.StmtKind == skComment) {
      ++i;
      continue;
    }
    if (head < list.size()) {
      TStatement& h = *list[head];
      // A chained statement follows the one before it: only its own head may stand there.
      const bool chainKept = !s.RequiresPrevious || !describedBetween;
      // The statement after it would chain onto a description once it is gone.
      bool nextChained = false;
      for (size_t k = i + 1; k < list.size(); ++k) {
        if (list[k]->StmtKind == skComment) continue;
        nextChained = list[k]->RequiresPrevious;
        break;
      }
      // Merging also needs the same table, action and terminator, so an ADD never joins a DROP and
      // the script text stays consistent.
      if (Joinable(s) && s.ParentName == h.ParentName && s.Action == h.Action &&
          s.Terminator == h.Terminator && chainKept && !(describedBetween && nextChained)) {
        const std::vector<std::string> clause = SplitStatementLines(s.AlterClause);
        // The clause is taken from AlterClause, not from the candidate's Lines. "ALTER TABLE T ADD
        // A INTEGER" with the clause "ADD B INTEGER" becomes "...ADD A INTEGER," followed by "
        // ADD B INTEGER".
        if (h.Lines.empty()) h.Lines.emplace_back();
        h.Lines.back() += ",";
        for (const std::string& l : clause) h.Lines.push_back("  " + l);
        h.LineCount = static_cast<std::int32_t>(h.Lines.size());
        h.JoinedNames.push_back(s.ObjName);
        h.JoinedNames.insert(h.JoinedNames.end(), s.JoinedNames.begin(), s.JoinedNames.end());
        h.ChangesLayout = h.ChangesLayout || s.ChangesLayout;
        // i is not advanced: the erase moves the next statement into position i.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        ++joined;
        continue;
      }
      if (s.StmtKind == skDescription) {
        describedBetween = true;
        ++i;
        continue;
      }
    }
    // A statement that could not join, even a joinable one of another table, ends the run of the
    // old head.
    head = Joinable(s) ? i : list.size();
    describedBetween = false;
    ++i;
  }
  return joined;
}

TCustomSQLExec::~TCustomSQLExec() = default;

void TCustomSQLExec::DoLogNextLine(const std::string& Text) {
  ReportLogLine(OnLogNextLine, this, Text);
}

void TCustomSQLExec::DoProgressUpdate(int Value, int Max) {
  if (OnProgressUpdate) OnProgressUpdate(this, Value, Max);
}

// ErrorCount rises after the handler returns, so the handler still sees the old count.
void TCustomSQLExec::DoErrorMessage(const std::string& Text) {
  ReportErrorMessage(OnErrorMessage, this, Text);
  ++ErrorCount;
}

void TCustomSQLExec::DoBeforeStatementExecute(int Index) {
  if (OnBeforeStatementExecute) OnBeforeStatementExecute(this, Index);
}

void TCustomSQLExec::DoAfterStatementExecute(int Index) {
  if (OnAfterStatementExecute) OnAfterStatementExecute(this, Index);
}

std::unique_ptr<TStatement> TCustomSQLExec::CreateStatement() {
  std::unique_ptr<TStatement> s;
  // A handler that leaves the pointer empty gets the default statement.
  if (OnStatementCreate) OnStatementCreate(this, s);
  if (!s) s = std::make_unique<TStatement>(this);
  return s;
}

// ScriptFileName is set before OnLoadScript runs. Loaded starts true, so a handler that never
// touches it counts as supplying its script, even an empty one.
bool TCustomSQLExec::LoadScriptFromFile(const std::string& FileName) {
  if (OnLoadScript) {
    ScriptFileName = FileName;
    std::vector<std::string> script;
    bool loaded = true;
    OnLoadScript(this, FileName, script, loaded);
    if (loaded) {
      LoadScriptFromStrings(script);
      return true;
    }
  }
  // The name is cleared first, so after a failed open no old file name remains as the base folder.
  ScriptFileName.clear();
  std::error_code ec;
  std::ifstream in;
  // A missing path, a directory or a filesystem error (held in ec) leaves the stream closed and
  // gives the not-found message.
  if (std::filesystem::is_regular_file(FileName, ec)) in.open(FileName, std::ios::binary);
  if (!in.is_open()) {
    DoErrorMessage("File not found: " + FileName);
    return false;
  }
  ScriptFileName = FileName;
  LoadScriptFromStream(&in);
  return true;
}

void TCustomSQLExec::LoadScriptFromStream(std::istream* Stream) {
  std::vector<std::string> lines;
  if (Stream) {
    // Reads the whole stream into memory, then splits it at CR LF, LF or CR.
    std::string all{std::istreambuf_iterator<char>(*Stream), std::istreambuf_iterator<char>()};
    lines = SplitStatementLines(all);
  }
  LoadScriptFromStrings(lines);
}

TStatement* TCustomSQLExec::AddStatement(const std::string& Text, std::uint8_t StmtKind,
                                         const std::string& Terminator,
                                         const std::string& ParentName, std::uint8_t Action,
                                         std::uint8_t ObjType, const std::string& ObjName) {
  std::unique_ptr<TStatement> s = CreateStatement();
  s->Lines = SplitStatementLines(Text);
  s->StmtKind = StmtKind;
  s->ObjName = ObjName;
  s->ParentName = ParentName;
  s->ObjType = ObjType;
  s->Action = Action;
  // LineCount is the count at the time of adding; JoinColumnAlters updates it when it appends
  // clauses.
  s->LineCount = static_cast<std::int32_t>(s->Lines.size());
  if (!Terminator.empty())
    s->Terminator = Terminator;
  else if (StmtKind != skComment)
    s->Terminator = ProductTerminator(DatabaseType);
  bool accept = true;
  // The handler sees the statement before it is listed. A refused statement is freed when s leaves
  // scope.
  if (OnStatementAdd) OnStatementAdd(s.get(), accept);
  if (!accept) return nullptr;
  Statements.push_back(std::move(s));
  return Statements.back().get();
}

void TCustomSQLExec::Clear() {
  Statements.clear();
}

void TCustomSQLExec::DeleteStatement(int Index) {
  if (Index < 0 || Index >= Count()) return;
  Statements.erase(Statements.begin() + Index);
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* Obj) {
  if (!Obj) return nullptr;
  int objType = Obj->GetDescriptionObjType();
  // Only descriptions of columns and of procedure or function parameters carry the owner's name in
  // ParentName.
  std::string parent =
      (objType == otColumn || objType == otProcParam || objType == otFuncParam)
          ? Obj->GetRelationName()
          : std::string();
  TStatement* s = AddStatement(Obj->GetDescriptionSQL(), skDescription, "", parent, saDescription,
                               static_cast<std::uint8_t>(objType), Obj->Name);
  if (s) s->Description = Obj->Description;
  return s;
}

bool TCustomSQLExec::Execute() {
  // Only resets the count; derived executors do the running.
  ErrorCount = 0;
  return true;
}

TSQLExec::TSQLExec() = default;
TSQLExec::~TSQLExec() = default;

void TSQLExec::DoErrorMessage(const std::string& Text) {
  // The text is stored before the handler fires, so the handler can already read it from
  // CurrentStatement.
  if (CurrentStatement) CurrentStatement->ErrorText = Text;
  TCustomSQLExec::DoErrorMessage(Text);
}

TStatement* TSQLExec::AddComment(const std::string& Text) {
  return AddStatement(Text, skComment, "", "", saComment, otNone, "/*  */");
}

TStatement* TSQLExec::AddReconnect() {
  if (DatabaseType != dbInterBase) return nullptr;
  if (IBServerOptions.IBCompareOptions.UseRECONNECT) return AddStatement("RECONNECT", skReConnect);
  // Without UseRECONNECT this adds the full CONNECT text with the real password; only GetScript
  // masks it.
  std::string connect = ConnectStatementText(ConnectionOptions);
  if (connect.empty()) return nullptr;
  return AddStatement(connect, skConnect);
}

void TSQLExec::Clear() {
  ConnectionOptions.Reset();
  IBServerOptions.Reset();
  MSSQLOptions.Reset();
  MySQLOptions.Reset();
  SybaseOptions.Reset();
  // The list that owns the statement is freed next, so the pointer is cleared here to keep it from
  // dangling.
  CurrentStatement = nullptr;
  TCustomSQLExec::Clear();
}

void TSQLExec::DeleteStatement(int Index) {
  if (Index >= 0 && Index < Count() && Items(Index) == CurrentStatement) CurrentStatement = nullptr;
  TCustomSQLExec::DeleteStatement(Index);
}

TStatement* TSQLExec::AddCommit() {
  if (DatabaseType == dbSybase)
    return AddStatement("Commit Work\r\ngo", skCommit, "", "", saCommit, otNone, "Commit Work");
  return AddStatement("COMMIT WORK;", skCommit, "", "", saCommit, otNone, "COMMIT WORK");
}

void TSQLExec::GetScript(std::vector<std::string>& Lines, bool RecordLines) {
  const bool ib = DatabaseType == dbInterBase;
  const std::string productTerm = ProductTerminator(DatabaseType);
  const bool generateCommit = IBServerOptions.IBCompareOptions.GenerateCOMMIT;
  bool inBlock = false;
  auto lineCount = [&] { return static_cast<std::int32_t>(Lines.size()); };

  for (const auto& sp : Statements) {
    TStatement& s = *sp;
    // StartLine is recorded before the Executed check, so a skipped statement gets the line where
    // it would have stood.
    if (RecordLines) s.StartLine = lineCount();
    if (s.Executed) continue;
    const bool body = s.StmtKind == skProcedure || s.StmtKind == skTrigger;
    // The first procedure or trigger opens the block. Comments do not close it (see the next
    // test), so a run of bodies separated by comments shares one SET TERM pair.
    if (body && !inBlock) {
      if (ib) {
        WriteText(Lines, std::string("SET TERM ^ ;") + kCrLf);
        // Recorded again so that StartLine points at the statement and not at the SET TERM line.
        if (RecordLines) s.StartLine = lineCount();
      }
      inBlock = true;
    }
    if (!body && s.StmtKind != skComment && inBlock) {
      if (ib) {
        WriteText(Lines, std::string("SET TERM ; ^") + kCrLf);
        if (RecordLines) s.StartLine = lineCount();
      }
      inBlock = false;
    }

    const std::string text = s.StmtKind == skConnect ? MaskConnectPassword(s.Text()) : s.Text();
    // On other products packages are written like bodies. Oracle ends them with "/" and the rest
    // with the trimmed text plus the product terminator.
    if (body || (s.StmtKind == skPackage && !ib)) {
      if (ib)
        WriteText(Lines, text + "^" + kCrLf);
      else if (DatabaseType == dbOracle)
        WriteText(Lines, text + "/" + kCrLf);
      else
        WriteText(Lines, orbelo_text::TrimBlanks(text) + productTerm);
    } else if (s.StmtKind == skDescription) {
      // Descriptions always end in ";", whatever the product.
      WriteText(Lines, orbelo_text::TrimBlanks(text) + ";" + kCrLf);
    } else if (s.ObjType == otView) {
      if (ib && s.Lines.size() <= 1) {
        WriteText(Lines, orbelo_text::TrimBlanks(text) + productTerm);
      } else {
        // A view of several lines, or any view on other products, gets its terminator on lines of
        // its own: ";" and then an empty line for InterBase.
        WriteText(Lines, orbelo_text::TrimBlanks(text));
        WriteText(Lines, productTerm);
      }
    } else {
      switch (s.StmtKind) {
        case skConnect:
        case skCreateDb:
        case skSet:
        case skStatement:
        case skSetNames:
        case skCharSet:
        case skSqlDialect:
          // These kinds use the statement's own Terminator, which AddStatement filled with the
          // product terminator when none was given.
          WriteText(Lines, orbelo_text::TrimBlanks(text) + s.Terminator);
          break;
        case skReConnect:
          // isql knows no RECONNECT: commit, then connect again as the header does.
          WriteText(Lines, std::string("COMMIT WORK;") + kCrLf);
          if (const std::string c = ConnectStatementText(ConnectionOptions); !c.empty())
            WriteText(Lines, MaskConnectPassword(c) + productTerm);
          break;
        case skBlobFile:
        case skInsert:
        case skUpdate:
        case skDelete:
          WriteText(Lines, orbelo_text::TrimBlanks(text) + productTerm);
          break;
        default:
          // Remaining kinds (commit, comment, select, an InterBase package) get no terminator; a
          // commit's text already ends in one.
          WriteText(Lines, orbelo_text::TrimBlanks(text));
          break;
      }
    }

    if (ib && generateCommit && (s.StmtKind == skStatement || body || s.StmtKind == skDescription))
      Lines.push_back(inBlock ? "COMMIT WORK ^" : "COMMIT WORK;");
  }
}

std::string TSQLExec::QuoteName(const std::string& Text) const {
  // Names for other products are returned as they are.
  if (DatabaseType != dbInterBase) return Text;
  return NeedsQuoting(Text, IBServerOptions.SQLServerVersion) ? "\"" + Text + "\"" : Text;
}

bool TSQLExec::ExecuteByKind(TStatement* S) {
  // CurrentStatement is set before the null test, so a null S clears it. SET, commit, comment,
  // select and package statements reach the default case and succeed without running.
  CurrentStatement = S;
  if (!S) return true;
  switch (S->StmtKind) {
    case skConnect:
      return ExecConnect(S);
    case skReConnect:
      return ExecReconnect(S);
    case skCreateDb:
      return ExecCreateDatabase(S);
    case skBlobFile:
      return ExecBlobFile(S);
    case skStatement:
    case skProcedure:
    case skTrigger:
      return ExecDDL(S);
    case skSetNames:
    case skCharSet:  // after a change of the default: the texts that follow travel in it
      return ExecSetNames(S);
    case skDescription:
      return ExecDescription(S);
    case skInsert:
    case skUpdate:
    case skDelete:
      return ExecData(S);
    default:
      return true;
  }
}
