#include "engine/kinds/column_change.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/dmn_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

constexpr const char* kCrLf = "\r\n";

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

TStatement* AddColumnAlter(const TTblData& M, const TFldData& MC, const std::string& Text) {
  return M.AddStatement(Text, skStatement, "", M.Name, saAlter, otColumn, MC.Name);
}

// A change written straight into the catalog's tables (servers before ODS 12).
TStatement* AddCatalogUpdate(const TTblData& M, const TFldData& MC, const std::string& Text) {
  TStatement* s = AddColumnAlter(M, MC, Text);
  if (s) s->CatalogUpdate = true;
  return s;
}


void Comment(const TCompareContext& Ctx, const TDbObj& Obj, const std::string& Text) {
  Ctx.Comment(Obj.MakeComment(Text));
}

// A change the engine cannot carry out: a comment in the script that still counts as a
// difference.
void NotDone(const TCompareContext& Ctx, const TFldData& Column, const std::string& Text) {
  Ctx.NotDone(Column.MakeComment(Text), otColumn, Column.GetRelationName(), Column.Name);
}

bool IsDateTime(int Code) {
  return Code == FldType::Date || Code == FldType::Time || Code == FldType::TimeStamp;
}
bool IsFloating(int Code) {
  return Code == FldType::Float || Code == FldType::DoublePrecision || Code == FldType::Double;
}
bool IsNumericDecimal(int Code) {
  return Code == FldType::Numeric || Code == FldType::Decimal;
}

// The field definition that stands for a column: its domain's, looked up in the column's own
// collection, for a domain-typed column; the column itself otherwise. Nil for a missing domain.
const TFldData* EffectiveDef(const TFldData& F) {
  if (!F.IsDomainTyped()) return &F;
  return F.DomainFieldDef();
}

// Digits a NUMERIC or DECIMAL keeps: its precision, else that of the integer under it.
int NumericPrecision(const TFldData& F) {
  if (F.Precision > 0) return F.Precision;
  switch (F.BaseType) {
    case FldType::SmallInt:
      return 4;
    case FldType::Integer:
      return 9;
    default:
      return 18;
  }
}

// The server changes a NUMERIC or DECIMAL in place only when no value can lose an integer digit
// (new scale at most new precision minus the old integer digits); anything else, more decimals
// in the same precision included, is refused and goes through a copy of the rows. A type stored
// as a double (dialect 1) converts freely.
bool ScaleChangeRefused(const TFldData& MC, const TFldData& TC) {
  if (!IsNumericDecimal(MC.TypeCode) || !IsNumericDecimal(TC.TypeCode)) return false;
  for (const TFldData* f : {&MC, &TC})
    if (f->BaseType != FldType::SmallInt && f->BaseType != FldType::Integer &&
        f->BaseType != FldType::BigInt)
      return false;
  if (MC.Scale == TC.Scale && NumericPrecision(MC) >= NumericPrecision(TC)) return false;
  return MC.Scale > NumericPrecision(MC) - (NumericPrecision(TC) - TC.Scale) ||
         NumericPrecision(MC) < NumericPrecision(TC);
}

// String length a column is compared by (0 = not a string).
int StringLength(const TFldData& F) {
  int len = (IsStringType(F.TypeCode) && !F.IsComputed()) ? F.CharLength : 0;
  if (F.IsDomainTyped()) {
    if (const TFldData* d = F.DomainFieldDef(); d && IsStringType(d->TypeCode)) len = d->CharLength;
  }
  return len;
}

bool InvolvesBlob(const TFldData& F) {
  if (F.TypeCode == FldType::Blob) return true;
  const TFldData* d = F.IsDomainTyped() ? F.DomainFieldDef() : nullptr;
  return d && d->TypeCode == FldType::Blob;
}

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

// Master grants naming the column lose it when the old column is dropped: granted again later.
void RegrantColumn(const TCompareContext& Ctx, const std::string& Table,
                   const std::string& Column) {
  if (!Ctx.Master) return;
  for (TGntBase* g : GrantsOnObject(Ctx.Master, Table))
    for (const std::string& c : g->GrantColumns)
      if (c == Column) g->SetExists(false);
}

}  // namespace

