// Stored functions, external routines and routine parameters: their texts, and how the target
// routines let go of a domain or column before it is dropped.
#include <gtest/gtest.h>

#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fnc_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "kinds_prc_linked_pair.h"

using namespace kinds2_test;

namespace {

// Builds a named field and lets Shape set its type attributes; the caller receives ownership.
std::unique_ptr<TFldData> typedParam(TObjs& Objs, const std::string& Name,
                                     void (*Shape)(TFldData&)) {
  auto f = std::make_unique<TFldData>(&Objs);
  f->Name = Name;
  Shape(*f);
  return f;
}

// Files a procedure with at most one input parameter, none when In is null, and returns the
// pointer AddObject stores.
TPrcData* procedureWith(TObjs& Objs, const std::string& Name, std::unique_ptr<TFldData> In,
                        const std::string& Body = "BEGIN END") {
  auto p = std::make_unique<TPrcData>(&Objs);
  p->Name = Name;
  p->BodySQL = Body;
  if (In) p->AddInputParam(std::move(In));
  return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
}

}  // namespace

// Every case uses Firebird 3 with character-set comparison on. Each parameter text must appear
// unchanged inside the procedure's CREATE, between the parentheses.
TEST(RoutineParams, DefinitionTextsAsFirebirdDeclaresThem) {
  struct Case {
    const char* Name;
    void (*Shape)(TFldData&);
    const char* Text;
  };
  const Case cases[] = {
      {"plain", [](TFldData& f) { f.TypeCode = FldType::Integer; }, "P INTEGER"},
      {"domain", [](TFldData& f) {
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "D_NOME";
       }, "P D_NOME"},
      {"type of domain", [](TFldData& f) {
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "D_NOME";
         f.TypeOf = true;
       }, "P TYPE OF D_NOME"},
      {"type of column, quoted names", [](TFldData& f) {
         // Both the relation and the column name are quoted: Cliente because of its case, and
         // OFFSET even though it is upper case.
         f.TypeOf = true;
         f.TypeOfRelation = "Cliente";
         f.TypeOfColumn = "OFFSET";
       }, "P TYPE OF COLUMN \"Cliente\".\"OFFSET\""},
      {"every attribute in Firebird's order", [](TFldData& f) {
         // Firebird's order here is type, CHARACTER SET, NOT NULL, COLLATE, and then = default.
         f.TypeCode = FldType::VarChar;
         f.CharLength = 10;
         f.CharSet = "WIN1252";
         f.Collation = "WIN_PTBR";
         f.Nullable = false;
         f.DefaultSource = "'z'";
       }, "P VARCHAR(10) CHARACTER SET WIN1252 NOT NULL COLLATE WIN_PTBR = 'z'"},
      {"a domain's parameter keeps its own default and collation", [](TFldData& f) {
         // A domain-typed parameter still writes its own NOT NULL, collation and default after the
         // domain name.
         f.TypeCode = FldType::DomainTyped;
         f.DomainName = "D_NOME";
         f.Nullable = false;
         f.Collation = "UNICODE_CI";
         f.DefaultSource = "'x'";
       }, "P D_NOME NOT NULL COLLATE UNICODE_CI = 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    objs.IBServerOptions.SQLServerVersion = st_FireBird_3x;
    objs.IBServerOptions.IBCompareOptions.FldCharsetCompare = true;
    TPrcData* p = procedureWith(objs, "X", typedParam(objs, "P", c.Shape));
    EXPECT_EQ(p->InputParams.Objects(0)->GetCreateSQL(), c.Text);
    EXPECT_EQ(p->GetCreateSQL(), std::string("CREATE PROCEDURE X(") + c.Text + ")\r\n AS\r\nBEGIN END");
  }
}

// Input parameters are joined by a comma and CRLF, B's default is written as = 0, and RETURNS is
// followed by DETERMINISTIC. AddObject files a TFncData among the functions, not the procedures.
TEST(StoredFunctions, CreateAlterEmptyAndDropTexts) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  auto f = std::make_unique<TFncData>(&objs);
  f->Name = "F_CALC";
  f->BodySQL = "BEGIN RETURN A + B; END";
  f->Deterministic = true;
  f->AddInputParam(MakeField(&objs, "A", FldType::Integer));
  auto b = MakeField(&objs, "B", FldType::Integer);
  b->DefaultSource = "0";
  f->AddInputParam(std::move(b));
  f->SetReturnParam(MakeField(&objs, "", FldType::BigInt));
  TDbObj* filed = objs.AddObject(std::move(f));
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(objs.FindFunction("F_CALC"), filed) << "filed with the functions";
  EXPECT_EQ(objs.FindProcedure("F_CALC"), nullptr);
  auto* fn = static_cast<TFncData*>(filed);
  const std::string head = "FUNCTION F_CALC(A INTEGER,\r\nB INTEGER = 0)\r\n"
                           " RETURNS BIGINT DETERMINISTIC\r\n AS\r\n";
  EXPECT_EQ(fn->GetCreateSQL(), "CREATE " + head + "BEGIN RETURN A + B; END");
  EXPECT_EQ(fn->GetAlterSQL(), "ALTER " + head + "BEGIN RETURN A + B; END");
  // The empty form keeps the head and replaces the body with RETURN NULL, after an extra leading
  // space.
  EXPECT_EQ(fn->GetCreateEmptySQL(), "CREATE " + head + " BEGIN RETURN NULL; END");
  EXPECT_EQ(fn->GetDropSQL(), "DROP FUNCTION F_CALC");
  EXPECT_EQ(fn->GetObjType(), otFunction);

  auto g = std::make_unique<TFncData>(&objs);
  g->Name = "F_ZERO";
  g->BodySQL = "BEGIN RETURN 0; END";
  g->SetReturnParam(MakeField(&objs, "", FldType::Integer));
  // Without inputs, no parentheses are written and RETURNS follows the name directly.
  EXPECT_EQ(g->GetCreateSQL(), "CREATE FUNCTION F_ZERO RETURNS INTEGER\r\n AS\r\nBEGIN RETURN 0; END");
}

