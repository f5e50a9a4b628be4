// SELECT and its clauses, conditions and value expressions.

#include "engine/parse/body_reader.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

namespace {

// Context variables and literals that read like names but never refer to an object.
const char* const kContextWords[] = {"CURRENT_USER",
                                     "CURRENT_ROLE",
                                     "CURRENT_CONNECTION",
                                     "CURRENT_TRANSACTION",
                                     "TRANSACTION_ID",
                                     "CONNECTION_ID",
                                     "ROWS_AFFECTED",
                                     "ROW_COUNT",
                                     "SQLSTATE",
                                     "INSERTING",
                                     "UPDATING",
                                     "DELETING",
                                     "TRUE",
                                     "FALSE",
                                     "UNKNOWN",
                                     "CURRENT_TIME",
                                     "CURRENT_TIMESTAMP",
                                     "CURRENT_DATE",
                                     "USER",
                                     "NULL",
                                     "GDSCODE",
                                     "SQLCODE",
                                     "RDB$DB_KEY",
                                     "LOCALTIME",
                                     "LOCALTIMESTAMP"};

// Parts that EXTRACT accepts, and words that ParseNameFactor skips as separators inside DATEADD,
// DATEDIFF and the other word-argument functions.
const char* const kDateParts[] = {"YEAR",   "MONTH",   "DAY",     "HOUR", "MINUTE",
                                  "SECOND", "WEEKDAY", "YEARDAY", "WEEK", "MILLISECOND"};

// Built-in type words, for which ParseDataType leaves DomainName empty. DOUBLE, NATIONAL, CHAR,
// CHARACTER and NCHAR are matched before this list is consulted.
const char* const kTypeWords[] = {
    "SMALLINT", "INTEGER", "INT",     "BIGINT", "FLOAT", "REAL",    "DATE",    "TIME",  "TIMESTAMP",
    "VARCHAR",  "NUMERIC", "DECIMAL", "DEC",    "BLOB",  "CSTRING", "BOOLEAN", "NCHAR", "VARYING"};

// Built-in functions whose arguments are separated by words (FROM, FOR, IN, TO, ...).
const char* const kWordArgFunctions[] = {"SUBSTRING", "TRIM",    "POSITION",
                                         "OVERLAY",   "DATEADD", "DATEDIFF"};

}  // namespace

// Called with SELECT already taken. The context pushed before the select list stays on the stack
// through the tail clauses, so WHERE, GROUP BY and the rest are read with the FROM tables in
// place. A UNION branch parsed from the tail pushes and pops its own context inside this one.
void TIbExParser::ParseSelect() {
  ENTER_RULE();
  // DISTINCT or ALL is accepted both before and after FIRST/SKIP, so either order reads.
  if (Kw("DISTINCT") || Kw("ALL")) Next();
  if (ServerOptions.SQLServerVersion >= st_FireBird_1x) {
    if (Kw("FIRST")) {
      Next();
      // FIRST and SKIP each take one factor: a number, a parameter or a parenthesized expression.
      ParseFactor();
    }
    if (Kw("SKIP")) {
      Next();
      ParseFactor();
    }
  }
  if (Kw("DISTINCT") || Kw("ALL")) Next();

  TSelectContext* ctx = PushContext();
  // The error count taken before the head decides below whether the pending entries are resolved
  // or dropped.
  const int errors = FErrorCount;
  ParseList(true);
  if (Kw("INTO")) ParseIntoList();
  ExpectKw("FROM");
  ParseFromList();
  // A context built from a broken head would attribute names to the wrong tables.
  if (FErrorCount == errors && !FAbort) {
    // Ready stops ParseFromItem from adding further tables. ResolvePending then matches the
    // context's pending entries against the Tables and Aliases that FROM has filled.
    ctx->Ready = true;
    ResolvePending(*ctx);
  } else {
    ctx->Pending.clear();
  }
  ParseSelectTail();
  PopContext();
}