void RebuildColumnOnto(const TCompareContext& Ctx, TTblData& Table, TFldData& TC,
                       const std::string& ScratchDefinition, const std::vector<std::string>& After,
                       bool ChainFirst, const TFldData* Described) {
  const std::string tn = Table.Name, cn = TC.Name, scratch = kScratchColumn;
  const std::string qtn = Table.QuoteName(tn), qcn = Table.QuoteName(cn);
  const auto add = [&](const std::string& Text, bool Chained) {
    const bool block = Text.rfind("EXECUTE BLOCK", 0) == 0;
    TStatement* s = Table.AddStatement(Text, block ? skProcedure : skStatement, "", tn, saAlter,
                                       otColumn, cn);
    if (s) s->RequiresPrevious = Chained;
    return s;
  };
  TC.DropDependents();
  ReleaseParameterUse(TC);
  Comment(Ctx, TC, std::string("Alter Field (rebuild through ") + kScratchColumn + ")...");
  // The copy is an UPDATE of every row: the table's triggers are switched off around it so that
  // it changes nothing else. No trigger switched off, no copy.
  std::vector<TTrgData*> paused;
  // The relation's triggers come from the kind index, not a scan of every trigger per column.
  for (TDbObj* o : TriggersNamingRelation(Ctx.Target, TC.RelationName)) {
    auto* trg = dynamic_cast<TTrgData*>(o);
    if (trg && trg->RelationName == TC.RelationName && trg->Active && trg->GetExists())
      paused.push_back(trg);
  }
  const auto switchTrigger = [&](TTrgData* Trg, bool On, bool Chained) {
    TStatement* s = Table.AddStatement(
        "ALTER TRIGGER " + Trg->QuoteName(Trg->Name) + (On ? " ACTIVE" : " INACTIVE"), skStatement,
        "", "", saAlter, otTrigger, Trg->Name);
    if (s) {
      s->RequiresPrevious = Chained;
      s->Switch = On ? TStatement::TSwitch::On : TStatement::TSwitch::Off;
    }
  };
  for (size_t i = 0; i < paused.size(); ++i) switchTrigger(paused[i], false, ChainFirst || i > 0);
  if (TStatement* s = add("ALTER TABLE " + qtn + " ADD " + scratch + " " + ScratchDefinition,
                          ChainFirst || !paused.empty())) {
    s->StartsRebuild = true;
    s->ChangesLayout = true;
  }
  if (TStatement* s = add("UPDATE " + qtn + " SET " + scratch + " = " + qcn, true))
    s->ChangesRows = true;
  // The copied rows must be committed before the table's structure changes again (isql keeps
  // data changes in the open transaction).
  if (Ctx.Exec)
    if (TStatement* c = Ctx.Exec->AddCommit()) c->RequiresPrevious = true;
  if (TStatement* s = add("ALTER TABLE " + qtn + " DROP " + qcn, true)) s->ChangesLayout = true;
  add("ALTER TABLE " + qtn + " ALTER " + scratch + " TO " + qcn, true);
  for (const std::string& a : After) add(a, true);
  // After a failed step the scratch column goes again, but only while the old column is still
  // there: once that was dropped, IBCTEMP holds the only copy of the data.
  const auto exists = [&](const std::string& Column) {
    return "EXISTS(SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = " +
           QuoteSQLString(tn) + " AND RDB$FIELD_NAME = " + Column + ")";
  };
  // A fresh transaction, so that the block sees the catalog as the steps left it.
  if (Ctx.Exec) Ctx.Exec->AddCommit();
  Table.AddStatement(std::string("EXECUTE BLOCK AS") + kCrLf + "BEGIN" + kCrLf + "  IF (" +
                         exists(QuoteSQLString(scratch)) + kCrLf + "      AND " +
                         exists(QuoteSQLString(cn)) +
                         ") THEN" + kCrLf + "    EXECUTE STATEMENT " +
                         QuoteSQLString("ALTER TABLE " + qtn + " DROP " + scratch) + ";" + kCrLf +
                         "END",
                     skProcedure, "", tn, saAlter, otColumn, cn);
  for (TTrgData* trg : paused) switchTrigger(trg, true, false);
  // The dropped column took its description and column grants along.
  const TFldData* d = Described ? Described : &TC;
  if (Ctx.Has(coDescription) && Ctx.Exec && !d->Description.empty())
    Ctx.Exec->AddDescription(const_cast<TFldData*>(d));
  RegrantColumn(Ctx, tn, cn);
}

