/*
 * Flattens line-broken text onto one line with "; " between the lines.
 */
#include "engine/upgrade/upgrade_text.h"

std::string UpgradeOneLine(const std::string& Text) {
  std::string out;
  bool pendingSep = false;
  for (char c : Text) {
    if (c == '\r' || c == '\n') {
      // "a\r\n\nb" becomes "a; b"; line breaks at either end add nothing.
      pendingSep = !out.empty();
      continue;
    }
    if (pendingSep) {
      out += "; ";
      pendingSep = false;
    }
    out += c;
  }
  return out;
}
