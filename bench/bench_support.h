// Pieces the end-to-end benchmarks share: building the generated databases, running a command
// and measuring its wall time and peak resident size, medians, the machine's load.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point From) {
  return std::chrono::duration<double>(Clock::now() - From).count();
}

// The generator's options at a scale given as a number of tables; the other objects follow
// in the same proportions as the 1,000-table schema.
inline gen_schema::Options Scaled(int Tables) {
  gen_schema::Options o;
  const double f = Tables / 1000.0;
  auto n = [f](int v) { return std::max(1, static_cast<int>(v * f + 0.5)); };
  o.Tables = Tables;
  o.Views = n(o.Views);
  o.Procedures = n(o.Procedures);
  o.Triggers = n(o.Triggers);
  o.Generators = n(o.Generators);
  o.Exceptions = n(o.Exceptions);
  return o;
}

// Runs each statement and commits it on its own.
inline void Run(FbDatabase& Db, const std::vector<std::string>& Statements, const char* What) {
  FbTransaction tr(&Db);
  for (size_t i = 0; i < Statements.size(); ++i) {
    FbQuery q(&Db, &tr);
    q.setParamCheck(false);
    q.setSQL(Statements[i]);
    tr.ensureActive();
    q.execute();
    q.close();
    tr.commit();
    if ((i + 1) % 2000 == 0)
      std::printf("  %s: %zu/%zu statements\n", What, i + 1, Statements.size());
  }
}

inline void Create(const std::string& Path, const std::vector<std::string>& Statements,
                   const char* What) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.createDatabase({8192, "WIN1252"});
  Run(db, Statements, What);
  db.close();
}

inline void CreateEmpty(const std::string& Path) {
  std::error_code ec;
  fs::remove(Path, ec);
  Create(Path, {}, "empty");
}

// The statements as a script for the interactive tool: SET TERM around the bodies.
inline std::string IsqlScript(const std::vector<std::string>& Statements) {
  std::string s = "SET TERM ^ ;\n";
  for (const auto& st : Statements) s += st + "^\n";
  s += "SET TERM ; ^\n";
  return s;
}

inline std::string Quoted(const std::string& S) {
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct RunResult {
  double Seconds = 0;
  long PeakKb = 0;  // peak resident size of the command's largest process
  int Status = -1;
};

// Wall time, exit status and peak resident size of a shell command.
inline RunResult Timed(const std::string& Command) {
  RunResult r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid > 0 && wait4(pid, &status, 0, &ru) == pid) {
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.PeakKb = ru.ru_maxrss;
  }
  r.Seconds = Seconds(start);
  return r;
}

inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// The one-minute load average, as /proc/loadavg gives it.
inline std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string one;
  f >> one;
  return one.empty() ? "?" : one;
}

// Folder of the built programs (the parent of bench/).
inline fs::path BuildDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The built fbschema, or the program FBSCHEMA names (to measure an older build beside it).
inline std::string FbschemaPath() {
  if (const char* p = std::getenv("FBSCHEMA"); p != nullptr && *p != '\0') return p;
  return (BuildDir() / "tools" / "fbschema" / "fbschema").string();
}

// The command line shared by the fbschema benches: [FOLDER] [RUNS] [--tables N].
struct Args {
  fs::path Folder;  // the databases' folder; a temporary one named after the scale by default
  int Runs = 3;
  int Tables = 1000;
};

inline Args ParseArgs(int argc, char** argv, int DefaultRuns) {
  Args a;
  a.Runs = DefaultRuns;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--tables" && i + 1 < argc)
      a.Tables = std::max(10, std::atoi(argv[++i]));
    else
      pos.push_back(argv[i]);
  }
  a.Folder = !pos.empty() ? fs::path(pos[0])
                          : fs::temp_directory_path() /
                                ("orbelo-bench-fbschema-" + std::to_string(a.Tables));
  if (pos.size() > 1) a.Runs = std::max(1, std::atoi(pos[1].c_str()));
  return a;
}

}  // namespace bench
