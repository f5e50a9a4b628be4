/*
 * Turns a status vector into text through fb_interpret, which advances p item by item, and fbCheck
 * throws that text with the SQL and error codes.
 */
#include "engine/access/client/fb_status.h"

std::string fbStatusText(const ISC_STATUS* status) {
  std::string text;
  const ISC_STATUS* p = status;
  char buf[1024];
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!text.empty()) text += '\n';
    text += buf;
  }
  return text;
}

void fbCheck(const FbStatus& status) {
  if (!status.failed()) return;
  std::string text = fbStatusText(status.v);
  // Fallback when the library gives no text.
  if (text.empty()) text = "Firebird error " + std::to_string(status.v[1]);
  throw FbError(text, isc_sqlcode(status.v), static_cast<long>(status.v[1]));
}
