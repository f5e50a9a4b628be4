// The procedure language: declarations, blocks, statements and DML, and the later constructs
// (WITH, MERGE, windows, sub-routines, package bodies).

#include "engine/parse/body_reader.h"

#include <cstdint>
#include <unordered_map>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

// Reads the DECLARE section before the body's BEGIN. Each variable or cursor name goes to
// LocalNames and to ScratchField->Name. Sub-routine declarations end themselves and skip
// EndStatement.
void TIbExParser::ParseDeclarations() {
  while (Kw("DECLARE") && !FAbort) {
    // Taken before each DECLARE, so EndStatement sees only the errors from this declaration.
    const int errors = FErrorCount;
    Next();
    if (Kw("FUNCTION") || Kw("PROCEDURE")) {
      const bool isFunction = Kw("FUNCTION");
      Next();
      ParseSubRoutine(isFunction);
      continue;
    }
    if (Kw("VARIABLE")) Next();
    if (IsName()) {
      ScratchField->Name = Ident;
      LocalNames.push_back(Ident);
      Next();
    } else {
      Expect(tkIdent);
      Next();
    }
    // Accepts both DECLARE c SCROLL CURSOR FOR and DECLARE c NO SCROLL CURSOR FOR.
    if (Kw("NO")) Next();
    if (Kw("SCROLL")) Next();
    if (Kw("CURSOR")) {
      Next();
      ExpectKw("FOR");
      ExpectAndNext(tkLParen);
      if (Kw("WITH")) ParseWith();
      ExpectKw("SELECT");
      ParseSelect();
      ExpectAndNext(tkRParen);
    } else {
      ParseDataType();
      // A variable may be given an initial value with = or DEFAULT.
      if (Token == tkEqual || Kw("DEFAULT")) {
        Next();
        ParseExpr();
      }
    }
    EndStatement(errors);
  }
}

void TIbExParser::ParseBlock() {
  ExpectKw("BEGIN");
  while (Token != tkEOF && !Kw("END") && !FAbort) {
    const std::int32_t before = Position;
    const std::uint8_t token = Token;
    ParseStatement();
    // If a statement took nothing, position and token are both unchanged and one token is skipped,
    // so a bad token cannot hold the loop.
    if (Position == before && Token == token) Next();
  }
  ExpectKw("END");
}

