/*
 * Checks how a field definition renders its type text and its full definition under different
 * dialect, database character set and character-set comparison settings. It also covers quoted
 * names in column DDL, copying a field and comparing array dimensions. The main test runs a table
 * of TypeCase rows, each in a new TObjs configured from the row's Env. The row's Setup then fills
 * a TFldData through Catalog or direct assignments, and GetTypeText, GetDefinitionText and
 * GetCreateSQL are compared. The type text holds only the type; the definition adds character set,
 * default, NOT NULL, check and collation where they apply.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

namespace {

// One collection per row, so dialect and character-set settings never leak between rows.
struct Env {
  // The defaults describe a dialect 3 database whose character set is WIN1252, with field
  // character-set comparison on. Rows override these by aggregate initialization in field order,
  // as in {1}, {3, ""} or {3, "WIN1252", false}.
  int Dialect = 3;
  std::string DBCharSet = "WIN1252";
  bool FldCharsets = true;
};

// TypeText is the expected GetTypeText and Definition the expected GetDefinitionText, which
// GetCreateSQL must also equal for a nameless field.
struct TypeCase {
  const char* Label;
  Env Settings;
  std::function<void(TObjs&, TFldData&)> Setup;
  std::string TypeText;
  std::string Definition;
};

// Catalog row decoding as the extractor does it: raw type through MapRawType, then the
// character-set rule.
void Catalog(TFldData& F, int Raw, int Length = 0) {
  F.RawType = Raw;
  // TypeCode comes from MapRawType, so the rows test the raw-to-type mapping as well as the
  // rendering. Rows that assign TypeCode afterwards override it.
  F.TypeCode = F.MapRawType(Raw);
  // The same length goes to CharLength and to ByteLength; the varchar(max) row passes -1 and
  // expects VARCHAR(MAX).
  F.CharLength = Length;
  F.ByteLength = Length;
}

std::vector<TypeCase> Cases() {
  return {
      {"smallint", {}, [](TObjs&, TFldData& f) { Catalog(f, 7); }, "SMALLINT", "SMALLINT"},
      {"integer", {}, [](TObjs&, TFldData& f) { Catalog(f, 8); }, "INTEGER", "INTEGER"},
      {"quad", {}, [](TObjs&, TFldData& f) { Catalog(f, 9); }, "QUAD", "QUAD"},
      {"float", {}, [](TObjs&, TFldData& f) { Catalog(f, 10); }, "FLOAT", "FLOAT"},
      {"date", {}, [](TObjs&, TFldData& f) { Catalog(f, 12); }, "DATE", "DATE"},
      {"time", {}, [](TObjs&, TFldData& f) { Catalog(f, 13); }, "TIME", "TIME"},
      {"char", {}, [](TObjs&, TFldData& f) { Catalog(f, 14, 10); }, "CHAR(10)", "CHAR(10)"},
      {"bigint", {}, [](TObjs&, TFldData& f) { Catalog(f, 16); }, "BIGINT", "BIGINT"},
      {"boolean", {}, [](TObjs&, TFldData& f) { Catalog(f, 17); }, "BOOLEAN", "BOOLEAN"},
      {"double",
       {},
       [](TObjs&, TFldData& f) { Catalog(f, 27); },
       "DOUBLE PRECISION",
       "DOUBLE PRECISION"},
      {"timestamp dialect 3",
       {},
       [](TObjs&, TFldData& f) { Catalog(f, 35); },
       "TIMESTAMP",
       "TIMESTAMP"},
      {"timestamp dialect 1", {1}, [](TObjs&, TFldData& f) { Catalog(f, 35); }, "DATE", "DATE"},
      {"time code in dialect 1", {1}, [](TObjs&, TFldData& f) { Catalog(f, 13); }, "DATE", "DATE"},
      {"varchar",
       {},
       [](TObjs&, TFldData& f) { Catalog(f, 37, 40); },
       "VARCHAR(40)",
       "VARCHAR(40)"},
      {"cstring", {}, [](TObjs&, TFldData& f) { Catalog(f, 40, 8); }, "CSTRING(8)", "CSTRING(8)"},
      {"blob", {}, [](TObjs&, TFldData& f) { Catalog(f, 261); }, "BLOB", "BLOB"},
      {"unknown raw type",
       {},
       [](TObjs&, TFldData& f) { Catalog(f, 99); },
       "? DataType",
       "? DataType"},
      {"varchar(max)",
       {},
       [](TObjs&, TFldData& f) { Catalog(f, 37, -1); },
       "VARCHAR(MAX)",
       "VARCHAR(MAX)"},
      {"numeric on smallint",
       {},
       [](TObjs&, TFldData& f) {
         // Numeric and decimal rows keep the stored integer type in BaseType, and the text shows
         // precision then scale: 4 and 2 give NUMERIC(4,2).
         Catalog(f, 7);
         f.TypeCode = FldType::Numeric;
         f.BaseType = FldType::SmallInt;
         f.Precision = 4;
         f.Scale = 2;
       },
       "NUMERIC(4,2)",
       "NUMERIC(4,2)"},
      {"decimal on integer",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         f.TypeCode = FldType::Decimal;
         f.BaseType = FldType::Integer;
         f.Precision = 9;
         f.Scale = 3;
       },
       "DECIMAL(9,3)",
       "DECIMAL(9,3)"},
      {"numeric on bigint",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 16);
         f.TypeCode = FldType::Numeric;
         f.BaseType = FldType::BigInt;
         f.Precision = 18;
         f.Scale = 4;
       },
       "NUMERIC(18,4)",
       "NUMERIC(18,4)"},
      {"decimal without scale",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         f.TypeCode = FldType::Decimal;
         f.BaseType = FldType::Integer;
         // Scale is left at zero, so only the precision is printed: DECIMAL(9).
         f.Precision = 9;
       },
       "DECIMAL(9)",
       "DECIMAL(9)"},
      {"dialect-1 double with scale",
       {1},
       [](TObjs&, TFldData& f) {
         // In dialect 1, a raw double marked Numeric in both TypeCode and BaseType renders as
         // NUMERIC(15,2).
         Catalog(f, 27);
         f.TypeCode = FldType::Numeric;
         f.BaseType = FldType::Numeric;
         f.Precision = 15;
         f.Scale = 2;
       },
       "NUMERIC(15,2)",
       "NUMERIC(15,2)"},
      {"numeric without precision",
       {},
       [](TObjs&, TFldData& f) {
         // There is no Catalog call, so Precision stays zero and NUMERIC is written bare despite
         // the scale of 2.
         f.TypeCode = FldType::Numeric;
         f.Scale = 2;
       },
       "NUMERIC",
       "NUMERIC"},
      {"character set of the database suppressed",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 20);
         // The database's own WIN1252 set is left out, and so is a collation named like the set.
         f.SetCharSetInfo(53, "WIN1252", "WIN1252", 0);
       },
       "VARCHAR(20)",
       "VARCHAR(20)"},
      {"other character set, collation equal to it dropped",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 20);
         // A character set other than the database's appears only in the definition, not in the
         // type text; the collation equal to the set name is still dropped.
         f.SetCharSetInfo(4, "UTF8", "UTF8", 0);
       },
       "VARCHAR(20)",
       "VARCHAR(20) CHARACTER SET UTF8"},
      {"character set and collation around the constraints",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 14, 5);
         // The order is type, CHARACTER SET, DEFAULT, NOT NULL, and COLLATE last.
         f.SetCharSetInfo(4, "UTF8", "UNICODE_CI", 3);
         f.Nullable = false;
         f.DefaultSource = "'A'";
       },
       "CHAR(5)",
       "CHAR(5) CHARACTER SET UTF8 DEFAULT 'A' NOT NULL COLLATE UNICODE_CI"},
      {"collation on the database character set",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 20);
         // On the database's own set, only the collation is written.
         f.SetCharSetInfo(53, "WIN1252", "PXW_INTL", 1);
       },
       "VARCHAR(20)",
       "VARCHAR(20) COLLATE PXW_INTL"},
      {"NONE cleared when the database has no character set",
       {3, ""},
       [](TObjs&, TFldData& f) {
         // Env {3, ""} gives the database no character set, and NONE on the field is then omitted.
         Catalog(f, 37, 20);
         f.SetCharSetInfo(0, "NONE", "NONE", 0);
       },
       "VARCHAR(20)",
       "VARCHAR(20)"},
      {"character clauses only with the option",
       {3, "WIN1252", false},
       [](TObjs&, TFldData& f) {
         // With FldCharsets false, both the character-set and the collation clauses are
         // suppressed.
         Catalog(f, 37, 20);
         f.SetCharSetInfo(4, "UTF8", "UNICODE_CI", 3);
       },
       "VARCHAR(20)",
       "VARCHAR(20)"},
      {"numeric type keeps no collation",
       {},
       [](TObjs&, TFldData& f) {
         // Character-set info on a non-text type is ignored entirely.
         Catalog(f, 8);
         f.SetCharSetInfo(4, "UTF8", "UNICODE_CI", 3);
       },
       "INTEGER",
       "INTEGER"},
      {"text blob with segment size and character set",
       {},
       [](TObjs&, TFldData& f) {
         // For a text blob, the sub-type and segment size belong to the type text, while the
         // character set goes only into the definition.
         Catalog(f, 261);
         f.SubType = 1;
         f.SegmentLength = 80;
         f.SetCharSetInfo(4, "UTF8", "UTF8", 0);
       },
       "BLOB SUB_TYPE 1 SEGMENT SIZE 80",
       "BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8"},
      {"binary blob with segment size",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 261);
         f.SegmentLength = 4096;
       },
       "BLOB SEGMENT SIZE 4096",
       "BLOB SEGMENT SIZE 4096"},
      {"blob argument of an external function has no segment size",
       {},
       [](TObjs& o, TFldData& f) {
         // An owner of kind ExtFunction removes the segment size, while SUB_TYPE stays.
         static TDbObj udf(nullptr);
         udf.Kind = ObjKind::ExtFunction;
         (void)o;
         Catalog(f, 261);
         f.SubType = 1;
         f.SegmentLength = 80;
         f.OwnerObject = &udf;
       },
       "BLOB SUB_TYPE 1",
       "BLOB SUB_TYPE 1"},
      {"char array",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 14, 10);
         // Array bounds follow the type inside brackets as lower:upper pairs.
         f.Dimensions = {{1, 5}};
       },
       "CHAR(10) [1:5]",
       "CHAR(10) [1:5]"},
      {"numeric array with two dimensions",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         f.TypeCode = FldType::Numeric;
         f.BaseType = FldType::Integer;
         f.Precision = 9;
         f.Scale = 2;
         // Two dimensions are separated by a comma and a space, and the negative lower bound -1 is
         // kept as given.
         f.Dimensions = {{0, 3}, {-1, 2}};
       },
       "NUMERIC(9,2) [0:3, -1:2]",
       "NUMERIC(9,2) [0:3, -1:2]"},
      {"computed column drops its character set",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 30);
         // A non-empty BodySQL replaces the type with COMPUTED BY and the expression, and the
         // character set is dropped.
         f.BodySQL = "(NOME || ' ' || SOBRENOME)";
         f.SetCharSetInfo(4, "UTF8", "UNICODE_CI", 3);
       },
       "COMPUTED BY (NOME || ' ' || SOBRENOME)",
       "COMPUTED BY (NOME || ' ' || SOBRENOME)"},
      {"domain-typed column inherits the domain default",
       {},
       [](TObjs& o, TFldData& f) {
         // D_NOME is added to the row's own collection before the field refers to it. The column's
         // default 'X' equals the domain's, so the definition is only the name, and the
         // character-set info adds nothing.
         Side(o).Domain("D_NOME", {"", FldType::VarChar, 40, 0, 0, true, "'X'"});
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "D_NOME";
         f.DefaultSource = "'X'";
         f.SetCharSetInfo(4, "UTF8", "UTF8", 0);
       },
       "D_NOME",
       "D_NOME"},
      {"domain-typed column with its own default and NOT NULL",
       {},
       [](TObjs& o, TFldData& f) {
         Side(o).Domain("D_NOME", {"", FldType::VarChar, 40, 0, 0, true, "'X'"});
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "D_NOME";
         // A default that differs from the domain's, and NOT NULL on a nullable domain, are both
         // written after the domain name.
         f.DefaultSource = "'Y'";
         f.Nullable = false;
       },
       "D_NOME",
       "D_NOME DEFAULT 'Y' NOT NULL"},
      {"missing domain: quoted name and the full default",
       {},
       [](TObjs&, TFldData& f) {
         // With no such domain in the collection, the lower-case name is quoted and the default 0
         // is written in full.
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "d_valor";
         f.DefaultSource = "0";
       },
       "\"d_valor\"",
       "\"d_valor\" DEFAULT 0"},
      {"dialect-1 default in double quotes",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 3);
         // A double-quoted default is rewritten with single quotes and its inner quote doubled, so
         // "it's" becomes 'it''s'.
         f.DefaultSource = "\"it's\"";
       },
       "VARCHAR(3)",
       "VARCHAR(3) DEFAULT 'it''s'"},
      {"default of one double quote",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 37, 3);
         // A lone double quote yields the empty literal ''.
         f.DefaultSource = "\"";
       },
       "VARCHAR(3)",
       "VARCHAR(3) DEFAULT ''"},
      {"check condition follows CHECK directly",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         // CHECK comes after DEFAULT and NOT NULL, with the condition's parenthesis right against
         // the keyword.
         f.CheckSource = "(VALUE > 0)";
         f.DefaultSource = "1";
         f.Nullable = false;
       },
       "INTEGER",
       "INTEGER DEFAULT 1 NOT NULL CHECK(VALUE > 0)"},
      {"procedure parameter default",
       {},
       [](TObjs&, TFldData& f) {
         // With a procedure as owner, the default is written as = 0 instead of DEFAULT 0.
         static TDbObj proc(nullptr);
         proc.Kind = ObjKind::Procedure;
         Catalog(f, 8);
         f.DefaultSource = "0";
         f.OwnerObject = &proc;
       },
       "INTEGER",
       "INTEGER = 0"},
      {"function argument passing",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         // The passing clauses follow the type, BY DESCRIPTOR before BY VALUE.
         f.ByDescriptor = true;
         f.ByValue = true;
       },
       "INTEGER",
       "INTEGER BY DESCRIPTOR BY VALUE"},
      {"function result by parameter",
       {},
       [](TObjs&, TFldData& f) {
         Catalog(f, 8);
         // A non-zero ReturnsParam replaces the type with PARAMETER 2, and the NOT NULL is not
         // written.
         f.ReturnsParam = 2;
         f.Nullable = false;
       },
       "PARAMETER 2",
       "PARAMETER 2"},
  };
}

}  // namespace

// Each row gets a new TObjs set to InterBase with the row's dialect, database character set and
// comparison flag, all applied before Setup runs.
TEST(FieldTypeRendering, CatalogInputsRenderExactTexts) {
  for (const TypeCase& c : Cases()) {
    SCOPED_TRACE(c.Label);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    objs.IBServerOptions.SQLDialect = c.Settings.Dialect;
    objs.IBServerOptions.SetDBCharSet(c.Settings.DBCharSet);
    objs.IBServerOptions.IBCompareOptions.FldCharsetCompare = c.Settings.FldCharsets;
    TFldData f(&objs);
    c.Setup(objs, f);
    EXPECT_EQ(f.GetTypeText(), c.TypeText);
    EXPECT_EQ(f.GetDefinitionText(), c.Definition);
    EXPECT_EQ(f.GetCreateSQL(), c.Definition) << "a nameless field renders its definition";
  }
}

// The samples span the name table. Codes 0 and 87 both give the placeholder "? DataType".
TEST(FieldTypeRendering, EveryTableEntryKeepsItsName) {
  const std::vector<std::pair<int, std::string>> samples = {
      {0, "? DataType"}, {5, "FLOAT4"},   {20, "TIME"},      {21, "TIMESTAMP"},
      {23, "Geometry"},  {48, "QUAD"},    {62, "ENUM"},      {76, "INTERVAL YEAR TO MONTH"},
      {85, "OID"},       {86, "BOOLEAN"}, {87, "? DataType"}};
  for (const auto& [code, name] : samples) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FldTypeName(code), name);
  }
}

// Lower-case table and column names are double-quoted in the column's create, add and drop texts.
// The upper-case ID is written bare, and a column given only its name renders as INTEGER.
TEST(FieldTypeRendering, ColumnStatementsQuoteNames) {
  Pair p;
  TTblData* t = p.M.Table("clientes", {{"nome", FldType::VarChar, 10}, {"ID"}});
  TFldData* nome = t->Column(0);
  EXPECT_EQ(nome->GetCreateSQL(), "\"nome\" VARCHAR(10)");
  EXPECT_EQ(nome->GetRecreateSQL(), "ALTER TABLE \"clientes\" ADD \"nome\" VARCHAR(10)");
  EXPECT_EQ(nome->GetDropSQL(), "ALTER TABLE \"clientes\" DROP \"nome\"");
  EXPECT_EQ(t->Column(1)->GetCreateSQL(), "ID INTEGER");
}

// CopyFrom carries the name, type, precision, scale, nullability, character set and description,
// and turns the double-quoted default "0" into '0'. BaseType stays zero, and Dimensions,
// RelationName and OwnerObject stay empty.
TEST(FieldCopy, CopiesTheDefinitionButNotArrayOrOwner) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TDbObj owner(&objs);
  TFldData src(&objs);
  src.Name = "VALOR";
  src.TypeCode = FldType::Numeric;
  src.BaseType = FldType::Integer;
  src.Precision = 9;
  src.Scale = 2;
  src.Nullable = false;
  src.DefaultSource = "\"0\"";
  src.CharSet = "UTF8";
  src.Description = "valor";
  src.Dimensions = {{1, 3}};
  src.RelationName = "T";
  src.OwnerObject = &owner;

  TFldData dst(&objs);
  dst.CopyFrom(src);
  EXPECT_EQ(dst.Name, "VALOR");
  EXPECT_EQ(dst.TypeCode, FldType::Numeric);
  EXPECT_EQ(dst.Precision, 9);
  EXPECT_EQ(dst.Scale, 2);
  EXPECT_FALSE(dst.Nullable);
  EXPECT_EQ(dst.DefaultSource, "'0'") << "the default is copied as written in DDL";
  EXPECT_EQ(dst.CharSet, "UTF8");
  EXPECT_EQ(dst.Description, "valor");
  EXPECT_EQ(dst.BaseType, 0);
  EXPECT_TRUE(dst.Dimensions.empty());
  EXPECT_TRUE(dst.RelationName.empty());
  EXPECT_EQ(dst.OwnerObject, nullptr);
}

// Two empty lists match. A dimension missing on one side, or a different lower bound such as 0
// against 1, makes them differ.
TEST(FieldCopy, SameDimensionsComparesBoundsPairByPair) {
  TFldData a(nullptr), b(nullptr);
  EXPECT_TRUE(TFldData::SameDimensions(a, b));
  a.Dimensions = {{1, 5}};
  EXPECT_FALSE(TFldData::SameDimensions(a, b));
  b.Dimensions = {{1, 5}};
  EXPECT_TRUE(TFldData::SameDimensions(a, b));
  b.Dimensions = {{0, 5}};
  EXPECT_FALSE(TFldData::SameDimensions(a, b));
}
