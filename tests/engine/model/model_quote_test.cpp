// Identifier and string quoting, and the base texts of the object contract.
#include <gtest/gtest.h>

#include "tests/engine/model/model_test_kinds.h"

using namespace model_test;

namespace {

// One row of the parameterised table: the name to quote, a server version, and the expected
// dialect 3 text. The version matters: the RECREATE rows show that a word left bare under
// st_InterBase_6x is quoted under both st_FireBird versions.
struct QuoteCase {
  const char* name;
  TIBSQLServerVersionType version;
  const char* dialect3;  // expected in dialect 3; dialect 1 always leaves the name alone
};

// The fixture adds nothing, because every row comes from GetParam.
class ModelQuote : public ::testing::TestWithParam<QuoteCase> {};

// One object is checked under both dialects by changing SQLDialect on its collection between the
// calls, so QuoteName must read the dialect at call time rather than at construction.
TEST_P(ModelQuote, Dialect3QuotesWhatNeedsItDialect1Never) {
  const QuoteCase& c = GetParam();
  TDBStructure s;
  TObjs& o = *s.Objs();
  // The database type has to be set, because the NoCollection test shows that dbAbstract leaves
  // every name unquoted.
  o.SetDatabaseType(dbInterBase);
  o.IBServerOptions.SQLServerVersion = c.version;
  TDbObj obj(&o);
  o.IBServerOptions.SQLDialect = 3;
  EXPECT_EQ(obj.QuoteName(c.name), c.dialect3);
  o.IBServerOptions.SQLDialect = 1;
  EXPECT_EQ(obj.QuoteName(c.name), c.name);
}

// Names built only from upper-case letters, digits, $ and _ stay bare, even when they start with $
// or _. Lower or mixed case, a space, the escaped-byte name, a leading digit, a hyphen or a
// reserved word gets double quotes. An inner quote is doubled, so A"B becomes "A""B". An empty
// name stays empty.
INSTANTIATE_TEST_SUITE_P(
    Names, ModelQuote,
    ::testing::Values(QuoteCase{"CLIENTES", st_FireBird_2x, "CLIENTES"},
                      QuoteCase{"$SYS_1", st_FireBird_2x, "$SYS_1"},
                      QuoteCase{"_TMP", st_FireBird_2x, "_TMP"},
                      QuoteCase{"A1$_", st_FireBird_2x, "A1$_"},
                      QuoteCase{"clientes", st_FireBird_2x, "\"clientes\""},
                      QuoteCase{"Pedidos", st_FireBird_2x, "\"Pedidos\""},
                      QuoteCase{"NOME CLIENTE", st_FireBird_2x, "\"NOME CLIENTE\""},
                      QuoteCase{"A\xC7\xC3O", st_FireBird_2x, "\"A\xC7\xC3O\""},
                      QuoteCase{"1ITEM", st_FireBird_2x, "\"1ITEM\""},
                      QuoteCase{"ITEM-2", st_FireBird_2x, "\"ITEM-2\""},
                      QuoteCase{"SELECT", st_FireBird_2x, "\"SELECT\""},
                      QuoteCase{"RECREATE", st_InterBase_6x, "RECREATE"},
                      QuoteCase{"RECREATE", st_FireBird_1x, "\"RECREATE\""},
                      QuoteCase{"RECREATE", st_FireBird_2x, "\"RECREATE\""},
                      QuoteCase{"A\"B", st_FireBird_2x, "\"A\"\"B\""},
                      QuoteCase{"", st_FireBird_2x, ""}));

// An object with no collection falls back to defaults: dbAbstract, every compare object, and no
// executor. The free QuoteIdentifier calls use the same dialect and version, so the difference
// between the last two checks comes from the database type alone.
TEST(ModelQuoteRules, NoCollectionOrOtherProductLeavesNamesAlone) {
  TDbObj loose(nullptr);
  EXPECT_EQ(loose.QuoteName("lower"), "lower");
  EXPECT_EQ(loose.GetDatabaseType(), dbAbstract);
  EXPECT_EQ(loose.GetCompareObjects(), TCmpObjSetType::All());
  EXPECT_EQ(loose.GetSQLExec(), nullptr);
  EXPECT_EQ(QuoteIdentifier("lower", dbAbstract, 3, st_FireBird_2x), "lower");
  EXPECT_EQ(QuoteIdentifier("lower", dbInterBase, 3, st_FireBird_2x), "\"lower\"");
}

// QuoteSQLString wraps the text in single quotes and doubles each inner one. The two-quote input
// becomes six quotes: one outer pair plus two doubled pairs.
TEST(ModelQuoteRules, StringLiteralsDoubleInnerQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "''"}, {"abc", "'abc'"}, {"d'água", "'d''água'"}, {"''", "''''''"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(QuoteSQLString(in), out);
  }
}

