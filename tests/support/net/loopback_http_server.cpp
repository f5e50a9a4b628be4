#include "tests/support/net/loopback_http_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/net/loopback_socket.h"

namespace testnet {

namespace {

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; short sends
    // continue from where they stopped.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendText(int fd, const std::string& text) {
  return SendAll(fd, text.data(), text.size());
}

// The Date header every answer carries, as HTTP servers send it.
std::string DateHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm gmt{};
  gmtime_r(&now, &gmt);
  char text[64];
  std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &gmt);
  return text;
}

std::string Header(int status, const char* reason, size_t length) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason << "\r\n"
      << DateHeader() << "Content-Type: application/octet-stream\r\n"
      << "Content-Length: " << length << "\r\n"
      << "Connection: close\r\n\r\n";
  return out.str();
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string folder) : folder_(std::move(folder)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  Stop();
}

void LoopbackHttpServer::Start() {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (stopFd_ < 0 || listenFd_ < 0) throw std::runtime_error("cannot create the HTTP test socket");
  port_ = BindLoopback(listenFd_);
  // A zero port is treated as a failed bind.
  if (port_ == 0 || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackHttpServer::Stop() {
  SignalStop(stopFd_);
  if (acceptThread_.joinable()) acceptThread_.join();
  // The workers are taken out under the lock and joined outside it, since a worker still in Serve
  // may need mutex_. The accept thread is joined first, so no worker is added after the swap.
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  listenFd_ = stopFd_ = -1;
}

std::string LoopbackHttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::AcceptLoop() {
  for (;;) {
    const short events = WaitReadable(listenFd_, stopFd_);
    // A zero from WaitReadable ends the loop, as it does in Serve. Events without POLLIN, and a
    // failed accept, just wait again.
    if (events == 0) return;
    if (!(events & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

void LoopbackHttpServer::SetPathMode(const std::string& path, Mode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  pathModes_.emplace_back(path, mode);
}

bool LoopbackHttpServer::StopWithin(int ms) const {
  pollfd p{stopFd_, POLLIN, 0};
  // Polls the stop eventfd for up to ms milliseconds: 0 only checks, and 300 paces Trickle.
  return ::poll(&p, 1, ms) > 0;
}

// Keeps the connection open, discarding whatever the client sends, until stop is signalled or the
// client closes it.
void LoopbackHttpServer::WaitForStop(int fd) {
  while (WaitReadable(fd, stopFd_) != 0) {
    char buffer[256];
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;  // client gave up
  }
}

void LoopbackHttpServer::Serve(int fd) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (WaitReadable(fd, stopFd_) == 0) return;
    char buffer[1024];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
    // Headers longer than 64 KiB drop the connection unanswered.
    if (request.size() > 65536) return;
  }
  std::istringstream first(request.substr(0, request.find("\r\n")));
  std::string method, target;
  first >> method >> target;
  std::string range;
  {
    std::istringstream lines(request);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string lower = line.substr(0, 6);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The header is matched case-insensitively by its first six characters; the value starts at
      // the first non-blank after the colon.
      if (lower == "range:") range = line.substr(line.find_first_not_of(' ', 6));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every request is recorded, POSTs included, so Requests and Ranges stay index-aligned.
    requests_.push_back(target);
    ranges_.push_back(range);
  }
  if (method == "POST") {
    size_t length = 0;
    std::istringstream lines(request.substr(0, request.find("\r\n\r\n")));
    std::string line;
    while (std::getline(lines, line)) {
      std::string lower = line.substr(0, 15);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "content-length:") length = std::stoul(line.substr(15));
    }
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    // The body is read up to Content-Length but no further than 64 KiB, then stored and answered
    // with an empty 200.
    while (body.size() < length && body.size() < 65536) {
      if (WaitReadable(fd, stopFd_) == 0) return;
      char buffer[1024];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      body.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posts_.push_back(body);
    }
    SendText(fd, Header(200, "OK", 0));
    return;
  }
  Mode mode = mode_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // When several modes are set for one path, the last one set wins.
    for (const auto& [path, pathMode] : pathModes_)
      if (path == target) mode = pathMode;
    // CutOnce cuts the first request of a target at half the body, and every later one is served
    // whole as Files. For example, a 10-byte file first sends 5 bytes under Content-Length 10.
    if (mode == Mode::CutOnce) {
      if (std::find(cut_.begin(), cut_.end(), target) != cut_.end()) {
        mode = Mode::Files;
      } else {
        cut_.push_back(target);
      }
    }
  }
  if (mode == Mode::Endless) {
    // There is no Content-Length: 16 KiB pieces of 'x' go out until stop is signalled or a send
    // fails.
    if (!SendText(fd,
                  "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  "Connection: close\r\n\r\n"))
      return;
    const std::string piece(16384, 'x');
    while (!StopWithin(0) && SendAll(fd, piece.data(), piece.size())) {
    }
    return;
  }
  if (mode == Mode::StallSilent) return WaitForStop(fd);
  if (mode == Mode::NotFound) {
    SendText(fd, Header(404, "Not Found", 9) + "Not Found");
    return;
  }
  if (mode == Mode::EmptyOk) {
    SendText(fd, Header(200, "OK", 0));
    return;
  }
  std::string name = target.size() > 1 && target[0] == '/' ? target.substr(1) : "";
  std::ifstream in;
  // Only a GET of a single path component without ".." reaches the folder; anything else gets 404.
  if (method == "GET" && !name.empty() && name.find('/') == std::string::npos &&
      name.find("..") == std::string::npos)
    in.open(folder_ + "/" + name, std::ios::binary);
  if (!in) {
    SendText(fd, Header(404, "Not Found", 9) + "Not Found");
    return;
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "bytes=N-": the rest of the file from byte N.
  if (mode == Mode::Files && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
    // The text between "bytes=" and the final "-" is the offset. For example, a 1000-byte file
    // with "bytes=400-" gets 206, range 400-999/1000 and 600 bytes, while an offset of 1000 or
    // more gets 416. Range applies only in Files mode.
    const size_t from = std::stoul(range.substr(6, range.size() - 7));
    if (from >= body.size()) {
      SendText(fd,
               "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n"
               "Connection: close\r\n\r\n");
      return;
    }
    std::ostringstream head;
    head << "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
         << "Content-Range: bytes " << from << "-" << body.size() - 1 << "/" << body.size()
         << "\r\nContent-Length: " << body.size() - from << "\r\nConnection: close\r\n\r\n";
    if (!SendText(fd, head.str())) return;
    SendAll(fd, body.data() + from, body.size() - from);
    return;
  }
  if (!SendText(fd, Header(200, "OK", body.size()))) return;
  if (mode == Mode::Trickle) {
    // One byte goes out every 300 ms, stopping early when stop is signalled.
    for (size_t done = 0; done < body.size() && !StopWithin(300); ++done) {
      if (!SendAll(fd, body.data() + done, 1)) return;
    }
    return;
  }
  // The header already announced the full length, so StallMidBody and CutOnce leave the client
  // with a short body; StallMidBody then holds the socket until stop.
  size_t limit =
      mode == Mode::StallMidBody || mode == Mode::CutOnce ? body.size() / 2 : body.size();
  // Sent in pieces so the client sees the transfer progress.
  for (size_t done = 0; done < limit;) {
    size_t piece = std::min<size_t>(16384, limit - done);
    if (!SendAll(fd, body.data() + done, piece)) return;
    done += piece;
  }
  if (mode == Mode::StallMidBody) WaitForStop(fd);
}

std::vector<std::string> LoopbackHttpServer::Ranges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ranges_;
}

std::vector<std::string> LoopbackHttpServer::Posts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posts_;
}

std::uint16_t ClosedLoopbackPort() {
  // Binds a loopback port and closes the socket without listening, so at return nothing listens on
  // that port.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const std::uint16_t port = BindLoopback(fd);
  ::close(fd);
  return port;
}

}  // namespace testnet
