// Dependency analysis of source bodies: a recursive-descent reader of procedure, trigger and
// view bodies, computed columns, expression indices and check constraints that records every
// object a body refers to with AddDependency. It builds no statement and changes no object
// except through AddDependency; LinkAll, after all bodies, also sets grant kinds and removes
// indices that repeat a constraint (the model's LinkAll does the work).
//
// Errors never throw: a syntax error is recorded in Messages (type 2) with the object, line and
// column, prefixed by the object ("Procedure P_X: ..."); only the first error of the pass goes
// to DoError (OnErrorMessage, else the message-box hook). Parsing goes on after an error, and
// one broken body never stops the analysis of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/parse/ib_parser.h"

class TDbObj;
class TFldData;
class TObjs;

// Everything the tokenizer needs to go back to a token and read it again.
struct TTokenizerState {
  std::int32_t Line = 1, Column = 1, Position = 1;
  char Ch = '\0';
  bool Ended = true;
  std::uint8_t Token = 0;
  std::int32_t TokenStart = 0, TokenLine = 0, TokenColumn = 0;
  std::string Ident, StrValue;
  std::int32_t IntValue = 0;
  double FloatValue = 0;
  char QuoteChar = '\0';
};

// A column reference met before its statement's FROM list was complete.
struct TPendingName {
  std::string Qualifier, Name;
  std::int32_t Line = -1, Column = -1;
};

// Name scope of one statement being parsed: its FROM items (or DML target) in order.
class TSelectContext {
 public:
  std::vector<std::string> Tables;   // names of the FROM items, in order
  std::vector<std::string> Aliases;  // same order; empty string = no alias
  bool Ready = false;                // Tables is complete; names are resolved against it
  // References of the select list and join conditions, resolved once the FROM list is read,
  // so every select head is read only once.
  std::vector<TPendingName> Pending;
};

class TIbExParser : public TIbParser {
 public:
  // ShowProgress on, no local names, no contexts.
  explicit TIbExParser(TObjs* AObjs);
  ~TIbExParser() override;
  const char* ClassName() const override { return "TIbExParser"; }

  std::unique_ptr<TFldData> ScratchField;  // receives the data type of declared variables
  std::vector<std::string> LocalNames;     // variables and cursors of the current body
  std::vector<std::unique_ptr<TSelectContext>> Contexts;  // innermost last
  TDbObj* CurrentObject = nullptr;  // object being parsed; nil between objects
  // Catalog reading: a body that cannot be read gives one positioned warning (log line and
  // a type-1 message) and the rest of that body is skipped; no error is raised.
  bool ErrorsAsWarnings = false;

  // Parses Trim(Obj->BodySQL) and records its dependencies. Accepts procedures, triggers,
  // views, indices, columns and check constraints; anything else gives the error "Body parsing
  // for DB-Obj: (<class>) not implemented." and is skipped. An empty body does nothing.
  void AnalyzeBody(TDbObj* Obj);
  // AnalyzeBody for every body of the collection, in list order: procedures, triggers, views,
  // indices with an expression, computed table columns, check constraints with a source.
  void AnalyzeAllBodies();
  // The kind-dependent start rule on the text already loaded (current token = first token of
  // the body). Stops after the body, so a script reader may go on with its terminator.
  void ParseObjectBody(TDbObj* Obj);
  // Resolves a column (or "*") reference against the open contexts and records it; a plain
  // name outside any statement scope may be a generator. Qualifier may be empty. A reference
  // inside a statement whose FROM list is still being read waits for that list.
  void ResolveName(TDbObj* Obj, const std::string& Qualifier, const std::string& Name);

  // Asks every running reader to stop (safe from a signal handler): the body being read
  // ends with the error "Body reading interrupted." and the remaining bodies are skipped.
  static void RequestStop();
  // Clears a stop request (before a new run).
  static void ClearStop();
  static bool StopRequested();
  // The model's LinkAll on the collection, its index removals logged (positions -1).
  void LinkAll() override;
  // Prefixed by the current object; recorded with the object and position.
  void Error(const std::string& Text) override;
  // Notes whether the token just read is a double-quoted identifier (never a keyword).
  void ReadToken() override;

  // Records Obj -> Target (FieldName: a column of Target) at the position of the reference.
  // Nothing when either is nil or they are the same object. A view reading a table column also
  // depends on the domains typing that table's columns.
  void LinkDepend(TDbObj* Obj, TDbObj* Target, const std::string& FieldName);
  // Links Obj to the first object named Name among the kinds in Kinds (catalog object types
  // 0 table, 1 view, 2 trigger, 5 procedure, 7 exception, 10 index, 14 generator, 15 external
  // function, and the Kind codes 100, 101, 103, 104, 107, 109). Names beginning "RDB$" are
  // ignored. Obj nil gives an error.
  void LinkByName(TDbObj* Obj, const std::string& Name, std::initializer_list<int> Kinds);

