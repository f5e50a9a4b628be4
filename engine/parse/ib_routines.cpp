// Procedures, functions, triggers, packages, views and external functions, and the extent of
// their bodies.

#include "engine/parse/ib_parser.h"

#include <cstring>
#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/fnc_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/trigger_type.h"
#include "engine/parse/ib_parser_detail.h"
#include "engine/script/sql_exec.h"

using namespace ib_parse;

// A package header and its body arrive in separate statements and share one object. The header
// statement sets HeaderSource, and the body statement fills BodySQL of the package already read.
void TIbParser::ReadPackage(bool Replace) {
  const bool body = Is("BODY");
  if (body) NextToken();
  const std::string n = TakeName();
  auto* existing = dynamic_cast<TPkgData*>(FindOf(Objs, ObjKind::Package, n));
  std::unique_ptr<TPkgData> fresh;
  TPkgData* p = existing;
  // A body with no header read before still gets a fresh package, so that its text is consumed.
  // Only a header's fresh package is filed below, so that package is discarded.
  if (p == nullptr) {
    fresh = std::make_unique<TPkgData>(Objs);
    fresh->Name = n;
    p = fresh.get();
  }
  const std::string text = orbelo_text::TrimBlanks(ReadBody(p));
  if (body) {
    if (existing == nullptr) Error("Package body without its header: " + n);
    p->BodySQL = text;
  } else {
    // Without Replace, a second header for a known name is reported as an error, and the first
    // header stays.
    if (existing != nullptr && !Replace) {
      Error("Package already declared: " + n);
    } else {
      p->HeaderSource = text;
      // A new header goes without its old body, as the server drops it.
      if (existing != nullptr) p->BodySQL.clear();
    }
  }
  TStatement* st = nullptr;
  DoStatement(kStatement, n, st, "", aCreate, oNone);
  if (fresh && !body) {
    std::unique_ptr<TDbObj> o = std::move(fresh);
    AddParsedObject(o, true);
  }
  EndStatement();
}

std::string TIbParser::ReadBody(TDbObj* Obj) {
  const int kind = Obj ? Obj->Kind : 0;
  // Only these kinds have BEGIN ... END blocks. A view's body is a select read flat to the
  // terminator; every other kind (computed column, check) is a parenthesized expression.
  const bool block =
      kind == ObjKind::Procedure || kind == ObjKind::Trigger || kind == ObjKind::Package;
  if (!block && kind != ObjKind::View) return orbelo_text::TrimBlanks(ReadParenthesizedTokens());
  if (kind == ObjKind::Procedure || kind == ObjKind::View || kind == ObjKind::Package) {
    // Procedures, views and packages start at the token after AS. A trigger's start is taken at AS
    // itself, so its body text includes AS.
    if (Is("AS"))
      NextToken();
    else
      Expect(tkIdent);
  } else if (!Is("AS")) {
    ExpectIs("AS");
  }
  const std::int32_t start = TokenStart;
  // With no nesting to follow (a view, or any body while the terminator is not ";"), the body is
  // every token up to the terminator, which stays current.
  if (!block || Terminator != ";") {
    while (Token != tkEOF && Token != tkTerminator) NextToken();
    return orbelo_text::TrimBlanks(SourceText(start, TokenStart));
  }
  // Under ";" the body ends with the END that closes its outermost block and is followed by
  // the terminator (a sub-routine's END is followed by more declarations).
  int depth = 0;
  // Example: "AS BEGIN x = CASE WHEN a THEN 1 END; END;". BEGIN gives 1, CASE gives 2, and the
  // first END returns to 1, so the inner ";" is passed over. The last END gives 0 and is followed
  // by ";", so the loop stops with that ";" left out of the text.
  while (Token != tkEOF) {
    if (Is("BEGIN") || Is("CASE")) {
      ++depth;
    } else if (Is("END") && depth > 0) {
      if (--depth == 0) {
        NextToken();
        if (Token == tkTerminator || Token == tkEOF) break;
        // No further advance is needed, because NextToken already moved past END, and the token
        // now current may be the BEGIN of the next block.
        continue;
      }
    }
    NextToken();
  }
  // The text ran out inside an open block, so a missing terminator is recorded; the text read so
  // far is still returned.
  if (Token == tkEOF && depth > 0) Expect(tkTerminator);
  return orbelo_text::TrimBlanks(SourceText(start, TokenStart));
}

