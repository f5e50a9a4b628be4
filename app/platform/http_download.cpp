/*
 * HTTP transfers over libcurl: file downloads with retries and resume, text fetches, JSON posts
 * and reading a server's Date header. NewRequest sets the options every call shares. Perform runs
 * one GET into a Transfer whose sink is either an open file or a string, and maps curl's outcome
 * to a DownloadFailure. DownloadToTemp repeats Perform over one temporary file, resuming from its
 * current length and doubling its wait between retriable failures, then syncs it; DownloadFile
 * renames that file over the target. The progress hook can cancel both the transfers and the
 * pauses between them.
 */
#include "app/platform/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

namespace platform {

namespace {

// call_once makes libcurl's global setup run a single time, before the first handle, even when
// threads race.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, CurlCleanup>;

// A request to url as every call makes it: only http and https, no signals, the options' time
// limits and proxy, curl's message into errbuf (CURL_ERROR_SIZE bytes). Null when curl cannot
// make one.
Curl NewRequest(const std::string& url, const HttpOptions& options, char* errbuf) {
  GlobalInit();
  // The handle is freed by the unique_ptr when the request goes out of scope.
  Curl curl(curl_easy_init());
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Other schemes, such as file URLs, fail with CURLE_UNSUPPORTED_PROTOCOL, which Perform counts
  // as Connection.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Timeouts then work without SIGALRM, which libcurl needs when used from threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
  if (!options.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
  // errbuf is the caller's array and must outlive every perform on this handle.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  return curl;
}

struct Transfer {
  // Because received starts from offset, maxBytes bounds the whole file, not only this try.
  std::int64_t offset = 0;      // bytes already in the file before this try
  int fd = -1;                  // file sink, or
  // When set, the body goes to memory and fd is ignored.
  std::string* text = nullptr;  // memory sink
  std::int64_t received = 0;
  std::int64_t maxBytes = 0;
  bool writeFailed = false;
  bool tooLarge = false;
  bool cancelled = false;
  const DownloadProgress* progress = nullptr;
};

// Returning less than total makes curl abort the transfer with a write error; the flags tell
// Perform which cause it was.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  // Counted before anything is stored, so an endless body never grows past the bound.
  if (t->maxBytes > 0 && t->received + static_cast<std::int64_t>(total) > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->received += static_cast<std::int64_t>(total);
  if (t->text) {
    t->text->append(data, total);
    return total;
  }
  size_t done = 0;
  while (done < total) {
    ssize_t n = ::write(t->fd, data + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      t->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

// Reports totals that include earlier tries: offset 4000, dlnow 1000 and dltotal 6000 become
// (5000, 10000). An unknown total of 0 becomes -1. A false from the hook aborts the transfer.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->progress && *t->progress) {
    if (!(*t->progress)(t->offset + static_cast<std::int64_t>(dlnow),
                        dltotal > 0 ? t->offset + static_cast<std::int64_t>(dltotal) : -1)) {
      t->cancelled = true;
      return 1;
    }
  }
  return 0;
}

// A unique file beside the target, created with the usual permissions (umask applies).
int CreateTemp(const std::string& file, std::string& temp) {
  // Returns -1, with temp holding the last name tried, after 16 collisions or at the first error
  // other than EEXIST.
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%08x", kTempMarker, static_cast<unsigned>(rd()));
    temp = file + suffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The outcome when libcurl gives no handle for a request.
DownloadResult NoRequest() {
  DownloadResult result;
  result.failure = DownloadFailure::Other;
  result.error = "cannot create the HTTP request";
  return result;
}

// Runs the request into the transfer's sink and classifies the outcome (ok only on 200).
DownloadResult Perform(const std::string& url, Transfer& transfer, const HttpOptions& options) {
  DownloadResult result;
  char errbuf[CURL_ERROR_SIZE] = {};
  const Curl request = NewRequest(url, options, errbuf);
  if (!request) return NoRequest();
  CURL* curl = request.get();
  transfer.maxBytes = options.maxBytes;
  // Starting received at offset keeps OnWrite's bound consistent with the file's size.
  transfer.received = transfer.offset;
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
  // An error page never reaches the file: a later try resumes from what the file holds.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimit);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSec);
  // curl's limit counts only this response's body: with maxBytes 10 MB and 4 MB already stored, it
  // is 6 MB.
  if (options.maxBytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.maxBytes - transfer.offset));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (options.maxBytesPerSec > 0)
    curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                     static_cast<curl_off_t>(options.maxBytesPerSec));
  // Asks the server for a range that starts at the stored length.
  if (transfer.offset > 0)
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(transfer.offset));

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_off_t elapsedUs = 0;
  curl_off_t connectUs = 0;
  curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &elapsedUs);
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectUs);

