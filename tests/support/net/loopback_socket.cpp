/*
 * Socket steps shared by the loopback servers: binding to an ephemeral loopback port, waiting on a
 * socket or a stop eventfd, and signalling that eventfd.
 */
#include "tests/support/net/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testnet {

std::uint16_t BindLoopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a port, and getsockname then reads back the one it picked.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

short WaitReadable(int fd, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    // Stop takes precedence over pending data; the eventfd is never read, so it stays signalled
    // for every waiter.
    if (fds[1].revents) return 0;
    return fds[0].revents;
  }
}

void SignalStop(int stopFd) {
  if (stopFd < 0) return;
  std::uint64_t one = 1;
  ssize_t ignored = ::write(stopFd, &one, sizeof one);
  (void)ignored;
}

}  // namespace testnet
