// Any text tokenizes to the end: every token moves on, errors are messages. The one-piece token
// step of TIbParser must leave the same state as the chain of token readers, which a derived
// class takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/model/msg.h"
#include "engine/parse/ib_parser.h"

namespace {

class TChainParser : public TIbParser {
 public:
  TChainParser() : TIbParser(nullptr) {}
};

bool Same(const TIbParser& a, const TIbParser& b) {
  return a.Token == b.Token && a.Ident == b.Ident && a.StrValue == b.StrValue &&
         a.IntValue == b.IntValue &&
         std::memcmp(&a.FloatValue, &b.FloatValue, sizeof a.FloatValue) == 0 &&
         a.QuoteChar == b.QuoteChar && a.TokenStart == b.TokenStart &&
         a.TokenLine == b.TokenLine && a.TokenColumn == b.TokenColumn && a.Line == b.Line &&
         a.Column == b.Column && a.Position == b.Position && a.Ch == b.Ch &&
         a.AtEnd() == b.AtEnd() && a.Messages.Count() == b.Messages.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool quiet = (SetMessageBoxHook([](const std::string&) {}), true);
  (void)quiet;
  if (Size == 0) return 0;
  TIbParser p(nullptr);
  TChainParser chain;
  const std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  for (TIbParser* q : {&p, static_cast<TIbParser*>(&chain)}) {
    q->OnErrorMessage = [](void*, const std::string&) {};
    q->ServerOptions.SQLDialect = (Data[0] & 1) ? 3 : 1;
    if (Data[0] & 2) q->SetTerminator("^");
    if (Data[0] & 4) q->SetTerminator("GO");
    q->LoadText(text);
  }
  std::size_t guard = 0;
  do {
    p.NextToken();
    chain.NextToken();
    if (!Same(p, chain)) __builtin_trap();  // the token step differs from the chain
    if (++guard > 4 * Size + 16) __builtin_trap();  // no progress: a hang
  } while (p.Token != tkEOF);
  return 0;
}
