/*
 * Checks procedure scripting: the create, alter and empty-body texts, and the phases that create
 * new procedures, alter changed ones and drop obsolete ones over a linked master and target. An
 * empty body replaces a procedure's code with a stub, kept selectable with SUSPEND when it has
 * output parameters. A procedure is emptied, or created empty, when what it names is not yet in
 * place, and a later alter run gives its body back. BodyEmptied on both sides and CurrentSQL on
 * the target carry that state between phases, and a repeated run is expected to add no further
 * DDL.
 */
#include <gtest/gtest.h>

#include "engine/kinds/exc_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// Stub for a procedure without output parameters; the leading space is part of the text and
// follows AS and its line break.
const std::string kEmpty = " BEGIN EXIT; END";
// With output parameters the empty body stays selectable.
const std::string kEmptySelectable = " BEGIN EXIT; SUSPEND; END";

struct ProcShape {
  std::string Name;
  std::string Body;
  std::vector<std::pair<std::string, int>> In = {};  // name, INTEGER (1) or VARCHAR(n) (-n)
  std::vector<std::pair<std::string, int>> Out = {};
};

// A positive value is used as the type code and any other gives VARCHAR of its negated length, so
// -10 gives VARCHAR(10).
std::unique_ptr<TFldData> param(TObjs& Objs, const std::pair<std::string, int>& P) {
  return P.second > 0 ? MakeField(&Objs, P.first, P.second)
                      : MakeField(&Objs, P.first, FldType::VarChar, -P.second);
}

// Parameters are added in list order, which is the order the heading text lists them.
TPrcData* addProc(TObjs& Objs, const ProcShape& S) {
  auto p = std::make_unique<TPrcData>(&Objs);
  p->Name = S.Name;
  p->BodySQL = S.Body;
  for (const auto& i : S.In) p->AddInputParam(param(Objs, i));
  for (const auto& o : S.Out) p->AddOutputParam(param(Objs, o));
  return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
}

// The same procedure in both collections.
std::pair<TPrcData*, TPrcData*> addBoth(LinkedPair& Pair, const ProcShape& Master,
                                        const ProcShape& Target) {
  // The master procedure is added first, then the target one; both stay owned by their
  // collections.
  return {addProc(Pair.Master, Master), addProc(Pair.Target, Target)};
}
}  // namespace

TEST(ProcedureTexts, CreateAlterEmptyAndDrop) {
  struct Case {
    ProcShape Shape;
    std::string Create;
    std::string Empty;
  };
  // Parameters are joined by a comma and CR LF, RETURNS and AS each start a new line with a
  // leading space, a procedure with no parameters keeps AS on the name line, and lower-case names
  // are quoted.
  const Case cases[] = {
      {{"X", "BEGIN\r\n  SUSPEND;\r\nEND", {{"A", 1}, {"B", -10}}, {{"R", 1}}},
       "CREATE PROCEDURE X(A INTEGER,\r\nB VARCHAR(10))\r\n RETURNS(R INTEGER)\r\n AS\r\n"
       "BEGIN\r\n  SUSPEND;\r\nEND",
       kEmptySelectable},
      {{"NOPARAMS", "BEGIN END"}, "CREATE PROCEDURE NOPARAMS AS\r\nBEGIN END", kEmpty},
      {{"ONLYOUT", "BEGIN END", {}, {{"R", 1}, {"S", -5}}},
       "CREATE PROCEDURE ONLYOUT RETURNS(R INTEGER,\r\nS VARCHAR(5))\r\n AS\r\nBEGIN END",
       kEmptySelectable},
      {{"lower", "BEGIN END", {{"a", 1}}},
       "CREATE PROCEDURE \"lower\"(\"a\" INTEGER)\r\n AS\r\nBEGIN END",
       kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shape.Name);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    TPrcData* p = addProc(objs, c.Shape);
    EXPECT_EQ(p->GetCreateSQL(), c.Create);
    EXPECT_EQ(p->GetRecreateSQL(), c.Create);
    // The alter text is the create text with its first six characters, CREATE, replaced by ALTER.
    EXPECT_EQ(p->GetAlterSQL(), "ALTER" + c.Create.substr(6));
    // The heading is the create text minus the body, so the empty forms must be that same heading
    // followed by the stub; for X it runs up to and including AS and its line break.
    const std::string head = c.Create.substr(0, c.Create.size() - c.Shape.Body.size());
    EXPECT_EQ(p->GetEmptyBody(), c.Empty);
    EXPECT_EQ(p->GetCreateEmptySQL(), head + c.Empty);
    EXPECT_EQ(p->GetAlterEmptySQL(), "ALTER" + (head + c.Empty).substr(6));
    EXPECT_EQ(p->GetDropSQL(), "DROP PROCEDURE " + p->QuoteName(p->Name));
    EXPECT_EQ(p->GetDisplayName(), p->Name);
  }
}