namespace {

// Gives TC the master definition by rebuilding it through the scratch column IBCTEMP: added
// with the new type, filled from the old column, then the old column is dropped and the scratch
// one takes its name, nullability and (through the position phase) its place. Every step after
// the add runs only when the one before succeeded, so a value that does not fit the new type
// fails the copy and leaves the old column with its data. What depends on the column is
// dropped or emptied first and comes back in the later phases.
void RebuildColumn(const TCompareContext& Ctx, TTblData& M, TFldData& MC, TFldData& TC,
                   const ColumnNames& N) {
  // A domain-typed column is built on its domain's plain type and joins the domain at the end,
  // when the server can check the domain's rules against the copied rows.
  const TFldData* domainDef = MC.IsDomainTyped() ? MC.DomainFieldDef() : nullptr;
  // A collation of the column's own comes only with the column (no ALTER takes it): such a
  // column on a domain that allows nulls is built on the domain from the start.
  const bool ownCollation = domainDef != nullptr && !MC.Collation.empty();
  if (ownCollation && !domainDef->Nullable) {
    Ctx.NotDone(MC.MakeComment("Column " + M.Name + "." + MC.Name +
                               " must be made again on its NOT NULL domain with its own "
                               "collation, with its rows: not supported"),
                otColumn, M.Name, MC.Name);
    return;
  }
  TFldData scratch(Ctx.Master ? Ctx.Master : MC.Objs);
  scratch.CopyFrom(domainDef && !ownCollation ? *domainDef : MC);
  scratch.Dimensions = domainDef ? domainDef->Dimensions : MC.Dimensions;
  scratch.Name.clear();
  scratch.Nullable = true;  // rows already there have no value yet
  scratch.Identity = MC.Identity;
  scratch.IdentityStart = MC.IdentityStart;
  if (domainDef) {
    scratch.DefaultSource.clear();
    scratch.CheckSource.clear();
  }
  std::vector<std::string> after;
  // The rebuilt column's identity has a new generator: it takes the old one's value, or, for a
  // column that becomes an identity, the highest key already there, so no key is handed out
  // twice. Neither moves the start the catalog keeps.
  if (MC.Identity)
    Comment(Ctx, TC,
            "Firebird 3 adds an identity column only to a table without rows: with rows in " +
                M.Name + " the rebuild stops at its first step and " + MC.Name + " stays as it is");
  if (MC.Identity && TC.Identity && !TC.IdentityCurrent.empty())
    after.push_back("ALTER TABLE " + N.qtn + " ALTER " + N.qcn + " RESTART WITH " +
                    TC.IdentityCurrent);
  else if (MC.Identity && !TC.Identity)
    after.push_back(std::string("EXECUTE BLOCK AS") + kCrLf + "DECLARE M BIGINT;" + kCrLf +
                    "BEGIN" + kCrLf + "  SELECT MAX(" + N.qcn + ") FROM " + N.qtn + " INTO :M;" + kCrLf +
                    "  IF (M > " + (MC.IdentityStart.empty() ? "0" : MC.IdentityStart) +
                    ") THEN" + kCrLf + "    EXECUTE STATEMENT " +
                    QuoteSQLString("ALTER TABLE " + N.qtn + " ALTER " + N.qcn + " RESTART WITH ") +
                    " || M;" + kCrLf + "END");
  if (domainDef) {
    if (!ownCollation) after.push_back(N.AlterTypeText(MC));
    const std::string def = MC.GetDefaultText();
    if (!def.empty() && def != domainDef->GetDefaultText())
      after.push_back("ALTER TABLE " + N.qtn + " ALTER COLUMN " + N.qcn + " SET DEFAULT " + def);
  }
  if (!MC.Nullable) after.push_back("ALTER TABLE " + N.qtn + " ALTER " + N.qcn + " SET NOT NULL");
  RebuildColumnOnto(Ctx, M, TC, scratch.GetCreateSQL(), after, false, &MC);
  M.SetPositionsChanged(true);
  M.MarkDependentViews();
}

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
                       "RDB$FIELD_NAME=" + QuoteSQLString(kScratchDefaultDomain) + ")," +
                       kCrLf + "RDB$DEFAULT_VALUE=" + kCrLf +
                       "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where "
                       "RDB$FIELD_NAME=" + QuoteSQLString(kScratchDefaultDomain) + ")" +
                       kCrLf + N.WhereColumn());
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

