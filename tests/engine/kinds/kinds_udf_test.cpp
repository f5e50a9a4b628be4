/*
 * Checks the SQL text built for external function declarations, and the statements that the
 * declare, alter and drop phases for functions emit when a master object set is compared with a
 * target set. Each test builds its TUdfData through addUdf from a compact UdfShape, so arguments,
 * return definition, entry point and module are set in one place. The phase tests use LinkedPair.
 * Objects and dependencies are added to Master and Target, Prepare runs before any phase, and the
 * emitted statements are then read back through Texts, Ddl or Statements. In the expected text,
 * clauses are joined by CRLF and a single quote inside a literal is doubled.
 */
#include <gtest/gtest.h>

#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {
// One argument or the return value. Length reaches the text only as the character length
// (CSTRING(255) in the cases). addUdf reads ByDescriptor for arguments only and ignores it on
// Result.
struct ArgSpec {
  int Type;
  int Length = 0;
  bool ByDescriptor = false;
};

// The cases fill this by position in field order: Name, Args, Result, ResultByValue, ReturnsParam,
// FreeIt, Entry, Module. A ReturnsParam of 0 yields RETURNS followed by the type, while 2 yields
// RETURNS PARAMETER 2, as the PAD case shows.
struct UdfShape {
  std::string Name;
  std::vector<ArgSpec> Args;
  ArgSpec Result;
  bool ResultByValue = false;
  int ReturnsParam = 0;
  bool FreeIt = false;
  std::string Entry = "IB_UDF_abs";
  std::string Module = "ib_udf";
};

// Adds each argument as an unnamed field in the given order, copies the return settings onto
// ReturnDef, and passes ownership to Objs. It returns the pointer that AddObject hands back, cast
// back to the function type.
TUdfData* addUdf(TObjs& Objs, const UdfShape& S) {
  auto f = std::make_unique<TUdfData>(&Objs);
  f->Name = S.Name;
  for (const ArgSpec& a : S.Args) {
    auto arg = MakeField(&Objs, "", a.Type, a.Length);
    arg->ByDescriptor = a.ByDescriptor;
    f->AddArgument(std::move(arg));
  }
  // TypeCode is a single byte, so the int type value is narrowed here.
  f->ReturnDef->TypeCode = static_cast<std::uint8_t>(S.Result.Type);
  f->ReturnDef->CharLength = S.Result.Length;
  f->ReturnDef->ByValue = S.ResultByValue;
  f->ReturnDef->ReturnsParam = S.ReturnsParam;
  f->FreeIt = S.FreeIt;
  f->EntryPoint = S.Entry;
  f->ModuleName = S.Module;
  return static_cast<TUdfData*>(Objs.AddObject(std::move(f)));
}

// One double precision argument and a double precision result by value, with the default entry
// point and module. Later tests copy it and change one field to make a target that differs.
const UdfShape kAbs{"ABS", {{FldType::DoublePrecision}}, {FldType::DoublePrecision}, true};
}  // namespace

