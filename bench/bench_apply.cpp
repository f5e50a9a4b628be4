// "fbschema apply" of the whole generated schema onto an empty database, beside two runs of
// "isql-fb -i" onto other empty databases, in the same run: the generating script (3,450
// statements at 1,000 tables, keys inside CREATE TABLE, procedures created with their bodies)
// and our own upgrade script as "fbschema compare -o" writes it (the statements apply runs,
// its CONNECT lines pointed at the database by absolute path, with a password). All three
// commit every DDL statement on its own.
//
// Usage: bench_apply [folder] [runs] [--tables N]
// The master is generated in the folder when missing (the same one bench_fbschema uses) and
// kept; every run starts from three fresh empty databases, made outside the timing. Embedded
// engine. Figures are medians of the runs (default 3); beside the wall time, the processor
// time (user + system) of each command, which the machine's load changes less.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

using namespace bench;

namespace {

double ChildrenCpu() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Measured {
  RunResult Run;
  double Cpu = 0;
};

Measured TimedWithCpu(const std::string& Command) {
  const double before = ChildrenCpu();
  Measured m;
  m.Run = Timed(Command);
  m.Cpu = ChildrenCpu() - before;
  return m;
}

// Our upgrade script, every CONNECT line aimed at Database: the CONNECT lines "compare -o"
// writes name the database as it was given and carry no password.
std::string PointedAt(const std::string& Script, const std::string& Database,
                      const std::string& Password) {
  std::istringstream in(Script);
  std::string out, line;
  while (std::getline(in, line)) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    if (bare.rfind("CONNECT '", 0) == 0) {
      const char end = !bare.empty() && (bare.back() == ';' || bare.back() == '^') ? bare.back()
                                                                                   : ';';
      line = "CONNECT '" + Database + "' USER 'SYSDBA' PASSWORD '" + Password + "'" + end;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = ParseArgs(argc, argv, 3);
  const fs::path folder = fs::absolute(args.Folder);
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
  const std::string theirsOurs = (folder / "apply-isql-ours.fdb").string();
  const std::string scratch = (folder / "apply-scratch.fdb").string();
  const std::string script = (folder / "generate.sql").string();
  const std::string ourScript = (folder / "upgrade.sql").string();
  const char* pw = std::getenv("ISC_PASSWORD");
  const std::string password = pw != nullptr && *pw != '\0' ? pw : "masterkey";
  const auto statements = gen_schema::Statements(Scaled(tables));
  try {
    if (!fs::exists(master)) {
      std::printf("generating %s ...\n", master.c_str());
      Create(master, statements, "master");
    }
    std::ofstream(script, std::ios::binary) << IsqlScript(statements);
    // The script apply would run, written once.
    CreateEmpty(scratch);
    const std::string raw = (folder / "upgrade-raw.sql").string();
    const RunResult c = Timed(Quoted(fbschema) + " compare " + Quoted(master) + " " +
                              Quoted(scratch) + " -o " + Quoted(raw) + " >/dev/null 2>&1 </dev/null");
    if (c.Status != 1 || !fs::exists(raw)) {
      std::fprintf(stderr, "bench_apply: fbschema compare -o failed (exit %d)\n", c.Status);
      return 1;
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(ourScript, std::ios::binary) << PointedAt(text, theirsOurs, password);
    fs::remove(raw);
    fs::remove(scratch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_apply: %s\n", e.what());
    return 1;
  }

  std::vector<double> tOurs, tIsql, tIsqlOurs, cOurs, cIsql, cIsqlOurs;
  std::printf("%zu generating statements; load before: %s\n", statements.size(), Load().c_str());
  for (int i = 1; i <= runs; ++i) {
    try {
      CreateEmpty(ours);
      CreateEmpty(theirs);
      CreateEmpty(theirsOurs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_apply: cannot create the empty databases: %s\n", e.what());
      return 1;
    }
    const Measured a = TimedWithCpu(Quoted(fbschema) + " apply " + Quoted(master) + " " +
                                    Quoted(ours) + " >/dev/null 2>&1 </dev/null");
    const Measured x = TimedWithCpu("isql-fb -user SYSDBA -bail -q " + Quoted(theirs) + " -i " +
                                    Quoted(script) + " >/dev/null 2>&1 </dev/null");
    const Measured y = TimedWithCpu("isql-fb -bail -q -i " + Quoted(ourScript) +
                                    " >/dev/null 2>&1 </dev/null");
    std::printf(
        "run %d: fbschema apply %.2f s (cpu %.2f s, exit %d), isql-fb -i generating script "
        "%.2f s (cpu %.2f s, exit %d), isql-fb -i our script %.2f s (cpu %.2f s, exit %d), "
        "load %s\n",
        i, a.Run.Seconds, a.Cpu, a.Run.Status, x.Run.Seconds, x.Cpu, x.Run.Status, y.Run.Seconds,
        y.Cpu, y.Run.Status, Load().c_str());
    if (a.Run.Status != 0 || x.Run.Status != 0 || y.Run.Status != 0) {
      std::fprintf(stderr, "bench_apply: unexpected exit status (0 expected from all three)\n");
      return 1;
    }
    tOurs.push_back(a.Run.Seconds);
    tIsql.push_back(x.Run.Seconds);
    tIsqlOurs.push_back(y.Run.Seconds);
    cOurs.push_back(a.Cpu);
    cIsql.push_back(x.Cpu);
    cIsqlOurs.push_back(y.Cpu);
  }
  const double a = Median(tOurs), x = Median(tIsql), y = Median(tIsqlOurs);
  const double ca = Median(cOurs), cx = Median(cIsql), cy = Median(cIsqlOurs);
  std::printf("median of %d (%d tables):\n", runs, tables);
  std::printf("  fbschema apply               %8.2f s   cpu %7.2f s\n", a, ca);
  std::printf("  isql-fb -i generating script %8.2f s   cpu %7.2f s   ratio %.2f (cpu %.2f)\n", x,
              cx, a / x, ca / cx);
  std::printf("  isql-fb -i our script        %8.2f s   cpu %7.2f s   ratio %.2f (cpu %.2f)\n", y,
              cy, a / y, ca / cy);
  return 0;
}
