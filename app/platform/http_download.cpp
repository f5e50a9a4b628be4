#include "app/platform/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>

namespace platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  int fd = -1;
  bool writeFailed = false;
  bool cancelled = false;
  const DownloadProgress* progress = nullptr;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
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

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->progress && *t->progress) {
    if (!(*t->progress)(static_cast<std::int64_t>(dlnow),
                        dltotal > 0 ? static_cast<std::int64_t>(dltotal) : -1)) {
      t->cancelled = true;
      return 1;
    }
  }
  return 0;
}

// A unique file beside the target, created with the usual permissions (umask applies).
int CreateTemp(const std::string& file, std::string& temp) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".baixando%08x", static_cast<unsigned>(rd()));
    temp = file + suffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const DownloadProgress& progress, const HttpOptions& options) {
  DownloadResult result;
  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot create the HTTP request";
    return result;
  }
  std::string temp;
  Transfer transfer;
  transfer.progress = &progress;
  transfer.fd = CreateTemp(file, temp);
  if (transfer.fd < 0) {
    result.error = "cannot create " + temp;
    curl_easy_cleanup(curl);
    return result;
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimit);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSec);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);

  // Flushed before the rename so a crash never leaves a short file under the target's name.
  bool synced = code == CURLE_OK && result.status == 200 ? ::fdatasync(transfer.fd) == 0 : true;
  bool closed = ::close(transfer.fd) == 0 && synced;
  if (code != CURLE_OK) {
    if (transfer.cancelled) {
      result.error = "cancelled";
    } else if (transfer.writeFailed) {
      result.error = "cannot write " + temp;
    } else {
      result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
    }
  } else if (result.status != 200) {
    result.error = "HTTP status " + std::to_string(result.status);
  } else if (!closed) {
    result.error = "cannot write " + temp;
  } else if (::rename(temp.c_str(), file.c_str()) != 0) {
    result.error = "cannot replace " + file;
  } else {
    result.ok = true;
    return result;
  }
  ::unlink(temp.c_str());
  return result;
}

bool BaixarArquivo(const std::string& url, const std::string& file,
                   const DownloadProgress& progress) {
  return DownloadFile(url, file, progress).ok;
}

}  // namespace platform
