/*
 * Reads the ten-line batch the updater writes to replace itself, accepting only its fixed lines
 * plus a bounded pause, a copy of the updater into the batch's folder and a start of it, and then
 * carries out that plan in a detached process. LerBatch checks the lines and fills a BatchPlan.
 * IniciarBatch turns the plan into a RunContext, with every string and the argv array built before
 * the fork, and hands RunBody to SpawnDetached without waiting for the exec. In the detached
 * process, RunBody waits for the calling updater to end, copies the new executable through a
 * temporary name and execs it.
 */
#include "app/platform/batch_runner.h"

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/platform/detached_spawn.h"
#include "app/platform/file_ops.h"

namespace platform {

namespace {

constexpr char kUpdaterName[] = "Versao.exe";
// A pause above this many seconds refuses the file; together with the three-digit limit below, it
// keeps the parsed value small.
constexpr unsigned kMaxWaitSeconds = 600;

// Only spaces and tabs are trimmed; a line that holds nothing else gives an empty string.
std::string TrimBlanks(const std::string& s) {
  auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Splits only on '/', so callers pass paths that NativePath has already converted:
// "C:\Upd\Versao.exe" becomes "C:/Upd/Versao.exe", and this returns "Versao.exe".
std::string FileNameOf(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// ok stays false and the plan stays default, so callers look only at error.
BatchResult Refuse(const std::string& why) {
  BatchResult r;
  r.error = why;
  return r;
}

// Everything the detached process needs, prepared before the fork.
struct RunContext {
  // Taken from getpid in IniciarBatch, so the detached process watches the process that read the
  // batch.
  pid_t caller;  // the updater that started the batch
  unsigned waitSeconds;
  std::string source, temp, target, program;
  // Owns the strings that argv points into; it must not change after argv is built, or those
  // pointers dangle.
  std::vector<std::string> argStorage;
  // Null-terminated, as execv requires.
  std::vector<char*> argv;
};

// Goes negative once the deadline has passed. Example: end at 10.200 s and now at 9.500 s gives
// 1000 - 300 = 700 ms.
long MillisecondsLeft(const timespec& end) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (end.tv_sec - now.tv_sec) * 1000L + (end.tv_nsec - now.tv_nsec) / 1000000L;
}

// The pause only lets the updater that wrote the batch end and free its executable: the wait
// ends as soon as that process has ended, and lasts the batch's pause at most. Without a way
// to watch the process, the whole pause is kept.
void WaitForCaller(pid_t caller, unsigned waitSeconds) {
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += static_cast<time_t>(waitSeconds);
  // A pidfd turns "process ended" into a readable descriptor. ESRCH means the caller is already
  // gone, so there is no pause at all; any other failure falls back to sleeping out the whole
  // pause.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, caller, 0));
  if (fd < 0 && errno == ESRCH) return;
  for (long left = MillisecondsLeft(end); left > 0; left = MillisecondsLeft(end)) {
    if (fd >= 0) {
      pollfd ended{fd, POLLIN, 0};
      // Ends on exit, on timeout or on a real error; only EINTR loops, and the remaining time is
      // then recomputed from the fixed deadline.
      if (::poll(&ended, 1, static_cast<int>(left)) >= 0 || errno != EINTR) break;
    } else {
      // If interrupted, nanosleep returns early and the loop sleeps again for what is left.
      timespec pause{static_cast<time_t>(left / 1000), (left % 1000) * 1000000L};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (fd >= 0) ::close(fd);
}

// The report descriptor is unused because IniciarBatch does not wait for the exec. Only execv's
// failure leads to _exit(127). The 0111 bits give execute rights only where the source is
// readable.
void RunBody(const void* context, int) {
  const auto* ctx = static_cast<const RunContext*>(context);
  WaitForCaller(ctx->caller, ctx->waitSeconds);
  // As in the command interpreter, a failed copy does not stop the start that follows.
  if (ctx->source != ctx->target)
    detail::CopyFileRaw(ctx->source.c_str(), ctx->temp.c_str(), ctx->target.c_str(), 0111);
  ::execv(ctx->program.c_str(), ctx->argv.data());
  ::_exit(127);
}

}  // namespace

// Lines are read in binary mode with a trailing CR dropped, and trailing empty lines are
// discarded. A CR LF file with one blank last line therefore counts 10, not 11.
BatchResult LerBatch(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse("cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 10)
    return Refuse("unexpected batch: " + std::to_string(lines.size()) + " lines");

  // Zero-based line index and exact, case-sensitive text; indexes 4, 6 and 8 are parsed below.
  // Messages report one-based line numbers.
  const char* fixed[][2] = {{"0", "echo off"},
                            {"1", "mode con cols=62 lines=22"},
                            {"2", "setlocal enabledelayedexpansion"},
                            {"3", "title Aguarde..."},
                            {"5", "@choice /T %espera% /C y /CS /D y"},
                            {"7", "rem vai executar o versao.exe sem baixar novamente os arquivos"},
                            {"9", "Exit"}};
  for (const auto& f : fixed) {
    size_t i = static_cast<size_t>(std::stoi(f[0]));
    if (lines[i] != f[1]) return Refuse("refused line " + std::to_string(i + 1) + ": " + lines[i]);
  }

  BatchResult result;
  BatchPlan& plan = result.plan;
  std::error_code ec;
  // A relative path is resolved against the current working folder, and that batch folder becomes
  // the copy target's folder and the start folder.
  auto batchPath = std::filesystem::absolute(path, ec);
  if (ec) return Refuse("cannot locate " + path);
  plan.folder = batchPath.parent_path().string();

  const std::string waitPrefix = "set espera=";
  const std::string& waitLine = lines[4];
  std::string waitText =
      waitLine.rfind(waitPrefix, 0) == 0 ? waitLine.substr(waitPrefix.size()) : "";
  // "set espera=5" gives 5, while "set espera=900" and "set espera= 5" are refused. The size check
  // comes first, so stoul never sees a number long enough to throw.
  if (waitText.empty() || waitText.size() > 3 ||
      waitText.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(waitText) > kMaxWaitSeconds)
    return Refuse("refused line 5: " + waitLine);
  plan.waitSeconds = static_cast<unsigned>(std::stoul(waitText));

  // "Copy <update folder>Versao.exe/v/y": only the updater, only into the batch's folder.
  const std::string& copyLine = lines[6];
  const std::string copyPrefix = "Copy ", copySuffix = "/v/y";
  // The size check keeps prefix and suffix from overlapping. "Copy /v/y" passes it, but its empty
  // source then fails the name check.
  if (copyLine.rfind(copyPrefix, 0) != 0 ||
      copyLine.size() < copyPrefix.size() + copySuffix.size() ||
      copyLine.compare(copyLine.size() - copySuffix.size(), copySuffix.size(), copySuffix) != 0)
    return Refuse("refused line 7: " + copyLine);
  // "Copy ..\novo\Versao.exe /v/y" yields "../novo/Versao.exe"; being relative, it is joined to
  // the batch folder and normalized below.
  std::string source = NativePath(TrimBlanks(
      copyLine.substr(copyPrefix.size(), copyLine.size() - copyPrefix.size() - copySuffix.size())));
  // The source's file name must be the updater's name, compared case-insensitively.
  if (!detail::SameTextAscii(FileNameOf(source), kUpdaterName))
    return Refuse("refused line 7: " + copyLine);
  std::filesystem::path sourcePath(source);
  if (sourcePath.is_relative()) sourcePath = std::filesystem::path(plan.folder) / sourcePath;
  plan.copySource = sourcePath.lexically_normal().string();
  // The target keeps the source's spelling of the name, in the batch's folder, whatever folder the
  // source named.
  plan.copyTarget = (std::filesystem::path(plan.folder) / FileNameOf(source)).string();

  // "Start versao.exe <arguments>": only the updater just copied.
  const std::string& startLine = lines[8];
  const std::string startPrefix = "Start ";
  if (startLine.rfind(startPrefix, 0) != 0) return Refuse("refused line 9: " + startLine);
  // Split on whitespace: the first word must name the updater, and the remaining words become its
  // arguments unchanged.
  std::istringstream words(startLine.substr(startPrefix.size()));
  std::string program;
  words >> program;
  if (!detail::SameTextAscii(program, kUpdaterName)) return Refuse("refused line 9: " + startLine);
  for (std::string word; words >> word;) plan.args.push_back(word);
  // The program started is the copy target, not the name as written in the line.
  plan.program = plan.copyTarget;

  result.ok = true;
  return result;
}

BatchResult IniciarBatch(const std::string& path) {
  BatchResult result = LerBatch(path);
  if (!result.ok) return result;
  const BatchPlan& plan = result.plan;

  RunContext ctx;
  ctx.caller = ::getpid();
  ctx.waitSeconds = plan.waitSeconds;
  ctx.source = plan.copySource;
  ctx.target = plan.copyTarget;
  std::random_device rd;
  // A random number is appended so the temporary file sits beside the target under another name.
  ctx.temp = plan.copyTarget + ".copia" + std::to_string(rd());
  ctx.program = plan.program;
  // argv[0] is the bare file name.
  ctx.argStorage.push_back(FileNameOf(plan.program));
  ctx.argStorage.insert(ctx.argStorage.end(), plan.args.begin(), plan.args.end());
  // Pointers are taken only after argStorage is complete, so no reallocation moves them; the fork
  // duplicates this memory for the child.
  for (auto& s : ctx.argStorage) ctx.argv.push_back(s.data());
  ctx.argv.push_back(nullptr);
  // Same file on both sides (no update folder): nothing to copy.
  std::error_code ec;
  // When both names resolve to one file, the target is set to the source text so RunBody's string
  // comparison skips the copy. If either file is missing, ec is set, the copy is tried and may
  // fail, and the start still follows.
  if (std::filesystem::equivalent(ctx.source, ctx.target, ec)) ctx.target = ctx.source;

  // false means no wait for the exec: a non-zero value reports only a failed fork or a failed
  // intermediate child.
  int err = detail::SpawnDetached(plan.folder, RunBody, &ctx, false);
  if (err != 0) {
    result.ok = false;
    result.error = std::string("cannot start the batch: ") + std::strerror(err);
  }
  return result;
}

}  // namespace platform
