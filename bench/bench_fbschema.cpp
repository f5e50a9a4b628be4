// Time of "fbschema compare" (both catalog readings plus the comparison and the script) on the
// generated 1,000-table schema against a copy with about 10% of its objects changed, beside
// "isql-fb -x" (the server's own DDL extraction) of the master in the same run.
//
// Usage: bench_fbschema [folder] [runs]
// The two databases are generated in the folder (default: a fixed folder under the temporary
// folder) when missing, and kept, so later runs measure only the programs. Embedded engine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void run(FbDatabase& db, const std::vector<std::string>& statements, const char* what) {
  FbTransaction tr(&db);
  for (size_t i = 0; i < statements.size(); ++i) {
    FbQuery q(&db, &tr);
    q.setParamCheck(false);
    q.setSQL(statements[i]);
    tr.ensureActive();
    q.execute();
    q.close();
    tr.commit();
    if ((i + 1) % 1000 == 0)
      std::printf("  %s: %zu/%zu statements\n", what, i + 1, statements.size());
  }
}

// About one object in ten differs: extra columns, missing views, other procedure and trigger
// bodies, other exception texts.
std::vector<std::string> changes(const gen_schema::Options& o, int& count) {
  using gen_schema::detail::num;
  std::vector<std::string> out;
  for (int t = 10; t <= o.Tables; t += 10)
    out.push_back("ALTER TABLE " + gen_schema::TableName(t) + " ADD NOVA INTEGER");
  for (int v = 10; v <= o.Views; v += 10) out.push_back("DROP VIEW VW_" + num(v));
  for (int p = 10; p <= o.Procedures; p += 10)
    out.push_back("ALTER PROCEDURE PR_" + num(p) +
                  " (A INTEGER)\r\nRETURNS (N INTEGER, NOME VARCHAR(40))\r\nAS\r\nBEGIN\r\n"
                  "  N = :A;\r\n  NOME = 'X';\r\n  SUSPEND;\r\nEND");
  for (int r = 10; r <= o.Triggers; r += 10)
    out.push_back("ALTER TRIGGER TG_" + num(r) +
                  "\r\nAS\r\nBEGIN\r\n  IF (NEW.ID IS NULL) THEN NEW.ID = -1;\r\nEND");
  for (int e = 10; e <= o.Exceptions; e += 10)
    out.push_back("ALTER EXCEPTION EXC_" + num(e) + " 'Outra mensagem'");
  count = static_cast<int>(out.size());
  return out;
}

void generate(const std::string& master, const std::string& target) {
  const gen_schema::Options o;
  gen_schema::Counts counts;
  const auto statements = gen_schema::Statements(o, &counts);
  const auto start = Clock::now();
  {
    FbDatabase db;
    db.setDatabaseName(master);
    db.params().add("user_name=SYSDBA");
    db.createDatabase({8192, "WIN1252"});
    run(db, statements, "master");
    db.close();
  }
  fs::copy_file(master, target, fs::copy_options::overwrite_existing);
  int changed = 0;
  {
    FbDatabase db;
    db.setDatabaseName(target);
    db.params().add("user_name=SYSDBA");
    db.open();
    run(db, changes(o, changed), "target");
    db.close();
  }
  const int objects = counts.Tables + counts.Views + counts.Procedures + counts.Triggers +
                      counts.Generators + counts.Exceptions;
  std::printf(
      "generated in %.1f s: %d tables, %d columns, %d views, %d procedures, %d triggers, "
      "%d generators, %d exceptions; %d of %d objects changed in the target\n",
      seconds(start), counts.Tables, counts.Columns, counts.Views, counts.Procedures,
      counts.Triggers, counts.Generators, counts.Exceptions, changed, objects);
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Wall time of a shell command; its status through Status.
double timed(const std::string& command, int& status) {
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  const double s = seconds(start);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orbelo-bench-fbschema";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string fbschema = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                "tools" / "fbschema" / "fbschema")
                                   .string();
  if (!fs::exists(fbschema)) {
    std::fprintf(stderr, "bench_fbschema: %s missing; build the fbschema target\n",
                 fbschema.c_str());
    return 1;
  }
  fs::create_directories(folder);
  const std::string master = (folder / "master.fdb").string();
  const std::string target = (folder / "target.fdb").string();
  try {
    if (!fs::exists(master) || !fs::exists(target)) generate(master, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fbschema: cannot generate the databases: %s\n", e.what());
    fs::remove(master);
    fs::remove(target);
    return 1;
  }

  const std::string script = (folder / "upgrade.sql").string();
  const std::string compare = quoted(fbschema) + " compare " + quoted(master) + " " +
                              quoted(target) + " -o " + quoted(script) + " </dev/null";
  const std::string isql =
      "isql-fb -x -user SYSDBA " + quoted(master) + " >/dev/null 2>&1 </dev/null";
  double bestCompare = 1e9, bestIsql = 1e9;
  for (int i = 1; i <= runs; ++i) {
    int s1 = 0, s2 = 0;
    const double c = timed(compare, s1);
    const double x = timed(isql, s2);
    std::printf("run %d: fbschema compare %.3f s (exit %d), isql-fb -x %.3f s (exit %d)\n", i, c,
                s1, x, s2);
    if (s1 != 1 || s2 != 0) {
      std::fprintf(stderr, "bench_fbschema: unexpected exit status (compare must report 1)\n");
      return 1;
    }
    bestCompare = std::min(bestCompare, c);
    bestIsql = std::min(bestIsql, x);
  }
  std::printf("best of %d: fbschema compare %.3f s, isql-fb -x %.3f s, ratio %.2f\n", runs,
              bestCompare, bestIsql, bestCompare / bestIsql);
  std::printf("script: %s (%ju bytes)\n", script.c_str(),
              static_cast<std::uintmax_t>(fs::file_size(script)));
  return 0;
}