// A parameter that borrows its type keeps only what it wrote itself. Any other parameter is
// finished like a table column through FinishField.
void TIbParser::NormalizeParam(TFldData* Param) {
  TFldData& p = *Param;
  if (!p.TypeOfRelation.empty() || p.IsDomainTyped()) {
    // The type, its character set and check come from the domain or column; a collation
    // written here is the parameter's own.
    p.CharSet.clear();
    p.CheckSource.clear();
    return;
  }
  FinishField(Param);
}

void TIbParser::ReadParams(TPrcData* Procedure, bool Function) {
  // Every path below falls through to the final lines, so this flag and PositionColumn are reset
  // even after a missing ")" or return type.
  FInParams = true;
  // Reads one list, with "(" current on entry, up to ")", the terminator or the end of text. Each
  // parameter is tied to the routine by name and pointer before it is stored.
  auto list = [&](bool Output) {
    NextToken();  // "("
    while (Token != tkEOF && Token != tkTerminator && Token != tkRParen) {
      const std::int32_t before = TokenStart;
      std::unique_ptr<TFldData> p = ReadColumn(nullptr);
      p->RelationName = Procedure->Name;
      p->OwnerObject = Procedure;
      NormalizeParam(p.get());
      if (Output)
        Procedure->AddOutputParam(std::move(p));
      else
        Procedure->AddInputParam(std::move(p));
      if (Token == tkComma) NextToken();
      // A pass that consumed no token would repeat forever, so an unchanged TokenStart ends the
      // list instead.
      if (TokenStart == before) break;
    }
    // A missing ")" is recorded as an error, and the token is consumed only when it is present.
    Expect(tkRParen);
    if (Token == tkRParen) NextToken();
  };
  if (Token == tkLParen) list(false);
  if (Is("RETURNS")) {
    NextToken();
    // Only a TFncData takes a single RETURNS type. A procedure, or a failed cast, expects "(" and
    // an output list.
    if (auto* f = Function ? dynamic_cast<TFncData*>(Procedure) : nullptr) {
      auto r = std::make_unique<TFldData>(Objs);
      r->OwnerObject = f;
      // Cleared so that errors in the return type are not positioned at the last input parameter.
      PositionColumn.clear();
      ReadTypeDef(r.get(), nullptr);
      NormalizeParam(r.get());
      f->SetReturnParam(std::move(r));
      if (Is("DETERMINISTIC")) {
        f->Deterministic = true;
        NextToken();
      }
    } else if (Token == tkLParen) {
      list(true);
    } else {
      Expect(tkLParen);
    }
  }
  FInParams = false;
  PositionColumn.clear();
}

