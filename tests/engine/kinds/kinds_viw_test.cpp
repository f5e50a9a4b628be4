/*
 * Checks the SQL text of views, and the order in which the view phases (DropOldViews, AlterViews,
 * CreateViews) and the phases of related kinds drop and re-create views when master and target
 * differ. addView builds a view with integer columns in one object set, and addBoth adds a view of
 * the same name with separate bodies to both sides of a LinkedPair. Every test adds its objects
 * and dependencies, calls Prepare, and only then runs a phase and reads the emitted statements.
 * Several tests clear Exec and run phases again, to check that a view already brought in line is
 * not touched twice.
 */
#include <gtest/gtest.h>

#include "engine/kinds/gnt_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// Each named column is an INTEGER field added in order. With no columns, the create text has no
// column list, as the v_low case expects.
TViwData* addView(TObjs& Objs, const std::string& Name, const std::string& Body,
                  const std::vector<std::string>& Columns = {}) {
  auto v = std::make_unique<TViwData>(&Objs);
  v->Name = Name;
  v->BodySQL = Body;
  for (const std::string& c : Columns) v->AddColumn(MakeField(&Objs, c, FldType::Integer));
  return static_cast<TViwData*>(Objs.AddObject(std::move(v)));
}

// Returns the master view first and the target view second. The two are only paired later, by
// Prepare.
std::pair<TViwData*, TViwData*> addBoth(LinkedPair& Pair, const std::string& Name,
                                        const std::string& MasterBody,
                                        const std::string& TargetBody) {
  return {addView(Pair.Master, Name, MasterBody), addView(Pair.Target, Name, TargetBody)};
}
}  // namespace

// The expected create text lists one column per line inside parentheses, puts AS on its own line,
// then the body. The second column has Position 1, so positions count from zero in the order
// columns are added.
TEST(ViewTexts, CreateAndDrop) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TViwData* v = addView(objs, "V", "SELECT A, B FROM T", {"A", "B"});
  EXPECT_EQ(v->GetCreateSQL(), "CREATE VIEW V(\r\nA,\r\nB)\r\n AS \r\nSELECT A, B FROM T");
  EXPECT_EQ(v->GetRecreateSQL(), v->GetCreateSQL());
  EXPECT_EQ(v->GetDropSQL(), "DROP VIEW V");
  EXPECT_EQ(static_cast<TFldData*>(v->Columns.Objects(1))->Position, 1);

  TViwData* w = addView(objs, "v_low", "SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(w->GetCreateSQL(), "CREATE VIEW \"v_low\"\r\n AS \r\nSELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(w->GetDropSQL(), "DROP VIEW \"v_low\"");
}

// Only the letter case of the trailing WITH CHECK OPTION may differ. A case change elsewhere
// ("select") or a missing clause is still expected to alter the view.
TEST(ViewPhases, CheckOptionDifferingOnlyInLetterCaseIsNoChange) {
  struct Case {
    std::string Target;
    bool Altered;
  };
  const std::string master = "SELECT A FROM T WHERE A > 0\r\nWITH CHECK OPTION";
  const Case cases[] = {
      {"SELECT A FROM T WHERE A > 0\r\nwith check option", false},
      {"SELECT A FROM T WHERE A > 0\r\nWith Check Option", false},
      {"SELECT A FROM T WHERE A > 0\r\nWITH CHECK OPTION", false},
      {"select A FROM T WHERE A > 0\r\nwith check option", true},
      {"SELECT A FROM T WHERE A > 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    LinkedPair pair;
    auto [m, t] = addBoth(pair, "V", master, c.Target);
    pair.Prepare();  // pairs the views first
    // The sources are snapshotted again after this call, so AlterViews compares the texts as they
    // stand once it has run.
    TViwData::MatchCheckOptionCase(*m, *t);
    pair.Master.SnapshotSources();
    pair.Target.SnapshotSources();
    AlterViews(pair.Ctx());
    // The view counts as altered exactly when the phase emitted any statement.
    EXPECT_EQ(pair.Exec.Count() > 0, c.Altered);
  }
}

// The changed view is dropped and then created from the master text. Statements 2 and 5 are the
// DROP and the CREATE, and the rest are comments. The target's CurrentSQL then matches the master,
// so a second run of CreateViews and AlterViews emits nothing.
TEST(ViewPhases, ChangedViewDroppedAndCreated) {
  LinkedPair pair;
  auto [m, t] = addBoth(pair, "V", "SELECT A FROM T WHERE A > 0", "SELECT A FROM T");
  pair.Prepare();
  AlterViews(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter View (Drop, Create)... */",
                              "/* Drop altered view: V */",
                              "DROP VIEW V",
                              "/* Create altered view: V */",
                              "/* Create view: V (ViwData.CreateDependDef) */",
                              "CREATE VIEW V\r\n AS \r\nSELECT A FROM T WHERE A > 0",
                          }));
  const auto st = pair.Statements();
  EXPECT_EQ(st[2].Action, saDrop);
  EXPECT_EQ(st[2].ObjType, otView);
  EXPECT_EQ(st[5].Action, saCreate);
  EXPECT_EQ(st[5].ObjType, otView);
  EXPECT_EQ(t->CurrentSQL, m->CurrentSQL);
  EXPECT_TRUE(m->GetExists());

  pair.Exec.Clear();
  CreateViews(pair.Ctx());
  AlterViews(pair.Ctx());
  EXPECT_EQ(pair.Exec.Count(), 0);
}

