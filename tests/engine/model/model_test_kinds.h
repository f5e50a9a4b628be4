// Small object kinds for exercising the model's algorithms before (and apart from) the real
// kinds. They hold real collections and add to a real executor.
#pragma once

#include <memory>
#include <string>

#include "engine/model/db_obj.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace model_test {

// Column is a Field object. Its Owner points back to the table or routine whose list holds it, so
// the pointer stays valid only while that owner lives.
class Column : public TDbObj {
 public:
  Column(TObjs* o, const std::string& name, TDbObj* owner) : TDbObj(o), Owner(owner) {
    Kind = ObjKind::Field;
    Name = name;
  }
  TDbObj* Owner;
  // The create text is only the column fragment, for example "valor" becomes "valor" INTEGER in
  // dialect 3. The recreate text wraps that fragment in ALTER TABLE <owner> ADD.
  std::string GetCreateSQL() const override { return QuoteName(Name) + " INTEGER"; }
  std::string GetRecreateSQL() const override {
    return "ALTER TABLE " + QuoteName(Owner->Name) + " ADD " + GetCreateSQL();
  }
  // Both the relation name and the owner object come from Owner, so a column has no table of its
  // own apart from that pointer.
  std::string GetRelationName() const override { return Owner->Name; }
  TDbObj* GetOwnerObject() const override { return Owner; }
  const char* ClassName() const override { return "Column"; }
};

// Table also stands in for a view: when Kind is ObjKind::View, the create and drop texts switch to
// the VIEW words.
class Table : public TDbObj {
 public:
  Table(TObjs* o, const std::string& name, int kind = ObjKind::Table) : TDbObj(o) {
    Kind = kind;
    Name = name;
  }
  TColumnList Columns;
  bool OmitComputed = false;
  // Records the value OmitComputed had when DoCreate ran, so a test can tell whether the flag was
  // set before the object was created.
  bool OmitComputedSeenOnCreate = false;

  // Columns.Add takes ownership of the new column, keyed by its name, and returns the base pointer
  // that is cast back here. A non-empty computedBy is stored as the column's BodySQL, and an empty
  // one leaves a plain column.
  Column* AddColumn(const std::string& name, const std::string& computedBy = "") {
    auto* c = static_cast<Column*>(Columns.Add(name, std::make_unique<Column>(Objs, name, this)));
    c->BodySQL = computedBy;
    return c;
  }
  // The snapshot is taken before the base DoCreate runs, so it captures the flag as it stood on
  // entry.
  void DoCreate() override {
    OmitComputedSeenOnCreate = OmitComputed;
    TDbObj::DoCreate();
  }
  std::string GetCreateSQL() const override {
    return (Kind == ObjKind::View ? "CREATE VIEW " : "CREATE TABLE ") + QuoteName(Name);
  }
  std::string GetDropSQL() const override {
    return (Kind == ObjKind::View ? "DROP VIEW " : "DROP TABLE ") + QuoteName(Name);
  }
  TColumnList* GetColumns() override { return &Columns; }
  bool GetOmitComputed() const override { return OmitComputed; }
  void SetOmitComputed(bool v) override { OmitComputed = v; }
  const char* ClassName() const override { return "Table"; }
};

// A procedure or trigger with an empty-body form.
class Routine : public TDbObj {
 public:
  Routine(TObjs* o, const std::string& name, int kind = ObjKind::Procedure) : TDbObj(o) {
    Kind = kind;
    Name = name;
    // The constructor gives every routine a non-empty body, so EmptyBody always has something to
    // replace.
    BodySQL = "BEGIN SUSPEND; END";
  }
  TColumnList Inputs, Outputs;
  bool BodyEmptied = false;
  // Counts the EmptyBody calls, whether or not they emit a statement.
  int EmptyBodyCalls = 0;

