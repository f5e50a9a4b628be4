// A database the upgrade attaches to itself, from a caller's description.
#pragma once

#include <string>

#include "engine/access/client/fb_database.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/model/msg.h"
#include "engine/upgrade/upgrade_connection.h"

struct TUpgradeDatabase {
  FbDatabase Database;
  TDBCConnectionIBX Conn;
  std::string LastError;  // the connection's last error text

  // Conn named Name; its errors are kept in LastError and handed to OnError.
  TUpgradeDatabase(const TUpgradeConnection& Description, const std::string& Name,
                   TErrorMessageEvent OnError);
  TUpgradeDatabase(const TUpgradeDatabase&) = delete;
  TUpgradeDatabase& operator=(const TUpgradeDatabase&) = delete;
  ~TUpgradeDatabase() { Conn.SetConnected(false); }
};