// The base GetDropSQL builds "DROP <word> <quoted name>" for domains, indexes, exceptions and
// external functions, and returns empty text for generators and plain objects. The name "d x"
// contains a space, so it is always quoted.
TEST(ModelBaseTexts, DropTextsCommentsAndNames) {
  TDBStructure s;
  TObjs& o = *s.Objs();
  o.SetDatabaseType(dbInterBase);
  auto* table = static_cast<Table*>(o.AddObject(std::make_unique<Table>(&o, "Itens")));
  Column* col = table->AddColumn("valor");
  struct Case {
    int kind;
    const char* expected;
  };
  for (const Case& c :
       {Case{ObjKind::Domain, "DROP DOMAIN \"d x\""}, Case{ObjKind::Index, "DROP INDEX \"d x\""},
        Case{ObjKind::Exception, "DROP EXCEPTION \"d x\""},
        Case{ObjKind::ExtFunction, "DROP EXTERNAL FUNCTION \"d x\""}, Case{ObjKind::Generator, ""},
        Case{ObjKind::Plain, ""}}) {
    SCOPED_TRACE(c.kind);
    // A new object is made for each row, so the Kind and Name set for one row cannot leak into the
    // next.
    TDbObj obj(&o);
    obj.Kind = c.kind;
    obj.Name = "d x";
    EXPECT_EQ(obj.GetDropSQL(), c.expected);
  }
  // The qualified call skips any override and shows the base text for a Field. The table name
  // comes from the column's owner, and both names are quoted because they are lower case.
  EXPECT_EQ(col->TDbObj::GetDropSQL(), "ALTER TABLE \"Itens\" DROP \"valor\"");

  // A new object starts as Plain and Exists. On InterBase the base alter text is only a
  // placeholder comment.
  TDbObj obj(&o);
  EXPECT_EQ(obj.Kind, ObjKind::Plain);
  EXPECT_TRUE(obj.Exists);
  EXPECT_EQ(obj.MakeComment("Alter"), "/* Alter */");
  EXPECT_EQ(obj.GetAlterSQL(), "/* Alter <...> */");
  // GetDisplayName falls back to AltName while Name is empty, and prefers Name once it is set.
  obj.AltName = "INTEG_12";
  EXPECT_EQ(obj.GetDisplayName(), "INTEG_12");
  obj.Name = "N";
  EXPECT_EQ(obj.GetDisplayName(), "N");
  EXPECT_EQ(obj.GetFullName(), "N");
  // The database type is changed on the shared collection after the object exists. That changes
  // the comment marker to "% " and puts the Owner before the display name, joined by a dot.
  o.SetDatabaseType(dbSybase);
  obj.Owner = "dbo";
  EXPECT_EQ(obj.GetDisplayName(), "dbo.N");
  EXPECT_EQ(obj.MakeComment("x"), "% x");
}

// GetObjType maps a kind to a numeric statement type, with true for create and false for drop.
// Constraint kinds also depend on the CtrType that Simple returns. Most kinds give the same number
// both ways; Constraint5 with CtrType 5 gives 19 on create and 0 on drop, and Plain gives 0 both
// ways.
TEST(ModelBaseTexts, StatementObjectTypes) {
  struct Case {
    int kind;
    int ctrType;
    int create;
    int drop;
  };
  const Case cases[] = {
      {ObjKind::Domain, -1, 7, 7},      {ObjKind::Table, -1, 1, 1},
      {ObjKind::Field, -1, 10, 10},     {ObjKind::View, -1, 8, 8},
      {ObjKind::Index, -1, 6, 6},       {ObjKind::Procedure, -1, 2, 2},
      {ObjKind::Trigger, -1, 3, 3},     {ObjKind::Generator, -1, 9, 9},
      {ObjKind::Exception, -1, 5, 5},   {ObjKind::ExtFunction, -1, 4, 4},
      {ObjKind::Role, -1, 20, 20},      {ObjKind::Grant, -1, 21, 21},
      {ObjKind::PrimaryKey, 0, 14, 14}, {ObjKind::ForeignKey, 2, 15, 15},
      {ObjKind::Unique, 1, 16, 16},     {ObjKind::Check, 3, 17, 17},
      {ObjKind::Constraint5, 5, 19, 0}, {ObjKind::Plain, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // No collection is needed here, because only the kind-to-type mapping is checked.
    Simple obj(nullptr, "X", c.kind);
    obj.CtrType = c.ctrType;
    EXPECT_EQ(obj.GetObjType(true), c.create);
    EXPECT_EQ(obj.GetObjType(false), c.drop);
  }
}

}  // namespace
