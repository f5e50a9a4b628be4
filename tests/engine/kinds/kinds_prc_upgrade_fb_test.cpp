// Runs the script the procedure, trigger, view, generator, exception, role and grant steps
// build on a real database, proving the statement texts and their order are accepted.
#include <gtest/gtest.h>

#include "engine/access/client/fb_client.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "kinds_prc_linked_pair.h"
#include "tests/support/fb_temp_database.h"

using namespace kinds2_test;

namespace {
// The database the test starts from, matching the target side built below object for object. SET
// TERM switches the statement terminator to ^ so that procedure and trigger bodies, which contain
// semicolons, each run as one statement, then switches it back.
const char* const kTargetSchema = R"(
CREATE TABLE CLIENTE (ID INTEGER, NOME VARCHAR(20));
CREATE GENERATOR G_OLD;
CREATE GENERATOR G_BOTH;
CREATE EXCEPTION E_MSG 'old message';
CREATE EXCEPTION E_OLD 'gone';
SET TERM ^ ;
CREATE PROCEDURE S(A INTEGER) RETURNS (R INTEGER) AS
BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE C RETURNS (R INTEGER) AS
BEGIN SELECT R FROM S(1) INTO :R; SUSPEND; END^
CREATE TRIGGER T_BI FOR CLIENTE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN NEW.NOME = 'old'; END^
SET TERM ; ^
CREATE VIEW V_CLI (ID, NOME) AS SELECT ID, NOME FROM CLIENTE;
CREATE ROLE R_OLD;
GRANT SELECT ON CLIENTE TO JOAO;
)";

// Builds objects into one collection. Each builder hands ownership to Objs through AddObject and
// returns the stored pointer cast back to its kind, which the test keeps for AddDependency.
struct Side {
  TObjs& Objs;

  // Both sides get the same two columns, so the table itself yields no change and only the objects
  // built on it differ.
  TTblData* table() {
    auto t = std::make_unique<TTblData>(&Objs);
    t->Name = "CLIENTE";
    t->AddColumn(MakeField(&Objs, "ID", FldType::Integer));
    t->AddColumn(MakeField(&Objs, "NOME", FldType::VarChar, 20));
    return static_cast<TTblData*>(Objs.AddObject(std::move(t)));
  }
  // Every input parameter is INTEGER and every procedure has the single INTEGER output R; an empty
  // In gives a procedure without inputs.
  TPrcData* proc(const std::string& Name, const std::vector<std::string>& In,
                 const std::string& Body) {
    auto p = std::make_unique<TPrcData>(&Objs);
    p->Name = Name;
    p->BodySQL = Body;
    for (const std::string& i : In) p->AddInputParam(MakeField(&Objs, i, FldType::Integer));
    p->AddOutputParam(MakeField(&Objs, "R", FldType::Integer));
    return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
  }
  // Name and table are fixed, so the master and target triggers always pair. Only the body
  // differs, and the caller passes it with its leading AS.
  void trigger(const std::string& Body) {
    auto t = std::make_unique<TTrgData>(&Objs);
    t->Name = "T_BI";
    t->SetRelationName("CLIENTE");
    t->TriggerType = 1;
    t->BodySQL = Body;
    Objs.AddObject(std::move(t));
  }
  TViwData* view(const std::string& Body) {
    auto v = std::make_unique<TViwData>(&Objs);
    v->Name = "V_CLI";
    v->BodySQL = Body;
    v->AddColumn(MakeField(&Objs, "ID", FldType::Integer));
    v->AddColumn(MakeField(&Objs, "NOME", FldType::VarChar, 20));
    return static_cast<TViwData*>(Objs.AddObject(std::move(v)));
  }
  void generator(const std::string& Name) {
    auto g = std::make_unique<TGnrData>(&Objs);
    g->Name = Name;
    Objs.AddObject(std::move(g));
  }
  void exception(const std::string& Name, const std::string& Message) {
    auto e = std::make_unique<TExcData>(&Objs);
    e->Name = Name;
    e->ExceptionMessage = Message;
    Objs.AddObject(std::move(e));
  }
  void role(const std::string& Name) {
    auto r = std::make_unique<TRolData>(&Objs);
    r->Name = Name;
    Objs.AddObject(std::move(r));
  }
  // Grants go through AddGrant rather than AddObject, and RekeyGrants runs after each single add,
  // so every call leaves the grant collection rekeyed.
  void grant(std::uint32_t Privileges, const std::string& Object, int ObjectType,
             const std::string& Grantee, int GranteeType) {
    auto g = std::make_unique<TGntData>(&Objs);
    g->Privileges = Privileges;
    g->ObjectName = Object;
    g->ObjectType = ObjectType;
    g->Grantee = Grantee;
    g->GranteeType = GranteeType;
    Objs.AddGrant(std::move(g));
    Objs.RekeyGrants();
  }
};

