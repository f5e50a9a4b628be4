// The collection: filing, lookups, case rule, grants merging, clearing, structures and extractors.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/model/model_test_kinds.h"

using namespace model_test;

namespace {

// Counts destructions so that tests can see what a list freed.
class Tracked : public Simple {
 public:
  // A Simple that increments a counter owned by the test when it is destroyed, so tests can see
  // exactly when a list frees it.
  Tracked(TObjs* o, const std::string& name, int kind, int* destroyed)
      : Simple(o, name, kind), Destroyed(destroyed) {}
  ~Tracked() override { ++*Destroyed; }
  int* Destroyed;
};

TEST(ModelObjs, ObjectsAreFiledByKindUnderTheirFullName) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  struct Row {
    int kind;
    TSortedObjList* list;
  };
  // Each kind paired with the list that must file it; PrimaryKey, Check and Constraint all land in
  // Constraints.
  const Row rows[] = {
      {ObjKind::Domain, &o.Domains},
      {ObjKind::Table, &o.Tables},
      {ObjKind::View, &o.Views},
      {ObjKind::Procedure, &o.Procedures},
      {ObjKind::Trigger, &o.Triggers},
      {ObjKind::Index, &o.Indices},
      {ObjKind::Generator, &o.Generators},
      {ObjKind::Exception, &o.Exceptions},
      {ObjKind::ExtFunction, &o.ExtFunctions},
      {ObjKind::Role, &o.Roles},
      {ObjKind::Grant, &o.Grants},
      {ObjKind::PrimaryKey, &o.Constraints},
      {ObjKind::Check, &o.Constraints},
      {ObjKind::Constraint, &o.Constraints},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Distinct names OBJ_0, OBJ_1 and so on keep the three constraint kinds from colliding in
    // their shared list, which is why the count checked after the loop is 3.
    const std::string name = "OBJ_" + std::to_string(n++);
    TDbObj* filed = o.AddObject(std::make_unique<Simple>(&o, name, r.kind));
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(r.list->Find(name), filed);
  }
  EXPECT_EQ(o.Constraints.Count(), 3);
}

TEST(ModelObjs, DuplicateKeyKeepsTheFirstAndFreesTheSecondWhenAsked) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  int destroyed = 0;
  TDbObj* first =
      o.AddObject(std::make_unique<Tracked>(&o, "CLIENTES", ObjKind::Table, &destroyed));
  ASSERT_NE(first, nullptr);

  std::unique_ptr<TDbObj> kept =
      std::make_unique<Tracked>(&o, "CLIENTES", ObjKind::Table, &destroyed);
  // With false, a duplicate is refused, nullptr is returned and the caller keeps ownership of the
  // object.
  EXPECT_EQ(o.AddObject(kept, false), nullptr);
  EXPECT_NE(kept, nullptr) << "not freed: the caller keeps it";
  EXPECT_EQ(destroyed, 0);

  // With true, the same refusal frees the object and nulls the caller's pointer, so the counter
  // goes to 1.
  EXPECT_EQ(o.AddObject(kept, true), nullptr);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(o.Tables.Count(), 1);
  // The first object filed under the key stays the one found.
  EXPECT_EQ(o.FindTable("CLIENTES"), first);
}

TEST(ModelObjs, UnknownKindIsRefusedWithAnErrorToTheExtractor) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  TCustomExtract extractor;
  // Linking the extractor to the structure is what routes the collection's errors to the
  // extractor's OnErrorMessage, with the extractor as sender.
  extractor.SetDBStructure(&s);
  std::vector<std::string> errors;
  extractor.OnErrorMessage = [&](void* sender, const std::string& text) {
    EXPECT_EQ(sender, &extractor);
    errors.push_back(text);
  };
  int destroyed = 0;
  // A Field kind is not filed by AddObject, so the add is refused.
  std::unique_ptr<TDbObj> col = std::make_unique<Tracked>(&o, "C1", ObjKind::Field, &destroyed);
  EXPECT_EQ(o.AddObject(col, true), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Unknown DbObject to add (Simple)");
  EXPECT_EQ(destroyed, 1);
  // Besides reaching the handler, the error is recorded in the extractor's message manager.
  EXPECT_TRUE(extractor.GetMsgManager()->HasErrors());
}

