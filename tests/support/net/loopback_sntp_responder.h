#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace testnet {

// What the responder answers to each request.
struct SntpAnswer {
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
  std::uint8_t mode = 4;  // 4 server, 5 broadcast, anything else for faults
  std::uint8_t stratum = 2;
  std::uint8_t leap = 0;  // 3 = not synchronised
  std::uint8_t version = 4;
  bool echoOriginate = true;  // false: a different originate time
  bool zeroTransmit = false;  // transmit time 0
  bool malformed = false;     // a 20-byte datagram
  bool silent = false;        // no answer at all
};

// An SNTP responder on 127.0.0.1 (ephemeral UDP port), answering every request with the
// configured answer from its own thread. Stops cleanly on Stop or destruction.
class LoopbackSntpResponder {
 public:
  LoopbackSntpResponder();
  ~LoopbackSntpResponder();
  LoopbackSntpResponder(const LoopbackSntpResponder&) = delete;
  LoopbackSntpResponder& operator=(const LoopbackSntpResponder&) = delete;

  // Binds and starts answering; throws std::runtime_error when the socket cannot be set up.
  void Start();
  void Stop();

  void SetAnswer(const SntpAnswer& answer);
  std::uint16_t Port() const { return port_; }
  // Number of requests received so far.
  int Requests() const { return requests_; }

 private:
  void Loop();

  std::uint16_t port_ = 0;
  int fd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  SntpAnswer answer_;
  std::atomic<int> requests_{0};
};

// Encodes a time as an NTP timestamp (seconds since 1900 modulo 2^32, 32-bit fraction).
std::uint64_t ToNtpTimestamp(std::chrono::system_clock::time_point t);

}  // namespace testnet
