/*
 * An armed FbAnswerGuard registers with the process-wide FbWatchdog. Its thread scans the guards
 * under mutex_ and ends each expired one: it marks fired_ and the database's answerLost_, then
 * aborts through fb_cancel_operation on the handle copied when the guard was armed. It then sleeps
 * until the nearest unfired deadline or a new guard. check reads both flags to turn the resulting
 * network error into the time-limit text.
 */
#include "engine/access/client/fb_watchdog.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// One thread for the whole process, started with the first armed guard; it sleeps until the
// earliest deadline. Guards unregister under its lock, so no cancel is under way for a handle
// once its guard is gone.
class FbWatchdog {
 public:
  static FbWatchdog& instance() {
    static FbWatchdog* dog = new FbWatchdog();  // never destroyed: its thread outlives main
    return *dog;
  }

  void add(FbAnswerGuard* g) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      guards_.insert(g);
      if (!started_) {
        started_ = true;
        // Started once, under the lock.
        std::thread([this] { run(); }).detach();
      }
    }
    // The wakeup makes the thread recompute its sleep with the new deadline.
    wake_.notify_one();
  }

  void remove(FbAnswerGuard* g) {
    const std::lock_guard<std::mutex> lock(mutex_);
    guards_.erase(g);
  }

  bool fired(const FbAnswerGuard* g) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return g->fired_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      auto next = std::chrono::steady_clock::time_point::max();
      for (FbAnswerGuard* g : guards_) {
        // A fired guard is skipped, so each guard causes at most one cancel.
        if (g->fired_) continue;
        if (g->deadline_ <= now) {
          g->fired_ = true;
          g->db_->answerLost_ = true;
          FbStatus st;
          FbRawHandle h = g->handle_;
          fb_cancel_operation(&st, &h, fb_cancel_abort);
        } else if (g->deadline_ < next) {
          next = g->deadline_;
        }
      }
      // With no deadline it waits for a new guard; a spurious wakeup only rescans.
      if (next == std::chrono::steady_clock::time_point::max())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<FbAnswerGuard*> guards_;
  bool started_ = false;
};

std::string fbAnswerTimeoutText(int seconds) {
  return "no answer from the server within " + std::to_string(seconds) +
         " s (answer time limit); the connection was closed";
}

FbAnswerGuard::FbAnswerGuard(FbDatabase* database) : db_(database) {
  // Left unarmed without a database, when not connected, with no positive limit, or for the
  // embedded engine.
  if (!db_ || !db_->connected() || db_->answerTimeout() <= 0 || !db_->remote()) return;
  handle_ = *db_->rawHandle();
  deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(db_->answerTimeout());
  armed_ = true;
  FbWatchdog::instance().add(this);
}

FbAnswerGuard::~FbAnswerGuard() {
  if (armed_) FbWatchdog::instance().remove(this);
}

bool FbAnswerGuard::fired() const {
  return armed_ && FbWatchdog::instance().fired(this);
}

void FbAnswerGuard::check(const FbStatus& status) const {
  if (!status.failed()) return;
  // answerLost also catches a cut made under an earlier guard on the same attachment.
  if (fired() || (db_ && db_->answerLost()))
    throw FbError(fbAnswerTimeoutText(db_->answerTimeout()));
  fbCheck(status);
}