void TIbExParser::ParseStatement() {
  if (Token == tkSemicolon) {  // empty statement, e.g. after a nested END
    Next();
    return;
  }
  // ENTER_RULE comes after the empty-statement check, so a stray semicolon enters no nesting
  // level.
  ENTER_RULE();
  // The compound statements BEGIN, FOR, IF, WHILE, WHEN and IN AUTONOMOUS call no EndStatement,
  // because their inner statement ends itself.
  const int errors = FErrorCount;
  if (Kw("BEGIN")) {
    ParseBlock();
  } else if (Kw("BREAK") || Kw("LEAVE") || Kw("CONTINUE")) {
    Next();
    // An optional label name may follow BREAK, LEAVE or CONTINUE.
    if (IsName()) Next();
    EndStatement(errors);
  } else if (Kw("EXIT") || Kw("SUSPEND")) {
    Next();
    EndStatement(errors);
  } else if (Kw("ALTER")) {
    Next();
    if (Kw("SEQUENCE")) {
      Next();
      // ALTER SEQUENCE g RESTART [WITH n] links the generator, and every other ALTER form is
      // reported.
      LinkByName(CurrentObject, TakeName(), {ObjKind::Generator});
      if (Kw("RESTART")) {
        Next();
        if (Kw("WITH")) {
          Next();
          ParseExpr();
        }
      } else {
        ExpectKw("RESTART");
      }
    } else {
      Error("Unknown ALTER-statement");
    }
    EndStatement(errors);
  } else if (Kw("DELETE")) {
    ParseDelete();
    EndStatement(errors);
  } else if (Kw("INSERT")) {
    ParseInsert();
    EndStatement(errors);
  } else if (Kw("UPDATE")) {
    ParseUpdate();
    EndStatement(errors);
  } else if (Kw("EXCEPTION")) {
    Next();
    // The exception name is optional. USING passes arguments, and any other token before the
    // semicolon starts a message expression.
    if (IsName()) LinkByName(CurrentObject, TakeName(), {7});
    if (Kw("USING")) {
      Next();
      ExpectAndNext(tkLParen);
      if (Token != tkRParen) ParseList(false);
      ExpectAndNext(tkRParen);
    } else if (Token != tkSemicolon && Token != tkEOF) {
      ParseExpr();
    }
    EndStatement(errors);
  } else if (Kw("EXECUTE")) {
    ParseExecute();
    EndStatement(errors);
  } else if (Kw("FOR")) {
    ParseFor();
  } else if (Kw("IF")) {
    Next();
    ExpectAndNext(tkLParen);
    ParseExpr();
    ExpectAndNext(tkRParen);
    ExpectKw("THEN");
    ParseStatement();
    if (Kw("ELSE")) {
      Next();
      ParseStatement();
    }
  } else if (Kw("WHILE")) {
    Next();
    ExpectAndNext(tkLParen);
    ParseExpr();
    ExpectAndNext(tkRParen);
    ExpectKw("DO");
    ParseStatement();
  } else if (Kw("POST_EVENT")) {
    while (Token != tkEOF && Token != tkSemicolon) Next();
    // POST_EVENT is skipped up to the semicolon and links nothing.
    EndStatement(errors);
  } else if (Kw("SELECT") || Kw("WITH")) {
    if (Kw("WITH")) ParseWith();
    ExpectKw("SELECT");
    ParseSelect();
    // This reads INTO after the FROM clause; ParseSelect has already read an INTO placed before
    // FROM.
    if (Kw("INTO")) ParseIntoList();
    EndStatement(errors);
  } else if (Kw("MERGE")) {
    ParseMerge();
    EndStatement(errors);
  } else if (Kw("RETURN")) {
    Next();
    ParseExpr();
    EndStatement(errors);
  } else if (Kw("SET")) {
    ParseSet();
    EndStatement(errors);
  } else if (Kw("WHEN")) {
    ParseWhen();
  } else if (Kw("FETCH")) {
    Next();
    if (Kw("NEXT") || Kw("PRIOR") || Kw("FIRST") || Kw("LAST")) {
      Next();
    } else if (Kw("ABSOLUTE") || Kw("RELATIVE")) {
      Next();
      ParseValueExpr();
    }
    if (Kw("FROM")) Next();
    // The cursor name is read but linked to nothing.
    TakeName();
    if (Kw("INTO")) ParseIntoList();
    EndStatement(errors);
  } else if (Kw("OPEN") || Kw("CLOSE")) {
    Next();
    TakeName();
    EndStatement(errors);
  } else if (Kw("IN")) {
    Next();  // IN AUTONOMOUS TRANSACTION DO statement
    ExpectKw("AUTONOMOUS");
    ExpectKw("TRANSACTION");
    ExpectKw("DO");
    ParseStatement();
  } else if (IsName()) {
    std::string n = TakeName();
    if (Token == tkColon) {  // a label; the labelled statement follows
      Next();
      // Returning here leaves the labelled statement to the caller's next call.
      return;
    }
    if (Token == tkLParen) {  // a function called for its effect: RDB$SET_CONTEXT(...);
      ParseFunctionCall(n);
      EndStatement(errors);
      return;
    }
    // Anything else that starts with a name is an assignment, e.g. X = X + 1 or NEW.A = 0.
    ParseAssignment(n);
    EndStatement(errors);
  } else {
    Error("Invalid statement (" + TokenName() + ")");
    Next();
    EndStatement(errors);
  }
}

// Called at the dot after NEW or OLD. The column is linked to the trigger's relation, to a check
// constraint's table, or to the first table of a ready innermost context, tried in that order.
void TIbExParser::ParseNewOld() {
  Next();  // the "."
  std::string column = TakeColumnName();
  if (dynamic_cast<TTrgData*>(CurrentObject) != nullptr) {
    LinkDepend(CurrentObject, TriggerRelation(), column);
  } else if (auto* c = dynamic_cast<TCtrData*>(CurrentObject)) {
    LinkDepend(CurrentObject, Objs ? Objs->FindTable(c->TableName) : nullptr, column);
  } else if (Inner() != nullptr && Inner()->Ready && !Inner()->Tables.empty()) {
    // RETURNING OLD.x / NEW.x of a DML statement: its target table.
    LinkDepend(CurrentObject, FindRelation(Inner()->Tables.front()), column);
  } else {
    Error("NEW./OLD. context variable is not into trigger body.");
  }
}

