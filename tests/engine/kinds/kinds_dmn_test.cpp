/*
 * Checks the DDL a domain renders on its own and the statements the domain phases write when a
 * master and a target collection are compared. Each comparison test builds a Pair fixture and
 * fills its M and T sides with domains. It then calls Prepare, runs AlterDomains, CreateDomains or
 * DropDomains on p.Ctx(), and reads back the texts together with their action, object type and
 * name. A table of DomainCase rows drives the alter test, and every row is replayed in a fresh
 * fixture. Views added to the target check two things: a type change drops them, and a dropped
 * domain's view is created again from the master.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/kinds/viw_data.h"
#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

using Texts = std::vector<std::string>;

// The double-quoted default "X" comes out as the single-quoted 'X'. The false nullable argument to
// Col yields NOT NULL, and the check text follows CHECK with no space in between.
TEST(DomainText, CreateAndDrop) {
  Pair p;
  TDmnData* d = p.M.Domain("D_NOME", Col("", FldType::VarChar, 40, 0, 0, false, "\"X\""));
  // CheckSource is set after Domain() has returned, yet it still shows in the CREATE text, so
  // GetCreateSQL reads the field definition as it stands when called.
  d->FieldDef->CheckSource = "(VALUE <> '')";
  EXPECT_EQ(d->GetCreateSQL(),
            "CREATE DOMAIN D_NOME AS VARCHAR(40) DEFAULT 'X' NOT NULL CHECK(VALUE <> '')");
  EXPECT_EQ(d->GetDropSQL(), "DROP DOMAIN D_NOME");
  // The lower-case name is double-quoted, while the upper-case D_NOME above is written bare.
  // Precision 15 and scale 2 render as NUMERIC(15,2).
  TDmnData* q = p.M.Domain("d_valor", Col("", FldType::Numeric, 0, 15, 2));
  EXPECT_EQ(q->GetCreateSQL(), "CREATE DOMAIN \"d_valor\" AS NUMERIC(15,2)");
}

namespace {

// One row of the alter table. Master goes to p.M and Target to p.T, both as a domain named D.
// Allow and Charsets are passed to SetOptions, Version sets the fixture's server version, and
// Expected is the whole text list, heading comments included.
struct DomainCase {
  const char* Label;
  Col Master;
  Col Target;
  bool Allow = false;
  bool Charsets = false;
  TIBSQLServerVersionType Version = st_FireBird_2x;
  // This optional hook runs on both FieldDefs after the domains exist. Rows use it for attributes
  // the Col constructor does not take, such as CheckSource, SubType, SegmentLength, CharSet and
  // Collation.
  std::function<void(TFldData& Mf, TFldData& Tf)> Extra;
  Texts Expected;
};

// Shorthand for an unnamed column of a given type and length. The NOT NULL and default-removed
// rows show that such a column is nullable and has no default.
Col D(int Type, int Length = 0) {
  return Col("", Type, Length);
}

std::vector<DomainCase> Cases() {
  // The closing clause shared by most of the direct RDB$FIELDS updates, so their exact CRLF
  // spacing lives in one place; the row that removes a collation spells its own, differently
  // spaced, where clause.
  const std::string where = "\r\nwhere Rdb$Field_Name='D'";
  // A longer string on a current server becomes ALTER DOMAIN TYPE. A shorter one is written
  // straight into RDB$FIELDS only when conversion is allowed, and otherwise still becomes ALTER
  // DOMAIN TYPE. On InterBase 5.x, length, scale, precision and DATE to TIMESTAMP changes are made
  // in the catalog instead; the master's scale 3 is stored as -3. Defaults on 5.x and checks on
  // 6.x are copied from a scratch IBC$TEMP domain, which is then dropped.
  return {
      {"longer string",
       D(FldType::VarChar, 20),
       D(FldType::VarChar, 10),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"ALTER DOMAIN D TYPE VARCHAR(20)"}},
      {"shorter string, conversion allowed",
       D(FldType::VarChar, 10),
       D(FldType::VarChar, 20),
       true,
       false,
       st_FireBird_2x,
       nullptr,
       {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=10, RDB$CHARACTER_LENGTH=10\r\n"
        "  WHERE RDB$FIELD_NAME='D'"}},
      {"shorter string, conversion refused",
       D(FldType::VarChar, 10),
       D(FldType::VarChar, 20),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"ALTER DOMAIN D TYPE VARCHAR(10)"}},
      {"other type",
       D(FldType::BigInt),
       D(FldType::Integer),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"ALTER DOMAIN D TYPE BIGINT"}},
      {"default changed only",
       Col("", FldType::Integer, 0, 0, 0, true, "1"),
       Col("", FldType::Integer, 0, 0, 0, true, "0"),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"ALTER DOMAIN D SET DEFAULT 1"}},
      {"default removed",
       D(FldType::Integer),
       Col("", FldType::Integer, 0, 0, 0, true, "0"),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"ALTER DOMAIN D DROP DEFAULT"}},
      {"check added",
       D(FldType::Integer),
       D(FldType::Integer),
       false,
       false,
       st_FireBird_2x,
       [](TFldData& m, TFldData&) { m.CheckSource = "(VALUE > 0)"; },
       {"/* Alter Domain: D - Check(...) */", "ALTER DOMAIN D ADD CHECK(VALUE > 0)"}},
      {"check changed",
       D(FldType::Integer),
       D(FldType::Integer),
       false,
       false,
       st_FireBird_2x,
       [](TFldData& m, TFldData& t) {
         // When both sides have a check and the two differ, the old constraint is dropped before
         // the new one is added, all under one heading comment.
         m.CheckSource = "(VALUE > 0)";
         t.CheckSource = "(VALUE >= 0)";
       },
       {"/* Alter Domain: D - Check(...) */", "ALTER DOMAIN D DROP CONSTRAINT",
        "ALTER DOMAIN D ADD CHECK(VALUE > 0)"}},
      {"BLOB sub-type",
       D(FldType::Blob),
       D(FldType::Blob),
       false,
       false,
       st_FireBird_2x,
       [](TFldData& m, TFldData&) { m.SubType = 1; },
       {"Update Rdb$Fields set RDB$FIELD_SUB_TYPE = 1" + where}},
      {"BLOB segment size",
       D(FldType::Blob),
       D(FldType::Blob),
       false,
       false,
       st_FireBird_2x,
       [](TFldData& m, TFldData& t) {
         // Only the master's segment length of 80 appears in the update; the target's 100 only
         // makes the two sides differ.
         m.SegmentLength = 80;
         t.SegmentLength = 100;
       },
       {"Update Rdb$Fields set RDB$SEGMENT_LENGTH = 80" + where}},
      {"NOT NULL",
       Col("", FldType::Integer, 0, 0, 0, false),
       D(FldType::Integer),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"Update Rdb$Fields set Rdb$Null_Flag = 1" + where}},
      {"nullable again",
       D(FldType::Integer),
       Col("", FldType::Integer, 0, 0, 0, false),
       false,
       false,
       st_FireBird_2x,
       nullptr,
       {"Update Rdb$Fields set Rdb$Null_Flag = NULL" + where}},
      {"character set and collation",
       D(FldType::VarChar, 10),
       D(FldType::VarChar, 10),
       false,
       true,
       st_FireBird_2x,
       [](TFldData& m, TFldData& t) {
         // Charsets is true for this row, so the character set and the collation are each written
         // as a subselect on the catalog name rather than as a literal id.
         m.CharSet = "ISO8859_1";
         m.Collation = "PT_BR";
         t.CharSet = "UTF8";
       },
       {"Update Rdb$Fields set Rdb$Character_Set_ID =\r\n"
        "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C\r\n"
        "where C.Rdb$Character_Set_Name='ISO8859_1')" +
            where,
        "Update Rdb$Fields set Rdb$Collation_ID =\r\n"
        "(Select C.Rdb$Collation_ID from Rdb$Collations C\r\n"
        "where C.Rdb$Collation_Name='PT_BR')" +
            where}},
      {"character set back to the default, collation removed",
       D(FldType::VarChar, 10),
       D(FldType::VarChar, 10),
       false,
       true,
       st_FireBird_2x,
       [](TFldData&, TFldData& t) {
         // The master has neither a character set nor a collation, so both ids are set to NULL.
         t.CharSet = "UTF8";
         t.Collation = "UNICODE_CI";
       },
       {"Update Rdb$Fields set Rdb$Character_Set_ID = NULL" + where,
        "Update Rdb$Fields set Rdb$Collation_ID = NULL\r\nwhere Rdb$Field_Name = 'D'"}},
      {"character set ignored without the option",
       D(FldType::VarChar, 10),
       D(FldType::VarChar, 10),
       false,
       false,
       st_FireBird_2x,
       [](TFldData& m, TFldData&) { m.CharSet = "ISO8859_1"; },
       {}},
      {"old server: scale and precision by the catalog",
       Col("", FldType::Numeric, 0, 18, 3),
       Col("", FldType::Numeric, 0, 15, 2),
       false,
       false,
       st_InterBase_5x,
       nullptr,
       {"/* Alter Domain: D - scale conversion */",
        "UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = -3\r\n  WHERE RDB$FIELD_NAME = 'D'",
        "/* Alter Domain: D - precision conversion */",
        "UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = 18\r\n  WHERE RDB$FIELD_NAME = 'D'"}},
      {"old server: date to timestamp",
       D(FldType::TimeStamp),
       D(FldType::Date),
       false,
       false,
       st_InterBase_5x,
       nullptr,
       {"UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=35\r\n  WHERE RDB$FIELD_NAME = 'D'"}},
      {"old server: longer string",
       D(FldType::VarChar, 20),
       D(FldType::VarChar, 10),
       false,
       false,
       st_InterBase_5x,
       nullptr,
       {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=20, RDB$CHARACTER_LENGTH=20\r\n"
        "  WHERE RDB$FIELD_NAME='D'"}},
      {"old server: default through a scratch domain",
       Col("", FldType::Integer, 0, 0, 0, true, "1"),
       D(FldType::Integer),
       false,
       false,
       st_InterBase_5x,
       nullptr,
       {"CREATE DOMAIN IBC$TEMP AS INTEGER DEFAULT 1",
        "Update RDB$Fields set Rdb$Default_Source =\r\n"
        "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP'),\r\n"
        "Rdb$Default_Value =\r\n"
        "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')\r\n"
        "where RDB$FIELD_NAME='D'",
        "DROP DOMAIN IBC$TEMP"}},
      {"Firebird 1.0: check through a scratch domain",
       D(FldType::Integer),
       D(FldType::Integer),
       false,
       false,
       st_InterBase_6x,
       [](TFldData& m, TFldData&) { m.CheckSource = "(VALUE > 0)"; },
       {"/* Alter Domain: D - Check(...) */", "CREATE DOMAIN IBC$TEMP AS INTEGER CHECK(VALUE > 0)",
        "Update RDB$Fields set Rdb$Validation_Source =\r\n"
        "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP'),\r\n"
        "Rdb$Validation_BLR =\r\n"
        "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')\r\n"
        "where RDB$FIELD_NAME='D'",
        "DROP DOMAIN IBC$TEMP"}},
  };
}

}  // namespace

