// The creation script of `fbschema ddl` stores descriptions in the form a Firebird 3 server
// takes (COMMENT ON): run by isql-fb -b on an empty database it gives a database that compares
// equal to the source, descriptions included.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using fbschema_test::Describe;
using fbschema_test::RunFbschema;
using fbschema_test::RunProgram;
using fbschema_test::RunResult;

namespace {

TEST(DdlDescriptions, ScriptRunByIsqlKeepsEveryDescription) {
  TempDatabase source, empty;
  source.execute(
      "CREATE DOMAIN D_NOME AS VARCHAR(40);\n"
      "CREATE TABLE CLIENTES (ID INTEGER NOT NULL, NOME D_NOME);\n"
      "CREATE VIEW V_CLIENTES (ID, NOME) AS SELECT ID, NOME FROM CLIENTES;\n"
      "COMMENT ON DOMAIN D_NOME IS 'Nome de pessoa';\n"
      "COMMENT ON TABLE CLIENTES IS 'Cadastro de clientes';\n"
      "COMMENT ON COLUMN CLIENTES.NOME IS 'Nome completo';\n"
      "COMMENT ON VIEW V_CLIENTES IS 'Clientes ativos';\n"
      "COMMENT ON COLUMN V_CLIENTES.NOME IS 'Nome do cliente';\n");
  source.detach();
  empty.detach();

  const RunResult ddl = RunFbschema({"ddl", source.path()});
  ASSERT_EQ(ddl.Status, 0) << Describe(ddl);
  EXPECT_EQ(ddl.Out.find("UPDATE RDB$"), std::string::npos) << ddl.Out;
  EXPECT_NE(ddl.Out.find("COMMENT ON COLUMN V_CLIENTES.NOME IS"), std::string::npos) << ddl.Out;

  const std::string script = empty.folder().file("ddl.sql");
  std::ofstream(script) << ddl.Out;
  const RunResult isql =
      RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", script, empty.path()});
  ASSERT_EQ(isql.Status, 0) << Describe(isql);

  const RunResult cmp = RunFbschema({"compare", source.path(), empty.path()});
  EXPECT_EQ(cmp.Status, 0) << Describe(cmp);
}

}  // namespace
