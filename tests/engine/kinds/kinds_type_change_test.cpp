// One reading of a column's type change: whether a stored value can change (and so whether the
// rows are counted at all), the condition that counts them, and whether the server takes the
// change in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kinds/type_rules.h"
#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

namespace {

// A type as the catalog gives it: code, the integer under a NUMERIC, the stored type number.
struct Type {
  int Code;
  // Character length, filled into CharLength; the numeric helpers leave it 0.
  int Length = 0;
  int Precision = 0;
  int Scale = 0;
  int Base = 0;
  int Raw = 0;
  const char* CharSet = "";
};

// Picks the integer under the NUMERIC by precision: up to 4 SMALLINT, up to 9 INTEGER, otherwise
// BIGINT. For example, Numeric(15,2) has BIGINT as its base, and each base has its own raw number.
Type Numeric(int Precision, int Scale) {
  const int base = Precision <= 4   ? FldType::SmallInt
                   : Precision <= 9 ? FldType::Integer
                                    : FldType::BigInt;
  const int raw = base == FldType::SmallInt ? 7 : base == FldType::Integer ? 8 : 16;
  return {FldType::Numeric, 0, Precision, Scale, base, raw};
}
// Dialect 1 keeps a NUMERIC of more than 9 digits as a double.
Type Dialect1Numeric(int Precision, int Scale) {
  // Base is Numeric itself rather than an integer type, so the rules find no integer under this
  // NUMERIC.
  return {FldType::Numeric, 0, Precision, Scale, FldType::Numeric, 27};
}
// Precision, scale, base and raw stay 0.
Type Str(int Code, int Length, const char* CharSet = "") {
  return {Code, Length, 0, 0, 0, 0, CharSet};
}

// Every case column is named V, the name the condition tests pass quoted to ChangedValues.
void Fill(TFldData& F, const Type& T) {
  F.Name = "V";
  F.TypeCode = static_cast<std::uint8_t>(T.Code);
  F.CharLength = T.Length;
  F.Precision = T.Precision;
  F.Scale = T.Scale;
  F.BaseType = static_cast<std::uint8_t>(T.Base);
  F.RawType = T.Raw;
  F.CharSet = T.CharSet;
}

// Master is the wanted type and Target the current one. RefusedInPlace is true in three cases, all
// NUMERIC to NUMERIC.
struct Case {
  const char* Name;
  Type Master, Target;
  TValueChange Values;
  bool RefusedInPlace;
};

// INTEGER to NUMERIC(18,2) keeps 16 integer digits, enough for any INTEGER, while NUMERIC(9,2)
// keeps 7 and is counted. A longer VARCHAR in another character set is still counted.
const std::vector<Case> kCases = {
    // Widenings that keep every value: no row is read.
    {"longer VARCHAR", Str(FldType::VarChar, 80), Str(FldType::VarChar, 40), TValueChange::None,
     false},
    {"CHAR to a VARCHAR as long", Str(FldType::VarChar, 10), Str(FldType::Char, 10),
     TValueChange::None, false},
    {"more integer digits", Numeric(15, 2), Numeric(9, 2), TValueChange::None, false},
    {"INTEGER to BIGINT", {FldType::BigInt}, {FldType::Integer}, TValueChange::None, false},
    {"SMALLINT to INTEGER", {FldType::Integer}, {FldType::SmallInt}, TValueChange::None, false},
    {"INTEGER to NUMERIC(18,2)", Numeric(18, 2), {FldType::Integer}, TValueChange::None, false},
    {"NUMERIC(9,2) to DOUBLE",
     {FldType::DoublePrecision},
     Numeric(9, 2),
     TValueChange::None,
     false},
    {"dialect 1 NUMERIC(15,2) to DOUBLE",
     {FldType::DoublePrecision},
     Dialect1Numeric(15, 2),
     TValueChange::None,
     false},
    {"FLOAT to DOUBLE", {FldType::DoublePrecision}, {FldType::Float}, TValueChange::None, false},
    {"DATE to TIMESTAMP", {FldType::TimeStamp}, {FldType::Date}, TValueChange::None, false},
    {"dialect 1 NUMERIC(9,2) to NUMERIC(15,2)", Dialect1Numeric(15, 2), Numeric(9, 2),
     TValueChange::None, false},
    // A value may be cut, rounded or refused: counted.
    {"shorter VARCHAR", Str(FldType::VarChar, 40), Str(FldType::VarChar, 80), TValueChange::Counted,
     false},
    {"longer, in another character set", Str(FldType::VarChar, 80, "WIN1252"),
     Str(FldType::VarChar, 40, "UTF8"), TValueChange::Counted, false},
    {"more decimals in the same precision", Numeric(18, 4), Numeric(18, 2), TValueChange::Counted,
     true},
    {"one more decimal in NUMERIC(9)", Numeric(9, 3), Numeric(9, 2), TValueChange::Counted, true},
    {"fewer digits and decimals", Numeric(12, 2), Numeric(15, 4), TValueChange::Counted, true},
    {"fewer decimals", Numeric(15, 2), Numeric(15, 4), TValueChange::Counted, false},
    {"BIGINT to INTEGER", {FldType::Integer}, {FldType::BigInt}, TValueChange::Counted, false},
    {"INTEGER to NUMERIC(9,2)", Numeric(9, 2), {FldType::Integer}, TValueChange::Counted, false},
    {"BIGINT to DOUBLE",
     {FldType::DoublePrecision},
     {FldType::BigInt},
     TValueChange::Counted,
     false},
    {"DOUBLE to FLOAT", {FldType::Float}, {FldType::DoublePrecision}, TValueChange::Counted, false},
    {"TIMESTAMP to DATE", {FldType::Date}, {FldType::TimeStamp}, TValueChange::Counted, false},
    {"VARCHAR to INTEGER",
     {FldType::Integer},
     Str(FldType::VarChar, 10),
     TValueChange::Counted,
     false},
    {"INTEGER to VARCHAR",
     Str(FldType::VarChar, 20),
     {FldType::Integer},
     TValueChange::Counted,
     false},
    {"DOUBLE to dialect 1 NUMERIC(15,2)",
     Dialect1Numeric(15, 2),
     {FldType::DoublePrecision},
     TValueChange::Counted,
     false},
    {"dialect 1 NUMERIC(15,2) to NUMERIC(9,2)", Numeric(9, 2), Dialect1Numeric(15, 2),
     TValueChange::Counted, false},
    // No conversion the server could count.
    {"BLOB to VARCHAR", Str(FldType::VarChar, 10), {FldType::Blob}, TValueChange::Unchecked, false},
};

// Every case differs, and Order must agree with CompareTypes for the same pair.
TEST(TypeChange, DecidesWhetherValuesCanChangeAndHowTheServerTakesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TFldData m(nullptr), t(nullptr);
    Fill(m, c.Master);
    Fill(t, c.Target);
    // The master comes first and the target second.
    const TTypeChange change = DecideTypeChange(m, t);
    EXPECT_TRUE(change.Differs);
    EXPECT_EQ(change.Values, c.Values);
    EXPECT_EQ(change.ScaleRefusedInPlace, c.RefusedInPlace);
    EXPECT_EQ(change.Order, CompareTypes(m, t));
    // Only a counted change has a condition.
    EXPECT_EQ(change.ChangedValues("\"V\"").empty(), c.Values != TValueChange::Counted);
  }
}