  if (code == CURLE_OK) {
    // 206 counts as success only when a range was asked for.
    if (result.status == 200 || (result.status == 206 && transfer.offset > 0)) {
      result.ok = true;
    } else {
      result.failure = DownloadFailure::Status;
      result.error = "HTTP status " + std::to_string(result.status);
    }
    return result;
  }
  // Prefers curl's detailed message when the buffer was filled.
  result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
  // Under FAILONERROR this code means a status of 400 or more, which is kept so Retriable can tell
  // 5xx from 4xx.
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    result.failure = DownloadFailure::Status;
    result.error = "HTTP status " + std::to_string(result.status);
  } else if (transfer.cancelled) {
    result.failure = DownloadFailure::Cancelled;
    result.error = "cancelled";
  } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.failure = DownloadFailure::TooLarge;
    result.error = "body larger than " + std::to_string(options.maxBytes) + " bytes";
  } else if (transfer.writeFailed) {
    result.failure = DownloadFailure::Write;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    // One curl code for both limits: the elapsed time tells which one fired.
    if (options.totalTimeoutMs > 0 && elapsedUs / 1000 >= options.totalTimeoutMs - 50) {
      result.failure = DownloadFailure::TimeLimit;
    } else if (connectUs == 0) {
      result.failure = DownloadFailure::Connection;
    } else {
      result.failure = DownloadFailure::Stalled;
    }
  } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
             code == CURLE_COULDNT_CONNECT || code == CURLE_SSL_CONNECT_ERROR ||
             code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_UNSUPPORTED_PROTOCOL ||
             code == CURLE_URL_MALFORMAT) {
    result.failure = DownloadFailure::Connection;
  } else {
    result.failure = DownloadFailure::Other;
  }
  return result;
}

// Failures another try may mend: the link, not the request or the file.
bool Retriable(const DownloadResult& r) {
  // TimeLimit, TooLarge, Write and Cancelled, and any 4xx status, are never retried.
  switch (r.failure) {
    case DownloadFailure::Connection:
    case DownloadFailure::Stalled:
    case DownloadFailure::Other:
      return true;
    case DownloadFailure::Status:
      return r.status >= 500;
    default:
      return false;
  }
}

// Waits between tries in short slices, telling the progress hook (the window repaints).
bool Pause(long ms, const DownloadProgress& progress, std::int64_t received) {
  // Works in 50 ms slices, so 1000 ms means 20 calls to the hook, each able to cancel; the total
  // is passed as -1.
  for (long waited = 0; waited < ms; waited += 50) {
    if (progress && !progress(received, -1)) return false;
    ::usleep(50 * 1000);
  }
  return true;
}

}  // namespace