void TIbParser::ReadProcedure(bool Alter, bool Replace, bool Function) {
  NextToken();
  const std::string n = TakeName();
  auto* existing = dynamic_cast<TPrcData*>(Function ? (Objs ? Objs->FindFunction(n) : nullptr)
                                                    : FindOf(Objs, ObjKind::Procedure, n));
  std::unique_ptr<TPrcData> fresh;
  TPrcData* p = nullptr;
  std::uint8_t action = aCreate;
  // An existing object is reused only when Alter or Replace is set. A plain CREATE of a known name
  // builds a fresh object, which AddParsedObject then drops, keeping the first.
  if (existing && (Alter || Replace)) {
    p = existing;
    action = aAlter;
    // Replace without Alter drops the description kept from the earlier definition; the other
    // combinations keep it.
    if (Replace && !Alter) p->Description.clear();
  } else {
    if (Function)
      fresh = std::make_unique<TFncData>(Objs);
    else
      fresh = std::make_unique<TPrcData>(Objs);
    fresh->Name = n;
    p = fresh.get();
    // An ALTER of a routine not read before is reported as an alter, while the object is filed as
    // new.
    if (Alter && !Replace) action = aAlter;
  }
  DoLog((Function ? "Function: " : "Procedure: ") + n);
  // Everything the new text defines is cleared first, so an altered routine keeps none of its old
  // parameters, return type, body or external binding.
  p->ClearParams();
  if (auto* f = dynamic_cast<TFncData*>(p)) {
    f->ReturnParam.reset();
    f->Deterministic = false;
  }
  p->BodySQL.clear();
  p->EngineName.clear();
  p->EntryPoint.clear();
  ReadParams(p, Function);
  while (Is("SQL") || Is("SECURITY") || Is("DEFINER") || Is("INVOKER")) NextToken();
  if (Is("EXTERNAL")) {
    // EXTERNAL NAME '<entry point>' ENGINE <engine> [AS '<engine's text>']
    NextToken();
    ExpectIs("NAME");
    // StrValue is taken only when a string is current. Otherwise Expect records the error and the
    // entry point stays empty.
    if (Token == tkString) p->EntryPoint = StrValue;
    Expect(tkString);
    NextToken();
    ExpectIs("ENGINE");
    p->EngineName = TakeName();
    if (Is("AS")) {
      NextToken();
      if (Token == tkString) p->BodySQL = StrValue;
      Expect(tkString);
      NextToken();
    }
  } else {
    p->BodySQL = ReadBody(p);
  }
  p->ExtractedBody = p->BodySQL;
  TStatement* st = nullptr;
  DoStatement(kStatement, n, st, "", action, Function ? oFunction : oProcedure);
  // Only a new object is filed; a reused one is already in the collection and was changed in
  // place.
  if (fresh) {
    std::unique_ptr<TDbObj> o = std::move(fresh);
    AddParsedObject(o, true);
  }
  EndStatement();
}

