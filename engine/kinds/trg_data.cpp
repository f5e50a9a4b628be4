/*
 * Builds the SQL text of triggers and runs the trigger phases of a comparison. A trigger's header
 * comes from its relation, its activity, the decoded TriggerType and its position; its body is
 * either the stored source or, for an external trigger, an EXTERNAL NAME clause. EmptyBody
 * replaces a target trigger's body with a placeholder and sets BodyEmptied on the master namesake,
 * and AlterTriggers reads that flag to write the master's body back. So EmptyBody must run before
 * AlterTriggers for the body to be restored. The four phase functions walk the master or target
 * Triggers lists and add statements through the context's executor.
 */
#include "engine/kinds/trg_data.h"

#include <cstdint>
#include <iterator>

#include "engine/base/text.h"
#include "engine/kinds/kind_index.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// Placeholder body; comparing BodySQL with it tells whether a trigger is already emptied.
const char* const kEmptyTriggerBody = " AS Declare variable I integer;\r\nBEGIN I = 0; END";

// Checks Kind before casting, so null or any other kind gives nullptr.
TTrgData* asTrigger(TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::Trigger ? dynamic_cast<TTrgData*>(o) : nullptr;
}

// Event codes 1 to 3; 0 means no event and gives an empty string.
const char* eventText(int Event) {
  switch (Event) {
    case 1:
      return "INSERT";
    case 2:
      return "UPDATE";
    case 3:
      return "DELETE";
    default:
      return "";
  }
}

// Without an executor the statement is not recorded anywhere.
void addTriggerStatement(const TCompareContext& Ctx, const std::string& Text, std::uint8_t Action,
                         const std::string& Name) {
  if (Ctx.Exec != nullptr) Ctx.Exec->AddStatement(Text, skTrigger, "", "", Action, otTrigger, Name);
}
}  // namespace

TTrgData::TTrgData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Trigger;
}

void TTrgData::SetRelationName(const std::string& Text) {
  // Looks up again only when the name changes or an earlier lookup failed; with no Objs, Relation
  // keeps its old value.
  if (Text != RelationName || Relation == nullptr) {
    if (Objs != nullptr) {
      Relation = Objs->FindTable(Text);
      if (Relation == nullptr) Relation = Objs->FindView(Text);
    }
  }
  RelationName = Text;
}

namespace {
// DDL trigger events by bit number; the gaps are bits the server does not use.
const char* ddlEventText(int Bit) {
  // Indexed by bit number; empty entries are bits with no event, and bits past the end also give
  // "".
  static const char* const kEvents[] = {
      "", "CREATE TABLE", "ALTER TABLE", "DROP TABLE", "CREATE PROCEDURE", "ALTER PROCEDURE",
      "DROP PROCEDURE", "CREATE FUNCTION", "ALTER FUNCTION", "DROP FUNCTION", "CREATE TRIGGER",
      "ALTER TRIGGER", "DROP TRIGGER", "", "", "", "CREATE EXCEPTION", "ALTER EXCEPTION",
      "DROP EXCEPTION", "CREATE VIEW", "ALTER VIEW", "DROP VIEW", "CREATE DOMAIN",
      "ALTER DOMAIN", "DROP DOMAIN", "CREATE ROLE", "ALTER ROLE", "DROP ROLE", "CREATE INDEX",
      "ALTER INDEX", "DROP INDEX", "CREATE SEQUENCE", "ALTER SEQUENCE", "DROP SEQUENCE",
      "CREATE USER", "ALTER USER", "DROP USER", "CREATE COLLATION", "DROP COLLATION",
      "ALTER CHARACTER SET", "CREATE PACKAGE", "ALTER PACKAGE", "DROP PACKAGE",
      "CREATE PACKAGE BODY", "DROP PACKAGE BODY", "CREATE MAPPING", "ALTER MAPPING",
      "DROP MAPPING"};
  return Bit >= 0 && Bit < static_cast<int>(std::size(kEvents)) ? kEvents[Bit] : "";
}
}  // namespace

