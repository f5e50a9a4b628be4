// Runs the built fbschema program (or another program) as a child process and collects its
// exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fbschema_test {

struct RunResult {
  int Status = -1;  // exit status; -1 when the program could not run or was killed
  std::string Out, Err;
};

// The program beside this test's build: <build>/tools/fbschema/fbschema.
inline std::string FbschemaPath() {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "tools" / "fbschema" / "fbschema").string();
}

inline std::string ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs Program (a path, or a name looked up in PATH) with Args in Dir. Env entries
// ("NAME=value", or "NAME" to unset) change the child's environment only.
inline RunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                            const std::vector<std::string>& Env = {}, const std::string& Dir = "") {
  const auto tmp = std::filesystem::temp_directory_path();
  static std::atomic<int> counter{0};
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string outPath = (tmp / ("fbschema-out-" + tag)).string();
  const std::string errPath = (tmp / ("fbschema-err-" + tag)).string();
  RunResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& e : Env) {
      const auto eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (!Dir.empty() && chdir(Dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(Program.c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.Status = WEXITSTATUS(status);
  }
  r.Out = ReadAll(outPath);
  r.Err = ReadAll(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return r;
}

inline RunResult RunFbschema(const std::vector<std::string>& Args,
                             const std::vector<std::string>& Env = {}) {
  return RunProgram(FbschemaPath(), Args, Env);
}

// "fbschema apply MASTER TARGET [Extra...]" succeeds and the compare after it finds nothing;
// false (with the failures recorded) otherwise.
inline bool ApplyConverges(const std::string& Master, const std::string& Target,
                           const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> args = {"apply", Master, Target};
  args.insert(args.end(), Extra.begin(), Extra.end());
  const RunResult apply = RunFbschema(args);
  EXPECT_EQ(apply.Status, 0) << apply.Out << apply.Err;
  if (apply.Status != 0) return false;
  const RunResult again = RunFbschema({"compare", Master, Target});
  EXPECT_EQ(again.Status, 0) << again.Out << again.Err;
  return again.Status == 0;
}

// A fresh copy of the database file Path, named Name in the same folder (any older one gone).
inline std::string CopyBeside(const std::string& Path, const std::string& Name) {
  const std::filesystem::path copy = std::filesystem::path(Path).parent_path() / Name;
  std::filesystem::remove(copy);
  std::filesystem::copy_file(Path, copy);
  return copy.string();
}

// "fbschema apply MASTER TARGET --no-backup" with a fault armed: Fault is
// "FBSCHEMA_FAULT_KILL=N[:MS]" or "FBSCHEMA_FAULT_SIGNAL=INT|TERM:N[:MS]".
inline RunResult ApplyWithFault(const std::string& Master, const std::string& Target,
                                const std::string& Fault) {
  return RunFbschema({"apply", Master, Target, "--no-backup"}, {Fault});
}

// Lines of a text, without their line breaks.
inline std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream s(Text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// Index, among the statements of compare's script that change the target (1 the first), of
// the first one starting with Head; 0 when none does.
inline int StatementIndex(const std::string& Master, const std::string& Target,
                          const std::string& Head) {
  const RunResult script = RunFbschema({"compare", Master, Target});
  int index = 0;
  for (const auto& line : LinesOf(script.Out)) {
    if (line.rfind("ALTER ", 0) == 0 || line.rfind("DROP ", 0) == 0 ||
        line.rfind("CREATE ", 0) == 0 || line.rfind("UPDATE ", 0) == 0 ||
        line.rfind("EXECUTE BLOCK", 0) == 0)
      ++index;
    if (line.rfind(Head, 0) == 0) return index;
  }
  return 0;
}

// Debug text of a run, for assertion messages.
inline std::string Describe(const RunResult& R) {
  return "status " + std::to_string(R.Status) + "\n--- stdout\n" + R.Out + "--- stderr\n" + R.Err;
}

}  // namespace fbschema_test