// Reads trailing clauses in a loop, in any order and any number of times. It returns at the first
// token that starts none of them, and FAbort ends it at once.
void TIbExParser::ParseSelectTail() {
  for (;;) {
    if (FAbort) return;
    if (Kw("WHERE")) {
      Next();
      ParseExpr();
    } else if (Kw("GROUP")) {
      Next();
      ExpectKw("BY");
      ParseList(false);
    } else if (Kw("HAVING")) {
      Next();
      ParseExpr();
    } else if (Kw("PLAN")) {
      ParsePlan();
    } else if (Kw("UNION")) {
      Next();
      if (Kw("ALL") || Kw("DISTINCT")) Next();
      ExpectKw("SELECT");
      // The next branch is parsed while this SELECT's context is still pushed, underneath the
      // branch's own context.
      ParseSelect();
    } else if (Kw("ORDER")) {
      ParseOrderBy();
    } else if (Kw("ROWS")) {
      ParseRows();
    } else if (Kw("OFFSET")) {
      Next();
      ParseValueExpr();
      if (Kw("ROW") || Kw("ROWS")) Next();
    } else if (Kw("FETCH")) {
      Next();
      if (Kw("FIRST") || Kw("NEXT")) Next();
      // FETCH FIRST ROW ONLY has no count, so the count is read only when ROW or ROWS does not
      // follow at once.
      if (!Kw("ROW") && !Kw("ROWS")) ParseValueExpr();
      if (Kw("ROW") || Kw("ROWS")) Next();
      ExpectKw("ONLY");
    } else if (Kw("FOR")) {
      Next();
      ExpectKw("UPDATE");
      if (Kw("OF")) {
        Next();
        ParseList(false);
      }
    } else if (Kw("WITH")) {
      Next();
      // WITH TIES is read here as well as WITH LOCK. Any other word after WITH is reported without
      // being consumed.
      if (Kw("LOCK") || Kw("TIES")) {
        Next();
      } else if (Kw("CHECK")) {
        Next();
        ExpectKw("OPTION");
      } else {
        Error("Must be: WITH LOCK / WITH CHECK OPTION");
      }
    } else {
      return;
    }
  }
}

void TIbExParser::ParseOrderBy() {
  Next();
  ExpectKw("BY");
  ParseList(false);
}

// Reads ROWS m [TO n] [BY k] [PERCENT]. The first Next takes the ROWS word the caller saw.
void TIbExParser::ParseRows() {
  Next();
  ParseValueExpr();
  if (Kw("TO")) {
    Next();
    ParseValueExpr();
  }
  if (Kw("BY")) {
    Next();
    ParseValueExpr();
  }
  if (Kw("PERCENT")) Next();
}

void TIbExParser::ParsePlan() {
  Next();  // PLAN
  // One plan item: JOIN/SORT/MERGE ( items ), ( items ), or relation NATURAL/INDEX/ORDER.
  std::function<void()> item = [&]() {
    if (!EnterNesting()) return;
    NestingGuard guard(FDepth);
    // A JOIN, SORT, MERGE or HASH word applies to the one item that follows it, which is normally
    // the parenthesized list.
    if (Kw("JOIN") || Kw("SORT") || Kw("MERGE") || Kw("HASH")) {
      Next();
      item();
    } else if (Token == tkLParen) {
      Next();
      item();
      while (Token == tkComma && !FAbort) {
        Next();
        item();
      }
      ExpectAndNext(tkRParen);
    } else if (IsName()) {
      while (IsName()) Next();
      // The loop above skipped the relation name and its alias, if any, so NATURAL, INDEX or ORDER
      // must come next.
      if (Kw("NATURAL")) {
        Next();
      } else if (Kw("INDEX") || Kw("ORDER")) {
        // The indices a plan names hold the routine, trigger or view: the server refuses to
        // drop one while they name it.
        while (Kw("INDEX") || Kw("ORDER")) {
          if (Kw("ORDER")) {
            Next();
            // ORDER names one index, with no parentheses.
            LinkByName(CurrentObject, TakeName(), {ObjKind::Index});
          } else {
            Next();
            ExpectAndNext(tkLParen);
            // Example: INDEX (IX_A, IX_B) links the current object to IX_A and then to IX_B. A
            // missing comma ends the list, and the closing parenthesis is then expected.
            while (IsName()) {
              LinkByName(CurrentObject, TakeName(), {ObjKind::Index});
              if (Token != tkComma) break;
              Next();
            }
            ExpectAndNext(tkRParen);
          }
        }
      } else {
        Error("Invalid symbol in PLAN-expression: " + TokenName());
        // Error paths consume the token so the enclosing loops always move forward.
        Next();
      }
    } else {
      Error("Invalid symbol in PLAN-expression: " + TokenName());
      Next();
    }
  };
  item();
}

