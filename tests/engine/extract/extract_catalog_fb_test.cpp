// Extraction of a real embedded database built from DDL: every object kind, read back into
// the structure with the attributes the comparer relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "tests/engine/extract/extract_harness.h"
#include "tests/support/fb_temp_database.h"

using extract_test::ExtractHarness;

namespace {

// Each object kind gets at least one instance, along with the cases the tests below look for. Two
// domain columns override or inherit a default. PEDIDOS has an unnamed primary key and an unnamed
// unique constraint. One constraint index is named by the user. One index is inactive and one is
// computed. There are triggers with one and with two events, column-level grants, and a table
// whose columns are moved after creation. SET TERM ^ switches the statement terminator so the PSQL
// bodies can contain semicolons.
const char* const kSchema = R"SQL(
CREATE DOMAIN D_NOME AS VARCHAR(40) DEFAULT 'X' NOT NULL CHECK (VALUE <> '');
CREATE DOMAIN D_VALOR AS NUMERIC(15,2) DEFAULT 0;
CREATE DOMAIN D_TEXTO AS BLOB SUB_TYPE TEXT SEGMENT SIZE 100;
CREATE TABLE CLIENTES (
  ID INTEGER NOT NULL,
  NOME D_NOME,
  APELIDO D_NOME DEFAULT 'Y',
  SALDO D_VALOR,
  CIDADE VARCHAR(30) DEFAULT 'SP',
  OBS D_TEXTO,
  CONSTRAINT PK_CLIENTES PRIMARY KEY (ID));
CREATE TABLE PEDIDOS (
  ID INTEGER NOT NULL PRIMARY KEY,
  CLIENTE INTEGER,
  TOTAL NUMERIC(18,2),
  DOBRO COMPUTED BY (TOTAL * 2),
  UNIQUE (CLIENTE, ID),
  CONSTRAINT FK_PED_CLI FOREIGN KEY (CLIENTE) REFERENCES CLIENTES (ID) ON DELETE CASCADE,
  CONSTRAINT CK_TOTAL CHECK (TOTAL >= 0));
CREATE TABLE ITENS (
  PEDIDO INTEGER NOT NULL,
  ITEM SMALLINT NOT NULL,
  CONSTRAINT UQ_ITENS UNIQUE (PEDIDO, ITEM) USING DESC INDEX IX_UQ_ITENS,
  CONSTRAINT FK_ITENS_PED FOREIGN KEY (PEDIDO) REFERENCES PEDIDOS (ID)
    ON UPDATE SET NULL ON DELETE SET DEFAULT);
CREATE DESC INDEX IX_PED_TOTAL ON PEDIDOS (TOTAL);
CREATE UNIQUE INDEX IX_CLI_CIDADE ON CLIENTES (CIDADE, NOME);
CREATE INDEX IX_CLI_UPPER ON CLIENTES COMPUTED BY (UPPER(CIDADE));
ALTER INDEX IX_CLI_CIDADE INACTIVE;
CREATE VIEW V_CLI (ID, NOME) AS SELECT ID, NOME FROM CLIENTES WHERE ID > 0 with check option;
CREATE GENERATOR G_PED;
CREATE EXCEPTION E_ERRO 'Falha ''grave''';
SET TERM ^;
CREATE PROCEDURE P_SOMA (A INTEGER, B VARCHAR(10)) RETURNS (C INTEGER)
AS
BEGIN
  C = :A + 1;
  SUSPEND;
END^
CREATE TRIGGER T_PED_BI FOR PEDIDOS ACTIVE BEFORE INSERT POSITION 5 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_PED, 1);
END^
CREATE TRIGGER T_PED_BIU FOR PEDIDOS INACTIVE BEFORE INSERT OR UPDATE AS
BEGIN
END^
CREATE TRIGGER T_CLI_AD FOR CLIENTES AFTER DELETE AS
BEGIN
END^
SET TERM ;^
DECLARE EXTERNAL FUNCTION F_SUB CSTRING(32) CHARACTER SET UTF8, INTEGER
  RETURNS PARAMETER 1 ENTRY_POINT 'fn_sub' MODULE_NAME 'orbelo_udf';
