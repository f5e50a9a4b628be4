#include "engine/kinds/column_change.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/column_steps.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/type_rules.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

using namespace column_steps;

namespace {

// Comments for a change the server would refuse, as AlterFieldType writes them.
// Returns whether a comment was written.
bool RefusedChangeComment(const TCompareContext& Ctx, const TFldData& MC, const TFldData& TC,
                          const ColumnNames& N) {
  const std::string s = N.AlterTypeText(MC);
  if (InvolvesBlob(MC) || InvolvesBlob(TC)) {
    NotDone(Ctx, TC, std::string("BLOB-datatype conversion not supported:") + kCrLf + s);
    return true;
  }
  const int a = StringLength(MC), b = StringLength(TC);
  if (a > 0 && b > 0 && a < b) {
    NotDone(Ctx, TC, std::string("String-length truncation not supported:") + kCrLf + s);
    return true;
  }
  if (!TFldData::SameDimensions(MC, TC)) {
    NotDone(Ctx, TC, std::string("Array conversion not supported:") + kCrLf + s);
    return true;
  }
  return false;
}

}  // namespace

namespace {

void AlterDefault(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC,
                  const ColumnNames& N) {
  const std::string def = MC.GetDefaultText();
  if (Ctx.Version == st_FireBird_2x || Ctx.RefusesSystemTableUpdates()) {
    TC.DropDependents();
    AddColumnAlter(M, MC,
                   "ALTER TABLE " + N.qtn + " ALTER COLUMN " + N.qcn + " " +
                       (def.empty() ? std::string("DROP DEFAULT") : "SET DEFAULT " + def));
    return;
  }
  // The server builds the default's stored form on a scratch domain; it is copied from there.
  TFldData scratch(Ctx.Master ? Ctx.Master : MC.Objs);
  scratch.CopyFrom(MC);
  if (MC.IsDomainTyped() && Ctx.Master) {
    if (auto* d = dynamic_cast<TDmnData*>(Ctx.Master->FindDomain(MC.DomainName)))
      scratch.CopyFrom(*d->FieldDef);
  }
  scratch.Name = kScratchDefaultDomain;
  scratch.DefaultSource = def;
  AddColumnAlter(M, MC, "CREATE DOMAIN " + scratch.GetCreateSQL());
  AddCatalogUpdate(M, MC,
                   std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=") + kCrLf +
                       "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where "
                       "RDB$FIELD_NAME=" +
                       QuoteSQLString(kScratchDefaultDomain) + ")," + kCrLf +
                       "RDB$DEFAULT_VALUE=" + kCrLf +
                       "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where "
                       "RDB$FIELD_NAME=" +
                       QuoteSQLString(kScratchDefaultDomain) + ")" + kCrLf + N.WhereColumn());
  AddColumnAlter(M, MC, std::string("DROP DOMAIN ") + kScratchDefaultDomain);
  if (!MC.IsDomainTyped()) {
    AddCatalogUpdate(M, MC,
                     std::string("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,") + kCrLf +
                         "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =" + kCrLf +
                         "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + kCrLf +
                         "WHERE RDB$FIELD_NAME = " + N.lcn() +
                         " AND RDB$RELATION_NAME = " + N.ltn() + ")");
  }
}

// Master columns of tables already there that the script dropped on the way (only computed ones
// with ComputedOnly; only tables the target has without it) are made again once nothing they
// need is missing. True when one was.
bool recreateDroppedColumns(const TCompareContext& Ctx, const std::vector<TTblData*>& Tables,
                            bool ComputedOnly, const std::string& Why) {
  bool any = false;
  for (TTblData* m : Tables) {
    if ((!ComputedOnly && !m->Counterpart) || !m->GetExists()) continue;
    for (int i = 0; i < m->Columns.Count(); ++i) {
      TFldData* mc = m->Column(i);
      if ((ComputedOnly && !mc->IsComputed()) || mc->GetExists() || mc->HasMissingPrerequisite())
        continue;
      Comment(Ctx, *mc, "Create " + m->Name + "(" + mc->Name + ") " + Why);
      mc->DoCreate();
      m->SetPositionsChanged(true);
      any = true;
    }
  }
  return any;
}

}  // namespace

// AlterFieldType and ConvertFieldType; true when the column was rebuilt (which brings every
// attribute of the master definition along).
static bool AlterFieldTypeStep(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC);
static bool ConvertFieldTypeStep(const TCompareContext& Ctx, TTblData& M, TFldData& MC,
                                 TFldData& TC);