// Joins are read flatly. After the first item, each comma or join adds one more item, and the loop
// ends at the first other token.
void TIbExParser::ParseFromList() {
  ParseFromItem();
  for (;;) {
    if (FAbort) return;
    if (Token == tkComma) {
      Next();
      ParseFromItem();
    } else if (Kw("FULL") || Kw("INNER") || Kw("JOIN") || Kw("LEFT") || Kw("RIGHT") ||
               Kw("CROSS") || Kw("NATURAL")) {
      // Kw("JOIN") opens this branch, but the word itself is left for ExpectKw, which takes it
      // after the modifiers are skipped.
      while (Kw("FULL") || Kw("INNER") || Kw("LEFT") || Kw("RIGHT") || Kw("CROSS") || Kw("OUTER") ||
             Kw("NATURAL"))
        Next();
      ExpectKw("JOIN");
      ParseFromItem();
      // CROSS and NATURAL joins carry neither ON nor USING, so both clauses are optional.
      if (Kw("ON")) {
        Next();
        ParseExpr();
      } else if (Kw("USING")) {
        Next();
        ExpectAndNext(tkLParen);
        ParseList(false);
        ExpectAndNext(tkRParen);
      }
    } else {
      return;
    }
  }
}

void TIbExParser::ParseFromItem() {
  ENTER_RULE();
  // The innermost context is taken before any derived table pushes its own, so tables are added to
  // the SELECT this item belongs to.
  TSelectContext* ctx = Inner();
  if (Token == tkLParen) {
    Next();
    // A parenthesized SELECT is a derived table, and anything else in parentheses is a nested join
    // list. Both return before the recording below, so neither adds a name to this context.
    if (Kw("SELECT") || Kw("WITH")) {
      if (Kw("WITH")) ParseWith();
      ExpectKw("SELECT");
      ParseSelect();
      ExpectAndNext(tkRParen);
      if (Kw("AS")) Next();
      // kNotAlias keeps a following clause word such as ROWS or USING from being read as the
      // alias.
      if (IsName() && !InList(Ident, kNotAlias)) Next();
      if (Token == tkLParen) {  // column names of the derived table
        Next();
        while (IsName()) {
          Next();
          if (Token != tkComma) break;
          Next();
        }
        ExpectAndNext(tkRParen);
      }
    } else {
      ParseFromList();
      ExpectAndNext(tkRParen);
    }
    return;
  }
  if (!IsName()) {
    Expect(tkIdent);
    Next();
    return;
  }
  std::string t = TakeName();
  // PKG.PROC is linked to the package only. t is cleared, so the context records an empty table
  // name together with the alias.
  if (Token == tkDot) {  // a selectable packaged procedure
    Next();
    TakeColumnName();
    LinkPackage(t);
    t.clear();
  } else if (!IsCte(t)) {
    // A CTE name is not linked to the catalog, but it is still recorded in the context below.
    LinkByName(CurrentObject, t, {ObjKind::Table, ObjKind::View, 5});
  }
  if (Token == tkLParen) {  // arguments of a selectable procedure
    Next();
    if (Token != tkRParen) ParseList(false);
    ExpectAndNext(tkRParen);
  }
  std::string alias;
  if (Kw("AS")) {
    Next();
    if (IsName()) {
      alias = Ident;
      Next();
    } else {
      Expect(tkIdent);
    }
  } else if (IsName() && !InList(Ident, kNotAlias)) {
    alias = Ident;
    Next();
  }
  // A null context or one already Ready collects nothing from this item.
  if (ctx != nullptr && !ctx->Ready) {
    ctx->Tables.push_back(t);
    ctx->Aliases.push_back(alias);
  }
}

// Shared by select lists, GROUP BY, ORDER BY, INTO, VALUES and argument lists. AllowAlias is true
// only for select and RETURNING lists. Ordering suffixes are accepted after any item.
void TIbExParser::ParseList(bool AllowAlias) {
  for (;;) {
    if (FAbort) return;
    ParseExpr();
    if (AllowAlias) {
      if (Kw("AS")) {
        Next();
        if (IsName())
          Next();
        else
          Expect(tkIdent);
      } else if (IsName() && !InList(Ident, kNotAlias)) {
        Next();
      }
    }
    if (Kw("ASC") || Kw("ASCENDING") || Kw("DESC") || Kw("DESCENDING")) Next();
    if (Kw("NULLS")) {
      Next();
      if (Kw("FIRST") || Kw("LAST"))
        Next();
      else
        Error("Must be: NULLS FIRST / NULLS LAST (order by clause).");
    }
    if (Token != tkComma) return;
    Next();
  }
}