void TIbParser::ReadTrigger(bool Alter, bool Replace) {
  NextToken();
  const std::string n = TakeName();
  auto* existing = dynamic_cast<TTrgData*>(FindOf(Objs, ObjKind::Trigger, n));
  std::unique_ptr<TTrgData> fresh;
  TTrgData* t = nullptr;
  if (existing && (Alter || Replace)) {
    t = existing;
  } else {
    fresh = std::make_unique<TTrgData>(Objs);
    fresh->Name = n;
    t = fresh.get();
  }
  // These locals start from the trigger's current values, so an ALTER that names only some clauses
  // keeps the relation, active state and position it had.
  std::string relation = t->RelationName;
  bool active = t->Active, events = false;
  int time = 0, position = t->Position, type = 0, k = 0;
  // Database (ON CONNECT ...) and DDL triggers: their RDB$TRIGGER_TYPE, else 0.
  std::int64_t otherType = 0;
  std::string unknownEvent;
  if (Is("FOR")) {
    NextToken();
    relation = TakeName();
  }
  for (;;) {
    if (Is("ACTIVE") || Is("INACTIVE")) {
      active = Is("ACTIVE");
      NextToken();
    } else if (Is("BEFORE") || Is("AFTER")) {
      time = Is("BEFORE") ? 1 : 2;
      // The encoding works like this: AFTER adds 1, and the k-th event (k from 0) adds its code 1,
      // 2 or 3 shifted left by 2k+1; the stored type is the sum minus 1. Example: BEFORE INSERT OR
      // UPDATE gives 1<<1 + 2<<3 = 18, stored as 17. AFTER DELETE gives 1 + 3<<1 = 7, stored as 6.
      type = time == 1 ? 0 : 1;
      NextToken();
      events = true;
      while (Is("INSERT") || Is("UPDATE") || Is("DELETE")) {
        const int code = Is("INSERT") ? 1 : Is("UPDATE") ? 2 : 3;
        type += code << (2 * k + 1);
        ++k;
        NextToken();
        if (Is("OR")) NextToken();
      }
      // BEFORE or AFTER with no DML event after it marks a DDL trigger, whose events give the
      // whole type.
      if (k == 0) otherType = ReadDdlTriggerEvents(time == 2, unknownEvent);
    } else if (Is("POSITION")) {
      NextToken();
      if (Token == tkInteger) position = IntValue;
      Expect(tkInteger);
      NextToken();
    } else if (Is("ON")) {
      NextToken();
      if (Is("CONNECT") || Is("DISCONNECT")) {
        otherType = Is("CONNECT") ? 8192 : 8193;
        events = true;
        NextToken();
      } else if (Is("TRANSACTION")) {
        NextToken();
        if (Is("START"))
          otherType = 8194;
        else if (Is("COMMIT"))
          otherType = 8195;
        else if (Is("ROLLBACK"))
          otherType = 8196;
        else
          Error("Expected: START, COMMIT or ROLLBACK");
        events = true;
        NextToken();
      } else {
        // ON followed by any other name names the relation the trigger is for.
        relation = TakeName();
      }
    } else if (Is("SQL") || Is("SECURITY") || Is("DEFINER") || Is("INVOKER")) {
      NextToken();
    } else {
      break;
    }
  }
  // When an event has no bit, the statement is skipped before t is changed. An existing trigger
  // therefore stays as read, and a new one is never filed.
  if (!unknownEvent.empty()) {
    SkipUnsupported("trigger " + n + " (DDL event " + unknownEvent + ")",
                    "trigger " + n + " (DDL event " + unknownEvent + ")");
    return;
  }
  // Only a plain CREATE must give a time; an ALTER may change just the body, state or position.
  if (!Alter && !Replace && time == 0 && otherType == 0) Error("Missing: BEFORE / AFTER");
  if (otherType != 0) {
    // No relation and no single-event time: as the catalog reading leaves them.
    t->TriggerType = otherType;
    t->TriggerTime = 0;
    t->TriggerEvents = 0;
    relation.clear();
    t->RelationName.clear();
    t->Relation = nullptr;
  } else if (events || !existing || !(Alter || Replace)) {
    if (time != 0) {
      t->TriggerType = type - 1;
      // Single-event types carry their time and event as the catalog reading sets them.
      const TTriggerTimeEvent te = SingleEventTrigger(t->TriggerType);
      t->TriggerTime = te.Time;
      t->TriggerEvents = te.Event;
    }
  }
  t->Active = active;
  t->Position = position;
  if (!relation.empty()) t->SetRelationName(relation);
  DoLog("Trigger: " + n);
  if (Is("EXTERNAL")) {
    // EXTERNAL NAME '<entry point>' ENGINE <engine> [AS '<engine's text>']
    NextToken();
    ExpectIs("NAME");
    t->EntryPoint = Token == tkString ? StrValue : std::string();
    Expect(tkString);
    NextToken();
    ExpectIs("ENGINE");
    t->EngineName = TakeName();
    t->BodySQL.clear();
    if (Is("AS")) {
      NextToken();
      if (Token == tkString) t->BodySQL = StrValue;
      Expect(tkString);
      NextToken();
    }
    t->ExtractedBody = t->BodySQL;
  } else if (Is("AS") || !existing) {
    t->EngineName.clear();
    t->EntryPoint.clear();
    t->BodySQL = ReadBody(t);
    t->ExtractedBody = t->BodySQL;
  }
  TStatement* st = nullptr;
  DoStatement(kStatement, n, st, "", existing && (Alter || Replace) ? aAlter : aCreate, oTrigger);
  if (fresh) {
    std::unique_ptr<TDbObj> o = std::move(fresh);
    AddParsedObject(o, true);
  }
  EndStatement();
}

