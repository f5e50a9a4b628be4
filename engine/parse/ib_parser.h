// Firebird token rules on top of the SQL tokenizer (the reserved words of the
// configured server version, double-quoted identifiers in dialect 3, character-set introducers
// such as _WIN1252) and the DDL statement parser that reads a script into a collection.
//
// Statement reading never throws: a syntax error goes through Error() (recorded in Messages
// with script name, line and column; only the first one reaches OnErrorMessage) and reading
// goes on. Every object read is filed with AddParsedObject: a second object of the same kind and
// name is dropped, the first stays. CREATE OR ALTER, RECREATE and ALTER replace or change the
// object already read; DROP removes it, so a script describes the state it leaves behind.
#pragma once

#include <bitset>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/model/db_options.h"
#include "engine/model/db_obj.h"
#include "engine/parse/parser.h"

class TFldData;
class TDmnData;
class TTblData;
class TPrcData;
class TGnrData;
class TCtrData;


class TIbParser : public TCustomSQLParser {
 public:
  // ParserMode 1, keyword table loaded, dialect 1.
  explicit TIbParser(TObjs* AObjs);
  const char* ClassName() const override { return "TIbParser"; }

  TIBServerOptions ServerOptions;  // server version and SQL dialect of the text
  int InitialDialect = 1;          // the dialect a text is read in until SET SQL DIALECT

  // Table and column being read; while both are set, positions name them.
  std::string PositionTable;
  std::string PositionColumn;
  bool AutoDDL = true;                  // value of the last SET AUTODDL
  TStatement* LastStatement = nullptr;  // what the last OnStatement handed back

  // "_" + identifier gives code 44; in dialect 3 a non-empty "..." string is an identifier.
  void ReadToken() override;
  // The whole token step in one piece (blanks, comments, terminator, words, keywords) with
  // the same result as the chain of token readers; a class deriving from this one or from
  // TIbExParser goes through that chain, so its overrides are heard.
  void NextToken() override;
  void InitResWords() override;
  // tkIdent also for keywords the configured server version does not reserve.
  std::uint8_t GetKeywordToken() override;
  // Adds " Table:" t " Field:" c " " while a table column is being read.
  std::string GetPositionText() const override;
  // Text in double quotes when the dialect is 3 and it needs quoting.
  std::string QuoteIdent(const std::string& Text) const override;
  // InitialDialect before parsing; afterwards the server options (version, dialect, character set)
  // go into the collection's.
  void Parse(const std::vector<std::string>& Lines, TObjs* AObjs) override;
  // The statement loop: every statement of the text, each reported through OnStatement.
  void ParseAll() override;
  // Records a statement report and remembers the statement handed back in LastStatement.
  void DoStatement(std::uint8_t StmtKind, const std::string& ObjName, TStatement*& Statement,
                   const std::string& ParentName, std::uint8_t Action,
                   std::uint8_t ObjType) override;

  // Reads the body of Obj from the current token and returns it as written (blanks trimmed):
  // a procedure's after AS, a trigger's from AS, a view's select up to the terminator, a
  // computed column's or check's parenthesized expression. Linear in the text: the extent is
  // found from the tokens (BEGIN/END nesting when the terminator is ";"), never by the body
  // grammar. A following ";" after a body read under ";" becomes the terminator token.
  virtual std::string ReadBody(TDbObj* Obj);
  // The default value as written (literal, signed number, introducer and string, context
  // variable, parenthesized expression); the token after it becomes current.
  virtual std::string ReadDefaultValue(TDbObj* Obj);

  void ReadDatabaseDecl(bool Create);
  void ReadTypeDef(TFldData* Field, TDmnData* Domain);
  void ReadCharLength(TFldData* Field);
  void ReadColumnAttributes(TFldData* Field, bool IsDomain);
  // A column or parameter: name, type and attributes. Table may be nil.
  std::unique_ptr<TFldData> ReadColumn(TTblData* Table);
  // "(" names ")" into List as name-only fields.
  void ReadNameList(TColumnList& List);
  void ReadNameList(std::vector<std::string>& List);
  // "(in, ...)" and "RETURNS (out, ...)" of a procedure, or "(in, ...) RETURNS type
  // [DETERMINISTIC]" of a function, as the catalog reading shows them.
  void ReadParams(TPrcData* Procedure, bool Function);
  // A parameter's own attributes as the catalog keeps them.
  void NormalizeParam(TFldData* Param);
  // Reads one constraint clause (CHECK, FOREIGN KEY, REFERENCES, PRIMARY KEY, UNIQUE) into C
  // (a new one when nil) and files it. Report: the clause is the statement's own.
  void ReadConstraint(std::unique_ptr<TCtrData> C, TFldData* Column,
                      const std::string& TableName, TTblData* Table, bool Report);
  void ReadNamedConstraint(TFldData* Column, TTblData* Table, const std::string& TableName,
                           bool Report);
  void ReadForeignKey(TTblData* Table, TCtrData* C);
  void ReadUsingIndex(TCtrData* C);

  // Column names of a view's select without a column list (aliases, else column names); empty
  // when an item has no name of its own (an expression without alias, a star).
  std::vector<std::string> SelectListNames(const std::string& Select) const;

  // SplitFileNames: one name, or several each in double quotes separated by blanks.
  static void SplitFileNames(const std::string& Text, std::vector<std::string>& List);

