// Column and domain changes for a target whose database information says ODS 12 or later: no
// statement writes a system table; the column rebuild is chained so that nothing after a failed
// copy runs.
#include <gtest/gtest.h>

#include <functional>

#include "engine/kinds/column_change.h"
#include "engine/kinds/trg_data.h"
#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

namespace {

// Drops IBCTEMP only when both IBCTEMP and C exist, which is the case when the copy stopped before
// the drop. After a rename IBCTEMP is gone. After a drop without a rename C is gone, so IBCTEMP,
// which then holds the data, is kept.
const std::string kCleanup =
    "EXECUTE BLOCK AS\r\n"
    "BEGIN\r\n"
    "  IF (EXISTS(SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND "
    "RDB$FIELD_NAME = 'IBCTEMP')\r\n"
    "      AND EXISTS(SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND "
    "RDB$FIELD_NAME = 'C')) THEN\r\n"
    "    EXECUTE STATEMENT 'ALTER TABLE T DROP IBCTEMP';\r\n"
    "END";

// Statement text and whether it runs only after its predecessor succeeded.
struct Step {
  // Chained mirrors the statement's RequiresPrevious flag. The defaulted == compares text and
  // flag, so expectations check the chaining as well as the text.
  std::string Text;
  bool Chained = false;
  friend bool operator==(const Step&, const Step&) = default;
};
// gtest uses this overload to print Steps in failure messages, marking chained ones.
void PrintTo(const Step& S, std::ostream* Os) {
  *Os << (S.Chained ? "[chained] " : "") << S.Text;
}

// Each statement's lines are joined into one text, in executor order.
std::vector<Step> Steps(const Pair& P) {
  std::vector<Step> out;
  for (int i = 0; i < P.Exec.Count(); ++i)
    out.push_back({Join(P.Exec.Items(i)->Lines), P.Exec.Items(i)->RequiresPrevious});
  return out;
}

// Extra may be null. Otherwise it runs after both tables exist and before Prepare, with the master
// and target column.
struct Ods12Case {
  const char* Label;
  Col Master;
  Col Target;
  std::function<void(Pair&, TFldData& MC, TFldData& TC)> Extra;
  std::vector<Step> Expected;
};

Col C(int Type, int Length = 0) {
  return Col("C", Type, Length);
}

// Never chained, since it is always the first step. The test also uses it to tell a rebuild from
// an in-place change.
const Step kRebuildComment{"/* Alter Field (rebuild through IBCTEMP)... */"};

std::vector<Ods12Case> Cases() {
  std::vector<Ods12Case> v;
  // The add runs unconditionally and each step after it needs its predecessor. The final commit
  // and kCleanup are not chained, so they run even after a failed copy.
  v.push_back({"shortening VARCHAR(40) to VARCHAR(20)",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 40),
               nullptr,
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP VARCHAR(20)"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  // IBCTEMP is added nullable with the default. NOT NULL is added only after the rename, and that
  // step is also chained.
  v.push_back({"shortening a NOT NULL column with a default: added nullable, NOT NULL at the end",
               Col("C", FldType::VarChar, 5, 0, 0, false, "'x'"),
               Col("C", FldType::VarChar, 10, 0, 0, false, "'x'"),
               nullptr,
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP VARCHAR(5) DEFAULT 'x'"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"ALTER TABLE T ALTER C SET NOT NULL", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  // A narrower integer type also takes the rebuild path.
  v.push_back({"INTEGER to SMALLINT",
               C(FldType::SmallInt),
               C(FldType::Integer),
               nullptr,
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP SMALLINT"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  // Widening is a single ALTER TYPE with no rebuild comment and no trailing empty step.
  v.push_back({"widening stays an ALTER TYPE",
               C(FldType::VarChar, 40),
               C(FldType::VarChar, 20),
               nullptr,
               {{"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(40)"}}});
  // With ODS 12 nullability is changed by DDL, not by a catalog update.
  v.push_back(
      {"NOT NULL added",
       Col("C", FldType::Integer, 0, 0, 0, false),
       Col("C", FldType::Integer),
       nullptr,
       {{"/* Alter Field (Null / Not Null)... */"}, {"ALTER TABLE T ALTER C SET NOT NULL"}, {""}}});
  v.push_back({"NOT NULL removed",
               Col("C", FldType::Integer),
               Col("C", FldType::Integer, 0, 0, 0, false),
               nullptr,
               {{"/* Alter Field (Null / Not Null)... */"},
                {"ALTER TABLE T ALTER C DROP NOT NULL"},
                {""}}});
  // Only the default differs, giving one SET DEFAULT with the master's value.
  v.push_back({"default changed and removed",
               Col("C", FldType::Integer, 0, 0, 0, true, "1"),
               Col("C", FldType::Integer, 0, 0, 0, true, "0"),
               nullptr,
               {{"ALTER TABLE T ALTER COLUMN C SET DEFAULT 1"}}});
  // Both sides get both domains. Moving from 20 to 40 widens the column, so ALTER TYPE is enough.
  v.push_back({"domain swap to a wider domain",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_LONGO"),
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_CURTO"),
               [](Pair& p, TFldData&, TFldData&) {
                 for (Side* s : {&p.M, &p.T}) {
                   s->Domain("D_CURTO", Col("", FldType::VarChar, 20));
                   s->Domain("D_LONGO", Col("", FldType::VarChar, 40));
                 }
               },
               {{"ALTER TABLE T ALTER COLUMN C TYPE D_LONGO"}}});
  // Moving from 40 to 20 narrows the column, so it is rebuilt as plain VARCHAR(20) with no
  // default. It is then typed by D_CURTO, and NOT NULL comes last in the chain.
  v.push_back({"domain swap to a narrower domain: rebuilt on its type, then typed by it",
               Col("C", FldType::Integer, 0, 0, 0, false, "", "D_CURTO"),
               Col("C", FldType::Integer, 0, 0, 0, false, "", "D_LONGO"),
               [](Pair& p, TFldData&, TFldData&) {
                 for (Side* s : {&p.M, &p.T}) {
                   s->Domain("D_CURTO", Col("", FldType::VarChar, 20, 0, 0, false, "'?'"));
                   s->Domain("D_LONGO", Col("", FldType::VarChar, 40));
                 }
               },
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP VARCHAR(20)"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"ALTER TABLE T ALTER COLUMN C TYPE D_CURTO", true},
                {"ALTER TABLE T ALTER C SET NOT NULL", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  // Only the master has D_NOME. Its VARCHAR(20) matches the target column, so ALTER TYPE is
  // enough.
  v.push_back(
      {"a column joining a domain of its size",
       Col("C", FldType::Integer, 0, 0, 0, true, "", "D_NOME"),
       C(FldType::VarChar, 20),
       [](Pair& p, TFldData&, TFldData&) { p.M.Domain("D_NOME", Col("", FldType::VarChar, 20)); },
       {{"ALTER TABLE T ALTER COLUMN C TYPE D_NOME"}}});
  v.push_back(
      {"a column leaving its domain for the same type",
       C(FldType::VarChar, 20),
       Col("C", FldType::Integer, 0, 0, 0, true, "", "D_NOME"),
       [](Pair& p, TFldData&, TFldData&) { p.T.Domain("D_NOME", Col("", FldType::VarChar, 20)); },
       {{"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)"}}});
  // D_NOME is 30 and the master wants 20, which is narrower, so the column is rebuilt.
  v.push_back(
      {"a column leaving its domain for a shorter type",
       C(FldType::VarChar, 20),
       Col("C", FldType::Integer, 0, 0, 0, true, "", "D_NOME"),
       [](Pair& p, TFldData&, TFldData&) { p.T.Domain("D_NOME", Col("", FldType::VarChar, 30)); },
       {kRebuildComment,
        {"ALTER TABLE T ADD IBCTEMP VARCHAR(20)"},
        {"UPDATE T SET IBCTEMP = C", true},
        {"COMMIT WORK;", true},
        {"ALTER TABLE T DROP C", true},
        {"ALTER TABLE T ALTER IBCTEMP TO C", true},
        {"COMMIT WORK;"},
        {kCleanup},
        {""}}});
  // Sub-type and segment size both differ and are folded into a single IBCTEMP definition.
  v.push_back({"BLOB sub-type and segment size together: one rebuild",
               C(FldType::Blob),
               C(FldType::Blob),
               [](Pair&, TFldData& MC, TFldData& TC) {
                 MC.SubType = 1;
                 MC.SegmentLength = 100;
                 TC.SegmentLength = 80;
               },
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP BLOB SUB_TYPE 1 SEGMENT SIZE 100"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  // Character set and collation are folded into one rebuild.
  v.push_back({"character set and collation together: one rebuild",
               C(FldType::VarChar, 10),
               C(FldType::VarChar, 10),
               [](Pair&, TFldData& MC, TFldData& TC) {
                 MC.CharSet = "UTF8";
                 MC.Collation = "UNICODE";
                 TC.CharSet = "WIN1252";
               },
               {kRebuildComment,
                {"ALTER TABLE T ADD IBCTEMP VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE"},
                {"UPDATE T SET IBCTEMP = C", true},
                {"COMMIT WORK;", true},
                {"ALTER TABLE T DROP C", true},
                {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                {"COMMIT WORK;"},
                {kCleanup},
                {""}}});
  return v;
}

}  // namespace

// Each case gets a fresh Pair with the target's ODS set to 12. Extra works on column 0 of each
// table before Prepare.
TEST(ColumnChangeOds12, NoSystemTableWritesAndAChainedRebuild) {
  for (const Ods12Case& c : Cases()) {
    SCOPED_TRACE(c.Label);
    Pair p;
    p.SetOptions(true, true);
    p.Target.IBServerOptions.DatabaseOptions.ODSMajorVersion = 12;
    TTblData* mt = p.M.Table("T", {c.Master});
    TTblData* tt = p.T.Table("T", {c.Target});
    if (c.Extra) c.Extra(p, *mt->Column(0), *tt->Column(0));
    p.Prepare();
    AlterFields(p.Ctx());
    EXPECT_EQ(Steps(p), c.Expected);
    // A rebuild drops C and renames IBCTEMP to C, which moves it to the end, so only rebuilt cases
    // must mark positions changed.
    const bool rebuilt = !c.Expected.empty() && c.Expected.front() == kRebuildComment;
    EXPECT_EQ(mt->PositionsChanged, rebuilt) << "a rebuilt column goes back to its place";
  }
}

// Only T_BU is paused: T_OFF is already inactive and OUTRA_BU belongs to another table. The add
// becomes chained because the trigger step precedes it. Reactivation comes after kCleanup and is
// not chained, so it runs even after a failed copy.
TEST(ColumnChangeOds12, TriggersOfTheTableArePausedAroundTheCopy) {
  Pair p;
  p.SetOptions(true, false);
  p.Target.IBServerOptions.DatabaseOptions.ODSMajorVersion = 12;
  p.M.Table("T", {C(FldType::VarChar, 20)});
  p.T.Table("T", {C(FldType::VarChar, 40)});
  // Names starting with 'O' go to OUTRA, all others to T.
  for (const char* name : {"T_BU", "T_OFF", "OUTRA_BU"}) {
    auto trg = std::make_unique<TTrgData>(&p.Target);
    trg->Name = name;
    trg->SetRelationName(name[0] == 'O' ? "OUTRA" : "T");
    trg->Active = std::string(name) != "T_OFF";
    p.Target.AddObject(std::move(trg));
  }
  p.Prepare();
  AlterFields(p.Ctx());
  const std::vector<Step> expected = {kRebuildComment,
                                      {"ALTER TRIGGER T_BU INACTIVE"},
                                      {"ALTER TABLE T ADD IBCTEMP VARCHAR(20)", true},
                                      {"UPDATE T SET IBCTEMP = C", true},
                                      {"COMMIT WORK;", true},
                                      {"ALTER TABLE T DROP C", true},
                                      {"ALTER TABLE T ALTER IBCTEMP TO C", true},
                                      {"COMMIT WORK;"},
                                      {kCleanup},
                                      {"ALTER TRIGGER T_BU ACTIVE"},
                                      {""}};
  EXPECT_EQ(Steps(p), expected);
}

// Structures built in code carry no database information: the written rules stay as they are.
TEST(ColumnChangeOds12, UnknownOdsKeepsTheCatalogUpdates) {
  Pair p;
  p.SetOptions(true, false);
  p.M.Table("T", {Col("C", FldType::Integer, 0, 0, 0, false)});
  p.T.Table("T", {Col("C", FldType::Integer)});
  p.Prepare();
  AlterFields(p.Ctx());
  EXPECT_EQ(p.Ddl(), (std::vector<std::string>{"UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 "
                                               "WHERE RDB$FIELD_NAME='C' AND "
                                               "RDB$RELATION_NAME='T'"}));
}

// With ODS 12 a domain's nullability and a character-set-only change are done by ALTER DOMAIN.
// Shortening, a new collation and a BLOB sub-type go through a temporary IBCTEMP domain that is
// created, then the old domain is dropped and the new one renamed.
TEST(DomainAlterOds12, DdlForNullabilityAndCharacterSetRebuildForTheRest) {
  struct Case {
    const char* Label;
    Col Master;
    Col Target;
    std::function<void(TFldData& Mf, TFldData& Tf)> Extra;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"NOT NULL added",
       Col("", FldType::Integer, 0, 0, 0, false),
       Col("", FldType::Integer),
       nullptr,
       {"ALTER DOMAIN D SET NOT NULL"}},
      {"NOT NULL removed",
       Col("", FldType::Integer),
       Col("", FldType::Integer, 0, 0, 0, false),
       nullptr,
       {"ALTER DOMAIN D DROP NOT NULL"}},
      {"shortening",
       Col("", FldType::VarChar, 10),
       Col("", FldType::VarChar, 20),
       nullptr,
       {"/* Alter Domain: D (rebuild through IBCTEMP)... */",
        "CREATE DOMAIN IBCTEMP AS VARCHAR(10)", "DROP DOMAIN D", "ALTER DOMAIN IBCTEMP TO D"}},
      {"character set",
       Col("", FldType::VarChar, 10),
       Col("", FldType::VarChar, 10),
       [](TFldData& Mf, TFldData& Tf) {
         Mf.CharSet = "UTF8";
         Tf.CharSet = "WIN1252";
       },
       {"ALTER DOMAIN D TYPE VARCHAR(10) CHARACTER SET UTF8"}},
      {"collation",
       Col("", FldType::VarChar, 10),
       Col("", FldType::VarChar, 10),
       [](TFldData& Mf, TFldData&) { Mf.Collation = "PT_BR"; },
       {"/* Alter Domain: D (rebuild through IBCTEMP)... */",
        "CREATE DOMAIN IBCTEMP AS VARCHAR(10) COLLATE PT_BR", "DROP DOMAIN D",
        "ALTER DOMAIN IBCTEMP TO D"}},
      {"BLOB sub-type",
       Col("", FldType::Blob),
       Col("", FldType::Blob),
       [](TFldData& Mf, TFldData&) { Mf.SubType = 1; },
       {"/* Alter Domain: D (rebuild through IBCTEMP)... */",
        "CREATE DOMAIN IBCTEMP AS BLOB SUB_TYPE 1", "DROP DOMAIN D", "ALTER DOMAIN IBCTEMP TO D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Pair p;
    p.SetOptions(true, true);
    p.Target.IBServerOptions.DatabaseOptions.ODSMajorVersion = 12;
    TDmnData* m = p.M.Domain("D", c.Master);
    TDmnData* t = p.T.Domain("D", c.Target);
    // Extra edits the domains' field definitions after both domains exist and before Prepare.
    if (c.Extra) c.Extra(*m->FieldDef, *t->FieldDef);
    p.Prepare();
    AlterDomains(p.Ctx());
    // Texts holds statement text only, so chaining is not checked for domains.
    EXPECT_EQ(p.Texts(), c.Expected);
  }
}