// Each case varies one clause. With no arguments the argument line is left out (NOW). FreeIt
// appends FREE_IT, a BLOB argument by descriptor adds BY DESCRIPTOR, the lowercase name is
// double-quoted, and the entry point it's becomes 'it''s'.
TEST(ExternalFunctionTexts, DeclareShapes) {
  struct Case {
    UdfShape Shape;
    std::string Declare;
  };
  const Case cases[] = {
      {kAbs,
       "DECLARE EXTERNAL FUNCTION ABS\r\nDOUBLE PRECISION\r\nRETURNS DOUBLE PRECISION BY VALUE"
       "\r\nENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'"},
      {{"NOW", {}, {FldType::TimeStamp}, false, 0, false, "now", "mod"},
       "DECLARE EXTERNAL FUNCTION NOW\r\nRETURNS TIMESTAMP\r\nENTRY_POINT 'now' MODULE_NAME "
       "'mod'"},
      {{"SUBSTR",
        {{FldType::CString, 255}, {FldType::SmallInt}, {FldType::SmallInt}},
        {FldType::CString, 255},
        false,
        0,
        true,
        "IB_UDF_substr",
        "ib_udf"},
       "DECLARE EXTERNAL FUNCTION SUBSTR\r\nCSTRING(255), SMALLINT, SMALLINT\r\nRETURNS "
       "CSTRING(255) FREE_IT\r\nENTRY_POINT 'IB_UDF_substr' MODULE_NAME 'ib_udf'"},
      {{"PAD",
        {{FldType::CString, 10}, {FldType::CString, 10}},
        {FldType::CString, 10},
        false,
        2,
        false,
        "pad",
        "m"},
       "DECLARE EXTERNAL FUNCTION PAD\r\nCSTRING(10), CSTRING(10)\r\nRETURNS PARAMETER 2\r\n"
       "ENTRY_POINT 'pad' MODULE_NAME 'm'"},
      {{"BLEN", {{FldType::Blob, 0, true}}, {FldType::Integer}, true, 0, false, "blen", "m"},
       "DECLARE EXTERNAL FUNCTION BLEN\r\nBLOB BY DESCRIPTOR\r\nRETURNS INTEGER BY VALUE\r\n"
       "ENTRY_POINT 'blen' MODULE_NAME 'm'"},
      {{"f_low", {{FldType::Integer}}, {FldType::Integer}, true, 0, false, "it's", "m"},
       "DECLARE EXTERNAL FUNCTION \"f_low\"\r\nINTEGER\r\nRETURNS INTEGER BY VALUE\r\n"
       "ENTRY_POINT 'it''s' MODULE_NAME 'm'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shape.Name);
    // Each case gets its own object set, so the names from one case never meet those of another.
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    TUdfData* f = addUdf(objs, c.Shape);
    EXPECT_EQ(f->GetCreateSQL(), c.Declare);
    // The expected drop text is built with QuoteName rather than written out, so it must quote
    // exactly as QuoteName does, for example for f_low.
    EXPECT_EQ(f->GetDropSQL(), "DROP EXTERNAL FUNCTION " + f->QuoteName(f->Name));
  }
}

// A segment length set on both the argument and the result must not show in the text; both stay
// plain BLOB.
TEST(ExternalFunctionTexts, BlobCarriesNoSegmentSize) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TUdfData* f = addUdf(objs, {"B", {{FldType::Blob}}, {FldType::Blob}, false, 0, false, "b", "m"});
  // Arguments hands back a base pointer, so the cast is needed to reach SegmentLength.
  static_cast<TFldData*>(f->Arguments.Objects(0))->SegmentLength = 80;
  f->ReturnDef->SegmentLength = 80;
  EXPECT_EQ(
      f->GetCreateSQL(),
      "DECLARE EXTERNAL FUNCTION B\r\nBLOB\r\nRETURNS BLOB\r\nENTRY_POINT 'b' MODULE_NAME 'm'");
}

// ABS exists only in master and OLD_F only in target, so no name is on both sides. Of the six
// statements expected, the declare block gives three (comment, create, blank separator) and the
// drop block gives three. AlterFunctions adds none.
TEST(ExternalFunctionPhases, NewDeclaredObsoleteDropped) {
  LinkedPair pair;
  addUdf(pair.Master, kAbs);
  UdfShape old = kAbs;
  old.Name = "OLD_F";
  addUdf(pair.Target, old);
  pair.Prepare();
  DeclareFunctions(pair.Ctx());
  AlterFunctions(pair.Ctx());
  DropFunctions(pair.Ctx());
  const auto st = pair.Statements();
  ASSERT_EQ(st.size(), 6u);
  EXPECT_EQ(st[0].Text, "/* Declare UDF */");
  EXPECT_EQ(st[1].Text, pair.Master.FindExtFunction("ABS")->GetCreateSQL());
  EXPECT_EQ(st[1].Action, saCreate);
  EXPECT_EQ(st[1].ObjType, otExtFunction);
  EXPECT_EQ(st[2].Text, "");
  EXPECT_EQ(st[3].Text, "/* Drop UDF */");
  EXPECT_EQ(st[4].Text, "DROP EXTERNAL FUNCTION OLD_F");
  EXPECT_EQ(st[4].Action, saDrop);
  EXPECT_EQ(st[5].Text, "");
}

// The module name differs only in letter case (ib_udf against IB_UDF), yet this is expected to
// count as a change. The function is dropped and declared again from the master text, unlike the
// case-insensitive check option of views.
TEST(ExternalFunctionPhases, ModuleNameCaseIsAChange) {
  LinkedPair pair;
  TUdfData* m = addUdf(pair.Master, kAbs);
  UdfShape target = kAbs;
  target.Module = "IB_UDF";
  addUdf(pair.Target, target);
  pair.Prepare();
  AlterFunctions(pair.Ctx());
  EXPECT_EQ(pair.Texts(),
            (std::vector<std::string>{"/* Alter UDF(Drop/Declare) */", "DROP EXTERNAL FUNCTION ABS",
                                      m->GetCreateSQL(), ""}));
  const auto st = pair.Statements();
  EXPECT_EQ(st[1].Action, saDrop);
  EXPECT_EQ(st[1].ObjType, otExtFunction);
  EXPECT_EQ(st[2].Action, saCreate);
}