  // Position recorded with the next link: the first character of the name referred to.
  std::int32_t RefLine = -1;
  std::int32_t RefColumn = -1;

 private:
  // Tokenizer helpers.
  // Current token is this word (keyword or plain identifier); the first letter inline.
  [[gnu::always_inline]] bool Kw(const char* Word) const {
    return orbelo_text::UpperAscii(Ident[0]) == orbelo_text::UpperAscii(Word[0]) && KwTail(Word);
  }
  bool KwTail(const char* Word) const;
  bool IsName() const;              // an identifier usable as a name
  std::string TakeName();           // current name; remembers its position; advances
  std::string TakeColumnName();     // TakeName, also accepting a keyword (after "." or SET)
  void MarkRef();                   // remembers the current token's position
  void Next() { NextToken(); }
  // Error "Missing: WORD (<current>)" unless Kw(Word); advances either way.
  void ExpectKw(const char* Word);
  bool TokenIsQuoted() const;  // the current identifier was written in double quotes
  TTokenizerState SaveState() const;
  void RestoreState(const TTokenizerState& S);
  // ";" ends the statement; otherwise an error (unless the statement already had one) and the
  // tokens up to the next ";" are skipped.
  void EndStatement(int ErrorsAtStart);
  // False (and the rest of the body skipped) once the rules nest deeper than the stack allows
  // or a stop was requested.
  bool EnterNesting();
  // Resolution against the ready contexts only; false when nothing was found.
  bool ResolveReady(TDbObj* Obj, const std::string& Qualifier, const std::string& Name);
  // Resolves the references a context collected while its FROM list was read.
  void ResolvePending(TSelectContext& Ctx);

  // Grammar.
  void ParseDeclarations();
  void ParseBlock();
  void ParseStatement();
  void ParseAssignment(const std::string& First);
  void ParseSelect();
  void ParseSelectTail();
  void ParseFromList();
  void ParseFromItem();
  void ParseList(bool AllowAlias);
  void ParseIntoList();
  void ParseExpr();
  void ParseCondition();
  void ParsePredicate();
  void ParseValueExpr();
  void ParseTerm();
  void ParseFactor();
  void ParseNameFactor();
  // The arguments of a call of Name (at "("), linked to the stored or external function.
  void ParseFunctionCall(const std::string& Name);
  void ParseSubqueryOrList();
  void ParseArguments();
  // Value expressions up to Close (consumed), skipping the tokens Separator accepts.
  void ParseLooseList(std::uint8_t Close, const std::function<bool()>& Separator);
  void ParseDataType();
  void ParsePlan();
  void ParseRows();
  void ParseOrderBy();
  void ParseDmlTail();
  void ParseReturning();
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseExecute();
  // After a FOR or WHEN head: DO and its statement; a failed head without DO ends the statement.
  void ParseDoStatement(int ErrorsAtStart);
  void ParseWhen();
  void ParseSet();
  void ParseFor();
  void ParseNewOld();  // after NEW or OLD, at the "."
  void ParseWith();    // WITH [RECURSIVE] name [(columns)] AS (select), ... (before SELECT)
  void ParseMerge();
  void ParseWindow();  // after OVER
  // DECLARE FUNCTION / DECLARE PROCEDURE inside a body, and the routines of a package body:
  // at the name. HasBody: AS and a body follow (false for a forward declaration).
  void ParseSubRoutine(bool IsFunction);
  void ParseParamList();  // ( name type [= default], ... )
  void ParsePackageBody();

  TSelectContext* PushContext();
  void PopContext();
  // A ready context holding only the statement's target table (or the body's own table).
  void PushTarget(const std::string& Table, const std::string& Alias);
  // The table or view a DML statement writes, linked, and its optional alias.
  std::string TakeDmlTarget(std::string& Alias);
  TSelectContext* Inner() const { return Contexts.empty() ? nullptr : Contexts.back().get(); }
  TDbObj* FindRelation(const std::string& Name) const;  // table, else view, else procedure
  TDbObj* TriggerRelation() const;
  bool IsLocal(const std::string& Name) const;
  bool IsCte(const std::string& Name) const;
  bool IsRoutine(const std::string& Name) const;  // a sub-routine of the body
  void LinkPackage(const std::string& Name);        // a call into a package
  std::string ErrorPrefix() const;

  int FDepth = 0;           // nesting of the grammar rules being run
  const char* FStackBase = nullptr;  // stack address where the current body began
  std::size_t FStackBudget = 0;      // bytes of stack the rules may use
  std::vector<std::string> FCteNames;  // names of common table expressions: not objects
  std::vector<std::string> FRoutines;  // sub-routines of the body: not objects
  bool FAbort = false;      // the current body nests too deeply: skip the rest of it
  int FErrorCount = 0;      // errors recorded so far in the pass
  bool FWholeText = false;  // the body is the whole text: nothing may follow it
};
