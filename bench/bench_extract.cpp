// Extraction speed on a large generated schema, beside the server's own DDL extraction
// ("isql-fb -x") on the same database in the same run. Goal: ratio ours / isql <= 1.0.
//
// Usage: bench_extract [database file] [runs]
// The database is generated (about a minute) when the file does not exist yet, and kept, so
// later runs measure extraction only. Uses the embedded engine (run as a user that may open
// the file directly).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds since from, on the steady clock, so a change to the system time during a run
// does not distort the figure.
double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Creates the database at path and runs the statements of the default generated schema in it, one
// by one; counts is filled by gen_schema::Statements and used only for the closing summary.
void generate(const std::string& path) {
  gen_schema::Counts counts;
  const auto statements = gen_schema::Statements(gen_schema::Options{}, &counts);
  FbDatabase db;
  db.setDatabaseName(path);
  db.params().add("user_name=SYSDBA");
  db.createDatabase({8192, "WIN1252"});
  FbTransaction tr(&db);
  const auto start = Clock::now();
  for (size_t i = 0; i < statements.size(); ++i) {
    FbQuery q(&db, &tr);
    q.setParamCheck(false);
    q.setSQL(statements[i]);
    // The commit below ends the transaction, so each statement first makes it active again; every
    // statement is therefore committed on its own, and one that fails leaves the earlier ones
    // already committed in the file.
    tr.ensureActive();
    q.execute();
    q.close();
    tr.commit();
    // Progress every 500 statements: for 1,234 statements this prints after 500 and after 1,000
    // only.
    if ((i + 1) % 500 == 0)
      std::printf("  generated %zu/%zu statements\n", i + 1, statements.size());
  }
  db.close();
  std::printf(
      "generated in %.1f s: %d tables, %d columns, %d foreign keys, %d indices, %d views, "
      "%d procedures, %d triggers, %d generators, %d exceptions\n",
      seconds(start), counts.Tables, counts.Columns, counts.ForeignKeys, counts.Indices,
      counts.Views, counts.Procedures, counts.Triggers, counts.Generators, counts.Exceptions);
}

// Times only ExtractDatabase; the connection and structure are set up before the clock starts.
// objects and ok are outputs for the caller's report. Of all error messages, only the first is
// kept and printed.
double ourExtraction(const std::string& path, int& objects, bool& ok) {
  FbDatabase db;
  db.setDatabaseName(path);
  db.params().add("user_name=SYSDBA");
  TDBCConnectionIBX conn;
  conn.SetDatabase(&db);
  TDBStructure structure;
  TIBDBExtract ex;
  ex.ShowFullLog = false;
  ex.DBCConnection = &conn;
  ex.SetDBStructure(&structure);
  std::string firstError;
  ex.OnErrorMessage = [&](void*, const std::string& t) {
    if (firstError.empty()) firstError = t;
  };
  const auto start = Clock::now();
  ok = ex.ExtractDatabase();
  const double s = seconds(start);
  if (!firstError.empty()) std::printf("  extraction message: %s\n", firstError.c_str());
  TObjs& o = *structure.Objs();
  // Sum over the nine kind lists, so a run that extracted less shows up as a smaller count beside
  // its time.
  objects = o.Tables.Count() + o.Views.Count() + o.Procedures.Count() + o.Triggers.Count() +
            o.Indices.Count() + o.Constraints.Count() + o.Generators.Count() +
            o.Exceptions.Count() + o.Domains.Count();
  ex.SetDBStructure(nullptr);
  return s;
}

// The shell writes isql's DDL and its errors into a side file, which is removed afterwards; ok is
// true only when system returns 0. The error_code overload keeps a missing output file from
// throwing.
double isqlExtraction(const std::string& path, bool& ok) {
  const std::string out = path + ".isql.sql";
  const std::string cmd = "isql-fb -x -user SYSDBA '" + path + "' > '" + out + "' 2>&1";
  const auto start = Clock::now();
  ok = std::system(cmd.c_str()) == 0;
  const double s = seconds(start);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  return s;
}

}  // namespace

// The default path is the same temporary file that bench_script_read uses, so one generated
// database serves both programs.
int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "orbelo_bench_extract.fdb").string();
  // At least one run: an argument of 0 or one that atoi cannot read becomes 1; without the
  // argument, 3 runs.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  try {
    // Generation happens only when the file is missing; an existing file is used as it is.
    if (!std::filesystem::exists(path)) {
      std::printf("generating %s ...\n", path.c_str());
      generate(path);
    }
    std::vector<double> ours, isql;
    int objects = 0;
    for (int i = 0; i < runs; ++i) {
      bool okOurs = false, okIsql = false;
      ours.push_back(ourExtraction(path, objects, okOurs));
      isql.push_back(isqlExtraction(path, okIsql));
      std::printf("run %d: ours %.3f s (%s, %d objects), isql -x %.3f s (%s)\n", i + 1,
                  ours.back(), okOurs ? "ok" : "FAILED", objects, isql.back(),
                  okIsql ? "ok" : "FAILED");
    }
    // Medians of the two series; for example, 1.20 s ours against 1.50 s isql gives a ratio of
    // 0.80.
    const double o = bench::Median(ours), s = bench::Median(isql);
    std::printf("median: ours %.3f s, isql -x %.3f s, ratio %.2f (goal <= 1.0)\n", o, s, o / s);
  } catch (const FbError& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
