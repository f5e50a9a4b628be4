/*
 * Tests for the body reader TIbExParser, which turns the body of a procedure, trigger, view,
 * computed column, check or index into dependency records. Each case builds a fresh SalesSchema,
 * adds one object through AddBodyObject, runs AnalyzeBody or AnalyzeAllBodies, and then compares
 * the DependsOn set, its UsedBy mirror, the stored source positions and the messages. The error
 * tests cover several things: message texts that name the object by kind; a faulty body that keeps
 * what was read around the fault; later bodies of a pass that are still read; refusal of very deep
 * nesting while long ELSE IF chains and deep subqueries are read; a stop request; and warning
 * mode. The stop flag is static on the parser class, so the test that raises it clears it before
 * any assertion can end that test early.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/parse/body_reader.h"
#include "tests/engine/parse/depparse_schema.h"

using namespace depparse_test;

namespace {

// Chooses which SalesSchema helper AddBodyObject uses to create the object that carries the body.
enum class K { Procedure, Trigger, View, Computed, Check, Index };

// One body case. The expected strings have the "kind NAME" or "column TABLE.COLUMN" form that
// DependsOnSet returns.
struct BodyCase {
  const char* what;
  K kind;
  const char* name;
  const char* relation;  // trigger, computed column, check or index: its table
  const char* body;
  std::set<std::string> expected;
};

// Only triggers, computed columns, checks and indexes use the relation, and procedures and views
// get empty parameter and column lists. The return after the switch covers any value outside the
// enum, and the caller asserts that the result is not null.
TDbObj* AddBodyObject(SalesSchema& S, const BodyCase& C) {
  switch (C.kind) {
    case K::Procedure:
      return S.procedure(C.name, C.body, {}, {});
    case K::Trigger:
      return S.trigger(C.name, C.relation, C.body);
    case K::View:
      return S.view(C.name, C.body, {});
    case K::Computed:
      return S.computed(C.relation, C.name, C.body);
    case K::Check:
      return S.constraint(C.name, CtrType::Check, C.relation, {}, C.body);
    case K::Index:
      return S.index(C.name, C.relation, {}, C.body);
  }
  return nullptr;
}

// Points to watch in the expected sets: a declared variable hides a generator of the same name,
// RDB$ system names are never recorded, and common table expressions and local sub-routines add
// nothing. A star records only its table, a recursive call gives no self-dependency, and EXECUTE
// STATEMENT text is not read. Domain entries appear only in the view rows. V_PED gets D_VALOR from
// PEDIDO, while the procedure rows that read PEDIDO.VALOR list no domain.
const BodyCase kBodies[] = {
    {"procedure reads a view and a table column",
     K::Procedure,
     "P_VENDAS",
     "",
     "DECLARE VARIABLE N VARCHAR(40);\r\n"
     "BEGIN\r\n"
     "  FOR SELECT V.NOME FROM V_CLIENTE V INTO :N DO\r\n"
     "    SUSPEND;\r\n"
     "  SELECT A.NOME FROM CLIENTE A WHERE A.ID = 1 INTO :N;\r\n"
     "END",
     {"view V_CLIENTE", "column V_CLIENTE.NOME", "table CLIENTE", "column CLIENTE.NOME",
      "column CLIENTE.ID"}},
    {"trigger calls a procedure, raises an exception, uses NEW and a generator",
     K::Trigger,
     "T_CLIENTE_BI",
     "CLIENTE",
     "AS\r\n"
     "BEGIN\r\n"
     "  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_CLIENTE, 1);\r\n"
     "  IF (NEW.QTD < 0) THEN EXCEPTION E_ERRO;\r\n"
     "  EXECUTE PROCEDURE P_LOG 'novo cliente';\r\n"
     "END",
     {"column CLIENTE.ID", "column CLIENTE.QTD", "generator G_CLIENTE", "exception E_ERRO",
      "procedure P_LOG"}},
    {"view over a view",
     K::View,
     "V_ATIVOS",
     "",
     "SELECT C.ID, C.NOME FROM V_CLIENTE C WHERE C.ID > 0",
     {"view V_CLIENTE", "column V_CLIENTE.ID", "column V_CLIENTE.NOME"}},
    {"computed column over an external function",
     K::Computed,
     "TOTAL",
     "CLIENTE",
     "(F_ARRED(PRECO * QTD))",
     {"function F_ARRED", "column CLIENTE.PRECO", "column CLIENTE.QTD"}},
    {"check constraint over another table",
     K::Check,
     "CK_PEDIDO_VALOR",
     "PEDIDO",
     "(VALOR <= (SELECT MAX(L.VALOR_MAX) FROM LIMITE L))",
     {"column PEDIDO.VALOR", "table LIMITE", "column LIMITE.VALOR_MAX"}},
    {"view over domain-typed columns depends on the domains",
     K::View,
     "V_PED",
     "",
     "SELECT ID, VALOR FROM PEDIDO",
     {"table PEDIDO", "column PEDIDO.ID", "column PEDIDO.VALOR", "domain D_VALOR"}},
    {"unqualified column of a join goes to the first table that has it",
     K::View,
     "V_JOIN",
     "",
     "SELECT STATUS, VALOR FROM CLIENTE C JOIN PEDIDO P ON P.CLIENTE_ID = C.ID",
     {"table CLIENTE", "table PEDIDO", "column CLIENTE.STATUS", "column PEDIDO.VALOR",
      "column PEDIDO.CLIENTE_ID", "column CLIENTE.ID", "domain D_NOME", "domain D_VALOR"}},
    {"system tables are never recorded",
     K::Procedure,
     "P_SYS",
     "",
     "BEGIN SELECT RDB$RELATION_ID FROM RDB$DATABASE INTO :X; END",
     {}},
    {"a star depends on the whole table",
     K::View,
     "V_STAR",
     "",
     "SELECT * FROM LIMITE",
     {"table LIMITE"}},
    {"selectable procedure in FROM",
     K::View,
     "V_SALDO",
     "",
     "SELECT S.SALDO FROM P_SALDO(1) S",
     {"procedure P_SALDO"}},
    {"DML targets, column lists, assigned columns and NEXT VALUE FOR",
     K::Procedure,
     "P_DML",
     "",
     "BEGIN\r\n"
     "  INSERT INTO ITEM (PEDIDO_ID, QTD) VALUES (NEXT VALUE FOR G_CLIENTE, 1);\r\n"
     "  UPDATE PEDIDO SET STATUS = 2 WHERE ID = 5;\r\n"
     "  DELETE FROM LIMITE WHERE VALOR_MAX < 0;\r\n"
     "END",
     {"table ITEM", "column ITEM.PEDIDO_ID", "column ITEM.QTD", "generator G_CLIENTE",
      "table PEDIDO", "column PEDIDO.STATUS", "column PEDIDO.ID", "table LIMITE",
      "column LIMITE.VALOR_MAX"}},
    {"a declared variable is not taken for a generator",
     K::Procedure,
     "P_VAR",
     "",
     "DECLARE VARIABLE G_CLIENTE INTEGER;\r\nBEGIN G_CLIENTE = G_CLIENTE + 1; END",
     {}},
    {"a plain name outside statements may be a generator",
     K::Procedure,
     "P_GEN",
     "",
     "BEGIN X = G_CLIENTE; END",
     {"generator G_CLIENTE"}},
    {"SET GENERATOR and WHEN EXCEPTION are recorded, EXECUTE STATEMENT text is not",
     K::Procedure,
     "P_WHEN",
     "",
     "BEGIN\r\n"
     "  EXECUTE STATEMENT 'DELETE FROM ITEM';\r\n"
     "  SET GENERATOR G_CLIENTE TO 0;\r\n"
     "  WHEN EXCEPTION E_ERRO DO EXIT;\r\n"
     "END",
     {"exception E_ERRO", "generator G_CLIENTE"}},
    {"functions called as statements",
     K::Procedure,
     "P_CTX",
     "",
     "BEGIN RDB$SET_CONTEXT('USER_SESSION', 'A', 1); F_ARRED(2); END",
     {"function F_ARRED"}},
    {"a recursive procedure does not depend on itself",
     K::Procedure,
     "P_REC",
     "",
     "BEGIN EXECUTE PROCEDURE P_REC; END",
     {}},
    {"expression index", K::Index, "IX_NOME", "CLIENTE", "(UPPER(NOME))", {"column CLIENTE.NOME"}},
    {"correlated subquery sees the outer alias",
     K::View,
     "V_CORR",
     "",
     "SELECT C.ID FROM CLIENTE C WHERE EXISTS "
     "(SELECT 1 FROM PEDIDO P WHERE P.CLIENTE_ID = C.ID AND STATUS = 1)",
     {"table CLIENTE", "column CLIENTE.ID", "table PEDIDO", "column PEDIDO.CLIENTE_ID",
      "column PEDIDO.STATUS", "domain D_NOME", "domain D_VALOR"}},
    {"union, grouping, ordering and built-in functions",
     K::View,
     "V_MIX",
     "",
     "SELECT CAST(ID AS VARCHAR(10)) || SUBSTRING(NOME FROM 1 FOR 3),\r\n"
     "  CASE WHEN QTD > 0 THEN 'S' ELSE 'N' END\r\n"
     "FROM CLIENTE GROUP BY ID, NOME, QTD\r\n"
     "UNION ALL SELECT COUNT(*), MAX(VALOR_MAX) FROM LIMITE ORDER BY 1",
     {"table CLIENTE", "column CLIENTE.ID", "column CLIENTE.NOME", "column CLIENTE.QTD",
      "domain D_NOME", "table LIMITE", "column LIMITE.VALOR_MAX"}},
    {"clauses, predicates and built-ins that name no object",
     K::View,
     "V_CLAUSES",
     "",
     "SELECT FIRST 10 SKIP 2 DISTINCT C.ID, EXTRACT(YEAR FROM CURRENT_TIMESTAMP),\r\n"
     "  POSITION('A' IN C.NOME), DATEADD(1 DAY TO CURRENT_DATE), _WIN1252 'x' COLLATE PT_BR,\r\n"
     "  D.SOMA\r\n"
     "FROM CLIENTE C LEFT OUTER JOIN\r\n"
     "  (SELECT CLIENTE_ID, SUM(VALOR) FROM PEDIDO GROUP BY 1) D (CLI, SOMA) ON D.CLI = C.ID\r\n"
     "WHERE C.ID BETWEEN 1 AND 10 AND C.NOME LIKE 'A%' ESCAPE '\\' AND C.NOME STARTING WITH 'A'\r\n"
     "  AND C.NOME CONTAINING 'b' AND C.STATUS IN (1, 2) AND C.QTD IS NOT DISTINCT FROM 3\r\n"
     "  AND NOT C.PRECO IS NULL\r\n"
     "PLAN JOIN (C NATURAL, D PEDIDO INDEX (IX_A, IX_B))\r\n"
     "ORDER BY 1 DESC NULLS LAST ROWS 1 TO 5\r\n"
     "WITH CHECK OPTION",
     {"table CLIENTE", "column CLIENTE.ID", "column CLIENTE.NOME", "column CLIENTE.STATUS",
      "column CLIENTE.QTD", "column CLIENTE.PRECO", "domain D_NOME", "table PEDIDO",
      "column PEDIDO.CLIENTE_ID", "column PEDIDO.VALOR", "domain D_VALOR"}},
    {"dynamic statements, autonomous blocks, RETURNING, sequences and error handlers",
     K::Procedure,
     "P_STMTS",
     "",
     "DECLARE VARIABLE V INTEGER;\r\n"
     "BEGIN\r\n"
     "  FOR EXECUTE STATEMENT 'SELECT 1 FROM LIMITE' INTO :V DO POST_EVENT 'x';\r\n"
     "  IN AUTONOMOUS TRANSACTION DO\r\n"
     "    DELETE FROM ITEM I WHERE I.QTD = 0 RETURNING I.PEDIDO_ID INTO :V;\r\n"
     "  ALTER SEQUENCE G_CLIENTE RESTART WITH 0;\r\n"
     "  SELECT FIRST 1 VALOR FROM PEDIDO ORDER BY ID INTO :V;\r\n"
     "  WHILE (V > 0) DO V = V - 1;\r\n"
     "  WHEN SQLCODE -803, GDSCODE unique_key_violation DO EXCEPTION;\r\n"
     "END",
     {"table ITEM", "column ITEM.QTD", "column ITEM.PEDIDO_ID", "generator G_CLIENTE",
      "table PEDIDO", "column PEDIDO.VALOR", "column PEDIDO.ID"}},
    {"a qualified column may carry a reserved word's name",
     K::Procedure,
     "P_KW",
     "",
     "BEGIN UPDATE LIMITE L SET L.TYPE = 1 WHERE L.TYPE IS NULL; END",
     {"table LIMITE", "column LIMITE.TYPE"}},
    {"a label, a loop, LEAVE and a cursor",
     K::Procedure,
     "P_LOOP",
     "",
     "DECLARE VARIABLE I INTEGER = 0;\r\n"
     "DECLARE C CURSOR FOR (SELECT QTD FROM ITEM);\r\n"
     "BEGIN\r\n"
     "  L1: WHILE (I < 10) DO BEGIN I = I + 1; IF (I = 5) THEN LEAVE L1; END\r\n"
     "  OPEN C; FETCH C INTO :I; CLOSE C;\r\n"
     "END",
     {"table ITEM", "column ITEM.QTD"}},
    {"common table expressions, recursive ones included, are not objects",
     K::View,
     "V_CTE",
     "",
     "WITH RECURSIVE R (N) AS (SELECT 1 FROM LIMITE UNION ALL SELECT N + 1 FROM R WHERE N < 3),\r\n"
     "  T AS (SELECT CLIENTE_ID, SUM(VALOR) S FROM PEDIDO GROUP BY 1)\r\n"
     "SELECT C.NOME, T.S FROM CLIENTE C JOIN T ON T.CLIENTE_ID = C.ID CROSS JOIN R",
     {"table LIMITE", "table PEDIDO", "column PEDIDO.CLIENTE_ID", "column PEDIDO.VALOR",
      "domain D_VALOR", "table CLIENTE", "column CLIENTE.NOME", "column CLIENTE.ID",
      "domain D_NOME"}},
    {"window functions, OFFSET and FETCH",
     K::View,
     "V_WIN",
     "",
     "SELECT ID, ROW_NUMBER() OVER (PARTITION BY STATUS ORDER BY VALOR DESC),\r\n"
     "  SUM(VALOR) OVER (), LAG(VALOR, 1) OVER (ORDER BY CLIENTE_ID)\r\n"
     "FROM PEDIDO ORDER BY ID OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY",
     {"table PEDIDO", "column PEDIDO.ID", "column PEDIDO.STATUS", "column PEDIDO.VALOR",
      "column PEDIDO.CLIENTE_ID", "domain D_VALOR"}},
    {"MERGE with its target, source and every branch",
     K::Procedure,
     "P_MERGE",
     "",
     "BEGIN\r\n"
     "  MERGE INTO ITEM I USING (SELECT ID, STATUS FROM PEDIDO) P ON I.PEDIDO_ID = P.ID\r\n"
     "  WHEN MATCHED AND I.QTD > 0 THEN UPDATE SET QTD = I.QTD + 1\r\n"
     "  WHEN MATCHED THEN DELETE\r\n"
     "  WHEN NOT MATCHED THEN INSERT (PEDIDO_ID, QTD) VALUES (P.ID, 0);\r\n"
     "  MERGE INTO LIMITE L USING CLIENTE C ON L.VALOR_MAX = C.PRECO\r\n"
     "  WHEN NOT MATCHED THEN INSERT VALUES (C.QTD, 1);\r\n"
     "END",
     {"table ITEM", "column ITEM.PEDIDO_ID", "column ITEM.QTD", "table PEDIDO",
      "column PEDIDO.ID", "column PEDIDO.STATUS", "table LIMITE", "column LIMITE.VALOR_MAX",
      "table CLIENTE", "column CLIENTE.PRECO", "column CLIENTE.QTD"}},
    {"sub-routines: their calls are not objects, their bodies are read",
     K::Procedure,
     "P_SUB",
     "",
     "DECLARE FUNCTION F_DOBRO (A INTEGER NOT NULL, B INTEGER = 2) RETURNS INTEGER\r\n"
     "  DETERMINISTIC AS\r\n"
     "  DECLARE X INTEGER;\r\n"
     "BEGIN\r\n"
     "  SELECT COUNT(*) FROM ITEM INTO :X;\r\n"
     "  RETURN A * B + X;\r\n"
     "END\r\n"
     "DECLARE PROCEDURE P_INTERNO (A INTEGER) RETURNS (B INTEGER) AS\r\n"
     "BEGIN B = A; SUSPEND; END\r\n"
     "DECLARE VARIABLE V INTEGER;\r\n"
     "BEGIN\r\n"
     "  V = F_DOBRO(1);\r\n"
     "  EXECUTE PROCEDURE P_INTERNO 1 RETURNING_VALUES :V;\r\n"
     "  V = F_ARRED(V);\r\n"
     "END",
     {"table ITEM", "function F_ARRED"}},
    {"scrollable cursors and every FETCH orientation",
     K::Procedure,
     "P_SCROLL",
     "",
     "DECLARE C SCROLL CURSOR FOR (SELECT QTD FROM ITEM);\r\n"
     "DECLARE D NO SCROLL CURSOR FOR (WITH W AS (SELECT ID FROM PEDIDO) SELECT ID FROM W);\r\n"
     "DECLARE I INTEGER;\r\n"
     "BEGIN\r\n"
     "  OPEN C;\r\n"
     "  FETCH NEXT FROM C INTO :I; FETCH PRIOR FROM C INTO :I; FETCH FIRST FROM C INTO :I;\r\n"
     "  FETCH LAST FROM C INTO :I; FETCH ABSOLUTE 2 FROM C INTO :I;\r\n"
     "  FETCH RELATIVE -1 FROM C INTO :I;\r\n"
     "  CLOSE C;\r\n"
     "END",
     {"table ITEM", "column ITEM.QTD", "table PEDIDO", "column PEDIDO.ID"}},
    {"RETURNING OLD and NEW in a procedure name the statement's table",
     K::Procedure,
     "P_RET",
     "",
     "DECLARE V INTEGER;\r\n"
     "BEGIN\r\n"
     "  UPDATE ITEM SET QTD = 0 WHERE PEDIDO_ID = 1 RETURNING OLD.QTD INTO :V;\r\n"
     "  DELETE FROM LIMITE WHERE VALOR_MAX = 0 RETURNING OLD.TYPE INTO :V;\r\n"
     "  FOR WITH X AS (SELECT ID FROM CLIENTE) SELECT ID FROM X INTO :V DO SUSPEND;\r\n"
     "END",
     {"table ITEM", "column ITEM.QTD", "column ITEM.PEDIDO_ID", "table LIMITE",
      "column LIMITE.VALOR_MAX", "column LIMITE.TYPE", "table CLIENTE", "column CLIENTE.ID"}},
    {"a stored function is called by its name, an external function by its own",
     K::Procedure,
     "P_FUNC",
     "",
     "DECLARE V INTEGER;\r\n"
     "BEGIN\r\n"
     "  SELECT F_TAXA(ID) + F_ARRED(PRECO) FROM CLIENTE INTO :V;\r\n"
     "END",
     {"table CLIENTE", "column CLIENTE.ID", "column CLIENTE.PRECO", "stored function F_TAXA",
      "function F_ARRED"}},
    {"a subquery in the select list sees the outer FROM list",
     K::View,
     "V_HEAD",
     "",
     "SELECT C.ID, (SELECT MAX(P.VALOR) FROM PEDIDO P WHERE P.CLIENTE_ID = C.ID AND QTD > 0)\r\n"
     "FROM CLIENTE C",
     {"table CLIENTE", "column CLIENTE.ID", "column CLIENTE.QTD", "table PEDIDO",
      "column PEDIDO.VALOR", "column PEDIDO.CLIENTE_ID", "domain D_NOME", "domain D_VALOR"}},
};

// Each case gets a new schema, so dependencies from earlier cases cannot build up. A clean run
// must leave the host callback unused, both DependsOn and UsedBy in step, and the parser with no
// current object and no open contexts.
TEST(DepparseBodies, RecordsEveryReferenceOfABody) {
  for (const BodyCase& c : kBodies) {
    SCOPED_TRACE(c.what);
    SalesSchema s;
    TDbObj* obj = AddBodyObject(s, c);
    ASSERT_NE(obj, nullptr);
    TIbExParser p(&s.Objs);
    p.ServerOptions.SQLDialect = 3;
    std::vector<std::string> shown;
    p.OnErrorMessage = [&](void*, const std::string& t) { shown.push_back(t); };
    p.AnalyzeBody(obj);
    // The first message's text is streamed only when there is one, so the failure output shows
    // why.
    EXPECT_EQ(p.Messages.Count(), 0) << (p.Messages.Count() ? p.Messages.Items(0).Text : "");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(DependsOnSet(obj), c.expected);
    EXPECT_TRUE(Mirrored(obj)) << "UsedBy must mirror DependsOn";
    EXPECT_EQ(p.CurrentObject, nullptr);
    EXPECT_TRUE(p.Contexts.empty());
  }
}

TEST(DepparseBodies, RecordsThePositionOfEachReference) {
  // The same body is read with CR LF and with a bare LF. The same expected positions for both show
  // that a lone LF ends a line and that a CR does not count as a column.
  for (const char* eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
    SalesSchema s;
    const std::string body = std::string("BEGIN") + eol +          // line 1
                             "  SELECT A.NOME" + eol +             // line 2: NOME at 12
                             "  FROM CLIENTE A" + eol +            // line 3: CLIENTE at 8
                             "  INTO :N;" + eol +                  // line 4
                             "  EXECUTE PROCEDURE P_LOG;" + eol +  // line 5: P_LOG at 21
                             "END";
    TPrcData* p = s.procedure("P_POS", body, {}, {});
    TIbExParser parser(&s.Objs);
    parser.AnalyzeBody(p);
    ASSERT_EQ(parser.Messages.Count(), 0);

    struct Expect {
      TDbObj* target;
      int line;
      int column;
    };
    // Positions are 1-based. In "  SELECT A.NOME", column 12 is the N after two spaces, SELECT, a
    // space, A and the dot, so the record points at the column name and not at its alias. P_LOG at
    // 21 follows the same count across "  EXECUTE PROCEDURE ".
    const Expect rows[] = {
        {s.Objs.FindTableField("CLIENTE", "NOME"), 2, 12},
        {s.Objs.FindTable("CLIENTE"), 3, 8},
        {s.Objs.FindProcedure("P_LOG"), 5, 21},
    };
    for (const Expect& e : rows) {
      SCOPED_TRACE(Describe(e.target));
      const TDependObj* d = Record(p, e.target);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->SourceLine, e.line);
      EXPECT_EQ(d->SourceColumn, e.column);
      // The UsedBy record on the target is found by the name of the referring procedure, and it
      // must carry the same line and column as the forward record.
      const TDependObj* back = e.target->UsedBy.Find("P_POS");
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->SourceLine, e.line);
      EXPECT_EQ(back->SourceColumn, e.column);
    }
  }
}

// Three procedures and a view analysed in one pass; the second procedure is broken.
class DepparseErrorPass : public ::testing::Test {
 protected:
  SalesSchema s;
  // The members are created in declaration order, so all four objects are in the schema before
  // Run. That order is also the order the pass is expected to meet them.
  TPrcData* good1 = s.procedure("P_A", "BEGIN SELECT NOME FROM CLIENTE INTO :N; END", {}, {});
  TPrcData* broken = s.procedure("P_B",
                                 "BEGIN\r\n"
                                 "  SELECT QTD FROM ITEM INTO :Q;\r\n"
                                 "  Q = Q + ) 2;\r\n"
                                 "  DELETE FROM LIMITE;\r\n"
                                 "END",
                                 {}, {});
  TPrcData* good2 = s.procedure("P_C", "BEGIN UPDATE PEDIDO SET STATUS = 1; END", {}, {});
  TViwData* laterView = s.view("V_Z", "SELECT VALOR_MAX FROM LIMITE", {"VALOR_MAX"});
  std::vector<std::string> shown;

  // The bodies are analysed first and LinkAll runs second, and then the messages are copied out,
  // so they outlive the parser that is local to this method.
  void Run() {
    TIbExParser p(&s.Objs);
    p.OnErrorMessage = [&](void*, const std::string& t) { shown.push_back(t); };
    p.AnalyzeAllBodies();
    p.LinkAll();
    messages.AppendFrom(&p.Messages);
  }
  TMsgManager messages;
};

// Only one message is expected even though the pass covers four bodies, so the fault in P_B
// neither repeats nor stops the pass.
TEST_F(DepparseErrorPass, ABrokenBodyIsReportedWithItsPositionAndTheOthersAreStillLinked) {
  Run();
  ASSERT_EQ(messages.Count(), 1);
  const TMsgData& m = messages.Items(0);
  EXPECT_EQ(m.MsgType, kMsgError);
  EXPECT_EQ(m.Text, "Procedure P_B: Invalid factor in expression (<)>)");
  EXPECT_EQ(m.Obj, broken);
  EXPECT_EQ(m.Line, 3);
  // The text sent to the host shows Pos:13, while the stored Column is 12, so the two positions
  // differ by one for the same fault.
  EXPECT_EQ(m.Column, 12);  // the character after ")"

  ASSERT_EQ(shown.size(), 1u) << "only the first error of a pass reaches the host";
  EXPECT_EQ(shown[0],
            "Procedure P_B: Invalid factor in expression (<)>)\r\nScript:  Line:3 Pos:13\r\n");

  EXPECT_EQ(DependsOnSet(good1), (std::set<std::string>{"table CLIENTE", "column CLIENTE.NOME"}));
  // The broken body keeps what it showed before and after the fault.
  EXPECT_EQ(DependsOnSet(broken),
            (std::set<std::string>{"table ITEM", "column ITEM.QTD", "table LIMITE"}));
  // Bodies after the broken one keep their column dependencies too.
  EXPECT_EQ(DependsOnSet(good2), (std::set<std::string>{"table PEDIDO", "column PEDIDO.STATUS"}));
  EXPECT_EQ(DependsOnSet(laterView),
            (std::set<std::string>{"table LIMITE", "column LIMITE.VALOR_MAX"}));
}

// Each row checks the prefix that names the object by kind: Procedure, View, Trigger, "Field
// TABLE/COLUMN" for a computed column, Check-constraint and Index. A count of 0 skips the count
// check where the same fault may be reported more than once.
TEST(DepparseBodies, ErrorsNameTheObjectByKind) {
  struct Row {
    const char* what;
    K kind;
    const char* name;
    const char* relation;
    const char* body;
    const char* message;
    int count;  // messages of the body; 0: not checked (a fault may be reported more than once)
  };
  const Row rows[] = {
      {"NEW in a procedure", K::Procedure, "P_X", "", "BEGIN NEW.ID = 1; END",
       "Procedure P_X: NEW./OLD. context variable is not into trigger body.", 1},
      {"OLD in a view", K::View, "V_X", "", "SELECT OLD.ID FROM CLIENTE",
       "View V_X: NEW./OLD. context variable is not into trigger body.", 1},
      {"trigger without AS", K::Trigger, "T_X", "CLIENTE", "BEGIN END",
       "Trigger T_X: Missing: AS (BEGIN)", 0},
      {"computed column", K::Computed, "TOTAL", "CLIENTE", "(PRECO * )",
       "Field CLIENTE/TOTAL: Invalid factor in expression (<)>)", 0},
      {"check constraint", K::Check, "CK_X", "PEDIDO", "(VALOR >)",
       "Check-constraint CK_X: Invalid factor in expression (<)>)", 0},
      {"index", K::Index, "IX_X", "CLIENTE", "(UPPER(NOME)", "Index IX_X: Missing: <)> (<EOF>)", 1},
      {"unknown SET", K::Procedure, "P_SET", "", "BEGIN SET NAMES WIN1252; END",
       "Procedure P_SET: Unknown SET-statement", 1},
      {"unknown statement", K::Procedure, "P_ST", "", "BEGIN COMMIT WORK; DELETE FROM ITEM; END",
       "Procedure P_ST: Invalid statement (COMMIT)", 1},
      {"text after the body", K::View, "V_TAIL", "", "SELECT ID FROM CLIENTE C X",
       "View V_TAIL: Missing: <EOF> (<Ident>: X)", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SalesSchema s;
    // The row is turned into a BodyCase with an empty expected set only so that AddBodyObject can
    // build the object.
    BodyCase c{r.what, r.kind, r.name, r.relation, r.body, {}};
    TDbObj* obj = AddBodyObject(s, c);
    TIbExParser p(&s.Objs);
    // The host callback is set to do nothing, so only the collected Messages are examined.
    p.OnErrorMessage = [](void*, const std::string&) {};
    p.AnalyzeBody(obj);
    ASSERT_GE(p.Messages.Count(), 1);
    EXPECT_EQ(p.Messages.Items(0).Text, r.message);
    EXPECT_EQ(p.Messages.Items(0).Obj, obj);
    if (r.count) {
      EXPECT_EQ(p.Messages.Count(), r.count);
    }
  }
  // The statement after an unknown one is still read.
  SalesSchema s;
  TPrcData* proc = s.procedure("P_ST", "BEGIN COMMIT WORK; DELETE FROM ITEM; END", {}, {});
  TIbExParser p(&s.Objs);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.AnalyzeBody(proc);
  EXPECT_EQ(DependsOnSet(proc), (std::set<std::string>{"table ITEM"}));
}

// An exception object has no body grammar, so its message names the class TExcData, and a null
// object gets a general message. Neither call records any dependency.
TEST(DepparseBodies, RefusesObjectsWithoutABodyGrammar) {
  SalesSchema s;
  TIbExParser p(&s.Objs);
  std::vector<std::string> shown;
  p.OnErrorMessage = [&](void*, const std::string& t) { shown.push_back(t); };
  TDbObj* exc = s.Objs.FindException("E_ERRO");
  exc->BodySQL = "anything";
  p.AnalyzeBody(exc);
  p.AnalyzeBody(nullptr);
  ASSERT_EQ(p.Messages.Count(), 2);
  EXPECT_EQ(p.Messages.Items(0).Text, "Body parsing for DB-Obj: (TExcData) not implemented.");
  EXPECT_EQ(p.Messages.Items(1).Text, "Expression / body parsing not implemented.");
  EXPECT_EQ(exc->DependsOn.Count(), 0);
  // An empty body is simply skipped.
  TPrcData* empty = s.procedure("P_EMPTY", "  \r\n ", {}, {});
  p.AnalyzeBody(empty);
  EXPECT_EQ(p.Messages.Count(), 2);
}

TEST(DepparseBodies, ADeeplyNestedBodyIsRefusedWithoutStoppingThePass) {
  SalesSchema s;
  // A run of 100000 opening parentheses, a 1, and 100000 closing ones, all inside one assignment.
  const std::string deep =
      "BEGIN X = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "; END";
  TPrcData* p1 = s.procedure("P_DEEP", deep, {}, {});
  TPrcData* p2 = s.procedure("P_NEXT", "BEGIN DELETE FROM ITEM WHERE QTD = 0; END", {}, {});
  TIbExParser p(&s.Objs);
  p.OnErrorMessage = [](void*, const std::string&) {};
  // The refusal drops every dependency of P_DEEP but only ends that body, so P_NEXT is still read
  // in the same pass.
  p.AnalyzeAllBodies();
  ASSERT_EQ(p.Messages.Count(), 1);
  EXPECT_EQ(p.Messages.Items(0).Text, "Procedure P_DEEP: Body nested too deeply.");
  EXPECT_EQ(p1->DependsOn.Count(), 0);
  EXPECT_EQ(DependsOnSet(p2), (std::set<std::string>{"table ITEM", "column ITEM.QTD"}));
}

// A chain of 1000 ELSE IF branches must not be taken for deep nesting. With i=0 the loop writes "
// IF (V = 0) THEN V = V + 1;" and every later i writes an "  ELSE IF" line. V is a declared
// variable, so only the final ELSE DELETE adds ITEM.
TEST(DepparseBodies, ALongElseIfChainIsRead) {
  SalesSchema s;
  std::string body = "DECLARE V INTEGER;\r\nBEGIN\r\n";
  for (int i = 0; i < 1000; ++i)
    body += (i ? "  ELSE IF (V = " : "  IF (V = ") + std::to_string(i) + ") THEN V = V + 1;\r\n";
  body += "  ELSE DELETE FROM ITEM;\r\nEND";
  TPrcData* proc = s.procedure("P_CHAIN", body, {}, {});
  TIbExParser p(&s.Objs);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.AnalyzeBody(proc);
  EXPECT_EQ(p.Messages.Count(), 0) << (p.Messages.Count() ? p.Messages.Items(0).Text : "");
  EXPECT_EQ(DependsOnSet(proc), (std::set<std::string>{"table ITEM"}));
}

// Each select head is read once: deep nesting reads every level and links the innermost.
TEST(DepparseBodies, NestedSubqueriesAreReadAtEveryDepth) {
  for (int depth : {1, 30, 200}) {
    SCOPED_TRACE(depth);
    SalesSchema s;
    std::string body = "SELECT C.ID FROM CLIENTE C WHERE C.ID IN ";
    for (int i = 0; i < depth; ++i)
      body += "(SELECT (SELECT MAX(P.VALOR) FROM PEDIDO P WHERE P.ID = C.ID) FROM ITEM WHERE QTD IN ";
    body += "(SELECT VALOR_MAX FROM LIMITE)";
    body += std::string(static_cast<size_t>(depth), ')');
    TViwData* v = s.view("V_DEEP", body, {"ID"});
    TIbExParser p(&s.Objs);
    p.OnErrorMessage = [](void*, const std::string&) {};
    p.AnalyzeBody(v);
    EXPECT_EQ(p.Messages.Count(), 0) << (p.Messages.Count() ? p.Messages.Items(0).Text : "");
    EXPECT_EQ(DependsOnSet(v),
              (std::set<std::string>{"table CLIENTE", "column CLIENTE.ID", "table PEDIDO",
                                     "column PEDIDO.VALOR", "column PEDIDO.ID", "table ITEM",
                                     "column ITEM.QTD", "table LIMITE", "column LIMITE.VALOR_MAX",
                                     "domain D_NOME", "domain D_VALOR"}));
  }
}

TEST(DepparseBodies, AStopRequestEndsTheBodyAndThePass) {
  SalesSchema s;
  TPrcData* p1 = s.procedure("P_A", "BEGIN DELETE FROM ITEM; END", {}, {});
  TPrcData* p2 = s.procedure("P_B", "BEGIN DELETE FROM LIMITE; END", {}, {});
  TIbExParser p(&s.Objs);
  p.OnErrorMessage = [](void*, const std::string&) {};
  // The request is raised before the pass starts, so the very first body is interrupted.
  TIbExParser::RequestStop();
  p.AnalyzeAllBodies();
  // The flag is read and then cleared before any EXPECT or ASSERT. A failing ASSERT therefore
  // cannot leave it raised for later tests.
  const bool stopped = TIbExParser::StopRequested();
  TIbExParser::ClearStop();
  EXPECT_TRUE(stopped);
  // Only one message is expected, because the pass stops after P_A: neither procedure records a
  // dependency and P_B is never reported.
  ASSERT_EQ(p.Messages.Count(), 1);
  EXPECT_EQ(p.Messages.Items(0).Text, "Procedure P_A: Body reading interrupted.");
  EXPECT_EQ(p1->DependsOn.Count(), 0);
  EXPECT_EQ(p2->DependsOn.Count(), 0);
}

TEST(DepparseBodies, WarningModeKeepsTheObjectAndLogsThePosition) {
  SalesSchema s;
  TTrgData* t = s.trigger("T_OLD", "CLIENTE", "begin\n  new.id = 1;\nend");
  TIbExParser p(&s.Objs);
  p.ErrorsAsWarnings = true;
  std::vector<std::string> shown, logged;
  p.OnErrorMessage = [&](void*, const std::string& x) { shown.push_back(x); };
  p.OnLogNextLine = [&](void*, const std::string& x) { logged.push_back(x); };
  p.AnalyzeBody(t);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(p.Messages.Count(), 1);
  EXPECT_EQ(p.Messages.Items(0).MsgType, kMsgWarning);
  EXPECT_EQ(p.Messages.Items(0).Line, 1);
  EXPECT_EQ(p.Messages.Items(0).Column, 1);
  ASSERT_EQ(logged.size(), 1u);
  // A result of 0 from rfind with start 0 means the logged line begins with this text. Anything
  // after it in the line is not checked.
  EXPECT_EQ(logged[0].rfind("Warning: Trigger T_OLD: Missing: AS (BEGIN) at line 1, column 1.", 0),
            0u)
      << logged[0];
  EXPECT_FALSE(p.Messages.HasErrors());
}

}  // namespace
