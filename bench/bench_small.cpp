// "fbschema ddl" beside "isql-fb -x" on many small databases (10 to 100 tables, the size of
// a sample database), where the fixed start-up cost of each program counts most.
//
// Usage: bench_small [folder] [runs] [--count N]
// N databases (default 63) of 10 to 100 tables are generated in the folder when missing and
// kept. Every database is measured runs times (default 5) with each program; the figures are
// medians per database, then the mean and the range over the databases.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"

using namespace bench;

int main(int argc, char** argv) {
  std::vector<std::string> pos;
  int count = 63;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
      count = std::max(1, std::atoi(argv[++i]));
    else
      pos.push_back(argv[i]);
  }
  const fs::path folder =
      !pos.empty() ? fs::path(pos[0]) : fs::temp_directory_path() / "orbelo-bench-small";
  const int runs = pos.size() > 1 ? std::max(1, std::atoi(pos[1].c_str())) : 5;
  const std::string fbschema = FbschemaPath();
  if (!fs::exists(fbschema)) {
    std::fprintf(stderr, "bench_small: %s missing; build the fbschema target\n", fbschema.c_str());
    return 1;
  }
  fs::create_directories(folder);
  std::vector<std::string> dbs;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const int tables = count > 1 ? 10 + (90 * i) / (count - 1) : 10;
    const std::string path =
        (folder / ("small_" + gen_schema::detail::num(i + 1, 2) + ".fdb")).string();
    if (!fs::exists(path)) {
      try {
        auto o = Scaled(tables);
        o.Seed += static_cast<std::uint32_t>(i);
        Create(path, gen_schema::Statements(o), "small");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_small: cannot generate %s: %s\n", path.c_str(), e.what());
        fs::remove(path);
        return 1;
      }
    }
    dbs.push_back(path);
    sizes.push_back(tables);
  }

  std::printf("%d databases; load before: %s\n", count, Load().c_str());
  const std::string out = (folder / "out.sql").string();
  double sumOurs = 0, sumIsql = 0, minRatio = 1e9, maxRatio = 0;
  for (size_t d = 0; d < dbs.size(); ++d) {
    std::vector<double> ours, isql;
    for (int r = 0; r < runs; ++r) {
      const RunResult a = Timed(Quoted(fbschema) + " ddl " + Quoted(dbs[d]) + " -o " +
                                Quoted(out) + " </dev/null");
      const RunResult x = Timed("isql-fb -x -user SYSDBA " + Quoted(dbs[d]) + " >" + Quoted(out) +
                                " 2>&1 </dev/null");
      if (a.Status != 0 || x.Status != 0) {
        std::fprintf(stderr, "bench_small: %s: exit %d / %d\n", dbs[d].c_str(), a.Status,
                     x.Status);
        return 1;
      }
      ours.push_back(a.Seconds);
      isql.push_back(x.Seconds);
    }
    const double o = Median(ours), x = Median(isql);
    sumOurs += o;
    sumIsql += x;
    minRatio = std::min(minRatio, o / x);
    maxRatio = std::max(maxRatio, o / x);
    std::printf("  %3d tables: ddl %.3f s, isql-fb -x %.3f s, ratio %.2f\n", sizes[d], o, x, o / x);
  }
  const double n = static_cast<double>(dbs.size());
  std::printf(
      "mean over %d databases: fbschema ddl %.3f s, isql-fb -x %.3f s, ratio of means %.2f, "
      "ratios %.2f-%.2f; load after: %s\n",
      count, sumOurs / n, sumIsql / n, sumOurs / sumIsql, minRatio, maxRatio, Load().c_str());
  return 0;
}
