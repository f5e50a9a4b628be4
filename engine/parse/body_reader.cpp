// The body reader's driver: one object at a time with its start rule by kind; token questions,
// nesting and stop guards, and messages prefixed by the object being read.

#include "engine/parse/body_reader.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

namespace {

// Stop requests come from signal handlers: a lock-free flag.
std::atomic<bool> gStopRequested{false};

// The rules may use half of the thread's stack; the rest stays for the caller.
std::size_t StackBudget() {
  // Defaults to 8 MiB when the limit is unlimited or unreadable, and to 1 MiB without rlimit.
  // Example: an 8 MiB limit gives a 4 MiB budget.
  std::size_t limit = 8u << 20;
#if defined(__unix__) || defined(__APPLE__)
  rlimit rl{};
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0)
    limit = static_cast<std::size_t>(rl.rlim_cur);
#else
  limit = 1u << 20;
#endif
  return limit / 2;
}

std::size_t StackDistance(const char* A, const char* B) {
  const auto a = reinterpret_cast<std::uintptr_t>(A);
  const auto b = reinterpret_cast<std::uintptr_t>(B);
  // Absolute difference, so the check works whichever way the stack grows.
  return a > b ? a - b : b - a;
}

}  // namespace

TIbExParser::TIbExParser(TObjs* AObjs)
    : TIbParser(AObjs), ScratchField(std::make_unique<TFldData>(AObjs)) {
  ShowProgress = true;
}

TIbExParser::~TIbExParser() = default;

void TIbExParser::ReadToken() {
  TIbParser::ReadToken();
  // FQuoted is refreshed for every token, so KwTail can refuse to treat a double-quoted identifier
  // as a word.
  FQuoted = TokenIsQuoted();
}

bool TIbExParser::TokenIsQuoted() const {
  // TokenStart is read as a 1-based position into Source, so index TokenStart-1 is the token's
  // first character. The bounds test keeps that index inside Source.
  return Token == tkIdent && TokenStart >= 1 &&
         TokenStart <= static_cast<std::int32_t>(Source.size()) &&
         Source[static_cast<size_t>(TokenStart - 1)] == '"';
}

bool TIbExParser::KwTail(const char* Word) const {
  // Unquoted identifiers and all keyword tokens except the character-set introducer count as
  // words. The comparison ignores case.
  bool wordToken =
      (Token == tkIdent && !FQuoted) || (Token >= tkFirstKeyword && Token != tkCharSetIntroducer);
  return wordToken && SameNoCase(Ident, Word);
}

bool TIbExParser::IsName() const {
  return Token == tkIdent;
}

void TIbExParser::MarkRef() {
  RefLine = TokenLine;
  RefColumn = TokenColumn;
}

std::string TIbExParser::TakeName() {
  // On a non-name, Expect reports the error and the token is skipped. The empty result lets the
  // caller go on parsing.
  if (!IsName()) {
    Expect(tkIdent);
    Next();
    return {};
  }
  MarkRef();
  std::string n = Ident;
  Next();
  return n;
}

std::string TIbExParser::TakeColumnName() {
  // Only a column can stand here, so a word another server version reserves is a name too.
  if (Token >= tkFirstKeyword && Token != tkCharSetIntroducer) {
    MarkRef();
    std::string n = orbelo_text::UpperAscii(Ident);
    Next();
    return n;
  }
  return TakeName();
}

void TIbExParser::ExpectKw(const char* Word) {
  if (!Kw(Word)) {
    std::string current = GetTokenName(Token);
    // For an identifier, the message shows the identifier text after the token name.
    if (Token == tkIdent) current += ": " + Ident;
    Error("Missing: " + orbelo_text::UpperAscii(Word) + " (" + current + ")");
  }
  Next();
}

TTokenizerState TIbExParser::SaveState() const {
  TTokenizerState s;
  s.Line = Line;
  s.Column = Column;
  s.Position = Position;
  s.Ch = Ch;
  s.Ended = FEnded;
  s.Token = Token;
  s.TokenStart = TokenStart;
  s.TokenLine = TokenLine;
  s.TokenColumn = TokenColumn;
  s.Ident = Ident;
  s.StrValue = StrValue;
  s.IntValue = IntValue;
  s.FloatValue = FloatValue;
  s.QuoteChar = QuoteChar;
  return s;
}

void TIbExParser::RestoreState(const TTokenizerState& S) {
  Line = S.Line;
  Column = S.Column;
  Position = S.Position;
  Ch = S.Ch;
  FEnded = S.Ended;
  Token = S.Token;
  TokenStart = S.TokenStart;
  TokenLine = S.TokenLine;
  TokenColumn = S.TokenColumn;
  Ident = S.Ident;
  StrValue = S.StrValue;
  IntValue = S.IntValue;
  FloatValue = S.FloatValue;
  QuoteChar = S.QuoteChar;
  // FQuoted is not stored in the snapshot. It is recomputed from the restored token.
  FQuoted = TokenIsQuoted();
}

