/*
 * POSIX versions of the updater's file helpers: existence, times, size, copy, execute rights,
 * rename, delete, listing and sleep. Times cross between system_clock and the timespec used by
 * stat and utimensat through the two converters. CopyFile writes to a uniquely named sibling and
 * renames it only at the end. Each helper reports failure by returning false or nullopt instead of
 * throwing.
 */
#include "app/platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace platform {

namespace {

// Integer division truncates toward zero, so times before the epoch need normalizing. Example:
// -1.5 s gives sec -1 and nsec -500000000, which becomes sec -2 and nsec 500000000.
timespec ToTimespec(FileTime t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000;
    --ts.tv_sec;
  }
  return ts;
}

// The cast may drop precision finer than the clock's tick.
FileTime FromTimespec(const timespec& ts) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

// Loops over partial writes and retries EINTR; false on any other error.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string NativePath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
#endif
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, and folders give false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileTime> FileAge(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FromTimespec(st.st_mtim);
}

bool FileSetDate(const std::string& path, FileTime time) {
  if (!FileExists(path)) return false;
  timespec times[2] = {ToTimespec(time), ToTimespec(time)};
  // Access and modification times both get the same value.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<std::int64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // An early refusal only; the final no-replace rename still guards a target that appears in the
  // meantime.
  if (failIfExists && ::access(target.c_str(), F_OK) == 0) {
    ::close(in);
    return false;
  }
  // Written under a unique name beside the target so a failed copy never leaves half a file.
  std::random_device rd;
  std::string temp;
  int out = -1;
  // Up to 16 names such as ".copia" plus 8 hex digits; O_EXCL refuses an existing file, and any
  // error other than EEXIST stops the search.
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".copia%08x", static_cast<unsigned>(rd()));
    temp = target + suffix;
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  timespec times[2] = {st.st_atim, st.st_mtim};
  // Later steps run only while ok holds; close below always runs, and its failure also fails the
  // copy.
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
  ok = ok && ::futimens(out, times) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok) {
    if (failIfExists) {
      // RENAME_NOREPLACE fails if the target now exists.
      ok = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    } else {
      ok = ::rename(temp.c_str(), target.c_str()) == 0;
    }
  }
  // Any failure removes the temporary file and leaves the target as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool MakeExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const mode_t leitura = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Example: mode 0640 gives 0440 >> 2 = 0110, so 0750. When nothing changes, chmod is skipped.
  const mode_t modo = (st.st_mode & 07777) | (leitura >> 2);
  return modo == (st.st_mode & 07777) || ::chmod(path.c_str(), modo) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  // With no-replace unsupported (EINVAL or ENOSYS), a hard link plus unlink keeps the refusal of
  // an existing name. If link fails for another reason and newName is absent, a plain rename is
  // used. If the final unlink fails, false is returned while both names exist.
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: a hard link refuses an existing name too.
  if (::link(oldName.c_str(), newName.c_str()) != 0) {
    if (errno == EEXIST || ::access(newName.c_str(), F_OK) == 0) return false;
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
  }
  return ::unlink(oldName.c_str()) == 0;
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  // lstat makes a symbolic link itself the thing removed; folders are refused.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An empty folder name lists the current folder.
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return names;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code fec;
    // Links to regular files are kept, since is_regular_file follows them.
    if (!entry.is_regular_file(fec)) continue;
    names.push_back(std::move(name));
  }
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Ties between lower-cased names fall back to byte order: ["b","A","a"] sorts to ["A","a","b"].
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    auto la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

void Sleep(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