int DdlTriggerEventBit(const std::string& Event) {
  // The early return matters because bits 13 to 15 have empty text, so an empty Event would
  // otherwise return 13.
  if (Event.empty()) return 0;
  for (int bit = 1; bit < 63; ++bit)
    if (Event == ddlEventText(bit)) return bit;
  return 0;
}

std::string TTrgData::GetTypeSQL() const {
  // Database triggers are indexed from 8192, so 8194 gives "ON TRANSACTION START".
  if (TriggerType >= 8192 && TriggerType <= 8196) {
    static const char* const kDatabase[] = {"ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START",
                                            "ON TRANSACTION COMMIT", "ON TRANSACTION ROLLBACK"};
    return kDatabase[TriggerType - 8192];
  }
  // In a DDL type, bit 0 chooses AFTER over BEFORE.
  if (TriggerType >= 16384) {
    const std::uint64_t t = static_cast<std::uint64_t>(TriggerType);
    std::string sql = (t & 1) ? "AFTER " : "BEFORE ";
    // Every event bit (1 to 62 but 13) is ANY DDL STATEMENT.
    if ((t | 1) == 0x7FFFFFFFFFFFDFFFull) return sql + "ANY DDL STATEMENT";
    bool first = true;
    for (int bit = 1; bit < 63; ++bit) {
      // Bit 14 is the 16384 that marks every DDL type, not an event; e.g. 16387 = 16384+2+1 gives
      // "AFTER CREATE TABLE".
      if (bit == 14 || !(t & (std::uint64_t{1} << bit)) || *ddlEventText(bit) == '\0') continue;
      sql += (first ? "" : " OR ") + std::string(ddlEventText(bit));
      first = false;
    }
    return sql;
  }
  // Table and view types: odd means BEFORE, and (t+1) holds three 2-bit event codes from bit 1.
  // E.g. 17 gives 18: (18>>1)&3=1 INSERT, (18>>3)&3=2 UPDATE, giving "BEFORE INSERT OR UPDATE".
  const std::uint32_t t = static_cast<std::uint32_t>(TriggerType);
  std::string sql = (t % 2 == 1) ? "BEFORE " : "AFTER ";
  const int e1 = static_cast<int>(((t + 1) >> 1) & 3);
  const int e2 = static_cast<int>(((t + 1) >> 3) & 3);
  const int e3 = static_cast<int>(((t + 1) >> 5) & 3);
  sql += eventText(e1);
  for (int e : {e2, e3})
    if (e != 0) sql += std::string(" OR ") + eventText(e);
  return sql;
}

std::string TTrgData::GetHeaderSQL() const {
  // Database and DDL triggers have an empty RelationName, so they get no FOR clause.
  const std::string relation = RelationName.empty() ? "" : " FOR " + QuoteName(RelationName);
  return "CREATE TRIGGER " + QuoteName(Name) + relation + "\r\n" +
         (Active ? "ACTIVE " : "INACTIVE ") + GetTypeSQL() + " POSITION " +
         std::to_string(Position) + " \r\n";
}

std::string TTrgData::GetEmptyBody() const {
  // An external trigger's own text is its empty body, so EmptyBody leaves it unchanged.
  if (IsExternal()) return BodySQL;
  return kEmptyTriggerBody;
}

std::string TTrgData::BodyText(const std::string& Body) const {
  // Body is added as a quoted string after AS, and only when it is not empty.
  if (!IsExternal()) return Body;
  std::string s =
      "EXTERNAL NAME " + QuoteSQLString(EntryPoint) + " ENGINE " + QuoteName(EngineName);
  if (!Body.empty()) s += " AS " + QuoteSQLString(Body);
  return s;
}

std::string TTrgData::GetCreateSQL() const {
  return GetHeaderSQL() + BodyText(BodySQL);
}