// A fresh Pair per row keeps the version and the options from carrying over between rows. Besides
// matching the full text list, every non-comment statement must be tagged as an alter of the
// domain D.
TEST(DomainAlter, ChangesAppliedInPlace) {
  for (const DomainCase& c : Cases()) {
    SCOPED_TRACE(c.Label);
    Pair p;
    // Set before the alter phase runs; the InterBase rows rely on it to get catalog updates
    // instead of ALTER DOMAIN.
    p.Version = c.Version;
    p.SetOptions(c.Allow, c.Charsets);
    TDmnData* m = p.M.Domain("D", c.Master);
    TDmnData* t = p.T.Domain("D", c.Target);
    // The hook runs after both domains exist and before Prepare, so its edits are part of what the
    // comparison sees.
    if (c.Extra) c.Extra(*m->FieldDef, *t->FieldDef);
    p.Prepare();
    AlterDomains(p.Ctx());
    EXPECT_EQ(p.Texts(), c.Expected);
    // Heading comments are skipped, so only the real statements are held to saAlter, otDomain and
    // the name D.
    for (int i = 0; i < p.Exec.Count(); ++i) {
      if (p.At(i).StmtKind == skComment) continue;
      EXPECT_EQ(p.At(i).Action, saAlter);
      EXPECT_EQ(p.At(i).ObjType, otDomain);
      EXPECT_EQ(p.At(i).ObjName, "D");
    }
  }
}

