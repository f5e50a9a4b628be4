// A server that takes the login and then never answers: every request has a time limit, after
// which the connection is closed and the caller gets one clear error, instead of a hang. The
// server is the loopback one behind a small proxy that stops forwarding the client's requests.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/access/client/fb_watchdog.h"
#include "fbschema_runner.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/net/loopback_socket.h"

using namespace fbschema_test;

namespace {

// Forwards 127.0.0.1:<Port()> to the loopback server. Once stalled, or past PassRequests()
// client packets on a connection, what the client sends is read and dropped.
class StallingProxy {
 public:
  StallingProxy() {
    stop_ = eventfd(0, EFD_NONBLOCK);
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    port_ = testnet::BindLoopback(listen_);
    if (port_ != 0 && listen(listen_, 16) == 0) accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~StallingProxy() {
    testnet::SignalStop(stop_);
    if (accept_.joinable()) accept_.join();
    for (auto& t : pumps_) t.join();
    close(listen_);
    close(stop_);
  }

  int Port() const { return port_; }
  void Stall() { stalled_ = true; }
  // Client packets forwarded per connection before the rest is dropped; -1: all.
  void PassRequests(int N) { pass_ = N; }
  // Client packets forwarded on the latest connection.
  int LastCount() const { return last_; }

 private:
  void AcceptLoop() {
    while (testnet::WaitReadable(listen_, stop_) != 0) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      const std::lock_guard<std::mutex> g(lock_);
      pumps_.emplace_back([this, client] { Pump(client); });
    }
  }

  void Pump(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(fbServerPort()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      int count = 0;
      last_ = 0;
      char buf[65536];
      for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 3, -1) <= 0 || fds[2].revents != 0) break;
        if (fds[0].revents != 0) {
          const ssize_t n = read(client, buf, sizeof buf);
          if (n <= 0) break;
          const int pass = pass_;
          if (stalled_ || (pass >= 0 && count >= pass)) continue;
          if (write(server, buf, static_cast<size_t>(n)) != n) break;
          last_ = ++count;
        }
        if (fds[1].revents != 0) {
          const ssize_t n = read(server, buf, sizeof buf);
          if (n <= 0 || write(client, buf, static_cast<size_t>(n)) != n) break;
        }
      }
    }
    close(server);
    close(client);
  }

  int stop_ = -1, listen_ = -1, port_ = 0;
  std::atomic<bool> stalled_ = false;
  std::atomic<int> pass_ = -1, last_ = 0;
  std::thread accept_;
  std::mutex lock_;
  std::vector<std::thread> pumps_;
};

class AnswerTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FbServerAvailable());
    ASSERT_NE(proxy_.Port(), 0);
    master_.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);");
    master_.detach();
  }
  std::string ThroughProxy(const std::string& Path) const {
    return "127.0.0.1/" + std::to_string(proxy_.Port()) + ":" + Path;
  }
  void Login(FbDatabase& Db) {
    Db.setDatabaseName(ThroughProxy(master_.path()));
    Db.params().add("user_name=SYSDBA");
    Db.params().setValue("password", fbSysdbaPassword());
    Db.params().setValue("connect_timeout", "15");
    Db.params().setValue("answer_timeout", "2");
  }
  static TempDatabase::Options Reachable() {
    TempDatabase::Options o;
    o.serverReachable = true;
    return o;
  }
  StallingProxy proxy_;
  TempDatabase master_{Reachable()};
};

TEST_F(AnswerTimeout, EveryKindOfRequestEndsWithOneClearError) {
  const std::string expected = fbAnswerTimeoutText(2);
  const std::vector<std::string> kinds = {"query", "commit", "database information"};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind);
    StallingProxy proxy;
    FbDatabase db;
    Login(db);
    db.setDatabaseName("127.0.0.1/" + std::to_string(proxy.Port()) + ":" + master_.path());
    ASSERT_NO_THROW(db.open());
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL("SELECT COUNT(*) FROM RDB$RELATIONS");
    if (kind == "commit") q.open();
    proxy.Stall();
    try {
      if (kind == "query") q.open();
      if (kind == "commit") tr.commit();
      if (kind == "database information") db.info();
      ADD_FAILURE() << "no error";
    } catch (const FbError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_TRUE(db.answerLost());
    // Closing a dead attachment does not wait for the server either.
    db.close();
    EXPECT_FALSE(db.connected());
  }
}

TEST_F(AnswerTimeout, FbschemaGivesUpAfterTheLoginWithOneLine) {
  // How many packets a login takes: the proxy lets exactly those through on every connection.
  {
    FbDatabase db;
    Login(db);
    db.open();
    db.close();
  }
  FbDatabase probe;
  Login(probe);
  probe.open();
  const int login = proxy_.LastCount();
  probe.close();
  ASSERT_GT(login, 0);
  proxy_.PassRequests(login);
  TempDatabase target;
  target.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);");
  target.detach();
  const RunResult r =
      RunFbschema({"compare", ThroughProxy(master_.path()), target.path(), "--answer-timeout", "2",
                   "--password", fbSysdbaPassword()});
  EXPECT_EQ(r.Status, 2) << Describe(r);
  EXPECT_EQ(r.Out, "");
  const auto lines = LinesOf(r.Err);
  ASSERT_EQ(lines.size(), 1u) << Describe(r);
  EXPECT_EQ(lines[0], "fbschema: cannot open master database " +
                          ThroughProxy(master_.path()) + ": " + fbAnswerTimeoutText(2));
}

}  // namespace