// Routines with an EngineName render EXTERNAL NAME and ENGINE in place of a PSQL body. The
// procedure's BodySQL appears after AS as a quoted string, and a trigger's ALTER carries only the
// external clause.
TEST(ExternalRoutines, NameTheirEngineAndHaveNoBodyToEmpty) {
  LinkedPair pair;
  auto f = std::make_unique<TFncData>(&pair.Target);
  f->Name = "UF";
  f->EngineName = "UDR";
  f->EntryPoint = "mod!soma";
  f->AddInputParam(MakeField(&pair.Target, "A", FldType::Integer));
  f->SetReturnParam(MakeField(&pair.Target, "", FldType::Integer));
  TFncData* uf = pair.AddTarget(std::move(f));
  auto p = std::make_unique<TPrcData>(&pair.Target);
  p->Name = "UP";
  p->EngineName = "UDR";
  p->EntryPoint = "mod!gera";
  p->BodySQL = "texto do motor";
  p->AddOutputParam(MakeField(&pair.Target, "B", FldType::Integer));
  TPrcData* up = pair.AddTarget(std::move(p));
  auto t = std::make_unique<TTrgData>(&pair.Target);
  t->Name = "UT";
  t->RelationName = "T";
  t->TriggerType = 1;
  t->EngineName = "UDR";
  t->EntryPoint = "mod!replica";
  TTrgData* ut = pair.AddTarget(std::move(t));
  pair.Prepare();

  EXPECT_EQ(uf->GetCreateSQL(),
            "CREATE FUNCTION UF(A INTEGER)\r\n RETURNS INTEGER\r\nEXTERNAL NAME 'mod!soma' ENGINE UDR");
  EXPECT_EQ(up->GetAlterSQL(), "ALTER PROCEDURE UP RETURNS(B INTEGER)\r\nEXTERNAL NAME 'mod!gera' "
                               "ENGINE UDR AS 'texto do motor'");
  EXPECT_EQ(ut->GetCreateSQL(), "CREATE TRIGGER UT FOR T\r\nACTIVE BEFORE INSERT POSITION 0 \r\n"
                                "EXTERNAL NAME 'mod!replica' ENGINE UDR");
  EXPECT_EQ(ut->GetAlterSQL(), "ALTER TRIGGER UT\r\nEXTERNAL NAME 'mod!replica' ENGINE UDR");
  // EmptyBody(true) on each external routine queues no statement, and the empty create of the
  // procedure equals its full create.
  for (TDbObj* o : {static_cast<TDbObj*>(uf), static_cast<TDbObj*>(up), static_cast<TDbObj*>(ut)})
    o->EmptyBody(true);
  EXPECT_EQ(pair.Exec.Count(), 0) << "nothing to empty";
  EXPECT_EQ(up->GetCreateEmptySQL(), up->GetCreateSQL());
}

