// An index built on a second attachment while a column's rows are copied on the first: only
// for an index on another table, with no foreign key between the two and no statement between
// them naming its table; its outcome is its own statement's, and the run converges as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/schema_upgrade.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace upgrade_test;

namespace {

// CODIGOS.CODIGO goes from VARCHAR to INTEGER: a copy of every row through IBCTEMP. The
// master adds an index on another table.
const char* const kTables = R"(
CREATE TABLE CODIGOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO %CODIGO%);
CREATE TABLE VENDAS (ID INTEGER NOT NULL PRIMARY KEY, LOJA INTEGER, DIA DATE%VENDA_REF%);
)";

std::string With(std::string Text, const std::string& Key, const std::string& Value) {
  for (size_t at; (at = Text.find(Key)) != std::string::npos;) Text.replace(at, Key.size(), Value);
  return Text;
}

bool Logged(const std::vector<std::string>& Log, const std::string& Start,
            const std::string& Part = "") {
  for (const auto& l : Log)
    if (l.rfind(Start, 0) == 0 && l.find(Part) != std::string::npos) return true;
  return false;
}

TEST(UpgradeBeside, IndexOfAnotherTableBuiltBesideTheCopy) {
  struct Case {
    const char* What;
    std::string MasterIndex;  // the index the master adds
    std::string Reference;    // VENDAS' foreign key to CODIGOS, both sides
    std::string TargetExtra;  // more of the target (a column the master dropped)
    bool Beside;
    bool Fails;  // another attachment holds a change to VENDAS while the index is built
  };
  const std::vector<Case> cases = {
      {"another table", "CREATE INDEX IX_VENDAS_LOJA ON VENDAS (LOJA, DIA);", "", "", true,
       false},
      {"the copied table", "CREATE INDEX IX_CODIGOS_C ON CODIGOS (CODIGO);", "", "", false,
       false},
      {"linked by a foreign key", "CREATE INDEX IX_VENDAS_LOJA ON VENDAS (LOJA, DIA);",
       ", CODIGO_ID INTEGER REFERENCES CODIGOS (ID)", "", false, false},
      {"its table changed between", "CREATE INDEX IX_VENDAS_LOJA ON VENDAS (LOJA, DIA);", "",
       "ALTER TABLE VENDAS ADD VELHA INTEGER;", false, false},
      {"fails beside", "CREATE INDEX IX_VENDAS_LOJA ON VENDAS (LOJA, DIA);", "", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDatabase master, target;
    const std::string tables = With(kTables, "%VENDA_REF%", c.Reference);
    master.execute(With(tables, "%CODIGO%", "INTEGER") + c.MasterIndex);
    target.execute(With(tables, "%CODIGO%", "VARCHAR(10)") + c.TargetExtra + R"(
INSERT INTO CODIGOS VALUES (1, '101');
INSERT INTO CODIGOS VALUES (2, '202');
INSERT INTO VENDAS (ID, LOJA, DIA) VALUES (1, 7, '2026-01-02');
INSERT INTO VENDAS (ID, LOJA, DIA) VALUES (2, 7, '2026-01-03');
INSERT INTO VENDAS (ID, LOJA, DIA) VALUES (3, 8, '2026-01-03');
)");
    master.detach();
    target.detach();
    Conn m(master.path()), t(target.path());
    TSchemaUpgrade op(&m.Connection, &t.Connection);
    op.Options.AllowDrop = true;
    std::vector<std::string> log;
    op.OnLogNextLine = [&](void*, const std::string& Text) { log.push_back(Text); };
    ASSERT_TRUE(op.Extract()) << op.Result().Error;
    ASSERT_TRUE(op.Compare()) << op.Result().Error;
    op.Options.LockTimeout = 1;
    FbDatabase holder;
    holder.setDatabaseName(target.path());
    holder.params().add("user_name=SYSDBA");
    FbTransaction held(&holder);
    FbQuery change(&holder, &held);
    if (c.Fails) {
      holder.open();
      change.setSQL("INSERT INTO VENDAS (ID, LOJA) VALUES (99, 1)");
      change.execute();
    }
    EXPECT_EQ(op.Execute(), !c.Fails) << op.Result().Error << "\n" << op.ScriptText();
    if (c.Fails) {
      held.rollback();
      holder.close();
    }

    EXPECT_EQ(Logged(log, "building CREATE "), c.Beside) << op.ScriptText();
    EXPECT_EQ(Logged(log, "CREATE ", " built beside the copy in "), c.Beside);
    // The copy itself always completes: the rows are there in their new type.
    EXPECT_EQ(QueryText(target.path(), "SELECT ID, CODIGO + 1 FROM CODIGOS ORDER BY ID"),
              "1|102\n2|203\n");
    // The index statement's own state: done, or failed with its own error.
    const TUpgradeResult& r = op.Result();
    bool found = false;
    for (const TUpgradeStatementRun& s : r.Statements) {
      const std::string text = op.SQLExec().Items(s.Index)->Text();
      if (text.find(" INDEX IX_") == std::string::npos) continue;
      found = true;
      EXPECT_EQ(s.State, c.Fails ? TUpgradeStatementRun::TState::Failed
                                 : TUpgradeStatementRun::TState::Done);
    }
    EXPECT_TRUE(found);
    if (c.Fails) {
      ASSERT_EQ(r.Failures.size(), 1u);
      EXPECT_NE(r.Failures[0].Statement.find("IX_VENDAS_LOJA"), std::string::npos)
          << r.Failures[0].Statement;
      EXPECT_NE(r.Failures[0].Error.find("VENDAS"), std::string::npos) << r.Failures[0].Error;
      EXPECT_EQ(r.Outcome, TUpgradeOutcome::Failed);
      continue;
    }
    EXPECT_EQ(r.Outcome, TUpgradeOutcome::Converged) << op.ScriptText();
    EXPECT_TRUE(r.Failures.empty());
  }
}

}  // namespace