TEST(ModelObjs, LookupsFollowTheCaseRuleOfTheDatabaseType) {
  struct Case {
    TDatabaseType type;
    bool foundInLowerCase;
  };
  for (const Case& c : {Case{dbInterBase, false}, Case{dbAbstract, false}, Case{dbMSSQL, true},
                        Case{dbSybase, true}, Case{dbOracle, false}}) {
    SCOPED_TRACE(int(c.type));
    TDBStructure s;
    TObjs& o = *s.Objs();
    // Both tables are added before the type is set, so the case rule applies to lookups made
    // afterwards, not only to objects filed later.
    o.AddObject(std::make_unique<Simple>(&o, "CLIENTES", ObjKind::Table));
    o.AddObject(std::make_unique<Simple>(&o, "Pedidos", ObjKind::Table));
    s.SetDatabaseType(c.type);
    // Only the MSSQL and Sybase types find CLIENTES from the lower-case name; the other three
    // types match names by exact case.
    EXPECT_EQ(o.FindTable("clientes") != nullptr, c.foundInLowerCase);
    EXPECT_NE(o.FindTable("CLIENTES"), nullptr);
    EXPECT_NE(o.FindTable("Pedidos"), nullptr);
    // Lookups are per kind: a table name is not found among views.
    EXPECT_EQ(o.FindView("CLIENTES"), nullptr);
    EXPECT_EQ(o.FindTable("NADA"), nullptr);
  }
}

TEST(ModelObjs, KindListsAreSortedWithPositionalAccess) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  for (const char* n : {"ZETA", "ALFA", "MEIO", "BETA", "_X", "A1"})
    o.AddObject(std::make_unique<Simple>(&o, n, ObjKind::Table));
  std::vector<std::string> names;
  for (int i = 0; i < o.Tables.Count(); ++i) {
    names.push_back(o.Tables.Names(i));
    EXPECT_EQ(o.Tables.Objects(i)->Name, o.Tables.Names(i));
    EXPECT_EQ(o.Tables.IndexOf(o.Tables.Names(i)), i);
  }
  // Plain character order: '1' sorts before 'L', and '_' after 'Z', so _X comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "ALFA", "BETA", "MEIO", "ZETA", "_X"}));
  EXPECT_EQ(o.Tables.IndexOf("NOPE"), -1);
  // Generators may hold keys without objects.
  EXPECT_TRUE(o.Generators.AddKey("GEN_A"));
  EXPECT_EQ(o.FindGenerator("GEN_A"), nullptr);
  EXPECT_TRUE(o.Generators.Contains("GEN_A"));
}

TEST(ModelObjs, FieldAndParameterLookups) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  auto* t = static_cast<Table*>(o.AddObject(std::make_unique<Table>(&o, "T")));
  Column* a = t->AddColumn("A");
  auto* v = static_cast<Table*>(o.AddObject(std::make_unique<Table>(&o, "V", ObjKind::View)));
  Column* va = v->AddColumn("A");
  auto* p = static_cast<Routine*>(o.AddObject(std::make_unique<Routine>(&o, "P")));
  Column* in = p->AddParam(p->Inputs, "X");
  Column* out = p->AddParam(p->Outputs, "X");
  Column* r = p->AddParam(p->Outputs, "R");

  EXPECT_EQ(o.FindTableField("T", "A"), a);
  // Column lookup is case-sensitive here, since a new collection is case-sensitive.
  EXPECT_EQ(o.FindTableField("T", "a"), nullptr);
  // FindTableField looks only at tables, so the view's column needs FindViewField.
  EXPECT_EQ(o.FindTableField("V", "A"), nullptr);
  EXPECT_EQ(o.FindViewField("V", "A"), va);
  // An input and an output share the name X; inputs are searched first, so the input is found.
  EXPECT_EQ(o.FindProcParam("P", "X"), in) << "inputs first";
  EXPECT_NE(o.FindProcParam("P", "X"), out);
  EXPECT_EQ(o.FindProcParam("P", "R"), r);
  EXPECT_EQ(o.FindProcParam("Q", "R"), nullptr);
}

// Builds a grant of ObjectName on to Grantee to, with GranteeType fixed for all tests; a non-empty
// cols list makes it a column grant.
std::unique_ptr<Grant> MakeGrant(TObjs* o, const std::string& on, const std::string& to,
                                 std::uint32_t privileges, std::vector<std::string> cols = {},
                                 int option = 0, int objectType = 0) {
  auto g = std::make_unique<Grant>(o);
  g->ObjectName = on;
  g->ObjectType = objectType;
  g->Grantee = to;
  g->GranteeType = 8;
  g->Privileges = privileges;
  g->GrantColumns = std::move(cols);
  g->GrantOption = option;
  return g;
}