void TIbExParser::ParseAssignment(const std::string& First) {
  if ((First == "NEW" || First == "OLD") && Token == tkDot) {
    ParseNewOld();
  } else if (Token == tkDot) {
    Next();
    std::string c = TakeColumnName();
    ResolveName(CurrentObject, First, c);
  } else if (!Contexts.empty()) {
    // A plain target name is resolved only inside a context; outside any context it links nothing.
    ResolveName(CurrentObject, "", First);
  }
  if (Token == tkEqual) {
    Next();
    ParseExpr();
  } else if (Token == tkColon) {
    Next();
  } else {
    Error("Invalid statement (? assignment)");
  }
}

// Reads SET GENERATOR g TO n and SET STATISTICS INDEX i, and each links the object it names.
void TIbExParser::ParseSet() {
  Next();
  if (Kw("GENERATOR")) {
    Next();
    LinkByName(CurrentObject, TakeName(), {ObjKind::Generator});
    ExpectKw("TO");
    ParseExpr();
  } else if (Kw("STATISTICS")) {
    Next();
    ExpectKw("INDEX");
    LinkByName(CurrentObject, TakeName(), {ObjKind::Index});
  } else {
    Error("Unknown SET-statement");
  }
}

// Reads DO and its statement for WHEN and FOR, where ErrorsAtStart is the error count taken before
// the head.
void TIbExParser::ParseDoStatement(int ErrorsAtStart) {
  // A head that failed without reaching DO would take the rest of the body as its statement.
  if (FErrorCount != ErrorsAtStart && !Kw("DO")) {
    EndStatement(ErrorsAtStart);
    return;
  }
  ExpectKw("DO");
  ParseStatement();
}

// Reads WHEN ANY, or a comma list of EXCEPTION name, SQLCODE value and GDSCODE name or number,
// then DO and the handler.
void TIbExParser::ParseWhen() {
  const int errors = FErrorCount;
  Next();
  if (Kw("ANY")) {
    Next();
  } else {
    for (;;) {
      if (Kw("EXCEPTION")) {
        Next();
        LinkByName(CurrentObject, TakeName(), {7});
      } else if (Kw("SQLCODE")) {
        Next();
        ParseValueExpr();
      } else if (Kw("GDSCODE")) {
        Next();
        if (IsName() || Token == tkInteger)
          Next();
        else
          Expect(tkIdent);
      } else {
        Error("Must be: EXCEPTION / SQLCODE / GDSCODE / ANY.");
        break;
      }
      if (Token != tkComma) break;
      Next();
    }
  }
  ParseDoStatement(errors);
}

void TIbExParser::ParseFor() {
  // Errors are counted from the FOR itself, so ParseDoStatement can tell when the head broke.
  const int errors = FErrorCount;
  Next();
  if (Kw("WITH")) ParseWith();
  if (Kw("SELECT")) {
    Next();
    ParseSelect();
    // INTO may already have come before FROM.
    if (Kw("INTO"))
      ParseIntoList();
    else if (!Kw("DO") && !Kw("AS"))
      ExpectKw("INTO");
    // In FOR SELECT ... AS CURSOR c, the cursor name goes to LocalNames.
    if (Kw("AS")) {
      Next();
      ExpectKw("CURSOR");
      if (IsName()) LocalNames.push_back(Ident);
      TakeName();
    }
  } else if (Kw("EXECUTE")) {
    Next();
    ExpectKw("STATEMENT");
    ParseExpr();
    // Connection clauses (ON EXTERNAL, AS USER, ...) name no schema object.
    while (Token != tkEOF && Token != tkSemicolon && !Kw("INTO") && !Kw("DO")) Next();
    // INTO is read after the skipped connection clauses.
    if (Kw("INTO")) ParseIntoList();
  } else {
    Error("Must be: SELECT / EXECUTE STATEMENT.");
    EndStatement(errors);
    return;
  }
  ParseDoStatement(errors);
}

