// Log, error and progress events of the engine components, and their recorded messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDbObj;

// Sender is always the reporting component (compare it with the component's address).
using TLogNextLineEvent = std::function<void(void* Sender, const std::string& LogText)>;
using TErrorMessageEvent = std::function<void(void* Sender, const std::string& ErrText)>;
using TProgressUpdateEvent = std::function<void(void* Sender, int Value, int MaxValue)>;

// Shown when a component reports an error and has no OnErrorMessage handler (and, for what a
// collection reports, the collection has no OnMessageBox). The engine never opens a window
// itself: the host installs a hook that does (the updater shows a message box and waits);
// without a hook the text goes to standard error.
using TMessageBoxHook = std::function<void(const std::string& Text)>;
// Installs Hook (an empty function restores the default) and returns the previous one.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);
void ShowMessageBox(const std::string& Text);

// Fires Handler(Sender, Text) when assigned, else ShowMessageBox(Text).
void ReportErrorMessage(const TErrorMessageEvent& Handler, void* Sender, const std::string& Text);
// Fires Handler(Sender, Text) when assigned; otherwise the line is dropped.
void ReportLogLine(const TLogNextLineEvent& Handler, void* Sender, const std::string& Text);

// Debug lines of the engine that no collection's OnDebugLine takes (the procedure comparison
// writes one per emptied dependent body). Does nothing until a host replaces it.
extern std::function<void(const std::string& Text)> DebugLineProc;
// Calls DebugLineProc when it is set.
void DebugLine(const std::string& Text);

constexpr std::uint8_t kMsgWarning = 1;
constexpr std::uint8_t kMsgError = 2;

struct TMsgData {
  std::string Text;
  std::uint8_t MsgType = 0;  // 1 warning, 2 error
  std::string SourceName;    // script file the message refers to, if any
  std::int32_t Column = 0;
  std::int32_t Line = 0;
  TDbObj* Obj = nullptr;  // not owned; only valid while its structure lives
};

// Owning list of recorded messages.
class TMsgManager {
 public:
  void Clear() { FItems.clear(); }
  void AddMessage(const std::string& Text, std::uint8_t MsgType, TDbObj* Obj = nullptr);
  void AddSourceMessage(const std::string& Text, const std::string& SourceName,
                        std::uint8_t MsgType, std::int32_t Line, std::int32_t Column);
  void AddObjectMessage(const std::string& Text, TDbObj* Obj, std::uint8_t MsgType,
                        std::int32_t Line, std::int32_t Column);
  bool HasType(std::uint8_t MsgType) const;
  bool HasErrors() const { return HasType(kMsgError); }
  // Appends copies of Other's messages; nothing when Other is null.
  void AppendFrom(const TMsgManager* Other);

  int Count() const { return static_cast<int>(FItems.size()); }
  const TMsgData& Items(int Index) const { return *FItems.at(static_cast<size_t>(Index)); }

 private:
  std::vector<std::unique_ptr<TMsgData>> FItems;
};
