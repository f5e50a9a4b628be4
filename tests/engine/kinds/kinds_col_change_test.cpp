/*
 * Table-driven tests of AlterFields, which compares a master column with the same-named column of
 * a target table and records the DDL, catalog updates or explanatory comments needed to turn the
 * target column into the master one. Each case builds a Pair with one table on each side, lets an
 * optional hook adjust columns or add domains, calls Prepare to pair the objects, then runs
 * AlterFields and compares the recorded statement texts in order. Further tests check statement
 * metadata, identifier quoting, description-only changes, dependents handled around a widening,
 * the CompareTypes ordering, and the NotDone marking of refused changes. Tests that pair tables
 * keep the order tables, adjustments, Prepare, AlterFields, because pairing must see the final
 * attributes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/kinds/column_change.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_tbl_fixture.h"

using namespace kinds1_test;

namespace {

// Shared WHERE tail of the catalog UPDATEs on RDB$FIELDS: it picks the field source of column C in
// table T through RDB$RELATION_FIELDS, so the update rewrites the row behind the column rather
// than the column row. The leading CRLF is part of the expected text, and the string is appended
// straight after the SET list.
const std::string W =
    "\r\n  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS"
    "\r\n  WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T')";

// One row of the table: Master is the wanted column, Target the existing one. Allow is the first
// SetOptions flag; with it, narrowing changes such as VARCHAR(40) to VARCHAR(20) become direct
// catalog updates instead of being left as comments. Charsets is the second flag; character set
// and collation differences are acted on only when it is set.
struct ChangeCase {
  const char* Label;
  Col Master;
  Col Target;
  bool Allow = false;
  bool Charsets = false;
  // Firebird 2.x unless a case overrides it; the InterBase 5.x and Firebird 1.5 cases show the
  // same difference turning into different statements.
  TIBSQLServerVersionType Version = st_FireBird_2x;
  // Further attributes and the domains both sides need (runs before pairing).
  std::function<void(Pair&, TFldData& MC, TFldData& TC)> Extra;
  // An empty list means AlterFields must record nothing at all for the case.
  std::vector<std::string> Expected;  // every statement, comments included, in order
};

// Every case names its column C inside table T, which is why W and the expected texts hard-code
// 'C' and 'T'.
Col C(int Type, int Length = 0) {
  return Col("C", Type, Length);
}

std::vector<ChangeCase> Cases() {
  std::vector<ChangeCase> v;
  // A widening on Firebird 2.x is a plain ALTER COLUMN TYPE; the next case gives the same text
  // with Allow set, showing the flag does not affect widenings.
  v.push_back({"widening VARCHAR(20) to VARCHAR(40)",
               C(FldType::VarChar, 40),
               C(FldType::VarChar, 20),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(40)"}});
  v.push_back({"widening with conversion allowed",
               C(FldType::VarChar, 40),
               C(FldType::VarChar, 20),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(40)"}});
  // Shortening with Allow rewrites RDB$FIELDS directly: both FIELD_LENGTH and CHARACTER_LENGTH
  // become 20, and FIELD_TYPE gets 37, the same code every VARCHAR master in this table is written
  // with.
  v.push_back({"shortening VARCHAR(40) to VARCHAR(20), conversion allowed",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 40),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=20,RDB$CHARACTER_LENGTH=20,\r\n"
                " RDB$FIELD_TYPE=37" +
                W}});
  // Without Allow the shortening is kept only as a comment wrapping the ALTER that would have run;
  // RefusedChangesAreMarkedNotDone checks that such a comment is flagged NotDone.
  v.push_back({"shortening refused: a comment, no statement",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 40),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"/* String-length truncation not supported:\r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20) */"}});
  // A change of kind from CHAR(10) combined with a shortening to 5 still takes the catalog path,
  // and FIELD_TYPE is switched to the VARCHAR code.
  v.push_back({"CHAR(10) to a shorter VARCHAR, conversion allowed",
               C(FldType::VarChar, 5),
               C(FldType::Char, 10),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=5,RDB$CHARACTER_LENGTH=5,\r\n"
                " RDB$FIELD_TYPE=37" +
                W}});
  // Integer narrowing writes length 2 and type 7 with no CHARACTER_LENGTH, which these texts set
  // only for string targets.
  v.push_back({"INTEGER to SMALLINT, conversion allowed",
               C(FldType::SmallInt),
               C(FldType::Integer),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7" + W}});
  // Unlike a refused string shortening, a refused integer narrowing leaves no comment behind.
  v.push_back({"INTEGER to SMALLINT refused silently",
               C(FldType::SmallInt),
               C(FldType::Integer),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {}});
  // BIGINT to INTEGER yields nothing whether Allow is set here or cleared in the next case.
  v.push_back({"BIGINT to INTEGER has no conversion row",
               C(FldType::Integer),
               C(FldType::BigInt),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {}});
  v.push_back({"BIGINT to INTEGER without conversion",
               C(FldType::Integer),
               C(FldType::BigInt),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {}});
  // Widening between integer types needs no option and uses plain ALTER.
  v.push_back({"SMALLINT widened to INTEGER",
               C(FldType::Integer),
               C(FldType::SmallInt),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C TYPE INTEGER"}});
  // INTEGER to VARCHAR(20) is left to the server's ALTER COLUMN TYPE without Allow.
  v.push_back({"INTEGER to VARCHAR by the server",
               C(FldType::VarChar, 20),
               C(FldType::Integer),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)"}});
  v.push_back({"FLOAT widened to DOUBLE PRECISION",
               C(FldType::DoublePrecision),
               C(FldType::Float),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C TYPE DOUBLE PRECISION"}});
  // DOUBLE PRECISION to FLOAT with Allow emits a heading comment first, then a catalog update
  // setting length 4.
  v.push_back({"DOUBLE PRECISION to FLOAT, conversion allowed",
               C(FldType::Float),
               C(FldType::DoublePrecision),
               true,
               false,
               st_FireBird_2x,
               nullptr,
               {"/* Alter Field (Double Precision -> Float)... */",
                "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + W}});
  // FLOAT to TIMESTAMP goes through the catalog even with Allow cleared; the text spaces its '='
  // signs and so does not reuse W.
  v.push_back({"FLOAT to TIMESTAMP always by the catalog",
               C(FldType::TimeStamp),
               C(FldType::Float),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"UPDATE RDB$FIELDS SET RDB$FIELD_TYPE = 35\r\n"
                "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
                "  WHERE RDB$FIELD_NAME = 'C' AND RDB$RELATION_NAME = 'T')"}});
  // The hook sets the target's SubType to 1 before pairing; the refusal comment appears both with
  // Allow set here and cleared in the next case.
  v.push_back({"BLOB to VARCHAR refused with a comment",
               C(FldType::VarChar, 100),
               C(FldType::Blob),
               true,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData&, TFldData& tc) { tc.SubType = 1; },
               {"/* BLOB-datatype conversion not supported:\r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(100) */"}});
  v.push_back({"BLOB to VARCHAR refused without conversion",
               C(FldType::VarChar, 100),
               C(FldType::Blob),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData&, TFldData& tc) { tc.SubType = 1; },
               {"/* BLOB-datatype conversion not supported:\r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(100) */"}});
  // Both columns are NUMERIC with scale 2; the hook sets their base types to BIGINT and INTEGER,
  // and the change from precision 9 to 18 is then written as a plain ALTER.
  v.push_back({"NUMERIC(9,2) on INTEGER widened to NUMERIC(18,2)",
               Col("C", FldType::Numeric, 0, 18, 2),
               Col("C", FldType::Numeric, 0, 9, 2),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.BaseType = FldType::BigInt;
                 tc.BaseType = FldType::Integer;
               },
               {"ALTER TABLE T ALTER COLUMN C TYPE NUMERIC(18,2)"}});
  // On an InterBase 5.x target even a widening is written as a catalog update, here with length
  // 40.
  v.push_back({"old server widens by the catalog",
               C(FldType::VarChar, 40),
               C(FldType::VarChar, 20),
               false,
               false,
               st_InterBase_5x,
               nullptr,
               {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40,RDB$CHARACTER_LENGTH=40,\r\n"
                " RDB$FIELD_TYPE=37" +
                W}});
  // The sixth Col argument is false on the NOT NULL side; adding NOT NULL sets RDB$NULL_FLAG to 1
  // and removing it (next case) sets it to NULL, each between a heading comment and a trailing
  // empty statement.
  v.push_back({"NOT NULL added",
               Col("C", FldType::Integer, 0, 0, 0, false),
               C(FldType::Integer),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"/* Alter Field (Null / Not Null)... */",
                "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='C' AND "
                "RDB$RELATION_NAME='T'",
                ""}});
  v.push_back({"NOT NULL removed",
               C(FldType::Integer),
               Col("C", FldType::Integer, 0, 0, 0, false),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"/* Alter Field (Null / Not Null)... */",
                "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='C' AND "
                "RDB$RELATION_NAME='T'",
                ""}});
  // On Firebird 2.x the master default text is applied with SET DEFAULT; a master without a
  // default yields DROP DEFAULT in the next case.
  v.push_back({"default changed",
               Col("C", FldType::Integer, 0, 0, 0, true, "1"),
               Col("C", FldType::Integer, 0, 0, 0, true, "0"),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C SET DEFAULT 1"}});
  v.push_back({"default removed",
               C(FldType::Integer),
               Col("C", FldType::Integer, 0, 0, 0, true, "0"),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"ALTER TABLE T ALTER COLUMN C DROP DEFAULT"}});
  // On Firebird 1.5 the default is copied through the scratch domain IBCXXX: create it with the
  // new default, copy its DEFAULT_SOURCE and DEFAULT_VALUE into the column's RDB$RELATION_FIELDS
  // row, drop it, then clear the default on the column's field source. The domain must exist when
  // the second statement reads it.
  v.push_back({"default changed on another server: scratch domain",
               Col("C", FldType::VarChar, 5, 0, 0, true, "'B'"),
               Col("C", FldType::VarChar, 5, 0, 0, true, "'A'"),
               false,
               false,
               st_FireBird_15,
               nullptr,
               {"CREATE DOMAIN IBCXXX VARCHAR(5) DEFAULT 'B'",
                "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
                "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
                "RDB$DEFAULT_VALUE=\r\n"
                "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
                "WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'",
                "DROP DOMAIN IBCXXX",
                "UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\r\n"
                "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =\r\n"
                "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
                "WHERE RDB$FIELD_NAME = 'C' AND RDB$RELATION_NAME = 'T')"}});
  // With Charsets set, the character set id is looked up by name in Rdb$Character_Sets and written
  // to the column's field source.
  v.push_back({"character set changed",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               true,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.CharSet = "ISO8859_1";
                 tc.CharSet = "UTF8";
               },
               {"UPDATE RDB$FIELDS SET RDB$Character_Set_ID =\r\n"
                "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C\r\n"
                "where C.Rdb$Character_Set_Name='ISO8859_1')" +
                W}});
  // A master with no CharSet writes NULL; the WHERE here names the relation before the field and
  // so differs from W.
  v.push_back({"character set back to the database default",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               true,
               st_FireBird_2x,
               [](Pair&, TFldData&, TFldData& tc) { tc.CharSet = "UTF8"; },
               {"UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL\r\n"
                "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
                "  WHERE RDB$RELATION_NAME='T' and RDB$FIELD_NAME='C')"}});
  // Same difference as the first charset case, but with Charsets cleared nothing is recorded.
  v.push_back({"character set ignored without the option",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.CharSet = "ISO8859_1";
                 tc.CharSet = "UTF8";
               },
               {}});
  // Collation is written to the per-column RDB$RELATION_FIELDS row, not to RDB$FIELDS as the
  // character set is.
  v.push_back({"collation added",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               true,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData&) { mc.Collation = "PT_BR"; },
               {"UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =\r\n"
                "(Select C.Rdb$Collation_ID from Rdb$Collations C\r\n"
                "where C.Rdb$Collation_Name='PT_BR')\r\n"
                "  WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'"}});
  // A master with no collation sets RDB$Collation_ID to Null on the column row.
  v.push_back({"collation removed",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               true,
               st_FireBird_2x,
               [](Pair&, TFldData&, TFldData& tc) { tc.Collation = "PT_BR"; },
               {"UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null\r\n"
                "  WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'"}});
  v.push_back({"collation ignored without the option",
               C(FldType::VarChar, 20),
               C(FldType::VarChar, 20),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData&) { mc.Collation = "PT_BR"; },
               {}});
  // BLOB sub-type and segment size differences give the refusal comment for the full BLOB type
  // followed by one catalog update for each attribute, sub-type first.
  v.push_back({"BLOB sub-type and segment size",
               C(FldType::Blob),
               C(FldType::Blob),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.SubType = 1;
                 mc.SegmentLength = 80;
                 tc.SegmentLength = 4096;
               },
               {"/* BLOB-datatype conversion not supported:\r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 80 */",
                "UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1" + W,
                "UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = 80" + W}});
  // The ninth Col argument is the computed expression; a changed expression drops the column and
  // adds it back with the master expression, between a heading and a trailing empty statement.
  v.push_back({"computed expression changed",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "", "(A * 3)"),
               Col("C", FldType::Integer, 0, 0, 0, true, "", "", "(A * 2)"),
               false,
               false,
               st_FireBird_2x,
               nullptr,
               {"/* Alter Field (Computed)... */", "ALTER TABLE T DROP C",
                "ALTER TABLE T ADD C COMPUTED BY (A * 3)", ""}});
  // Dimensions are (lower, upper) pairs; only the first differs (upper 5 to 10), so one update is
  // written, addressed as rdb$dimension = 0, meaning dimensions are counted from zero; the equal
  // second pair yields nothing.
  v.push_back({"array bounds changed, conversion allowed",
               C(FldType::Integer),
               C(FldType::Integer),
               true,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.Dimensions = {{1, 10}, {0, 2}};
                 tc.Dimensions = {{1, 5}, {0, 2}};
               },
               {"update rdb$field_dimensions set rdb$lower_bound = 1, rdb$upper_bound = 10\r\n"
                "where rdb$field_name = (select rdb$field_source from rdb$relation_fields\r\n"
                "where rdb$relation_name = 'T' and rdb$field_name = 'C')\r\n"
                "and rdb$dimension = 0"}});
  // Without Allow the bound change is left as a comment showing the whole array type INTEGER
  // [1:10].
  v.push_back({"array bounds changed, conversion refused",
               C(FldType::Integer),
               C(FldType::Integer),
               false,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.Dimensions = {{1, 10}};
                 tc.Dimensions = {{1, 5}};
               },
               {"/* Array conversion not supported:\r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE INTEGER [1:10] */"}});
  // A different number of dimensions is only commented, even with Allow set.
  v.push_back({"array dimension count changed",
               C(FldType::Integer),
               C(FldType::Integer),
               true,
               false,
               st_FireBird_2x,
               [](Pair&, TFldData& mc, TFldData& tc) {
                 mc.Dimensions = {{1, 10}, {1, 2}};
                 tc.Dimensions = {{1, 10}};
               },
               {"/* Array conversion - not supported: T(C) */"}});
  // The eighth Col argument names a domain; the hook defines D_X on the master as SMALLINT,
  // narrower than the target INTEGER, and with Allow the column's field source is repointed to
  // D_X.
  v.push_back({"plain column joins a narrower domain, conversion allowed",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_X"),
               C(FldType::Integer),
               true,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) { p.M.Domain("D_X", Col("", FldType::SmallInt)); },
               {"Update rdb$Relation_Fields set Rdb$Field_Source = 'D_X'\r\n"
                "WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'"}});
  // Same narrowing without Allow is left as a comment showing ALTER ... TYPE D_X.
  v.push_back({"plain column joins a narrower domain, refused",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_X"),
               C(FldType::Integer),
               false,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) { p.M.Domain("D_X", Col("", FldType::SmallInt)); },
               {"/* DataType conversion not supported: \r\n"
                "ALTER TABLE T ALTER COLUMN C TYPE D_X */"}});
  // When the domain type equals the column type, a plain ALTER to the domain is enough.
  v.push_back({"plain column joins an equal domain",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_X"),
               C(FldType::Integer),
               true,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) { p.M.Domain("D_X", Col("", FldType::Integer)); },
               {"ALTER TABLE T ALTER COLUMN C TYPE D_X"}});
  // The target column sits in D_OLD, a BIGINT domain, and the master wants a plain INTEGER: with
  // Allow, a scratch column IBCTEMP INTEGER is added, C's field source is set to IBCTEMP's, and
  // IBCTEMP is dropped.
  v.push_back({"column leaves a wider domain: scratch column IBCTEMP",
               C(FldType::Integer),
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_OLD"),
               true,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) { p.T.Domain("D_OLD", Col("", FldType::BigInt)); },
               {"Alter Table T ADD IBCTEMP INTEGER",
                "Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n"
                "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\n"
                "where R.Rdb$Relation_Name = 'T' and R.Rdb$Field_Name='IBCTEMP')\r\n"
                "WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'",
                "Alter Table T DROP IBCTEMP"}});
  // Leaving an equal-typed domain is a plain ALTER to the base type.
  v.push_back(
      {"column leaves an equal domain",
       C(FldType::Integer),
       Col("C", FldType::Integer, 0, 0, 0, true, "", "D_OLD"),
       true,
       false,
       st_FireBird_2x,
       [](Pair& p, TFldData&, TFldData&) { p.T.Domain("D_OLD", Col("", FldType::Integer)); },
       {"ALTER TABLE T ALTER COLUMN C TYPE INTEGER"}});
  // Moving between two INTEGER domains is an ALTER to the new domain without Allow, and a direct
  // RDB$FIELD_SOURCE update with Allow in the next case.
  v.push_back({"domain swap by ALTER TYPE",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_B"),
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_A"),
               false,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) {
                 p.M.Domain("D_B", Col("", FldType::Integer));
                 p.T.Domain("D_A", Col("", FldType::Integer));
               },
               {"ALTER TABLE T ALTER COLUMN C TYPE D_B"}});
  v.push_back({"domain swap by the catalog",
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_B"),
               Col("C", FldType::Integer, 0, 0, 0, true, "", "D_A"),
               true,
               false,
               st_FireBird_2x,
               [](Pair& p, TFldData&, TFldData&) {
                 p.M.Domain("D_B", Col("", FldType::Integer));
                 p.T.Domain("D_A", Col("", FldType::Integer));
               },
               {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='D_B' WHERE RDB$FIELD_NAME='C' "
                "AND RDB$RELATION_NAME='T'"}});
  return v;
}

}  // namespace

