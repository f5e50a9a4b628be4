/*
 * Tests the trigger object's SQL texts and the upgrade phases that handle triggers. The helpers
 * fill a TObjs, or the Master and Target sides of a LinkedPair, with tables, views and triggers.
 * Each phase test calls Prepare, runs one or more phases on Ctx(), and compares the texts or
 * statements it produced. The tests show that a body-only change becomes an ALTER, and that a
 * change of activity, position or type becomes a drop and a create. Triggers on an obsolete view
 * are emptied before any drops, and a trigger emptied for a procedure change is altered back to
 * its body.
 */
#include <gtest/gtest.h>

#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// The body used by the empty create and by emptied triggers: it declares and sets one variable and
// refers to no other object. Its leading space is part of every expected text built from it.
const std::string kEmpty = " AS Declare variable I integer;\r\nBEGIN I = 0; END";
// The default body given by TrgSpec; its CRLF line ends must match exactly in the expected texts.
const std::string kBody = "AS\r\nBEGIN\r\n  NEW.ID = GEN_ID(G, 1);\r\nEND";

// Adds a table with no columns; the collection takes ownership through the move and returns its
// own pointer.
TDbObj* addTable(TObjs& Objs, const std::string& Name) {
  auto t = std::make_unique<TTblData>(&Objs);
  t->Name = Name;
  return Objs.AddObject(std::move(t));
}

// The static_cast only narrows AddObject's result back to the TViwData created just above.
TViwData* addView(TObjs& Objs, const std::string& Name, const std::string& Body) {
  auto v = std::make_unique<TViwData>(&Objs);
  v->Name = Name;
  v->BodySQL = Body;
  return static_cast<TViwData*>(Objs.AddObject(std::move(v)));
}

// Aggregate so that a test can list name, relation, type, position and activity in order. The
// defaults give an active trigger at position 0 of type 1, which renders as BEFORE INSERT, with
// kBody.
struct TrgSpec {
  std::string Name;
  std::string Relation;
  int Type = 1;
  int Position = 0;
  bool Active = true;
  std::string Body = kBody;
};

// The relation is set by name, and the tests add the table or view first. A name found in the
// collection resolves to that object (CLIENTE, V_NEW); an unknown one leaves Relation null
// (itens).
TTrgData* addTrigger(TObjs& Objs, const TrgSpec& S) {
  auto t = std::make_unique<TTrgData>(&Objs);
  t->Name = S.Name;
  t->SetRelationName(S.Relation);
  t->TriggerType = S.Type;
  t->Position = S.Position;
  t->Active = S.Active;
  t->BodySQL = S.Body;
  return static_cast<TTrgData*>(Objs.AddObject(std::move(t)));
}
}  // namespace

// Each code is set on a trigger with no collection and read back through GetTypeSQL. Several codes
// exceed 32 bits, so they are written as long long, and TriggerType must hold them whole.
TEST(TriggerTexts, TypeCodesRendered) {
  const std::pair<long long, const char*> cases[] = {
      {1, "BEFORE INSERT"},
      {2, "AFTER INSERT"},
      {3, "BEFORE UPDATE"},
      {4, "AFTER UPDATE"},
      {5, "BEFORE DELETE"},
      {6, "AFTER DELETE"},
      {17, "BEFORE INSERT OR UPDATE"},
      {18, "AFTER INSERT OR UPDATE"},
      {25, "BEFORE INSERT OR DELETE"},
      {26, "AFTER INSERT OR DELETE"},
      {27, "BEFORE UPDATE OR DELETE"},
      {28, "AFTER UPDATE OR DELETE"},
      {113, "BEFORE INSERT OR UPDATE OR DELETE"},
      {114, "AFTER INSERT OR UPDATE OR DELETE"},
      // Database triggers.
      {8192, "ON CONNECT"},
      {8193, "ON DISCONNECT"},
      {8194, "ON TRANSACTION START"},
      {8195, "ON TRANSACTION COMMIT"},
      {8196, "ON TRANSACTION ROLLBACK"},
      // DDL triggers, as Firebird 3 stores them.
      {16386, "BEFORE CREATE TABLE"},
      {16387, "AFTER CREATE TABLE"},
      {20480, "BEFORE DROP TRIGGER"},
      {81920, "BEFORE CREATE EXCEPTION"},
      {2147500032LL, "BEFORE CREATE SEQUENCE"},
      {549755830272LL, "BEFORE ALTER CHARACTER SET"},
      {8796093038592LL, "BEFORE CREATE PACKAGE BODY"},
      {140737488371712LL, "BEFORE DROP MAPPING"},
      {2113539, "AFTER CREATE TABLE OR DROP VIEW"},
      {9223372036854767614LL, "BEFORE ANY DDL STATEMENT"},
      {9223372036854767615LL, "AFTER ANY DDL STATEMENT"},
  };
  for (const auto& [code, text] : cases) {
    // Makes a failing expectation name the code that failed.
    SCOPED_TRACE(code);
    TTrgData t(nullptr);
    t.TriggerType = code;
    EXPECT_EQ(t.GetTypeSQL(), text);
  }
}

