// "fbschema ddl" and "fbschema compare" end to end on the generated schema, beside
// "isql-fb -x" (the server's own DDL extraction) of the same database in the same run, with
// the peak resident size of each command.
//
// Usage: bench_fbschema [folder] [runs] [--tables N]
// The master (the generated schema, N tables, default 1,000) and a target (a copy with about
// one object in ten changed) are generated in the folder when missing and kept, so later runs
// measure only the programs. Embedded engine; the databases are swept once after generating.
// Figures are medians of the runs (default 5).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace bench;

// About one object in ten differs: extra columns, missing views, other procedure and trigger
// bodies, other exception texts.
std::vector<std::string> changes(const gen_schema::Options& o, int& count) {
  using gen_schema::detail::num;
  // Changes every tenth object by number, 10, 20, … up to each count, so 1,000 tables give 100
  // ALTER TABLE statements; counts below 10 give none of that kind.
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
  // count is the number of statements, which generate reports as the number of objects changed in
  // the target.
  count = static_cast<int>(out.size());
  return out;
}

void sweep(const std::string& path) {
  // The Timed result is discarded, and gfix's output and errors go to /dev/null, so a failing
  // sweep goes unnoticed here.
  Timed("gfix -sweep -user SYSDBA " + Quoted(path) + " >/dev/null 2>&1");
}

// The master is created first and copied byte for byte to the target, replacing any old target, so
// the two differ only by the statements of changes.
void generate(const gen_schema::Options& o, const std::string& master, const std::string& target) {
  gen_schema::Counts counts;
  const auto statements = gen_schema::Statements(o, &counts);
  const auto start = Clock::now();
  Create(master, statements, "master");
  fs::copy_file(master, target, fs::copy_options::overwrite_existing);
  int changed = 0;
  {
    FbDatabase db;
    db.setDatabaseName(target);
    db.params().add("user_name=SYSDBA");
    db.open();
    Run(db, changes(o, changed), "target");
    db.close();
  }
  sweep(master);
  sweep(target);
  // Only six kinds are summed, the ones changes alters; columns are not counted as objects.
  const int objects = counts.Tables + counts.Views + counts.Procedures + counts.Triggers +
                      counts.Generators + counts.Exceptions;
  std::printf(
      "generated in %.1f s: %d tables, %d columns, %d views, %d procedures, %d triggers, "
      "%d generators, %d exceptions; %d of %d objects changed in the target\n",
      Seconds(start), counts.Tables, counts.Columns, counts.Views, counts.Procedures,
      counts.Triggers, counts.Generators, counts.Exceptions, changed, objects);
}

// Collects one command's runs: every time for the median, and the largest peak resident size seen
// in any run.
struct Series {
  std::vector<double> Times;
  long PeakKb = 0;
  void Add(const RunResult& R) {
    Times.push_back(R.Seconds);
    PeakKb = std::max(PeakKb, R.PeakKb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // 5 is the default number of runs when none is given.
  const Args args = ParseArgs(argc, argv, 5);
  const fs::path folder = args.Folder;
  const int runs = args.Runs;
  const int tables = args.Tables;
  const std::string fbschema = FbschemaPath();
  if (!fs::exists(fbschema)) {
    std::fprintf(stderr, "bench_fbschema: %s missing; build the fbschema target\n",
                 fbschema.c_str());
    return 1;
  }
  fs::create_directories(folder);
  const std::string master = (folder / "master.fdb").string();
  const std::string target = (folder / "target.fdb").string();
  try {
    // Either file missing regenerates both, so the pair always comes from one generation; on
    // failure both are removed so the next run starts over instead of using a half-built pair.
    if (!fs::exists(master) || !fs::exists(target)) generate(Scaled(tables), master, target);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fbschema: cannot generate the databases: %s\n", e.what());
    fs::remove(master);
    fs::remove(target);
    return 1;
  }

  const std::string ddlOut = (folder / "ddl.sql").string();
  const std::string script = (folder / "upgrade.sql").string();
  const std::string isqlMaster = (folder / "master.isql.sql").string();
  const std::string isqlTarget = (folder / "target.isql.sql").string();
  // Standard input comes from /dev/null, so the command cannot wait on the terminal.
  const std::string ddl =
      Quoted(fbschema) + " ddl " + Quoted(master) + " -o " + Quoted(ddlOut) + " </dev/null";
  const std::string compare = Quoted(fbschema) + " compare " + Quoted(master) + " " +
                              Quoted(target) + " -o " + Quoted(script) + " </dev/null";
  auto isql = [](const std::string& db, const std::string& out) {
    return "isql-fb -x -user SYSDBA " + Quoted(db) + " >" + Quoted(out) + " 2>&1 </dev/null";
  };
  Series sDdl, sCompare, sIsql;
  std::printf("load before: %s\n", Load().c_str());
  for (int i = 1; i <= runs; ++i) {
    const RunResult d = Timed(ddl);
    const RunResult c = Timed(compare);
    const RunResult x = Timed(isql(master, isqlMaster));
    std::printf(
        "run %d: ddl %.3f s (exit %d, %ld KB), compare %.3f s (exit %d, %ld KB), "
        "isql-fb -x %.3f s (exit %d, %ld KB), load %s\n",
        i, d.Seconds, d.Status, d.PeakKb, c.Seconds, c.Status, c.PeakKb, x.Seconds, x.Status,
        x.PeakKb, Load().c_str());
    // compare is expected to exit with 1 on this pair and the other two with 0; any other status
    // stops the benchmark before that run enters the medians.
    if (d.Status != 0 || c.Status != 1 || x.Status != 0) {
      std::fprintf(stderr,
                   "bench_fbschema: unexpected exit status (ddl 0, compare 1, isql 0 expected)\n");
      return 1;
    }
    sDdl.Add(d);
    sCompare.Add(c);
    sIsql.Add(x);
  }
  // isql of the target is run once, outside the timed series, only so its script size can be added
  // below.
  Timed(isql(target, isqlTarget));
  const double md = Median(sDdl.Times), mc = Median(sCompare.Times), mx = Median(sIsql.Times);
  // Size in bytes, or 0 when the file cannot be read, so a missing script counts as empty.
  const auto size = [](const std::string& f) {
    std::error_code ec;
    const auto n = fs::file_size(f, ec);
    return ec ? 0.0 : static_cast<double>(n);
  };
  const double isqlBytes = size(isqlMaster) + size(isqlTarget);
  std::printf("median of %d (%d tables):\n", runs, tables);
  std::printf("  fbschema ddl      %.3f s  ratio to isql-fb -x %.2f  peak %.1f MB\n", md, md / mx,
              sDdl.PeakKb / 1024.0);
  std::printf("  fbschema compare  %.3f s  ratio to isql-fb -x %.2f  peak %.1f MB\n", mc,
              mc / mx, sCompare.PeakKb / 1024.0);
  std::printf("  isql-fb -x        %.3f s  peak %.1f MB\n", mx, sIsql.PeakKb / 1024.0);
  // Compare peak in bytes over the two scripts' bytes: a 200 MB peak against 50 MB of scripts
  // prints 4.00.
  std::printf("  two isql-fb -x scripts %.1f MB; compare peak / their size %.2f\n",
              isqlBytes / 1048576.0, sCompare.PeakKb * 1024.0 / isqlBytes);
  std::printf("  ddl script %.0f bytes, upgrade script %.0f bytes\n", size(ddlOut), size(script));
  return 0;
}
