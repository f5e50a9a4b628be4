// Socket pieces shared by the loopback test servers.
#pragma once

#include <cstdint>

namespace testnet {

// Binds fd to 127.0.0.1 on an ephemeral port and returns that port; 0 when binding fails.
std::uint16_t BindLoopback(int fd);

// Waits until fd has an event or stopFd (an eventfd) is signalled. Returns fd's poll events
// (never 0), or 0 once stopFd is signalled or polling fails.
short WaitReadable(int fd, int stopFd);

// Signals the eventfd stopFd, waking every WaitReadable on it; nothing when stopFd < 0.
void SignalStop(int stopFd);

}  // namespace testnet
