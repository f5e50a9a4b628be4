// Non-owning references between components read back as nil once the other side is destroyed,
// and a referrer destroyed first leaves nothing behind that a later destruction would call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/script/sql_exec.h"

namespace {

using Lines = std::vector<std::string>;

// Tests how non-owning references let go of an object that has been destroyed. Component is an
// empty TDestroyNotifier, the smallest thing a TWatchedRef can watch. The later tests repeat the
// same checks with the engine's connection, executors, extractor, comparer and object collection.
// Each test wires a reference from one object to another and destroys them in a chosen order. When
// the watched side goes first, the referrer's getter must read nullptr, and if it is then run it
// must report the missing property through OnErrorMessage. When the referrer goes first, the test
// makes no assertions and passes if the later destruction finishes.
struct Component : TDestroyNotifier {};

TEST(NoticesWatchedRef, ReadsNilOnceTheComponentIsDestroyed) {
  auto c = std::make_unique<Component>();
  TWatchedRef<Component> ref;
  // Assigning a pointer starts the watch, so the ref returns the component only until the
  // component is destroyed.
  ref = c.get();
  EXPECT_EQ(ref.Get(), c.get());
  // Destroying the component clears the ref by itself; the test never writes to the ref after this
  // point.
  c.reset();
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(ref == nullptr);
}

TEST(NoticesWatchedRef, ReassignedOrFreedRefIsNotToldLater) {
  auto first = std::make_unique<Component>();
  auto second = std::make_unique<Component>();
  // The ref is on the heap so it can be freed before second is destroyed.
  auto ref = std::make_unique<TWatchedRef<Component>>();
  *ref = first.get();
  *ref = second.get();
  first.reset();  // no longer watched: must leave the ref alone
  // If reassigning had left first still watching the ref, destroying first would have cleared a
  // ref that now points at second.
  EXPECT_EQ(ref->Get(), second.get());
  ref.reset();
  // No expectation follows; the test passes if destroying second does not reach the freed ref.
  second.reset();  // the freed ref must not be told
}

TEST(NoticesWatchedRef, CopiesWatchOnTheirOwn) {
  auto c = std::make_unique<Component>();
  TWatchedRef<Component> a;
  a = c.get();
  // b is copy-constructed from a and d is copy-assigned from *b, so three separate refs watch c.
  auto b = std::make_unique<TWatchedRef<Component>>(a);
  TWatchedRef<Component> d;
  d = *b;
  EXPECT_EQ(b->Get(), c.get());
  EXPECT_EQ(d.Get(), c.get());
  // Freeing b before c must not stop a or d from watching; both must still be cleared when c goes.
  b.reset();
  c.reset();
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(d.Get(), nullptr);
}

TEST(NoticesWatchedRef, SeveralRefsOnOneComponentAreAllCleared) {
  auto c = std::make_unique<Component>();
  std::vector<std::unique_ptr<TWatchedRef<Component>>> refs;
  for (int i = 0; i < 4; ++i) {
    refs.push_back(std::make_unique<TWatchedRef<Component>>());
    *refs.back() = c.get();
  }
  // refs[1] is freed early, so destroying c must clear the three refs left and skip the freed one;
  // the loop's null check skips the now-empty unique_ptr.
  refs[1].reset();
  c.reset();
  for (size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(i);
    if (refs[i]) {
      EXPECT_EQ(refs[i]->Get(), nullptr);
    }
  }
}

// Both executor classes must drop a destroyed connection. Only the IB executor is then run: with
// no connection, Execute returns false and reports a single message that names the executor by its
// Name.
TEST(NoticesConnection, ExecutorsForgetADestroyedConnection) {
  auto conn = std::make_unique<TDBCCustomConnection>();
  TSQLExec plain;
  TIBSQLExec ib;
  Lines errors;
  ib.Name = "Exec";
  ib.OnErrorMessage = [&](void*, const std::string& t) { errors.push_back(t); };
  plain.SetDBCConnection(conn.get());
  ib.SetDBCConnection(conn.get());
  conn.reset();
  EXPECT_EQ(plain.GetDBCConnection(), nullptr);
  EXPECT_EQ(ib.GetDBCConnection(), nullptr);

  ib.AddStatement("CREATE TABLE T (A INTEGER)", skStatement);
  EXPECT_FALSE(ib.Execute());
  EXPECT_EQ(errors, Lines{"TIBSQLExec(Exec): Connection property not assigned."});
}

TEST(NoticesConnection, ExtractorForgetsADestroyedConnection) {
  auto conn = std::make_unique<TDBCCustomConnection>();
  TDBStructure structure;
  TIBDBExtract extractor;
  Lines errors;
  extractor.OnErrorMessage = [&](void*, const std::string& t) { errors.push_back(t); };
  extractor.SetDBStructure(&structure);
  // DBCConnection is assigned as a plain field, yet destroying the connection sets it to nullptr,
  // so the field itself must watch the connection.
  extractor.DBCConnection = conn.get();
  conn.reset();
  EXPECT_EQ(extractor.DBCConnection, nullptr);
  EXPECT_FALSE(extractor.ExtractDatabase());
  EXPECT_EQ(errors, Lines{"TIBDBExtract.ExtractDatabase(): Connection property not assigned."});
}

// This is the reverse order: the executor and the extractor go first, and destroying the
// connection afterwards must not call back into either of them.
TEST(NoticesConnection, ReferrersDestroyedFirstAreNotToldLater) {
  auto conn = std::make_unique<TDBCCustomConnection>();
  auto exec = std::make_unique<TIBSQLExec>();
  auto extractor = std::make_unique<TIBDBExtract>();
  exec->SetDBCConnection(conn.get());
  extractor->DBCConnection = conn.get();
  exec.reset();
  extractor.reset();
  conn.reset();
}

// A comparer wired to two empty structures, its executor and its extractors.
struct NoticesComparer : ::testing::Test {
  // Both structures are fixture members that outlive Cmp and any executor, so tests can still read
  // their Objs() after those are destroyed.
  TDBStructure Master, Target;
  std::unique_ptr<TDBComparer> Cmp = std::make_unique<TDBComparer>();
  Lines Errors;