// Conditions joined by AND and OR are read left to right without precedence. Any number of NOTs
// may lead each one, and parenthesized conditions are reached through ParseFactor.
void TIbExParser::ParseExpr() {
  ENTER_RULE();
  for (;;) {
    while (Kw("NOT")) Next();
    ParseCondition();
    if (FAbort) return;
    if (Kw("AND") || Kw("OR")) {
      Next();
      continue;
    }
    return;
  }
}

// Used by EXISTS, SINGULAR, IN and ANY/SOME/ALL. Empty parentheses are accepted.
void TIbExParser::ParseSubqueryOrList() {
  ExpectAndNext(tkLParen);
  if (Kw("SELECT") || Kw("WITH")) {
    if (Kw("WITH")) ParseWith();
    ExpectKw("SELECT");
    ParseSelect();
  } else if (Token != tkRParen) {
    ParseList(false);
  }
  ExpectAndNext(tkRParen);
}

void TIbExParser::ParseCondition() {
  // Trigger action predicates stand alone as conditions.
  if (Kw("INSERTING") || Kw("UPDATING") || Kw("DELETING")) {
    Next();
    return;
  }
  if (Kw("EXISTS") || Kw("SINGULAR")) {
    Next();
    ParseSubqueryOrList();
    return;
  }
  ParseValueExpr();
  // A comparison reads its right side and returns. Without one, a predicate keyword may follow, or
  // nothing at all, leaving a bare value as the condition.
  switch (Token) {
    case tkEqual:
    case tkLess:
    case tkGreater:
    case tkLessEqual:
    case tkGreaterEqual:
    case tkNotEqual:
    case tkDoubleEqual:
      Next();
      if (Kw("ANY") || Kw("SOME") || Kw("ALL")) {
        Next();
        ParseSubqueryOrList();
      } else {
        ParseValueExpr();
      }
      return;
    default:
      break;
  }
  ParsePredicate();
}

void TIbExParser::ParsePredicate() {
  bool negated = false;
  // A NOT here is the infix NOT of NOT IN, NOT LIKE, NOT BETWEEN and the others.
  if (Kw("NOT")) {
    Next();
    negated = true;
  }
  if (Kw("BETWEEN")) {
    Next();
    ParseValueExpr();
    ExpectKw("AND");
    ParseValueExpr();
  } else if (Kw("CONTAINING")) {
    Next();
    ParseValueExpr();
  } else if (Kw("IN")) {
    Next();
    ParseSubqueryOrList();
  } else if (Kw("IS")) {
    Next();
    if (Kw("NOT")) Next();
    if (Kw("NULL") || Kw("TRUE") || Kw("FALSE") || Kw("UNKNOWN")) {
      Next();
    } else if (Kw("DISTINCT")) {
      Next();
      ExpectKw("FROM");
      ParseValueExpr();
    } else {
      // Any other word after IS is reported as a missing NULL.
      ExpectKw("NULL");
    }
  } else if (Kw("LIKE") || Kw("SIMILAR")) {
    if (Kw("SIMILAR")) {
      Next();
      ExpectKw("TO");
    } else {
      Next();
    }
    ParseValueExpr();
    if (Kw("ESCAPE")) {
      Next();
      ParseValueExpr();
    }
  } else if (Kw("STARTING")) {
    Next();
    if (Kw("WITH")) Next();
    ParseValueExpr();
  } else if (negated) {
    // Only a dangling NOT is an error; a value with no predicate word after it is already a whole
    // condition.
    Error("Must be: IS/IN/EXISTS/SINGULAR/LIKE/BETWEEN/STARTING/CONTAINING.");
  }
}

void TIbExParser::ParseValueExpr() {
  // Only one leading sign is taken here; further signs are taken by ParseFactor.
  if (Token == tkPlus || Token == tkMinus) Next();
  for (;;) {
    ParseTerm();
    if (FAbort) return;
    // Example: A + B || 'x' reads three terms, while * and / bind inside ParseTerm.
    if (Token == tkPlus || Token == tkMinus || Token == tkConcat) {
      Next();
      continue;
    }
    return;
  }
}