TEST(TriggerTexts, HeaderPositionActivityAndStatements) {
  TObjs objs;
  // With this database type, upper-case names appear bare and lower-case ones are quoted, as the
  // t_au header shows.
  objs.SetDatabaseType(dbInterBase);
  addTable(objs, "CLIENTE");
  TTrgData* t = addTrigger(objs, {"T_BI", "CLIENTE", 1, 0});
  EXPECT_EQ(t->Relation, objs.FindTable("CLIENTE"));
  EXPECT_EQ(t->GetCreateSQL(),
            "CREATE TRIGGER T_BI FOR CLIENTE\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + kBody);
  EXPECT_EQ(t->GetAlterSQL(), "ALTER TRIGGER T_BI\r\n" + kBody);
  EXPECT_EQ(t->GetDropSQL(), "DROP TRIGGER T_BI");
  EXPECT_EQ(t->GetEmptyCreateSQL(),
            "CREATE TRIGGER T_BI FOR CLIENTE\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + kEmpty);
  // Building the empty create text does not overwrite BodySQL.
  EXPECT_EQ(t->BodySQL, kBody);  // the empty create text leaves the body alone

  // itens is not in objs, so Relation stays null while its name still appears in the header.
  // Position 32767 and inactive must both show up in the text.
  TTrgData* q = addTrigger(objs, {"t_au", "itens", 28, 32767, false});
  EXPECT_EQ(q->Relation, nullptr);
  EXPECT_EQ(q->GetHeaderSQL(),
            "CREATE TRIGGER \"t_au\" FOR \"itens\"\r\nINACTIVE AFTER UPDATE OR DELETE POSITION "
            "32767 \r\n");
  // The source text is the header followed by the body, and ExtractedBody holds the part after the
  // header.
  EXPECT_EQ(q->GetSourceSQL(), q->GetHeaderSQL() + kBody);
  EXPECT_EQ(q->ExtractedBody, kBody);

  // Database and DDL triggers belong to no relation.
  TTrgData* d = addTrigger(objs, {"TR_CONNECT", "", 8192, 0});
  // An empty relation name gives a header with no FOR clause.
  EXPECT_EQ(d->GetHeaderSQL(), "CREATE TRIGGER TR_CONNECT\r\nACTIVE ON CONNECT POSITION 0 \r\n");
}

// The two bodies differ only in the case of AS, and that is enough for one ALTER. Texts() begins
// with the phase's comment line and ends with an empty entry.
TEST(TriggerPhases, BodyKeywordCaseIsAlteredInPlace) {
  LinkedPair pair;
  addTable(pair.Master, "CLIENTE");
  addTable(pair.Target, "CLIENTE");
  addTrigger(pair.Master, {"T_BI", "CLIENTE", 1, 0, true, "AS\r\nBEGIN\r\n  NEW.A = 1;\r\nEND"});
  addTrigger(pair.Target, {"T_BI", "CLIENTE", 1, 0, true, "as\r\nBEGIN\r\n  NEW.A = 1;\r\nEND"});
  pair.Prepare();
  AlterTriggers(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter exist trigger... */",
                              "ALTER TRIGGER T_BI\r\nAS\r\nBEGIN\r\n  NEW.A = 1;\r\nEND",
                              "",
                          }));
  const auto st = pair.Statements();
  // Index 1 is the statement after the comment line; an alter is recorded as a trigger statement
  // rather than a plain one.
  EXPECT_EQ(st[1].Kind, skTrigger);
  EXPECT_EQ(st[1].Action, saAlter);
  EXPECT_EQ(st[1].ObjType, otTrigger);
}