void AlterFields(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  bool changed = false;
  const std::vector<TTblData*> tables = TablesOf(Ctx.Master);
  for (TTblData* m : tables) {
    auto* t = dynamic_cast<TTblData*>(m->Counterpart);
    if (!t) continue;
    for (int i = 0; i < m->Columns.Count(); ++i) {
      TFldData* mc = m->Column(i);
      TFldData* tc = t->FindField(mc->Name);
      if (!tc) continue;
      if (mc->GetCreateSQL() != tc->GetCreateSQL() || ComputedTypeDiffers(*mc, *tc))
        AlterField(Ctx, *m, *mc, *tc, changed);
      if (Ctx.Has(coDescription) && Ctx.Exec && mc->Description != tc->Description)
        Ctx.Exec->AddDescription(mc);
    }
  }
  // A computed column dropped above as a dependent of a changed column comes back here: the
  // steps that add missing columns have already run.
  if (recreateDroppedColumns(Ctx, tables, false, "dropped with a changed column")) changed = true;
  if (changed) Ctx.Comment(kCrLf);
}

void CreateDroppedComputedColumns(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (recreateDroppedColumns(Ctx, TablesOf(Ctx.Master), true, "dropped on the way"))
    Ctx.Comment(kCrLf);
}

void AlterField(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC,
                bool& Changed) {
  const ColumnNames N(M, MC);
  const bool allow = Ctx.Options.AllowDataTypeConversion;
  const bool charsets = Ctx.Options.FldCharsetCompare;
  const bool ddlOnly = Ctx.RefusesSystemTableUpdates();
  bool rebuilt = false;  // the column was rebuilt with the whole master definition
  // What the type change does, as the hazard search also reads it.
  const TTypeChange type = DecideTypeChange(MC, TC);

  // No Firebird 3 DDL adds or removes an identity: the rebuild brings the whole master
  // definition, the rows with it.
  if (MC.Identity != TC.Identity) {
    Comment(Ctx, TC,
            MC.Identity ? "Alter Field (add identity)..." : "Alter Field (drop identity)...");
    RebuildColumn(Ctx, M, MC, TC, N);
    Changed = true;
    return;
  }

  if (type.ScaleRefusedInPlace && !MC.IsDomainTyped() && !TC.IsDomainTyped()) {
    Comment(Ctx, TC, "Alter Field (scale through a copy of the rows)...");
    RebuildColumn(Ctx, M, MC, TC, N);
    Changed = true;
    return;
  }

  // Two BLOBs differ only in sub-type or segment size, which the BLOB step below rebuilds.
  const bool blobAttributes =
      ddlOnly && MC.TypeCode == FldType::Blob && TC.TypeCode == FldType::Blob;
  if (MC.GetTypeText() != TC.GetTypeText() && !MC.IsComputed() && !MC.IsDomainTyped() &&
      !blobAttributes) {
    const int cmp = type.Order;
    if (ddlOnly && (InvolvesBlob(MC) || InvolvesBlob(TC))) {
      // No ALTER COLUMN turns a BLOB into a string or back: the copy through IBCTEMP converts
      // every value, and one that does not fit stops the change with the old column intact.
      RebuildColumn(Ctx, M, MC, TC, N);
      rebuilt = true;
    } else if (Ctx.Version < st_InterBase_6x) {
      if (allow || cmp >= 0)
        rebuilt = ConvertFieldTypeStep(Ctx, M, MC, TC);
      else
        RefusedChangeComment(Ctx, MC, TC, N);
    } else if ((IsFloating(MC.TypeCode) && TC.TypeCode == FldType::TimeStamp) ||
               (IsFloating(TC.TypeCode) && MC.TypeCode == FldType::TimeStamp)) {
      rebuilt = ConvertFieldTypeStep(Ctx, M, MC, TC);
    } else if (allow) {
      // No system-table rewrite exists for a BLOB on one side only.
      if (cmp < 0 && InvolvesBlob(MC) != InvolvesBlob(TC))
        RefusedChangeComment(Ctx, MC, TC, N);
      else if (cmp < 0)
        rebuilt = ConvertFieldTypeStep(Ctx, M, MC, TC);
      else
        rebuilt = AlterFieldTypeStep(Ctx, M, MC, TC);
    } else if (cmp >= 0) {
      rebuilt = AlterFieldTypeStep(Ctx, M, MC, TC);
    } else if (ddlOnly) {
      rebuilt = ConvertFieldTypeStep(Ctx, M, MC, TC);
    } else {
      RefusedChangeComment(Ctx, MC, TC, N);
    }
  } else if (MC.IsDomainTyped() && TC.IsDomainTyped() && MC.DomainName != TC.DomainName) {
    if (ddlOnly)
      rebuilt = AlterFieldTypeStep(Ctx, M, MC, TC);
    else if (Ctx.Version < st_InterBase_6x || allow)
      AddCatalogUpdate(M, MC,
                       "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE=" +
                           QuoteSQLString(MC.DomainName) + " " + N.WhereColumn() + kCrLf);
    else
      AlterFieldType(Ctx, M, MC, TC);
    M.MarkDependentViews();
  } else if (MC.BodySQL != TC.BodySQL || ComputedTypeDiffers(MC, TC)) {
    // The type a computed column got when made stays when what it calls changes later.
    bool waits = false;
    for (int i = 0; i < MC.DependsOn.Count(); ++i)
      if (const TDbObj* r = MC.DependsOn[i]->Target;
          r != nullptr && r->Kind == ObjKind::Procedure && RoutineSignatureChanges(*r))
        waits = true;
    if (waits && MC.BodySQL == TC.BodySQL) return;  // the procedure phase makes it again
    Comment(Ctx, TC, "Alter Field (Computed)...");
    Changed = true;
    TC.DoDrop();
    MC.SetExists(false);
    if (!waits) MC.DoCreate();
    M.MarkDependentViews();
  } else if (charsets && MC.CharSet != TC.CharSet &&
             (MC.TypeCode == FldType::VarChar || MC.TypeCode == FldType::Char ||
              MC.TypeCode == FldType::Blob || MC.TypeCode == FldType::CString)) {
    const bool toDefault = MC.CharSet.empty() || MC.CharSet == "NONE";
    if (ddlOnly) {
      if (!toDefault || TC.CharSet != "NONE") {
        RebuildColumn(Ctx, M, MC, TC, N);
        rebuilt = true;
      }
    } else if (toDefault && TC.CharSet != "NONE") {
      AddCatalogUpdate(M, MC,
                       std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL") + kCrLf +
                           "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM "
                           "RDB$RELATION_FIELDS" +
                           kCrLf + "  WHERE RDB$RELATION_NAME=" + N.ltn() +
                           " and RDB$FIELD_NAME=" + N.lcn() + ")" + kCrLf);
    } else if (!MC.CharSet.empty() && MC.CharSet != "NONE") {
      AddCatalogUpdate(M, MC,
                       std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID =") + kCrLf +
                           "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + kCrLf +
                           "where C.Rdb$Character_Set_Name=" + QuoteSQLString(MC.CharSet) + ")" +
                           N.WhereFieldSource() + kCrLf);
    }
    M.MarkDependentViews();
  }

  if (charsets && MC.Collation != TC.Collation &&
      (IsStringType(MC.TypeCode) || (MC.IsDomainTyped() && TC.IsDomainTyped())) &&
      !MC.IsComputed()) {
    if (ddlOnly) {
      if (!rebuilt) RebuildColumn(Ctx, M, MC, TC, N);
      rebuilt = true;
    } else if (!MC.Collation.empty())
      AddCatalogUpdate(M, MC,
                       std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =") + kCrLf +
                           "(Select C.Rdb$Collation_ID from Rdb$Collations C" + kCrLf +
                           "where C.Rdb$Collation_Name=" + QuoteSQLString(MC.Collation) + ")" +
                           kCrLf + "  WHERE RDB$FIELD_NAME=" + N.lcn() +
                           " AND RDB$RELATION_NAME=" + N.ltn() + kCrLf);
    else
      AddCatalogUpdate(M, MC,
                       std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null") +
                           kCrLf + "  WHERE RDB$FIELD_NAME=" + N.lcn() +
                           " AND RDB$RELATION_NAME=" + N.ltn() + kCrLf);
    M.MarkDependentViews();
  }

  if (MC.TypeCode == FldType::Blob && TC.TypeCode == FldType::Blob && ddlOnly) {
    if (!rebuilt && MC.SubType != TC.SubType) {
      RebuildColumn(Ctx, M, MC, TC, N);
      rebuilt = true;
    }
    // A segment size alone is left as it is: it only tells clients how to read the values, no
    // DDL changes it, and copying every row for it is out of all proportion.
  } else if (MC.TypeCode == FldType::Blob && TC.TypeCode == FldType::Blob) {
    if (MC.SubType != TC.SubType)
      AddCatalogUpdate(M, MC,
                       "UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " + std::to_string(MC.SubType) +
                           N.WhereFieldSource() + kCrLf);
    if (MC.SegmentLength != TC.SegmentLength)
      AddCatalogUpdate(M, MC,
                       "UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " +
                           std::to_string(MC.SegmentLength) + N.WhereFieldSource() + kCrLf);
  }

  if (MC.Nullable != TC.Nullable && !MC.IsComputed() && !rebuilt) {
    Comment(Ctx, TC, "Alter Field (Null / Not Null)...");
    Changed = true;
    if (ddlOnly)
      AddColumnAlter(M, MC,
                     "ALTER TABLE " + N.qtn + " ALTER " + N.qcn +
                         (MC.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
    else
      AddCatalogUpdate(M, MC,
                       std::string("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = ") +
                           (MC.Nullable ? "NULL" : "1") + " " + N.WhereColumn() + kCrLf);
  }

  if (MC.GetDefaultText() != TC.GetDefaultText() && !MC.IsComputed() && !rebuilt)
    AlterDefault(Ctx, M, MC, TC, N);

  if (MC.IsDomainTyped() && !TC.IsDomainTyped()) {
    if (MC.DomainFieldDef()) {
      const int cmp = type.Order;  // MC's domain against TC
      if (!allow && cmp < 0)
        NotDone(Ctx, TC,
                std::string("DataType conversion not supported: ") + kCrLf + N.AlterTypeText(MC));
      else if (cmp < 0 || Ctx.Version < st_InterBase_6x)
        rebuilt = ConvertFieldTypeStep(Ctx, M, MC, TC) || rebuilt;
      else
        rebuilt = AlterFieldTypeStep(Ctx, M, MC, TC) || rebuilt;
    }
  }
  if (MC.Identity && TC.Identity && !rebuilt && MC.GetIdentityText() != TC.GetIdentityText() &&
      !TC.IdentityGenerator.empty()) {
    // The start lives on the identity's generator; RESTART moves the value too, which is put
    // back at once.
    const std::string gen = M.QuoteName(TC.IdentityGenerator);
    const std::string start = MC.IdentityStart.empty() ? "0" : MC.IdentityStart;
    Comment(Ctx, TC, "Alter Field (identity start)...");
    AddColumnAlter(M, MC, "ALTER SEQUENCE " + gen + " RESTART WITH " + start);
    AddColumnAlter(M, MC,
                   "SET GENERATOR " + gen + " TO " +
                       (TC.IdentityCurrent.empty() ? start : TC.IdentityCurrent));
    Changed = true;
  }
  if (rebuilt) Changed = true;
}

void AlterFieldType(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC) {
  AlterFieldTypeStep(Ctx, M, MC, TC);
}

static bool AlterFieldTypeStep(const TCompareContext& Ctx, TTblData& M, TFldData& MC,
                               TFldData& TC) {
  if (MC.GetTypeText() == TC.GetTypeText()) return false;
  const ColumnNames N(M, MC);
  const std::string s = N.AlterTypeText(MC);
  const int a = StringLength(MC), b = StringLength(TC);
  // On a target that takes DDL only, the guarded rebuild is the conversion: a value that does not
  // fit stops it with the old column intact, so it needs no permission to convert.
  if ((InvolvesBlob(MC) || InvolvesBlob(TC)) && Ctx.RefusesSystemTableUpdates()) {
    return ConvertFieldTypeStep(Ctx, M, MC, TC);
  } else if (InvolvesBlob(MC) || InvolvesBlob(TC)) {
    NotDone(Ctx, TC, std::string("BLOB-datatype conversion not supported:") + kCrLf + s);
  } else if (a > 0 && b > 0 && a < b) {
    if (Ctx.Options.AllowDataTypeConversion || Ctx.RefusesSystemTableUpdates())
      return ConvertFieldTypeStep(Ctx, M, MC, TC);
    else
      NotDone(Ctx, TC, std::string("String-length truncation not supported:") + kCrLf + s);
  } else {
    // Only a change that is written takes the dependents away.
    if (Ctx.Options.AllowDataTypeConversion && MC.TypeCode == FldType::SmallInt &&
        TC.TypeCode == FldType::Integer) {
      TC.DropDependents();
      return ConvertFieldTypeStep(Ctx, M, MC, TC);
    } else if (TFldData::SameDimensions(MC, TC)) {
      // Firebird 3 changes the type under the triggers and the table's other views.
      if (Ctx.RefusesSystemTableUpdates())
        TC.DropDependentsForTypeChange();
      else
        TC.DropDependents();
      if (TStatement* t = AddColumnAlter(M, MC, s)) {
        t->ChangesLayout = true;
        t->AlterClause = N.TypeClause(MC);
      }
    } else
      NotDone(Ctx, TC, std::string("Array conversion not supported:") + kCrLf + s);
  }
  return false;
}

void ConvertFieldType(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC) {
  ConvertFieldTypeStep(Ctx, M, MC, TC);
}

static bool ConvertFieldTypeStep(const TCompareContext& Ctx, TTblData& M, TFldData& MC,
                                 TFldData& TC) {
  const ColumnNames N(M, MC);
  if (Ctx.RefusesSystemTableUpdates()) {
    if (MC.IsComputed()) return false;
    if (MC.IsDomainTyped() && TC.IsDomainTyped() && MC.DomainName == TC.DomainName) return false;
    if (!MC.IsDomainTyped() && !TC.IsDomainTyped() && MC.GetTypeText() == TC.GetTypeText())
      return false;
    RebuildColumn(Ctx, M, MC, TC, N);
    return true;
  }
  return ConvertFieldTypeInCatalog(Ctx, M, MC, TC);
}