void TIbExParser::ParseTerm() {
  for (;;) {
    ParseFactor();
    if (FAbort) return;
    if (Token == tkStar || Token == tkSlash) {
      Next();
      continue;
    }
    return;
  }
}

// Expects the opening parenthesis, and the * form serves COUNT(*). Each argument is a full
// ParseExpr, so conditions are accepted as arguments. A following OVER reads the window.
void TIbExParser::ParseArguments() {
  ExpectAndNext(tkLParen);
  if (Kw("DISTINCT") || Kw("ALL")) Next();
  if (Token == tkStar) {
    Next();
  } else if (Token != tkRParen) {
    for (;;) {
      ParseExpr();
      if (Token != tkComma || FAbort) break;
      Next();
    }
  }
  ExpectAndNext(tkRParen);
  if (Kw("OVER")) ParseWindow();
}

void TIbExParser::ParseFactor() {
  // ENTER_RULE bounds recursion for the nested factors, parentheses and subqueries reached from
  // here.
  ENTER_RULE();
  switch (Token) {
    case tkInteger:
    case tkFloat:
    case tkString:
      Next();
      break;
    // An introducer or a sign applies to the factor after it and returns directly, so COLLATE is
    // checked by the inner call instead.
    case tkCharSetIntroducer:
    case tkPlus:
    case tkMinus:
      Next();
      ParseFactor();
      return;
    case tkColon:
      Next();
      // :NEW.X and :OLD.X go to ParseNewOld. Any other :name is taken with TakeName and links
      // nothing here.
      if (Token == tkIdent) {
        std::string n = TakeName();
        if ((n == "NEW" || n == "OLD") && Token == tkDot) ParseNewOld();
      } else {
        Expect(tkIdent);
        Next();
      }
      break;
    case tkStar:
      // MarkRef runs while the star is still the current token. A bare * is resolved with an empty
      // table name.
      MarkRef();
      Next();
      ResolveName(CurrentObject, "", "*");
      break;
    case tkLParen:
      Next();
      if (Kw("SELECT") || Kw("WITH")) {
        if (Kw("WITH")) ParseWith();
        ExpectKw("SELECT");
        ParseSelect();
      } else {
        ParseExpr();
        // A parenthesized comma list is read as a row of values, e.g. (A, B).
        while (Token == tkComma && !FAbort) {  // a row of values
          Next();
          ParseExpr();
        }
      }
      ExpectAndNext(tkRParen);
      break;
    case tkIdent:
      ParseNameFactor();
      break;
    default:
      // Non-keyword tokens that reach here, such as punctuation, cannot start a factor.
      if (Token < tkFirstKeyword) {
        Error("Invalid factor in expression (" + TokenName() + ")");
        Next();
        return;
      }
      if (Kw("NULL") || Kw("USER") || Kw("GDSCODE") || Kw("SQLCODE") || Kw("RDB$DB_KEY") ||
          Kw("CURRENT_DATE") || Kw("VALUE")) {
        Next();
      } else if (Kw("CURRENT_TIME") || Kw("CURRENT_TIMESTAMP")) {
        Next();
        // An optional precision in parentheses, e.g. CURRENT_TIMESTAMP(3).
        if (Token == tkLParen) {
          Next();
          ExpectAndNext(tkInteger);
          ExpectAndNext(tkRParen);
        }
      } else if (Kw("DATE") || Kw("TIME") || Kw("TIMESTAMP")) {
        Next();  // typed literal: DATE '2001-01-01'
        ExpectAndNext(tkString);
      } else if (Kw("CAST")) {
        Next();
        ExpectAndNext(tkLParen);
        ParseExpr();
        ExpectKw("AS");
        // ParseDataType writes into ScratchField, so a CAST also sets its DomainName and its size.
        ParseDataType();
        ExpectAndNext(tkRParen);
      } else if (Kw("GEN_ID")) {
        Next();
        ExpectAndNext(tkLParen);
        // In GEN_ID(g, step), the generator name is the first argument and is linked, and the step
        // is any expression.
        LinkByName(CurrentObject, TakeName(), {14});
        ExpectAndNext(tkComma);
        ParseExpr();
        ExpectAndNext(tkRParen);
      } else if (Kw("UPPER") || Kw("LEFT") || Kw("RIGHT")) {
        Next();
        ParseArguments();
      } else if (Kw("AVG") || Kw("COUNT") || Kw("MAX") || Kw("MIN") || Kw("SUM")) {
        Next();
        ParseArguments();
      } else if (Kw("POSITION")) {
        Next();
        ExpectAndNext(tkLParen);
        ParseValueExpr();
        // Both POSITION(a IN b) and POSITION(a, b [, start]) are read.
        if (Kw("IN") || Token == tkComma) Next();
        ParseValueExpr();
        if (Token == tkComma) {
          Next();
          ParseValueExpr();
        }
        ExpectAndNext(tkRParen);
      } else if (Kw("EXTRACT")) {
        Next();
        ExpectAndNext(tkLParen);
        // The part must be a word in kDateParts and must come as an identifier or keyword token.
        if (InList(Ident, kDateParts) && (Token == tkIdent || Token >= tkFirstKeyword))
          Next();
        else
          Error("Invalid <part> in EXTRACT(part FROM value) function.");
        ExpectKw("FROM");
        ParseValueExpr();
        ExpectAndNext(tkRParen);
      } else if (Kw("CASE")) {
        Next();
        // A value right after CASE makes a simple CASE. Otherwise WHEN follows at once and each
        // WHEN holds a condition.
        if (!Kw("WHEN")) ParseValueExpr();
        while (Kw("WHEN") && !FAbort) {
          Next();
          ParseExpr();
          ExpectKw("THEN");
          ParseExpr();
        }
        if (Kw("ELSE")) {
          Next();
          ParseExpr();
        }
        ExpectKw("END");
      } else if (Kw("DISTINCT")) {
        Next();
        ParseFactor();
        return;
      } else {
        Error("Invalid factor in expression (" + TokenName() + ")");
        Next();
        return;
      }
      break;
  }
  // COLLATE may follow any factor that reaches the end of the switch.
  if (Kw("COLLATE")) {
    Next();
    if (IsName())
      Next();
    else
      Expect(tkIdent);
  }
}

