// An object the engine cannot carry never lets fbschema report a match: compare and apply exit
// 1 and name it, even when both databases hold the very same object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// A blob filter stands for any catalog object the engine has no kind for.
const char* const kDdl = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
DECLARE FILTER FLT_TEXTO INPUT_TYPE 1 OUTPUT_TYPE -4 ENTRY_POINT 'desc_filter' MODULE_NAME 'filterlib';
)";

TEST(FbschemaUncarried, CompareAndApplyExitOneAndNameTheObject) {
  ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
  TempDatabase master, target;
  master.execute(kDdl);
  target.execute(kDdl);
  master.detach();
  target.detach();

  const RunResult compare = RunProgram(FbschemaPath(), {"compare", master.path(), target.path()});
  EXPECT_EQ(compare.Status, 1) << compare.Err;
  EXPECT_NE(compare.Err.find("fbschema: not carried: master: blob filter FLT_TEXTO"),
            std::string::npos)
      << compare.Err;
  EXPECT_NE(compare.Err.find("fbschema: not carried: target: blob filter FLT_TEXTO"),
            std::string::npos)
      << compare.Err;

  const RunResult apply = RunProgram(FbschemaPath(), {"apply", master.path(), target.path()});
  EXPECT_EQ(apply.Status, 1) << apply.Err;
  EXPECT_EQ(apply.Out.find("matches the master"), std::string::npos) << apply.Out;
  EXPECT_NE(apply.Err.find("blob filter FLT_TEXTO"), std::string::npos) << apply.Err;
}

}  // namespace
