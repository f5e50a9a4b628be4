// fbschema as a DBA lives with it: version and help, isql's spellings, -o -, the configuration
// file and FBSCHEMA_* variables, name filters, progress, the log, the backup's mode and the
// absolute CONNECT path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fbschema_runner.h"
#include "tests/engine/upgrade/upgrade_support.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

using namespace fbschema_test;
using upgrade_test::QueryText;

namespace {

const char* const kMasterDdl = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40));
CREATE VIEW V_CLIENTE AS SELECT ID, NOME FROM CLIENTE;
COMMENT ON TABLE CLIENTE IS 'clientes do sistema';
)";

// The vendor's table in an older shape, and the customer's own table with rows.
const char* const kTargetDdl = R"(
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
CREATE TABLE CLI_PROPRIA (ID INTEGER NOT NULL PRIMARY KEY, OBS VARCHAR(30));
CREATE INDEX IX_CLI_PROPRIA_OBS ON CLI_PROPRIA (OBS);
INSERT INTO CLIENTE VALUES (1, 'Ana');
INSERT INTO CLI_PROPRIA VALUES (1, 'minha');
INSERT INTO CLI_PROPRIA VALUES (2, 'nossa');
)";

int ModeOf(const std::string& Path) {
  struct stat st {};
  if (stat(Path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

class FbschemaOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    master_.execute(kMasterDdl);
    target_.execute(kTargetDdl);
    master_.detach();
    target_.detach();
  }
  const std::string& M() const { return master_.path(); }
  const std::string& T() const { return target_.path(); }
  RunResult In(const std::string& Dir, const std::vector<std::string>& Args,
               const std::vector<std::string>& Env = {}) const {
    return RunProgram(FbschemaPath(), Args, Env, Dir);
  }

  TempDatabase master_;
  TempDatabase target_;
  TempFolder work_{"fbschema-options"};
};

TEST(FbschemaVersion, VersionAndHelpOfACommand) {
  const RunResult v = RunFbschema({"--version"});
  EXPECT_EQ(v.Status, 0) << Describe(v);
  EXPECT_TRUE(std::regex_match(v.Out, std::regex("fbschema [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.Out;
  EXPECT_EQ(v.Err, "");
  for (const std::string command : {"compare", "plan", "apply", "ddl"}) {
    SCOPED_TRACE(command);
    const RunResult help = RunFbschema({"help", command});
    EXPECT_EQ(help.Status, 0) << Describe(help);
    EXPECT_EQ(help.Out, RunFbschema({command, "--help"}).Out);
    EXPECT_EQ(help.Out.rfind("usage: fbschema " + command, 0), 0u) << help.Out;
  }
  // The general help lists every option, for the manual page made from it.
  const RunResult general = RunFbschema({"help"});
  for (const char* option : {"--exclude", "--lock-timeout", "--progress", "--log", "--config"})
    EXPECT_NE(general.Out.find(option), std::string::npos) << option;
}

TEST_F(FbschemaOptions, IsqlSpellingsOfTheLoginAreAccepted) {
  const std::vector<std::vector<std::string>> spellings = {
      {"-user", "SYSDBA", "-pas", "masterkey"},
      {"-user", "SYSDBA", "-password", "masterkey", "-role", "RDB$ADMIN"},
      {"--user=SYSDBA", "--password=masterkey"},
  };
  for (const auto& login : spellings) {
    SCOPED_TRACE(login[0] + " " + login[2]);
    std::vector<std::string> args = {"compare", M(), T()};
    args.insert(args.end(), login.begin(), login.end());
    const RunResult r = RunFbschema(args);
    EXPECT_EQ(r.Status, 1) << Describe(r);
    EXPECT_NE(r.Out.find("ALTER TABLE CLIENTE ALTER COLUMN NOME TYPE VARCHAR(40)"),
              std::string::npos)
        << r.Out;
  }
  // The password file in isql's spelling, from standard input's stand-in: a file.
  const std::string pw = work_.file("pw");
  std::ofstream(pw) << "masterkey\n";
  const RunResult fetched = RunFbschema({"compare", M(), T(), "-fetch_password", pw});
  EXPECT_EQ(fetched.Status, 1) << Describe(fetched);
}

TEST_F(FbschemaOptions, DashOutputIsStandardOutputAndConnectNamesTheAbsolutePath) {
  std::filesystem::copy_file(T(), work_.file("alvo.fdb"));
  const RunResult r = In(work_.path().string(), {"compare", M(), "alvo.fdb", "-o", "-"});
  EXPECT_EQ(r.Status, 1) << Describe(r);
  EXPECT_FALSE(std::filesystem::exists(work_.file("-")));
  // Run from elsewhere, the script still reaches the database it was made for.
  const std::string absolute = std::filesystem::canonical(work_.file("alvo.fdb")).string();
  EXPECT_NE(r.Out.find("CONNECT '" + absolute + "'"), std::string::npos) << r.Out;
}

TEST_F(FbschemaOptions, ConfigurationFileAndEnvironmentCarryOptions) {
  const std::string dir = work_.path().string();
  // fbschema.conf in the current folder: a filter and a kind skipped.
  std::ofstream(work_.file("fbschema.conf")) << "exclude = [\"CLI_*\"]\nskip = descriptions\n";
  const RunResult conf = In(dir, {"compare", M(), T()});
  EXPECT_EQ(conf.Status, 1) << Describe(conf);
  EXPECT_EQ(conf.Out.find("CLI_PROPRIA"), std::string::npos) << conf.Out;
  EXPECT_EQ(conf.Out.find("clientes do sistema"), std::string::npos) << conf.Out;
  EXPECT_NE(conf.Out.find("V_CLIENTE"), std::string::npos) << conf.Out;

  // --config names another file; a mistyped key is an error, not silence.
  const std::string other = work_.file("outro.conf");
  std::ofstream(other) << "exclud = CLI_*\n";
  const RunResult typo = RunFbschema({"compare", M(), T(), "--config", other});
  EXPECT_EQ(typo.Status, 2) << Describe(typo);
  EXPECT_EQ(LinesOf(typo.Err).size(), 1u) << Describe(typo);

  // The environment: a filter without any file.
  const RunResult env = RunFbschema({"compare", M(), T()}, {"FBSCHEMA_EXCLUDE=CLI_*,TMP_*"});
  EXPECT_EQ(env.Status, 1) << Describe(env);
  EXPECT_EQ(env.Out.find("CLI_PROPRIA"), std::string::npos) << env.Out;
  // The command line wins over the environment.
  const RunResult line =
      RunFbschema({"compare", M(), T(), "--lock-timeout", "7"}, {"FBSCHEMA_LOCK_TIMEOUT=abc"});
  EXPECT_EQ(line.Status, 1) << Describe(line);
}

TEST_F(FbschemaOptions, PasswordOnlyInAPrivateConfigurationFile) {
  const std::string file = work_.file("senha.conf");
  std::ofstream(file) << "user = SYSDBA\npassword = masterkey\n";
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  const RunResult open = RunFbschema({"compare", M(), T(), "--config", file});
  EXPECT_EQ(open.Status, 2) << Describe(open);
  EXPECT_EQ(open.Out, "");
  ASSERT_EQ(LinesOf(open.Err).size(), 1u) << Describe(open);
  EXPECT_NE(open.Err.find("refused: the configuration file " + file + " holds a password"),
            std::string::npos)
      << open.Err;
  EXPECT_EQ(open.Err.find("masterkey"), std::string::npos);

  std::filesystem::permissions(file, std::filesystem::perms(0600));
  const RunResult private_ = RunFbschema({"compare", M(), T(), "--config", file});
  EXPECT_EQ(private_.Status, 1) << Describe(private_);
}

TEST_F(FbschemaOptions, ExcludedTableIsLeftAloneWithItsRows) {
  const RunResult plan = RunFbschema({"plan", M(), T(), "--exclude", "CLI_*"});
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_EQ(plan.Out.find("CLI_PROPRIA"), std::string::npos) << plan.Out;

  const std::string backup = work_.file("antes.fbk");
  const RunResult apply =
      RunFbschema({"apply", M(), T(), "--exclude", "table:CLI\\_%", "--backup", backup});
  ASSERT_EQ(apply.Status, 0) << Describe(apply);
  EXPECT_NE(apply.Out.find("total time: "), std::string::npos) << apply.Out;
  EXPECT_EQ(QueryText(T(), "SELECT ID, OBS FROM CLI_PROPRIA ORDER BY ID"), "1|minha\n2|nossa\n");
  EXPECT_EQ(QueryText(T(), "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                           "'IX_CLI_PROPRIA_OBS'"),
            "1\n");
  EXPECT_EQ(QueryText(T(), "SELECT ID, NOME FROM V_CLIENTE"), "1|Ana\n");
  // Matching, with the customer's table left out; without the filter it is still there.
  EXPECT_EQ(RunFbschema({"compare", M(), T(), "--exclude", "CLI_*"}).Status, 0);
  EXPECT_EQ(RunFbschema({"compare", M(), T()}).Status, 1);

  // The backup is a copy of every row: its owner's only. A second apply onto the same backup
  // file is refused before anything runs.
  EXPECT_EQ(ModeOf(backup), 0600);
  const RunResult again = RunFbschema({"apply", M(), T(), "--backup", backup});
  EXPECT_EQ(again.Status, 2) << Describe(again);
  EXPECT_EQ(again.Out, "") << Describe(again);
  EXPECT_NE(again.Err.find("refused: the backup file " + backup + " exists already"),
            std::string::npos)
      << again.Err;
  EXPECT_EQ(QueryText(T(), "SELECT COUNT(*) FROM CLI_PROPRIA"), "2\n");
}

TEST_F(FbschemaOptions, IncludeAndDependencyOnALeftOutObject) {
  // Only the customer's table: nothing to do for it.
  const RunResult only = RunFbschema({"compare", M(), T(), "--include", "table:CLI_*"});
  EXPECT_EQ(only.Status, 1) << Describe(only);  // it is the target's own: a drop
  EXPECT_NE(only.Out.find("DROP TABLE CLI_PROPRIA"), std::string::npos) << only.Out;
  EXPECT_EQ(only.Out.find("CLIENTE ALTER"), std::string::npos) << only.Out;

  // The view needs CLIENTE, which differs: leaving CLIENTE out cannot give the view.
  const RunResult refused = RunFbschema({"apply", M(), T(), "--exclude", "table:CLIENTE"});
  EXPECT_EQ(refused.Status, 3) << Describe(refused);
  EXPECT_NE(refused.Err.find("V_CLIENTE depends on CLIENTE, which is left out but differs"),
            std::string::npos)
      << refused.Err;
  EXPECT_EQ(QueryText(T(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                           "'V_CLIENTE'"),
            "0\n");

  const RunResult grants = RunFbschema({"compare", M(), T(), "--skip", "grants", "--skip",
                                        "descriptions", "--exclude", "CLI_*"});
  EXPECT_EQ(grants.Out.find("COMMENT ON"), std::string::npos) << grants.Out;
  // The creation script leaves them out as well.
  const RunResult ddl = RunFbschema({"ddl", T(), "--exclude", "CLI_*"});
  EXPECT_EQ(ddl.Status, 0) << Describe(ddl);
  EXPECT_EQ(ddl.Out.find("CLI_PROPRIA"), std::string::npos) << ddl.Out;
  EXPECT_NE(ddl.Out.find("CREATE TABLE CLIENTE"), std::string::npos) << ddl.Out;
  const RunResult badSkip = RunFbschema({"compare", M(), T(), "--skip", "tables"});
  EXPECT_EQ(badSkip.Status, 2) << Describe(badSkip);
}

TEST_F(FbschemaOptions, LogKeepsEveryStatementWithItsDurationAndVerboseIsClean) {
  const std::string log = work_.file("run.log");
  const RunResult r =
      RunFbschema({"apply", M(), T(), "--allow-drop", "--no-backup", "--log", log, "--verbose"});
  ASSERT_EQ(r.Status, 0) << Describe(r);
  EXPECT_EQ(ModeOf(log), 0600);
  const std::string text = ReadAll(log);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"([0-9]+\.[0-9]{3} s  DROP TABLE CLI_PROPRIA)")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"([0-9]+\.[0-9]{3} s  ALTER TABLE CLIENTE ALTER COLUMN NOME)")))
      << text;
  EXPECT_NE(text.find("exit status 0, total time "), std::string::npos) << text;
  // --verbose: what the run does, in one language, each report line once.
  for (const char* noise : {"RDB$RELATIONS ADD CONSTRAINT", "GRANT SELECT ON RDB$", "aberto",
                            "Encerrada", "< Exec SQL >"})
    EXPECT_EQ(r.Err.find(noise), std::string::npos) << noise << "\n" << r.Err;
  EXPECT_NE(r.Err.find("statement 1/"), std::string::npos) << r.Err;
  const std::string both = r.Out + r.Err;
  EXPECT_EQ(both.find("target now matches the master"),
            both.rfind("target now matches the master"))
      << both;
}

// A thousand tables: plain progress lines come while the statements run, each with its count
// and share, the count rising. Off a terminal they come by default, unless asked not to.
TEST(FbschemaProgress, PlainProgressDuringAThousandTableApply) {
  TempDatabase master, target;
  std::string ddl;
  for (int i = 0; i < 1000; ++i)
    ddl += "CREATE TABLE T" + std::to_string(i) + " (ID INTEGER, N VARCHAR(10));\n";
  master.execute(ddl);
  master.detach();
  target.detach();
  const RunResult r =
      RunFbschema({"apply", master.path(), target.path(), "--no-backup", "--progress=plain"});
  ASSERT_EQ(r.Status, 0) << Describe(r);
  std::vector<int> counts;
  static const std::regex kLine(R"(^running ([0-9]+)/([0-9]+) \(([0-9]+)%\).*)");
  for (const auto& l : LinesOf(r.Err)) {
    std::smatch m;
    if (!std::regex_match(l, m, kLine)) continue;
    counts.push_back(std::stoi(m[1]));
    EXPECT_EQ(std::stoi(m[3]), 100 * std::stoi(m[1]) / std::stoi(m[2])) << l;
  }
  ASSERT_GE(counts.size(), 10u) << r.Err;
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << r.Err;
  EXPECT_GT(counts.back(), counts.front()) << r.Err;
  // No terminal codes off a terminal.
  EXPECT_EQ(r.Err.find('\r'), std::string::npos);
  EXPECT_EQ(r.Err.find("\033["), std::string::npos);
  // Without the option the same plain lines off a terminal; --quiet and --progress=none, none.
  struct Case {
    const char* Name;
    std::vector<std::string> Extra;
    bool Lines;
  };
  const std::vector<Case> cases = {
      {"default", {}, true},
      {"--quiet", {"--quiet"}, false},
      {"-q", {"-q"}, false},
      {"--progress=none", {"--progress=none"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"compare", master.path(), target.path()};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const RunResult compare = RunFbschema(args);
    EXPECT_EQ(compare.Status, 0) << Describe(compare);
    if (c.Lines) {
      EXPECT_NE(compare.Err.find("reading "), std::string::npos) << compare.Err;
      EXPECT_EQ(compare.Err.find('\r'), std::string::npos);
      EXPECT_EQ(compare.Err.find("\033["), std::string::npos);
    } else {
      EXPECT_EQ(compare.Err, "");
    }
  }
}

}  // namespace