DECLARE EXTERNAL FUNCTION F_UP CSTRING(32) CHARACTER SET UTF8
  RETURNS CSTRING(32) CHARACTER SET UTF8 FREE_IT ENTRY_POINT 'fn_up' MODULE_NAME 'orbelo_udf';
CREATE ROLE R_VENDAS;
GRANT SELECT, INSERT, UPDATE ON CLIENTES TO USER1;
GRANT UPDATE (NOME, CIDADE) ON CLIENTES TO USER2;
GRANT SELECT ON CLIENTES TO USER2;
GRANT R_VENDAS TO USER3;
GRANT EXECUTE ON PROCEDURE P_SOMA TO USER1;
CREATE TABLE MOVIDA (A INTEGER, B INTEGER, C INTEGER, D INTEGER);
ALTER TABLE MOVIDA ALTER COLUMN D POSITION 1;
ALTER TABLE MOVIDA ALTER COLUMN B POSITION 4;
)SQL";

// One database and one extraction shared by the tests of this suite.
class ExtractCatalog : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every test reads the same extraction. The schema is executed
  // and the fixture's attachment closed before the harness is built on the same file path. The
  // run's result is only stored in ok here; SetUp checks it for each test.
  static void SetUpTestSuite() {
    db = new TempDatabase();
    db->execute(kSchema);
    db->detach();
    h = new ExtractHarness(db->path());
    ok = h->run();
  }
  // The harness is deleted before the database whose file it read. Both pointers are reset, so
  // nothing dangling is left if the suite is set up again.
  static void TearDownTestSuite() {
    delete h;
    delete db;
    h = nullptr;
    db = nullptr;
  }
  // Precondition for every test: when the shared extraction failed, each test stops here with all
  // of the harness's errors instead of failing on a null object.
  void SetUp() override { ASSERT_TRUE(ok) << h->allErrors(); }

  // The collections filled by the one shared extraction; every test reads from them and none
  // changes them.
  static TObjs& objs() { return h->objs(); }
  template <class T>
  static T* get(TSortedObjList& list, const std::string& name) {
    T* obj = dynamic_cast<T*>(list.Find(name));
    EXPECT_NE(obj, nullptr) << name;
    return obj;
  }
  // Linear scan returning the first constraint of the given type on the given table, or nullptr.
  // Unnamed constraints have an empty Name, so this is the only way the tests can reach them.
  static TCtrData* constraintOf(int type, const std::string& table) {
    for (int i = 0; i < objs().Constraints.Count(); ++i) {
      auto* c = dynamic_cast<TCtrData*>(objs().Constraints.Objects(i));
      if (c && c->CtrType == type && c->TableName == table) return c;
    }
    return nullptr;
  }

  // Shared by all tests of the suite. Created in SetUpTestSuite and owned until TearDownTestSuite.
  static TempDatabase* db;
  static ExtractHarness* h;
  // False until the extraction has run and succeeded; SetUp asserts it.
  static bool ok;
};
TempDatabase* ExtractCatalog::db = nullptr;
ExtractHarness* ExtractCatalog::h = nullptr;
bool ExtractCatalog::ok = false;

