#pragma once

#include <gtest/gtest.h>

#include <string>

// The loopback Firebird server that scripts/fbserver starts (127.0.0.1, port ORBELO_FB_PORT
// or 3050). Tests that need it assert FbServerAvailable() and so fail, never pass, without it.
int fbServerPort();
// "127.0.0.1/port:" + path.
std::string fbServerName(const std::string& path);
// SYSDBA's password on the loopback server: ORBELO_SYSDBA_PASSWORD or the project default.
std::string fbSysdbaPassword();
// Success when the port answers; otherwise a failure saying how to start the server.
::testing::AssertionResult FbServerAvailable();