// On failure the temporary file is removed; on success its name is returned in tempFile, and the
// caller then owns it.
DownloadResult DownloadToTemp(const std::string& url, const std::string& file,
                              const DownloadProgress& progress, const HttpOptions& options) {
  std::string temp;
  Transfer transfer;
  transfer.progress = &progress;
  transfer.fd = CreateTemp(file, temp);
  if (transfer.fd < 0) {
    DownloadResult result;
    result.failure = DownloadFailure::Write;
    result.error = "cannot create " + temp;
    return result;
  }
  DownloadResult result;
  long delay = options.retryDelayMs;
  int attempt = 0;
  for (;;) {
    // What earlier tries stored stays; the server is asked for the rest.
    const off_t have = ::lseek(transfer.fd, 0, SEEK_END);
    transfer.offset = have > 0 ? static_cast<std::int64_t>(have) : 0;
    // Flags from the previous try must not be mistaken for this one's causes.
    transfer.tooLarge = transfer.writeFailed = transfer.cancelled = false;
    const DownloadResult tried = Perform(url, transfer, options);
    // A server that ignores or refuses the range: the file again from the start, at once and
    // without counting a try (the next one asks for no range).
    if (transfer.offset > 0 && !tried.ok && (tried.status == 200 || tried.status == 416)) {
      // If the file cannot be emptied, the failed try's result is the final one.
      if (::ftruncate(transfer.fd, 0) != 0 || ::lseek(transfer.fd, 0, SEEK_SET) != 0) {
        result = tried;
        break;
      }
      continue;
    }
    result = tried;
    result.attempts = ++attempt;
    result.resumedFrom = transfer.offset;
    // Stops on success, on using up options.attempts, or on a failure another try would not mend.
    if (result.ok || attempt >= options.attempts || !Retriable(result)) break;
    if (!Pause(delay, progress, transfer.received)) break;
    // With retryDelayMs 500 the waits are 500, 1000, 2000 ms and so on.
    delay *= 2;
  }
  if (result.failure == DownloadFailure::Write) result.error = "cannot write " + temp;

  // Flushed before any rename so a crash never leaves a short file under the target's name.
  bool synced = result.ok ? ::fdatasync(transfer.fd) == 0 : true;
  // A close failure also fails a download that had succeeded.
  bool closed = ::close(transfer.fd) == 0 && synced;
  if (result.ok && !closed) {
    result.ok = false;
    result.failure = DownloadFailure::Write;
    result.error = "cannot write " + temp;
  }
  if (!result.ok) {
    ::unlink(temp.c_str());
    return result;
  }
  result.tempFile = temp;
  return result;
}

// rename replaces the target in one step, so readers see the old file or the whole new one.
DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const DownloadProgress& progress, const HttpOptions& options) {
  DownloadResult result = DownloadToTemp(url, file, progress, options);
  if (!result.ok) return result;
  if (::rename(result.tempFile.c_str(), file.c_str()) != 0) {
    ::unlink(result.tempFile.c_str());
    result.ok = false;
    result.failure = DownloadFailure::Write;
    result.error = "cannot replace " + file;
  }
  // After the rename, or the unlink on failure, the temporary name no longer exists.
  result.tempFile.clear();
  return result;
}

// A single try with no resume; maxBytes still applies, and the body is emptied on failure, so
// partial text is never returned.
DownloadResult DownloadText(const std::string& url, std::string& body, const HttpOptions& options) {
  body.clear();
  Transfer transfer;
  transfer.text = &body;
  DownloadResult result = Perform(url, transfer, options);
  if (!result.ok) body.clear();
  return result;
}

// The response body is discarded, and any curl error counts as Connection; only a 2xx status is
// success.
DownloadResult PostJson(const std::string& url, const std::string& body,
                        const HttpOptions& options) {
  DownloadResult result;
  char errbuf[CURL_ERROR_SIZE] = {};
  const Curl request = NewRequest(url, options, errbuf);
  if (!request) return NoRequest();
  CURL* curl = request.get();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // POSTFIELDS does not copy the text, so body must live until perform returns, which it does
  // here.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The header list is freed only after perform, because the handle points into it until then.
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    result.failure = DownloadFailure::Connection;
    result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
  } else if (result.status < 200 || result.status > 299) {
    result.failure = DownloadFailure::Status;
    result.error = "HTTP status " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  return result;
}

// A HEAD request that follows no redirects. The header callback keeps the text after the last
// "Date:" or "date:" line, and curl_getdate parses it; no header, a failed request or a time not
// after the epoch gives false, and date stays unchanged.
bool HttpDate(const std::string& url, std::chrono::system_clock::time_point& date,
              const HttpOptions& options) {
  char errbuf[CURL_ERROR_SIZE] = {};
  const Curl request = NewRequest(url, options, errbuf);
  if (!request) return false;
  CURL* curl = request.get();
  std::string header;
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
        const std::string line(data, size * count);
        if (line.size() > 5 &&
            (line.compare(0, 5, "Date:") == 0 || line.compare(0, 5, "date:") == 0))
          *static_cast<std::string*>(user) = line.substr(5);
        return size * count;
      });
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK || header.empty()) return false;
  const time_t seconds = curl_getdate(header.c_str(), nullptr);
  if (seconds <= 0) return false;
  date = std::chrono::system_clock::from_time_t(seconds);
  return true;
}

// Uses the default HttpOptions and keeps only the success flag.
bool BaixarArquivo(const std::string& url, const std::string& file,
                   const DownloadProgress& progress) {
  return DownloadFile(url, file, progress).ok;
}

}  // namespace platform
