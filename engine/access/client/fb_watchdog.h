// The answer time limit of a server attachment. A call that waits longer than the database's
// answerTimeout() for the server is ended from a watchdog thread: the client side of the
// connection is closed (fb_cancel_operation with fb_cancel_abort), the blocked call returns with
// a network error, and check() turns that into one clear FbError. The attachment is dead then;
// the server rolls its transactions back. Only attachments to a server are watched: the
// embedded engine runs in this process and cannot stop answering.
#pragma once

#include <chrono>

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_status.h"

class FbAnswerGuard {
 public:
  // Arms the limit for the calls made while the guard lives (nothing when the database is
  // embedded, not attached or has no limit).
  explicit FbAnswerGuard(FbDatabase* database);
  ~FbAnswerGuard();
  FbAnswerGuard(const FbAnswerGuard&) = delete;
  FbAnswerGuard& operator=(const FbAnswerGuard&) = delete;

  // Throws the time-limit error when the watchdog closed the connection, else as fbCheck.
  void check(const FbStatus& status) const;
  // True when the limit ran out while the guard was armed.
  bool fired() const;

 private:
  friend class FbWatchdog;
  FbDatabase* db_ = nullptr;
  FbRawHandle handle_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool fired_ = false;  // written by the watchdog under its lock
};

// The text of the time-limit error for a limit of Seconds.
std::string fbAnswerTimeoutText(int seconds);
