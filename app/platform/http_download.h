#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Called while a transfer runs: bytes received so far and the announced total (-1 when the
// server sent no length). Return false to cancel the transfer (it then counts as failed).
using DownloadProgress = std::function<bool(std::int64_t received, std::int64_t total)>;

// Limits of one transfer. A server that stops sending ends the transfer within
// lowSpeedTimeSec (plus the connect time-out when it never answers the connection).
struct HttpOptions {
  long connectTimeoutMs = 15000;  // time to establish the TCP connection
  long lowSpeedLimit = 1;         // bytes per second below which the transfer counts as stalled
  long lowSpeedTimeSec = 60;      // how long the speed may stay below the limit
  long totalTimeoutMs = 0;        // 0 = no overall limit (reference databases are large)
  long maxRedirects = 5;          // redirects are followed, only to http and https
};

// Outcome of DownloadFile.
struct DownloadResult {
  bool ok = false;    // status 200 and the whole body stored in the target file
  long status = 0;    // HTTP status code, 0 when no response arrived
  std::string error;  // short reason when !ok (transport error, status, file error)
};

// Blocking HTTP GET of url into file. Only status 200 counts as success; the body goes to a
// temporary file beside the target and replaces the target by rename only when the whole
// transfer succeeded, so a failed, refused or partial transfer never creates, truncates or
// replaces the target. An empty body with status 200 yields an empty file and success.
// Never throws; only http and https URLs are accepted.
DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const DownloadProgress& progress = {}, const HttpOptions& options = {});

// The updater's download: DownloadFile(url, file, progress).ok.
bool BaixarArquivo(const std::string& url, const std::string& file,
                   const DownloadProgress& progress = {});

}  // namespace platform
