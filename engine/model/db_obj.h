// Base class of every schema object, the dependency record and the grant fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/obj_list.h"
#include "engine/model/sparse_text.h"
#include "engine/model/types.h"

class TObjs;
class TDependObj;
class TCustomSQLExec;
class TStatement;
class TIBServerOptions;

using TDependList = TNamedList<TDependObj>;

class TDbObj {
 public:
  explicit TDbObj(TObjs* AObjs);
  virtual ~TDbObj();
  TDbObj(const TDbObj&) = delete;
  TDbObj& operator=(const TDbObj&) = delete;

  // Object of the same full name in the other structure of a comparison; cleared both ways
  // when either object is destroyed.
  TDbObj* Counterpart = nullptr;
  TObjs* Objs = nullptr;    // owning collection; may be nil
  TSparseText Description;  // empty = none
  TDependList UsedBy;       // dependents, keyed by their names; owned
  TDependList DependsOn;    // prerequisites, keyed by their names; owned
  TSparseText SourceSQL;    // create text snapshot taken before a comparison
  TSparseText CurrentSQL;   // create text the target has while the script progresses
  TSparseText BodySQL;      // body as the target currently has it; computed expression
  std::string Name;
  std::string AltName;  // shown when Name is empty (unnamed constraints)
  TSparseText Owner;
  TSparseText Schema;
  std::int32_t Kind = ObjKind::Plain;
  bool Exists = true;  // present in the target as the script stands so far
  bool QuotedIdentifier = false;
  bool AnsiNulls = false;

  void SetName(const std::string& Text);
  const std::string& GetName() const { return Name; }
  void SetDescription(const std::string& Text) { Description = Text; }
  void SetBodySQL(const std::string& Text) { BodySQL = Text; }
  TDatabaseType GetDatabaseType() const;         // dbAbstract without a collection
  TCmpObjSetType GetCompareObjects() const;      // all kinds without a collection
  TCustomSQLExec* GetSQLExec() const;            // nil without a collection
  TIBServerOptions* GetIBServerOptions() const;  // nil without a collection
  TUpdateDescriptionType GetUpdateDescriptionMode() const;
  // Some pending prerequisite stands for another object that does not exist.
  bool HasMissingPrerequisite() const;

  // Statement object type of this object (Kind mapped; constraints by their type).
  int GetObjType(bool Creating = false) const;
  // Object type for description statements: a procedure parameter gives 11.
  int GetDescriptionObjType() const;
  // Statement name: Name, or AltName when Name is empty.
  std::string GetStatementName() const;
  // Adds a statement to the collection's executor; nil when there is none or it refused.
  TStatement* AddStatement(const std::string& Text, int StmtKind, const std::string& Terminator,
                           const std::string& ParentName, int Action, int ObjType,
                           const std::string& ObjName) const;
  // Adds a description statement for Obj through the collection's executor.
  void AddDescription(TDbObj* Obj) const;
  // String literal: single quotes, inner quotes doubled.
  std::string QuoteString(const std::string& Text) const;

  // --- the object contract, in this order ---
  virtual bool GetExists() const;              // 1
  virtual void SetExists(bool Value);          // 2: this object and its counterpart
  virtual std::string GetDisplayName() const;  // 3
  virtual std::string GetCreateSQL() const;    // 4
  virtual std::string GetCreateSQL2() const;   // 5
  virtual void DoCreate();                     // 6
  virtual void DoDrop();                       // 7
  virtual void DropDependents();               // 8
  virtual void AfterDrop();                    // 9
  virtual void CreatePrerequisites();          // 10
  virtual void AfterCreate();                  // 11
  virtual std::string GetRecreateSQL() const;  // 12
  virtual std::string GetDropSQL() const;      // 13
  virtual std::string GetAlterSQL() const;     // 14
  virtual std::string GetSourceSQL() const;    // 15
  virtual std::string MakeComment(const std::string& Text) const;  // 16
  virtual std::string QuoteName(const std::string& Text) const;    // 17
  virtual std::string GetDescriptionSQL() const;                   // 18
  virtual std::string GetFullName() const;                         // 19

