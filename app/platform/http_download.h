#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Called while a transfer runs: bytes received so far and the announced total (-1 when the
// server sent no length). Return false to cancel the transfer (it then counts as failed).
using DownloadProgress = std::function<bool(std::int64_t received, std::int64_t total)>;

// Limits of one transfer. A server that stops sending ends the transfer within
// lowSpeedTimeSec (plus the connect time-out when it never answers the connection); one that
// keeps sending slowly ends at totalTimeoutMs; one that sends too much ends at maxBytes.
struct HttpOptions {
  long connectTimeoutMs = 15000;  // time to establish the TCP connection
  long lowSpeedLimit = 1;         // bytes per second below which the transfer counts as stalled
  long lowSpeedTimeSec = 60;      // how long the speed may stay below the limit
  long totalTimeoutMs = 0;        // whole transfer; 0 = no overall limit
  std::int64_t maxBytes = 0;      // largest body accepted; 0 = no limit
  long maxRedirects = 5;          // redirects are followed, only to http and https
  // A dropped connection, a stalled body or a 5xx answer is tried again, up to attempts tries
  // in all, after retryDelayMs (doubled before each further try). A file download resumes
  // from the bytes it already has with a Range request; a server that answers it with the
  // whole file (200) is read again from the start.
  int attempts = 1;
  long retryDelayMs = 1000;
  std::string proxy;                // proxy URL; empty: libcurl's environment variables apply
  std::int64_t maxBytesPerSec = 0;  // bandwidth cap; 0 = none
};

// Why a transfer failed.
enum class DownloadFailure {
  None,
  Connection,  // no answer from the server (name, refused, connect time-out, TLS)
  Status,      // an answer other than 200
  TooLarge,    // the body passed maxBytes
  TimeLimit,   // totalTimeoutMs passed
  Stalled,     // the body stopped arriving (lowSpeedLimit / lowSpeedTimeSec)
  Write,       // the local file could not be created or written
  Cancelled,   // the progress callback said stop
  Other,       // any other transport error
};

// Outcome of DownloadFile, DownloadToTemp and DownloadText.
struct DownloadResult {
  bool ok = false;  // status 200 and the whole body stored
  long status = 0;  // HTTP status code, 0 when no response arrived
  DownloadFailure failure = DownloadFailure::None;
  std::string error;     // short technical reason when !ok (transport error, status, file error)
  std::string tempFile;  // DownloadToTemp: the file holding the body when ok
  int attempts = 0;      // tries made
  std::int64_t resumedFrom = 0;  // byte the last try resumed from (0: from the start)
};

// Marker in the name of every temporary download file ("<target>.baixando<hex>"), so that
// files left by a killed process can be found and removed.
inline constexpr const char* kTempMarker = ".baixando";

// Blocking HTTP GET of url into a new temporary file beside file ("<file>.baixando<hex>"),
// flushed to disk. On success the caller owns the temporary file (rename or delete it); on
// failure it is already removed. file itself is never touched. Never throws; only http and
// https URLs are accepted.
DownloadResult DownloadToTemp(const std::string& url, const std::string& file,
                              const DownloadProgress& progress = {},
                              const HttpOptions& options = {});

// DownloadToTemp, then the temporary file replaces file by rename, so a failed, refused or
// partial transfer never creates, truncates or replaces the target. An empty body with
// status 200 yields an empty file and success.
DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const DownloadProgress& progress = {}, const HttpOptions& options = {});

// Blocking HTTP GET of url into body (cleared first). Meant for small texts: set maxBytes.
DownloadResult DownloadText(const std::string& url, std::string& body,
                            const HttpOptions& options = {});

// Blocking HTTP POST of body (Content-Type: application/json) to url; ok on any 2xx answer.
// One try, bounded by options' time limits; the answer's body is dropped. Never throws.
DownloadResult PostJson(const std::string& url, const std::string& body,
                        const HttpOptions& options = {});

// The server's clock: the Date header of its answer to a HEAD request of url (any status).
// False when no answer with a readable Date arrived within options' time limits.
bool HttpDate(const std::string& url, std::chrono::system_clock::time_point& date,
              const HttpOptions& options = {});

// The updater's download: DownloadFile(url, file, progress).ok.
bool BaixarArquivo(const std::string& url, const std::string& file,
                   const DownloadProgress& progress = {});

}  // namespace platform