// A fresh Pair per case keeps cases independent; Version and options are set before the tables,
// and SCOPED_TRACE adds the label to any failure.
TEST(ColumnChange, DecisionsOnMasterTargetPairs) {
  for (const ChangeCase& c : Cases()) {
    SCOPED_TRACE(c.Label);
    Pair p;
    p.Version = c.Version;
    p.SetOptions(c.Allow, c.Charsets);
    TTblData* mt = p.M.Table("T", {c.Master});
    TTblData* tt = p.T.Table("T", {c.Target});
    // The hook gets the Pair so it can add domains to either side, and column 0 of each table,
    // both before Prepare pairs them.
    if (c.Extra) c.Extra(p, *mt->Column(0), *tt->Column(0));
    p.Prepare();
    AlterFields(p.Ctx());
    EXPECT_EQ(p.Texts(), c.Expected);
  }
}

// A single widening yields exactly one statement tagged as an ALTER of a column, with the table as
// ParentName and the column as ObjName.
TEST(ColumnChange, StatementsAreColumnAlters) {
  Pair p;
  p.M.Table("CLIENTES", {{"NOME", FldType::VarChar, 40}});
  p.T.Table("CLIENTES", {{"NOME", FldType::VarChar, 20}});
  p.Prepare();
  AlterFields(p.Ctx());
  ASSERT_EQ(p.Exec.Count(), 1);
  const TStatement& s = p.At(0);
  EXPECT_EQ(s.StmtKind, skStatement);
  EXPECT_EQ(s.Action, saAlter);
  EXPECT_EQ(s.ObjType, otColumn);
  EXPECT_EQ(s.ParentName, "CLIENTES");
  EXPECT_EQ(s.ObjName, "NOME");
}

