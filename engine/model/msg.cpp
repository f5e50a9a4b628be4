/*
 * Routes engine messages to the host. An error text goes to the component's handler, or else to a
 * replaceable message-box hook that writes to standard error when none is set. A log line goes
 * only to a handler. TMsgManager keeps owned copies of recorded messages, each with a type, an
 * optional source position and an unowned object pointer.
 */
#include "engine/model/msg.h"

#include <cstdio>

namespace {
TMessageBoxHook& boxHook() {
  // A function-local static is constructed on first use, so a call from another file's static
  // initialisation still finds it ready.
  static TMessageBoxHook hook;
  return hook;
}
}  // namespace

std::function<void(const std::string& Text)> DebugLineProc;

void DebugLine(const std::string& Text) {
  if (DebugLineProc) DebugLineProc(Text);
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook) {
  // Hands back the old hook so a host can put it back later.
  TMessageBoxHook previous = std::move(boxHook());
  boxHook() = std::move(Hook);
  return previous;
}

void ShowMessageBox(const std::string& Text) {
  if (boxHook()) {
    boxHook()(Text);
    return;
  }
  // Adds a newline to each text.
  std::fprintf(stderr, "%s\n", Text.c_str());
}

void ReportErrorMessage(const TErrorMessageEvent& Handler, void* Sender, const std::string& Text) {
  if (Handler)
    Handler(Sender, Text);
  else
    ShowMessageBox(Text);
}

void ReportLogLine(const TLogNextLineEvent& Handler, void* Sender, const std::string& Text) {
  if (Handler) Handler(Sender, Text);
}

void TMsgManager::AddMessage(const std::string& Text, std::uint8_t MsgType, TDbObj* Obj) {
  auto m = std::make_unique<TMsgData>();
  m->Text = Text;
  m->MsgType = MsgType;
  m->Obj = Obj;
  FItems.push_back(std::move(m));
}

void TMsgManager::AddSourceMessage(const std::string& Text, const std::string& SourceName,
                                   std::uint8_t MsgType, std::int32_t Line, std::int32_t Column) {
  auto m = std::make_unique<TMsgData>();
  m->Text = Text;
  m->SourceName = SourceName;
  m->MsgType = MsgType;
  m->Line = Line;
  m->Column = Column;
  FItems.push_back(std::move(m));
}

void TMsgManager::AddObjectMessage(const std::string& Text, TDbObj* Obj, std::uint8_t MsgType,
                                   std::int32_t Line, std::int32_t Column) {
  auto m = std::make_unique<TMsgData>();
  m->Text = Text;
  m->Obj = Obj;
  m->MsgType = MsgType;
  m->Line = Line;
  m->Column = Column;
  FItems.push_back(std::move(m));
}

bool TMsgManager::HasType(std::uint8_t MsgType) const {
  for (const auto& m : FItems)
    if (m->MsgType == MsgType) return true;
  return false;
}

void TMsgManager::AppendFrom(const TMsgManager* Other) {
  if (Other == nullptr || Other == this) {
    // Self-append copies only the n entries present at the start, so the loop ends. It uses
    // indexes because push_back may reallocate and move the pointers.
    if (Other == this) {
      const size_t n = FItems.size();
      for (size_t i = 0; i < n; ++i) FItems.push_back(std::make_unique<TMsgData>(*FItems[i]));
    }
    return;
  }
  // Copies each message. The object pointers are shared and still not owned.
  for (const auto& m : Other->FItems) FItems.push_back(std::make_unique<TMsgData>(*m));
}
