// fbschema through the loopback server: logins are checked there, and no password is ever
// written out, whether it came from --password or from ISC_PASSWORD.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"

using namespace fbschema_test;

namespace {

// Both databases are server-reachable temporaries whose table T differs only in the width of NOME,
// so a compare between them yields a single column alter.
class FbschemaServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test stops here when no server answers or the fbschema binary is absent, before any
    // database is built.
    ASSERT_TRUE(FbServerAvailable());
    ASSERT_TRUE(std::filesystem::exists(FbschemaPath())) << "missing " << FbschemaPath();
    master_.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));");
    target_.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));");
    master_.detach();
    target_.detach();
  }
  // Both accessors turn the file path into its server form, so every run in this file connects
  // through the server and has its login checked there.
  std::string M() const { return fbServerName(master_.path()); }
  std::string T() const { return fbServerName(target_.path()); }

  static TempDatabase::Options Reachable() {
    TempDatabase::Options o;
    o.serverReachable = true;
    return o;
  }
  TempDatabase master_{Reachable()};
  TempDatabase target_{Reachable()};
};

// Passed as the environment wherever the login must come from the arguments alone, or be absent
// altogether.
const std::vector<std::string> kNoLoginEnv = {"ISC_USER", "ISC_PASSWORD"};

TEST_F(FbschemaServer, WrongPasswordFailsWithOneLineAndStatusTwo) {
  const std::string wrong = "Wr0ngSecret";
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
  };
  // Three ways in with no valid password: a wrong one in the arguments, a wrong one in
  // ISC_PASSWORD, and none at all, for ddl on the master only.
  const std::vector<Case> cases = {
      {"--password", {"compare", M(), T(), "--user", "SYSDBA", "--password", wrong}, kNoLoginEnv},
      {"ISC_PASSWORD", {"compare", M(), T()}, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + wrong}},
      {"no password at all", {"ddl", M()}, kNoLoginEnv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = RunFbschema(c.Args, c.Env);
    // Each case must fail with status 2, print nothing on standard output and leave one error line
    // that names the password problem without echoing the wrong value.
    EXPECT_EQ(r.Status, 2) << Describe(r);
    EXPECT_EQ(r.Out, "");
    const auto lines = LinesOf(r.Err);
    ASSERT_EQ(lines.size(), 1u) << Describe(r);
    // rfind with a start of 0 is a starts-with test: it returns 0 only when the line begins with
    // the prefix.
    EXPECT_EQ(lines[0].rfind("fbschema: cannot open ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("password"), std::string::npos) << lines[0];
    EXPECT_EQ(r.Err.find(wrong), std::string::npos) << "password shown: " << r.Err;
  }
}

TEST_F(FbschemaServer, RightPasswordWorksAndIsNeverShown) {
  const std::string secret = fbSysdbaPassword();
  const std::vector<std::vector<std::string>> envs = {
      kNoLoginEnv, {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + secret}};
  // With i == 0 the login goes in the arguments and the environment is the no-login one; with i ==
  // 1 it comes only from ISC_USER and ISC_PASSWORD.
  for (size_t i = 0; i < envs.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "--password" : "ISC_PASSWORD");
    std::vector<std::string> login;
    if (i == 0) login = {"--user", "SYSDBA", "--password", secret};
    std::vector<std::string> args = {"compare", M(), T(), "--verbose"};
    args.insert(args.end(), login.begin(), login.end());
    const RunResult cmp = RunFbschema(args, envs[i]);
    // Status 1 means the target still differs from the master, as the compare at the end of the
    // test returns 0 once apply has run.
    EXPECT_EQ(cmp.Status, 1) << Describe(cmp);
    EXPECT_NE(cmp.Out.find("ALTER TABLE T ALTER COLUMN NOME TYPE VARCHAR(40);"), std::string::npos)
        << cmp.Out;
    // The verbose script's CONNECT line keeps the target's name but shows the password as '*****'.
    EXPECT_NE(cmp.Out.find("CONNECT '" + T() + "' USER 'SYSDBA' PASSWORD '*****'"),
              std::string::npos)
        << cmp.Out;
    EXPECT_EQ(cmp.Out.find(secret), std::string::npos) << "password in the script";
    EXPECT_EQ(cmp.Err.find(secret), std::string::npos) << "password in the log";
  }

  // The backup goes into the target's temporary folder, so it is removed together with the
  // databases.
  const RunResult apply =
      RunFbschema({"apply", M(), T(), "--verbose", "--user", "SYSDBA", "--password", secret,
                   "--backup", (target_.folder().path() / "t.fbk").string()},
                  kNoLoginEnv);
  EXPECT_EQ(apply.Status, 0) << Describe(apply);
  EXPECT_EQ(apply.Out.find(secret), std::string::npos);
  EXPECT_EQ(apply.Err.find(secret), std::string::npos) << "password in the log";
  EXPECT_EQ(RunFbschema({"compare", M(), T(), "--password", secret}, kNoLoginEnv).Status, 0);
}

}  // namespace