// The progress log runs from (0, 16) to (16, 16), and the connection is closed once extraction
// ends.
TEST_F(ExtractCatalog, ProgressLogAndConnectionState) {
  ASSERT_FALSE(h->progress.empty());
  EXPECT_EQ(h->progress.front(), std::make_pair(0, 16));
  EXPECT_EQ(h->progress.back(), std::make_pair(16, 16));
  EXPECT_FALSE(h->conn.GetConnected()) << "the connection is closed after the run";
  EXPECT_EQ(objs().DatabaseType, dbInterBase);
  EXPECT_EQ(objs().IBServerOptions.SQLDialect, 3);
  EXPECT_EQ(objs().IBServerOptions.DatabaseOptions.ODSMajorVersion, 12);
  EXPECT_EQ(objs().ConnectionOptions.DatabaseName, db->path());
  EXPECT_TRUE(h->extractor.Capabilities().FieldPrecision);
  EXPECT_TRUE(h->extractor.Capabilities().RelationType);
  EXPECT_TRUE(h->extractor.Capabilities().RolesTable);

  // Kind headers in the fixed order, with per-object lines between them.
  const std::vector<std::string> headers = {
      "Extracting functions...",   "Extracting domains...",
      "Extracting tables...",      "Extracting views...",
      "Extracting generators...",  "Extracting procedures...",
      "Extracting triggers...",    "Extracting indices...",
      "Extracting exceptions...",  "Extracting unique constraints...",
      "Extracting primary keys...", "Extracting foreign keys...",
      "Extracting check constraints...", "Extracting roles...",
      "Extracting grants...",      "Parsing bodies...",
      "Linking dependencies..."};
  // Each search starts at the index of the previous header. A header found earlier in the log than
  // its predecessor therefore fails, while per-object lines between headers are skipped.
  size_t at = 0;
  for (const auto& header : headers) {
    auto it = std::find(h->log.begin() + static_cast<long>(at), h->log.end(), header);
    ASSERT_NE(it, h->log.end()) << header;
    at = static_cast<size_t>(it - h->log.begin());
  }
  // Unlike the header loop, this searches the whole log, so only presence is checked, not order.
  auto has = [&](const std::string& line) {
    return std::find(h->log.begin(), h->log.end(), line) != h->log.end();
  };
  // The per-object lines must match character for character, including the spacing after the
  // dashes, which differs between the role line and the others.
  EXPECT_TRUE(has("---CLIENTES"));
  EXPECT_TRUE(has("---P_SOMA"));
  EXPECT_TRUE(has("--- R_VENDAS"));
  EXPECT_TRUE(has("---ALTER TABLE CLIENTES ADD CONSTRAINT PK_CLIENTES PRIMARY KEY (ID)"));
}

// Domains keep their declared type, default, nullability and check source, and their own name as
// AltName.
TEST_F(ExtractCatalog, Domains) {
  auto* nome = get<TDmnData>(objs().Domains, "D_NOME");
  ASSERT_NE(nome, nullptr);
  EXPECT_EQ(nome->FieldDef->TypeCode, FldType::VarChar);
  EXPECT_EQ(nome->FieldDef->CharLength, 40);
  EXPECT_EQ(nome->FieldDef->DefaultSource, "'X'");
  EXPECT_FALSE(nome->FieldDef->Nullable);
  EXPECT_EQ(nome->FieldDef->CheckSource, "(VALUE <> '')");
  EXPECT_EQ(nome->FieldDef->AltName, "D_NOME");

  auto* valor = get<TDmnData>(objs().Domains, "D_VALOR");
  ASSERT_NE(valor, nullptr);
  EXPECT_EQ(valor->FieldDef->TypeCode, FldType::Numeric);
  // NUMERIC(15,2) is stored on a BIGINT base, so the declared type and the storage type are read
  // separately.
  EXPECT_EQ(valor->FieldDef->BaseType, FldType::BigInt);
  EXPECT_EQ(valor->FieldDef->Precision, 15);
  EXPECT_EQ(valor->FieldDef->Scale, 2);
  EXPECT_EQ(valor->FieldDef->DefaultSource, "0");

  auto* texto = get<TDmnData>(objs().Domains, "D_TEXTO");
  ASSERT_NE(texto, nullptr);
  EXPECT_EQ(texto->FieldDef->SubType, 1);
  EXPECT_EQ(texto->FieldDef->SubTypeName, "TEXT");
  EXPECT_EQ(texto->FieldDef->SegmentLength, 100);
  // Only the three CREATE DOMAIN objects count. The per-column domains the server generates for
  // columns without a domain, such as CLIENTES.ID, are left out.
  EXPECT_EQ(objs().Domains.Count(), 3) << "generated RDB$ domains are not listed";
}

