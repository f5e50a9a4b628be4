// Any script reads into a structure or ends in positioned errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/db_structure.h"
#include "engine/model/msg.h"
#include "engine/parse/script_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool quiet = (SetMessageBoxHook([](const std::string&) {}), true);
  (void)quiet;
  // Starts with one empty line so the bytes before the first newline have a line. Each '\n' opens
  // a new line and '\r' stays in the text. Example: "a\nb\n" gives "a", "b", "".
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < Size; ++i) {
    if (Data[i] == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(Data[i]);
  }
  TDBStructure s;
  TIBScriptExtract e;
  e.OnErrorMessage = [](void*, const std::string&) {};
  e.SetDBStructure(&s);
  e.SetScriptFileName("fuzz.sql");
  // The script comes from this callback, which hands over the split lines and reports success.
  e.OnLoadScript = [&](void*, const std::string&, std::vector<std::string>& Script, bool& Ok) {
    Script = lines;
    Ok = true;
  };
  e.ExtractDatabase();
  return 0;
}
