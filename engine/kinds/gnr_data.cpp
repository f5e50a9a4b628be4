/*
 * Renders generator statements and runs the generator steps of a comparison, pairing master and
 * target generators by name. CreateGenerators adds the ones the target lacks and marks each as
 * existing. It then calls AlterGenerators, which lines up the step and start of paired sequences.
 * GeneratorDescriptions and DropGenerators are separate steps. Every step holds a TKindIndexScope
 * for its whole run and does nothing when either collection or the executor is missing.
 */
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

// The all-nines text is stored as empty, the same as an unset maximum.
void TGnrData::SetMaxValue(const std::string& Value) {
  MaxValue = Value == kNoMaximum ? std::string() : Value;
}

// A start of "0" counts as the default, so "0" and empty render alike.
bool TGnrData::HasOwnStart() const { return !StartValue.empty() && StartValue != "0"; }

bool TGnrData::HasOwnIncrement() const { return !IncrementBy.empty() && IncrementBy != "1"; }

std::string TGnrData::GetCreateSQL() const {
  // With the default start and step the GENERATOR form is written. Otherwise both clauses are
  // written, and an empty one is filled with 0 or 1. Example: StartValue "100" with IncrementBy
  // empty gives CREATE SEQUENCE name START WITH 100 INCREMENT BY 1.
  if (!HasOwnStart() && !HasOwnIncrement()) return "CREATE GENERATOR " + QuoteName(Name);
  return "CREATE SEQUENCE " + QuoteName(Name) + " START WITH " +
         (StartValue.empty() ? std::string("0") : StartValue) + " INCREMENT BY " +
         (IncrementBy.empty() ? std::string("1") : IncrementBy);
}

std::string TGnrData::GetDropSQL() const {
  const TIBServerOptions* opts = GetIBServerOptions();
  // Without server options, the version of a default-constructed TIBServerOptions decides.
  const TIBSQLServerVersionType version =
      opts != nullptr ? opts->SQLServerVersion : TIBServerOptions().SQLServerVersion;
  // On InterBase 6 and earlier the generator's catalog row is deleted directly, under a comment
  // that names it.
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
    // One made earlier for what reads it is left.
    if (g == nullptr || Ctx.Target->Generators.Contains(list.Names(i)) || g->GetExists()) continue;
    if (!any) Ctx.Comment("/* Create generator... */");
    any = true;
    Ctx.Exec->AddStatement(g->GetCreateSQL(), skStatement, "", "", saCreate, otGenerator, g->Name);
    // Marking it existing makes the check above skip it on a later call, so it is not created
    // twice.
    g->SetExists(true);
    if (Ctx.Has(coDescription) && !g->Description.empty()) Ctx.Exec->AddDescription(g);
  }
  if (any) Ctx.Comment("\r\n");
  AlterGenerators(Ctx);
}

void AlterGenerators(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  const TSortedObjList& list = Ctx.Master->Generators;
  for (int i = 0; i < list.Count(); ++i) {
    auto* m = dynamic_cast<TGnrData*>(list.Objects(i));
    auto* t = dynamic_cast<TGnrData*>(Ctx.Target->Generators.Find(list.Names(i)));
    if (m == nullptr || t == nullptr) continue;
    // Empty values are replaced by their defaults before comparing, so an empty step against "1"
    // is no change.
    const std::string mi = m->IncrementBy.empty() ? "1" : m->IncrementBy;
    const std::string ti = t->IncrementBy.empty() ? "1" : t->IncrementBy;
    if (mi != ti)
      Ctx.Exec->AddStatement("ALTER SEQUENCE " + m->QuoteName(m->Name) + " INCREMENT BY " + mi,
                             skStatement, "", "", saAlter, otGenerator, m->Name);
    const std::string ms = m->StartValue.empty() ? "0" : m->StartValue;
    const std::string ts = t->StartValue.empty() ? "0" : t->StartValue;
    if (ms != ts) {
      // RESTART WITH also moves the current value: the target's value is put back at once, so
      // the keys handed out already are never handed out again.
      Ctx.Exec->AddStatement("ALTER SEQUENCE " + m->QuoteName(m->Name) + " RESTART WITH " + ms,
                             skStatement, "", "", saAlter, otGenerator, m->Name);
      // When the target's current value is unknown, its start value is used instead.
      Ctx.Exec->AddStatement("SET GENERATOR " + m->QuoteName(m->Name) + " TO " +
                                 (t->CurrentValue.empty() ? ts : t->CurrentValue),
                             skStatement, "", "", saAlter, otGenerator, m->Name);
    }
  }
}

void GeneratorDescriptions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  if (!Ctx.Has(coDescription)) return;
  const TSortedObjList& list = Ctx.Master->Generators;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* g = list.Objects(i);
    // Only generators present in both collections are handled; new ones got their descriptions
    // when they were created.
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
    // Only target generators still marked existing are dropped; DoDrop carries out the drop.
    if (g == nullptr || Ctx.Master->Generators.Contains(list.Names(i)) || !g->GetExists()) continue;
    if (!any) Ctx.Comment("/* Drop generator... */");
    any = true;
    g->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}