// The bodies are identical, so only the flag drives the drop and create. Setting it on the target
// also sets it on the master, both comments carry "(recreate)", and both flags are cleared
// afterwards.
TEST(ViewPhases, MustRecreateMarksBothComments) {
  LinkedPair pair;
  auto [m, t] = addBoth(pair, "V", "SELECT A FROM T", "SELECT A FROM T");
  pair.Prepare();
  t->SetMustRecreate(true);
  EXPECT_TRUE(m->MustRecreate);
  AlterViews(pair.Ctx());
  const auto texts = pair.Texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[1], "/* Drop altered view: V (recreate) */");
  EXPECT_EQ(texts[3], "/* Create altered view: V (recreate) */");
  EXPECT_FALSE(m->MustRecreate);
  EXPECT_FALSE(t->MustRecreate);
}

// V2 reads V1 on both sides and only V1 changes. V2 must be dropped before V1. AlterViews
// re-creates V1, and CreateViews brings V2 back after it.
TEST(ViewPhases, ViewUsingAChangedViewIsDroppedFirstAndCreatedAgain) {
  LinkedPair pair;
  auto [m1, t1] = addBoth(pair, "V1", "SELECT A FROM T WHERE A > 1", "SELECT A FROM T");
  auto [m2, t2] = addBoth(pair, "V2", "SELECT A FROM V1", "SELECT A FROM V1");
  AddDependency(&pair.Master, m2, m1, -1, -1, "");
  AddDependency(&pair.Target, t2, t1, -1, -1, "");
  pair.Prepare();

  AlterViews(pair.Ctx());
  CreateViews(pair.Ctx());
  EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{
                            "DROP VIEW V2",
                            "DROP VIEW V1",
                            m1->GetCreateSQL(),
                            m2->GetCreateSQL(),
                        }));
  EXPECT_TRUE(m2->GetExists());
  // Re-created V1 again takes V2 with it should it be dropped later.
  EXPECT_TRUE(m1->UsedBy[0]->Pending);
  EXPECT_TRUE(m2->DependsOn[0]->Pending);
}

// V_OLD exists only in the target. Trigger TV is tied to it only through its relation name, with
// no AddDependency call, while procedure P is linked explicitly. The procedure is emptied first,
// then the trigger and the view are dropped, and the view's CurrentSQL is cleared.
TEST(ViewPhases, ObsoleteViewDroppedWithItsTriggersAndCallersEmptied) {
  LinkedPair pair;
  TViwData* v = addView(pair.Target, "V_OLD", "SELECT 1 FROM RDB$DATABASE");
  auto trg = std::make_unique<TTrgData>(&pair.Target);
  trg->Name = "TV";
  trg->SetRelationName("V_OLD");
  trg->TriggerType = 1;
  trg->BodySQL = "AS BEGIN END";
  pair.AddTarget(std::move(trg));
  auto p = std::make_unique<TPrcData>(&pair.Target);
  p->Name = "P";
  p->BodySQL = "BEGIN FOR SELECT 1 FROM V_OLD INTO :X DO SUSPEND; END";
  TPrcData* proc = pair.AddTarget(std::move(p));
  AddDependency(&pair.Target, proc, v, -1, -1, "");
  pair.Prepare();

  DropOldViews(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Drop View... */",
                              "ALTER PROCEDURE P AS\r\n BEGIN EXIT; END",
                              "DROP TRIGGER TV",
                              "DROP VIEW V_OLD",
                              "",
                          }));
  EXPECT_EQ(v->CurrentSQL, "");
  EXPECT_FALSE(v->GetExists());
}

// The same grant exists on both sides, so it is not new. Because the view is dropped and created
// again, the grant is expected to be issued once more: drop, create, then GRANT, with nothing from
// RevokeGrants.
TEST(ViewPhases, GrantOnARecreatedViewIsGrantedAgain) {
  LinkedPair pair;
  addBoth(pair, "V", "SELECT A FROM T WHERE A > 0", "SELECT A FROM T");
  for (TObjs* o : {&pair.Master, &pair.Target}) {
    auto g = std::make_unique<TGntData>(o);
    g->Privileges = Privilege::Select;
    g->ObjectName = "V";
    g->ObjectType = 0;
    g->Grantee = "ANA";
    g->GranteeType = 8;
    o->AddGrant(std::move(g));
    o->RekeyGrants();
  }
  pair.Prepare();
  AlterViews(pair.Ctx());
  RevokeGrants(pair.Ctx());
  AddGrants(pair.Ctx());
  const auto ddl = pair.Ddl();
  ASSERT_EQ(ddl.size(), 3u);
  EXPECT_EQ(ddl[0], "DROP VIEW V");
  EXPECT_EQ(ddl[2], "GRANT SELECT ON V TO ANA");
}