TEST(ModelObjs, GrantsMergeIntoOneWherePrivilegesOrColumnsCanBeJoined) {
  using namespace Privilege;
  TDBStructure s;
  TObjs& o = *s.Objs();
  Grant* base = static_cast<Grant*>(o.AddGrant(MakeGrant(&o, "T", "U", Select)));
  ASSERT_NE(base, nullptr);

  // Same object, grantee, option and no columns: the privileges are OR-ed into the first grant and
  // nullptr means the new grant was absorbed.
  EXPECT_EQ(o.AddGrant(MakeGrant(&o, "T", "U", Insert | Update)), nullptr);
  EXPECT_EQ(base->Privileges, Select | Insert | Update);

  struct Kept {
    const char* why;
    std::unique_ptr<Grant> g;
  };
  std::vector<Kept> kept;
  // Each grant below differs from base in one respect named in its why, so none merges and the
  // count reaches 5.
  kept.push_back({"other grantee", MakeGrant(&o, "T", "V", Delete)});
  kept.push_back({"other object", MakeGrant(&o, "T2", "U", Delete)});
  kept.push_back({"grant option", MakeGrant(&o, "T", "U", Delete, {}, 1)});
  kept.push_back({"column list", MakeGrant(&o, "T", "U", Update, {"A"})});
  for (auto& k : kept) {
    SCOPED_TRACE(k.why);
    EXPECT_NE(o.AddGrant(std::move(k.g)), nullptr);
  }
  const int count = o.Grants.Count();
  EXPECT_EQ(count, 5);

  // Same column privilege: columns join; another privilege set stays apart.
  EXPECT_EQ(o.AddGrant(MakeGrant(&o, "T", "U", Update, {"B", "A"})), nullptr);
  // References on the same column is a different privilege set and stays a separate grant.
  EXPECT_NE(o.AddGrant(MakeGrant(&o, "T", "U", References, {"A"})), nullptr);
  // Merging changes grants' full names, so keys are rebuilt before the loop checks that each key
  // equals GetFullName.
  o.RekeyGrants();
  Grant* cols = nullptr;
  for (int i = 0; i < o.Grants.Count(); ++i) {
    auto* g = static_cast<Grant*>(o.Grants.Objects(i));
    EXPECT_EQ(o.Grants.Names(i), g->GetFullName()) << "keys follow the merged grants";
    if (g->Privileges == Update && !g->GrantColumns.empty()) cols = g;
  }
  ASSERT_NE(cols, nullptr);
  EXPECT_EQ(cols->GrantColumns, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(o.Grants.Count(), count + 1);
}

TEST(ModelObjs, RawTextGrantsAreNeverMerged) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  auto a = MakeGrant(&o, "", "", 0, {}, 0, -1);
  a->RawText = "GRANT A";
  auto b = MakeGrant(&o, "", "", 0, {}, 0, -1);
  b->RawText = "GRANT B";
  b->Privileges = 1;  // differs in key
  // Grants given as raw text are added as they are and never merged with each other.
  EXPECT_NE(o.AddGrant(std::move(a)), nullptr);
  EXPECT_NE(o.AddGrant(std::move(b)), nullptr);
  EXPECT_EQ(o.Grants.Count(), 2);
}

TEST(ModelObjs, ClearFreesEveryObjectAndResetsTheDatabaseInformation) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  int destroyed = 0;
  for (int kind : {ObjKind::Table, ObjKind::View, ObjKind::Procedure, ObjKind::Grant,
                   ObjKind::Generator, ObjKind::Unique})
    o.AddObject(std::make_unique<Tracked>(&o, "X" + std::to_string(kind), kind, &destroyed));
  // A key with no object, which Clear must remove as well.
  o.Generators.AddKey("NO_OBJECT");
  o.IBServerOptions.DatabaseOptions.ServerVersion = "WI-V3.0.11";
  o.IBServerOptions.DatabaseOptions.ODSMajorVersion = 12;
  o.IBServerOptions.DatabaseOptions.SweepInterval = 20000;
  s.Clear();
  EXPECT_EQ(destroyed, 6);
  EXPECT_EQ(o.Tables.Count() + o.Generators.Count() + o.Constraints.Count(), 0);
  EXPECT_EQ(o.IBServerOptions.DatabaseOptions.ServerVersion, "");
  EXPECT_EQ(o.IBServerOptions.DatabaseOptions.ODSMajorVersion, 0);
  // Clear resets the server version and ODS fields but leaves SweepInterval as it was.
  EXPECT_EQ(o.IBServerOptions.DatabaseOptions.SweepInterval, 20000) << "not part of the reset";
}