// EXECUTE PROCEDURE links the procedure unless it is a local sub-routine, and reads input
// arguments with or without parentheses. EXECUTE STATEMENT reads the statement expression and
// skips ahead to INTO.
void TIbExParser::ParseExecute() {
  Next();
  if (Kw("PROCEDURE")) {
    Next();
    const std::string n = TakeName();
    if (Token == tkDot) {  // a packaged procedure
      Next();
      TakeColumnName();
      LinkPackage(n);
    } else if (!IsRoutine(n)) {
      LinkByName(CurrentObject, n, {5});
    }
    if (Token == tkLParen) {
      Next();
      if (Token != tkRParen) ParseList(false);
      ExpectAndNext(tkRParen);
    } else if (Token != tkSemicolon && Token != tkEOF && !Kw("RETURNING_VALUES")) {
      ParseList(false);
    }
    if (Kw("RETURNING_VALUES")) {
      Next();
      if (Token == tkLParen) {
        Next();
        ParseList(false);
        ExpectAndNext(tkRParen);
      } else {
        ParseList(false);
      }
    }
  } else if (Kw("STATEMENT")) {
    Next();
    ParseExpr();
    while (Token != tkEOF && Token != tkSemicolon && !Kw("INTO")) Next();
    if (Kw("INTO")) ParseIntoList();
  } else {
    Error("Must be: PROCEDURE / STATEMENT.");
  }
}

void TIbExParser::ParseIntoList() {
  Next();  // INTO
  ParseList(false);
}

// Takes the table or view a DML statement writes, links it and returns its name. Alias receives
// the following name unless it is a kNotAlias word; for example, DELETE FROM T RETURNING leaves
// Alias empty.
std::string TIbExParser::TakeDmlTarget(std::string& Alias) {
  std::string t = TakeName();
  LinkByName(CurrentObject, t, {ObjKind::Table, ObjKind::View});
  Alias.clear();
  if (IsName() && !InList(Ident, kNotAlias)) Alias = TakeName();
  return t;
}

void TIbExParser::ParseDelete() {
  Next();
  ExpectKw("FROM");
  std::string alias;
  const std::string t = TakeDmlTarget(alias);
  // The pushed target lets names in WHERE and RETURNING resolve against the target and its alias.
  PushTarget(t, alias);
  ParseDmlTail();
  PopContext();
}

void TIbExParser::ParseInsert() {
  Next();
  ExpectKw("INTO");
  std::string alias;
  const std::string t = TakeDmlTarget(alias);
  // The target is pushed only around the column list, MATCHING and RETURNING. VALUES and SELECT
  // are read without it, so their names are not resolved against the target.
  if (Token == tkLParen) {
    PushTarget(t, alias);
    Next();
    ParseList(false);
    ExpectAndNext(tkRParen);
    PopContext();
  }
  if (Kw("VALUES")) {
    Next();
    ExpectAndNext(tkLParen);
    ParseList(false);
    ExpectAndNext(tkRParen);
  } else if (Kw("SELECT")) {
    Next();
    // SELECT is taken here because ParseSelect starts after that word.
    ParseSelect();
  } else if (Kw("DEFAULT")) {
    Next();
    ExpectKw("VALUES");
  } else {
    Error("Must be: VALUES / SELECT");
  }
  if (Kw("MATCHING")) {
    PushTarget(t, alias);
    Next();
    ExpectAndNext(tkLParen);
    ParseList(false);
    ExpectAndNext(tkRParen);
    PopContext();
  }
  if (Kw("RETURNING")) {
    PushTarget(t, alias);
    ParseReturning();
    PopContext();
  }
}

