// The trigger kind: table and view triggers, their type codes and positions. A trigger in the
// way of a change is altered to an empty body and later altered back to the master's body.
#pragma once

#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A trigger (Kind 106). BodySQL is the stored source, which begins with "AS".
class TTrgData : public TDbObj {
 public:
  explicit TTrgData(TObjs* AObjs);

  std::string RelationName;
  TDbObj* Relation = nullptr;  // the table, else the view, of RelationName in this collection
  // The target has this trigger with the empty body and its full body is still to be scripted;
  // set on a trigger and its counterpart together (SetBodyEmptied).
  bool BodyEmptied = false;
  mutable std::string ExtractedBody;  // body as read from the catalog; GetSourceSQL fills it
  std::string ScriptedBody;           // body the script last created this trigger with
  bool Active = true;
  std::uint8_t TriggerTime = 0;    // 1 before, 2 after (single-event types only)
  std::uint8_t TriggerEvents = 0;  // 2 insert, 4 update, 8 delete
  std::int32_t Position = 0;       // RDB$TRIGGER_SEQUENCE
  // RDB$TRIGGER_TYPE: 1-114 table and view triggers, 8192-8196 database triggers (no
  // relation), 16384 and up DDL triggers (bit 0 after, bit n event n).
  std::int64_t TriggerType = 0;
  // An external-engine trigger (EXTERNAL NAME '<EntryPoint>' ENGINE <EngineName>); its BodySQL
  // is the engine's own text, if any. It has no body to empty.
  std::string EngineName, EntryPoint;
  bool IsExternal() const { return !EngineName.empty(); }
  // Other products.
  std::vector<std::string> UpdateColumns;
  std::string OldAlias, NewAlias, RemoteAlias;
  bool ForEachRow = false;
  bool ForEachStatement = false;

  // Resolves Relation (table first, then view) when the name changes or is unresolved.
  void SetRelationName(const std::string& Text);
  // "BEFORE INSERT", "AFTER UPDATE OR DELETE", "ON CONNECT", "BEFORE CREATE TABLE OR DROP
  // VIEW", "AFTER ANY DDL STATEMENT", ... from TriggerType.
  std::string GetTypeSQL() const;
  // "CREATE TRIGGER <name> FOR <relation>" CR LF "ACTIVE|INACTIVE <type> POSITION <n> " CR LF;
  // database and DDL triggers have no "FOR <relation>".
  std::string GetHeaderSQL() const;
  // The create text with the empty body.
  std::string GetEmptyCreateSQL() const;
  // What follows the header for Body: Body itself, or the external clause of an external
  // trigger (Body then its engine's text after AS).
  std::string BodyText(const std::string& Body) const;

  // Header + BodySQL.
  std::string GetCreateSQL() const override;
  // Empties sibling triggers of the same view that are pending, then the base behaviour.
  void DropDependents() override;
  // "DROP TRIGGER <name>".
  std::string GetDropSQL() const override;
  // "ALTER TRIGGER <name>" CR LF + BodySQL.
  std::string GetAlterSQL() const override;
  // Header + the extracted body (BodySQL when nothing was extracted).
  std::string GetSourceSQL() const override;

  const char* ClassName() const override { return "TTrgData"; }
  std::string GetRelationName() const override { return RelationName; }
  // " AS Declare variable I integer;" CR LF "BEGIN I = 0; END".
  std::string GetEmptyBody() const override;
  // On a target trigger that exists and is not empty yet: the body becomes the empty body, its
  // prerequisites stop pending, the master namesake gets BodyEmptied, and (Emit) an ALTER
  // TRIGGER statement is added.
  void EmptyBody(bool Emit = true) override;
  void SetBodyEmptied(bool Value) override;
  void SetScriptedBody(const std::string& Body) override { ScriptedBody = Body; }
};

// The bit of a DDL trigger event ("CREATE TABLE", "ALTER CHARACTER SET", ...) in
// RDB$TRIGGER_TYPE; 0 for a text that names none.
int DdlTriggerEventBit(const std::string& Event);

// Phase: target triggers on views, which the master lacks, get the empty body before drops.
void EmptyTriggersBeforeDrop(const TCompareContext& Ctx);
// Phase: existing target triggers without master counterpart are dropped.
void DropOldTriggers(const TCompareContext& Ctx);
// Phase: master triggers the target lacks are created.
void CreateNewTriggers(const TCompareContext& Ctx);
// Phase: changed or emptied triggers get the master's definition (ALTER, or drop and create
// when the header differs).
void AlterTriggers(const TCompareContext& Ctx);
