// Database and backup file names in UTF-8, whatever the environment's locale. Its own program:
// the client library fixes its file-name conversion at the first attachment of a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/access/client/fb_locale.h"
#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;
using upgrade_test::QueryText;

namespace {

// Database and backup file names in UTF-8, whatever the environment's locale.
TEST(FbschemaNames, Utf8FileNamesOpenAndBackUp) {
  ASSERT_TRUE(fbUseUtf8FileNames());
  TempDatabase::Options o;
  o.fileName = "ção.fdb";
  TempDatabase master, target(o);
  master.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));");
  target.execute(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));"
      "INSERT INTO T VALUES (1, 'Ana');");
  master.detach();
  target.detach();
  const std::string backup = (target.folder().path() / "cópia.fbk").string();
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const RunResult r = RunFbschema({"compare", master.path(), target.path()}, {locale});
    EXPECT_EQ(r.Status, 1) << Describe(r);
  }
  const RunResult r =
      RunFbschema({"apply", master.path(), target.path(), "--backup", backup}, {"LC_ALL=C"});
  EXPECT_EQ(r.Status, 0) << Describe(r);
  EXPECT_TRUE(std::filesystem::exists(backup));
  EXPECT_EQ(QueryText(target.path(), "SELECT NOME FROM T"), "Ana\n");
}

}  // namespace
