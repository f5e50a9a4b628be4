/*
 * Changes a column's type by writing the system tables directly rather than by DDL. A plain column
 * that takes a domain, or a domain column that becomes plain, gets a new field source. Otherwise
 * each pair of old and new type codes, each date/time change in dialect 3, each numeric scale or
 * precision change and each array bound adds an UPDATE on RDB$FIELDS or RDB$FIELD_DIMENSIONS, and
 * most of these mark the table's dependent views. Every path returns false, so the caller never
 * counts this as a rebuild.
 */
#include <string>

#include "engine/kinds/column_steps.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/type_rules.h"
#include "engine/model/objs.h"

namespace column_steps {

// Servers before ODS 12 take a type change written straight into RDB$FIELDS and
// RDB$RELATION_FIELDS, which keeps the rows as they are.
bool ConvertFieldTypeInCatalog(const TCompareContext& Ctx, TTblData& M, TFldData& MC,
                               TFldData& TC) {
  const ColumnNames N(M, MC);
  if (!MC.IsDomainTyped() && TC.IsDomainTyped()) {
    // The server builds a plain field source on a scratch column; the column takes it over.
    TFldData scratch(Ctx.Master ? Ctx.Master : MC.Objs);
    scratch.CopyFrom(MC);
    scratch.Name = kScratchColumn;
    AddColumnAlter(M, MC, "Alter Table " + N.qtn + " ADD " + scratch.GetCreateSQL());
    // The subquery finds the scratch column's field source by relation and scratch name, so this
    // update must come after the ADD and before the DROP.
    AddCatalogUpdate(M, MC,
                     std::string("Update Rdb$Relation_Fields Set Rdb$Field_Source=") + kCrLf +
                         "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R" + kCrLf +
                         "where R.Rdb$Relation_Name = " + N.ltn() +
                         " and R.Rdb$Field_Name=" + QuoteSQLString(kScratchColumn) + ")" + kCrLf +
                         N.WhereColumn());
    AddColumnAlter(M, MC, "Alter Table " + N.qtn + " DROP " + kScratchColumn);
    M.MarkDependentViews();
    return false;
  }
  // The master column is on a domain and the target is plain, so the column's field source is
  // pointed straight at the domain name and no row changes.
  if (MC.IsDomainTyped() && !TC.IsDomainTyped()) {
    AddCatalogUpdate(M, MC,
                     "Update rdb$Relation_Fields set Rdb$Field_Source = " +
                         QuoteSQLString(MC.DomainName) + kCrLf + N.WhereColumn());
    M.MarkDependentViews();
    return false;
  }
  // Two domain-typed columns end here even when their domain names differ.
  if (MC.IsDomainTyped() && TC.IsDomainTyped()) return false;
  // Equal type text, or a computed master column, leaves nothing to convert.
  if (MC.GetTypeText() == TC.GetTypeText() || MC.IsComputed()) return false;

  const int mt = MC.TypeCode, tt = TC.TypeCode;
  // Limits each following UPDATE to the row in RDB$FIELDS that holds this column's field source.
  const std::string w = N.WhereFieldSource();
  // tt is the target's current type and mt the master's wanted one: a Float target whose master is
  // Double Precision gets length 8.
  if (mt == FldType::DoublePrecision && tt == FldType::Float) {
    Comment(Ctx, TC, "Alter Field (Float -> Double Precision)...");
    AddCatalogUpdate(M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27" + w);
  }
  if (mt == FldType::Float && tt == FldType::DoublePrecision) {
    Comment(Ctx, TC, "Alter Field (Double Precision -> Float)...");
    AddCatalogUpdate(M, MC,
                     "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + w + kCrLf);
  }
  if (mt == FldType::Integer && tt == FldType::SmallInt) {
    AddCatalogUpdate(M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + w);
    M.MarkDependentViews();
  }
  if (mt == FldType::SmallInt && tt == FldType::Integer) {
    AddCatalogUpdate(M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7" + w);
    M.MarkDependentViews();
  }
  const bool fromIntOrString =
      tt == FldType::Integer || tt == FldType::VarChar || tt == FldType::Char;
  // Both length figures come from the master. A VarChar with ByteLength 40 and CharLength 10
  // writes RDB$FIELD_LENGTH=40,RDB$CHARACTER_LENGTH=10 and takes the VarChar type code.
  if ((mt == FldType::VarChar || mt == FldType::Char) && MC.ByteLength != 0 && fromIntOrString) {
    AddCatalogUpdate(
        M, MC,
        "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(MC.ByteLength) + "," +
            "RDB$CHARACTER_LENGTH=" + std::to_string(MC.CharLength) + "," + kCrLf +
            (mt == FldType::VarChar ? " RDB$FIELD_TYPE=37" : " RDB$FIELD_TYPE=14") + w + kCrLf);
    M.MarkDependentViews();
  }
  if (mt == FldType::Float && IsDateTime(tt)) {
    Comment(Ctx, TC, "Alter Field (Date/Time/TimeStamp -> Float)...");
    AddCatalogUpdate(M, MC,
                     "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + w + kCrLf);
    M.MarkDependentViews();
  }
  if (mt == FldType::DoublePrecision && IsDateTime(tt)) {
    Comment(Ctx, TC, "Alter Field (Date/Time/TimeStamp -> Double Precision)...");
    AddCatalogUpdate(M, MC,
                     "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27" + w + kCrLf);
    M.MarkDependentViews();
  }

  // Finds the field source through the relation-field row by column and table name, and is shared
  // by the date/time, scale and precision updates.
  const std::string tail = std::string(kCrLf) +
                           "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM "
                           "RDB$RELATION_FIELDS" +
                           kCrLf + "  WHERE RDB$FIELD_NAME = " + N.lcn() +
                           " AND RDB$RELATION_NAME = " + N.ltn() + ")" + kCrLf;
  if (IsDateTime(mt) && (IsFloating(tt) || IsDateTime(tt)) && Ctx.SQLDialect == 3) {
    // The raw code is picked by the master's kind: one for Date, one for Time, and the third for
    // anything else that passes IsDateTime.
    const int raw = mt == FldType::Date ? 12 : mt == FldType::Time ? 13 : 35;
    AddCatalogUpdate(M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_TYPE = " + std::to_string(raw) + tail);
    M.MarkDependentViews();
  }
  if (IsNumericDecimal(mt) && IsNumericDecimal(tt)) {
    if (MC.Scale != TC.Scale) {
      // The catalog stores scale negated, so a master Scale of 2 writes -2.
      AddCatalogUpdate(
          M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-MC.Scale) + tail);
      M.MarkDependentViews();
    }
    if (MC.Precision != TC.Precision) {
      AddColumnAlter(
          M, MC,
          "UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(MC.Precision) + tail);
      M.MarkDependentViews();
    }
  }
  if (!TFldData::SameDimensions(MC, TC)) {
    // With the same number of dimensions, only the bounds that differ are rewritten, and the loop
    // index is written as rdb$dimension starting at 0. A different number of dimensions only gets
    // a comment.
    if (MC.Dimensions.size() == TC.Dimensions.size()) {
      for (size_t i = 0; i < MC.Dimensions.size(); ++i) {
        if (MC.Dimensions[i] == TC.Dimensions[i]) continue;
        AddCatalogUpdate(M, MC,
                         "update rdb$field_dimensions set rdb$lower_bound = " +
                             std::to_string(MC.Dimensions[i].LowerBound) + ", rdb$upper_bound = " +
                             std::to_string(MC.Dimensions[i].UpperBound) + kCrLf +
                             "where rdb$field_name = (select rdb$field_source from "
                             "rdb$relation_fields" +
                             kCrLf + "where rdb$relation_name = " + N.ltn() +
                             " and rdb$field_name = " + N.lcn() + ")" + kCrLf +
                             "and rdb$dimension = " + std::to_string(i));
        M.MarkDependentViews();
      }
    } else {
      NotDone(Ctx, TC, "Array conversion - not supported: " + N.qtn + "(" + N.qcn + ")");
    }
  }
  return false;
}

}  // namespace column_steps