// Two computed columns with one expression whose stored types differ: the server kept the type
// from when the column was made. Only the stored type is compared: lengths follow the character
// sets, and a derived scale is not read. A script gives no type for a computed column that
// declares none (0).
bool ComputedTypeDiffers(const TFldData& M, const TFldData& T) {
  return M.IsComputed() && T.IsComputed() && M.RawType != 0 && T.RawType != 0 &&
         M.RawType != T.RawType;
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

std::vector<TTblData*> TablesOf(TObjs* Objs) {
  std::vector<TTblData*> out;
  if (!Objs) return out;
  for (int i = 0; i < Objs->Tables.Count(); ++i)
    if (auto* t = dynamic_cast<TTblData*>(Objs->Tables[i])) out.push_back(t);
  return out;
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

  // No Firebird 3 DDL adds or removes an identity: the rebuild brings the whole master
  // definition, the rows with it.
  if (MC.Identity != TC.Identity) {
    Comment(Ctx, TC, MC.Identity ? "Alter Field (add identity)..." : "Alter Field (drop identity)...");
    RebuildColumn(Ctx, M, MC, TC, N);
    Changed = true;
    return;
  }

  if (MC.GetTypeText() != TC.GetTypeText() && !MC.IsComputed() && !MC.IsDomainTyped() &&
      !TC.IsDomainTyped() && ScaleChangeRefused(MC, TC)) {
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
    const int cmp = CompareTypes(MC, TC);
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
    if (const TFldData* d = MC.DomainFieldDef()) {
      const int cmp = CompareTypes(*d, TC);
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
  if (!MC.IsDomainTyped() && TC.IsDomainTyped()) {
    // The server builds a plain field source on a scratch column; the column takes it over.
    TFldData scratch(Ctx.Master ? Ctx.Master : MC.Objs);
    scratch.CopyFrom(MC);
    scratch.Name = kScratchColumn;
    AddColumnAlter(M, MC, "Alter Table " + N.qtn + " ADD " + scratch.GetCreateSQL());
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
  if (MC.IsDomainTyped() && !TC.IsDomainTyped()) {
    AddCatalogUpdate(M, MC,
                     "Update rdb$Relation_Fields set Rdb$Field_Source = " +
                         QuoteSQLString(MC.DomainName) + kCrLf + N.WhereColumn());
    M.MarkDependentViews();
    return false;
  }
  if (MC.IsDomainTyped() && TC.IsDomainTyped()) return false;
  if (MC.GetTypeText() == TC.GetTypeText() || MC.IsComputed()) return false;

  const int mt = MC.TypeCode, tt = TC.TypeCode;
  const std::string w = N.WhereFieldSource();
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

  const std::string tail = std::string(kCrLf) +
                           "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM "
                           "RDB$RELATION_FIELDS" +
                           kCrLf + "  WHERE RDB$FIELD_NAME = " + N.lcn() +
                           " AND RDB$RELATION_NAME = " + N.ltn() + ")" + kCrLf;
  if (IsDateTime(mt) && (IsFloating(tt) || IsDateTime(tt)) && Ctx.SQLDialect == 3) {
    const int raw = mt == FldType::Date ? 12 : mt == FldType::Time ? 13 : 35;
    AddCatalogUpdate(M, MC, "UPDATE RDB$FIELDS SET RDB$FIELD_TYPE = " + std::to_string(raw) + tail);
    M.MarkDependentViews();
  }
  if (IsNumericDecimal(mt) && IsNumericDecimal(tt)) {
    if (MC.Scale != TC.Scale) {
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

int CompareTypes(const TFldData& X, const TFldData& Y) {
  const TFldData* x = EffectiveDef(X);
  const TFldData* y = EffectiveDef(Y);
  if (!x || !y) return 1;
  int result;
  int a = y->TypeCode, b = x->TypeCode;
  if (a != b || x->BaseType != y->BaseType) {
    if (IsNumericDecimal(a) && y->BaseType != 0) a = y->BaseType;
    if (IsNumericDecimal(b) && x->BaseType != 0) b = x->BaseType;
    switch (a) {
      case FldType::Integer:
        result = b == FldType::SmallInt ? -1 : 1;
        break;
      case FldType::DoublePrecision:
      case FldType::Blob:
        result = -1;
        break;
      case FldType::BigInt:
        result = (b == FldType::Integer || b == FldType::SmallInt) ? -1 : 1;
        break;
      case FldType::Float:
        result = b == FldType::DoublePrecision ? 1 : -1;
        break;
      case FldType::VarChar:
      case FldType::Char:
        result = (b == FldType::VarChar || b == FldType::Char) ? 1 : -1;
        break;
      case FldType::SmallInt:
        result = (b == FldType::Integer || b == FldType::BigInt) ? 1 : -1;
        break;
      default:
        result = 1;
    }
  } else if ((a == FldType::VarChar || a == FldType::Char) &&
             (b == FldType::VarChar || b == FldType::Char)) {
    result = y->CharLength < x->CharLength ? 1 : (y->CharLength > x->CharLength ? -1 : 0);
  } else {
    result = 0;
  }
  if (!TFldData::SameDimensions(X, Y)) result = -1;
  return result;
}