// A written type change takes the dependent view away first; a change that leaves the type
// alone (here a default) keeps it.
TEST(DomainAlter, DependentViewDroppedOnlyForATypeChange) {
  // ViewKept is the expected GetExists of the target view once the phase has run.
  struct Case {
    const char* Name;
    std::uint8_t MasterType;
    const char* MasterDefault;
    Texts Expected;
    bool ViewKept;
  };
  // An empty MasterDefault leaves the master without a default, so the type row differs from the
  // target only by BIGINT against INTEGER.
  const std::vector<Case> cases = {
      {"type", FldType::BigInt, "", {"DROP VIEW V_D", "ALTER DOMAIN D TYPE BIGINT"}, false},
      {"default", FldType::Integer, "1", {"ALTER DOMAIN D SET DEFAULT 1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Pair p;
    p.M.Domain("D", Col("", c.MasterType, 0, 0, 0, true, c.MasterDefault));
    TDmnData* t = p.T.Domain("D", D(FldType::Integer));
    // The view lives on the target side and its body casts to D. The dependency itself is recorded
    // by AddDependency below.
    auto v = std::make_unique<TViwData>(&p.Target);
    v->Name = "V_D";
    v->BodySQL = "SELECT CAST(1 AS D) FROM RDB$DATABASE";
    // AddObject takes ownership and returns the stored object as a TDbObj pointer, hence the cast
    // back.
    TViwData* tv = static_cast<TViwData*>(p.Target.AddObject(std::move(v)));
    AddDependency(&p.Target, tv, t, -1, -1, "");
    p.Prepare();
    AlterDomains(p.Ctx());
    EXPECT_EQ(p.Ddl(), c.Expected);
    // GetExists turns false exactly when the phase has written DROP VIEW V_D.
    EXPECT_EQ(tv->GetExists(), c.ViewKept);
  }
}

// Both phases run on one context. D_FICA exists on both sides and writes nothing, D_NOVA exists
// only on M and is created, and D_VELHA exists only on T and is dropped. That gives five texts,
// each group under its own heading.
TEST(DomainSteps, CreateMissingAndDropObsolete) {
  Pair p;
  TDmnData* nova = p.M.Domain("D_NOVA", D(FldType::SmallInt));
  // The description makes CreateDomains write a description statement right after the CREATE, at
  // index 2.
  nova->Description = "nova";
  p.M.Domain("D_FICA", D(FldType::Integer));
  p.T.Domain("D_FICA", D(FldType::Integer));
  p.T.Domain("D_VELHA", D(FldType::Integer));
  p.Prepare();
  CreateDomains(p.Ctx());
  DropDomains(p.Ctx());
  const Texts t = p.Texts();
  // On a wrong count, PrintToString shows the whole list.
  ASSERT_EQ(t.size(), 5u) << ::testing::PrintToString(t);
  EXPECT_EQ(t[0], "/* Create Domains... */");
  EXPECT_EQ(t[1], "CREATE DOMAIN D_NOVA AS SMALLINT");
  EXPECT_EQ(p.At(1).Action, saCreate);
  EXPECT_EQ(p.At(1).ObjType, otDomain);
  EXPECT_EQ(p.At(2).StmtKind, skDescription);
  EXPECT_EQ(t[3], "/* Drop domains... */");
  EXPECT_EQ(t[4], "DROP DOMAIN D_VELHA");
  EXPECT_EQ(p.At(4).Action, saDrop);
}

// The target's view depends on D_VELHA. The view must go before the domain, and after the DROP
// DOMAIN it is created again from the master's body, which no longer uses the domain.
TEST(DomainSteps, ViewOfADroppedDomainIsCreatedAgainFromTheMaster) {
  Pair p;
  TDmnData* old = p.T.Domain("D_VELHA", D(FldType::Integer));
  // Both sides get a view named V, but only the target's body casts to D_VELHA, and only the
  // target's view is linked to it.
  for (TObjs* o : {&p.Master, &p.Target}) {
    auto v = std::make_unique<TViwData>(o);
    v->Name = "V";
    v->BodySQL = o == &p.Master ? "SELECT 1 FROM RDB$DATABASE"
                                : "SELECT CAST(1 AS D_VELHA) FROM RDB$DATABASE";
    TDbObj* added = o->AddObject(std::move(v));
    if (o == &p.Target) AddDependency(&p.Target, added, old, -1, -1, "");
  }
  p.Prepare();
  DropDomains(p.Ctx());
  EXPECT_EQ(p.Ddl(), (Texts{"DROP VIEW V", "DROP DOMAIN D_VELHA",
                            "CREATE VIEW V\r\n AS \r\nSELECT 1 FROM RDB$DATABASE"}));
  // After being recreated, the target view counts as existing, is no longer waiting to be
  // recreated, and holds the master's CurrentSQL.
  auto* tv = static_cast<TViwData*>(p.Target.FindView("V"));
  EXPECT_FALSE(tv->MustRecreate);
  EXPECT_TRUE(tv->GetExists());
  EXPECT_EQ(tv->CurrentSQL, p.Master.FindView("V")->CurrentSQL);
}
