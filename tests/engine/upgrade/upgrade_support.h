// Connections and queries on real databases for the upgrade tests.
#pragma once

#include <memory>
#include <string>

#include "engine/access/client/fb_client.h"
#include "engine/access/dbc_connection_ibx.h"

namespace upgrade_test {

// A database component and its engine connection to Path, as the updater wires them.
struct Conn {
  FbDatabase Database;
  TDBCConnectionIBX Connection;
  explicit Conn(const std::string& Path, const std::string& Password = "") {
    Database.setDatabaseName(Path);
    Database.params().add("user_name=SYSDBA");
    if (!Password.empty()) Database.params().setValue("password", Password);
    Connection.SetDatabase(&Database);
    Connection.SetDatabaseType(dbInterBase);
    Connection.SetConnectionType(1);
    Connection.OnErrorMessage = [](void*, const std::string&) {};
  }
};

// The rows of Sql, fields joined with "|", one line a row.
inline std::string QueryText(const std::string& Path, const std::string& Sql,
                             const std::string& Password = "") {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  if (!Password.empty()) db.params().setValue("password", Password);
  db.open();
  FbTransaction tr(&db);
  FbQuery q(&db, &tr);
  q.setSQL(Sql);
  q.open();
  std::string text;
  for (; !q.eof(); q.next()) {
    for (int i = 0; i < q.fieldCount(); ++i) text += (i ? "|" : "") + q.field(i).asString();
    text += "\n";
  }
  q.close();
  tr.commit();
  db.close();
  return text;
}

}  // namespace upgrade_test