TEST(ProcedureTexts, EmptyBodyOnATargetProcedure) {
  LinkedPair pair;
  auto [m, t] = addBoth(pair, {"P", "BEGIN SUSPEND; END"}, {"P", "BEGIN SUSPEND; END"});
  pair.Prepare();

  // Emptying a target procedure writes one ALTER with the stub, replaces its BodySQL, flags both
  // it and its master counterpart, and sets its CurrentSQL to the create form of the emptied text.
  t->EmptyBody(true);
  EXPECT_EQ(t->BodySQL, kEmpty);
  EXPECT_TRUE(m->BodyEmptied);
  EXPECT_TRUE(t->BodyEmptied);
  EXPECT_EQ(t->CurrentSQL, "CREATE PROCEDURE P AS\r\n" + kEmpty);
  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].Text, "ALTER PROCEDURE P AS\r\n" + kEmpty);
  EXPECT_EQ(st[0].Kind, skProcedure);
  EXPECT_EQ(st[0].Action, saEmptyBody);
  EXPECT_EQ(st[0].ObjType, otProcedure);

  t->EmptyBody(true);  // already empty: nothing more
  EXPECT_EQ(pair.Exec.Count(), 1);
}

TEST(ProcedureTexts, EmptyBodyOfASelectableProcedureKeepsItsSuspend) {
  LinkedPair pair;
  auto [m, t] = addBoth(pair, {"P", "BEGIN SUSPEND; END", {}, {{"R", 1}}},
                        {"P", "BEGIN SUSPEND; END", {}, {{"R", 1}}});
  // This procedure already holds the selectable stub, so emptying it must add nothing.
  TPrcData* already = addProc(pair.Target, {"JA_VAZIA", kEmptySelectable, {}, {{"R", 1}}});
  pair.Prepare();

  already->EmptyBody(true);
  EXPECT_EQ(pair.Exec.Count(), 0) << "already empty in its own form";
  t->EmptyBody(true);
  EXPECT_EQ(t->BodySQL, kEmptySelectable);
  EXPECT_TRUE(m->BodyEmptied);
  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].Text, "ALTER PROCEDURE P RETURNS(R INTEGER)\r\n AS\r\n" + kEmptySelectable);
}

TEST(ProcedurePhases, EqualProceduresGetNoStatement) {
  LinkedPair pair;
  addBoth(pair, {"P", "BEGIN\r\n  SUSPEND;\r\nEND", {{"A", 1}}, {{"R", -20}}},
          {"P", "BEGIN\r\n  SUSPEND;\r\nEND", {{"A", 1}}, {{"R", -20}}});
  pair.Prepare();
  // Two runs check that an equal pair stays silent even after the first run has passed over it.
  for (int run = 0; run < 2; ++run) AlterProcedures(pair.Ctx());
  EXPECT_EQ(pair.Exec.Count(), 0);
}

TEST(ProcedurePhases, KeywordCaseDifferenceIsAltered) {
  LinkedPair pair;
  // Only keyword case differs and that alone gives an alter, so body texts are compared exactly.
  auto [m, t] = addBoth(pair, {"P", "BEGIN SUSPEND; END"}, {"P", "begin SUSPEND; END"});
  pair.Prepare();
  AlterProcedures(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Alter Procedure... */", "/* Alter (P) */",
                                                    "ALTER PROCEDURE P AS\r\nBEGIN SUSPEND; END"}));
  EXPECT_EQ(pair.Statements()[2].Action, saAlter);
  // After the alter the target's CurrentSQL equals the master's create text, and a second run adds
  // nothing.
  EXPECT_EQ(t->CurrentSQL, m->GetCreateSQL());
  pair.Exec.Clear();
  AlterProcedures(pair.Ctx());  // the second run finds it done
  EXPECT_EQ(pair.Exec.Count(), 0);
}

