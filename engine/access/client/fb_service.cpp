/*
 * Runs a backup of a database through the server's service manager. fbServiceTarget picks the
 * manager and the path the server opens, and fbBackupDatabase attaches with a parameter block
 * built by addSpb1, then starts the backup action built with addSpb2. For a local database the
 * engine writes into File + ".part" itself and backupToFile waits on its verbose lines. For a
 * remote one the server streams the backup and this process writes the chunks. Both paths end in
 * renameInto, and the fail lambda closes, removes the partial file and throws.
 */
#include "engine/access/client/fb_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/access/client/fb_status.h"

namespace {

// Appends a one-byte-length cluster: tag, length, bytes. Tag with "ab" gives tag, 2, 'a', 'b'. A
// value over 255 bytes throws, since its length would not fit the byte.
void addSpb1(std::vector<char>& spb, unsigned char tag, const std::string& value) {
  if (value.size() > 255) throw FbError("Service parameter value too long");
  spb.push_back(static_cast<char>(tag));
  spb.push_back(static_cast<char>(value.size()));
  spb.insert(spb.end(), value.begin(), value.end());
}

// The length is two bytes, low byte first: a 300-byte path gives 0x2C then 0x01.
void addSpb2(std::vector<char>& spb, unsigned char tag, const std::string& value) {
  if (value.size() > 65535) throw FbError("Service parameter value too long");
  spb.push_back(static_cast<char>(tag));
  spb.push_back(static_cast<char>(value.size() & 0xFF));
  spb.push_back(static_cast<char>((value.size() >> 8) & 0xFF));
  spb.insert(spb.end(), value.begin(), value.end());
}

// Detaches the service on every way out.
struct ServiceHandle {
  // 0 means not attached, so the destructor skips the detach; the detach's status is ignored.
  FbRawHandle h = 0;
  ~ServiceHandle() {
    if (h != 0) {
      FbStatus st;
      isc_service_detach(&st, &h);
    }
  }
};

// The error_code overload keeps std::filesystem from throwing its own exception, so a failed
// rename becomes an FbError after the part file is removed.
void renameInto(const std::string& part, const std::string& file) {
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    throw FbError("Cannot write the backup file " + file);
  }
}

// Waits for a backup the engine writes into Part itself: its verbose lines mark the progress,
// read from the file's size; the end of the lines is the end of the backup, and a failure comes
// back as the query's status.
template <class Fail>
void backupToFile(FbRawHandle& svc, const std::string& part,
                  const std::function<void(std::int64_t)>& progress, Fail& fail) {
  std::vector<char> buf(16 * 1024);
  const char items[] = {static_cast<char>(isc_info_svc_line)};
  std::int64_t reported = -1;
  for (;;) {
    FbStatus st;
    isc_service_query(&st, &svc, nullptr, 0, nullptr, sizeof items, items,
                      static_cast<unsigned short>(buf.size()), buf.data());
    if (st.failed()) {
      std::string text = fbStatusText(st.v);
      fail(text.empty() ? "backup service failed" : text);
    }
    const char* p = buf.data();
    if (*p != isc_info_svc_line) fail("unexpected answer of the backup service");
    ++p;
    // Length of the verbose line, read low byte first; only whether it is zero matters here.
    const auto len = static_cast<size_t>(isc_vax_integer(p, 2));
    // Tag, two length bytes and the end mark take 4 bytes of the buffer.
    if (len > buf.size() - 4) fail("unexpected answer of the backup service");
    if (progress) {
      struct stat now {};
      // Reported only when the size changed; starting at -1 makes the first successful stat
      // report, even at size 0.
      if (::stat(part.c_str(), &now) == 0 && now.st_size != reported) {
        reported = now.st_size;
        progress(reported);
      }
    }
    // The empty line ends the backup; checked after the progress step so the final size is still
    // reported.
    if (len == 0) break;
  }
}
}  // namespace

FbServiceTarget fbServiceTarget(const std::string& name) {
  FbServiceTarget t;
  if (!FbDatabase::isRemoteName(name)) {
    t.serviceName = "service_mgr";
    t.databasePath = name;
    return t;
  }
  // The host is the text before the first colon and keeps any "/port": "srv/3051:/data/a.fdb"
  // gives "srv/3051:service_mgr" and "/data/a.fdb".
  const auto colon = name.find(':');
  const std::string host = name.substr(0, colon);
  // URL forms, names starting with two backslashes and remote names without a colon are refused.
  if (name.find("://") != std::string::npos || name.rfind("\\\\", 0) == 0 ||
      colon == std::string::npos)
    throw FbError("No backup service for the connection string " + name);
  t.remote = true;
  t.serviceName = host + ":service_mgr";
  t.databasePath = name.substr(colon + 1);
  return t;
}

