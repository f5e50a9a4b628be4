// dbinfo: opens a database and prints its information and its tables.
//   dbinfo [--user NAME] [--password TEXT] [--charset NAME] DATABASE
// DATABASE is a local path (embedded engine) or host[/port]:path (server over TCP). User and
// password default to the engine's connection settings (ORBELO_DB_USER / ORBELO_DB_PASSWORD).
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/access/dbc_connection_ibx.h"

namespace {

// Every argument error in main returns this status, 2; --help also prints the text but then
// returns 0 itself.
int usage() {
  std::cerr << "usage: dbinfo [--user NAME] [--password TEXT] [--charset NAME] DATABASE\n";
  return 2;
}

// Only trailing blanks are removed; catalog names are read from fixed-width CHAR columns, so they
// arrive padded with spaces.
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string user = DefaultConnectionUserName();
  std::string password = DefaultConnectionPassword();
  std::string charset;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Stores the argument after the option into out and moves i past it; returns false when the
    // option is the last argument, which main turns into a usage error.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--user") {
      if (!value(user)) return usage();
    } else if (a == "--password") {
      if (!value(password)) return usage();
    } else if (a == "--charset") {
      if (!value(charset)) return usage();
    } else if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (name.empty()) {
      name = a;
    } else {
      return usage();
    }
  }
  if (name.empty()) return usage();

  FbDatabase database;
  database.setDatabaseName(name);
  // user_name is always sent; password and lc_ctype are added only when they are non-empty, so an
  // empty password leaves that parameter out.
  database.params().add("user_name=" + user);
  if (!password.empty()) database.params().add("password=" + password);
  if (!charset.empty()) database.params().add("lc_ctype=" + charset);

  TDBCConnectionIBX conn;
  conn.Name = "dbinfo";
  std::string error;
  // Only the latest message text is kept, and it is printed when the connection stays closed.
  conn.OnErrorMessage = [&](void*, const std::string& text) { error = text; };
  conn.SetDatabase(&database);
  conn.SetConnected(true);
  // Failure is detected by reading the connection state back after SetConnected, not from the call
  // itself.
  if (!conn.GetConnected()) {
    std::cerr << "dbinfo: cannot open " << name << ":\n" << error << "\n";
    return 1;
  }

  const auto& info = conn.EngineOptions().DatabaseOptions;
  std::cout << "Database:          " << name << "\n"
            << "Server version:    " << info.ServerVersion << "\n"
            << "ODS version:       " << info.ODSMajorVersion << "." << info.ODSMinorVersion << "\n"
            << "Page size:         " << info.PageSize << "\n"
            << "Forced writes:     " << BoolToOnOff(info.ForcedWrites) << "\n"
            << "Sweep interval:    " << info.SweepInterval << "\n"
            << "Read only:         " << BoolToTrueFalse(info.ReadOnly) << "\n"
            << "Page buffers:      " << info.NumBuffers << "\n"
            << "Implementation:    " << info.DBImplementationNo << "/" << info.DBImplementationClass
            << "\n"
            << "SQL dialect:       " << info.SQLDialect << "\n"
            << "Character set:     " << conn.EngineOptions().GetDBCharSet() << "\n";

  try {
    auto q = conn.CreateQuery();
    q->SQL()->Add("SELECT R.RDB$RELATION_NAME AS NAME,");
    q->SQL()->Add(
        "  (SELECT COUNT(*) FROM RDB$RELATION_FIELDS F WHERE F.RDB$RELATION_NAME = "
        "R.RDB$RELATION_NAME) AS COLS");
    q->SQL()->Add("FROM RDB$RELATIONS R");
    // A NULL or 0 system flag keeps user objects, and a NULL view BLR keeps tables while dropping
    // views.
    q->SQL()->Add("WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL");
    q->SQL()->Add("ORDER BY R.RDB$RELATION_NAME");
    q->Open();
    int count = 0;
    std::cout << "Tables:\n";
    // count goes up once per fetched row, so "(none)" appears only when the query returned no
    // rows.
    for (; !q->Eof(); q->Next(), ++count)
      std::cout << "  " << trimRight(q->FieldByName("NAME").asString()) << " ("
                << q->FieldByName("COLS").asInteger() << " columns)\n";
    if (count == 0) std::cout << "  (none)\n";
    q->Close();
  } catch (const FbError& e) {
    std::cerr << "dbinfo: " << e.what() << "\n";
    conn.SetConnected(false);
    return 1;
  }
  conn.SetConnected(false);
  return 0;
}
