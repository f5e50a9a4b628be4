// Any text tokenizes to the end: every token moves on, errors are messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/model/msg.h"
#include "engine/parse/ib_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool quiet = (SetMessageBoxHook([](const std::string&) {}), true);
  (void)quiet;
  if (Size == 0) return 0;
  TIbParser p(nullptr);
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.ServerOptions.SQLDialect = (Data[0] & 1) ? 3 : 1;
  if (Data[0] & 2) p.SetTerminator("^");
  p.LoadText(std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  std::size_t guard = 0;
  do {
    p.NextToken();
    if (++guard > 4 * Size + 16) __builtin_trap();  // no progress: a hang
  } while (p.Token != tkEOF);
  return 0;
}