TEST_F(ExtractCatalog, TablesAndColumns) {
  auto* cli = get<TTblData>(objs().Tables, "CLIENTES");
  ASSERT_NE(cli, nullptr);
  // Column positions are zero-based and equal to the index in Columns. Each column points back to
  // its table through OwnerObject.
  ASSERT_EQ(cli->Columns.Count(), 6);
  const std::vector<std::string> order = {"ID", "NOME", "APELIDO", "SALDO", "CIDADE", "OBS"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cli->Columns.Names(i), order[size_t(i)]);
    EXPECT_EQ(cli->Column(i)->Position, i);
    EXPECT_EQ(cli->Column(i)->RelationName, "CLIENTES");
    EXPECT_EQ(cli->Column(i)->OwnerObject, cli);
  }
  TFldData* id = cli->FindField("ID");
  EXPECT_FALSE(id->Nullable);
  EXPECT_EQ(id->GetTypeText(), "INTEGER");
  // ID was declared without a domain, so its AltName is the server's generated RDB$ domain name
  // rather than a user name.
  EXPECT_TRUE(id->AltName.rfind("RDB$", 0) == 0);

  // A domain column inherits the domain's default; its own different default stays.
  TFldData* nome = cli->FindField("NOME");
  EXPECT_TRUE(nome->IsDomainTyped());
  EXPECT_EQ(nome->DomainName, "D_NOME");
  EXPECT_EQ(nome->DefaultSource, "");
  EXPECT_EQ(nome->CheckSource, "");
  EXPECT_EQ(cli->FindField("APELIDO")->DefaultSource, "'Y'");
  EXPECT_EQ(cli->FindField("CIDADE")->DefaultSource, "'SP'");
  // A column declared with a plain type keeps its own length and default directly.
  EXPECT_EQ(cli->FindField("CIDADE")->CharLength, 30);

  auto* ped = get<TTblData>(objs().Tables, "PEDIDOS");
  ASSERT_NE(ped, nullptr);
  // A computed column keeps its expression, with the parentheses, in BodySQL.
  EXPECT_EQ(ped->FindField("DOBRO")->BodySQL, "(TOTAL * 2)");
  EXPECT_EQ(ped->FindField("TOTAL")->GetTypeText(), "NUMERIC(18,2)");
  EXPECT_FALSE(ped->GlobalTemporary);

  // Columns moved after creation come in their new order, not in the order they were stored.
  auto* moved = get<TTblData>(objs().Tables, "MOVIDA");
  ASSERT_NE(moved, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < moved->Columns.Count(); ++i) names.push_back(moved->Columns.Names(i));
  // Traced through kSchema: the columns start as A,B,C,D. Moving D to position 1 gives D,A,B,C,
  // and moving B to position 4 gives D,A,C,B.
  EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "C", "B"}));
  // CLIENTES, PEDIDOS, ITENS and MOVIDA; the view V_CLI is counted under Views, not here.
  EXPECT_EQ(objs().Tables.Count(), 4);
}

TEST_F(ExtractCatalog, ViewWithColumnsAndDependencies) {
  auto* v = get<TViwData>(objs().Views, "V_CLI");
  ASSERT_NE(v, nullptr);
  // The select text as stored; a clause stored in full is kept as it is.
  EXPECT_EQ(v->BodySQL, "SELECT ID, NOME FROM CLIENTES WHERE ID > 0 with check option");
  ASSERT_EQ(v->Columns.Count(), 2);
  EXPECT_EQ(v->Columns.Names(0), "ID");
  // View columns carry the view's name as their relation, not the name of the table they select
  // from.
  EXPECT_EQ(static_cast<TFldData*>(v->Columns[1])->RelationName, "V_CLI");
  // The view reads CLIENTES.ID: the column knows the view uses it.
  TDbObj* id = objs().FindTableField("CLIENTES", "ID");
  ASSERT_NE(id, nullptr);
  EXPECT_GE(id->UsedBy.IndexOf("V_CLI"), 0);
  EXPECT_GE(v->DependsOn.IndexOf("ID"), 0);
}