// Only the entry point differs. Procedure CALC in the target calls the function, so its body is
// cut to EXIT before the function is dropped, and the master declaration follows.
TEST(ExternalFunctionPhases, ChangedFunctionEmptiesItsProcedureFirst) {
  LinkedPair pair;
  TUdfData* m = addUdf(pair.Master, kAbs);
  UdfShape target = kAbs;
  target.Entry = "IB_UDF_ABS_OLD";
  TUdfData* t = addUdf(pair.Target, target);
  auto p = std::make_unique<TPrcData>(&pair.Target);
  p->Name = "CALC";
  p->BodySQL = "BEGIN R = ABS(-1); END";
  TPrcData* proc = pair.AddTarget(std::move(p));
  // CALC is the user and t is what it uses. The two -1 values are the source line and column, and
  // the empty string means no column name.
  AddDependency(&pair.Target, proc, t, -1, -1, "");
  pair.Prepare();

  AlterFunctions(pair.Ctx());
  EXPECT_EQ(pair.Texts(),
            (std::vector<std::string>{
                "/* Alter UDF(Drop/Declare) */",
                "/* Empty dependent procedure body before Function Alter (Drop/Create) */",
                "ALTER PROCEDURE CALC AS\r\n BEGIN EXIT; END",
                "DROP EXTERNAL FUNCTION ABS",
                m->GetCreateSQL(),
                "",
            }));
  // Once the body is emptied it no longer needs the function, so the link is expected to be
  // settled rather than pending.
  EXPECT_FALSE(t->UsedBy[0]->Pending);
}

// The result type differs (FLOAT against DOUBLE PRECISION). A computed column and a view both use
// the function. The column is dropped through ALTER TABLE and the view is dropped before the
// function is dropped and declared again.
TEST(ExternalFunctionPhases, ChangedFunctionDropsComputedColumnAndViewThatUseIt) {
  LinkedPair pair;
  TUdfData* m = addUdf(pair.Master, kAbs);
  UdfShape target = kAbs;
  target.Result.Type = FldType::Float;
  TUdfData* t = addUdf(pair.Target, target);

  auto table = std::make_unique<TTblData>(&pair.Target);
  table->Name = "ITENS";
  auto calc = MakeField(&pair.Target, "VALOR_ABS", FldType::Integer);
  calc->BodySQL = "(ABS(VALOR))";
  TFldData* column = table->AddColumn(std::move(calc));
  pair.AddTarget(std::move(table));
  // The lambda is invoked at once so that view holds the typed pointer that AddTarget returns.
  TViwData* view = [&] {
    auto v = std::make_unique<TViwData>(&pair.Target);
    v->Name = "V_ABS";
    v->BodySQL = "SELECT ABS(1) FROM RDB$DATABASE";
    return pair.AddTarget(std::move(v));
  }();
  AddDependency(&pair.Target, column, t, -1, -1, "");
  AddDependency(&pair.Target, view, t, -1, -1, "");
  pair.Prepare();

  AlterFunctions(pair.Ctx());
  EXPECT_EQ(pair.Texts(), (std::vector<std::string>{
                              "/* Alter UDF(Drop/Declare) */",
                              "/* drop calc-field for UDF alter */",
                              "ALTER TABLE ITENS DROP VALOR_ABS",
                              "/* drop view for UDF alter */",
                              "DROP VIEW V_ABS",
                              "DROP EXTERNAL FUNCTION ABS",
                              m->GetCreateSQL(),
                              "",
                          }));
  // The view is flagged so that a later view phase creates it again; the column is only marked
  // gone.
  EXPECT_TRUE(view->MustRecreate);
  EXPECT_FALSE(column->GetExists());
}

// V has the same text on both sides, but the target's column A uses OLD_F, which exists only in
// the target. DropFunctions drops V first, then the function, and then emits the master definition
// of V straight away. Ddl leaves out the comment and blank lines that Texts keeps.
TEST(ExternalFunctionPhases, DroppedFunctionBringsBackTheMasterViewOverItsColumn) {
  LinkedPair pair;
  const std::string body = "SELECT A FROM T";
  auto mv = std::make_unique<TViwData>(&pair.Master);
  mv->Name = "V";
  mv->BodySQL = body;
  mv->AddColumn(MakeField(&pair.Master, "A", FldType::Integer));
  TViwData* masterView = pair.AddMaster(std::move(mv));
  auto tv = std::make_unique<TViwData>(&pair.Target);
  tv->Name = "V";
  tv->BodySQL = body;
  TFldData* col = tv->AddColumn(MakeField(&pair.Target, "A", FldType::Integer));
  pair.AddTarget(std::move(tv));
  UdfShape old = kAbs;
  old.Name = "OLD_F";
  TUdfData* f = addUdf(pair.Target, old);
  AddDependency(&pair.Target, col, f, -1, -1, "");
  pair.Prepare();

  DropFunctions(pair.Ctx());
  EXPECT_EQ(pair.Ddl(), (std::vector<std::string>{"DROP VIEW V", "DROP EXTERNAL FUNCTION OLD_F",
                                                  masterView->GetCreateSQL()}));
  EXPECT_TRUE(masterView->GetExists());
}