// Each case changes one header item on the target, and every one of them becomes a plain DROP
// followed by the master's full CREATE. The create is kept as a trigger statement whose
// ScriptedBody records the body it carried.
TEST(TriggerPhases, HeaderChangesDropAndCreate) {
  struct Case {
    const char* Label;
    TrgSpec Target;
  };
  const Case cases[] = {
      {"activity", {"T_BI", "CLIENTE", 1, 0, false}},
      {"position", {"T_BI", "CLIENTE", 1, 5}},
      {"type", {"T_BI", "CLIENTE", 17, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    LinkedPair pair;
    addTable(pair.Master, "CLIENTE");
    addTable(pair.Target, "CLIENTE");
    TTrgData* m = addTrigger(pair.Master, {"T_BI", "CLIENTE", 1, 0});
    addTrigger(pair.Target, c.Target);
    pair.Prepare();
    AlterTriggers(pair.Ctx());
    EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Alter exist trigger... */",
                                                      "DROP TRIGGER T_BI", m->GetCreateSQL(), ""}));
    const auto st = pair.Statements();
    EXPECT_EQ(st[1].Kind, skStatement);
    EXPECT_EQ(st[1].Action, saDrop);
    EXPECT_EQ(st[2].Kind, skTrigger);
    EXPECT_EQ(st[2].Action, saCreate);
    EXPECT_EQ(m->ScriptedBody, kBody);
  }
}

// On InterBase 5.x even a change in the body alone replaces the trigger with a drop and a create.
// Ddl() lists only the statements, with no comment lines.
TEST(TriggerPhases, OldServerReplacesTheTrigger) {
  LinkedPair pair(st_InterBase_5x);
  addTable(pair.Master, "CLIENTE");
  addTable(pair.Target, "CLIENTE");
  TTrgData* m = addTrigger(pair.Master, {"T_BI", "CLIENTE", 1, 0, true, kBody});
  addTrigger(pair.Target, {"T_BI", "CLIENTE", 1, 0, true, "AS BEGIN END"});
  pair.Prepare();
  AlterTriggers(pair.Ctx());
  EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{"DROP TRIGGER T_BI", m->GetCreateSQL()}));
}

// The target holds a view and a table that the master lacks. Only the two triggers on the view get
// an emptying ALTER, and it comes before any drop. All three triggers are then dropped, with TT_1
// first although it was added last.
TEST(TriggerPhases, ObsoleteTriggerOnAViewEmptiedThenDropped) {
  LinkedPair pair;
  addView(pair.Target, "V_OLD", "SELECT 1 FROM RDB$DATABASE");
  addTable(pair.Target, "CLIENTE");
  addTrigger(pair.Target, {"TV_1", "V_OLD", 1});
  addTrigger(pair.Target, {"TV_2", "V_OLD", 3});
  addTrigger(pair.Target, {"TT_1", "CLIENTE", 1});
  pair.Prepare();

  EmptyTriggersBeforeDrop(pair.Ctx());
  DropOldTriggers(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Empty trigger body before drop... */",
                              "ALTER TRIGGER TV_1\r\n" + kEmpty,
                              "/* Empty trigger body before drop... */",
                              "ALTER TRIGGER TV_2\r\n" + kEmpty,
                              "/* Drop Trigger... */",
                              "DROP TRIGGER TT_1",
                              "DROP TRIGGER TV_1",
                              "DROP TRIGGER TV_2",
                              "",
                          }));
  // Entry 0 is the comment line, so entry 1 is TV_1's emptying ALTER.
  EXPECT_EQ(pair.Statements()[1].Action, saEmptyBeforeDrop);
}