  void SetUp() override {
    Cmp->Name = "Cmp";
    // Every message the comparer reports goes into Errors; tests either expect the list to be
    // empty or check its last entry.
    Cmp->OnErrorMessage = [this](void*, const std::string& t) { Errors.push_back(t); };
    Cmp->SetDBStructureMaster(&Master);
    Cmp->SetDBStructureTarget(&Target);
  }
};

TEST_F(NoticesComparer, DestroyedExecutorIsForgottenByComparerAndCollections) {
  auto exec = std::make_unique<TSQLExec>();
  Cmp->SetSQLExec(exec.get());
  // Compare passes the executor given through SetSQLExec on to both structures' collections, so
  // three references now watch it.
  Cmp->Compare();
  ASSERT_EQ(Master.Objs()->SQLExec, exec.get());
  ASSERT_EQ(Target.Objs()->SQLExec, exec.get());

  // Destroying the executor must clear all three references: the comparer's own and the one in
  // each collection.
  exec.reset();
  EXPECT_EQ(Cmp->SQLExec(), nullptr);
  EXPECT_EQ(Master.Objs()->SQLExec, nullptr);
  EXPECT_EQ(Target.Objs()->SQLExec, nullptr);

  // The next comparison falls back to the internal executor.
  Cmp->Compare();
  // After the second Compare the comparer has a non-null executor of its own, and the master
  // collection holds that same one.
  ASSERT_NE(Cmp->SQLExec(), nullptr);
  EXPECT_EQ(Master.Objs()->SQLExec, Cmp->SQLExec());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(NoticesComparer, DestroyedExtractorsReadAsNotAssigned) {
  struct Case {
    bool DropMaster;
    std::string Expected;
  };
  // The first case destroys the target extractor and the second destroys the master. Only the last
  // message is compared, because other messages may come before it.
  for (const Case& c : {Case{false, "TDBComparer(Cmp): property ExtractorTarget not assigned."},
                        Case{true, "TDBComparer(Cmp): property ExtractorMaster not assigned."}}) {
    SCOPED_TRACE(c.Expected);
    // Errors is cleared for each case so that a message left from the first case cannot satisfy
    // the second.
    Errors.clear();
    auto master = std::make_unique<TIBDBExtract>();
    auto target = std::make_unique<TCustomExtract>();
    Cmp->ExtractorMaster = master.get();
    Cmp->ExtractorTarget = target.get();
    if (c.DropMaster) {
      master.reset();
      EXPECT_EQ(Cmp->ExtractorMaster, nullptr);
      EXPECT_EQ(Cmp->ExtractorTarget, target.get());
    } else {
      target.reset();
      EXPECT_EQ(Cmp->ExtractorTarget, nullptr);
      EXPECT_EQ(Cmp->ExtractorMaster, master.get());
    }
    // With the target alive its side runs first; the missing master is reported next.
    EXPECT_FALSE(Cmp->ExtractStructures());
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors.back(), c.Expected);
  }
}

// The comparer is destroyed after a Compare has spread the executor to both collections. The later
// resets must not call into the freed comparer, and at the end the master collection no longer
// holds the destroyed executor.
TEST_F(NoticesComparer, ComparerDestroyedFirstIsNotToldLater) {
  auto exec = std::make_unique<TSQLExec>();
  auto master = std::make_unique<TCustomExtract>();
  auto target = std::make_unique<TCustomExtract>();
  Cmp->SetSQLExec(exec.get());
  Cmp->ExtractorMaster = master.get();
  Cmp->ExtractorTarget = target.get();
  Cmp->Compare();
  Cmp.reset();
  exec.reset();
  master.reset();
  target.reset();
  EXPECT_EQ(Master.Objs()->SQLExec, nullptr);
}

// TObjs holds SQLExec as a watched field. First the collection is freed before its executor, which
// must then not reach the freed collection.
TEST(NoticesObjs, CollectionDestroyedBeforeItsExecutor) {
  auto exec = std::make_unique<TSQLExec>();
  auto objs = std::make_unique<TObjs>();
  objs->SQLExec = exec.get();
  objs.reset();
  exec.reset();

  // A new pair is then destroyed the other way round, and the collection's field must read
  // nullptr.
  objs = std::make_unique<TObjs>();
  exec = std::make_unique<TSQLExec>();
  objs->SQLExec = exec.get();
  exec.reset();
  EXPECT_EQ(objs->SQLExec, nullptr);
}

}  // namespace
