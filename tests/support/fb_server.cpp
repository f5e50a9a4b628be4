/*
 * Locates the loopback Firebird server for tests: the port and SYSDBA password come from
 * environment variables, with built-in defaults when a variable is unset or empty.
 */
#include "tests/support/fb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

int fbServerPort() {
  const char* p = std::getenv("ORBELO_FB_PORT");
  // atoi gives 0 for a value that is not a number.
  return p && *p ? std::atoi(p) : 3050;
}

std::string fbServerName(const std::string& path) {
  return "127.0.0.1/" + std::to_string(fbServerPort()) + ":" + path;
}

std::string fbSysdbaPassword() {
  const char* p = std::getenv("ORBELO_SYSDBA_PASSWORD");
  return p && *p ? p : "quillnest";
}

::testing::AssertionResult FbServerAvailable() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return ::testing::AssertionFailure() << "cannot create a socket";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(fbServerPort()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only a TCP connect is tried, so any listener on that port counts as the server.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the loopback Firebird server does not answer on 127.0.0.1:" << fbServerPort()
         << "; start it with 'scripts/fbserver start' (as root)";
}