// Reads an argument list whose grammar uses words. Separator tokens are skipped and everything
// else is read as a value expression until Close. When ParseValueExpr takes nothing, Next skips
// one token so the loop never stalls. EOF ends the loop and ExpectAndNext reports the missing
// Close. Example: SUBSTRING(S FROM 2 FOR 3) reads S, 2 and 3.
void TIbExParser::ParseLooseList(std::uint8_t Close, const std::function<bool()>& Separator) {
  while (Token != Close && Token != tkEOF && !FAbort) {
    if (Separator()) {
      Next();
      continue;
    }
    const std::int32_t before = Position;
    ParseValueExpr();
    if (Position == before) Next();
  }
  ExpectAndNext(Close);
}

void TIbExParser::ParseFunctionCall(const std::string& Name) {
  // Names of sub-routines declared in this body link nothing.
  if (!IsRoutine(Name)) {
    // A stored function of that name is the one called; else an external function.
    if (TDbObj* f = Objs != nullptr ? Objs->FindFunction(Name) : nullptr)
      LinkDepend(CurrentObject, f, "");
    else
      LinkByName(CurrentObject, Name, {ObjKind::ExtFunction});
  }
  ParseArguments();
}

void TIbExParser::ParseNameFactor() {
  // A quoted identifier skips every special word below, so NEW or USER in quotes is resolved like
  // any other name.
  const bool plain = !FQuoted;
  if (plain && (Ident == "NEW" || Ident == "OLD")) {
    std::string n = TakeName();
    if (Token == tkDot) {
      ParseNewOld();
      return;
    }
    // NEW or OLD with no dot after it is resolved as an ordinary name.
    ResolveName(CurrentObject, "", n);
    return;
  }
  if (plain && InList(Ident, kContextWords)) {
    Next();
    return;
  }
  if (plain && Ident == "NEXT") {  // NEXT VALUE FOR g
    Next();
    ExpectKw("VALUE");
    ExpectKw("FOR");
    // NEXT VALUE FOR g links generator g and reads no arguments.
    LinkByName(CurrentObject, TakeName(), {ObjKind::Generator});
    return;
  }
  if (plain && InList(Ident, kWordArgFunctions)) {
    Next();
    ExpectAndNext(tkLParen);
    // Example: DATEADD(1 DAY TO D) skips DAY and TO and reads 1 and D as values.
    ParseLooseList(tkRParen, [this] {
      return Token == tkComma || Kw("FROM") || Kw("FOR") || Kw("TO") || Kw("IN") || Kw("PLACING") ||
             Kw("LEADING") || Kw("TRAILING") || Kw("BOTH") || InList(Ident, kDateParts);
    });
    return;
  }
  std::string n = TakeName();
  // The position of the first name is kept, so a package or star link is reported there even after
  // more tokens have been taken.
  const std::int32_t line = RefLine, column = RefColumn;
  if (Token == tkLParen) {
    ParseFunctionCall(n);
    return;
  }
  if (Token == tkDot) {
    Next();
    if (Token != tkStar && !Kw("RDB$DB_KEY")) {
      // Tries X.Y( as a packaged function. If no parenthesis follows, the state is restored and Y
      // is read again below as a column.
      const TTokenizerState after = SaveState();
      std::string c = TakeColumnName();
      if (Token == tkLParen) {  // a packaged function
        RefLine = line;
        RefColumn = column;
        LinkPackage(n);
        ParseArguments();
        return;
      }
      RestoreState(after);
    }
    if (Token == tkStar) {
      Next();
      RefLine = line;
      RefColumn = column;
      // Example: T.* passes T as the table or alias and * as the column.
      ResolveName(CurrentObject, n, "*");
    } else if (Kw("RDB$DB_KEY")) {
      Next();
    } else {
      std::string c = TakeColumnName();
      ResolveName(CurrentObject, n, c);
    }
  } else {
    ResolveName(CurrentObject, "", n);
  }
  // Array element access: in a[1, 2:5], the commas and colons between the index expressions are
  // skipped.
  if (Token == tkLBracket) {  // array subscripts
    Next();
    ParseLooseList(tkRBracket, [this] { return Token == tkComma || Token == tkColon; });
  }
}

