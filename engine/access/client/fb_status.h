#pragma once

#include <ibase.h>

#include <string>
#include <type_traits>

#include "engine/access/client/fb_error.h"
#include "engine/access/client/fb_handle.h"

static_assert(std::is_same_v<FbRawHandle, FB_API_HANDLE>,
              "handle type differs from the client library's");

// Status vector of one client call.
struct FbStatus {
  ISC_STATUS_ARRAY v{};
  ISC_STATUS* operator&() { return v; }
  bool failed() const { return v[0] == 1 && v[1] != 0; }
};

// Whole status text of a failed call, one line per item.
std::string fbStatusText(const ISC_STATUS* status);
// Throws FbError from a failed status; does nothing when the call succeeded.
void fbCheck(const FbStatus& status);
