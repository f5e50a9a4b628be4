// Reading a DDL script: the "isql-fb -x" script of the generated 1,000-table schema is read into
// a structure (MB/s of script), beside extracting the same schema from its database.
// Goals: at least 50 MB/s, and reading the script takes less time than extracting.
//
// Usage: bench_script_read [database file] [runs]
//        bench_script_read SCRIPT.sql [runs]   (the script alone, no database: for profiling)
// The database is the one bench_extract generates (made here when missing, about a minute).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gen_schema.h"
#include "engine/access/client/fb_client.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser.h"
#include "engine/parse/script_extract.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds since from, on the steady clock.
double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The same generation as bench_extract's, without progress lines or counts; each statement is
// committed in its own transaction, made active again after every commit.
void generate(const std::string& path) {
  const auto statements = gen_schema::Statements(gen_schema::Options{}, nullptr);
  FbDatabase db;
  db.setDatabaseName(path);
  db.params().add("user_name=SYSDBA");
  db.createDatabase({8192, "WIN1252"});
  FbTransaction tr(&db);
  for (const auto& s : statements) {
    FbQuery q(&db, &tr);
    q.setParamCheck(false);
    q.setSQL(s);
    tr.ensureActive();
    q.execute();
    q.close();
    tr.commit();
  }
  db.close();
}

// Adds the nine kind lists, counted the same way for the script read and the extraction so the two
// figures can be compared.
int objectCount(TObjs& o) {
  return o.Tables.Count() + o.Views.Count() + o.Procedures.Count() + o.Triggers.Count() +
         o.Indices.Count() + o.Constraints.Count() + o.Generators.Count() +
         o.Exceptions.Count() + o.Domains.Count();
}

// Error messages are dropped and ExtractDatabase's result is ignored, so a failed extraction shows
// only as a lower object count.
double extraction(const std::string& path, int& objects) {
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
  ex.OnErrorMessage = [](void*, const std::string&) {};
  const auto start = Clock::now();
  ex.ExtractDatabase();
  const double s = seconds(start);
  objects = objectCount(*structure.Objs());
  ex.SetDBStructure(nullptr);
  return s;
}

// Returns the seconds of ReadScriptStructure alone, or -1 with error filled when reading fails;
// objects is set only on success.
double reading(const std::string& script, int& objects, std::string& error) {
  TDBStructure structure;
  const auto start = Clock::now();
  if (!ReadScriptStructure(script, "", "WIN1252", structure, error)) return -1;
  const double s = seconds(start);
  objects = objectCount(*structure.Objs());
  return s;
}

// The statement reader alone: no body dependencies, no links.
double statementsOnly(const std::string& script) {
  // Lines are read before the clock starts and lose a trailing carriage return, so a script with
  // CRLF endings gives the same lines as one with LF.
  std::ifstream f(script, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  // A fresh object collection each call, so no run parses into the objects of an earlier one.
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbParser p(&objs);
  p.OnErrorMessage = [](void*, const std::string&) {};
  const auto start = Clock::now();
  p.Parse(lines, &objs);
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "orbelo_bench_extract.fdb").string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  try {
    // A path longer than four characters that ends in ".sql" selects the script-only mode; "a.sql"
    // qualifies, ".sql" alone does not.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".sql") == 0) {
      // MB here is 10^6 bytes, so 25,000,000 bytes read in 0.5 s print 50.0 MB/s.
      const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
      std::vector<double> read, statements;
      int objects = 0;
      for (int i = 0; i < runs; ++i) {
        std::string error;
        read.push_back(reading(path, objects, error));
        // A negative time marks a failed read; the first failure ends the program with status 1.
        if (read.back() < 0) {
          std::fprintf(stderr, "error: %s\n", error.c_str());
          return 1;
        }
        statements.push_back(statementsOnly(path));
      }
      const double r = bench::Median(read), st = bench::Median(statements);
      std::printf("median of %d: script %.2f MB, %d objects, read in %.4f s = %.1f MB/s; "
                  "statements alone %.4f s = %.1f MB/s (goal >= 50)\n",
                  runs, mb, objects, r, mb / r, st, mb / st);
      return 0;
    }
    if (!std::filesystem::exists(path)) {
      std::printf("generating %s ...\n", path.c_str());
      generate(path);
    }
    // The isql script is written next to the database with ".x.sql" appended and removed after the
    // runs.
    const std::string script = path + ".x.sql";
    // Standard error is not redirected, so isql's messages go to the terminal and the file holds
    // only its output.
    const std::string cmd = "isql-fb -x -user SYSDBA '" + path + "' > '" + script + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "error: isql-fb -x failed\n");
      return 1;
    }
    const double mb = static_cast<double>(std::filesystem::file_size(script)) / 1e6;
    std::vector<double> read, extract, statements;
    int readObjects = 0, dbObjects = 0;
    // Each run reads the script, then extracts from the database, then parses statements only, so
    // the three measures see the same conditions.
    for (int i = 0; i < runs; ++i) {
      std::string error;
      read.push_back(reading(script, readObjects, error));
      if (read.back() < 0) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
      }
      extract.push_back(extraction(path, dbObjects));
      statements.push_back(statementsOnly(script));
      std::printf("run %d: script %.3f s (%.1f MB/s, %d objects; statements alone %.3f s, "
                  "%.1f MB/s), extraction %.3f s (%d objects)\n",
                  i + 1, read.back(), mb / read.back(), readObjects, statements.back(),
                  mb / statements.back(), extract.back(), dbObjects);
    }
    // A ratio below 1.0 means reading the script took less time than extracting; for example, 0.30
    // s against 0.60 s gives 0.50.
    const double r = bench::Median(read), e = bench::Median(extract), st = bench::Median(statements);
    std::printf("median: script %.2f MB read in %.3f s = %.1f MB/s (statements alone %.1f MB/s; "
                "goal >= 50); extraction %.3f s; ratio %.2f (goal < 1.0)\n",
                mb, r, mb / r, mb / st, e, r / e);
    std::filesystem::remove(script);
  } catch (const FbError& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