// Mixed-case names: with Allow, the catalog update carries them as plain literals 'Obs' and
// 'Pedidos'; the refused rerun shows them as double-quoted identifiers.
TEST(ColumnChange, QuotedNamesInStatementsAndLiterals) {
  Pair p;
  p.SetOptions(true, false);
  p.M.Table("Pedidos", {{"Obs", FldType::VarChar, 10}});
  p.T.Table("Pedidos", {{"Obs", FldType::VarChar, 30}});
  p.Prepare();
  AlterFields(p.Ctx());
  EXPECT_EQ(p.Ddl(), (std::vector<std::string>{
                         "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=10,RDB$CHARACTER_LENGTH=10,\r\n"
                         " RDB$FIELD_TYPE=37\r\n"
                         "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM "
                         "RDB$RELATION_FIELDS\r\n"
                         "  WHERE RDB$FIELD_NAME='Obs' AND RDB$RELATION_NAME='Pedidos')"}));
  // Clearing Exec leaves only the second run's output to compare; Prepare is not repeated before
  // rerunning AlterFields with Allow off.
  p.Exec.Clear();
  p.SetOptions(false, false);
  AlterFields(p.Ctx());
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{
                           "/* String-length truncation not supported:\r\n"
                           "ALTER TABLE \"Pedidos\" ALTER COLUMN \"Obs\" TYPE VARCHAR(10) */"}));
}