void fbBackupDatabase(const FbDatabase& db, const std::string& file,
                      const std::function<void(std::int64_t)>& progress) {
  const FbServiceTarget target = fbServiceTarget(db.databaseName());

  std::vector<char> spb{static_cast<char>(isc_spb_version),
                        static_cast<char>(isc_spb_current_version)};
  // user_name wins over user; an empty user adds no cluster.
  const std::string user =
      db.params().has("user_name") ? db.params().value("user_name") : db.params().value("user");
  if (!user.empty()) addSpb1(spb, isc_spb_user_name, user);
  if (db.params().has("password")) addSpb1(spb, isc_spb_password, db.params().value("password"));
  // Only the local attachment gets the config cluster.
  if (!target.remote) addSpb1(spb, isc_spb_config, "Providers=Engine12");

  ServiceHandle svc;
  FbStatus st;
  isc_service_attach(&st, 0, target.serviceName.c_str(), &svc.h,
                     static_cast<unsigned short>(spb.size()), spb.data());
  fbCheck(st);

  // The engine writes into the part file, or this process writes the streamed chunks into it; only
  // a completed backup is renamed to File.
  const std::string part = file + ".part";
  // The engine in this process writes a local database's backup itself: streamed through the
  // service's output it takes about twice as long.
  const bool direct = !target.remote;
  std::vector<char> req{static_cast<char>(isc_action_svc_backup)};
  addSpb2(req, isc_spb_dbname, target.databasePath);
  // "stdout" makes the server return the backup through the service queries; verbose is asked only
  // in direct mode, where backupToFile needs the lines to wait on.
  addSpb2(req, isc_spb_bkp_file, direct ? part : std::string("stdout"));
  if (direct) req.push_back(static_cast<char>(isc_spb_verbose));

  // A copy of every row: readable by its owner only, or as strictly as the database itself.
  mode_t mode = 0600;
  struct stat dbStat {};
  // The result is 0200 plus the owner-read bit of the database, e.g. 0600 for a 0644 database and
  // 0200 for a 0200 one; open still applies the umask.
  if (!target.remote && ::stat(target.databasePath.c_str(), &dbStat) == 0)
    mode &= dbStat.st_mode | 0200;
  std::error_code stale;
  // Needed because the O_EXCL open below fails on an existing file.
  std::filesystem::remove(part, stale);  // left by a run that was killed
  // Created here with its mode, before the engine writes into it.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  std::FILE* out = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (out == nullptr) {
    if (fd >= 0) ::close(fd);
    throw FbError("Cannot create the backup file " + part);
  }
  // Always throws; closes the stream only if this process still holds it.
  auto fail = [&](const std::string& text) {
    if (out != nullptr) std::fclose(out);
    std::error_code ec;
    std::filesystem::remove(part, ec);
    throw FbError(text);
  };
  // In direct mode the process lets go of the file before the engine writes; exchange nulls out
  // first so fail does not close it twice.
  if (direct && std::fclose(std::exchange(out, nullptr)) != 0)
    fail("Cannot create the backup file " + part);

  isc_service_start(&st, &svc.h, nullptr, static_cast<unsigned short>(req.size()), req.data());
  if (st.failed()) {
    std::string text = fbStatusText(st.v);
    fail(text.empty() ? "backup service failed" : text);
  }
  if (direct) {
    backupToFile(svc.h, part, progress, fail);
    renameInto(part, file);
    return;
  }

  // The buffer length travels as an unsigned short.
  std::vector<char> buf(32 * 1024);
  const char items[] = {static_cast<char>(isc_info_svc_to_eof)};
  std::int64_t written = 0;
  for (;;) {
    isc_service_query(&st, &svc.h, nullptr, 0, nullptr, sizeof items, items,
                      static_cast<unsigned short>(buf.size()), buf.data());
    if (st.failed()) {
      std::string text = fbStatusText(st.v);
      fail(text.empty() ? "backup service failed" : text);
    }
    const char* p = buf.data();
    if (*p != isc_info_svc_to_eof) fail("unexpected answer of the backup service");
    ++p;
    // Chunk length, low byte first, after the tag; p then points at the data.
    const auto len = static_cast<size_t>(isc_vax_integer(p, 2));
    p += 2;
    if (len > buf.size() - 4) fail("unexpected answer of the backup service");
    if (len > 0) {
      // A short write removes the part file through fail.
      if (std::fwrite(p, 1, len, out) != len) fail("Cannot write the backup file " + part);
      written += static_cast<std::int64_t>(len);
      if (progress) progress(written);
    }
    p += len;
    // The stream ends with an empty chunk and the end mark.
    if (len == 0 && *p == isc_info_end) break;
  }
  // Handled here rather than through fail, which would close the already closed stream again.
  if (std::fclose(out) != 0) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    throw FbError("Cannot write the backup file " + part);
  }
  renameInto(part, file);
}
