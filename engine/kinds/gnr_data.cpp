#include "engine/kinds/gnr_data.h"

#include "engine/kinds/kind_index.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
const char* const kNoMaximum = "999999999999999999999999999";
}

TGnrData::TGnrData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Generator;
}

void TGnrData::SetMaxValue(const std::string& Value) {
  MaxValue = Value == kNoMaximum ? std::string() : Value;
}

std::string TGnrData::GetCreateSQL() const {
  return "CREATE GENERATOR " + QuoteName(Name);
}

std::string TGnrData::GetDropSQL() const {
  const TIBServerOptions* opts = GetIBServerOptions();
  const TIBSQLServerVersionType version =
      opts != nullptr ? opts->SQLServerVersion : TIBServerOptions().SQLServerVersion;
  if (version > st_InterBase_6x) return "DROP GENERATOR " + QuoteName(Name);
  return "/* Drop generator: " + QuoteName(Name) + " */\r\n" +
         "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuoteString(Name);
}

void CreateGenerators(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Generators;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* g = list.Objects(i);
    if (g == nullptr || Ctx.Target->Generators.Contains(list.Names(i))) continue;
    if (!any) Ctx.Comment("/* Create generator... */");
    any = true;
    Ctx.Exec->AddStatement(g->GetCreateSQL(), skStatement, "", "", saCreate, otGenerator, g->Name);
    if (Ctx.Has(coDescription) && !g->Description.empty()) Ctx.Exec->AddDescription(g);
  }
  if (any) Ctx.Comment("\r\n");
}

void GeneratorDescriptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  if (!Ctx.Has(coDescription)) return;
  const TSortedObjList& list = Ctx.Master->Generators;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* g = list.Objects(i);
    if (g == nullptr || !Ctx.Target->Generators.Contains(list.Names(i))) continue;
    TDbObj* t = Ctx.Target->Generators.Find(list.Names(i));
    const std::string targetDescription = t != nullptr ? t->Description : std::string();
    if (g->Description != targetDescription) Ctx.Exec->AddDescription(g);
  }
}

void DropGenerators(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Generators;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* g = list.Objects(i);
    if (g == nullptr || Ctx.Master->Generators.Contains(list.Names(i)) || !g->GetExists()) continue;
    if (!any) Ctx.Comment("/* Drop generator... */");
    any = true;
    g->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}
