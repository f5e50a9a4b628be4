#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/access/client/fb_handle.h"
#include "engine/access/client/fb_params.h"

// Database information items read after attaching.
struct FbDatabaseInfo {
  std::string version;  // server version text, e.g. "LI-V6.3.11.33703 Firebird 3.0"
  int odsMajor = 0;
  int odsMinor = 0;
  int pageSize = 0;
  bool forcedWrites = false;
  int sweepInterval = 0;
  bool readOnly = false;
  int pageBuffers = 0;
  int implementationNo = 0;
  int implementationClass = 0;
  int sqlDialect = 0;
};

// Settings of a new database (see FbDatabase::createDatabase).
struct FbCreateOptions {
  int pageSize = 0;            // 0: the server's default
  std::string defaultCharSet;  // empty: none
};

// Something that lives on an attachment (a transaction, a statement) or refers to a database
// component; told before the attachment ends and when the component goes away.
class FbDatabaseClient {
 public:
  virtual void databaseClosing() = 0;
  virtual void databaseDestroyed() = 0;

 protected:
  ~FbDatabaseClient() = default;
};

// One database component: its name, its textual parameters and at most one attachment.
//
// Name: a local path opens the file through the embedded engine (no server process);
// "host:path", "host/port:path" and "inet://..." go over TCP to a server.
// Parameters (FbParams, names case-insensitive): user_name, password, sql_role_name, lc_ctype,
// process_name (shown to the server's monitoring), connect_timeout (seconds), answer_timeout
// (seconds a call waits for a server's answer before the connection is closed; see
// fb_watchdog.h; 0 or absent: no limit).
// Every failure throws FbError and leaves the component closed.
class FbDatabase {
 public:
  FbDatabase() = default;
  ~FbDatabase();
  FbDatabase(const FbDatabase&) = delete;
  FbDatabase& operator=(const FbDatabase&) = delete;

  const std::string& databaseName() const { return name_; }
  void setDatabaseName(const std::string& name) { name_ = name; }
  FbParams& params() { return params_; }
  const FbParams& params() const { return params_; }
  // SQL dialect of the attachment and of statements prepared on it (default 3).
  int sqlDialect() const { return dialect_; }
  void setSqlDialect(int dialect) { dialect_ = dialect; }
  // No window ever asks for a login here: kept so callers can state what they expect.
  bool loginPrompt() const { return loginPrompt_; }
  void setLoginPrompt(bool on) { loginPrompt_ = on; }

  // Attaches; does nothing when already attached. Throws FbError (missing file, bad login,
  // unreachable host, unknown parameter) and stays closed.
  void open();
  // Rolls back the active transactions of this database, releases its statements, detaches.
  // Does nothing when closed. Never throws.
  void close();
  // Attaches again with the current parameters (opens when closed). The old attachment goes
  // once the new one is made, so the engine keeps the database open in between.
  void reopen();
  bool connected() const { return handle_ != 0; }
  void setConnected(bool on) { on ? open() : close(); }

  // Creates the database named databaseName() with the user and password parameters and the
  // sqlDialect(), and stays attached to it. Closes any current attachment first.
  void createDatabase(const FbCreateOptions& options = {});
  // Drops the attached database (file removed). Throws FbError when not attached.
  void dropDatabase();

  // Reads the information items of the attached database. Throws FbError when not attached.
  FbDatabaseInfo info() const;

  // True when the name goes to a server over the network rather than to the embedded engine.
  static bool isRemoteName(const std::string& name);
  // Of the current attachment: whether it goes to a server, its answer time limit in seconds
  // (0: none) and whether that limit ran out (the attachment is dead then).
  bool remote() const { return remote_; }
  int answerTimeout() const { return answerTimeout_; }
  bool answerLost() const { return answerLost_; }

  // Registration of transactions, statements and components that refer to this one.
  void addClient(FbDatabaseClient* client);
  void removeClient(FbDatabaseClient* client);

  // Raw attachment handle for the layer's own classes (an isc_db_handle).
  FbRawHandle* rawHandle() { return &handle_; }

 private:
  std::vector<unsigned char> buildDpb(bool creating, const FbCreateOptions* options) const;
  void attached(FbRawHandle handle);

  std::string name_;
  FbParams params_;
  int dialect_ = 3;
  bool loginPrompt_ = false;
  bool remote_ = false;
  int answerTimeout_ = 0;
  std::atomic<bool> answerLost_ = false;
  friend class FbWatchdog;
  FbRawHandle handle_ = 0;
  std::vector<FbDatabaseClient*> clients_;
};
