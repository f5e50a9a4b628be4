// An extractor wired to a real database file through the Firebird connection, with its log,
// errors and progress recorded.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"

namespace extract_test {

// The constructor gives the connection, extractor and callbacks pointers to this object's own
// members and to this, so a copied or moved harness would still write into the original's fields.
struct ExtractHarness {
  FbDatabase database;
  TDBCConnectionIBX conn;
  TDBStructure structure;
  TIBDBExtract extractor;
  std::vector<std::string> log;
  std::vector<std::string> errors;      // the extractor's
  std::vector<std::string> connErrors;  // the connection's
  std::vector<std::pair<int, int>> progress;

  // Only a non-empty lcCtype adds an lc_ctype parameter. The connection is only configured here;
  // it opens when run() extracts.
  explicit ExtractHarness(const std::string& path, const std::string& lcCtype = "") {
    conn.Name = "Conn";
    database.setDatabaseName(path);
    database.params().add("user_name=SYSDBA");
    if (!lcCtype.empty()) database.params().add("lc_ctype=" + lcCtype);
    conn.SetDatabase(&database);
    conn.OnErrorMessage = [this](void*, const std::string& t) { connErrors.push_back(t); };
    extractor.DBCConnection = &conn;
    extractor.SetDBStructure(&structure);
    extractor.OnLogNextLine = [this](void*, const std::string& t) { log.push_back(t); };
    extractor.OnErrorMessage = [this](void*, const std::string& t) { errors.push_back(t); };
    extractor.OnProgressUpdate = [this](void*, int v, int m) { progress.emplace_back(v, m); };
  }

  TObjs& objs() { return *structure.Objs(); }

  // Clears the extractor's log, errors and progress but not connErrors, so connection errors add
  // up across runs and allErrors still shows earlier ones.
  bool run() {
    log.clear();
    errors.clear();
    progress.clear();
    return extractor.ExtractDatabase();
  }

  // Extractor errors come first, then each connection error prefixed with "conn: ", one per line.
  // Returns an empty string when nothing was reported.
  std::string allErrors() const {
    std::string s;
    for (const auto& e : errors) s += e + "\n";
    for (const auto& e : connErrors) s += "conn: " + e + "\n";
    return s;
  }

  // dynamic_cast yields null when the object found is not a T, so callers must check the result
  // before using it.
  template <class T>
  T* find(TSortedObjList& list, const std::string& name) {
    return dynamic_cast<T*>(list.Find(name));
  }
};

}  // namespace extract_test
