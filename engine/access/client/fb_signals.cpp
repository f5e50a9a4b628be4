/*
 * Registers a shutdown-confirmation callback: for a signal it calls the stored handler and returns
 * 1, refusing the shutdown.
 */
#include "engine/access/client/fb_signals.h"

#include "engine/access/client/fb_status.h"

namespace {

void (*gOnSignal)() = nullptr;

int ConfirmShutdown(const int Reason, const int, void*) {
  // Other reasons return 0, so those shutdowns go ahead.
  if (Reason != fb_shutrsn_signal) return 0;
  if (gOnSignal) gOnSignal();
  return 1;  // no shutdown
}

}  // namespace

bool fbKeepAttachmentsOnSignal(void (*OnSignal)()) {
  gOnSignal = OnSignal;
  FbStatus st;
  fb_shutdown_callback(&st, ConfirmShutdown, fb_shut_confirmation, nullptr);
  return !st.failed();
}