TEST(ModelObjs, SnapshotSourcesCopiesCreateTextsOfViewsProceduresAndTriggers) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  auto* p = static_cast<Routine*>(o.AddObject(std::make_unique<Routine>(&o, "P")));
  auto* v = static_cast<Table*>(o.AddObject(std::make_unique<Table>(&o, "V", ObjKind::View)));
  auto* t = static_cast<Table*>(o.AddObject(std::make_unique<Table>(&o, "T")));
  // Copies the create text into SourceSQL for views, procedures and triggers; a procedure also
  // gets CurrentSQL, while a table gets no snapshot.
  o.SnapshotSources();
  EXPECT_EQ(p->SourceSQL, p->GetCreateSQL());
  EXPECT_EQ(p->CurrentSQL, p->GetCreateSQL());
  EXPECT_EQ(v->SourceSQL, "CREATE VIEW V");
  EXPECT_EQ(t->SourceSQL, "");
  p->BodySQL = "BEGIN END";
  // After the snapshot, GetSourceSQL keeps returning it even when the live body changes.
  EXPECT_EQ(p->GetSourceSQL(), p->SourceSQL) << "the snapshot, not the live text";
  // With no snapshot, a table's GetSourceSQL falls back to its create text.
  EXPECT_EQ(t->GetSourceSQL(), "CREATE TABLE T");
}

TEST(ModelObjs, NewCollectionDefaults) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  EXPECT_EQ(o.Structure, &s);
  // One bit for each of the 23 compare object types.
  EXPECT_EQ(o.CompareObjects.Bits, 0x7FFFFFu);
  EXPECT_EQ(o.ConnectionOptions.UserName, "SYSDBA");
  // The password comes from the process-wide default credentials setting.
  EXPECT_EQ(o.ConnectionOptions.Password, DefaultConnectionPassword());
  EXPECT_EQ(o.Role, 0);
  // An unlinked collection has no master; in a LinkedPair, both sides report the same master and
  // target.
  EXPECT_EQ(o.MasterObjs(), nullptr);
  EXPECT_TRUE(o.CaseSensitive());
  EXPECT_TRUE(o.ScriptOptions.GenerateScript);

  LinkedPair p;
  EXPECT_EQ(p.Master.MasterObjs(), &p.Master);
  EXPECT_EQ(p.Master.TargetObjs(), &p.Target);
  EXPECT_EQ(p.Target.MasterObjs(), &p.Master);
  EXPECT_EQ(p.Target.TargetObjs(), &p.Target);
}

TEST(ModelObjs, ExtractorAndStructureForgetEachOtherWhenOneGoes) {
  auto extractor = std::make_unique<TCustomExtract>();
  {
    TDBStructure s1, s2;
    extractor->SetDBStructure(&s1);
    EXPECT_EQ(s1.Extractor, extractor.get());
    extractor->SetDBStructure(&s2);
    // The link runs both ways: moving the extractor to s2 clears s1's pointer back to it.
    EXPECT_EQ(s1.Extractor, nullptr);
    EXPECT_EQ(s2.Extractor, extractor.get());
  }
  // Destroying s1 and s2 at the end of the scope clears the extractor's pointer to s2.
  EXPECT_EQ(extractor->DBStructure(), nullptr);

  TDBStructure s3;
  extractor->SetDBStructure(&s3);
  extractor.reset();
  // Destroying the extractor clears the pointer its structure held to it.
  EXPECT_EQ(s3.Extractor, nullptr);
}

TEST(ModelObjs, BaseExtractorReportsAndExtractsNothing) {
  TCustomExtract e;
  EXPECT_TRUE(e.ShowFullLog);
  EXPECT_EQ(e.DatabaseType, dbAbstract);
  EXPECT_EQ(e.GetExtractObjects(), TCmpObjSetType::All());
  std::vector<std::pair<int, int>> progress;
  e.SetOnProgressUpdate([&](void*, int v, int m) { progress.emplace_back(v, m); });
  e.DoProgressUpdate(3, 10);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{3, 10}}));
  e.GetMsgManager()->AddMessage("old", kMsgError);
  // The base extractor extracts nothing, returns false and clears the messages recorded before it
  // started.
  EXPECT_FALSE(e.ExtractDatabase());
  EXPECT_EQ(e.GetMsgManager()->Count(), 0);
}

}  // namespace
