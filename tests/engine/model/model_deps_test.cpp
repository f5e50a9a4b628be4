// The dependency machinery: create with prerequisites, drop after dependents, existence moves.
#include <gtest/gtest.h>

#include "tests/engine/model/model_test_kinds.h"

using namespace model_test;

namespace {

// One LinkedPair per test, with M and T as short names for its master and target sets. Tests that
// loop over cases build a fresh LinkedPair for each case instead.
class ModelDeps : public ::testing::Test {
 protected:
  LinkedPair P;
  TObjs& M = P.Master;
  TObjs& T = P.Target;
};

// A target table or generator that a dropped procedure's link reaches is dropped along with it
// only when the master has no object of that name. Otherwise it stays and only the procedure goes.
TEST_F(ModelDeps, TargetTableOrGeneratorTheMasterStillHasIsNeverDropped) {
  struct Case {
    const char* name;
    int kind;
    bool inMaster;
    const char* expectedDrop;  // nullptr: nothing dropped
  };
  const Case cases[] = {
      {"CLIENTES", ObjKind::Table, true, nullptr},
      {"CLIENTES", ObjKind::Table, false, "DROP TABLE CLIENTES"},
      {"GEN_ID_CLI", ObjKind::Generator, true, nullptr},
      {"GEN_ID_CLI", ObjKind::Generator, false, "DROP GEN_ID_CLI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.inMaster ? " in master" : " target only"));
    LinkedPair p;
    // Both arms of the conditional must have the same type, hence the cast of the table pointer to
    // TDbObj*.
    TDbObj* victim = c.kind == ObjKind::Table ? static_cast<TDbObj*>(p.Add<Table>(p.Target, c.name))
                                              : p.Add<Simple>(p.Target, c.name, c.kind);
    if (c.inMaster) {
      if (c.kind == ObjKind::Table)
        p.Add<Table>(p.Master, c.name);
      else
        p.Add<Simple>(p.Master, c.name, c.kind);
    }
    // The drop is asked for by a procedure being dropped that the victim uses.
    Routine* proc = p.Add<Routine>(p.Target, "P_OLD");
    AddDependency(&p.Target, victim, proc, -1, -1, "");
    proc->DoDrop();

    ASSERT_GE(p.Exec.Count(), 1);
    // In every case the procedure's own drop is the last statement, so any drop of the victim
    // comes before it.
    EXPECT_EQ(p.StatementText(p.Exec.Count() - 1), "DROP P_OLD") << "the procedure itself goes";
    if (c.expectedDrop == nullptr) {
      EXPECT_EQ(p.Exec.Count(), 1);
      EXPECT_TRUE(victim->GetExists());
    } else {
      ASSERT_EQ(p.Exec.Count(), 2);
      EXPECT_EQ(p.StatementText(0), c.expectedDrop);
      EXPECT_FALSE(victim->GetExists());
    }
  }
}

// An object already marked as not existing produces no statement and no AfterDrop call. A live one
// produces exactly one statement and one AfterDrop call, and a repeated DoDrop adds neither.
TEST_F(ModelDeps, DroppingAnObjectAlreadyGoneAddsNothingAndSkipsAfterDrop) {
  auto* gone = P.Add<Simple>(T, "E_GONE", ObjKind::Exception);
  auto* here = P.Add<Simple>(T, "E_HERE", ObjKind::Exception);
  gone->Exists = false;

  gone->DoDrop();
  EXPECT_EQ(P.Exec.Count(), 0);
  EXPECT_EQ(gone->AfterDropCalls, 0);

  here->DoDrop();
  ASSERT_EQ(P.Exec.Count(), 1);
  const TStatement* s = P.Exec.Items(0);
  EXPECT_EQ(P.StatementText(0), "DROP EXCEPTION E_HERE");
  EXPECT_EQ(s->StmtKind, 6);
  EXPECT_EQ(s->Action, 3);
  EXPECT_EQ(s->ObjType, 5);
  EXPECT_EQ(s->ObjName, "E_HERE");
  // The statement terminator is a semicolon followed by CRLF.
  EXPECT_EQ(s->Terminator, ";\r\n");
  EXPECT_EQ(here->AfterDropCalls, 1);
  EXPECT_FALSE(here->GetExists());

  here->DoDrop();
  EXPECT_EQ(P.Exec.Count(), 1) << "a second drop finds it gone";
  EXPECT_EQ(here->AfterDropCalls, 1);
}

// The constraint has an empty Name, so its drop statement is expected to carry AltName as the
// object name.
TEST_F(ModelDeps, UnnamedConstraintIsDroppedUnderItsAltName) {
  auto* ctr = P.Add<Simple>(T, "", ObjKind::ForeignKey);
  ctr->CtrType = CtrType::ForeignKey;
  ctr->AltName = "FK on PEDIDOS";
  ctr->DoDrop();
  ASSERT_EQ(P.Exec.Count(), 1);
  EXPECT_EQ(P.Exec.Items(0)->ObjName, "FK on PEDIDOS");
  EXPECT_EQ(P.Exec.Items(0)->ObjType, 15);
}

// P_USER uses P_HELPER, and neither exists. When the target does not list the helper, it is first
// created with an empty body, marked BodyEmptied and existing, and the link is settled. When the
// target lists it, the helper is left to the procedure phase and the link stays pending. Either
// way P_USER is created last.
TEST_F(ModelDeps, MissingPrerequisiteProcedureIsCreatedEmptyBeforeItsUser) {
  for (bool targetListsIt : {false, true}) {
    SCOPED_TRACE(targetListsIt ? "target lists the procedure" : "procedure missing from target");
    LinkedPair p;
    auto* helper = p.Add<Routine>(p.Master, "P_HELPER");
    auto* user = p.Add<Routine>(p.Master, "P_USER");
    helper->Exists = false;
    user->Exists = false;
    if (targetListsIt) p.Add<Routine>(p.Target, "P_HELPER");
    // 3 and 7 are the source line and column recorded on the link.
    AddDependency(&p.Master, user, helper, 3, 7, "");

    user->DoCreate();

    if (!targetListsIt) {
      ASSERT_EQ(p.Exec.Count(), 2);
      const TStatement* empty = p.Exec.Items(0);
      EXPECT_EQ(p.StatementText(0), "CREATE PROCEDURE P_HELPER AS\r\n BEGIN EXIT; END");
      EXPECT_EQ(empty->StmtKind, 8);
      EXPECT_EQ(empty->Action, 6);
      EXPECT_EQ(empty->ObjType, 2);
      EXPECT_EQ(empty->ObjName, "P_HELPER");
      EXPECT_TRUE(helper->BodyEmptied);
      EXPECT_TRUE(helper->GetExists());
      EXPECT_FALSE(user->DependsOn[0]->Pending);
    } else {
      ASSERT_EQ(p.Exec.Count(), 1) << "left to the procedure phase";
      EXPECT_FALSE(helper->GetExists());
      EXPECT_TRUE(user->DependsOn[0]->Pending);
    }
    const TStatement* created = p.Exec.Items(p.Exec.Count() - 1);
    EXPECT_EQ(created->ObjName, "P_USER");
    EXPECT_EQ(created->StmtKind, 8);
    EXPECT_EQ(created->Action, 1);
    EXPECT_TRUE(user->GetExists());
  }
}

// The column needs its table, and the table also refers to itself. Creating the column is expected
// to create the table exactly once and then add the column, so the self reference does not trigger
// a second creation.
TEST_F(ModelDeps, CreatingAColumnCreatesItsTableFirstButATableNeverCreatesItself) {
  auto* table = P.Add<Table>(M, "PEDIDOS");
  Column* col = table->AddColumn("TOTAL");
  table->Exists = false;
  col->Exists = false;
  AddDependency(&M, col, table, -1, -1, "");
  AddDependency(&M, table, table, -1, -1, "");  // a self reference, e.g. a self-referencing key

  col->DoCreate();

  ASSERT_EQ(P.Exec.Count(), 2);
  EXPECT_EQ(P.StatementText(0), "CREATE TABLE PEDIDOS");
  EXPECT_EQ(P.StatementText(1), "ALTER TABLE PEDIDOS ADD TOTAL INTEGER");
  EXPECT_EQ(P.Exec.Items(1)->ParentName, "PEDIDOS");
  EXPECT_EQ(P.Exec.Items(1)->ObjType, 10);
  EXPECT_TRUE(table->GetExists());
  EXPECT_TRUE(col->GetExists());
}

// TOTAL depends on the table twice: once plainly and once naming a column. When the named column
// is plain, the table is created with its computed columns left out. When it names the computed
// SUBTOTAL, they are kept. The OmitComputed switch is back to false afterwards in both cases.
TEST_F(ModelDeps, ComputedColumnCreatesItsTableWithoutComputedColumnsUnlessItNeedsOne) {
  for (bool usesComputed : {false, true}) {
    SCOPED_TRACE(usesComputed ? "uses another computed column" : "uses plain columns");
    LinkedPair p;
    auto* table = p.Add<Table>(p.Master, "ITENS");
    Column* qty = table->AddColumn("QTD");
    Column* sub = table->AddColumn("SUBTOTAL", "(QTD * 2)");
    Column* total = table->AddColumn("TOTAL", usesComputed ? "(SUBTOTAL + 1)" : "(QTD + 1)");
    for (TDbObj* o : {static_cast<TDbObj*>(table), static_cast<TDbObj*>(qty),
                      static_cast<TDbObj*>(sub), static_cast<TDbObj*>(total)})
      o->Exists = false;
    AddDependency(&p.Master, total, table, -1, -1, "");
    AddDependency(&p.Master, total, table, -1, -1, usesComputed ? "SUBTOTAL" : "QTD");

    total->DoCreate();

    EXPECT_EQ(table->OmitComputedSeenOnCreate, !usesComputed);
    EXPECT_FALSE(table->OmitComputed) << "switch restored";
    EXPECT_EQ(p.StatementText(0), "CREATE TABLE ITENS");
  }
}

// A column name the table lacks records nothing on either side. A valid name links the view to the
// column rather than to the table. A repeat of the same link is ignored and keeps the first source
// position, 4 and 9.
TEST_F(ModelDeps, DependencyOnAColumnTheTableLacksIsNotRecorded) {
  auto* table = P.Add<Table>(T, "CLIENTES");
  Column* nome = table->AddColumn("NOME");
  auto* view = P.Add<Table>(T, "V_CLIENTES", ObjKind::View);
  auto* proc = P.Add<Routine>(T, "P_CLI");

  AddDependency(&T, view, table, 1, 1, "NOME_ERRADO");
  EXPECT_EQ(view->DependsOn.Count(), 0);
  EXPECT_EQ(table->UsedBy.Count(), 0);
  EXPECT_EQ(nome->UsedBy.Count(), 0);

  AddDependency(&T, view, table, 4, 9, "NOME");
  AddDependency(&T, view, table, 5, 2, "NOME");  // once only
  ASSERT_EQ(view->DependsOn.Count(), 1);
  const TDependObj* pre = view->DependsOn[0];
  EXPECT_EQ(pre->Target, nome);
  EXPECT_EQ(pre->Name, "NOME");
  EXPECT_EQ(pre->Kind, ObjKind::Field);
  EXPECT_TRUE(pre->Pending);
  EXPECT_EQ(pre->SourceLine, 4);
  EXPECT_EQ(pre->SourceColumn, 9);
  ASSERT_EQ(nome->UsedBy.Count(), 1);
  EXPECT_EQ(nome->UsedBy[0]->Target, view);
  EXPECT_EQ(nome->UsedBy[0]->Kind, ObjKind::View);
  EXPECT_EQ(nome->UsedBy[0]->GetDisplayName(), "V_CLIENTES");

  // A procedure target ignores the column name.
  AddDependency(&T, view, proc, -1, -1, "ANY_PARAM");
  ASSERT_EQ(view->DependsOn.Count(), 2);
  EXPECT_EQ(view->DependsOn[1]->Target, proc);
  // Nothing for a missing side.
  AddDependency(&T, nullptr, proc, -1, -1, "");
  AddDependency(&T, view, nullptr, -1, -1, "");
  // Only the view's link reaches the procedure; both calls with a null side added nothing.
  EXPECT_EQ(proc->UsedBy.Count(), 1);
}

// A domain dependency that names a column is recorded on the table and on column CPF alike, so the
// domain has two users.
TEST_F(ModelDeps, TableOnDomainRecordsTheTableAndTheNamedColumn) {
  auto* table = P.Add<Table>(T, "CLIENTES");
  Column* cpf = table->AddColumn("CPF");
  auto* domain = P.Add<Simple>(T, "D_CPF", ObjKind::Domain);
  AddDependency(&T, table, domain, -1, -1, "CPF");
  ASSERT_EQ(table->DependsOn.Count(), 1);
  EXPECT_EQ(table->DependsOn[0]->Target, domain);
  ASSERT_EQ(cpf->DependsOn.Count(), 1);
  EXPECT_EQ(cpf->DependsOn[0]->Target, domain);
  EXPECT_EQ(domain->UsedBy.Count(), 2);
}

// Once paired, a change in existence on either side moves both. Create on the master and drop on
// the target each add one statement.
TEST_F(ModelDeps, SetExistsMovesAnObjectAndItsCounterpartTogether) {
  auto* m = P.Add<Simple>(M, "E1", ObjKind::Exception);
  auto* t = P.Add<Simple>(T, "E1", ObjKind::Exception);
  LinkedPair::Pair(m, t);
  t->SetExists(false);
  EXPECT_FALSE(m->GetExists());
  EXPECT_FALSE(t->GetExists());
  m->DoCreate();
  EXPECT_TRUE(m->GetExists());
  EXPECT_TRUE(t->GetExists());
  t->DoDrop();
  EXPECT_FALSE(m->GetExists());
  EXPECT_EQ(P.Exec.Count(), 2);
}

// Of the four users, the view is dropped, the procedure and the trigger have their bodies cut to
// EXIT, and V_OLD, already gone, is skipped; the table is dropped last. Every link into the table
// is settled afterwards.
TEST_F(ModelDeps, DroppingATableTakesItsDependentsAlong) {
  auto* table = P.Add<Table>(T, "VENDAS");
  auto* view = P.Add<Table>(T, "V_VENDAS", ObjKind::View);
  Column* vcol = view->AddColumn("VALOR");
  auto* proc = P.Add<Routine>(T, "P_VENDAS");
  auto* trg = P.Add<Routine>(T, "TRG_LOG", ObjKind::Trigger);
  auto* gone = P.Add<Table>(T, "V_OLD", ObjKind::View);
  gone->Exists = false;
  for (TDbObj* user : {static_cast<TDbObj*>(view), static_cast<TDbObj*>(proc),
                       static_cast<TDbObj*>(trg), static_cast<TDbObj*>(gone)})
    AddDependency(&T, user, table, -1, -1, "");

  table->DoDrop();

  ASSERT_EQ(P.Exec.Count(), 4);
  EXPECT_EQ(P.StatementText(0), "DROP VIEW V_VENDAS");
  EXPECT_EQ(P.Exec.Items(1)->Action, 4) << "procedure body emptied";
  EXPECT_EQ(P.Exec.Items(1)->ObjName, "P_VENDAS");
  EXPECT_EQ(P.Exec.Items(2)->Action, 4) << "trigger body emptied";
  EXPECT_EQ(P.Exec.Items(2)->StmtKind, 9);
  EXPECT_EQ(trg->BodySQL, " BEGIN EXIT; END");
  EXPECT_EQ(P.StatementText(3), "DROP TABLE VENDAS");
  EXPECT_FALSE(view->GetExists());
  EXPECT_FALSE(vcol->GetExists());
  EXPECT_EQ(proc->EmptyBodyCalls, 1);
  for (int i = 0; i < table->UsedBy.Count(); ++i) EXPECT_FALSE(table->UsedBy[i]->Pending);
}

// The computed column that reads the view is dropped through ALTER TABLE before the view. The
// plain column's link, UsedBy[1], stays pending for the column's own phase.
TEST_F(ModelDeps, DroppedViewTakesComputedColumnsAndGrantsAlong) {
  auto* view = P.Add<Table>(T, "V_SALDO", ObjKind::View);
  auto* table = P.Add<Table>(T, "CONTAS");
  Column* computed = table->AddColumn("SALDO_VIEW", "((SELECT 1 FROM V_SALDO))");
  Column* plain = table->AddColumn("VALOR");
  auto* grant = P.Add<Grant>(T);
  grant->ObjectName = "V_SALDO";
  grant->Grantee = "PUBLIC";
  AddDependency(&T, computed, view, -1, -1, "");
  AddDependency(&T, plain, view, -1, -1, "");
  AddDependency(&T, grant, view, -1, -1, "");

  view->DoDrop();

  ASSERT_EQ(P.Exec.Count(), 2);
  EXPECT_EQ(P.StatementText(0), "ALTER TABLE CONTAS DROP SALDO_VIEW");
  EXPECT_EQ(P.Exec.Items(0)->ParentName, "CONTAS");
  EXPECT_EQ(P.Exec.Items(0)->ObjType, 10);
  EXPECT_EQ(P.StatementText(1), "DROP VIEW V_SALDO");
  EXPECT_FALSE(computed->GetExists());
  EXPECT_TRUE(plain->GetExists()) << "a plain column is left to its own kind";
  EXPECT_TRUE(view->UsedBy[1]->Pending);
  EXPECT_FALSE(grant->GetExists()) << "a grant goes with its object, without a statement";
}

// P_CALC uses P_BASE, and exception E_CALC is listed as using P_CALC. The body is emptied first,
// which settles the link to P_BASE, then the exception is dropped and the procedure last. P_BASE
// stays.
TEST_F(ModelDeps, DroppedProcedureEmptiesItselfAndDropsRemainingUsers) {
  auto* proc = P.Add<Routine>(T, "P_CALC");
  auto* helper = P.Add<Routine>(T, "P_BASE");
  auto* exc = P.Add<Simple>(T, "E_CALC", ObjKind::Exception);
  AddDependency(&T, proc, helper, -1, -1, "");
  AddDependency(&T, exc, proc, -1, -1, "");  // an odd user that nothing else handles

  proc->DoDrop();

  EXPECT_EQ(proc->BodySQL, " BEGIN EXIT; END");
  EXPECT_FALSE(proc->DependsOn[0]->Pending) << "an emptied body needs nothing";
  ASSERT_EQ(P.Exec.Count(), 2);
  EXPECT_EQ(P.StatementText(0), "DROP EXCEPTION E_CALC");
  EXPECT_EQ(P.StatementText(1), "DROP P_CALC");
  EXPECT_TRUE(helper->GetExists());
}

// With descriptions compared there are four statements: the create, the procedure's description,
// and one for each described parameter (A and R, since B has none). With coDescription excluded,
// only the create is emitted.
TEST_F(ModelDeps, CreatedProcedureDescribesItselfAndItsParameters) {
  for (bool described : {true, false}) {
    SCOPED_TRACE(described ? "with descriptions" : "descriptions not compared");
    LinkedPair p;
    if (!described) p.Master.CompareObjects.Exclude(coDescription);
    auto* proc = p.Add<Routine>(p.Master, "P_TOTAL");
    proc->Exists = false;
    proc->Description = "Totals";
    proc->AddParam(proc->Inputs, "A", "first");
    proc->AddParam(proc->Inputs, "B");
    proc->AddParam(proc->Outputs, "R", "result");

    proc->DoCreate();

    if (!described) {
      EXPECT_EQ(p.Exec.Count(), 1);
      continue;
    }
    ASSERT_EQ(p.Exec.Count(), 4);
    EXPECT_EQ(p.Exec.Items(1)->StmtKind, 13);
    EXPECT_EQ(p.Exec.Items(1)->ObjName, "P_TOTAL");
    EXPECT_EQ(p.Exec.Items(2)->ObjName, "A");
    EXPECT_EQ(p.Exec.Items(2)->ObjType, 11);
    EXPECT_EQ(p.Exec.Items(2)->ParentName, "P_TOTAL");
    EXPECT_EQ(p.Exec.Items(3)->ObjName, "R");
    EXPECT_EQ(p.Exec.Items(3)->Description, "result");
  }
}

// The trigger needs a view that does not exist yet, so creating the trigger creates the view
// first.
TEST_F(ModelDeps, TriggerCreatedThroughItsViewPrerequisite) {
  auto* view = P.Add<Table>(M, "V_A", ObjKind::View);
  auto* trg = P.Add<Routine>(M, "TRG_V_A", ObjKind::Trigger);
  view->Exists = false;
  trg->Exists = false;
  AddDependency(&M, trg, view, -1, -1, "");
  trg->DoCreate();
  ASSERT_EQ(P.Exec.Count(), 2);
  EXPECT_EQ(P.StatementText(0), "CREATE VIEW V_A");
  EXPECT_EQ(P.Exec.Items(1)->StmtKind, 9);
  EXPECT_EQ(P.Exec.Items(1)->ObjType, 3);
  EXPECT_TRUE(trg->GetExists());
}

// The check is true only while a pending link points at an object that does not exist. Settling
// the link hides the missing domain again.
TEST_F(ModelDeps, HasMissingPrerequisite) {
  auto* table = P.Add<Table>(M, "T1");
  auto* domain = P.Add<Simple>(M, "D1", ObjKind::Domain);
  AddDependency(&M, table, domain, -1, -1, "");
  EXPECT_FALSE(table->HasMissingPrerequisite());
  domain->Exists = false;
  EXPECT_TRUE(table->HasMissingPrerequisite());
  table->DependsOn[0]->Pending = false;
  EXPECT_FALSE(table->HasMissingPrerequisite());
}

// Destroying the view removes its link from the table's UsedBy, and clearing the master set resets
// the target's Counterpart to null.
TEST_F(ModelDeps, DestroyedObjectsLeaveNoReferencesBehind) {
  auto* table = P.Add<Table>(T, "T1");
  auto* m = P.Add<Table>(M, "T1");
  LinkedPair::Pair(m, table);
  {
    auto view = std::make_unique<Table>(&T, "V1", ObjKind::View);
    AddDependency(&T, view.get(), table, -1, -1, "");
    EXPECT_EQ(table->UsedBy.Count(), 1);
  }
  EXPECT_EQ(table->UsedBy.Count(), 0);
  P.Master.Clear();
  EXPECT_EQ(table->Counterpart, nullptr);
}

}  // namespace
