// The table-constraint kind: primary keys, unique constraints, foreign keys and checks. Never
// altered in place: a changed constraint is dropped early and created again late.
#pragma once

#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"

class TCtrData : public TDbObj {
 public:
  explicit TCtrData(TObjs* AObjs);

  std::uint8_t CtrType = CtrType::ForeignKey;  // 0 PK, 1 unique, 2 FK, 3 check
  std::string TableName;
  std::vector<std::string> KeyColumns;  // in key order
  std::string RefTable;                 // foreign key: referenced table
  std::vector<std::string> RefColumns;  // foreign key: referenced columns; may be empty
  std::uint8_t UpdateRule = 0;          // 0 none, 1 RESTRICT, 2 CASCADE, 3 SET DEFAULT, 4 SET NULL
  std::uint8_t DeleteRule = 0;
  bool IndexDescending = false;
  std::string IndexName;  // user index enforcing the key; empty = system-generated
  bool CheckOnCommit = false;
  bool Deferred = false;

  // Sets CtrType and the matching Kind code.
  void SetCtrType(int Value);
  // The clause after "ADD" (the check condition is the inherited BodySQL).
  std::string GetConstraintText() const;

  // "ALTER TABLE <table> ADD <constraint>".
  std::string GetCreateSQL() const override;
  // Drop by name, by generated name, or (unnamed primary key) by a catalog delete.
  std::string GetDropSQL() const override;
  std::string GetDisplayName() const override;
  // Named: the name. Unnamed: the create text rendered without quoting, so two unnamed
  // constraints pair only when their statements are identical.
  std::string GetFullName() const override;
  // Creates the tables and columns it depends on (no base behaviour).
  void CreatePrerequisites() override;
  // Primary and unique keys: a reconnect point, then the foreign keys that reference them;
  // every key: the routines and triggers whose plans name its index are emptied.
  void DropDependents() override;

  const char* ClassName() const override { return "TCtrData"; }
  int GetConstraintType() const override { return CtrType; }

 private:
  std::string RenderConstraintText(bool Quote) const;
  std::string RenderCreateSQL(bool Quote) const;
};

// Drops target constraints that are gone or changed (last to first), a reconnect after each
// dropped primary or foreign key.
void DropConstraints(const TCompareContext& Ctx);
// Creates missing master constraints, grouped by type with their headings.
void CreateConstraints(const TCompareContext& Ctx);