void TIbExParser::EndStatement(int ErrorsAtStart) {
  if (Token == tkSemicolon) {
    Next();
    return;
  }
  // A statement that already reported an error gets no second "missing ;" message.
  if (FErrorCount == ErrorsAtStart) Expect(tkSemicolon);
  while (Token != tkEOF && Token != tkSemicolon && !Kw("END")) Next();
  if (Token == tkSemicolon) Next();
}

// The flag is process-wide, so these affect every parser instance.
void TIbExParser::RequestStop() { gStopRequested.store(true); }
void TIbExParser::ClearStop() { gStopRequested.store(false); }
bool TIbExParser::StopRequested() { return gStopRequested.load(); }

bool TIbExParser::EnterNesting() {
  // Once a body is aborted, every later call fails without another message, because Error is also
  // silent while FAbort is set.
  if (FAbort) return false;
  if (gStopRequested.load(std::memory_order_relaxed)) {
    Error("Body reading interrupted.");
    FAbort = true;
    return false;
  }
  // The address of this local marks the current stack depth. It is compared with the address
  // ParseObjectBody recorded when the body began.
  const char probe = 0;
  if (FStackBase != nullptr && StackDistance(FStackBase, &probe) > FStackBudget) {
    Error("Body nested too deeply.");
    FAbort = true;
    return false;
  }
  ++FDepth;
  return true;
}

std::string TIbExParser::ErrorPrefix() const {
  const TDbObj* o = CurrentObject;
  // AltName stands in when Name is empty.
  const std::string name = o->Name.empty() ? o->AltName : o->Name;
  switch (o->Kind) {
    case ObjKind::Procedure:
      return "Procedure " + name + ": ";
    case ObjKind::Trigger:
      return "Trigger " + name + ": ";
    case ObjKind::View:
      return "View " + name + ": ";
    case ObjKind::Index:
      return "Index " + name + ": ";
    case ObjKind::Field:
      return "Field " + o->GetRelationName() + "/" + name + ": ";
    // Every kind not listed, check constraints included, gets this prefix.
    default:
      return "Check-constraint " + name + ": ";
  }
}

void TIbExParser::Error(const std::string& Text) {
  if (FAbort) return;  // the body is being skipped; its error is already recorded
  // FErrorCount lets EndStatement tell whether a statement already reported an error.
  ++FErrorCount;
  if (CurrentObject == nullptr) {
    TIbParser::Error(Text);
    return;
  }
  const std::string text = ErrorPrefix() + Text;
  if (ErrorsAsWarnings) {
    // The object stays with its source; only its dependencies may be incomplete.
    DoLog("Warning: " + text + " at line " + std::to_string(TokenLine) + ", column " +
          std::to_string(TokenColumn) +
          ". The object is kept with its source; its dependencies may be incomplete.");
    Messages.AddObjectMessage(text, CurrentObject, kMsgWarning, TokenLine, TokenColumn);
    // Setting FAbort makes each later error of this body silent, so a body gives only one warning.
    FAbort = true;
    return;
  }
  // Only the first error of the pass, while Messages holds no errors, reaches DoError. All errors
  // are still recorded below, against the script when ScriptName is set, otherwise against the
  // object.
  if (!Messages.HasErrors()) DoError(text + GetPositionText());
  if (!ScriptName.empty())
    Messages.AddSourceMessage(text, ScriptName, kMsgError, Line, Column - 1);
  else
    Messages.AddObjectMessage(text, CurrentObject, kMsgError, Line, Column - 1);
}

void TIbExParser::AnalyzeBody(TDbObj* Obj) {
  if (Obj == nullptr) {
    Error("Expression / body parsing not implemented.");
    return;
  }
  // A domain's check may read tables, views and routines: what it names must come first.
  const auto* domain = dynamic_cast<const TDmnData*>(Obj);
  // A domain is read from its check source, every other object from its body text.
  const std::string text =
      orbelo_text::TrimBlanks(domain != nullptr ? domain->FieldDef->CheckSource : Obj->BodySQL);
  if (text.empty()) return;
  // An external routine's text belongs to its engine.
  if (auto* p = dynamic_cast<const TPrcData*>(Obj); p != nullptr && p->IsExternal()) return;
  if (auto* t = dynamic_cast<const TTrgData*>(Obj); t != nullptr && t->IsExternal()) return;
  const int k = Obj->Kind;
  const bool accepted = k == ObjKind::Procedure || k == ObjKind::Trigger || k == ObjKind::View ||
                        k == ObjKind::Index || k == ObjKind::Field || k == ObjKind::Package ||
                        k == ObjKind::Domain ||
                        (ObjKind::IsConstraint(k) && Obj->GetConstraintType() == CtrType::Check);
  if (!accepted) {
    Error(std::string("Body parsing for DB-Obj: (") + Obj->ClassName() + ") not implemented.");
    return;
  }
  // The "^" terminator is set before the text is loaded.
  SetTerminator("^");
  LoadText(text);
  Next();
  // FWholeText is true only around this call, so leftover text after the body is reported as an
  // error here but not for a script reader calling ParseObjectBody directly.
  FWholeText = true;
  ParseObjectBody(Obj);
  FWholeText = false;
}

