// The steps the column comparison is made of, shared by its strategies: in place, through a copy
// of the rows, through the catalog's tables.
#pragma once

#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/db_obj.h"
#include "engine/script/sql_exec.h"

namespace column_steps {

inline constexpr const char* kCrLf = "\r\n";

// Names of one column change: table and column, plain and quoted.
struct ColumnNames {
  std::string tn, cn, qtn, qcn;
  ColumnNames(const TTblData& M, const TFldData& MC)
      : tn(M.Name), cn(MC.Name), qtn(M.QuoteName(M.Name)), qcn(M.QuoteName(MC.Name)) {}
  // 'tn' and 'cn' as string literals.
  std::string ltn() const { return QuoteSQLString(tn); }
  std::string lcn() const { return QuoteSQLString(cn); }
  // "WHERE RDB$FIELD_NAME='cn' AND RDB$RELATION_NAME='tn'".
  std::string WhereColumn() const {
    return "WHERE RDB$FIELD_NAME=" + lcn() + " AND RDB$RELATION_NAME=" + ltn();
  }
  // The field source of the column, for updates of RDB$FIELDS.
  std::string WhereFieldSource() const {
    return std::string(kCrLf) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM " +
           "RDB$RELATION_FIELDS" + kCrLf + "  WHERE RDB$FIELD_NAME=" + lcn() +
           " AND RDB$RELATION_NAME=" + ltn() + ")";
  }
  std::string TypeClause(const TFldData& MC) const {
    return "ALTER COLUMN " + qcn + " TYPE " + MC.GetTypeText();
  }
  std::string AlterTypeText(const TFldData& MC) const {
    return "ALTER TABLE " + qtn + " " + TypeClause(MC);
  }
};

inline TStatement* AddColumnAlter(const TTblData& M, const TFldData& MC, const std::string& Text) {
  return M.AddStatement(Text, skStatement, "", M.Name, saAlter, otColumn, MC.Name);
}

// A change written straight into the catalog's tables (servers before ODS 12).
inline TStatement* AddCatalogUpdate(const TTblData& M, const TFldData& MC, const std::string& Text) {
  TStatement* s = AddColumnAlter(M, MC, Text);
  if (s) s->CatalogUpdate = true;
  return s;
}

inline void Comment(const TCompareContext& Ctx, const TDbObj& Obj, const std::string& Text) {
  Ctx.Comment(Obj.MakeComment(Text));
}

// A change the engine cannot carry out: a comment in the script that still counts as a
// difference.
inline void NotDone(const TCompareContext& Ctx, const TFldData& Column, const std::string& Text) {
  Ctx.NotDone(Column.MakeComment(Text), otColumn, Column.GetRelationName(), Column.Name);
}

// Gives TC the master definition by rebuilding it through the scratch column: see
// RebuildColumnOnto.
void RebuildColumn(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC,
                   const ColumnNames& N);

// The type change of a server before ODS 12, written into the catalog's tables (the rows stay as
// they are); false, as the other in-place steps: the column is not rebuilt.
bool ConvertFieldTypeInCatalog(const TCompareContext& Ctx, TTblData& M, TFldData& MC,
                               TFldData& TC);

}  // namespace column_steps