std::string queryOne(FbDatabase& Db, const std::string& Sql) {
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setSQL(Sql);
  q.open();
  std::string value = q.eof() ? "<none>" : q.field(0).asString();
  q.close();
  tr.commit();
  return value;
}
}  // namespace

// The master differs from the target in every kind. S gains input B and C calls S(1, 2); the
// trigger and view bodies change; generators, exceptions and roles are added, kept and removed;
// and JOAO's grant widens.
TEST(KindsUpgradeOnDatabase, ScriptBuiltByTheStepsRunsAndLeavesTheMasterShape) {
  TempDatabase tdb;
  tdb.execute(kTargetSchema);

  LinkedPair pair;
  Side target{pair.Target};
  TTblData* tt = target.table();
  TPrcData* ts = target.proc("S", {"A"}, "BEGIN R = A; SUSPEND; END");
  TPrcData* tc = target.proc("C", {}, "BEGIN SELECT R FROM S(1) INTO :R; SUSPEND; END");
  target.trigger("AS\r\nBEGIN NEW.NOME = 'old'; END");
  TViwData* tv = target.view("SELECT ID, NOME FROM CLIENTE");
  target.generator("G_OLD");
  target.generator("G_BOTH");
  target.exception("E_MSG", "old message");
  target.exception("E_OLD", "gone");
  target.role("R_OLD");
  target.grant(Privilege::Select, "CLIENTE", 0, "JOAO", 8);
  // Each side records that C uses S and that V_CLI reads CLIENTE, so the phases see the same
  // dependencies the database holds.
  AddDependency(&pair.Target, tc, ts, -1, -1, "");
  AddDependency(&pair.Target, tv, tt, -1, -1, "");

  Side master{pair.Master};
  TTblData* mt = master.table();
  TPrcData* ms = master.proc("S", {"A", "B"}, "BEGIN R = A + B; SUSPEND; END");
  TPrcData* mc = master.proc("C", {}, "BEGIN SELECT R FROM S(1, 2) INTO :R; SUSPEND; END");
  master.trigger("AS\r\nBEGIN NEW.NOME = 'new'; END");
  TViwData* mv = master.view("SELECT ID, NOME FROM CLIENTE WHERE ID > 0");
  master.generator("G_NEW");
  master.generator("G_BOTH");
  master.exception("E_MSG", "new 'message'");
  master.exception("E_NEW", "fresh");
  master.role("R_NEW");
  master.grant(Privilege::Select | Privilege::Update, "CLIENTE", 0, "JOAO", 8);
  master.grant(Privilege::Execute, "C", 5, "R_NEW", 13);
  AddDependency(&pair.Master, mc, ms, -1, -1, "");
  AddDependency(&pair.Master, mv, mt, -1, -1, "");
  // Prepare links the two sides before any phase runs.
  pair.Prepare();

  // The object-kind phases in the comparer's order.
  const TCompareContext ctx = pair.Ctx();
  // CreateViews and AlterProcedures each run twice here. Because the whole script must execute, a
  // second pass cannot repeat a statement the database would reject.
  EmptyTriggersBeforeDrop(ctx);
  DropOldProcedures(ctx);
  DropOldTriggers(ctx);
  DropOldViews(ctx);
  DropExceptions(ctx);
  CreateNewProcedures(ctx);
  CreateViews(ctx);
  AlterViews(ctx);
  CreateGenerators(ctx);
  CreateExceptions(ctx);
  AlterExceptions(ctx);
  AlterProcedures(ctx);
  CreateNewTriggers(ctx);
  CreateViews(ctx);
  AlterTriggers(ctx);
  GeneratorDescriptions(ctx);
  DropGenerators(ctx);
  AlterProcedures(ctx);
  CreateRoles(ctx);
  RevokeGrants(ctx);
  AddGrants(ctx);
  DropRoles(ctx);

  std::string script;
  // Lines are joined with newlines and run as one script; on failure the whole script is printed.
  for (const std::string& line : pair.Script()) script += line + "\n";
  ASSERT_NO_THROW(tdb.execute(script)) << script;

  FbDatabase& db = tdb.db();
  // The master's S returns A + B and C calls S(1, 2), so the result is 1 + 2 = 3 only if both
  // procedures were upgraded.
  EXPECT_EQ(queryOne(db, "SELECT R FROM C"), "3");
  // Counts S's input parameters: the master's A and B give 2, where the old S had only A.
  EXPECT_EQ(queryOne(db,
                     "SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS "
                     "WHERE RDB$PROCEDURE_NAME = 'S' AND RDB$PARAMETER_TYPE = 0"),
            "2");
  // The master's message holds quotes, which the script must escape for the text to come back
  // unchanged.
  EXPECT_EQ(queryOne(db,
                     "SELECT RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = "
                     "'E_MSG'"),
            "new 'message'");
  // E_OLD exists only in the target and E_NEW only in the master, so exactly one of the two names
  // must remain.
  EXPECT_EQ(queryOne(db,
                     "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME IN "
                     "('E_OLD', 'E_NEW')"),
            "1");
  // The inner ORDER BY fixes the LIST order. G_OLD must be gone, G_BOTH kept and G_NEW added.
  EXPECT_EQ(queryOne(db,
                     "SELECT LIST(TRIM(RDB$GENERATOR_NAME)) FROM (SELECT RDB$GENERATOR_NAME "
                     "FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME STARTING 'G_' ORDER BY 1)"),
            "G_BOTH,G_NEW");
  // The same check for roles: R_OLD exists only in the target and R_NEW only in the master.
  EXPECT_EQ(queryOne(db,
                     "SELECT COUNT(*) FROM RDB$ROLES WHERE RDB$ROLE_NAME IN "
                     "('R_OLD', 'R_NEW')"),
            "1");
  EXPECT_NE(queryOne(db,
                     "SELECT RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                     "'V_CLI'")
                .find("ID > 0"),
            std::string::npos);
  EXPECT_NE(queryOne(db,
                     "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                     "'T_BI'")
                .find("'new'"),
            std::string::npos);
  // JOAO's Select grant widens to Select and Update, so the sorted privilege codes read S,U.
  EXPECT_EQ(queryOne(db,
                     "SELECT LIST(TRIM(RDB$PRIVILEGE)) FROM (SELECT RDB$PRIVILEGE FROM "
                     "RDB$USER_PRIVILEGES WHERE RDB$USER = 'JOAO' ORDER BY 1)"),
            "S,U");
  // The Execute grant on C goes to R_NEW, which must already exist, so CreateRoles has to run
  // before AddGrants.
  EXPECT_EQ(queryOne(db,
                     "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'R_NEW' "
                     "AND RDB$RELATION_NAME = 'C' AND RDB$PRIVILEGE = 'X'"),
            "1");
}