std::int64_t TIbParser::ReadDdlTriggerEvents(bool After, std::string& Unknown) {
  // DDL triggers: bit 14 marks the kind, bit 0 is AFTER, each event has its own bit.
  std::int64_t type = 16384 | (After ? 1 : 0);
  if (Is("ANY")) {
    NextToken();
    ExpectIs("DDL");
    ExpectIs("STATEMENT");
    // Every event bit but the kind's own three (13 to 15 hold no event but 15 is set too).
    return 0x7FFFFFFFFFFFDFFELL | type;
  }
  // Each event is one to three words, and a second word is taken unless it starts the next clause.
  // Example: "CREATE TABLE OR DROP PACKAGE BODY" gives "CREATE TABLE" and "DROP PACKAGE BODY".
  for (;;) {
    if (!IsNameToken()) Error("Expected: a DDL event");
    std::string event = orbelo_text::UpperAscii(Ident);
    NextToken();
    if (IsNameToken() && !Is("OR") && !Is("POSITION") && !Is("AS") && !Is("ACTIVE") &&
        !Is("INACTIVE") && !Is("EXTERNAL") && !Is("SQL")) {
      event += " " + orbelo_text::UpperAscii(Ident);
      NextToken();
      // ALTER CHARACTER SET, CREATE PACKAGE BODY, DROP PACKAGE BODY
      if ((event == "ALTER CHARACTER" && Is("SET")) ||
          (event.ends_with(" PACKAGE") && Is("BODY"))) {
        event += " " + orbelo_text::UpperAscii(Ident);
        NextToken();
      }
    }
    const int bit = DdlTriggerEventBit(event);
    // Only the first unknown event is kept. Known events still set their bits, but the caller
    // skips the whole statement once Unknown is set.
    if (bit == 0 && Unknown.empty()) Unknown = event;
    if (bit != 0) type |= std::int64_t{1} << bit;
    if (!Is("OR")) break;
    NextToken();
  }
  return type;
}

void TIbParser::ReadView(bool Replace) {
  NextToken();
  auto v = std::make_unique<TViwData>(Objs);
  v->Name = TakeName();
  const bool listed = Token == tkLParen;
  if (listed) ReadNameList(v->Columns);
  DoLog("View: " + v->Name);
  v->BodySQL = ReadBody(v.get());
  if (!listed) {
    // Without a column list the view's columns are named by its select list.
    for (const auto& n : SelectListNames(v->BodySQL)) {
      auto f = std::make_unique<TFldData>(Objs);
      f->Name = n;
      v->Columns.Add(n, std::move(f));
    }
  }
  for (int i = 0; i < v->Columns.Count(); ++i)
    if (auto* f = dynamic_cast<TFldData*>(v->Columns[i])) {
      f->RelationName = v->Name;
      f->OwnerObject = v.get();
    }
  TStatement* st = nullptr;
  DoStatement(kStatement, v->Name, st, "", aCreate, oView);
  // The old view's description moves to the new one, and the old view is removed first. Otherwise
  // AddParsedObject would keep the old view and drop the new. Without Replace, a second view of a
  // known name is dropped there.
  if (Replace) {
    if (auto* old = FindOf(Objs, ObjKind::View, v->Name)) {
      v->Description = old->Description;
      RemoveObject(ObjKind::View, v->Name);
    }
  }
  std::unique_ptr<TDbObj> o = std::move(v);
  AddParsedObject(o, true);
  EndStatement();
}