TEST(TypeChange, CountsTheValuesThatDoNotComeBackEqual) {
  TFldData m(nullptr), t(nullptr);
  Fill(m, Numeric(18, 4));
  Fill(t, Numeric(18, 2));
  // Each non-null value is cast to the master type and back to the target type; a row counts when
  // the round trip differs. NULLs are left out by the IS NOT NULL test.
  EXPECT_EQ(DecideTypeChange(m, t).ChangedValues("\"V\""),
            "\"V\" IS NOT NULL AND CAST(CAST(\"V\" AS NUMERIC(18,4)) AS NUMERIC(18,2)) IS "
            "DISTINCT FROM \"V\"");
  // With the same NUMERIC(18,4) on both sides nothing differs and no value can change.
  Fill(t, Numeric(18, 4));
  const TTypeChange same = DecideTypeChange(m, t);
  EXPECT_FALSE(same.Differs);
  EXPECT_EQ(same.Values, TValueChange::None);
}

// A domain-typed column is read through its domain on each side, in its own collection.
TEST(TypeChange, LooksThroughDomains) {
  Pair p;
  p.M.Domain("D_NOME", Col("", FldType::VarChar, 80));
  p.T.Domain("D_NOME", Col("", FldType::VarChar, 40));
  TTblData* mt = p.M.Table("T", {Col("NOME", FldType::VarChar, 0, 0, 0, true, "", "D_NOME")});
  TTblData* tt = p.T.Table("T", {Col("NOME", FldType::VarChar, 0, 0, 0, true, "", "D_NOME")});
  // Both columns are named D_NOME with a length of 0, so the types come from each side's own
  // domain: VARCHAR(80) in the master and VARCHAR(40) in the target.
  const TTypeChange widened = DecideTypeChange(*mt->Column(0), *tt->Column(0));
  EXPECT_TRUE(widened.Differs);
  EXPECT_EQ(widened.MasterType, "VARCHAR(80)");
  EXPECT_EQ(widened.TargetType, "VARCHAR(40)");
  EXPECT_EQ(widened.Values, TValueChange::None);

  // Swapping the sides turns the change into a narrowing from 80 to 40, which is counted. The
  // column name is used exactly as it is passed.
  const TTypeChange narrowed = DecideTypeChange(*tt->Column(0), *mt->Column(0));
  EXPECT_EQ(narrowed.Values, TValueChange::Counted);
  EXPECT_EQ(narrowed.ChangedValues("NOME"),
            "NOME IS NOT NULL AND CAST(CAST(NOME AS VARCHAR(40)) AS VARCHAR(80)) IS DISTINCT "
            "FROM NOME");
}

}  // namespace