// Columns that differ only in Description produce one description statement carrying the new text
// and no ALTER.
TEST(ColumnChange, DescriptionOnlyGivesOneDescriptionStatement) {
  Pair p;
  TTblData* mt = p.M.Table("T", {{"C"}});
  p.T.Table("T", {{"C"}});
  mt->Column(0)->Description = "novo";
  p.Prepare();
  AlterFields(p.Ctx());
  ASSERT_EQ(p.Exec.Count(), 1);
  EXPECT_EQ(p.At(0).StmtKind, skDescription);
  EXPECT_EQ(p.At(0).Description, "novo");
}

// The column is widened while a procedure body, a view, an index, a constraint and a computed
// column use it: all of them are dealt with before the ALTER, and the computed column is added
// back because no later step would.
TEST(ColumnChange, WideningRemovesDependentsBeforeTheAlter) {
  // C is widened from 20 to 40; D is computed from C on both sides.
  Pair p;
  TTblData* mt = p.M.Table("T", {{"C", FldType::VarChar, 40},
                                 {"D", FldType::VarChar, 80, 0, 0, true, "", "", "(C || C)"}});
  TTblData* tt = p.T.Table("T", {{"C", FldType::VarChar, 20},
                                 {"D", FldType::VarChar, 80, 0, 0, true, "", "", "(C || C)"}});
  // The procedure and view exist only in the target; AddObject returns the stored object, cast
  // back to its own type.
  auto proc = std::make_unique<TPrcData>(&p.Target);
  proc->Name = "P_USA";
  proc->BodySQL = "BEGIN SELECT C FROM T INTO :X; END";
  TPrcData* tp = static_cast<TPrcData*>(p.Target.AddObject(std::move(proc)));
  auto view = std::make_unique<TViwData>(&p.Target);
  view->Name = "V_T";
  view->BodySQL = "SELECT C FROM T";
  TViwData* tv = static_cast<TViwData*>(p.Target.AddObject(std::move(view)));
  // The index and unique constraint exist on both sides so they pair by name.
  TIdxData* ti = p.T.Index("IX_T_C", "T", {"C"});
  p.M.Index("IX_T_C", "T", {"C"});
  TCtrData* tu = p.T.Constraint(CtrType::Unique, "UQ_T_C", "T", {"C"});
  p.M.Constraint(CtrType::Unique, "UQ_T_C", "T", {"C"});
  TFldData* tc = tt->Column(0);
  // Each dependent object is registered as using target column C, all with the same -1, -1, ""
  // arguments.
  AddDependency(&p.Target, tp, tc, -1, -1, "");
  AddDependency(&p.Target, tv, tc, -1, -1, "");
  AddDependency(&p.Target, ti, tc, -1, -1, "");
  AddDependency(&p.Target, tu, tc, -1, -1, "");
  AddDependency(&p.Target, tt->Column(1), tc, -1, -1, "");
  // The master also records D as using C.
  AddDependency(&p.Master, mt->Column(1), mt->Column(0), -1, -1, "");
  p.Prepare();

  AlterFields(p.Ctx());

  // Expected order: procedure body replaced by EXIT, index dropped, constraint dropped, D dropped,
  // view dropped, then the ALTER, then D added back; RECONNECT entries separate some steps.
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{
                           "/* Empty P_USA for drop T(C) */",
                           "ALTER PROCEDURE P_USA AS\r\n BEGIN EXIT; END", "RECONNECT",
                           "DROP INDEX IX_T_C", "RECONNECT", "ALTER TABLE T DROP CONSTRAINT UQ_T_C",
                           "/* Drop T(D) for drop T(C) */", "ALTER TABLE T DROP D", "DROP VIEW V_T",
                           "ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(40)",
                           "/* Create T(D) dropped with a changed column */",
                           "ALTER TABLE T ADD D COMPUTED BY (C || C)", ""}));
  // Afterwards the view is marked absent, the master index is marked absent so a later index step
  // creates it, the procedure holds its empty body, and the master table's PositionsChanged is
  // set.
  EXPECT_FALSE(tv->GetExists());
  EXPECT_FALSE(p.Master.FindIndex("IX_T_C")->GetExists()) << "re-created by the index step";
  EXPECT_EQ(tp->BodySQL, tp->GetEmptyBody());
  EXPECT_TRUE(mt->PositionsChanged);
}

