/*
 * Runs one SNTP client exchange over UDP, with the timestamp conversions it needs and a date check
 * built on it. SntpQuery resolves the host and stamps a 48-byte client request with a partly
 * random transmit time. It sends from the first address that connects, then polls until the
 * deadline, discarding each datagram CheckReply rejects. An accepted reply's transmit time is
 * decoded by NtpToTimePoint and moved forward by half the measured round trip. TemInternet runs
 * one query and tests its time with DataPosterior2022.
 */
#include "app/platform/sntp_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

namespace platform {

namespace {

using Clock = std::chrono::system_clock;

// Seconds from 1 January 1900 (NTP era 0) to 1 January 1970.
constexpr std::int64_t kNtpToUnix = 2208988800LL;
// The fixed NTP header length: requests are exactly this size and shorter replies are refused.
constexpr size_t kPacketSize = 48;

// Network byte order: byte 0 is the most significant.
std::uint64_t ReadBE64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void WriteBE64(unsigned char* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v & 0xff);
    v >>= 8;
  }
}

// Closes the descriptor on every return from SntpQuery. Code that closes fd itself resets it to -1
// so it is not closed twice.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Reason for discarding a reply, or empty when it is acceptable.
std::string CheckReply(const unsigned char* p, ssize_t size, std::uint64_t sent) {
  // Byte 0 packs leap (2 bits), version (3) and mode (3), and byte 1 is the stratum. The originate
  // time sits at offset 24 and the transmit time at 40.
  if (size < static_cast<ssize_t>(kPacketSize)) return "short reply";
  int leap = p[0] >> 6;
  int version = (p[0] >> 3) & 7;
  int mode = p[0] & 7;
  int stratum = p[1];
  if (mode != 4 && mode != 5) return "reply mode " + std::to_string(mode);
  if (version < 1 || version > 4) return "reply version " + std::to_string(version);
  if (leap == 3) return "server not synchronised";
  if (stratum < 1 || stratum > 15) return "reply stratum " + std::to_string(stratum);
  if (ReadBE64(p + 40) == 0) return "zero transmit time";
  // Only an answer to our own request counts, whatever its mode.
  if (ReadBE64(p + 24) != sent) return "originate time is not ours";
  return {};
}

}  // namespace

Clock::time_point NtpToTimePoint(std::uint64_t ntp) {
  // Example: a seconds field of 0x7FFFFFFF lacks the top bit, so 2^32 is added and the time falls
  // after 2036. A field of 0xE0000000 stays in the 1968..2036 era.
  std::int64_t seconds = static_cast<std::int64_t>(ntp >> 32);
  // Era rule: without the top bit the count started again on 7 February 2036.
  if ((seconds & 0x80000000LL) == 0) seconds += 0x100000000LL;
  std::uint64_t fraction = ntp & 0xffffffffULL;
  // The fraction counts units of 2^-32 s, so 0x80000000 gives (2^31 * 10^9) >> 32 = 500000000 ns.
  // The product stays under 2^64 because fraction < 2^32 and 10^9 < 2^30.
  auto nanos = static_cast<std::int64_t>((fraction * 1000000000ULL) >> 32);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(seconds - kNtpToUnix) + std::chrono::nanoseconds(nanos)));
}

std::uint64_t TimePointToNtp(Clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000LL;
  // Division truncates toward zero, so a time before 1970 gives a negative rest. Borrowing a
  // second keeps rest in 0..999999999; for example, -1 ns becomes second -1 with rest 999999999.
  std::int64_t rest = ns % 1000000000LL;
  if (rest < 0) {
    rest += 1000000000LL;
    --secs;
  }
  // Only the low 32 bits of seconds are kept, as on the wire; NtpToTimePoint restores the era.
  auto ntpSeconds = static_cast<std::uint64_t>(secs + kNtpToUnix) & 0xffffffffULL;
  // rest < 2^30, so the shift stays under 2^62; 500000000 ns encodes as 0x80000000.
  std::uint64_t fraction = (static_cast<std::uint64_t>(rest) << 32) / 1000000000ULL;
  return (ntpSeconds << 32) | fraction;
}

