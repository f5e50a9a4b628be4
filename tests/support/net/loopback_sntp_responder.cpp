/*
 * Answers SNTP datagrams on a loopback UDP port from one thread. Start creates the stop eventfd
 * and the socket, binds, then starts Loop. Stop signals, joins and closes both descriptors, then
 * resets them to -1, so the destructor's Stop after an explicit one finds nothing to close. Loop
 * copies the answer under the same mutex that SetAnswer takes.
 */
#include "tests/support/net/loopback_sntp_responder.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/net/loopback_socket.h"

namespace testnet {

namespace {

// Seconds from the NTP epoch, 1900, to the Unix epoch, 1970.
constexpr std::int64_t kNtpToUnix = 2208988800LL;

void WriteBE64(unsigned char* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v & 0xff);
    v >>= 8;
  }
}

std::uint64_t ReadBE64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::uint64_t ToNtpTimestamp(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000LL, rest = ns % 1000000000LL;
  // Truncating division leaves a negative remainder before 1970: ns = -1 gives secs 0 and rest -1,
  // corrected to secs -1 and rest 999999999.
  if (rest < 0) {
    rest += 1000000000LL;
    --secs;
  }
  auto wire = static_cast<std::uint64_t>(secs + kNtpToUnix) & 0xffffffffULL;
  // Seconds wrap modulo 2^32, and the fraction is rest·2^32/1e9, so rest 500000000 gives
  // 0x80000000.
  return (wire << 32) | ((static_cast<std::uint64_t>(rest) << 32) / 1000000000ULL);
}

LoopbackSntpResponder::LoopbackSntpResponder() = default;

LoopbackSntpResponder::~LoopbackSntpResponder() {
  Stop();
}

void LoopbackSntpResponder::Start() {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (stopFd_ < 0 || fd_ < 0) throw std::runtime_error("cannot create the SNTP test socket");
  port_ = BindLoopback(fd_);
  if (port_ == 0) throw std::runtime_error("cannot bind on loopback");
  thread_ = std::thread([this] { Loop(); });
}

void LoopbackSntpResponder::Stop() {
  SignalStop(stopFd_);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  fd_ = stopFd_ = -1;
}

void LoopbackSntpResponder::SetAnswer(const SntpAnswer& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = answer;
}

void LoopbackSntpResponder::Loop() {
  // Ends once Stop signals or polling fails.
  while (WaitReadable(fd_, stopFd_) != 0) {
    unsigned char request[512];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n =
        ::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    ++requests_;
    SntpAnswer a;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      a = answer_;
    }
    if (a.silent) continue;
    unsigned char reply[48] = {};
    reply[0] = static_cast<unsigned char>((a.leap << 6) | ((a.version & 7) << 3) | (a.mode & 7));
    reply[1] = a.stratum;
    reply[2] = 6;
    reply[3] = 0xEC;
    // The client's transmit time, at offset 40, becomes the originate time; requests shorter than
    // 48 bytes get 0.
    std::uint64_t originate = n >= 48 ? ReadBE64(request + 40) : 0;
    // Flipping bit 32 moves the originate time by one second, so it no longer matches the request.
    if (!a.echoOriginate) originate ^= 0x0000000100000000ULL;
    std::uint64_t now = ToNtpTimestamp(a.time);
    WriteBE64(reply + 16, now);
    WriteBE64(reply + 24, originate);
    WriteBE64(reply + 32, now);
    WriteBE64(reply + 40, a.zeroTransmit ? 0 : now);
    // Sending only 20 of the 48 bytes makes a truncated reply.
    size_t size = a.malformed ? 20 : sizeof reply;
    ::sendto(fd_, reply, size, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

}  // namespace testnet
