#include <string>
#include <vector>

#include "engine/kinds/column_change.h"
#include "engine/kinds/column_steps.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"

using namespace column_steps;

namespace {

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


namespace column_steps {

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

}  // namespace column_steps