void TIbExParser::ParseUpdate() {
  Next();
  // UPDATE OR INSERT is read by ParseInsert from INTO on. A missing INSERT is reported and the
  // statement stops there.
  if (Kw("OR")) {  // UPDATE OR INSERT INTO ...
    Next();
    if (!Kw("INSERT")) {
      ExpectKw("INSERT");
      return;
    }
    ParseInsert();
    return;
  }
  std::string alias;
  const std::string t = TakeDmlTarget(alias);
  // Looked up once, so that every SET column can be linked to the target.
  TDbObj* target = FindRelation(t);
  PushTarget(t, alias);
  ExpectKw("SET");
  for (;;) {
    std::string c = TakeColumnName();
    // For A.X the second name replaces the first, so the link carries X.
    if (Token == tkDot) {  // alias.column
      Next();
      c = TakeColumnName();
    }
    // A null target or a procedure gets no column link.
    if (target && target->Kind != ObjKind::Procedure) LinkDepend(CurrentObject, target, c);
    ExpectAndNext(tkEqual);
    ParseExpr();
    if (Token != tkComma || FAbort) break;
    Next();
  }
  ParseDmlTail();
  PopContext();
}

// Clauses may come in any order and may repeat, and the first other token ends the tail. WHERE
// CURRENT OF reads a cursor name and links nothing.
void TIbExParser::ParseDmlTail() {
  for (;;) {
    if (FAbort) return;
    if (Kw("WHERE")) {
      Next();
      if (Kw("CURRENT")) {
        Next();
        ExpectKw("OF");
        TakeName();
      } else {
        ParseExpr();
      }
    } else if (Kw("PLAN")) {
      ParsePlan();
    } else if (Kw("ORDER")) {
      ParseOrderBy();
    } else if (Kw("ROWS")) {
      ParseRows();
    } else if (Kw("RETURNING")) {
      ParseReturning();
    } else {
      return;
    }
  }
}

void TIbExParser::ParseReturning() {
  Next();
  ParseList(true);
  if (Kw("INTO")) ParseIntoList();
}

void TIbExParser::ParseWith() {
  ENTER_RULE();
  Next();  // WITH
  if (Kw("RECURSIVE")) Next();
  for (;;) {
    if (FAbort) return;
    // Each CTE name goes to FCteNames before its SELECT is read, so IsCte keeps a recursive
    // reference, and later FROM items, from linking it to the catalog.
    if (IsName()) FCteNames.push_back(Ident);
    TakeName();
    if (Token == tkLParen) {  // column names
      Next();
      while (IsName()) {
        Next();
        if (Token != tkComma) break;
        Next();
      }
      ExpectAndNext(tkRParen);
    }
    ExpectKw("AS");
    ExpectAndNext(tkLParen);
    ExpectKw("SELECT");
    ParseSelect();
    ExpectAndNext(tkRParen);
    if (Token != tkComma) return;
    Next();
  }
}

void TIbExParser::ParseMerge() {
  ENTER_RULE();
  Next();  // MERGE
  ExpectKw("INTO");
  std::string alias;
  const std::string t = TakeDmlTarget(alias);
  TDbObj* target = FindRelation(t);
  // One context holds the target and, after USING, the source item. It is marked Ready only then,
  // so ON and every WHEN branch resolve names against both.
  TSelectContext* ctx = PushContext();
  ctx->Tables.push_back(t);
  ctx->Aliases.push_back(alias);
  ExpectKw("USING");
  ParseFromItem();
  ctx->Ready = true;
  ResolvePending(*ctx);
  ExpectKw("ON");
  ParseExpr();
  while (Kw("WHEN") && !FAbort) {
    Next();
    const bool notMatched = Kw("NOT");
    if (notMatched) Next();
    ExpectKw("MATCHED");
    if (Kw("AND")) {
      Next();
      ParseExpr();
    }
    ExpectKw("THEN");
    if (Kw("UPDATE")) {
      Next();
      ExpectKw("SET");
      for (;;) {
        std::string c = TakeColumnName();
        if (Token == tkDot) {
          Next();
          c = TakeColumnName();
        }
        // The same column linking as in UPDATE.
        if (target && target->Kind != ObjKind::Procedure) LinkDepend(CurrentObject, target, c);
        ExpectAndNext(tkEqual);
        ParseExpr();
        if (Token != tkComma || FAbort) break;
        Next();
      }
    } else if (Kw("DELETE")) {
      Next();
    } else if (Kw("INSERT")) {
      Next();
      if (Token == tkLParen) {
        PushTarget(t, alias);
        Next();
        ParseList(false);
        ExpectAndNext(tkRParen);
        PopContext();
      }
      ExpectKw("VALUES");
      ExpectAndNext(tkLParen);
      ParseList(false);
      ExpectAndNext(tkRParen);
    } else {
      Error("Must be: UPDATE / DELETE / INSERT");
    }
  }
  // Popped before RETURNING, which then sees only the target.
  PopContext();
  if (Kw("RETURNING")) {
    PushTarget(t, alias);
    ParseReturning();
    PopContext();
  }
}

