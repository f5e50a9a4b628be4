// The view kind. A view is never altered in place: a changed view is dropped and created
// again, and its triggers, dependent views and procedures, and grants on it are emptied,
// dropped or re-created around that.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/obj_list.h"

// A view (Kind 103); owns its TFldData columns. BodySQL is the select text.
class TViwData : public TDbObj {
 public:
  explicit TViwData(TObjs* AObjs);
  ~TViwData() override;

  // Drop and create even when the text is unchanged (something it uses changes); kept equal
  // on a view and its counterpart.
  bool MustRecreate = false;
  // Defined in the older, non-SQL view language (the catalog's flags lack the SQL mark): its
  // source can be compared and the view dropped, but it cannot be written again.
  bool OldLanguage = false;
  TColumnList Columns;  // TFldData keyed by column name, catalog order
  // Other products.
  std::string ObjectTypeName, ObjectIdName, AlgorithmText, SecurityText;
  std::vector<std::string> ObjectIdColumns;

  // Appends a column (owner and relation name set, Position = its place) and returns it.
  TFldData* AddColumn(std::unique_ptr<TFldData> Column);
  // "(" CR LF "A," CR LF "B)" from the column names; empty without columns.
  std::string GetColumnsSQL() const;
  // Sets the flag here and on the counterpart.
  void SetMustRecreate(bool Value);
  // When both select texts end in WITH CHECK OPTION written in different letter case, the
  // target's clause takes the master's spelling so that the case alone is no change.
  static void MatchCheckOptionCase(const TViwData& Master, TViwData& Target);

  // "CREATE VIEW <name><columns>" CR LF " AS " CR LF + BodySQL.
  std::string GetCreateSQL() const override;
  // Creates the view (after its prerequisites) and, with empty bodies, its master triggers.
  void DoCreate() override;
  // Empties dependent triggers and procedures, drops the view's triggers, then the base.
  void DropDependents() override;
  // The master's grants on this view must be granted again.
  void AfterDrop() override;
  // Base prerequisites, then the views this view uses.
  void CreatePrerequisites() override;
  // Re-arms the dependency records between this view and the views and domains using it.
  void AfterCreate() override;
  // "DROP VIEW <name>".
  std::string GetDropSQL() const override;

  const char* ClassName() const override { return "TViwData"; }
  TColumnList* GetColumns() override { return &Columns; }
};

// For a procedure or view Obj (UserWord "procedure" or "view"): creates the views its
// DependsOn names that are missing, and drops and re-creates those whose target text differs.
void CreateViewPrerequisites(TDbObj& Obj, const std::string& UserWord);

// Phase: existing target views the master lacks are dropped.
void DropOldViews(const TCompareContext& Ctx);
// Phases (run twice): master views missing from the target are created.
void CreateViews(const TCompareContext& Ctx);
// Creates the master views that do not exist (dropped by a late procedure alteration); true
// when it created any.
bool CreateMissingViews(const TCompareContext& Ctx);
// Phase: paired views whose texts differ, or marked MustRecreate, are dropped and created.
void AlterViews(const TCompareContext& Ctx);