std::string TTrgData::GetEmptyCreateSQL() const {
  return GetHeaderSQL() + BodyText(GetEmptyBody());
}

std::string TTrgData::GetDropSQL() const {
  return "DROP TRIGGER " + QuoteName(Name);
}

std::string TTrgData::GetAlterSQL() const {
  return "ALTER TRIGGER " + QuoteName(Name) + "\r\n" + BodyText(BodySQL);
}

std::string TTrgData::GetSourceSQL() const {
  // ExtractedBody is mutable, so this const call caches BodySQL once; later BodySQL edits no
  // longer show here.
  if (ExtractedBody.empty()) ExtractedBody = BodySQL;
  return GetHeaderSQL() + BodyText(ExtractedBody);
}

void TTrgData::SetBodyEmptied(bool Value) {
  BodyEmptied = Value;
  // Keeps a trigger and its counterpart agreeing on whether the body still needs restoring.
  if (TTrgData* other = asTrigger(Counterpart)) other->BodyEmptied = Value;
}

void TTrgData::EmptyBody(bool Emit) {
  // Nothing happens for a trigger not in the database or one already emptied.
  if (!GetExists() || BodySQL == GetEmptyBody()) return;
  BodySQL = GetEmptyBody();
  // The placeholder body uses none of the prerequisites, so they stop pending.
  for (int i = 0; i < DependsOn.Count(); ++i) DependsOn[i]->Pending = false;
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  // The master namesake is flagged so that AlterTriggers later alters the body back.
  if (master != nullptr)
    if (TTrgData* m = asTrigger(master->FindTrigger(Name))) m->SetBodyEmptied(true);
  if (Emit && GetExists())
    AddStatement(GetAlterSQL(), skTrigger, "", "", saEmptyBody, otTrigger, Name);
}

void TTrgData::DropDependents() {
  TObjs* target = Objs != nullptr ? Objs->TargetObjs() : nullptr;
  // Looks in the target for a view named like this trigger's relation.
  TDbObj* view = target != nullptr ? target->FindView(RelationName) : nullptr;
  if (view != nullptr) {
    for (int i = 0; i < view->UsedBy.Count(); ++i) {
      TDependObj* d = view->UsedBy[i];
      TTrgData* y = asTrigger(d->Target);
      // Skips links already handled, non-triggers, this trigger itself, and triggers that are
      // absent or already empty.
      if (!d->Pending || y == nullptr || y->Name == Name || !y->GetExists() ||
          y->BodySQL == y->GetEmptyBody())
        continue;
      y->EmptyBody(true);
      // EmptyBody clears the trigger's own DependsOn links; the view's link to it is cleared here.
      d->Pending = false;
    }
  }
  TDbObj::DropDependents();
}

void EmptyTriggersBeforeDrop(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Target->Triggers;
  for (int i = 0; i < list.Count(); ++i) {
    TTrgData* t = asTrigger(list.Objects(i));
    // Only target triggers on views that the master lacks are handled; these get no BodyEmptied,
    // since nothing is restored.
    if (t == nullptr || Ctx.Master->Triggers.Contains(list.Names(i))) continue;
    if (t->Relation == nullptr || t->Relation->Kind != ObjKind::View) continue;
    // Comparing trimmed text keeps a trigger differing only in blanks from being emptied again.
    if (orbelo_text::TrimBlanks(t->BodySQL) == orbelo_text::TrimBlanks(t->GetEmptyBody())) continue;
    t->BodySQL = t->GetEmptyBody();
    Ctx.Comment(t->MakeComment("Empty trigger body before drop..."));
    addTriggerStatement(Ctx, t->GetAlterSQL(), saEmptyBeforeDrop, t->Name);
  }
}