TEST(ProcedurePhases, CallerEmptiedAroundAParameterChangeAndRestored) {
  LinkedPair pair;
  auto [mc, tc] = addBoth(pair, {"C", "BEGIN EXECUTE PROCEDURE S 1, 2; END"},
                          {"C", "BEGIN EXECUTE PROCEDURE S 1; END"});
  auto [ms, ts] =
      addBoth(pair, {"S", "BEGIN END", {{"A", 1}, {"B", 1}}}, {"S", "BEGIN END", {{"A", 1}}});
  // The dependency records C as a caller of S on each side, while S gains parameter B in the
  // master.
  AddDependency(&pair.Master, mc, ms, -1, -1, "");
  AddDependency(&pair.Target, tc, ts, -1, -1, "");
  pair.Prepare();

  AlterProcedures(pair.Ctx());
  // Eight texts in order: C emptied, S altered to its new parameters with the stub, S given its
  // body under the alter heading, then C altered to the master text with its new call.
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/*  Empty C for S(param list change)  */",
                              "ALTER PROCEDURE C AS\r\n" + kEmpty,
                              "/* Alter empty procedure S with new param-list */",
                              "ALTER PROCEDURE S(A INTEGER,\r\nB INTEGER)\r\n AS\r\n" + kEmpty,
                              "/* Alter Procedure... */",
                              "ALTER PROCEDURE S(A INTEGER,\r\nB INTEGER)\r\n AS\r\nBEGIN END",
                              "/* Alter (C) */",
                              "ALTER PROCEDURE C AS\r\nBEGIN EXECUTE PROCEDURE S 1, 2; END",
                          }));
  const auto st = pair.Statements();
  EXPECT_EQ(st[1].Action, saEmptyBody);
  EXPECT_EQ(st[3].Action, saEmptyBody);
  EXPECT_EQ(st[5].Action, saAlter);
  EXPECT_EQ(st[7].Action, saAlter);
  EXPECT_EQ(tc->CurrentSQL, mc->GetCreateSQL());
  EXPECT_EQ(ts->CurrentSQL, ms->GetCreateSQL());
  // The master's BodyEmptied flag is cleared once C has its full text again.
  EXPECT_FALSE(mc->BodyEmptied);

  pair.Exec.Clear();
  AlterProcedures(pair.Ctx());
  EXPECT_EQ(pair.Exec.Count(), 0);
}

TEST(ProcedurePhases, NewProceduresCreatedWholeOrEmptyThenGivenTheirBodies) {
  LinkedPair pair;
  TPrcData* a = addProc(pair.Master, {"NEW_A", "BEGIN EXECUTE PROCEDURE NEW_B; END"});
  TPrcData* b = addProc(pair.Master, {"NEW_B", "BEGIN END", {{"X", 1}}});
  AddDependency(&pair.Master, a, b, -1, -1, "");
  pair.Prepare();

  // NEW_A calls a routine: created empty; NEW_B names nothing: created with its body.
  CreateNewProcedures(pair.Ctx());
  // New procedures share one heading and a closing blank; NEW_A comes out as a create with the
  // stub and is flagged existing and emptied.
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Create Procedure... */",
                              "CREATE PROCEDURE NEW_A AS\r\n" + kEmpty,
                              "CREATE PROCEDURE NEW_B(X INTEGER)\r\n AS\r\nBEGIN END",
                              "",
                          }));
  EXPECT_EQ(pair.Statements()[1].Action, saCreateEmpty);
  EXPECT_EQ(pair.Statements()[2].Action, saCreate);
  EXPECT_TRUE(a->GetExists());
  EXPECT_TRUE(a->BodyEmptied);
  EXPECT_TRUE(b->GetExists());
  EXPECT_FALSE(b->BodyEmptied);

  pair.Exec.Clear();
  // The alter phase gives NEW_A its body back as a restore statement; NEW_B, created whole, needs
  // nothing.
  AlterProcedures(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter Procedure... */",
                              "/* Restore procedure body: NEW_A */",
                              "ALTER PROCEDURE NEW_A AS\r\nBEGIN EXECUTE PROCEDURE NEW_B; END",
                          }));
  EXPECT_EQ(pair.Statements()[2].Action, saRestoreBody);

  // The second run repeats only the heading for the new procedures.
  pair.Exec.Clear();
  AlterProcedures(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{"/* Alter Procedure... */"}));
}

