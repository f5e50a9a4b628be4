// The backup an upgrade makes of its target before the first statement.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TDBCConnectionIBX;

// Backs the database of Connection up into File through the server's backup service (the
// format of the server's backup tool), written on this machine even for a remote server. False
// with Error set when it failed; no partial file is left. An existing File is never replaced.
// Progress, when given, is called with the bytes written so far.
bool UpgradeBackupDatabase(TDBCConnectionIBX* Connection, const std::string& File,
                           std::string& Error,
                           const std::function<void(std::int64_t)>& Progress = {});
// A backup file name for the database Name that does not exist yet: Folder (for an empty
// Folder, the database's own folder when it is local, else the current one) + the file's stem
// + "-" + yyyymmdd-hhmmss + ".fbk".
std::string UpgradeBackupFileName(const std::string& Name, const std::string& Folder = "");