void DropOldTriggers(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Target->Triggers;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TTrgData* t = asTrigger(list.Objects(i));
    // Only existing target triggers with no counterpart are dropped.
    if (t == nullptr || t->Counterpart != nullptr || !t->GetExists()) continue;
    // The heading is written once, before the first drop; the trailing line break is written only
    // if something was dropped.
    if (!any) Ctx.Comment(t->MakeComment("Drop Trigger..."));
    any = true;
    t->DoDrop();
  }
  if (any) Ctx.Comment("\r\n");
}

void CreateNewTriggers(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Master->Triggers;
  bool any = false;
  for (int i = 0; i < list.Count(); ++i) {
    TTrgData* p = asTrigger(list.Objects(i));
    // Skips names the target has and triggers already existing, for example ones created earlier
    // in the script.
    if (p == nullptr || Ctx.Target->Triggers.Contains(list.Names(i)) || p->GetExists()) continue;
    if (!any) Ctx.Comment(p->MakeComment("Create Trigger..."));
    any = true;
    p->DoCreate();
    if (Ctx.Has(coDescription) && !p->Description.empty() && Ctx.Exec != nullptr)
      Ctx.Exec->AddDescription(p);
  }
  if (any) Ctx.Comment("\r\n");
}

void AlterTriggers(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr) return;
  const TSortedObjList& list = Ctx.Master->Triggers;
  bool heading = false;
  for (int i = 0; i < list.Count(); ++i) {
    TTrgData* p = asTrigger(list.Objects(i));
    if (p == nullptr) continue;
    TTrgData* t = asTrigger(Ctx.Target->FindTrigger(p->Name));

    // Work is needed when a paired trigger's create text differs or its body was emptied, or when
    // an unpaired trigger created earlier in the script has a body other than the master's.
    bool needsWork = false;
    if (t != nullptr) {
      if (t->GetCreateSQL() != p->GetCreateSQL()) {
        Ctx.Comment(p->MakeComment("Alter exist trigger..."));
        heading = true;
        needsWork = true;
      }
      needsWork = needsWork || p->BodyEmptied;
    } else if (p->GetExists() && p->ScriptedBody != p->BodySQL) {
      Ctx.Comment(p->MakeComment("Alter created trigger..."));
      heading = true;
      needsWork = true;
    }
    if (!needsWork) {
      // A trigger kept as it is may still have another description.
      if (Ctx.Has(coDescription) && Ctx.Exec != nullptr && t != nullptr && t->GetExists() &&
          t->Description != p->Description)
        Ctx.Exec->AddDescription(p);
      continue;
    }

    // Both sides are compared with the empty body, so only header differences force a drop and
    // create.
    if (t != nullptr && t->GetEmptyCreateSQL() != p->GetEmptyCreateSQL()) {
      // Relation, activity, type or position changed: ALTER TRIGGER cannot express it here.
      t->DoDrop();
      p->DoCreate();
    } else if (Ctx.Version >= st_InterBase_6x) {
      if (t == nullptr || t->BodySQL != p->BodySQL || p->BodyEmptied) {
        p->CreatePrerequisites();
        addTriggerStatement(Ctx, p->GetAlterSQL(), saAlter, p->Name);
        p->AfterCreate();
      }
    } else {
      // On older servers the target is dropped, then the master's trigger is altered if it exists
      // or created if not.
      if (t != nullptr) t->DoDrop();
      p->CreatePrerequisites();
      if (p->GetExists())
        addTriggerStatement(Ctx, p->GetAlterSQL(), saAlter, p->Name);
      else
        addTriggerStatement(Ctx, p->GetCreateSQL(), saCreate, p->Name);
    }

    // Clears the flag on both sides so that no later pass restores the body again.
    p->SetBodyEmptied(false);
    // The description is written when the master has one or it differs from the target's.
    if (Ctx.Has(coDescription) && Ctx.Exec != nullptr &&
        (!p->Description.empty() || (t != nullptr && t->Description != p->Description)))
      Ctx.Exec->AddDescription(p);
  }
  if (heading) Ctx.Comment("\r\n");
}