// A new procedure is created with its body only when nothing its text names is created,
// replaced or re-shaped by a later phase.
TEST(ProcedurePhases, NewProcedureCreatedWholeOnlyWhenWhatItNamesIsThere) {
  struct Case {
    const char* What;
    std::string Body;
    bool Whole;
  };
  // Names inside comments or string literals do not count, and matching ignores case and quotes; a
  // new generator, exception or view, an index in a plan, and any procedure, P itself included,
  // force the empty create, while an existing table or generator does not.
  const Case cases[] = {
      {"an existing table", "BEGIN DELETE FROM ITENS; END", true},
      {"a name only in a string and comments",
       "BEGIN\r\n  -- GEN_NOVO\r\n  /* V_ITENS */ INSERT INTO ITENS VALUES ('GEN_NOVO');\r\nEND",
       true},
      {"an existing generator", "BEGIN X = GEN_ID(GEN_VELHO, 1); END", true},
      {"a new generator", "BEGIN X = GEN_ID(GEN_NOVO, 1); END", false},
      {"a new generator, lower case", "BEGIN X = NEXT VALUE FOR gen_novo; END", false},
      {"a new exception, quoted", "BEGIN EXCEPTION \"E_NOVA\"; END", false},
      {"a view", "BEGIN SELECT COUNT(*) FROM V_ITENS INTO :X; END", false},
      {"an index in a plan",
       "BEGIN SELECT COUNT(*) FROM ITENS PLAN (ITENS INDEX (IX_ITENS)) INTO :X; END", false},
      {"another procedure", "BEGIN EXECUTE PROCEDURE OUTRA; END", false},
      {"itself", "BEGIN EXECUTE PROCEDURE P; END", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    LinkedPair pair;
    // ITENS and GEN_VELHO exist on both sides and get paired; GEN_NOVO, E_NOVA, V_ITENS and
    // IX_ITENS are only in the master, so Prepare leaves them not existing.
    for (TObjs* o : {&pair.Master, &pair.Target}) {
      auto t = std::make_unique<TTblData>(o);
      t->Name = "ITENS";
      o->AddObject(std::move(t));
      auto g = std::make_unique<TGnrData>(o);
      g->Name = "GEN_VELHO";
      o->AddObject(std::move(g));
    }
    auto masterOnly = [&](std::unique_ptr<TDbObj> X, const char* Name) {
      X->Name = Name;
      pair.Master.AddObject(std::move(X));
    };
    masterOnly(std::make_unique<TGnrData>(&pair.Master), "GEN_NOVO");
    masterOnly(std::make_unique<TExcData>(&pair.Master), "E_NOVA");
    masterOnly(std::make_unique<TViwData>(&pair.Master), "V_ITENS");
    masterOnly(std::make_unique<TIdxData>(&pair.Master), "IX_ITENS");
    addProc(pair.Master, {"OUTRA", "BEGIN END"});
    addProc(pair.Target, {"OUTRA", "BEGIN END"});
    // P has an output parameter, so its empty form uses the selectable stub.
    TPrcData* p = addProc(pair.Master, {"P", c.Body, {}, {{"X", 1}}});
    pair.Prepare();

    CreateNewProcedures(pair.Ctx());
    const auto st = pair.Statements();
    // Three statements: the heading, P's create in one of its two forms, and the closing blank.
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ(st[1].Action, c.Whole ? saCreate : saCreateEmpty);
    EXPECT_EQ(st[1].Text, c.Whole ? p->GetCreateSQL() : p->GetCreateEmptySQL());
    EXPECT_EQ(p->BodyEmptied, !c.Whole);
    // P counts as existing after either form, since a create with the stub still makes the object.
    EXPECT_TRUE(p->GetExists());
  }
}

// What a procedure depends on must exist for it to be created whole, whatever its text says.
TEST(ProcedurePhases, NewProcedureWithAMissingDependencyCreatedEmpty) {
  LinkedPair pair;
  auto t = std::make_unique<TTblData>(&pair.Master);
  t->Name = "NOVA";
  TTblData* table = pair.AddMaster(std::move(t));
  TPrcData* p = addProc(pair.Master, {"P", "BEGIN END"});
  // The body names nothing, so only this dependency on the new table NOVA forces the empty create.
  AddDependency(&pair.Master, p, table, -1, -1, "");
  pair.Prepare();
  CreateNewProcedures(pair.Ctx());
  ASSERT_EQ(pair.Statements().size(), 3u);
  EXPECT_EQ(pair.Statements()[1].Action, saCreateEmpty);
}

TEST(ProcedurePhases, ObsoleteProcedureEmptiedBeforeDropWhenItUsesSomething) {
  LinkedPair pair;
  auto table = std::make_unique<TTblData>(&pair.Target);
  table->Name = "ITENS";
  TDbObj* items = pair.AddTarget(std::move(table));
  TPrcData* old = addProc(pair.Target, {"OLD", "BEGIN DELETE FROM ITENS; END"});
  // OLD_EMPTY already holds the stub, so it is dropped without being emptied first although it too
  // depends on ITENS.
  TPrcData* empty = addProc(pair.Target, {"OLD_EMPTY", kEmpty});
  AddDependency(&pair.Target, old, items, -1, -1, "");
  AddDependency(&pair.Target, empty, items, -1, -1, "");
  pair.Prepare();

  DropOldProcedures(pair.Ctx());
  // Emptying has its own heading ahead of the drop heading, so obsolete procedures are stripped of
  // their uses before any drop is written.
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter Procedure (Before Drop)... */",
                              "ALTER PROCEDURE OLD AS\r\n" + kEmpty,
                              "",
                              "/* Drop Procedure... */",
                              "DROP PROCEDURE OLD",
                              "DROP PROCEDURE OLD_EMPTY",
                              "",
                          }));
  const auto st = pair.Statements();
  EXPECT_EQ(st[1].Action, saEmptyBody);
  EXPECT_EQ(st[4].Kind, skStatement);
  EXPECT_EQ(st[4].Action, saDrop);
  EXPECT_EQ(st[4].ObjType, otProcedure);
  // A dropped procedure is marked not existing.
  EXPECT_FALSE(old->GetExists());
}