// CompareTypes(x, y) gives 1 when x is wider than y, -1 when narrower, 0 when equal; integer
// against string and string against BLOB also give -1, while VARCHAR(30) against CHAR(10) and
// TIMESTAMP against DATE give 1.
TEST(ColumnChange, CompareTypesTable) {
  struct Row {
    Col X, Y;
    int Expected;
  };
  const std::vector<Row> rows = {
      {C(FldType::Integer), C(FldType::Integer), 0},
      {C(FldType::Integer), C(FldType::SmallInt), 1},
      {C(FldType::SmallInt), C(FldType::Integer), -1},
      {C(FldType::BigInt), C(FldType::Integer), 1},
      {C(FldType::Integer), C(FldType::BigInt), -1},
      {C(FldType::DoublePrecision), C(FldType::Float), 1},
      {C(FldType::Float), C(FldType::DoublePrecision), -1},
      {C(FldType::VarChar, 30), C(FldType::Char, 10), 1},
      {C(FldType::VarChar, 30), C(FldType::VarChar, 10), 1},
      {C(FldType::VarChar, 10), C(FldType::VarChar, 30), -1},
      {C(FldType::VarChar, 10), C(FldType::VarChar, 10), 0},
      {C(FldType::Integer), C(FldType::VarChar, 10), -1},
      {C(FldType::VarChar, 10), C(FldType::Blob), -1},
      {C(FldType::TimeStamp), C(FldType::Date), 1},
  };
  for (const Row& r : rows) {
    // Each pair is built from its Col with Apply on owner-less fields; the trace shows both types.
    TFldData x(nullptr), y(nullptr);
    Apply(x, r.X);
    Apply(y, r.Y);
    SCOPED_TRACE(x.GetTypeText() + " <- " + y.GetTypeText());
    EXPECT_EQ(CompareTypes(x, y), r.Expected);
  }
  // An extra dimension on a makes it -1 against the plain column; giving a a domain name that is
  // not defined makes it 1.
  TFldData a(nullptr), b(nullptr);
  Apply(a, C(FldType::Integer));
  Apply(b, C(FldType::Integer));
  a.Dimensions = {{1, 2}};
  EXPECT_EQ(CompareTypes(a, b), -1) << "different dimensions";
  Apply(a, Col("C", FldType::Integer, 0, 0, 0, true, "", "D_MISSING"));
  EXPECT_EQ(CompareTypes(a, b), 1) << "a missing domain";
}