void TIbExParser::AnalyzeAllBodies() {
  if (Objs == nullptr) return;
  // After a stop request the body being read reports it and nothing more is read.
  bool stopped = false;
  auto one = [&](TDbObj* o) {
    if (stopped) return;
    AnalyzeBody(o);
    // The stop flag is checked after each body, so the body in progress finishes (with its
    // interruption error) and no later one starts.
    stopped = StopRequested();
  };
  auto each = [&](TSortedObjList& List, auto&& Wanted) {
    for (int i = 0; i < List.Count() && !stopped; ++i)
      if (TDbObj* o = List.Objects(i); o != nullptr && Wanted(o)) one(o);
  };
  auto all = [](TDbObj*) { return true; };
  auto withBody = [](TDbObj* o) { return !orbelo_text::TrimBlanks(o->BodySQL).empty(); };
  each(Objs->Procedures, all);
  each(Objs->Functions, all);
  each(Objs->Triggers, all);
  each(Objs->Views, all);
  each(Objs->Packages, withBody);
  each(Objs->Domains, [](TDbObj* o) {
    const auto* d = dynamic_cast<const TDmnData*>(o);
    return d != nullptr && d->HasCheck();
  });
  each(Objs->Indices, withBody);
  // Table columns are nested lists inside each table, so they are walked here instead of through
  // each.
  for (int i = 0; i < Objs->Tables.Count(); ++i) {
    TDbObj* t = Objs->Tables.Objects(i);
    TColumnList* cols = t ? t->GetColumns() : nullptr;
    for (int j = 0; cols != nullptr && j < cols->Count(); ++j)
      if (TDbObj* f = cols->Objects(j); f != nullptr && withBody(f)) one(f);
  }
  each(Objs->Constraints,
       [&](TDbObj* o) { return o->GetConstraintType() == CtrType::Check && withBody(o); });
}

void TIbExParser::ParseObjectBody(TDbObj* Obj) {
  // All per-body scope state is reset before reading, so names from the previous body cannot
  // resolve here.
  LocalNames.clear();
  Contexts.clear();
  FCteNames.clear();
  FRoutines.clear();
  CurrentObject = Obj;
  FDepth = 0;
  FAbort = false;
  const char stackBase = 0;
  FStackBase = &stackBase;
  // The stack budget is computed once per parser and then reused.
  if (FStackBudget == 0) FStackBudget = StackBudget();
  if (Obj != nullptr) {
    switch (Obj->Kind) {
      case ObjKind::Trigger:
        ExpectKw("AS");
        ParseDeclarations();
        ParseBlock();
        break;
      case ObjKind::Procedure:
        if (Kw("AS")) Next();  // some sources keep the word that opens the body
        ParseDeclarations();
        ParseBlock();
        break;
      case ObjKind::View:
        if (Kw("WITH")) ParseWith();
        ExpectKw("SELECT");
        ParseSelect();
        break;
      case ObjKind::Package:
        ParsePackageBody();
        break;
      default: {
        std::string table;
        if (auto* f = dynamic_cast<TFldData*>(Obj))
          table = f->RelationName;
        else if (auto* x = dynamic_cast<TIdxData*>(Obj))
          table = x->TableName;
        else if (auto* c = dynamic_cast<TCtrData*>(Obj))
          table = c->TableName;
        // Columns, indices, constraints and domains read a parenthesized expression. A ready
        // context with the owning table (empty when no cast matches) lets bare column names
        // resolve against that table.
        PushTarget(table, "");
        ExpectAndNext(tkLParen);
        ParseExpr();
        ExpectAndNext(tkRParen);
        PopContext();
        break;
      }
    }
    // Text left over means something was not understood and its references were not seen.
    if (FWholeText && Token != tkEOF) Expect(tkEOF);
  }
  // Clearing afterwards makes Error fall back to the base parser between objects. It also disables
  // the stack check outside a body.
  Contexts.clear();
  CurrentObject = nullptr;
  LocalNames.clear();
  FAbort = false;
  FDepth = 0;
  FStackBase = nullptr;
}
