// fbschema against a server: two applies at once, a server that never answers, the password
// kept out of the process list and read from a file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/upgrade/upgrade_lock.h"
#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/net/loopback_socket.h"

using namespace fbschema_test;

namespace {

// The master adds NOVA and widens NOME from 20 to 40. Compare against the target therefore always
// reports a difference.
const char* const kMaster =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), NOVA INTEGER);";

class FbschemaGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests need a running server; without one they stop here.
    ASSERT_TRUE(FbServerAvailable());
    master_.execute(kMaster);
    std::string rows = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n";
    // Inserts IDs 0 to 1999 with NOME 'n'||ID. This gives SUM(ID) = 1999*2000/2 = 1999000, MIN
    // 'n0', and MAX 'n999', because strings compare by character.
    rows +=
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
        "  WHILE (I < 2000) DO BEGIN INSERT INTO T VALUES (:I, 'n' || :I); I = I + 1; END\n"
        "END^\nSET TERM ; ^\n";
    target_.execute(rows);
    master_.detach();
    target_.detach();
  }
  // M() and T() give the server-side names of the files, so fbschema reaches them through the
  // server.
  std::string M() const { return fbServerName(master_.path()); }
  std::string T() const { return fbServerName(target_.path()); }
  // Appended to every fbschema command, since these runs log in to the server.
  std::vector<std::string> Login() const { return {"--password", fbSysdbaPassword()}; }
  // Places each backup file inside the target's temporary folder.
  std::string Backup(const std::string& Name) const {
    return (target_.folder().path() / Name).string();
  }

  // Another station's upgrade lock on a database, held while the object lives.
  struct OtherStation {
    // The connection the lock is taken on.
    FbDatabase Db;
    TUpgradeLock Lock;
    // Filled by Acquire when the lock cannot be taken.
    std::string Error;
    // Returns Acquire's result; the lock stays held until the object is destroyed.
    bool Take(const std::string& Database) {
      Db.setDatabaseName(Database);
      Db.params().add("user_name=SYSDBA");
      Db.params().setValue("password", fbSysdbaPassword());
      return Lock.Acquire(Db, Error);
    }
  };

  // Both members are built with serverReachable set.
  static TempDatabase::Options Reachable() {
    TempDatabase::Options o;
    o.serverReachable = true;
    return o;
  }
  TempDatabase master_{Reachable()};
  TempDatabase target_{Reachable()};
};

TEST_F(FbschemaGuards, TwoAppliesAtOnceOneRunsTheOtherIsRefused) {
  {
    // Another station's upgrade, caught in the middle.
    OtherStation other;
    // Inside this block the lock is held. The block closes before the concurrent part, so the lock
    // is released by then.
    ASSERT_TRUE(other.Take(T())) << other.Error;
    std::vector<std::string> args = {"apply", M(), T(), "--no-backup"};
    for (const auto& l : Login()) args.push_back(l);
    const RunResult refused = RunFbschema(args);
    // Status 3 marks a refusal. The count of 2 fields that follows shows the refused apply did not
    // add NOVA.
    EXPECT_EQ(refused.Status, 3) << Describe(refused);
    EXPECT_NE(refused.Err.find("fbschema: refused: another upgrade is running on this database"),
              std::string::npos)
        << refused.Err;
    EXPECT_EQ(upgrade_test::QueryText(T(),
                                      "SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = 'T'",
                                      fbSysdbaPassword()),
              "2\n");
  }
  RunResult a, b;
  auto run = [&](RunResult& R, const std::string& File) {
    // Each thread gets its own backup file, so the two runs never write the same file.
    std::vector<std::string> args = {"apply", M(), T(), "--backup", Backup(File)};
    for (const auto& l : Login()) args.push_back(l);
    R = RunFbschema(args);
  };
  std::thread ta(run, std::ref(a), "a.fbk"), tb(run, std::ref(b), "b.fbk");
  ta.join();
  tb.join();
  // Either both runs converge, or one converges and the other is refused with status 3. Any other
  // status fails the test.
  int converged = 0;
  for (const RunResult* r : {&a, &b}) {
    SCOPED_TRACE(Describe(*r));
    if (r->Status == 0) {
      ++converged;
      continue;
    }
    EXPECT_EQ(r->Status, 3);
    EXPECT_NE(r->Err.find("another upgrade is running"), std::string::npos);
  }
  EXPECT_GE(converged, 1);
  const std::string pw = fbSysdbaPassword();
  // The 2000 rows must survive the concurrent applies unchanged; the expected sums are those built
  // in SetUp.
  EXPECT_EQ(
      upgrade_test::QueryText(T(), "SELECT COUNT(*), SUM(ID), MIN(NOME), MAX(NOME) FROM T", pw),
      "2000|1999000|n0|n999\n");
  std::vector<std::string> args = {"compare", M(), T()};
  for (const auto& l : Login()) args.push_back(l);
  EXPECT_EQ(RunFbschema(args).Status, 0);
}