namespace {

// A change left as a comment still counts: the statement is marked NotDone and names the column.
TEST(ColumnChange, RefusedChangesAreMarkedNotDone) {
  // Both cases run with Allow off so each change is refused.
  struct Case {
    const char* Label;
    Col Master, Target;
    std::string Text;
  };
  // NotDoneText gives the comment body without its markers and with the line break shown as one
  // space.
  const std::vector<Case> cases = {
      {"shortening without conversion", C(FldType::VarChar, 20), C(FldType::VarChar, 40),
       "String-length truncation not supported: ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)"},
      {"BLOB to string", C(FldType::VarChar, 20), C(FldType::Blob),
       "BLOB-datatype conversion not supported: ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Pair p;
    p.SetOptions(false, false);
    p.M.Table("T", {c.Master});
    p.T.Table("T", {c.Target});
    p.Prepare();
    AlterFields(p.Ctx());
    ASSERT_EQ(p.Exec.Count(), 1);
    const TStatement& s = p.At(0);
    EXPECT_TRUE(s.NotDone);
    EXPECT_EQ(s.StmtKind, skComment);
    EXPECT_EQ(s.ObjType, otColumn);
    EXPECT_EQ(s.ParentName, "T");
    EXPECT_EQ(s.ObjName, "C");
    EXPECT_EQ(NotDoneText(s), c.Text);
  }
}

}  // namespace
