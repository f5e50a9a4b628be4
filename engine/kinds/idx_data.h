// The index kind: user indices that do not enforce a constraint. Created, switched active or
// inactive, or dropped and created again.
#pragma once

#include <memory>
#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/obj_list.h"

class TIdxData : public TDbObj {
 public:
  explicit TIdxData(TObjs* AObjs);
  ~TIdxData() override;

  bool Unique = false;
  bool Descending = false;
  std::string TableName;
  TNamedList<TFldData> Segments;  // segment columns in order; owned
  bool Active = true;
  bool MadeWithTable = false;     // created right after its new table; the index phase skips it
  std::int32_t SegmentCount = 0;  // as read from the catalog; not used in statements

  // Appends a segment carrying only the column name.
  void AddSegment(const std::string& ColumnName);

  // CREATE [UNIQUE] [DESC] INDEX name ON table(cols) or ... COMPUTED BY(expr).
  std::string GetCreateSQL() const override;
  // "DROP INDEX <name>".
  std::string GetDropSQL() const override;
  // Base dependents, then a reconnect point.
  void DropDependents() override;

  const char* ClassName() const override { return "TIdxData"; }
};

// Drops target indices the master lacks ("/* Drop Index... */").
void DropIndices(const TCompareContext& Ctx);
// Creates missing master indices, inactive ones switched off after creation. An expression
// index calling a routine or package whose body the script still gives is left for
// CreateIndicesAfterBodies.
void CreateIndices(const TCompareContext& Ctx);
// Creates the master indices still missing once every routine and package body is in place.
void CreateIndicesAfterBodies(const TCompareContext& Ctx);
// In the procedure phase, once the routines they call have their bodies and before the routines
// whose plans name them get theirs: expression indices a plan names. True when one was made.
bool CreateIndicesNamedInPlans(const TCompareContext& Ctx);
// Creates one missing master index as CreateIndices does (activity, description), without a
// heading.
void CreateIndex(const TCompareContext& Ctx, TIdxData& M);
// Changed indices dropped and created again (an expression index waiting for bodies as in
// CreateIndices), and an expression index whose routines get other bodies dropped to be made
// after them; activity-only changes by ALTER INDEX.
void AlterIndices(const TCompareContext& Ctx);