// OVER w names a window and ends here. Otherwise PARTITION BY and ORDER BY lists are read, frame
// words are skipped, and other tokens such as a frame offset are read as value expressions. If a
// value expression takes nothing, one token is skipped, as in ParseLooseList.
void TIbExParser::ParseWindow() {
  Next();  // OVER
  if (IsName()) {  // a named window
    Next();
    return;
  }
  ExpectAndNext(tkLParen);
  while (Token != tkRParen && Token != tkEOF && !FAbort) {
    if (Kw("PARTITION") || Kw("ORDER")) {
      Next();
      ExpectKw("BY");
      ParseList(false);
    } else if (Kw("ROWS") || Kw("RANGE") || Kw("BETWEEN") || Kw("AND") || Kw("UNBOUNDED") ||
               Kw("PRECEDING") || Kw("FOLLOWING") || Kw("CURRENT") || Kw("ROW")) {
      Next();
    } else {
      const std::int32_t before = Position;
      ParseValueExpr();
      if (Position == before) Next();
    }
  }
  ExpectAndNext(tkRParen);
}

// Parameter names go to LocalNames, and each parameter has a type and an optional default. A
// missing comma ends the list at the expected closing parenthesis.
void TIbExParser::ParseParamList() {
  ExpectAndNext(tkLParen);
  while (Token != tkRParen && Token != tkEOF && !FAbort) {
    if (IsName()) LocalNames.push_back(Ident);
    TakeName();
    ParseDataType();
    if (Token == tkEqual || Kw("DEFAULT")) {
      Next();
      ParseExpr();
    }
    if (Token != tkComma) break;
    Next();
  }
  ExpectAndNext(tkRParen);
}

// The name goes to FRoutines before the body is read, so IsRoutine keeps calls to it, recursive
// ones included, from linking to catalog objects.
void TIbExParser::ParseSubRoutine(bool IsFunction) {
  ENTER_RULE();
  const int errors = FErrorCount;
  if (IsName()) FRoutines.push_back(Ident);
  TakeName();
  if (Token == tkLParen) ParseParamList();
  if (IsFunction) {
    ExpectKw("RETURNS");
    ParseDataType();
    if (Kw("DETERMINISTIC")) Next();
  } else if (Kw("RETURNS")) {
    Next();
    ParseParamList();
  }
  if (Token == tkSemicolon) {  // forward declaration
    Next();
    return;
  }
  if (Kw("EXTERNAL")) {  // EXTERNAL NAME '...' ENGINE name
    while (Token != tkEOF && Token != tkSemicolon) Next();
    EndStatement(errors);
    return;
  }
  // A full body: AS, its declarations, then BEGIN ... END with an optional semicolon.
  ExpectKw("AS");
  ParseDeclarations();
  ParseBlock();
  if (Token == tkSemicolon) Next();
}

// Only PROCEDURE and FUNCTION may appear between BEGIN and END, and any other token is reported
// and skipped one at a time.
void TIbExParser::ParsePackageBody() {
  ExpectKw("BEGIN");
  while (Token != tkEOF && !Kw("END") && !FAbort) {
    if (Kw("PROCEDURE") || Kw("FUNCTION")) {
      const bool isFunction = Kw("FUNCTION");
      Next();
      ParseSubRoutine(isFunction);
    } else {
      Error("Must be: PROCEDURE / FUNCTION (" + TokenName() + ")");
      Next();
    }
  }
  ExpectKw("END");
}
