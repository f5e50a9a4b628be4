/*
 * Makes the backup taken before an upgrade and picks a fresh file name for it.
 * UpgradeBackupDatabase refuses a missing database or an existing file, and turns any exception
 * from fbBackupDatabase into a one-line Error. UpgradeBackupFileName takes the folder and stem
 * from the database name and adds a local timestamp.
 */
#include <ctime>
#include <exception>
#include <filesystem>

#include "engine/access/client/fb_service.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/upgrade/upgrade_backup.h"
#include "engine/upgrade/upgrade_text.h"

namespace fs = std::filesystem;

bool UpgradeBackupDatabase(TDBCConnectionIBX* Connection, const std::string& File,
                           std::string& Error,
                           const std::function<void(std::int64_t)>& Progress) {
  Error.clear();
  if (Connection == nullptr || Connection->Database() == nullptr) {
    Error = "no database to back up";
    return false;
  }
  // The before-connect handler may be what names the database.
  if (Connection->Database()->databaseName().empty()) Connection->DoBeforeConnect();
  std::error_code ec;
  // If the check itself fails, the file counts as absent and the backup is tried.
  if (fs::exists(File, ec)) {
    Error = "the backup file " + File + " exists already; it is not replaced";
    return false;
  }
  try {
    fbBackupDatabase(*Connection->Database(), File, Progress);
  } catch (const std::exception& e) {
    // The exception's text is folded into one line for Error.
    Error = UpgradeOneLine(e.what());
    return false;
  }
  return true;
}

std::string UpgradeBackupFileName(const std::string& Name, const std::string& Folder) {
  std::string path = Name;
  fs::path folder = Folder;
  // For "server:/data/x.fdb" the part after the first colon is kept, and the folder defaults to
  // the current one because the server's folder is not on this machine.
  if (FbDatabase::isRemoteName(Name)) {
    const auto colon = Name.find(':');
    path = Name.substr(colon + 1);
    if (folder.empty()) folder = ".";
  }
  // Both separators: the server may be on the other platform.
  const auto slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // With no folder given, a local database's own folder is used, or "." for a bare file name.
  if (folder.empty()) folder = slash == std::string::npos ? "." : path.substr(0, slash);
  // "x.fdb" becomes "x"; dot > 0 leaves a name that begins with a dot whole.
  if (const auto dot = file.rfind('.'); dot != std::string::npos && dot > 0) file.resize(dot);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path candidate = folder / (file + "-" + stamp + ".fbk");
  // The candidates are file-stamp.fbk, then file-stamp-2.fbk, file-stamp-3.fbk and so on, until
  // one does not exist.
  for (int n = 2; fs::exists(candidate); ++n)
    candidate = folder / (file + "-" + stamp + "-" + std::to_string(n) + ".fbk");
  return candidate.string();
}