TEST(ProcedurePhases, DescriptionOnlyChangeGivesTheDescriptionInEachRun) {
  LinkedPair pair;
  auto [m, t] = addBoth(pair, {"P", "BEGIN END", {{"A", 1}}}, {"P", "BEGIN END", {{"A", 1}}});
  // Only descriptions differ, on the procedure and on its first input parameter; body and
  // parameters are equal.
  m->Description = "Calcula";
  m->InputParams.Objects(0)->Description = "valor";
  pair.Prepare();
  // Unlike a body alter, the two description updates are written again on the second run too.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    pair.Exec.Clear();
    AlterProcedures(pair.Ctx());
    EXPECT_EQ(pair.Texts(),
              (std::vector<std::string>{
                  "UPDATE RDB$PROCEDURES SET RDB$DESCRIPTION = \r\n'Calcula'\r\n"
                  "WHERE RDB$PROCEDURE_NAME = 'P'",
                  "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n'valor'\r\n"
                  "WHERE RDB$PROCEDURE_NAME = 'P' AND RDB$PARAMETER_NAME = 'A'",
              }));
    const auto st = pair.Statements();
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[1].ObjType, otProcParam);
    EXPECT_EQ(st[1].Action, saDescription);
  }
}

TEST(ProcedureScript, CreateEmptyStatementsSitInATerminatorBlock) {
  LinkedPair pair;
  addProc(pair.Master, {"NEW_P", "BEGIN EXECUTE PROCEDURE NEW_P; END"});
  pair.Prepare();
  CreateNewProcedures(pair.Ctx());
  // The rendered script wraps the create in SET TERM ^ ; with the statement's lines split and
  // ended by ^, so the semicolons inside the body do not end the statement.
  EXPECT_EQ(pair.Script(), (std::vector<std::string>{
                               "/* Create Procedure... */",
                               "SET TERM ^ ;",
                               "",
                               "CREATE PROCEDURE NEW_P AS",
                               " BEGIN EXIT; END",
                               "^",
                               "",
                               "",
                           }));
}
