// The backup of a database on this machine: written by the engine straight into the file,
// restorable by the server's own tool, private, with its progress; a failed one leaves nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/access/client/fb_service.h"
#include "tests/support/fb_temp_database.h"

namespace fs = std::filesystem;

namespace {

void Name(FbDatabase& Db, const std::string& Path) {
  Db.setDatabaseName(Path);
  Db.params().add("user_name=SYSDBA");
}

std::string Scalar(const std::string& Path, const std::string& Sql) {
  FbDatabase db;
  Name(db, Path);
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  q.setSQL(Sql);
  q.open();
  const std::string v = q.field(0).asString();
  q.close();
  tr.commit();
  db.close();
  return v;
}

TEST(LocalBackup, WrittenWholeRestorablePrivateWithItsProgress) {
  TempDatabase source;
  source.execute(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(200));"
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
      "INSERT INTO T VALUES (:I, LPAD('', 150, 'x') || :I); I = I + 1; END END^"
      "SET TERM ; ^");
  source.detach();
  const std::string file = (source.folder().path() / "copy.fbk").string();
  // What a killed run left is replaced.
  std::ofstream(file + ".part") << "stale";

  std::vector<std::int64_t> seen;
  FbDatabase db;
  Name(db, source.path());
  fbBackupDatabase(db, file, [&](std::int64_t Bytes) { seen.push_back(Bytes); });

  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".part"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  EXPECT_EQ(seen.back(), static_cast<std::int64_t>(fs::file_size(file)));

  const std::string restored = (source.folder().path() / "restored.fdb").string();
  const std::string cmd = "gbak -c -user SYSDBA '" + file + "' '" + restored + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(Scalar(restored, "SELECT COUNT(*) || '/' || MAX(TXT) FROM T"),
            "20000/" + std::string(150, 'x') + "9999");
}

TEST(LocalBackup, AFailureGivesTheServersTextAndLeavesNoFile) {
  TempFolder folder;
  const std::string garbage = (folder.path() / "garbage.fdb").string();
  std::ofstream(garbage) << "not a database";
  const struct {
    const char* Name;
    std::string Database;
  } cases[] = {{"missing database", (folder.path() / "missing.fdb").string()},
               {"not a database", garbage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = (folder.path() / "out.fbk").string();
    FbDatabase db;
    Name(db, c.Database);
    try {
      fbBackupDatabase(db, file);
      ADD_FAILURE() << "no error";
    } catch (const FbError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Database), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".part"));
  }
}

}  // namespace
