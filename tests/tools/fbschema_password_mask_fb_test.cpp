// The password given to fbschema is masked in the connect statements of the script by their
// PASSWORD field only: a short password that also occurs in the path leaves the path alone.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/sql_exec.h"
#include "tests/support/fb_temp_database.h"
#include "tests/tools/fbschema_runner.h"

using fbschema_test::Describe;
using fbschema_test::RunFbschema;
using fbschema_test::RunResult;

namespace {

TEST(PasswordMask, OnlyThePasswordFieldIsMasked) {
  struct Case {
    const char* Text;
    const char* Masked;
  };
  const Case cases[] = {
      {"CONNECT '/tmp/t/target.fdb' USER 'SYSDBA' PASSWORD 't'",
       "CONNECT '/tmp/t/target.fdb' USER 'SYSDBA' PASSWORD '*****'"},
      {"CONNECT 'a.fdb' USER 'password' PASSWORD 'it''s' ROLE 'R'",
       "CONNECT 'a.fdb' USER 'password' PASSWORD '*****' ROLE 'R'"},
      {"CONNECT 'a.fdb' USER 'SYSDBA'", "CONNECT 'a.fdb' USER 'SYSDBA'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(MaskConnectPassword(c.Text), c.Masked);
  }
}

TEST(PasswordMask, ScriptKeepsTheTargetPath) {
  TempDatabase master, target;
  master.execute("CREATE TABLE T (ID INTEGER);");
  target.execute("CREATE TABLE U (ID INTEGER);");
  master.detach();
  target.detach();
  // "t" occurs in the temporary path many times over.
  const RunResult r = RunFbschema({"compare", "--password", "t", master.path(), target.path()});
  EXPECT_EQ(r.Status, 1) << Describe(r);
  EXPECT_NE(r.Out.find("CONNECT '" + target.path() + "' USER 'SYSDBA' PASSWORD '*****';"),
            std::string::npos)
      << r.Out;
}

}  // namespace
