/*
 * Renders a blob filter's DECLARE, DROP and COMMENT statements and runs the two filter steps of a
 * comparison. DropFilters removes target filters whose names the master lacks. DeclareFilters then
 * walks the master's filters, matching them by name and comparing the whole DECLARE text. Each
 * step writes its heading comment only before its first statement, and a closing line only when it
 * wrote something.
 */
#include "engine/kinds/flt_data.h"

#include "engine/model/descriptions.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

TFltData::TFltData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Filter;
}

std::string TFltData::GetCreateSQL() const {
  return "DECLARE FILTER " + QuoteName(Name) + " INPUT_TYPE " + std::to_string(InputType) +
         " OUTPUT_TYPE " + std::to_string(OutputType) + " ENTRY_POINT " + QuoteString(EntryPoint) +
         " MODULE_NAME " + QuoteString(ModuleName);
}

std::string TFltData::GetDropSQL() const {
  return "DROP FILTER " + QuoteName(Name);
}

std::string TFltData::GetDescriptionSQL() const {
  const TIBServerOptions* so = GetIBServerOptions();
  // Without server options the description literal is built for character set NONE.
  return "COMMENT ON FILTER " + QuoteName(Name) + " IS " +
         (Description.empty() ? std::string("NULL")
                              : DescriptionLiteral(Description, so ? so->GetTextCharSet() : "NONE"));
}

namespace {
void addFilterStatement(const TCompareContext& Ctx, const std::string& Text, std::uint8_t Action,
                        const std::string& Name) {
  Ctx.Exec->AddStatement(Text, skStatement, "", "", Action, otFilter, Name);
}
}  // namespace

void DeclareFilters(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Filters;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* f = list.Objects(i);
    if (f == nullptr) continue;
    TDbObj* t = Ctx.Target->Filters.Find(list.Names(i));
    // Any difference in sub-types, entry point or module makes the pair differ as a whole, so the
    // target's filter is dropped and the master's declared.
    const bool same = t != nullptr && t->GetCreateSQL() == f->GetCreateSQL();
    // Descriptions count only when description comparing is on. A filter declared anew is compared
    // against an empty description, so a non-empty master description is added after the new
    // DECLARE.
    const bool describe = Ctx.Has(coDescription) &&
                          f->Description != (same ? t->Description : std::string());
    if (same && !describe) continue;
    if (!any) Ctx.Comment("/* Declare filter... */");
    any = true;
    if (!same) {
      if (t != nullptr) addFilterStatement(Ctx, t->GetDropSQL(), saDrop, t->Name);
      addFilterStatement(Ctx, f->GetCreateSQL(), saCreate, f->Name);
    }
    if (describe) addFilterStatement(Ctx, f->GetDescriptionSQL(), saAlter, f->Name);
  }
  if (any) Ctx.Comment("\r\n");
}

void DropFilters(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Filters;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* f = list.Objects(i);
    if (f == nullptr || Ctx.Master->Filters.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Drop filter... */");
    any = true;
    addFilterStatement(Ctx, f->GetDropSQL(), saDrop, f->Name);
  }
  if (any) Ctx.Comment("\r\n");
}