  // --- kind-specific hooks the base algorithms need; kinds override them ---
  virtual const char* ClassName() const { return "TDbObj"; }
  // Columns of a table or view; nil for other kinds.
  virtual TColumnList* GetColumns() { return nullptr; }
  // Input / output parameters of a procedure (arguments of an external function); nil otherwise.
  virtual TColumnList* GetInputParams() { return nullptr; }
  virtual TColumnList* GetOutputParams() { return nullptr; }
  // Owner name of a column, parameter or trigger (table, view, procedure, function); else empty.
  virtual std::string GetRelationName() const { return {}; }
  // Owner object of a column or parameter; nil otherwise.
  virtual TDbObj* GetOwnerObject() const { return nullptr; }
  // A table's computed-columns switch.
  virtual bool GetOmitComputed() const { return false; }
  virtual void SetOmitComputed(bool) {}
  // Empty body of a procedure or trigger; empty text for other kinds.
  virtual std::string GetEmptyBody() const { return {}; }
  // Replaces a target procedure's or trigger's body with the empty body (Emit: add a statement).
  virtual void EmptyBody(bool Emit) { (void)Emit; }
  virtual void SetBodyEmptied(bool) {}
  // Create text of a procedure with the empty body.
  virtual std::string GetCreateEmptySQL() const { return {}; }
  // A routine: makes first the relations and columns its parameters take their types from
  // (TYPE OF COLUMN), which even its create text with the empty body names.
  virtual void CreateSignaturePrerequisites() {}
  // Trigger: remembers the body the script created it with.
  virtual void SetScriptedBody(const std::string&) {}
  // Constraint type of a constraint (0 PK, 1 unique, 2 FK, 3 check, ...); -1 otherwise.
  virtual int GetConstraintType() const { return -1; }
  // A stored function: a procedure-like object (Kind 105) filed in Functions, whose names
  // live apart from the procedures'.
  virtual bool IsStoredFunction() const { return false; }
  // A domain whose check uses an object about to go: the check goes first, and the master's
  // comes back once what it uses is there again.
  virtual void ReleaseCheck() {}

  bool IsComputed() const { return !BodySQL.empty(); }
  TDbObj* FindColumn(const std::string& ColumnName) const;

 protected:
  // Unlinks this object from every dependency record that points at it.
  void UnlinkDependencies();
};

// One dependency record; its Name and Kind are those of the object it stands for. A plain
// record, not a schema object: a structure holds two of them per dependency.
class TDependObj {
 public:
  explicit TDependObj(TObjs* AObjs = nullptr) { (void)AObjs; }
  TDbObj* Target = nullptr;  // not owned
  std::string Name;
  std::int32_t Kind = ObjKind::Depend;
  std::int32_t SourceColumn = -1;
  std::int32_t SourceLine = -1;
  bool Pending = true;

  std::string GetDisplayName() const;
};

// Records that Obj depends on Target (FieldName: a column of Target, or of Obj for a table's
// constraint or domain). Nothing is recorded when a named column does not exist.
void AddDependency(TObjs* Objs, TDbObj* Obj, TDbObj* Target, int Line, int Column,
                   std::string FieldName);

// Changes whenever a dependency record is added or removed anywhere; indexes built over
// dependency records compare it to tell that they are out of date.
std::uint64_t DependencyGeneration();
// Moves the generation on; for code that removes records itself.
void NoteDependenciesChanged();

// Privilege bits of a grant.
namespace Privilege {
constexpr std::uint32_t All = 1u << 0;
constexpr std::uint32_t Insert = 1u << 1;
constexpr std::uint32_t Update = 1u << 2;
constexpr std::uint32_t Delete = 1u << 3;
constexpr std::uint32_t Select = 1u << 4;
constexpr std::uint32_t Execute = 1u << 5;
constexpr std::uint32_t References = 1u << 6;
constexpr std::uint32_t Usage = 1u << 7;  // sequences and exceptions
// Rights over a kind of object (object types 20 and up): one right a grant.
constexpr std::uint32_t Create = 1u << 8;
constexpr std::uint32_t AlterAny = 1u << 9;
constexpr std::uint32_t DropAny = 1u << 10;
// The first object type of those rights (the database; then tables, views and so on).
constexpr std::int32_t kFirstKindType = 20;
}  // namespace Privilege

// Fields of a grant that the collection merges on; the grant kind derives from it.
class TGntBase : public TDbObj {
 public:
  explicit TGntBase(TObjs* AObjs);
  std::string RawText;           // ready text, used when ObjectType is -1
  std::uint32_t Privileges = 0;  // Privilege bits
  std::string Grantee;
  // 1 view, 2 trigger, 5 procedure, 8 user, 13 role, 15 function, 18 package
  std::int32_t GranteeType = 0;
  std::string ObjectName;                 // object granted on, or the granted role
  // 0 relation, 5 procedure, 7 exception, 13 role, 14 sequence, 15 function, 18 package
  std::int32_t ObjectType = -1;
  std::int32_t GrantOption = 0;           // 1 = WITH GRANT / ADMIN OPTION
  std::vector<std::string> GrantColumns;  // empty = whole object
  std::uint8_t GrantKind = coGrant;       // coGrant, coRoleGrant, coUserGrant or coObjGrant
  const char* ClassName() const override { return "TGntBase"; }
};

// Identifier as written in statements for a product, dialect and server version.
std::string QuoteIdentifier(const std::string& Text, TDatabaseType DatabaseType, int Dialect,
                            TIBSQLServerVersionType ServerVersion);
// Single-quoted string literal with inner quotes doubled.
std::string QuoteSQLString(const std::string& Text);