// The description is written by an UPDATE on RDB$TRIGGERS right after the CREATE. AlterTriggers
// adds no group for a trigger it has just created, and afterwards the master trigger reports that
// it exists.
TEST(TriggerPhases, NewTriggerCreatedWithItsDescription) {
  LinkedPair pair;
  addTable(pair.Master, "CLIENTE");
  addTable(pair.Target, "CLIENTE");
  TTrgData* m = addTrigger(pair.Master, {"T_NEW", "CLIENTE", 2, 1});
  m->Description = "Audit";
  pair.Prepare();
  CreateNewTriggers(pair.Ctx());
  AlterTriggers(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Create Trigger... */",
                              m->GetCreateSQL(),
                              "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = \r\n'Audit'\r\n"
                              "WHERE RDB$TRIGGER_NAME = 'T_NEW'",
                              "",
                          }));
  EXPECT_TRUE(m->GetExists());
}

// Procedure S gains input A in the master, and each side's T_BI depends on its own S.
// AlterProcedures empties the target trigger to kEmpty and flags the master trigger. Exec is then
// cleared, so only AlterTriggers' output is compared: it restores kBody and clears the flag.
TEST(TriggerPhases, TriggerEmptiedForAProcedureChangeIsAlteredBack) {
  LinkedPair pair;
  addTable(pair.Master, "CLIENTE");
  addTable(pair.Target, "CLIENTE");
  TTrgData* mt = addTrigger(pair.Master, {"T_BI", "CLIENTE"});
  TTrgData* tt = addTrigger(pair.Target, {"T_BI", "CLIENTE"});
  auto mp = std::make_unique<TPrcData>(&pair.Master);
  mp->Name = "S";
  mp->BodySQL = "BEGIN END";
  mp->AddInputParam(MakeField(&pair.Master, "A", FldType::Integer));
  TDbObj* ms = pair.AddMaster(std::move(mp));
  auto tp = std::make_unique<TPrcData>(&pair.Target);
  tp->Name = "S";
  tp->BodySQL = "BEGIN END";
  TDbObj* ts = pair.AddTarget(std::move(tp));
  AddDependency(&pair.Master, mt, ms, -1, -1, "");
  AddDependency(&pair.Target, tt, ts, -1, -1, "");
  pair.Prepare();

  AlterProcedures(pair.Ctx());
  EXPECT_EQ(tt->BodySQL, kEmpty);
  EXPECT_TRUE(mt->BodyEmptied);
  pair.Exec.Clear();

  AlterTriggers(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Alter exist trigger... */",
                                                    "ALTER TRIGGER T_BI\r\n" + kBody, ""}));
  EXPECT_FALSE(mt->BodyEmptied);
}

// The view is new, so CreateViews emits it and then this trigger's empty create right after it.
// CreateNewTriggers adds nothing more, and AlterTriggers gives the body in a separate group headed
// "Alter created trigger".
TEST(TriggerPhases, TriggerOfANewViewCreatedEmptyThenGivenItsBody) {
  LinkedPair pair;
  TViwData* v = addView(pair.Master, "V_NEW", "SELECT 1 FROM RDB$DATABASE");
  TTrgData* t = addTrigger(pair.Master, {"TV_NEW", "V_NEW", 1});
  EXPECT_EQ(t->Relation, v);
  pair.Prepare();

  CreateViews(pair.Ctx());
  CreateNewTriggers(pair.Ctx());  // already created with the view
  AlterTriggers(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Create Views... */",
                              "/* Create view: V_NEW (ViwData.CreateDependDef) */",
                              v->GetCreateSQL(),
                              t->GetEmptyCreateSQL(),
                              "",
                              "/* Alter created trigger... */",
                              "ALTER TRIGGER TV_NEW\r\n" + kBody,
                              "",
                          }));
  const auto st = pair.Statements();
  // Entry 3 is the empty create placed after the view; entry 6 is the later ALTER that supplies
  // the body.
  EXPECT_EQ(st[3].Kind, skTrigger);
  EXPECT_EQ(st[3].Action, saCreateEmpty);
  EXPECT_EQ(st[3].ObjType, otTrigger);
  EXPECT_EQ(st[6].Action, saAlter);
}
