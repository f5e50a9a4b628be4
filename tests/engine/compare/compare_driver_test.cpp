// Scripts the comparer builds from master and target structures filled in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare_fixture.h"

using namespace compare_test;

namespace {

using Lines = std::vector<std::string>;

// The eleven lines every script begins with. They are built from the target's server information
// and connection, which DescribeTarget sets, and from the comparer's options. The password appears
// as '*****' rather than the connection's own password. Linked::Body skips exactly these eleven
// lines.
const Lines kHeader = {
    "/* Server version: LI-V3.0.11.33703 Firebird 3.0 ",
    "   SQLDialect: 3. ODS: 12.0. Forced writes: On. Sweep inteval: 20000.",
    "   Page size: 8192. Cache pages: 2048 (16384 Kb). Read-only: False. */",
    "SET NAMES WIN1252;",
    "",
    "SET SQL DIALECT 3;",
    "",
    "CONNECT 'server:/dados/ORBELO.FDB' USER 'SYSDBA' PASSWORD '*****';",
    "",
    "SET AUTODDL ON;",
    "",
};

// The body keeps the CR LF line ends an extraction would hold, and the expected scripts show it
// split into one line at each CR LF.
const char* const kContaBody =
    "BEGIN\r\n  SELECT COUNT(NOME) FROM CLIENTE INTO :N;\r\n  SUSPEND;\r\nEND";
const char* const kUpperBody = "AS\r\nBEGIN\r\n  NEW.NOME = UPPER(NEW.NOME);\r\nEND";

// CLIENTE with a NOME column used by a view, a procedure and a trigger.
void FillClientes(Builder& B, int NomeLength) {
  // ID is an INTEGER that cannot be null. NOME's length is the only thing the tests vary between
  // master and target.
  TTblData* t = B.Table("CLIENTE", {Fld("ID", FldType::Integer, 0, false),
                                    Fld("NOME", FldType::VarChar, NomeLength)});
  TViwData* v = B.View("V_CLIENTE", {"ID", "NOME"}, "SELECT ID, NOME FROM CLIENTE");
  // Each Uses records that an object reads CLIENTE's ID or NOME, so the comparer can find what
  // must be emptied or dropped before NOME changes.
  B.Uses(v, t, "ID");
  B.Uses(v, t, "NOME");
  TPrcData* p = B.Procedure("P_CONTA", {}, {Fld("N")}, kContaBody);
  B.Uses(p, t, "NOME");
  TTrgData* g = B.Trigger("CLIENTE_BI", "CLIENTE", 1, kUpperBody);
  B.Uses(g, t, "NOME");
}

// One object of every kind the program compares, identical on both sides when called twice.
void FillEveryKind(Builder& B) {
  // NOME is 40 characters here, so calling this on both builders gives matching CLIENTE tables.
  FillClientes(B, 40);
  TUdfData* f = B.Function("F_ARRED", {Fld("X", FldType::DoublePrecision)},
                           Fld("", FldType::DoublePrecision), "arred", "orbelo_udf");
  TTblData* preco =
      B.Table("PRECO", {Fld("VALOR", FldType::DoublePrecision),
                        Fld("FINAL", FldType::DoublePrecision, 0, true, "(F_ARRED(VALOR))")});
  // Column(1) is FINAL, whose computed source calls F_ARRED and reads VALOR. These two
  // dependencies tie the column to the function.
  B.Uses(preco->Column(1), f);
  B.Uses(preco->Column(1), preco, "VALOR");
  B.Exception("E_SALDO", "Saldo insuficiente");
  B.Generator("G_CLIENTE");
  B.Role("GERENTE");
  B.Grant(Privilege::Select, "CLIENTE", 0, "VENDAS");
  // A role membership carries no privilege bits, and object type 13 makes it the grant of GERENTE
  // to MARIA.
  B.Grant(0, "GERENTE", 13, "MARIA");
  // Grant keys are recomputed once every grant is in, as each test that adds grants does.
  B.Objs.RekeyGrants();
}

// Every kind is present and equal on both sides, so the script is the header alone, the log holds
// one line and no error is reported.
TEST(CompareScript, IdenticalStructuresGiveOnlyTheHeader) {
  Linked L;
  FillEveryKind(L.M);
  FillEveryKind(L.T);
  L.Cmp.Compare();
  EXPECT_TRUE(SameLines(L.Script(), kHeader));
  EXPECT_EQ(L.Log, Lines{"Comparing databases..."});
  EXPECT_TRUE(L.Errors.empty());
}

// The master's NOME is 40 characters and the target's is 20, so the target column must be widened
// while its procedure, view and trigger keep working.
TEST(CompareScript, WidenedColumnEmptiesAndRestoresItsUsers) {
  Linked L;
  FillClientes(L.M, 40);
  FillClientes(L.T, 20);
  L.Cmp.Compare();
  const Lines expected = {
      // phase 18: what uses the column is emptied or dropped before the ALTER
      "/* Empty P_CONTA for drop CLIENTE(NOME) */",
      "SET TERM ^ ;",
      "",
      "ALTER PROCEDURE P_CONTA RETURNS(N INTEGER)",
      " AS",
      " BEGIN EXIT; SUSPEND; END",
      "^",
      "",
      "SET TERM ; ^",
      "",
      "DROP VIEW V_CLIENTE;",
      "",
      // the server changes the type under the table's own trigger: it is left as it is
      "ALTER TABLE CLIENTE ALTER COLUMN NOME TYPE VARCHAR(40);",
      "",
      // phase 22: the view comes back
      "/* Create Views... */",
      "/* Create view: V_CLIENTE (ViwData.CreateDependDef) */",
      "CREATE VIEW V_CLIENTE(",
      "ID,",
      "NOME)",
      " AS ",
      "SELECT ID, NOME FROM CLIENTE",
      ";",
      "",
      "",
      // phase 28: the procedure body
      "/* Alter Procedure... */",
      "/* Alter (P_CONTA) */",
      "SET TERM ^ ;",
      "",
      "ALTER PROCEDURE P_CONTA RETURNS(N INTEGER)",
      " AS",
      "BEGIN",
      "  SELECT COUNT(NOME) FROM CLIENTE INTO :N;",
      "  SUSPEND;",
      "END",
      "^",
      "",
  };
  EXPECT_TRUE(SameLines(L.Body(), expected));
}

// A new procedure a new view selects from exists before the view: created with its body when
// all it names is there, else empty and given its body once the rest of the script has run.
TEST(CompareScript, ProcedureNeededByNewViewIsCreatedBeforeIt) {
  // Both variants run the same setup. Only the body's use of the exception E_NEG, which does not
  // exist yet, decides whether the procedure is created with its body or with a stub.
  for (bool raisesNewException : {false, true}) {
    SCOPED_TRACE(raisesNewException ? "body raises a new exception" : "body reads a table");
    Linked L;
    // ITENS is on both sides, so the only new objects are P_TOTAL, V_TOTAL and, in the second
    // variant, E_NEG.
    for (Builder* b : {&L.M, &L.T}) b->Table("ITENS", {Fld("VALOR")});
    const std::string body = std::string("BEGIN\r\n  SELECT SUM(VALOR) FROM ITENS INTO :TOTAL;\r\n") +
                             (raisesNewException ? "  IF (TOTAL < 0) THEN EXCEPTION E_NEG;\r\n" : "") +
                             "  SUSPEND;\r\nEND";
    TPrcData* p = L.M.Procedure("P_TOTAL", {}, {Fld("TOTAL")}, body);
    L.M.Uses(p, L.MasterObjs().FindTable("ITENS"), "VALOR");
    // E_NEG exists only in the master, and the script creates it after the procedure and the view.
    if (raisesNewException) L.M.Uses(p, L.M.Exception("E_NEG", "negativo"));
    TViwData* v = L.M.View("V_TOTAL", {"TOTAL"}, "SELECT TOTAL FROM P_TOTAL");
    L.M.Uses(v, p);
    L.Cmp.Compare();
    Lines bodyLines = {"BEGIN", "  SELECT SUM(VALOR) FROM ITENS INTO :TOTAL;"};
    if (raisesNewException) bodyLines.push_back("  IF (TOTAL < 0) THEN EXCEPTION E_NEG;");
    bodyLines.insert(bodyLines.end(), {"  SUSPEND;", "END"});
    Lines expected = {
        "/* Create Procedure... */",
        "SET TERM ^ ;",
        "",
        "CREATE PROCEDURE P_TOTAL RETURNS(TOTAL INTEGER)",
        " AS",
    };
    // With E_NEG still missing, the procedure is created with the stub body EXIT; SUSPEND.
    // Otherwise it gets its full body at once.
    if (raisesNewException)
      expected.push_back(" BEGIN EXIT; SUSPEND; END");
    else
      expected.insert(expected.end(), bodyLines.begin(), bodyLines.end());
    expected.insert(expected.end(), {
                                        "^",
                                        "",
                                        "",
                                        "/* Create Views... */",
                                        "/* Create view: V_TOTAL (ViwData.CreateDependDef) */",
                                        "SET TERM ; ^",
                                        "",
                                        "CREATE VIEW V_TOTAL(",
                                        "TOTAL)",
                                        " AS ",
                                        "SELECT TOTAL FROM P_TOTAL",
                                        ";",
                                        "",
                                        "",
                                    });
    // After CREATE EXCEPTION, the emptied procedure gets its body back through ALTER PROCEDURE.
    if (raisesNewException) {
      expected.insert(expected.end(), {
                                          "/* Create Exception... */",
                                          "CREATE EXCEPTION E_NEG 'negativo';",
                                          "",
                                          "",
                                          "/* Alter Procedure... */",
                                          "/* Restore procedure body: P_TOTAL */",
                                          "SET TERM ^ ;",
                                          "",
                                          "ALTER PROCEDURE P_TOTAL RETURNS(TOTAL INTEGER)",
                                          " AS",
                                      });
      expected.insert(expected.end(), bodyLines.begin(), bodyLines.end());
      expected.insert(expected.end(), {"^", ""});
    } else {
      // With nothing to restore, the procedure phase writes only its heading.
      expected.push_back("/* Alter Procedure... */");
    }
    // second passes of the view and procedure phases repeat their headings
    expected.insert(expected.end(), {"/* Create Views... */", "", "/* Alter Procedure... */"});
    EXPECT_TRUE(SameLines(L.Body(), expected));
    // The master procedure's flag ends clear in both variants: unset when the body was never
    // emptied, and cleared again when it was restored.
    EXPECT_FALSE(p->BodyEmptied);
  }
}

// Master and target differ in the function's entry point, the exception message, the generator
// names and only the letter case of the view's check option.
TEST(CompareScript, ChangedFunctionExceptionGeneratorsAndCheckOptionCase) {
  Linked L;
  for (bool master : {true, false}) {
    Builder& b = master ? L.M : L.T;
    TUdfData* f =
        b.Function("F_ARRED", {Fld("X", FldType::DoublePrecision)},
                   Fld("", FldType::DoublePrecision), master ? "arred" : "arred_v1", "orbelo_udf");
    TTblData* t =
        b.Table("PRECO", {Fld("VALOR", FldType::DoublePrecision),
                          Fld("FINAL", FldType::DoublePrecision, 0, true, "(F_ARRED(VALOR))")});
    // FINAL's dependency on F_ARRED makes the comparer drop the column before DROP EXTERNAL
    // FUNCTION and add it again after the new declaration.
    b.Uses(t->Column(1), f);
    b.Uses(t->Column(1), t, "VALOR");
    TPrcData* p = b.Procedure("P_PRECO", {Fld("X", FldType::DoublePrecision)},
                              {Fld("Y", FldType::DoublePrecision)},
                              "BEGIN\r\n  Y = F_ARRED(X);\r\n  SUSPEND;\r\nEND");
    // P_PRECO calls F_ARRED, so its body is emptied before the function is dropped and restored in
    // phase 28.
    b.Uses(p, f);
    b.Exception("E_SALDO", master ? "Saldo insuficiente" : "Saldo baixo");
    b.Generator(master ? "G_NOVO" : "G_VELHO");
    TTblData* c = b.Table("CONTA", {Fld("ID"), Fld("ATIVO", FldType::SmallInt)});
    TViwData* v = b.View("V_ATIVAS", {"ID"},
                         std::string("SELECT ID FROM CONTA WHERE ATIVO = 1 ") +
                             (master ? "WITH CHECK OPTION" : "with check option"));
    b.Uses(v, c, "ID");
    b.Uses(v, c, "ATIVO");
  }
  L.Cmp.Compare();
  const Lines expected = {
      // phase 13: the function's users are dropped or emptied, then drop and declare
      "/* Alter UDF(Drop/Declare) */",
      "/* drop calc-field for UDF alter */",
      "ALTER TABLE PRECO DROP FINAL;",
      "",
      "/* Empty dependent procedure body before Function Alter (Drop/Create) */",
      "SET TERM ^ ;",
      "",
      "ALTER PROCEDURE P_PRECO(X DOUBLE PRECISION)",
      " RETURNS(Y DOUBLE PRECISION)",
      " AS",
      " BEGIN EXIT; SUSPEND; END",
      "^",
      "",
      "SET TERM ; ^",
      "",
      "DROP EXTERNAL FUNCTION F_ARRED;",
      "",
      "DECLARE EXTERNAL FUNCTION F_ARRED",
      "X DOUBLE PRECISION",
      "RETURNS DOUBLE PRECISION",
      "ENTRY_POINT 'arred' MODULE_NAME 'orbelo_udf';",
      "",
      "",
      "ALTER TABLE PRECO ADD FINAL COMPUTED BY (F_ARRED(VALOR));",
      "",
      // phase 25
      "/* Create generator... */",
      "CREATE GENERATOR G_NOVO;",
      "",
      "",
      // phase 26
      "/* Alter Exception... */",
      "ALTER EXCEPTION E_SALDO 'Saldo insuficiente';",
      "",
      "",
      // phase 28
      "/* Alter Procedure... */",
      "/* Alter (P_PRECO) */",
      "SET TERM ^ ;",
      "",
      "ALTER PROCEDURE P_PRECO(X DOUBLE PRECISION)",
      " RETURNS(Y DOUBLE PRECISION)",
      " AS",
      "BEGIN",
      "  Y = F_ARRED(X);",
      "  SUSPEND;",
      "END",
      "^",
      "",
      // phase 32
      "/* Drop generator... */",
      "SET TERM ; ^",
      "",
      "DROP GENERATOR G_VELHO;",
      "",
      "",
      // The re-added computed column is last, as in the master: no position statement.
  };
  EXPECT_TRUE(SameLines(L.Body(), expected));
  // The clause differing only in letter case took the master's spelling: no view phase ran.
  EXPECT_EQ(L.TargetObjs().FindView("V_ATIVAS")->BodySQL,
            "SELECT ID FROM CONTA WHERE ATIVO = 1 WITH CHECK OPTION");
}

// The table grant differs in privileges, the procedure grant is equal on both sides and stays out
// of the script, and the role membership goes to a different grantee.
TEST(CompareScript, GrantsRevokedGrantedOrLeftAlone) {
  Linked L;
  for (bool master : {true, false}) {
    Builder& b = master ? L.M : L.T;
    b.Table("CLIENTE", {Fld("ID")});
    b.Procedure("P_CONTA", {}, {Fld("N")}, "BEGIN\r\n  SUSPEND;\r\nEND");
    b.Role("GERENTE");
    b.Grant(master ? Privilege::Select : Privilege::Select | Privilege::Insert, "CLIENTE", 0,
            "VENDAS");
    b.Grant(Privilege::Execute, "P_CONTA", 5, "CAIXA");
    b.Grant(0, "GERENTE", 13, master ? "MARIA" : "JOSE");
    // Keys are rebuilt on each side after its grants are added.
    b.Objs.RekeyGrants();
  }
  L.Cmp.Compare();
  const Lines expected = {
      // target grants in key order
      "/* DROP: -- GRANT GERENTE TO JOSE */",
      "REVOKE GERENTE FROM JOSE;",
      "",
      "/* DROP: -- GRANT INSERT, SELECT ON CLIENTE TO VENDAS */",
      "REVOKE INSERT, SELECT ON CLIENTE FROM VENDAS;",
      "",
      "/* Create(Add) Crant */",
      "GRANT GERENTE TO MARIA;",
      "",
      "GRANT SELECT ON CLIENTE TO VENDAS;",
      "",
      "",
  };
  EXPECT_TRUE(SameLines(L.Body(), expected));
}

// The names differ only in case. The master's "Cliente" is written quoted and is not matched with
// the target's CLIENTE, so one is created and the other dropped, with COMMIT WORK and a new
// CONNECT in between.
TEST(CompareScript, QuotedNameDifferingInCaseIsCreatedAndDropped) {
  Linked L;
  L.M.Table("Cliente", {Fld("ID")});
  L.T.Table("CLIENTE", {Fld("ID")});
  L.Cmp.Compare();
  // The master table found no counterpart in the target.
  EXPECT_EQ(L.MasterObjs().FindTable("Cliente")->Counterpart, nullptr);
  const Lines expected = {
      "/* Create Table... */",
      "CREATE TABLE \"Cliente\"(ID INTEGER);",
      "",
      "",
      "",
      "COMMIT WORK;",
      "",
      "CONNECT 'server:/dados/ORBELO.FDB' USER 'SYSDBA' PASSWORD '*****';",
      "",
      "/* Drop tables... */",
      "DROP TABLE CLIENTE;",
      "",
      "",
  };
  EXPECT_TRUE(SameLines(L.Body(), expected));
}

// The same Linked is compared twice: first without views, then with every kind.
TEST(CompareScript, ViewPhasesLeftOutWithoutTheViewKind) {
  Linked L;
  for (bool master : {true, false}) {
    Builder& b = master ? L.M : L.T;
    TTblData* t = b.Table("CONTA", {Fld("ID")});
    TViwData* v = b.View(master ? "V_NOVA" : "V_VELHA", {"ID"}, "SELECT ID FROM CONTA");
    b.Uses(v, t, "ID");
    // V_MUDA differs only in its select and has no recorded dependencies. Only its DROP is
    // checked.
    b.View("V_MUDA", {"ID"}, master ? "SELECT ID FROM CONTA" : "SELECT ID FROM CONTA WHERE 1=1");
  }
  // With coView out of the compared kinds, the new, the removed and the changed view all give
  // nothing beyond the header.
  L.Cmp.CompareObjects = TCmpObjSetType::All() - TCmpObjSetType{coView};
  L.Cmp.Compare();
  EXPECT_TRUE(SameLines(L.Script(), kHeader));

  // With every kind back, the same structures give the view statements.
  L.Cmp.CompareObjects = TCmpObjSetType::All();
  L.Cmp.Compare();
  const std::string script = Joined(L.Script());
  EXPECT_NE(script.find("DROP VIEW V_VELHA;"), std::string::npos) << script;
  EXPECT_NE(script.find("CREATE VIEW V_NOVA("), std::string::npos) << script;
  EXPECT_NE(script.find("DROP VIEW V_MUDA;"), std::string::npos) << script;
}

// The database character set after the header, with DbCharsetCompare.
const char* const kConnect = "CONNECT 'server:/dados/ORBELO.FDB' USER 'SYSDBA' PASSWORD '*****';";

TEST(CompareScript, DatabaseCharsetChange) {
  struct Case {
    std::string Master, Target;
    bool Compare;
    Lines Expected;
  };
  // An empty master character set is written as NONE. A change gives ALTER DATABASE, SET NAMES,
  // COMMIT WORK and a new CONNECT. With DbCharsetCompare off, or with equal sets, the body is
  // empty.
  const std::vector<Case> cases = {
      {"",
       "WIN1252",
       true,
       {"ALTER DATABASE SET DEFAULT CHARACTER SET NONE;", "", "SET NAMES NONE;", "", "COMMIT WORK;",
        "", kConnect, ""}},
      {"UTF8",
       "WIN1252",
       true,
       {"ALTER DATABASE SET DEFAULT CHARACTER SET UTF8;", "", "SET NAMES UTF8;", "", "COMMIT WORK;",
        "", kConnect, ""}},
      {"UTF8", "WIN1252", false, {}},
      {"WIN1252", "WIN1252", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Master + " -> " + c.Target + (c.Compare ? " compared" : " ignored"));
    Linked L;
    L.MasterObjs().IBServerOptions.SetDBCharSet(c.Master);
    L.TargetObjs().IBServerOptions.SetDBCharSet(c.Target);
    // This overrides the true that UseProgramOptions sets.
    L.Cmp.IBServerOptions.IBCompareOptions.DbCharsetCompare = c.Compare;
    L.Cmp.Compare();
    EXPECT_TRUE(SameLines(L.Body(), c.Expected));
  }
}

// What the header holds depends on the target's information and the comparer's options.
TEST(CompareScript, HeaderFollowsTheTarget) {
  // Each case changes the target or the comparer and expects kHeader with some lines removed.
  struct Case {
    const char* Name;
    void (*Change)(TObjs& Target, TDBComparer& Cmp);
    Lines Expected;
  };
  // GenerateCOMMIT drops "SET AUTODDL ON;" and its blank line. An empty TIBDatabaseOptions drops
  // the three comment lines.
  const std::vector<Case> cases = {
      {"commit statements instead of autoddl",
       [](TObjs&, TDBComparer& C) { C.IBServerOptions.IBCompareOptions.GenerateCOMMIT = true; },
       Lines(kHeader.begin(), kHeader.end() - 2)},
      {"no server information",
       [](TObjs& T, TDBComparer&) { T.IBServerOptions.DatabaseOptions = TIBDatabaseOptions(); },
       Lines(kHeader.begin() + 3, kHeader.end())},
      {"version text only",
       [](TObjs& T, TDBComparer&) { T.IBServerOptions.DatabaseOptions.ODSMajorVersion = 0; },
       [] {
         // With ODSMajorVersion 0 the comment keeps only the version text and closes on its own
         // line.
         Lines l = {"/* Server version: LI-V3.0.11.33703 Firebird 3.0 ", "*/"};
         l.insert(l.end(), kHeader.begin() + 3, kHeader.end());
         return l;
       }()},
      {"character set NONE", [](TObjs& T, TDBComparer&) { T.IBServerOptions.SetDBCharSet("NONE"); },
       [] {
         Lines l = kHeader;
         // Removes "SET NAMES WIN1252;" and the blank line after it.
         l.erase(l.begin() + 3, l.begin() + 5);
         return l;
       }()},
      {"dialect 1 and no database name",
       [](TObjs& T, TDBComparer&) {
         T.IBServerOptions.SQLDialect = 1;
         T.ConnectionOptions.DatabaseName.clear();
       },
       [] {
         Lines l = kHeader;
         // Removes "SET SQL DIALECT 3;", the CONNECT line and the blank line after each. The
         // dialect in the comment comes from DatabaseOptions and stays.
         l.erase(l.begin() + 5, l.begin() + 9);
         return l;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Linked L;
    // The master takes the target's character set before and after Change, so DbCharsetCompare
    // never adds a character set change and only the header varies.
    L.MasterObjs().IBServerOptions.SetDBCharSet(L.TargetObjs().IBServerOptions.GetDBCharSet());
    c.Change(L.TargetObjs(), L.Cmp);
    L.MasterObjs().IBServerOptions.SetDBCharSet(L.TargetObjs().IBServerOptions.GetDBCharSet());
    L.Cmp.Compare();
    EXPECT_TRUE(SameLines(L.Script(), c.Expected));
  }
}

}  // namespace
