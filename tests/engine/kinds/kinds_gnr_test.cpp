/*
 * Checks how generators are scripted: the create and drop text chosen by server version, with
 * quoting of names that are not all upper case, the default cache value and the all-nines maximum,
 * and the three generator phases run over a linked master and target. The phase tests fill both
 * collections and call Prepare to pair them and set existence flags. They then run one or more of
 * CreateGenerators, GeneratorDescriptions and DropGenerators in that order and read back the
 * statements the shared executor collected.
 */
#include <gtest/gtest.h>

#include "engine/kinds/gnr_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// Hands the new generator to the collection, which owns it from then on; the pointer returned is
// the one AddObject gave back, cast so a test can read and set generator fields.
TGnrData* addGenerator(TObjs& Objs, const std::string& Name, const std::string& Description = "") {
  auto g = std::make_unique<TGnrData>(&Objs);
  g->Name = Name;
  g->Description = Description;
  return static_cast<TGnrData*>(Objs.AddObject(std::move(g)));
}
}  // namespace

TEST(GeneratorTexts, CreateAndDropByServerVersion) {
  struct Case {
    TIBSQLServerVersionType Version;
    std::string Name;
    std::string Create;
    std::string Drop;
  };
  // For the InterBase 6.x and 4.x cases the drop is a comment plus a delete from RDB$GENERATORS,
  // with a single quote inside the name doubled in the string literal ('g'q' becomes 'g''q');
  // names not all upper case, like gen_x and g'q, are double-quoted.
  const Case cases[] = {
      {st_FireBird_2x, "GEN_ID_CLIENTE", "CREATE GENERATOR GEN_ID_CLIENTE",
       "DROP GENERATOR GEN_ID_CLIENTE"},
      {st_FireBird_1x, "gen_x", "CREATE GENERATOR \"gen_x\"", "DROP GENERATOR \"gen_x\""},
      {st_InterBase_6x, "G1", "CREATE GENERATOR G1",
       "/* Drop generator: G1 */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G1'"},
      {st_InterBase_4x, "g'q", "CREATE GENERATOR \"g'q\"",
       "/* Drop generator: \"g'q\" */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = "
       "'g''q'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh collection per case, so one case's generator and server version do not carry into
    // the next.
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    objs.IBServerOptions.SQLServerVersion = c.Version;
    TGnrData* g = addGenerator(objs, c.Name);
    EXPECT_EQ(g->GetCreateSQL(), c.Create);
    EXPECT_EQ(g->GetDropSQL(), c.Drop);
  }
}

TEST(GeneratorTexts, AllNinesMaximumMeansNone) {
  // Built with no owning collection; only its own fields are read here.
  TGnrData g(nullptr);
  EXPECT_EQ(g.CacheValue, "20");
  // A maximum made only of nines is stored as empty, while an ordinary bound such as 1000 is kept
  // as given.
  g.SetMaxValue("999999999999999999999999999");
  EXPECT_EQ(g.MaxValue, "");
  g.SetMaxValue("1000");
  EXPECT_EQ(g.MaxValue, "1000");
}

TEST(GeneratorPhases, NewCreatedObsoleteDroppedSharedLeftAlone) {
  LinkedPair pair;
  addGenerator(pair.Master, "G_NEW");
  addGenerator(pair.Master, "G_BOTH");
  addGenerator(pair.Target, "G_BOTH");
  addGenerator(pair.Target, "G_OLD");
  // Prepare pairs G_BOTH across the collections, leaves G_NEW without a counterpart and so not
  // existing, and marks every target object existing.
  pair.Prepare();

  CreateGenerators(pair.Ctx());
  GeneratorDescriptions(pair.Ctx());
  DropGenerators(pair.Ctx());

  const auto st = pair.Statements();
  // Six statements: a heading, the create and a blank comment from the create phase, then a
  // heading, the drop and a blank comment from the drop phase; G_BOTH gives nothing, and the
  // description phase adds nothing since no description differs.
  ASSERT_EQ(st.size(), 6u);
  EXPECT_EQ(st[0].Text, "/* Create generator... */");
  EXPECT_EQ(st[1].Text, "CREATE GENERATOR G_NEW");
  EXPECT_EQ(st[1].Kind, skStatement);
  EXPECT_EQ(st[1].Action, saCreate);
  EXPECT_EQ(st[1].ObjType, otGenerator);
  EXPECT_EQ(st[1].Name, "G_NEW");
  EXPECT_EQ(st[2].Kind, skComment);
  EXPECT_EQ(st[2].Text, "");
  EXPECT_EQ(st[3].Text, "/* Drop generator... */");
  EXPECT_EQ(st[4].Text, "DROP GENERATOR G_OLD");
  EXPECT_EQ(st[4].Action, saDrop);
  EXPECT_EQ(st[4].ObjType, otGenerator);
  EXPECT_EQ(st[5].Kind, skComment);

  // The created generator is marked existing, so that what reads it later does not make it
  // again; the dropped one is gone as the script stands.
  EXPECT_TRUE(pair.Master.FindGenerator("G_NEW")->GetExists());
  EXPECT_FALSE(pair.Target.FindGenerator("G_OLD")->GetExists());
}

TEST(GeneratorPhases, OnlyADescriptionChangeGivesOneDescriptionStatement) {
  LinkedPair pair;
  addGenerator(pair.Master, "G_A", "Counter of customers");
  addGenerator(pair.Target, "G_A", "old text");
  addGenerator(pair.Master, "G_B", "same");
  addGenerator(pair.Target, "G_B", "same");
  pair.Prepare();

  CreateGenerators(pair.Ctx());
  GeneratorDescriptions(pair.Ctx());
  DropGenerators(pair.Ctx());

  const auto st = pair.Statements();
  // Only G_A's description differs, so the create and drop phases add nothing, not even their
  // headings, and the single statement is a description update split over three lines joined by CR
  // LF.
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].Kind, skDescription);
  EXPECT_EQ(st[0].Text,
            "UPDATE RDB$GENERATORS SET RDB$DESCRIPTION = \r\n'Counter of customers'\r\n"
            "WHERE RDB$GENERATOR_NAME = 'G_A'");

  // With the description switch excluded from the compared kinds, the same phase adds no statement
  // although G_A still differs.
  TCmpObjSetType noDescriptions = TCmpObjSetType::All();
  noDescriptions.Exclude(coDescription);
  pair.Exec.Clear();
  GeneratorDescriptions(pair.Ctx(noDescriptions));
  EXPECT_EQ(pair.Exec.Count(), 0);
}

TEST(GeneratorPhases, NewGeneratorWithDescriptionIsDescribed) {
  LinkedPair pair;
  addGenerator(pair.Master, "G_NEW", "It's new");
  pair.Prepare();
  CreateGenerators(pair.Ctx());
  const auto texts = pair.Texts();
  // The description of a new generator is written right after its create, inside the create phase,
  // with the apostrophe of It's doubled in the literal.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "CREATE GENERATOR G_NEW");
  EXPECT_EQ(texts[2],
            "UPDATE RDB$GENERATORS SET RDB$DESCRIPTION = \r\n'It''s new'\r\n"
            "WHERE RDB$GENERATOR_NAME = 'G_NEW'");
}