  std::string GetCreateSQL() const override {
    // Create and alter join the header and the body with CR LF, the same separator that
    // StatementText uses to rebuild a statement.
    return "CREATE PROCEDURE " + QuoteName(Name) + " AS\r\n" + BodySQL;
  }
  std::string GetAlterSQL() const override {
    return "ALTER PROCEDURE " + QuoteName(Name) + " AS\r\n" + BodySQL;
  }
  std::string GetDropSQL() const override { return "DROP " + QuoteName(Name); }
  std::string GetEmptyBody() const override { return " BEGIN EXIT; END"; }
  std::string GetCreateEmptySQL() const override {
    return "CREATE PROCEDURE " + QuoteName(Name) + " AS\r\n" + GetEmptyBody();
  }
  // BodySQL is replaced before GetAlterSQL is called, so an emitted ALTER already carries the
  // empty body. Only when Emit is true is a statement added to the executor.
  void EmptyBody(bool Emit) override {
    ++EmptyBodyCalls;
    BodySQL = GetEmptyBody();
    if (Emit) AddStatement(GetAlterSQL(), 8, "", "", 4, 2, Name);
  }
  // The flag is also copied to the Counterpart, but only when that counterpart is a Routine; any
  // other counterpart, or none, is left alone.
  void SetBodyEmptied(bool v) override {
    BodyEmptied = v;
    if (auto* c = dynamic_cast<Routine*>(Counterpart)) c->BodyEmptied = v;
  }
  TColumnList* GetInputParams() override { return &Inputs; }
  TColumnList* GetOutputParams() override { return &Outputs; }
  // Works like AddColumn: the list owns the new parameter, the routine is its owner, and descr
  // becomes its Description.
  Column* AddParam(TColumnList& list, const std::string& name, const std::string& descr = "") {
    auto* p = static_cast<Column*>(list.Add(name, std::make_unique<Column>(Objs, name, this)));
    p->Description = descr;
    return p;
  }
  const char* ClassName() const override { return "Routine"; }
};

// Any kind with a plain create and drop text.
class Simple : public TDbObj {
 public:
  Simple(TObjs* o, const std::string& name, int kind) : TDbObj(o) {
    Kind = kind;
    Name = name;
  }
  // Counts the AfterDrop calls, so a test can see whether the drop hook ran.
  int AfterDropCalls = 0;
  // Returned by GetConstraintType. The default of -1 is the value the StatementObjectTypes table
  // uses for kinds that are not constraints.
  int CtrType = -1;
  std::string GetCreateSQL() const override { return "CREATE " + QuoteName(Name); }
  // The base text is preferred. Where the base returns empty text, as it does for generators and
  // plain objects, a bare "DROP <quoted name>" is used instead.
  std::string GetDropSQL() const override {
    std::string base = TDbObj::GetDropSQL();
    return base.empty() ? "DROP " + QuoteName(Name) : base;
  }
  void AfterDrop() override { ++AfterDropCalls; }
  int GetConstraintType() const override { return CtrType; }
  const char* ClassName() const override { return "Simple"; }
};

class Grant : public TGntBase {
 public:
  using TGntBase::TGntBase;
  // Joins the privileges number, the comma-joined columns, the object, the grantee and an optional
  // WGO suffix. For example, Privileges 3, columns A and B, object T and grantee U with
  // GrantOption 1 give "GRANT 3(A,B) ON T TO U WGO".
  std::string GetFullName() const override {
    std::string cols;
    for (const auto& c : GrantColumns) cols += (cols.empty() ? "" : ",") + c;
    return "GRANT " + std::to_string(Privileges) + "(" + cols + ") ON " + ObjectName + " TO " +
           Grantee + (GrantOption == 1 ? " WGO" : "");
  }
  const char* ClassName() const override { return "Grant"; }
};

// A master and a target structure linked as the comparer links them, sharing one executor.
struct LinkedPair {
  TDBStructure MasterStructure, TargetStructure;
  // These references are bound in declaration order, so MasterStructure and TargetStructure must
  // stay declared before them.
  TObjs& Master = *MasterStructure.Objs();
  TObjs& Target = *TargetStructure.Objs();
  TSQLExec Exec;

  // Both collections get InterBase and the one executor. Role 1 and Role 2 mark master and target,
  // and each collection's OtherObjs points at the other.
  LinkedPair() {
    for (TObjs* o : {&Master, &Target}) {
      o->SetDatabaseType(dbInterBase);
      o->SQLExec = &Exec;
    }
    Master.Role = 1;
    Target.Role = 2;
    Master.OtherObjs = &Target;
    Target.OtherObjs = &Master;
    Exec.DatabaseType = dbInterBase;
  }

  // Builds a T with the collection pointer as its first argument, hands ownership to AddObject,
  // and returns a typed pointer that stays valid while the collection holds the object.
  template <class T, class... A>
  T* Add(TObjs& objs, A&&... args) {
    return static_cast<T*>(objs.AddObject(std::make_unique<T>(&objs, std::forward<A>(args)...)));
  }
  // Links the two objects both ways, which is what Routine::SetBodyEmptied follows to reach the
  // other side.
  static void Pair(TDbObj* a, TDbObj* b) {
    a->Counterpart = b;
    b->Counterpart = a;
  }

  // Rebuilds the i-th statement by joining its lines with CR LF and no trailing break, so lines A
  // and B give "A\r\nB". The index must be in range, because the result of Items is dereferenced.
  std::string StatementText(int i) const {
    const TStatement* s = Exec.Items(i);
    std::string t;
    for (size_t k = 0; k < s->Lines.size(); ++k) t += (k ? "\r\n" : "") + s->Lines[k];
    return t;
  }
};

}  // namespace model_test
