/*
 * Manages one attachment through the ISC client API. open() and createDatabase() both turn the
 * textual parameters into a database parameter block with buildDpb(), call the engine, and on
 * success record the attachment with attached(). close(), reopen() and dropDatabase() first tell
 * every registered client through databaseClosing() and only then let the handle go. The
 * destructor closes first and then sends databaseDestroyed(). info() parses the engine's reply
 * buffer and, for a local attachment that asked for its own cache, reports the configured cache
 * size instead.
 */
#include "engine/access/client/fb_database.h"

#include <algorithm>
#include <cctype>

#include <firebird/Interface.h>

#include "engine/access/client/fb_status.h"
#include "engine/access/client/fb_watchdog.h"

namespace {

// Each string item is the tag, a one-byte length, then the bytes; the single length byte is why
// 255 is the limit. For example, user "SYSDBA" becomes the tag, 6, then the six characters.
void addItem(std::vector<unsigned char>& dpb, unsigned char tag, const std::string& value) {
  if (value.size() > 255)
    throw FbError("Database parameter value too long (" + std::to_string(value.size()) + " bytes)");
  dpb.push_back(tag);
  dpb.push_back(static_cast<unsigned char>(value.size()));
  dpb.insert(dpb.end(), value.begin(), value.end());
}

// Integers always take four bytes, low byte first: a page size of 8192 is sent as 0x00 0x20 0x00
// 0x00 after the tag and the length 4.
void addInt(std::vector<unsigned char>& dpb, unsigned char tag, unsigned int value) {
  dpb.push_back(tag);
  dpb.push_back(4);
  for (int i = 0; i < 4; ++i) dpb.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Accepts only one to six plain decimal digits, so the largest value is 999999. "30" gives 30,
// while "", "-1", " 5" and "1234567" throw. The page count for cache_pages goes through the same
// check.
unsigned int secondsValue(const std::string& name, const std::string& value) {
  unsigned int n = 0;
  if (value.empty() || value.size() > 6) throw FbError("Bad value for " + name + ": " + value);
  for (char c : value) {
    if (c < '0' || c > '9') throw FbError("Bad value for " + name + ": " + value);
    n = n * 10 + static_cast<unsigned int>(c - '0');
  }
  return n;
}

// The page cache the embedded engine gives the database when no attachment asks for one: the
// configuration's default for it (databases.conf, then firebird.conf); the engine's own
// default when neither sets one.
int configuredCachePages(const std::string& name) {
  Firebird::IFirebirdConf* conf =
      Firebird::fb_get_master_interface()->getConfigManager()->getDatabaseConf(name.c_str());
  // Without a configuration object the result is 0, and info() then keeps the figure the engine
  // reported.
  if (conf == nullptr) return 0;
  long long pages = conf->asInteger(conf->getKey("DefaultDbCachePages"));
  // A negative value means the key is not set. An empty ServerMode, Super or ThreadedDedicated
  // gives 2048 pages; any other mode gives 256.
  if (pages < 0) {
    const char* mode = conf->asString(conf->getKey("ServerMode"));
    const std::string m = mode ? mode : "";
    const bool super = m.empty() || fbSameName(m, "Super") || fbSameName(m, "ThreadedDedicated");
    pages = super ? 2048 : 256;
  }
  conf->release();
  return static_cast<int>(pages);
}

bool startsWithNoCase(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         fbSameName(std::string_view(s).substr(0, prefix.size()), prefix);
}

}  // namespace

// close() runs while clients are still registered, so they get databaseClosing() before
// databaseDestroyed(). The list is copied and cleared first, so a client that calls removeClient()
// from its callback changes nothing being iterated.
FbDatabase::~FbDatabase() {
  close();
  auto clients = clients_;
  clients_.clear();
  for (auto* c : clients) c->databaseDestroyed();
}

bool FbDatabase::isRemoteName(const std::string& name) {
  for (std::string_view p : {"inet://", "inet4://", "inet6://", "wnet://", "xnet://"})
    if (startsWithNoCase(name, p)) return true;
  if (name.rfind("\\\\", 0) == 0) return true;
  auto colon = name.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // no host, or a drive letter
  std::string_view host(name.data(), colon);
  if (host.find('\\') != std::string_view::npos) return false;
  auto slash = host.find('/');
  if (slash == 0) return false;  // an absolute path containing a colon
  if (slash != std::string_view::npos) {
    // The port after the slash must be non-empty and contain no further slash: "srv/:x" and
    // "a/b/c:x" are treated as local.
    auto port = host.substr(slash + 1);
    if (port.empty() || port.find('/') != std::string_view::npos) return false;
  }
  return true;
}

std::vector<unsigned char> FbDatabase::buildDpb(bool creating,
                                                const FbCreateOptions* options) const {
  // Parameters are translated in their stored order. An unknown name throws here, before any
  // engine call, so the handle stays 0.
  std::vector<unsigned char> dpb{isc_dpb_version1};
  unsigned int cachePages = 0;
  for (const auto& [name, value] : params_.items()) {
    if (fbSameName(name, "user_name") || fbSameName(name, "user"))
      addItem(dpb, isc_dpb_user_name, value);
    else if (fbSameName(name, "password"))
      addItem(dpb, isc_dpb_password, value);
    else if (fbSameName(name, "sql_role_name"))
      addItem(dpb, isc_dpb_sql_role_name, value);
    else if (fbSameName(name, "process_name"))
      addItem(dpb, isc_dpb_process_name, value);
    else if (fbSameName(name, "connect_timeout"))
      addInt(dpb, isc_dpb_connect_timeout, secondsValue(name, value));
    else if (fbSameName(name, "answer_timeout"))
      secondsValue(name, value);  // ours, not the server's: checked only
    else if (fbSameName(name, "lc_ctype")) {
      // An empty lc_ctype is skipped rather than sent as an empty item.
      if (!value.empty()) addItem(dpb, isc_dpb_lc_ctype, value);
    } else if (fbSameName(name, "cache_pages")) {
      cachePages = secondsValue(name, value);  // a plain count, checked as the times are
    } else
      throw FbError("Unknown database parameter: " + name);
  }
  // The dialect is sent on every attach and create. Page size and default character set are sent
  // only when creating.
  addInt(dpb, isc_dpb_sql_dialect, static_cast<unsigned int>(dialect_));
  if (creating && options) {
    if (options->pageSize > 0)
      addInt(dpb, isc_dpb_page_size, static_cast<unsigned int>(options->pageSize));
    if (!options->defaultCharSet.empty())
      addItem(dpb, isc_dpb_set_db_charset, options->defaultCharSet);
  }
  // A plain path must never slip through a running server: it means the embedded engine.
  // The page cache is the database's, sized by the attachment that opens it first and kept
  // until the process lets the database go; a server's serves other users: never sent there.
  if (!isRemoteName(name_))
    addItem(dpb, isc_dpb_config,
            cachePages > 0 ? "Providers=Engine12\nDefaultDbCachePages=" + std::to_string(cachePages)
                           : std::string("Providers=Engine12"));
  return dpb;
}

void FbDatabase::open() {
  if (connected()) return;
  if (name_.empty()) throw FbError("Database name not set");
  auto dpb = buildDpb(false, nullptr);
  FbStatus st;
  FbRawHandle h = 0;
  isc_attach_database(&st, 0, name_.c_str(), &h, static_cast<short>(dpb.size()),
                      reinterpret_cast<const char*>(dpb.data()));
  fbCheck(st);
  // The handle is recorded only after fbCheck() has passed, so a failed attach leaves the
  // component closed.
  attached(h);
}

void FbDatabase::attached(FbRawHandle h) {
  handle_ = h;
  remote_ = isRemoteName(name_);
  const std::string limit = params_.value("answer_timeout");
  // The limit is parsed again from the parameters, so a change takes effect on the next attach. An
  // empty value means no limit (0).
  answerTimeout_ = limit.empty() ? 0 : static_cast<int>(secondsValue("answer_timeout", limit));
  // Each new attachment starts with the lost flag cleared.
  answerLost_ = false;
}

void FbDatabase::close() {
  if (!connected()) return;
  // The client list is copied because a client may unregister itself while being told.
  auto clients = clients_;
  for (auto* c : clients) c->databaseClosing();
  FbStatus st;
  {
    FbAnswerGuard guard(this);
    // The detach status is never checked, and the handle is cleared whatever the engine reports.
    isc_detach_database(&st, &handle_);
  }
  handle_ = 0;
}

void FbDatabase::reopen() {
  if (!connected()) {
    open();
    return;
  }
  auto clients = clients_;
  for (auto* c : clients) c->databaseClosing();
  // The old handle is set aside and handle_ is zeroed so that open() does not return early. The
  // new attachment is made while the old one still holds the database. If the attach fails, the
  // old one is detached and the error rethrown, which leaves the component closed.
  FbRawHandle old = handle_;
  handle_ = 0;
  FbStatus st;
  try {
    open();
  } catch (...) {
    isc_detach_database(&st, &old);
    throw;
  }
  isc_detach_database(&st, &old);
}

void FbDatabase::createDatabase(const FbCreateOptions& options) {
  close();
  if (name_.empty()) throw FbError("Database name not set");
  auto dpb = buildDpb(true, &options);
  FbStatus st;
  FbRawHandle h = 0;
  isc_create_database(&st, 0, name_.c_str(), &h, static_cast<short>(dpb.size()),
                      reinterpret_cast<const char*>(dpb.data()), 0);
  fbCheck(st);
  attached(h);
}

void FbDatabase::dropDatabase() {
  if (!connected()) throw FbError("Database not connected");
  auto clients = clients_;
  for (auto* c : clients) c->databaseClosing();
  FbStatus st;
  FbAnswerGuard guard(this);
  // If the drop fails, guard.check() throws before handle_ is cleared.
  isc_drop_database(&st, &handle_);
  guard.check(st);
  handle_ = 0;
}

FbDatabaseInfo FbDatabase::info() const {
  if (!connected()) throw FbError("Database not connected");
  const char items[] = {isc_info_version,
                        isc_info_ods_version,
                        isc_info_ods_minor_version,
                        isc_info_page_size,
                        isc_info_forced_writes,
                        isc_info_sweep_interval,
                        isc_info_db_read_only,
                        isc_info_num_buffers,
                        isc_info_implementation,
                        isc_info_db_sql_dialect,
                        isc_info_end};
  // Each reply item is a tag, a two-byte little-endian length (read with isc_vax_integer), then
  // the value. Parsing stops at isc_info_end, at isc_info_truncated, or at a length that would run
  // past the buffer.
  char buf[2048];
  FbStatus st;
  // The handle is copied into a local because the method is const.
  FbRawHandle h = handle_;
  FbAnswerGuard guard(const_cast<FbDatabase*>(this));
  isc_database_info(&st, &h, sizeof items, items, sizeof buf, buf);
  guard.check(st);
  FbDatabaseInfo info;
  const char* p = buf;
  const char* end = buf + sizeof buf;
  while (p < end && *p != isc_info_end) {
    char item = *p++;
    if (item == isc_info_truncated || end - p < 2) break;
    int len = static_cast<int>(isc_vax_integer(p, 2));
    p += 2;
    if (len < 0 || len > end - p) break;
    auto num = [&] { return static_cast<int>(isc_vax_integer(p, static_cast<short>(len))); };
    switch (item) {
      case isc_info_version:
        // The value holds a count byte, then each string with its own length byte. Only the first
        // string is taken, clamped to the item length.
        if (len >= 2)
          info.version.assign(p + 2, std::min<int>(static_cast<unsigned char>(p[1]), len - 2));
        break;
      case isc_info_ods_version:
        info.odsMajor = num();
        break;
      case isc_info_ods_minor_version:
        info.odsMinor = num();
        break;
      case isc_info_page_size:
        info.pageSize = num();
        break;
      case isc_info_forced_writes:
        info.forcedWrites = num() != 0;
        break;
      case isc_info_sweep_interval:
        info.sweepInterval = num();
        break;
      case isc_info_db_read_only:
        info.readOnly = num() != 0;
        break;
      case isc_info_num_buffers:
        info.pageBuffers = num();
        break;
      case isc_info_implementation:
        if (len >= 3) {
          info.implementationNo = static_cast<unsigned char>(p[1]);
          info.implementationClass = static_cast<unsigned char>(p[2]);
        }
        break;
      case isc_info_db_sql_dialect:
        info.sqlDialect = num();
        break;
      default:
        break;
    }
    // The reader always advances by the declared length, so item kinds it does not handle are
    // skipped without breaking the parse.
    p += len;
  }
  // A reading that asked for a small cache of its own still describes the database: the
  // cache it has when opened plainly. A number of the database's header wins over the asked
  // one, so only the asked number itself stands for the configuration's.
  const std::string asked = params_.value("cache_pages");
  if (!remote_ && !asked.empty() &&
      info.pageBuffers == static_cast<int>(secondsValue("cache_pages", asked))) {
    const int own = configuredCachePages(name_);
    if (own > 0) info.pageBuffers = own;
  }
  return info;
}

void FbDatabase::addClient(FbDatabaseClient* client) {
  // Registering the same client twice is ignored.
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void FbDatabase::removeClient(FbDatabaseClient* client) {
  // Removes every occurrence of the pointer. An unknown pointer changes nothing.
  std::erase(clients_, client);
}
