// The server's services: a backup of a database in the format of the server's backup tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/access/client/fb_database.h"

// Where a database name points: the service manager to ask and the path the server knows.
struct FbServiceTarget {
  std::string serviceName;   // "service_mgr" (embedded) or "host[/port]:service_mgr"
  std::string databasePath;  // the path as the server opens it
  bool remote = false;
};

// Splits a connection string (a local path, "host:path" or "host/port:path"). Throws FbError
// for forms the services cannot be reached by ("inet://..." and the like).
FbServiceTarget fbServiceTarget(const std::string& databaseName);

// Backs up the database of Database's name and credentials into File on this machine: the
// server streams the backup to us, so a remote server needs no access to our folders. Progress
// is called with the bytes written so far. The file is written as File + ".part" and renamed
// when the server reports the backup complete; on any failure the partial file is removed and
// FbError is thrown (the server's text, or the file error with the path).
void fbBackupDatabase(const FbDatabase& Database, const std::string& File,
                      const std::function<void(std::int64_t Bytes)>& Progress = {});
