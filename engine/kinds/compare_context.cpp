/*
 * Implements the context's helpers: the ODS check that decides whether the target takes DDL only,
 * and the comment writers, which add nothing when no executor is set.
 */
#include "engine/kinds/compare_context.h"

#include <cstdint>

#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

bool TargetRefusesSystemTableUpdates(const TObjs* Target) {
  return Target != nullptr && Target->IBServerOptions.DatabaseOptions.Ods12OrLater();
}

bool TCompareContext::RefusesSystemTableUpdates() const {
  return TargetRefusesSystemTableUpdates(Target);
}

void TCompareContext::Comment(const std::string& Text) const {
  if (Exec) Exec->AddComment(Text);
}

void TCompareContext::NotDone(const std::string& Text, int ObjType, const std::string& ParentName,
                              const std::string& ObjName) const {
  if (!Exec) return;
  // Only a statement that AddComment returns is marked; on a null result the text stays an
  // ordinary comment.
  if (TStatement* s = Exec->AddComment(Text)) {
    s->NotDone = true;
    s->ObjType = static_cast<std::uint8_t>(ObjType);
    s->ParentName = ParentName;
    s->ObjName = ObjName;
  }
}