 protected:
  // Current token is this word: a keyword, or an identifier not written in double quotes.
  // Word is in upper case; most questions are answered by the first letter, inline.
  [[gnu::always_inline]] bool Is(const char* Word) const {
    return orbelo_text::UpperAscii(Ident[0]) == Word[0] && IsWordTail(Word);
  }
  bool IsWordTail(const char* Word) const;
  bool IsQuotedIdent() const;
  // An object or column name: an identifier, or any word where only a name can stand.
  bool IsNameToken() const;
  // The current name (error "Missing: <Ident>" otherwise); advances.
  std::string TakeName();
  // Error "Must be: WORD" unless Is(Word); advances either way.
  void ExpectIs(const char* Word);
  // Ends a statement: the terminator is expected and consumed.
  void EndStatement();
  // Skips to the terminator (consumed) and returns nothing; bodies in BEGIN ... END are
  // stepped over when the terminator is ";".
  void SkipToTerminator();
  // Tokens of a parenthesized text from "(" to its ")" (consumed); the source text returned.
  std::string ReadParenthesizedTokens();
  std::string SourceText(std::int32_t From, std::int32_t To) const;

  bool FQuoted = false;  // the current identifier was written in double quotes

 private:
  // An identifier or keyword at the current letter: Ident and Token set, the word consumed.
  void ReadWordFast();
  std::int8_t FFastTokens = -1;  // NextToken may take the one-piece step; -1 not yet known
  // Keyword codes reserved in the server version FReservedFor (-1: not filled yet).
  std::bitset<256> FReserved;
  int FReservedFor = -1;
  void ReadCreate();
  void ReadAlter();
  void ReadDrop();
  void ReadSet();
  void ReadGrant();
  void ReadRevoke();
  void ReadDescribe();
  void ReadComment();
  void ReadTable(bool GlobalTemporary, bool Replace);
  void ReadTableElement(TTblData* Table);
  void ReadAlterTable();
  void ReadAlterColumn(TTblData* Table);
  void ReadIndex();
  void ReadAlterIndex();
  void ReadDomain();
  void ReadAlterDomain();
  void ReadException(bool Replace);
  void ReadGenerator(bool Replace);
  // CREATE [OR ALTER] or ALTER MAPPING (a local one) after its MAPPING word.
  void ReadMapping(std::uint8_t Action);
  // START WITH, RESTART WITH and INCREMENT [BY] of CREATE or ALTER SEQUENCE, up to the terminator.
  void ReadSequenceValues(TGnrData& G);
  void ReadProcedure(bool Alter, bool Replace, bool Function = false);
  void ReadTrigger(bool Alter, bool Replace);
  // The events after BEFORE / AFTER of a DDL trigger: its RDB$TRIGGER_TYPE. Unknown gets the
  // first event the model has no bit for.
  std::int64_t ReadDdlTriggerEvents(bool After, std::string& Unknown);
  void ReadView(bool Replace);
  void ReadExtFunction();
  void ReadDataStatement(std::uint8_t Action);
  void ReadSystemDescription(const std::string& SysTable);
  // A statement of a kind the collection cannot hold: logged as a warning and skipped. Item,
  // when given ("function F"), joins the collection's Uncarried list, so that a comparison
  // that meets it cannot say the two sides match.
  void SkipUnsupported(const std::string& What, const std::string& Item = "");
  // The report of a CREATE statement for Obj, Obj filed in the collection, the statement ended.
  void AddCreatedObject(std::unique_ptr<TDbObj> Obj, std::uint8_t ObjType);
  void NoteUncarried(const std::string& Item);
  // DECLARE FILTER, after the word FILTER; an unknown sub-type name is noted as uncarried.
  void ReadFilter();
  // CREATE COLLATION, after the word COLLATION.
  void ReadCollation();
  // CREATE [OR ALTER | RE]CREATE PACKAGE [BODY], after the word PACKAGE; a body goes onto the
  // header read before.
  void ReadPackage(bool Replace);
  // Removes the object of Kind and Name from the collection; true when one was there.
  bool RemoveObject(int Kind, const std::string& Name);
  // Type fields of a domain-typed field from its domain, as the catalog shows them.
  void ApplyDomainType(TFldData* Field);
  // Character set and collation as the catalog reading keeps them (defaults cleared).
  void NormalizeCharSet(TFldData* Field);
  void FinishField(TFldData* Field);
  // Gives a character field of its own type without COLLATE the default collation its set has
  // at this point of the script, which the server stores with it.
  void ImplyCollation(TFldData* Field);
  const std::string& DBCharSet() const;

  // A dropped or re-created table takes its constraints, indices and triggers along.
  void DropTableParts(const std::string& Table);

  // The primary key read for a table, found again by its key in the constraint list.
  TCtrData* PrimaryKeyOf(const std::string& Table);
  std::unordered_map<std::string, std::string> FPrimaryKeys;  // table -> constraint key

  std::uint8_t FClauseType = 0;   // object type of the last constraint clause read
  std::string FClauseName;        // its name (empty when unnamed)
  bool FExplicitCharSet = false;  // the type being read named its character set
  bool FInParams = false;         // reading procedure parameters
  bool FInCreateTable = false;    // reading the element list of CREATE TABLE
};
