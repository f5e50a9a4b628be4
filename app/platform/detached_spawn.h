#pragma once

#include <string>

namespace platform::detail {

// Work done in the detached process. It runs after fork in a process that may have had other
// threads, so it must use only async-signal-safe calls, and it must end in exec or _exit.
// reportFd (or -1) is a close-on-exec pipe to the caller: write an errno value there on failure.
using DetachedBody = void (*)(const void* context, int reportFd);

// Runs body in a grandchild in its own session with standard streams on /dev/null, no other
// inherited descriptors, default signal handling and workingFolder (when not empty) as its
// folder. With waitForExec the call returns only when the grandchild has exec'd (or reported a
// failure through reportFd); otherwise as soon as the grandchild exists. Returns 0 or an errno.
int SpawnDetached(const std::string& workingFolder, DetachedBody body, const void* context,
                  bool waitForExec);

// Copies a file with async-signal-safe calls only (for detached bodies): written to tempPath,
// given the source's times and mode plus those of addModeBits (execute bits) that match
// its read bits,, then renamed over target. 0 or an errno.
int CopyFileRaw(const char* source, const char* tempPath, const char* target, unsigned addModeBits);

// Case-insensitive (ASCII) equality.
bool SameTextAscii(const std::string& a, const std::string& b);

}  // namespace platform::detail
