#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testnet {

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) serving the files of one folder, one
// thread per connection, one request per connection. Stops and joins every thread on Stop or
// destruction, including connections held in a stall.
class LoopbackHttpServer {
 public:
  enum class Mode {
    Files,         // 200 with the file's content, 404 when the folder has no such file
    NotFound,      // 404 for every path
    EmptyOk,       // 200 with an empty body for every path
    StallSilent,   // reads the request, then sends nothing until stopped
    StallMidBody,  // sends headers and half of the file, then nothing until stopped
    Endless,       // 200 without a length and a body that never ends (until the client leaves)
    Trickle,       // 200 with the file's length, then one byte every 300 ms
    CutOnce,       // the first request gets the headers and half of the file, then the
                   // connection closes; later requests are served as Files
  };

  explicit LoopbackHttpServer(std::string folder);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Starts listening; throws std::runtime_error when the socket cannot be set up.
  void Start();
  // Closes the listener and every open connection and joins the threads.
  void Stop();

  void SetMode(Mode mode) { mode_ = mode; }
  // A mode for one path only (as requested, e.g. "/Versao.txt.minisig"); wins over SetMode.
  void SetPathMode(const std::string& path, Mode mode);
  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  // Paths requested so far, in arrival order.
  std::vector<std::string> Requests() const;
  // The Range header of each request, in the same order (empty when it had none). Files and
  // CutOnce answer "Range: bytes=N-" with 206 and the file from byte N.
  std::vector<std::string> Ranges() const;
  // Bodies of the POST requests received (answered 200 with an empty body), in arrival order.
  std::vector<std::string> Posts() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  void WaitForStop(int fd);
  // True when Stop was called or is called within ms milliseconds.
  bool StopWithin(int ms) const;

  std::string folder_;
  std::atomic<Mode> mode_{Mode::Files};
  std::uint16_t port_ = 0;
  int listenFd_ = -1;
  int stopFd_ = -1;  // eventfd signalled by Stop
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
  std::vector<std::string> ranges_;
  std::vector<std::string> posts_;
  std::vector<std::string> cut_;  // paths a CutOnce request has cut already
  std::vector<std::pair<std::string, Mode>> pathModes_;
};

// A loopback port on which nothing listens (bound once, then released).
std::uint16_t ClosedLoopbackPort();

}  // namespace testnet