void TIbParser::ReadExtFunction() {
  auto u = std::make_unique<TUdfData>(Objs);
  u->Name = TakeName();
  // The argument list ends at the first word that is not a type name here, so no parentheses are
  // required; the RETURNS check then reports whatever follows.
  auto builtIn = [&]() {
    for (const char* w :
         {"BIGINT", "BLOB",     "BOOLEAN", "CHAR",      "CHARACTER", "CSTRING", "DATE",
          "DEC",    "DECIMAL",  "DOUBLE",  "FLOAT",     "INT",       "INTEGER", "NUMERIC",
          "REAL",   "SMALLINT", "TIME",    "TIMESTAMP", "VARCHAR",   "NCHAR"})
      if (Is(w)) return true;
    return false;
  };
  auto finishArg = [&](TFldData* a) {
    if (IsStringType(a->TypeCode)) {
      const std::string cs = a->CharSet.empty() ? DBCharSet() : a->CharSet;
      // Byte length is characters times bytes per character. Example: CSTRING(10) in UTF8 gives
      // 40. Without a set of its own, the database's set at this point of the script decides.
      a->ByteLength = a->CharLength * BytesPerChar(cs);
    }
    NormalizeCharSet(a);
    a->Nullable = true;
    a->Collation.clear();
  };
  if (Token == tkLParen) NextToken();
  while (builtIn()) {
    auto a = std::make_unique<TFldData>(Objs);
    a->OwnerObject = u.get();
    a->RelationName = u->Name;
    ReadTypeDef(a.get(), nullptr);
    finishArg(a.get());
    u->AddArgument(std::move(a));
    if (Token == tkComma) NextToken();
  }
  if (Token == tkRParen) NextToken();
  ExpectIs("RETURNS");
  TFldData& r = *u->ReturnDef;
  // With RETURNS PARAMETER n, the result comes back through argument n, kept as a number, and no
  // return type is read.
  if (Is("PARAMETER")) {
    NextToken();
    if (Token == tkInteger) r.ReturnsParam = IntValue;
    Expect(tkInteger);
    NextToken();
  } else if (builtIn()) {
    ReadTypeDef(&r, nullptr);
    finishArg(&r);
  } else {
    Error("Missing: RETURNS <type>");
  }
  if (Is("FREE_IT")) {
    u->FreeIt = true;
    NextToken();
  }
  r.OwnerObject = u.get();
  r.RelationName = u->Name;
  ExpectIs("ENTRY_POINT");
  if (Token == tkString) u->EntryPoint = orbelo_text::TrimBlanks(StrValue);
  Expect(tkString);
  NextToken();
  ExpectIs("MODULE_NAME");
  if (Token == tkString) u->ModuleName = orbelo_text::TrimBlanks(StrValue);
  Expect(tkString);
  NextToken();
  DoLog("External function: " + u->Name);
  AddCreatedObject(std::move(u), oExtFunction);
}

std::vector<std::string> TIbParser::SelectListNames(const std::string& Select) const {
  // A throwaway parser with no collection reads the select. It copies the server options so the
  // same words are reserved, silences errors, and has no terminator so the whole text is read as
  // one stream.
  TIbParser p(nullptr);
  p.ServerOptions.Assign(ServerOptions);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.SetTerminator("");
  p.LoadText(Select);
  p.NextToken();
  if (!p.Is("SELECT")) return {};
  p.NextToken();
  for (;;) {  // FIRST n, SKIP n, DISTINCT, ALL
    if (p.Is("FIRST") || p.Is("SKIP")) {
      p.NextToken();
      // A parenthesized count is skipped whole; a plain one is skipped as a single token.
      if (p.Token == tkLParen)
        p.ReadParenthesizedTokens();
      else
        p.NextToken();
    } else if (p.Is("DISTINCT") || p.Is("ALL")) {
      p.NextToken();
    } else {
      break;
    }
  }
  std::vector<std::string> names;
  int depth = 0;
  std::string name;
  bool lastIsName = false, star = false;
  // Example: "SELECT a.ID, b.x AS n FROM t" yields ID and n. "SELECT count(*) FROM t" yields
  // nothing, because that item's last top-level token is ")" and not a name.
  while (p.Token != tkEOF) {
    if (depth == 0 && (p.Token == tkComma || p.Is("FROM"))) {
      // "expr AS n", "expr n" or a (qualified) column: its last name names it.
      if (star || !lastIsName) return {};
      names.push_back(name);
      if (p.Is("FROM")) return names;
      lastIsName = star = false;
      p.NextToken();
      continue;
    }
    if (p.Token == tkLParen) ++depth;
    if (p.Token == tkRParen) --depth;
    // Tokens inside parentheses, and the ")" that closes them, are not top level, so a call or
    // subquery never names its item.
    const bool top = depth == 0 && p.Token != tkRParen;
    const bool isName = p.Token == tkIdent || (p.Token >= tkFirstKeyword &&
                                               p.Token != tkCharSetIntroducer && !p.Is("AS"));
    lastIsName = top && isName;
    // Keywords standing as names are upper-cased, while identifiers keep their text, so a quoted
    // name keeps its case.
    if (lastIsName) name = p.Token == tkIdent ? p.Ident : orbelo_text::UpperAscii(p.Ident);
    if (top && p.Token == tkStar) star = true;
    p.NextToken();
  }
  // The text ended without reaching FROM, so no names are returned.
  return {};
}
