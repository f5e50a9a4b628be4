// How a caller names a database for the upgrade: a description, not a client component. The
// upgrade builds and owns the attachments itself.
#pragma once

#include <string>

struct TUpgradeConnection {
  std::string Database;  // a local path, or the server form "host[/port]:path"
  std::string User;      // empty: the client's default
  std::string Password;  // never logged
  std::string Role;      // SQL role; empty: none
  std::string CharSet;   // the attachment's character set (lc_ctype); empty: none asked
  // Texts travel in CharSet even when the database's default is another one. Off: the
  // attachment follows the database's default, but for a NONE database, which has none.
  bool KeepCharSet = false;
  int SQLDialect = 3;
  int ConnectTimeout = 0;  // seconds to reach a server; 0: the client's default
  int AnswerTimeout = 0;   // seconds a server may take to answer; 0: no limit
  // Nothing but reading runs on it (compare, plan, ddl): the embedded engine gets a small page
  // cache, since a catalog reading reads most pages once. Never for a database being changed.
  bool ForReading = false;
};

// True for the server form of a database name ("host:path", "host/port:path"), false for a
// local path (a drive letter is not a host).
bool UpgradeIsServerName(const std::string& Database);

// Program start, before any attachment: database and backup file names in UTF-8 ("ção.fdb")
// pass the client library's conversion. True when they do.
bool UpgradeUseUtf8FileNames();
// Program start: SIGINT and SIGTERM ask OnSignal (on the client library's own thread) instead
// of cutting every attachment, so that a stop request ends an upgrade at a statement boundary.
// False when the library refused.
bool UpgradeKeepAttachmentsOnSignal(void (*OnSignal)());
