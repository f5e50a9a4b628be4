/*
 * Starts work in a detached process by forking twice, and provides file helpers that use only
 * calls allowed in such a process. SpawnDetached's child starts a new session, forks the
 * grandchild that runs the body and exits at once, so the caller reaps only that child. The
 * grandchild resets its descriptors, signal mask, handlers and folder before calling the body. An
 * optional close-on-exec pipe, moved to descriptor 3, carries an errno back to the waiting caller.
 */
#include "app/platform/detached_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform::detail {

namespace {

// The errno travels as a raw int, which the parent reads back whole.
void ReportAndExit(int fd, int err) {
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &err, sizeof err);
    (void)ignored;
  }
  ::_exit(127);
}

// Uses close_range when it was compiled in and succeeds; otherwise closes each descriptor up to
// maxFd.
void CloseFrom(int first, long maxFd) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
  for (long fd = first; fd < maxFd; ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

int SpawnDetached(const std::string& workingFolder, DetachedBody body, const void* context,
                  bool waitForExec) {
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  // sysconf returns -1 for no limit; the cap bounds the fallback close loop.
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

  int pipefd[2] = {-1, -1};
  // Close-on-exec lets a successful exec close the write end, so the parent's read sees end of
  // file instead of an errno.
  if (waitForExec && ::pipe2(pipefd, O_CLOEXEC) != 0) return errno;

  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    if (pipefd[0] >= 0) {
      ::close(pipefd[0]);
      ::close(pipefd[1]);
    }
    return err;
  }
  if (child == 0) {
    ::setsid();
    // The grandchild's parent exits straight away, so the grandchild is orphaned and the caller
    // waits only for the intermediate child.
    pid_t grandchild = ::fork();
    if (grandchild < 0) ReportAndExit(pipefd[1], errno);
    if (grandchild > 0) ::_exit(0);

    // Grandchild: orphaned at once, so the caller never has to reap it.
    int report = -1;
    if (pipefd[1] >= 0) {
      ::close(pipefd[0]);
      // Moves the write end to descriptor 3 so CloseFrom(4) keeps it. dup2 clears close-on-exec,
      // so the flag is set again on 3.
      report = ::fcntl(pipefd[1], F_DUPFD_CLOEXEC, 3);
      if (report < 0) ReportAndExit(pipefd[1], errno);
      if (report != 3) {
        ::dup2(report, 3);
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        report = 3;
      }
    }
    // If /dev/null cannot be opened, the inherited standard streams stay.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    CloseFrom(report >= 0 ? 4 : 3, maxFd);

    // A blocked mask and ignored signals would survive the exec, so both are reset.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(sig, SIG_DFL);

    if (folder && ::chdir(folder) != 0) ReportAndExit(report, errno);
    body(context, report);
    // Reached only if the body returned instead of exec'ing or exiting.
    ReportAndExit(report, ENOEXEC);
  }

  int err = 0;
  // The parent's copy of the write end must be closed, or the read below would never see end of
  // file.
  if (pipefd[1] >= 0) ::close(pipefd[1]);
  int status = 0;
  // Reaps only the intermediate child, retrying after signals.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (pipefd[0] >= 0) {
    int reported = 0;
    ssize_t n;
    do {
      n = ::read(pipefd[0], &reported, sizeof reported);
    } while (n < 0 && errno == EINTR);
    // A whole int means a failure was reported, and a reported 0 still counts as ENOEXEC. Zero
    // bytes means the exec succeeded.
    if (n == static_cast<ssize_t>(sizeof reported)) err = reported != 0 ? reported : ENOEXEC;
    ::close(pipefd[0]);
  }
  // The intermediate child failed to fork or died, and no errno came through the pipe.
  if (err == 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) err = ECHILD;
  return err;
}

// The temporary path is opened with O_TRUNC, so an existing file of that name is overwritten. On
// any failure the temporary file is removed and the target stays as it was.
int CopyFileRaw(const char* source, const char* tempPath, const char* target,
                unsigned addModeBits) {
  int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int out = ::open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno;
        break;
      }
      done += w;
    }
    if (err) break;
  }
  timespec times[2] = {st.st_atim, st.st_mtim};
  // Execute rights go only to those who may read the file.
  mode_t mode = (st.st_mode & 07777) | (((st.st_mode & 0444) >> 2) & addModeBits);
  if (!err && ::fchmod(out, mode) != 0) err = errno;
  if (!err && ::futimens(out, times) != 0) err = errno;
  // Data reaches the disk before the rename makes it visible under the target's name.
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (!err && ::rename(tempPath, target) != 0) err = errno;
  if (err) ::unlink(tempPath);
  return err;
}

// Only A to Z are folded; bytes from 128 up must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace platform::detail
