/*
 * Starts a program without a shell, as a detached child. ShellOpen resolves the name to an
 * executable path through ResolveProgram and makes that path absolute. It then builds a
 * null-terminated argv whose first entry is the name as given. An ExecContext and ExecBody go to
 * detail::SpawnDetached together with the working folder. The strings behind argv and the path
 * live in ShellOpen's frame for the whole spawn.
 */
#include "app/platform/process_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/platform/detached_spawn.h"

namespace platform {

namespace {

// Holds pointers into ShellOpen's locals; valid only while that call runs.
struct ExecContext {
  const char* path;
  char* const* argv;
};

// execv returns only on failure, so everything after it is the failure path. The errno is written
// to reportFd when one is given, then _exit(127) ends the child without running exit handlers or
// flushing streams.
void ExecBody(const void* context, int reportFd) {
  const auto* ctx = static_cast<const ExecContext*>(context);
  ::execv(ctx->path, ctx->argv);
  int err = errno;
  if (reportFd >= 0) {
    ssize_t ignored = ::write(reportFd, &err, sizeof err);
    (void)ignored;
  }
  ::_exit(127);
}

// stat follows symlinks. A path passes only as a regular file the current user may execute, so
// folders with the execute bit are skipped.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Adds a slash only when missing: "/usr/bin/" and "/usr/bin" with "ls" both give "/usr/bin/ls".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A bare name is found the way the Windows shell finds it: in the working folder first (letter
// case ignored, as there), then along PATH.
std::string ResolveProgram(const std::string& program, const std::string& folder) {
  // A name holding a slash is never searched for. Absolute names pass unchanged, and relative ones
  // are joined to base, so "bin/tool" in "/opt/app" gives "/opt/app/bin/tool" even when no such
  // file exists.
  std::string base = folder.empty() ? std::string(".") : folder;
  if (program.find('/') != std::string::npos)
    return program[0] == '/' ? program : JoinPath(base, program);
  std::string exact = JoinPath(base, program);
  if (IsExecutableFile(exact)) return exact;
  // An unreadable base makes the error_code iterator an empty range instead of throwing.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (detail::SameTextAscii(name, program) && IsExecutableFile(JoinPath(base, name)))
      return JoinPath(base, name);
  }
  const char* path = std::getenv("PATH");
  // Without PATH the search uses /usr/bin, then /bin. The loop runs once past the last colon so
  // the final entry is tried, and empty entries are skipped.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = JoinPath(dir, program);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

LaunchResult ShellOpen(const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder) {
  LaunchResult result;
  if (program.empty()) {
    result.error = "no program given";
    return result;
  }
  std::string path = ResolveProgram(program, folder);
  if (path.empty()) {
    result.error = "program not found: " + program;
    return result;
  }
  // The child changes folder before exec, so the path must not depend on the current one.
  if (path[0] != '/') {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (!ec) path = absolute.string();
  }
  std::vector<std::string> storage;
  // argv[0] is the name as the caller gave it, not the resolved path.
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into storage, which must not grow or shrink after this loop.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  ExecContext ctx{path.c_str(), argv.data()};
  int err = detail::SpawnDetached(folder, ExecBody, &ctx, true);
  // A non-zero result is treated as an errno value, hence strerror.
  if (err != 0) {
    result.error = "cannot start " + path + ": " + std::strerror(err);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace platform