TEST_F(ExtractCatalog, ProceduresAndParameters) {
  auto* p = get<TPrcData>(objs().Procedures, "P_SOMA");
  ASSERT_NE(p, nullptr);
  // Input and output parameters are kept apart, in declaration order, each owned by the procedure.
  ASSERT_EQ(p->InputParams.Count(), 2);
  ASSERT_EQ(p->OutputParams.Count(), 1);
  EXPECT_EQ(p->InputParams.Names(0), "A");
  EXPECT_EQ(p->InputParams.Names(1), "B");
  auto* b = static_cast<TFldData*>(p->InputParams[1]);
  EXPECT_EQ(b->GetTypeText(), "VARCHAR(10)");
  EXPECT_EQ(b->OwnerObject, p);
  EXPECT_EQ(p->OutputParams.Names(0), "C");
  // The body is compared with CR LF line ends. The header and parameter list are excluded, so the
  // body starts at BEGIN.
  EXPECT_EQ(p->BodySQL, "BEGIN\r\n  C = :A + 1;\r\n  SUSPEND;\r\nEND");
  EXPECT_EQ(p->ExtractedBody, p->BodySQL);
}

// RDB$TRIGGER_TYPE 1 is BEFORE INSERT, giving time 1 and event 2. Type 17 (BEFORE INSERT OR
// UPDATE) has more than one event, so time and event stay 0. Type 6 (AFTER DELETE) gives time 2
// and event 8.
TEST_F(ExtractCatalog, Triggers) {
  auto* bi = get<TTrgData>(objs().Triggers, "T_PED_BI");
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->RelationName, "PEDIDOS");
  EXPECT_EQ(bi->Relation, objs().FindTable("PEDIDOS"));
  EXPECT_EQ(bi->Position, 5);
  EXPECT_TRUE(bi->Active);
  EXPECT_EQ(bi->TriggerType, 1);
  EXPECT_EQ(bi->TriggerTime, 1);
  EXPECT_EQ(bi->TriggerEvents, 2);
  // Unlike a procedure body, a trigger body starts with the AS keyword.
  EXPECT_EQ(bi->BodySQL.rfind("AS\r\nBEGIN", 0), 0u) << bi->BodySQL;

  auto* biu = get<TTrgData>(objs().Triggers, "T_PED_BIU");
  ASSERT_NE(biu, nullptr);
  EXPECT_EQ(biu->TriggerType, 17);
  EXPECT_EQ(biu->TriggerTime, 0);
  EXPECT_EQ(biu->TriggerEvents, 0);
  EXPECT_FALSE(biu->Active);

  auto* ad = get<TTrgData>(objs().Triggers, "T_CLI_AD");
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->TriggerTime, 2);
  EXPECT_EQ(ad->TriggerEvents, 8);
  // Check constraints' own triggers are not listed.
  EXPECT_EQ(objs().Triggers.Count(), 3);
}

// Descending, unique, active and segment columns are read per index, including an index made
// inactive after creation.
TEST_F(ExtractCatalog, Indices) {
  auto* total = get<TIdxData>(objs().Indices, "IX_PED_TOTAL");
  ASSERT_NE(total, nullptr);
  EXPECT_TRUE(total->Descending);
  EXPECT_FALSE(total->Unique);
  EXPECT_TRUE(total->Active);
  EXPECT_EQ(total->TableName, "PEDIDOS");
  ASSERT_EQ(total->Segments.Count(), 1);
  EXPECT_EQ(total->Segments.Names(0), "TOTAL");

  auto* cidade = get<TIdxData>(objs().Indices, "IX_CLI_CIDADE");
  ASSERT_NE(cidade, nullptr);
  EXPECT_TRUE(cidade->Unique);
  EXPECT_FALSE(cidade->Active);
  ASSERT_EQ(cidade->Segments.Count(), 2);
  EXPECT_EQ(cidade->Segments.Names(1), "NOME");

  auto* upper = get<TIdxData>(objs().Indices, "IX_CLI_UPPER");
  ASSERT_NE(upper, nullptr);
  // A computed index has its expression as BodySQL and no segment columns.
  EXPECT_EQ(upper->BodySQL, "(UPPER(CIDADE))");
  EXPECT_EQ(upper->Segments.Count(), 0);
  // Indices that enforce constraints are not indices of their own.
  EXPECT_EQ(objs().FindIndex("IX_UQ_ITENS"), nullptr);
  // Only IX_PED_TOTAL, IX_CLI_CIDADE and IX_CLI_UPPER remain. Every index that backs a primary,
  // unique or foreign key is left out, whether user-named or generated.
  EXPECT_EQ(objs().Indices.Count(), 3);
}