// Before a domain goes, a target procedure whose parameter uses it takes the master's
// parameters with the empty body (its caller emptied first); one whose master still uses the
// domain is dropped, to be created again by the procedure phases.
TEST(ReleaseParameterUse, MasterParametersOrADrop) {
  // The test runs twice, once with the master's P_DOM taking a plain INTEGER and once with it
  // still typed by D_VELHO.
  for (const bool masterUsesIt : {false, true}) {
    SCOPED_TRACE(masterUsesIt);
    LinkedPair pair;
    auto domain = [](TObjs& o) {
      auto d = std::make_unique<TDmnData>(&o);
      d->Name = "D_VELHO";
      d->FieldDef->TypeCode = FldType::Integer;
      return d;
    };
    TDmnData* td = pair.AddTarget(domain(pair.Target));
    // The master gets D_VELHO only in the second pass, so only then does the master still use the
    // domain.
    if (masterUsesIt) pair.AddMaster(domain(pair.Master));
    auto typeOf = [](TFldData& f) {
      f.TypeCode = FldType::DomainTyped;
      f.DomainName = "D_VELHO";
      f.TypeOf = true;
    };
    procedureWith(pair.Target, "P_DOM", typedParam(pair.Target, "A", typeOf), "BEGIN END");
    procedureWith(pair.Master, "P_DOM",
                  masterUsesIt ? typedParam(pair.Master, "A", typeOf)
                               : MakeField(&pair.Master, "A", FldType::Integer),
                  "BEGIN END");
    auto* caller = procedureWith(pair.Target, "P_CHAMA", nullptr,
                                 "BEGIN EXECUTE PROCEDURE P_DOM(1); END");
    procedureWith(pair.Master, "P_CHAMA", nullptr, "BEGIN EXECUTE PROCEDURE P_DOM(1); END");
    // P_CHAMA depends on P_DOM in the target, so its body is emptied first, in both passes.
    AddDependency(&pair.Target, caller, pair.Target.FindProcedure("P_DOM"), -1, -1, "");
    pair.Prepare();

    // After emptying P_CHAMA, P_DOM is either dropped, with its master copy then reporting not
    // existing, or altered to the master's INTEGER parameter with an empty body, with its master
    // copy marked BodyEmptied.
    ReleaseParameterUse(*td);
    const std::vector<std::string> ddl = pair.Ddl();
    if (masterUsesIt) {
      ASSERT_EQ(ddl.size(), 2u);
      EXPECT_EQ(ddl[0], "ALTER PROCEDURE P_CHAMA AS\r\n BEGIN EXIT; END");
      EXPECT_EQ(ddl[1], "DROP PROCEDURE P_DOM");
      EXPECT_FALSE(pair.Master.FindProcedure("P_DOM")->GetExists());
    } else {
      ASSERT_EQ(ddl.size(), 2u);
      EXPECT_EQ(ddl[0], "ALTER PROCEDURE P_CHAMA AS\r\n BEGIN EXIT; END");
      EXPECT_EQ(ddl[1], "ALTER PROCEDURE P_DOM(A INTEGER)\r\n AS\r\n BEGIN EXIT; END");
      EXPECT_TRUE(static_cast<TPrcData*>(pair.Master.FindProcedure("P_DOM"))->BodyEmptied);
    }
    // A second call adds nothing, and the DDL list stays at two.
    ReleaseParameterUse(*td);
    EXPECT_EQ(pair.Ddl().size(), 2u) << "once is enough";
  }
}
