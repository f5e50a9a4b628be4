// Any body of any kind ends in a result or positioned errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/parse/body_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The static's initializer runs once per process, so the empty message-box hook is set before
  // the first input.
  static const bool quiet = (SetMessageBoxHook([](const std::string&) {}), true);
  (void)quiet;
  // Byte 0 picks the options, so an empty input has no body to parse.
  if (Size == 0) return 0;
  // Table T with integer column A gives the trigger a relation to attach to and gives bodies a
  // column to name.
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  auto t = std::make_unique<TTblData>(&objs);
  t->Name = "T";
  auto c = std::make_unique<TFldData>(&objs);
  c->Name = "A";
  c->TypeCode = FldType::Integer;
  t->AddColumn(std::move(c));
  objs.AddObject(std::move(t));
  const std::string body(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  std::unique_ptr<TDbObj> obj;
  // Byte 0 modulo 3 picks a procedure, a trigger on T or a view; bit 8 picks dialect 1 over 3.
  // Example: 0x0B is 11, and 11 % 3 = 2 gives a view; bit 8 is set, so dialect 1.
  switch (Data[0] % 3) {
    case 0: obj = std::make_unique<TPrcData>(&objs); break;
    case 1: {
      auto tr = std::make_unique<TTrgData>(&objs);
      tr->SetRelationName("T");
      obj = std::move(tr);
      break;
    }
    default: obj = std::make_unique<TViwData>(&objs); break;
  }
  obj->Name = "X";
  obj->BodySQL = body;
  TDbObj* filed = objs.AddObject(std::move(obj));
  TIbExParser p(&objs);
  p.ServerOptions.SQLDialect = (Data[0] & 8) ? 1 : 3;
  p.OnErrorMessage = [](void*, const std::string&) {};
  p.ShowProgress = true;
  // The body is analysed only when AddObject returned an object; LinkAll runs either way.
  if (filed) p.AnalyzeBody(filed);
  p.LinkAll();
  return 0;
}