void TIbExParser::ParseDataType() {
  // For TYPE OF name or TYPE OF COLUMN rel.col, the first name is stored as DomainName, and a
  // second, dotted name is read and dropped.
  if (Kw("TYPE")) {  // TYPE OF [COLUMN] name[.column]
    Next();
    ExpectKw("OF");
    if (Kw("COLUMN")) Next();
    ScratchField->DomainName = TakeName();
    if (Token == tkDot) {
      Next();
      TakeName();
    }
    return;
  }
  // A token that is neither an identifier nor a keyword is reported and left in place.
  if (Token != tkIdent && Token < tkFirstKeyword) {
    Error("Missing: data type (" + TokenName() + ")");
    return;
  }
  const std::string word = orbelo_text::UpperAscii(Ident);
  Next();
  // DomainName is cleared only after the word is read, and set again below if the word is not a
  // built-in type. Example: VARCHAR(10) leaves it empty, while my_dom stores MY_DOM in upper case.
  ScratchField->DomainName.clear();
  if (word == "DOUBLE") {
    ExpectKw("PRECISION");
  } else if (word == "NATIONAL") {
    if (Kw("CHAR") || Kw("CHARACTER")) Next();
    if (Kw("VARYING")) Next();
  } else if (word == "CHAR" || word == "CHARACTER" || word == "NCHAR") {
    if (Kw("VARYING")) Next();
  } else if (!InList(word, kTypeWords)) {
    ScratchField->DomainName = word;  // a domain-typed variable
  }
  int precision = 0, scale = 0;
  // Size, character set, sub-type, segment size, collation, NOT NULL and array bounds may follow
  // in any order, and the first other token ends the type.
  for (;;) {
    if (FAbort) return;
    if (Token == tkLParen) {
      ReadSize(precision, scale);
      ScratchField->Precision = precision;
      ScratchField->Scale = scale;
    } else if (Kw("CHARACTER")) {
      Next();
      ExpectKw("SET");
      TakeName();
    } else if (Kw("SUB_TYPE")) {
      Next();
      if (Token == tkMinus) Next();
      // SUB_TYPE takes one token, a name or a number, with an optional minus before it.
      Next();
    } else if (Kw("SEGMENT")) {
      Next();
      ExpectKw("SIZE");
      ExpectAndNext(tkInteger);
    } else if (Kw("COLLATE")) {
      Next();
      TakeName();
    } else if (Kw("NOT")) {
      Next();
      ExpectKw("NULL");
    } else if (Token == tkLBracket) {
      while (Token != tkRBracket && Token != tkEOF) Next();
      ExpectAndNext(tkRBracket);
    } else {
      return;
    }
  }
}