// Reading while another station upgrades the target: the result comes, with one line saying
// it may be stale; without an upgrade running, no such line.
TEST_F(FbschemaGuards, CompareAndPlanWarnWhileAnUpgradeRuns) {
  // The text after "(" is not checked.
  const std::string warning = "fbschema: warning: an upgrade is running on the target database (";
  for (const char* command : {"compare", "plan"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, M(), T()};
    for (const auto& l : Login()) args.push_back(l);
    {
      OtherStation other;
      ASSERT_TRUE(other.Take(T())) << other.Error;
      const RunResult busy = RunFbschema(args);
      // A status of 1 shows differences were still found. The NOVA in the output shows the
      // comparison result came through despite the warning.
      EXPECT_EQ(busy.Status, 1) << Describe(busy);
      EXPECT_NE(busy.Err.find(warning), std::string::npos) << busy.Err;
      EXPECT_NE(busy.Err.find("what is read now may be stale when it ends\n"), std::string::npos)
          << busy.Err;
      EXPECT_NE(busy.Out.find("NOVA"), std::string::npos) << busy.Out;
    }
    // Once the other station's lock is released, the same command must print no warning at all.
    const RunResult quiet = RunFbschema(args);
    EXPECT_EQ(quiet.Status, 1) << Describe(quiet);
    EXPECT_EQ(quiet.Err.find("warning"), std::string::npos) << quiet.Err;
  }
}

// A peer that accepts connections and never says a word.
struct SilentServer {
  // Listens on loopback but never accepts on its own. The kernel completes each connection, so a
  // client waits for an answer that never comes.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // BindLoopback returns the bound port; 0 is treated as a failure just below.
  std::uint16_t port = testnet::BindLoopback(fd);
  SilentServer() { listen(fd, 8); }
  ~SilentServer() { close(fd); }
};

TEST_F(FbschemaGuards, SilentServerTimesOutAndThePasswordLeavesTheProcessList) {
  SilentServer silent;
  ASSERT_NE(silent.port, 0);
  const std::string secret = "Sekr3tPassw0rd";
  // Points fbschema at the silent port. The file path is never reached, since the server never
  // answers.
  const std::string name = "127.0.0.1/" + std::to_string(silent.port) + ":/x/y.fdb";
  // fork and execl are used instead of RunFbschema so the child's pid is known and its /proc entry
  // can be read while it still runs.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // Its output goes to /dev/null; only the exit status is checked.
    execl(FbschemaPath().c_str(), "fbschema", "compare", name.c_str(), name.c_str(),
          "--connect-timeout", "3", "--password", secret.c_str(), nullptr);
    // Reached only if execl fails.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Wait until it has connected (the peer accepted it), then read its command line.
  const int peer = accept(silent.fd, nullptr, nullptr);
  EXPECT_GE(peer, 0);
  const std::string cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
  // The flag stays visible, but the secret after it must not appear.
  EXPECT_NE(cmdline.find("--password"), std::string::npos);
  EXPECT_EQ(cmdline.find(secret), std::string::npos) << "password in the process list";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 2 is expected once the 3-second connect timeout expires.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  if (peer >= 0) close(peer);
}

TEST_F(FbschemaGuards, PasswordFromAFile) {
  const std::string file = (target_.folder().path() / "pw").string();
  { std::ofstream(file) << fbSysdbaPassword() << "\n"; }
  // A status of 1 means it connected and found the difference, so the password read from the file,
  // trailing newline included, was accepted.
  const RunResult ok =
      RunFbschema({"compare", M(), T(), "--fetch-password", file}, {"ISC_USER", "ISC_PASSWORD"});
  EXPECT_EQ(ok.Status, 1) << Describe(ok);
  const RunResult missing = RunFbschema({"compare", M(), T(), "--fetch-password", file + ".none"},
                                        {"ISC_USER", "ISC_PASSWORD"});
  // A missing file gives status 2 with a message naming the password file.
  EXPECT_EQ(missing.Status, 2);
  EXPECT_NE(missing.Err.find("cannot read the password file"), std::string::npos) << missing.Err;
}

}  // namespace
