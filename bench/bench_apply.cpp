// "fbschema apply" of the whole generated schema onto an empty database, beside "isql-fb -i"
// of the generating script onto another empty database, in the same run. Both commit every
// DDL statement on its own.
//
// Usage: bench_apply [folder] [runs] [--tables N]
// The master is generated in the folder when missing (the same one bench_fbschema uses) and
// kept; every run starts from two fresh empty databases, made outside the timing. Embedded
// engine. Figures are medians of the runs (default 3).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"

using namespace bench;

int main(int argc, char** argv) {
  const Args args = ParseArgs(argc, argv, 3);
  const fs::path folder = args.Folder;
  const int runs = args.Runs;
  const int tables = args.Tables;
  const std::string fbschema = FbschemaPath();
  if (!fs::exists(fbschema)) {
    std::fprintf(stderr, "bench_apply: %s missing; build the fbschema target\n", fbschema.c_str());
    return 1;
  }
  fs::create_directories(folder);
  const std::string master = (folder / "master.fdb").string();
  const std::string ours = (folder / "apply-ours.fdb").string();
  const std::string theirs = (folder / "apply-isql.fdb").string();
  const std::string script = (folder / "generate.sql").string();
  const auto statements = gen_schema::Statements(Scaled(tables));
  try {
    if (!fs::exists(master)) {
      std::printf("generating %s ...\n", master.c_str());
      Create(master, statements, "master");
    }
    std::ofstream(script, std::ios::binary) << IsqlScript(statements);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_apply: %s\n", e.what());
    return 1;
  }

  std::vector<double> tOurs, tIsql;
  std::printf("%zu generating statements; load before: %s\n", statements.size(), Load().c_str());
  for (int i = 1; i <= runs; ++i) {
    try {
      CreateEmpty(ours);
      CreateEmpty(theirs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_apply: cannot create the empty databases: %s\n", e.what());
      return 1;
    }
    const RunResult a = Timed(Quoted(fbschema) + " apply " + Quoted(master) + " " + Quoted(ours) +
                              " >/dev/null 2>&1 </dev/null");
    const RunResult x = Timed("isql-fb -user SYSDBA -bail -q " + Quoted(theirs) + " -i " +
                              Quoted(script) + " >/dev/null 2>&1 </dev/null");
    std::printf("run %d: fbschema apply %.2f s (exit %d), isql-fb -i %.2f s (exit %d), load %s\n",
                i, a.Seconds, a.Status, x.Seconds, x.Status, Load().c_str());
    if (a.Status != 0 || x.Status != 0) {
      std::fprintf(stderr, "bench_apply: unexpected exit status (0 expected from both)\n");
      return 1;
    }
    tOurs.push_back(a.Seconds);
    tIsql.push_back(x.Seconds);
  }
  const double a = Median(tOurs), x = Median(tIsql);
  std::printf("median of %d (%d tables): fbschema apply %.2f s, isql-fb -i %.2f s, ratio %.2f\n",
              runs, tables, a, x, a / x);
  return 0;
}
