// Recorded messages and the error-reporting fallback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/db_structure.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"

namespace {

// Messages are kept in the order they are added, and HasErrors turns true only once a kMsgError
// entry is present; a warning alone leaves it false.
TEST(ModelMsg, ManagerRecordsKindsAndPositions) {
  TMsgManager m;
  EXPECT_FALSE(m.HasErrors());
  TDbObj* obj = reinterpret_cast<TDbObj*>(0x10);  // only compared, never used
  m.AddMessage("w", kMsgWarning);
  EXPECT_FALSE(m.HasErrors());
  EXPECT_TRUE(m.HasType(kMsgWarning));
  m.AddSourceMessage("bad token", "script.sql", kMsgError, 12, 5);
  // An object message keeps the object pointer and is compared by identity only.
  m.AddObjectMessage("odd", obj, kMsgWarning, 3, 4);
  EXPECT_TRUE(m.HasErrors());
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.Items(1).SourceName, "script.sql");
  EXPECT_EQ(m.Items(1).Line, 12);
  EXPECT_EQ(m.Items(1).Column, 5);
  EXPECT_EQ(m.Items(2).Obj, obj);

  TMsgManager copy;
  // Appending from a null manager adds nothing.
  copy.AppendFrom(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  copy.AppendFrom(&m);
  // Appending a manager to itself doubles its entries, 3 becoming 6, rather than looping over
  // entries as they are appended.
  copy.AppendFrom(&copy);
  EXPECT_EQ(copy.Count(), 6);
  m.Clear();
  // The copy's texts are unaffected by clearing the source manager.
  EXPECT_EQ(copy.Items(1).Text, "bad token") << "copies, not shared";
  EXPECT_FALSE(m.HasErrors());
}

TEST(ModelMsg, ErrorWithoutHandlerGoesToTheMessageBoxHookOnly) {
  std::vector<std::string> boxes;
  // The hook is process-wide; SetMessageBoxHook returns the one it replaces, and that one is
  // restored before any assertion can end the test.
  TMessageBoxHook previous = SetMessageBoxHook([&](const std::string& t) { boxes.push_back(t); });

  TCustomExtract e;
  e.DoErrorMessage("first");
  std::vector<std::string> handled;
  e.SetOnErrorMessage([&](void*, const std::string& t) { handled.push_back(t); });
  // Once a handler is set, the error reaches only the handler and not the box hook; before that,
  // only the hook received it.
  e.DoErrorMessage("second");

  SetMessageBoxHook(previous);
  EXPECT_EQ(boxes, std::vector<std::string>{"first"});
  EXPECT_EQ(handled, std::vector<std::string>{"second"});
  // Both errors are recorded in the extractor's message manager whichever path shows them.
  EXPECT_EQ(e.GetMsgManager()->Count(), 2) << "recorded either way";
  EXPECT_TRUE(e.GetMsgManager()->HasErrors());
}

TEST(ModelMsg, LogLinesAndDebugLines) {
  TCustomExtract e;
  e.DoLogNextLine("dropped");  // no handler: nothing happens
  std::vector<std::string> lines;
  e.SetOnLogNextLine([&](void* s, const std::string& t) {
    // The extractor passes itself as the sender to the log handler.
    EXPECT_EQ(s, &e);
    lines.push_back(t);
  });
  e.DoLogNextLine("kept");
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});

  // With DebugLineProc unset, DebugLine does nothing.
  DebugLine("nobody listens");
  std::string got;
  DebugLineProc = [&](const std::string& t) { got = t; };
  DebugLine("Clear: P1 for: P2");
  // DebugLineProc is global and the lambda captures a local, so it is cleared before got goes out
  // of scope.
  DebugLineProc = nullptr;
  EXPECT_EQ(got, "Clear: P1 for: P2");
}

// Each collection says its debug lines and boxes to its own events; one without them falls back
// to the process-wide procedure and hook, and never to another collection's events.
TEST(ModelMsg, ACollectionsOwnEventsTakeItsLinesAndBoxes) {
  std::vector<std::string> boxes, debug, ownBoxes, ownDebug;
  const TMessageBoxHook previous =
      SetMessageBoxHook([&](const std::string& t) { boxes.push_back(t); });
  // Receives debug lines only from collections with no OnDebugLine of their own; here that is
  // plain.
  DebugLineProc = [&](const std::string& t) { debug.push_back(t); };

  TObjs own, plain;
  own.OnMessageBox = [&](const std::string& t) { ownBoxes.push_back(t); };
  own.OnDebugLine = [&](const std::string& t) { ownDebug.push_back(t); };
  for (TObjs* objs : {&own, &plain}) {
    // An object of no kind the collection files: refused with a box.
    auto odd = std::make_unique<TDbObj>(objs);
    // A bare TDbObj has no kind the collection files, so AddObject refuses it, shows a box and,
    // asked with true, frees it and nulls the caller's pointer.
    EXPECT_EQ(objs->AddObject(odd, true), nullptr);
    EXPECT_EQ(odd, nullptr);
  }
  own.DoDebugLine("Clear: P1 for: P2");
  plain.DoDebugLine("Clear: Q1 for: Q2");

  DebugLineProc = nullptr;
  SetMessageBoxHook(previous);
  EXPECT_EQ(ownBoxes, std::vector<std::string>{"Unknown DbObject to add (TDbObj)"});
  // The process-wide hook received exactly one box, from plain; own's refusal went only to
  // own.OnMessageBox.
  EXPECT_EQ(boxes, std::vector<std::string>{"Unknown DbObject to add (TDbObj)"});
  EXPECT_EQ(ownDebug, std::vector<std::string>{"Clear: P1 for: P2"});
  EXPECT_EQ(debug, std::vector<std::string>{"Clear: Q1 for: Q2"});
}

}  // namespace
