#include "engine/access/client/fb_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace {

bool codesetIsUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

bool fbUseUtf8FileNames() {
  // Under the plain C locale the client cannot convert a non-ASCII name at all.
  if (std::setlocale(LC_CTYPE, "") != nullptr && codesetIsUtf8()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && codesetIsUtf8();
}