TEST_F(ExtractCatalog, ConstraintsOfEveryType) {
  TCtrData* pk = dynamic_cast<TCtrData*>(objs().FindConstraint("PK_CLIENTES"));
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->CtrType, CtrType::PrimaryKey);
  EXPECT_EQ(pk->KeyColumns, std::vector<std::string>{"ID"});
  EXPECT_EQ(pk->IndexName, "") << "an index of the constraint's own name and type 0";
  EXPECT_GE(pk->DependsOn.IndexOf("CLIENTES"), 0);
  // The constraint depends both on its table and on each key column by name.
  EXPECT_GE(pk->DependsOn.IndexOf("ID"), 0);

  // Unnamed constraints keep the server's name as their second name only.
  TCtrData* pkPed = constraintOf(CtrType::PrimaryKey, "PEDIDOS");
  ASSERT_NE(pkPed, nullptr);
  EXPECT_EQ(pkPed->Name, "");
  // The server names unnamed constraints INTEG_ followed by a number; that name is only kept as
  // AltName.
  EXPECT_EQ(pkPed->AltName.rfind("INTEG_", 0), 0u);
  TCtrData* uqPed = constraintOf(CtrType::Unique, "PEDIDOS");
  ASSERT_NE(uqPed, nullptr);
  EXPECT_EQ(uqPed->Name, "");
  // Key columns keep their declared order, CLIENTE then ID, not the table's column order.
  EXPECT_EQ(uqPed->KeyColumns, (std::vector<std::string>{"CLIENTE", "ID"}));
  EXPECT_EQ(uqPed->IndexName, "") << "system index names are ignored";

  TCtrData* uqItens = dynamic_cast<TCtrData*>(objs().FindConstraint("UQ_ITENS"));
  ASSERT_NE(uqItens, nullptr);
  // A user-named backing index stays on the constraint, with its sort direction.
  EXPECT_EQ(uqItens->IndexName, "IX_UQ_ITENS");
  EXPECT_TRUE(uqItens->IndexDescending);

  TCtrData* fk = dynamic_cast<TCtrData*>(objs().FindConstraint("FK_PED_CLI"));
  ASSERT_NE(fk, nullptr);
  EXPECT_EQ(fk->TableName, "PEDIDOS");
  EXPECT_EQ(fk->RefTable, "CLIENTES");
  EXPECT_EQ(fk->KeyColumns, std::vector<std::string>{"CLIENTE"});
  EXPECT_EQ(fk->RefColumns, std::vector<std::string>{"ID"});
  // In this encoding, ON DELETE CASCADE reads as 2. An update rule that was not given reads as 0.
  EXPECT_EQ(fk->DeleteRule, 2);
  EXPECT_EQ(fk->UpdateRule, 0);
  EXPECT_GE(fk->DependsOn.IndexOf("CLIENTES"), 0);

  TCtrData* fk2 = dynamic_cast<TCtrData*>(objs().FindConstraint("FK_ITENS_PED"));
  ASSERT_NE(fk2, nullptr);
  // SET NULL reads as 4 and SET DEFAULT as 3, whichever action they are attached to.
  EXPECT_EQ(fk2->UpdateRule, 4);
  EXPECT_EQ(fk2->DeleteRule, 3);

  TCtrData* ck = dynamic_cast<TCtrData*>(objs().FindConstraint("CK_TOTAL"));
  ASSERT_NE(ck, nullptr);
  EXPECT_EQ(ck->CtrType, CtrType::Check);
  EXPECT_EQ(ck->TableName, "PEDIDOS");
  EXPECT_EQ(ck->BodySQL, "(TOTAL >= 0)");
}