SntpResult SntpQuery(const SntpConfig& config) {
  SntpResult result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  std::string port = std::to_string(config.port);
  int rc = ::getaddrinfo(config.host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0 || !list) {
    result.error = std::string("cannot resolve ") + config.host + ": " + ::gai_strerror(rc);
    return result;
  }
  std::array<unsigned char, kPacketSize> request{};
  request[0] = (0 << 6) | (4 << 3) | 3;  // no leap warning, version 4, client
  // The low fraction bits are random so that a reply cannot be forged by guessing our clock.
  std::random_device rd;
  // Only the low 16 fraction bits, about 15 microseconds, are replaced, so the stamp stays near
  // the real time. This exact value must come back as the originate time.
  std::uint64_t sent = (TimePointToNtp(Clock::now()) & ~0xffffULL) | (rd() & 0xffffU);
  if (sent == 0) sent = 1;
  WriteBE64(request.data() + 40, sent);

  Socket sock;
  std::string lastReason = "cannot open a socket to " + config.host;
  // Restarted for each address, so the round trip and the deadline count from the try that
  // actually sent.
  auto steadyStart = std::chrono::steady_clock::now();
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    sock.fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (sock.fd < 0) continue;
    // A connected socket receives only datagrams from the queried address and port.
    steadyStart = std::chrono::steady_clock::now();
    // Keeps the first address where connect and a full 48-byte send both succeed; a failure
    // records errno and moves to the next address.
    if (::connect(sock.fd, ai->ai_addr, ai->ai_addrlen) == 0 &&
        ::send(sock.fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size()))
      break;
    lastReason = std::string("cannot send: ") + std::strerror(errno);
    ::close(sock.fd);
    sock.fd = -1;
  }
  ::freeaddrinfo(list);
  if (sock.fd < 0) {
    result.error = lastReason;
    return result;
  }

  // The deadline is fixed at the send, so discarded datagrams do not extend the total wait.
  auto deadline = steadyStart + std::chrono::milliseconds(config.timeoutMs);
  lastReason = "no answer";
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd pfd{sock.fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left));
    // A signal restarts the wait with the time left. A poll time-out (0) or any other error ends
    // it with lastReason.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::array<unsigned char, 512> reply{};
    ssize_t n = ::recv(sock.fd, reply.data(), reply.size(), 0);
    if (n < 0) {
      // An ICMP refusal arrives as an error on the connected socket; keep waiting for a reply.
      if (errno == EINTR || errno == ECONNREFUSED || errno == EAGAIN) {
        lastReason = "no answer";
        if (errno == ECONNREFUSED) lastReason = "connection refused";
        continue;
      }
      result.error = std::string("cannot receive: ") + std::strerror(errno);
      return result;
    }
    // A rejected datagram does not end the query; its reason becomes the error only if the
    // deadline passes.
    std::string reason = CheckReply(reply.data(), n, sent);
    if (!reason.empty()) {
      lastReason = reason;
      continue;
    }
    // Half the round trip estimates the reply's travel time, assuming equal delay both ways.
    auto roundTrip = std::chrono::steady_clock::now() - steadyStart;
    result.ok = true;
    result.time = NtpToTimePoint(ReadBE64(reply.data() + 40)) +
                  std::chrono::duration_cast<Clock::duration>(roundTrip / 2);
    return result;
  }
  result.error = lastReason;
  return result;
}

// Uses the local time zone, so the same instant may fall on different dates under different TZ
// settings. Any later year is true; within 2022 every date but 1 January is, for example 2 January
// (day 2) or 1 February (month 2).
bool DataPosterior2022(Clock::time_point t) {
  std::time_t tt = Clock::to_time_t(t);
  std::tm local{};
  if (!::localtime_r(&tt, &local)) return false;
  int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
  if (year != 2022) return year > 2022;
  return month > 1 || day > 1;
}

bool TemInternet(const SntpConfig& config, std::optional<Clock::time_point>* answered) {
  SntpResult r = SntpQuery(config);
  // answered is filled even when the date test fails, so a valid but too early time can still be
  // logged.
  if (answered) *answered = r.ok ? std::optional<Clock::time_point>(r.time) : std::nullopt;
  return r.ok && DataPosterior2022(r.time);
}

}  // namespace platform