// A new view carrying a description is created, and then RDB$DESCRIPTION is set by an UPDATE. A
// second run creates nothing but still emits the description.
TEST(ViewPhases, NewViewCreatedWithDescriptionInEachRun) {
  LinkedPair pair;
  TViwData* v = addView(pair.Master, "V_NEW", "SELECT 1 FROM RDB$DATABASE");
  v->Description = "Resumo";
  pair.Prepare();
  CreateViews(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Create Views... */",
                              "/* Create view: V_NEW (ViwData.CreateDependDef) */",
                              v->GetCreateSQL(),
                              "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'Resumo'\r\n"
                              "WHERE RDB$RELATION_NAME = 'V_NEW'",
                              "",
                          }));
  pair.Exec.Clear();
  CreateViews(pair.Ctx());
  EXPECT_EQ(pair.Ddl().size(), 1u);  // the description again, no second CREATE
  // Index 1 because the phase comment comes first.
  EXPECT_EQ(pair.Statements()[1].Kind, skDescription);
}

// P_NEW exists only in the master and uses V, which differs between the sides. Building the
// procedure's prerequisites drops and re-creates V right away. The target text is updated, so a
// later AlterViews has nothing left to do.
TEST(ViewPhases, ProcedureNeedingAChangedViewRecreatesItFirst) {
  LinkedPair pair;
  auto [mv, tv] = addBoth(pair, "V", "SELECT A FROM T WHERE A > 0", "SELECT A FROM T");
  auto p = std::make_unique<TPrcData>(&pair.Master);
  p->Name = "P_NEW";
  p->BodySQL = "BEGIN END";
  TPrcData* proc = pair.AddMaster(std::move(p));
  AddDependency(&pair.Master, proc, mv, -1, -1, "");
  pair.Prepare();

  proc->CreatePrerequisites();
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter view (drop/create): V for procedure: P_NEW */",
                              "/* Alter view (drop): V for procedure: P_NEW */",
                              "DROP VIEW V",
                              "/* Alter view (create): V for procedure: P_NEW */",
                              "/* Create view: V (ViwData.CreateDependDef) */",
                              mv->GetCreateSQL(),
                          }));
  EXPECT_EQ(tv->CurrentSQL, mv->CurrentSQL);
  pair.Exec.Clear();
  AlterViews(pair.Ctx());
  EXPECT_EQ(pair.Exec.Count(), 0);
}

// A procedure the script alters cannot change under views (a view over a view keeps its output
// fields): the views over it go before the drop phase ends, are left out of the first creation
// and come back once the procedure has its master text.
TEST(ViewPhases, ViewsOverAnAlteredProcedureWaitForIt) {
  LinkedPair pair;
  // Builds P with one INTEGER output A in the given set, so that the views can select A from it.
  auto procedure = [](TObjs& Objs, const std::string& Body) {
    auto p = std::make_unique<TPrcData>(&Objs);
    p->Name = "P";
    p->AddOutputParam(MakeField(&Objs, "A", FldType::Integer));
    p->BodySQL = Body;
    return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
  };
  TPrcData* mp = procedure(pair.Master, "BEGIN A = 2; SUSPEND; END");
  TPrcData* tp = procedure(pair.Target, "BEGIN A = 1; SUSPEND; END");
  auto [m1, t1] = addBoth(pair, "V1", "SELECT A FROM P", "SELECT A FROM P");
  auto [m2, t2] = addBoth(pair, "V2", "SELECT A FROM V1", "SELECT A FROM V1");
  AddDependency(&pair.Master, m1, mp, -1, -1, "");
  AddDependency(&pair.Target, t1, tp, -1, -1, "");
  AddDependency(&pair.Master, m2, m1, -1, -1, "");
  AddDependency(&pair.Target, t2, t1, -1, -1, "");
  pair.Prepare();

  // V1 and V2 have equal texts, yet both are dropped, the dependent V2 first, because they sit
  // over the altered P.
  DropOldViews(pair.Ctx());
  EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{"DROP VIEW V2", "DROP VIEW V1"}));
  pair.Exec.Clear();
  CreateViews(pair.Ctx());
  AlterViews(pair.Ctx());
  // Neither CreateViews nor AlterViews may bring the views back while P still has its target text.
  EXPECT_TRUE(pair.Ddl().empty()) << "created before the procedure changed";

  AlterProcedures(pair.Ctx());
  // Once AlterProcedures has run, CreateViews restores V1 and then V2 in dependency order.
  CreateViews(pair.Ctx());
  const std::vector<std::string> ddl = pair.Ddl();
  ASSERT_EQ(ddl.size(), 3u);
  EXPECT_EQ(ddl[0], mp->GetAlterSQL());
  EXPECT_EQ(ddl[1], m1->GetCreateSQL());
  EXPECT_EQ(ddl[2], m2->GetCreateSQL());
}
