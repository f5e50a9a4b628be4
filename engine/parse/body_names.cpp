// Name scopes of a body: FROM items and aliases, local variables, common table expressions and
// sub-routines, and the resolution of a column reference against them.

#include "engine/parse/body_reader.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "engine/kinds/trg_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"
#include "engine/parse/body_detail.h"

using namespace body_parse;

// Common table expression names live only in FCteNames and are not catalog objects. FindRelation
// uses this check to skip catalog lookup for such names.
bool TIbExParser::IsCte(const std::string& Name) const {
  return std::find(FCteNames.begin(), FCteNames.end(), Name) != FCteNames.end();
}

bool TIbExParser::IsRoutine(const std::string& Name) const {
  return std::find(FRoutines.begin(), FRoutines.end(), Name) != FRoutines.end();
}

void TIbExParser::LinkPackage(const std::string& Name) {
  LinkByName(CurrentObject, Name, {ObjKind::Package});
}

// Lookup order is table, then view, then procedure, so the first kind holding the name wins. A CTE
// name shadows any catalog object of the same name and gives null, as does a missing collection.
TDbObj* TIbExParser::FindRelation(const std::string& Name) const {
  if (Objs == nullptr || IsCte(Name)) return nullptr;
  if (TDbObj* o = Objs->FindTable(Name)) return o;
  if (TDbObj* o = Objs->FindView(Name)) return o;
  return Objs->FindProcedure(Name);
}

// Only a trigger has a relation here. Its stored Relation pointer is preferred; otherwise
// RelationName is looked up as a table, then as a view.
TDbObj* TIbExParser::TriggerRelation() const {
  auto* t = dynamic_cast<TTrgData*>(CurrentObject);
  if (t == nullptr) return nullptr;
  if (t->Relation != nullptr) return t->Relation;
  if (Objs == nullptr) return nullptr;
  if (TDbObj* o = Objs->FindTable(t->RelationName)) return o;
  return Objs->FindView(t->RelationName);
}

bool TIbExParser::IsLocal(const std::string& Name) const {
  return std::find(LocalNames.begin(), LocalNames.end(), Name) != LocalNames.end();
}

void TIbExParser::ResolveName(TDbObj* Obj, const std::string& Qualifier, const std::string& Name) {
  TSelectContext* c = Inner();
  // Outside a statement scope a plain name is a variable or a generator argument.
  if ((c == nullptr || (c->Ready && c->Tables.empty())) && Qualifier.empty() && Name != "*" &&
      !IsLocal(Name))
    LinkByName(Obj, Name, {ObjKind::Generator});
  // Only the generator link above applies when there is no statement scope or the name is empty.
  if (c == nullptr || Name.empty()) return;
  // The reference keeps the current RefLine/RefColumn so ResolvePending can link it at its own
  // position once the FROM list is complete.
  if (!c->Ready) {
    c->Pending.push_back({Qualifier, Name, RefLine, RefColumn});
    return;
  }
  if (c->Tables.empty()) return;
  // A name not found in any ready context is queued in the innermost context still reading its
  // FROM list. If every context is ready, the reference is dropped.
  if (ResolveReady(Obj, Qualifier, Name)) return;
  // A correlated reference to a statement whose FROM list is still being read.
  for (auto it = Contexts.rbegin(); it != Contexts.rend(); ++it)
    if (!(*it)->Ready) {
      (*it)->Pending.push_back({Qualifier, Name, RefLine, RefColumn});
      return;
    }
}

bool TIbExParser::ResolveReady(TDbObj* Obj, const std::string& Qualifier,
                               const std::string& Name) {
  // Scans from the innermost ready context outward, trying aliases before table names in each
  // context. For "FROM T1 A" and qualifier "A", Aliases[0] matches and Tables[0] "T1" is looked
  // up. found is true even when FindRelation gives null (a CTE), so the caller stops searching.
  auto qualified = [&]() -> std::pair<bool, TDbObj*> {
    for (auto it = Contexts.rbegin(); it != Contexts.rend(); ++it) {
      const TSelectContext& ctx = **it;
      if (!ctx.Ready) continue;
      for (size_t i = 0; i < ctx.Aliases.size(); ++i)
        if (!ctx.Aliases[i].empty() && ctx.Aliases[i] == Qualifier)
          return {true, FindRelation(ctx.Tables[i])};
      for (const std::string& t : ctx.Tables)
        if (t == Qualifier) return {true, FindRelation(t)};
    }
    return {false, nullptr};
  };

  if (!Qualifier.empty()) {
    auto [found, o] = qualified();
    // A qualified "*" links the whole relation with no column name.
    if (o) LinkDepend(Obj, o, Name == "*" ? std::string() : Name);
    return found;
  }
  // An unqualified column goes to the first table, in FROM order, of the innermost ready context
  // that has it. For procedures, both output and input parameters count as columns.
  if (Name != "*") {
    for (auto it = Contexts.rbegin(); it != Contexts.rend(); ++it) {
      if (!(*it)->Ready) continue;
      for (const std::string& t : (*it)->Tables) {
        TDbObj* o = FindRelation(t);
        if (o == nullptr) continue;
        bool has = false;
        if (o->Kind == ObjKind::Procedure) {
          // A selectable procedure yields its output parameters as columns.
          TColumnList* out = o->GetOutputParams();
          TColumnList* in = o->GetInputParams();
          has = (out && out->Find(Name)) || (in && in->Find(Name));
        } else {
          has = o->FindColumn(Name) != nullptr;
        }
        if (has) {
          LinkDepend(Obj, o, Name);
          return true;
        }
      }
    }
    return false;
  }
  // An unqualified "*" links every FROM item of the innermost context. Inner() is non-null here
  // because ResolveName returned earlier when there was no context.
  for (const std::string& t : Inner()->Tables) LinkDepend(Obj, FindRelation(t), "");
  return true;
}

void TIbExParser::ResolvePending(TSelectContext& Ctx) {
  std::vector<TPendingName> pending;
  // Swapping empties Ctx.Pending before resolving. Names that ResolveName queues again land in
  // another context and not in the vector being iterated.
  pending.swap(Ctx.Pending);
  // The caller's reference position is saved and restored. Each pending name is linked at the
  // position where it was written.
  const std::int32_t line = RefLine, column = RefColumn;
  for (const TPendingName& p : pending) {
    RefLine = p.Line;
    RefColumn = p.Column;
    ResolveName(CurrentObject, p.Qualifier, p.Name);
  }
  RefLine = line;
  RefColumn = column;
}

TSelectContext* TIbExParser::PushContext() {
  // Contexts are heap-owned, so the returned pointer stays valid when the vector grows.
  Contexts.push_back(std::make_unique<TSelectContext>());
  return Contexts.back().get();
}

void TIbExParser::PushTarget(const std::string& Table, const std::string& Alias) {
  TSelectContext* ctx = PushContext();
  ctx->Tables.push_back(Table);
  ctx->Aliases.push_back(Alias);
  // A target context is ready at once, so names inside it resolve immediately instead of waiting.
  ctx->Ready = true;
}

void TIbExParser::PopContext() {
  if (!Contexts.empty()) Contexts.pop_back();
}
