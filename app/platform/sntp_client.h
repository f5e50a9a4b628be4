#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Where and how long to ask for the network time.
struct SntpConfig {
  std::string host = "a.ntp.br";  // a public SNTP server
  std::uint16_t port = 123;
  int timeoutMs = 4000;  // receive time-out of one query
};

// Outcome of one SNTP query.
struct SntpResult {
  bool ok = false;                             // a valid answer arrived in time
  std::chrono::system_clock::time_point time;  // server time corrected by half the round trip
  std::string error;                           // reason when !ok
};

// One SNTP (RFC 4330) client query over UDP. Replies are accepted only from the queried
// address and only when they are server (4) or broadcast (5) mode, stratum 1..15, not
// unsynchronised, with a non-zero transmit time and our own transmit time echoed as the
// originate time; any other datagram is discarded and the wait goes on until the time-out.
// Timestamps are decoded with the era rule, so dates from 2036 on come out right.
// Never throws.
SntpResult SntpQuery(const SntpConfig& config);

// Decodes a 64-bit NTP timestamp (seconds since 1900 in the high half, fraction in the low half)
// with the RFC 4330 era rule: top bit set → 1968..2036, clear → 2036..2104.
std::chrono::system_clock::time_point NtpToTimePoint(std::uint64_t ntp);

// Encodes a time as a 64-bit NTP timestamp (era number dropped, as on the wire).
std::uint64_t TimePointToNtp(std::chrono::system_clock::time_point t);

// True when the local calendar date of t is strictly later than 1 January 2022.
bool DataPosterior2022(std::chrono::system_clock::time_point t);

// The network check: asks the time server and yields true only when it answered with a local
// date strictly later than 1 January 2022. The answered time (nullopt when no valid answer
// came) is handed back through answered for the caller's log. Never throws.
bool TemInternet(const SntpConfig& config = {},
                 std::optional<std::chrono::system_clock::time_point>* answered = nullptr);

}  // namespace platform
