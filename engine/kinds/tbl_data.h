// The table kind and the comparer steps that create, extend, drop and reorder tables.
#pragma once

#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"
#include "engine/model/obj_list.h"

class TCtrData;

// A table (Kind 101); owns its TFldData columns in catalog position order.
class TTblData : public TDbObj {
 public:
  explicit TTblData(TObjs* AObjs);
  ~TTblData() override;

  bool OmitComputed = false;      // while set, the create text and DoCreate skip computed columns
  bool PositionsChanged = false;  // this master table's column order must be rewritten
  TColumnList Columns;            // TFldData objects keyed by column name
  std::string ExternalFile;       // empty = ordinary table
  bool GlobalTemporary = false;
  std::uint8_t CommitAction = 0;  // 0 none, 1 delete rows on commit, 2 preserve rows
  // The new primary key that DoCreate writes inside the CREATE TABLE (one statement and one
  // commit instead of two) and marks existing; set by CreateTables around DoCreate only.
  TCtrData* InlineKey = nullptr;
  // New foreign keys DoCreate writes there too, after the primary key; set like InlineKey.
  std::vector<TCtrData*> InlineForeignKeys;

  // Appends a column (owner and relation name set, Position = its place) and returns it.
  TFldData* AddColumn(std::unique_ptr<TFldData> Column);
  TFldData* Column(int Index) const;
  TFldData* FindField(const std::string& ColumnName) const;

  void SetPositionsChanged(bool Value) { PositionsChanged = Value; }
  // Puts the re-creation mark on every view that uses this table.
  void MarkDependentViews();

  std::string GetCreateSQL() const override { return GetRecreateSQL(); }
  // "CREATE " + the table body.
  std::string GetRecreateSQL() const override;
  // "DROP TABLE <name>".
  std::string GetDropSQL() const override;
  void DoCreate() override;
  // Drops the table's triggers, indices, constraints and computed columns, then the base.
  void DropDependents() override;
  void CreatePrerequisites() override;

  const char* ClassName() const override { return "TTblData"; }
  TColumnList* GetColumns() override { return &Columns; }
  bool GetOmitComputed() const override { return OmitComputed; }
  void SetOmitComputed(bool Value) override { OmitComputed = Value; }

 private:
  // The create text, with Key's clause after the columns when Key is set.
  std::string RenderCreateSQL(const TCtrData* Key, const std::vector<TCtrData*>& ForeignKeys) const;
};

// Marks paired tables and their paired columns existing.
void PrepareTables(const TCompareContext& Ctx);
// Creates master tables the target lacks: plain columns first, computed ones after.
void CreateTables(const TCompareContext& Ctx);
// Adds master columns missing from paired tables (computed columns in a second pass).
void AddMissingFields(const TCompareContext& Ctx);
// Table-level changes, then AlterFields and CheckPositions.
void AlterTables(const TCompareContext& Ctx);
// Marks paired tables whose columns moved.
void CheckPositions(const TCompareContext& Ctx);
// Drops target columns the master lacks, then target tables the master lacks.
void DropTables(const TCompareContext& Ctx);
// Rewrites the column order of master tables marked PositionsChanged (UpdateFieldPosition).
void UpdatePositions(const TCompareContext& Ctx);
// The tables of a model, in its order; empty for none.
std::vector<TTblData*> TablesOf(TObjs* Objs);