TEST_F(ExtractCatalog, GeneratorsExceptionsRoles) {
  EXPECT_NE(objs().FindGenerator("G_PED"), nullptr);
  auto* e = get<TExcData>(objs().Exceptions, "E_ERRO");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ExceptionMessage, "Falha 'grave'");
  auto* r = get<TRolData>(objs().Roles, "R_VENDAS");
  ASSERT_NE(r, nullptr);
  // The schema was run as the embedded default user, so the role's owner is SYSDBA.
  EXPECT_EQ(r->RoleOwner, "SYSDBA");
  EXPECT_EQ(objs().Roles.Count(), 1) << "system roles are left out";
}

TEST_F(ExtractCatalog, ExternalFunctions) {
  auto* sub = get<TUdfData>(objs().ExtFunctions, "F_SUB");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->EntryPoint, "fn_sub");
  EXPECT_EQ(sub->ModuleName, "orbelo_udf");
  ASSERT_EQ(sub->Arguments.Count(), 2);
  // RETURNS PARAMETER 1 makes the first argument the result, so ReturnsParam is 1 and both
  // declared arguments stay in Arguments.
  EXPECT_EQ(sub->ReturnDef->ReturnsParam, 1);
  auto* a1 = static_cast<TFldData*>(sub->Arguments[0]);
  EXPECT_EQ(a1->TypeCode, FldType::CString);
  // CSTRING(32) in UTF8 takes up to 4 bytes per character, so 32 characters need 128 bytes.
  EXPECT_EQ(a1->CharLength * 4, a1->ByteLength) << "bytes per character of UTF8";
  EXPECT_EQ(a1->CharLength, 32);
  EXPECT_EQ(static_cast<TFldData*>(sub->Arguments[1])->TypeCode, FldType::Integer);

  auto* up = get<TUdfData>(objs().ExtFunctions, "F_UP");
  ASSERT_NE(up, nullptr);
  EXPECT_TRUE(up->FreeIt);
  // A function returning its own value has ReturnsParam 0, and the return type is kept in
  // ReturnDef.
  EXPECT_EQ(up->ReturnDef->ReturnsParam, 0);
  EXPECT_EQ(up->ReturnDef->CharLength, 32);
  EXPECT_EQ(up->Arguments.Count(), 1) << "the result row is not an argument";
}

// Each grant is reduced to grantee, object, privilege bits and number of granted columns. The
// three table privileges USER1 received land in one grant with a combined mask. USER2's column
// UPDATE and plain SELECT stay separate grants.
TEST_F(ExtractCatalog, GrantsFoldRowsIntoGrants) {
  std::vector<std::string> texts;
  for (int i = 0; i < objs().Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntData*>(objs().Grants.Objects(i));
    ASSERT_NE(g, nullptr);
    // The server's own grants on its system tables to PUBLIC are read like any other.
    if (g->Grantee == "PUBLIC" && g->ObjectName.find('$') != std::string::npos) continue;
    texts.push_back(g->Grantee + "|" + g->ObjectName + "|" + std::to_string(g->Privileges) +
                    "|" + std::to_string(g->GrantColumns.size()));
  }
  auto has = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  using namespace Privilege;
  EXPECT_TRUE(has("USER1|CLIENTES|" + std::to_string(Select | Insert | Update) + "|0"));
  EXPECT_TRUE(has("USER2|CLIENTES|" + std::to_string(Update) + "|2"));
  EXPECT_TRUE(has("USER2|CLIENTES|" + std::to_string(Select) + "|0"));
  // A role membership carries no privilege bits and no columns.
  EXPECT_TRUE(has("USER3|R_VENDAS|0|0"));
  EXPECT_TRUE(has("USER1|P_SOMA|" + std::to_string(Execute) + "|0"));
  // Exactly the five user grants remain once the server's own PUBLIC grants on system tables are
  // skipped.
  EXPECT_EQ(texts.size(), 5u) << ::testing::PrintToString(texts);
}

}  // namespace
