/*
 * Builds the DDL for user collations and for character sets whose default collation is changed,
 * and turns the differences between a master and a target structure into script statements for
 * both. Both kinds sit in each structure's Collations list, and every compare loop tells them
 * apart with dynamic_cast. TColData entries go through CreateCollations and DropCollations, and
 * TCsData entries go through AlterCharSetDefaults. Entries are matched by their list name and
 * count as equal when their GetCreateSQL texts match. Each function writes its heading comment
 * once, before its first output, and a closing line break only when it added something.
 */
#include "engine/kinds/col_data.h"

#include <algorithm>

#include "engine/kinds/fld_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

TColData::TColData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Collation;
}

// Splits on ';', trims each item and keeps the nonblank items that are not COLL-VERSION, joined
// again by ';'. For example, " A=1; ;COLL-VERSION=x;B=2" gives "A=1;B=2". The loop runs while
// start <= size so that the text after the last ';' is read too; an empty Raw makes one pass and
// returns "".
std::string TColData::SpecificWithoutVersion(const std::string& Raw) {
  std::string specific;
  size_t start = 0;
  while (start <= Raw.size()) {
    const size_t end = std::min(Raw.find(';', start), Raw.size());
    std::string item = Raw.substr(start, end - start);
    item.erase(0, std::min(item.find_first_not_of(" \t\r\n"), item.size()));
    // On an all-blank item the line above already empties it; find_last_not_of then gives npos,
    // whose +1 wraps to 0, so this erase leaves it empty.
    item.erase(item.find_last_not_of(" \t\r\n") + 1);
    // rfind at position 0 tests only whether the item starts with the prefix.
    if (!item.empty() && item.rfind("COLL-VERSION=", 0) != 0)
      specific += (specific.empty() ? "" : ";") + item;
    start = end + 1;
  }
  return specific;
}

std::string TColData::GetCreateSQL() const {
  std::string sql = "CREATE COLLATION " + QuoteName(Name) + " FOR " + QuoteName(CharSetName);
  if (!BaseName.empty()) sql += " FROM EXTERNAL (" + QuoteString(BaseName) + ")";
  // The bits combine: Attributes 3 gives " PAD SPACE CASE INSENSITIVE".
  if (Attributes & 1) sql += " PAD SPACE";
  if (Attributes & 2) sql += " CASE INSENSITIVE";
  if (Attributes & 4) sql += " ACCENT INSENSITIVE";
  if (!Specific.empty()) sql += " " + QuoteString(Specific);
  return sql;
}

std::string TColData::GetDropSQL() const {
  return "DROP COLLATION " + QuoteName(Name);
}

TCsData::TCsData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Collation;
}

std::string TCsData::GetFullName() const {
  return "CHARACTER SET " + Name;
}

std::string TCsData::GetCreateSQL() const {
  return "ALTER CHARACTER SET " + QuoteName(Name) + " SET DEFAULT COLLATION " +
         QuoteName(DefaultCollation);
}

std::string TCsData::GetDropSQL() const {
  // Resets the default to the collation named like the set itself, which is the state of a set
  // with no TCsData entry.
  return "ALTER CHARACTER SET " + QuoteName(Name) + " SET DEFAULT COLLATION " + QuoteName(Name);
}

void AlterCharSetDefaults(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const auto heading = [&] {
    if (!any) Ctx.Comment("/* Character set default collation... */");
    any = true;
  };
  const bool described = Ctx.Has(coDescription);
  const TSortedObjList& list = Ctx.Master->Collations;
  for (int i = 0; i < list.Count(); ++i) {
    auto* c = dynamic_cast<TCsData*>(list.Objects(i));
    if (c == nullptr) continue;
    TDbObj* t = Ctx.Target->Collations.Find(list.Names(i));
    // A set listed only for its description keeps its own collation as the default.
    const bool same = t != nullptr ? t->GetCreateSQL() == c->GetCreateSQL()
                                   : c->DefaultCollation == c->Name;
    if (!same) {
      heading();
      Ctx.Exec->AddStatement(c->GetCreateSQL(), skStatement, "", "", saAlter, otCharSet,
                             c->Name);
    }
    // A master set with no target entry is compared against an empty description.
    if (described && c->Description != (t != nullptr ? t->Description : std::string())) {
      heading();
      Ctx.Exec->AddDescription(c);
    }
  }
  const TSortedObjList& target = Ctx.Target->Collations;
  // Target sets the master lacks are put back to their own collation, and their descriptions are
  // cleared.
  for (int i = 0; i < target.Count(); ++i) {
    auto* c = dynamic_cast<TCsData*>(target.Objects(i));
    if (c == nullptr || Ctx.Master->Collations.Contains(target.Names(i))) continue;
    if (c->DefaultCollation != c->Name) {
      heading();
      Ctx.Exec->AddStatement(c->GetDropSQL(), skStatement, "", "", saAlter, otCharSet, c->Name);
    }
    if (described && !c->Description.empty()) {
      heading();
      // The master has no object for this set, so a local one with the set's name, its own
      // collation as default and an empty Description goes to AddDescription.
      TCsData none(c->Objs);
      none.Name = c->Name;
      none.DefaultCollation = c->Name;
      Ctx.Exec->AddDescription(&none);
    }
  }
  if (any) Ctx.Comment("\r\n");
}

namespace {

// A column, domain or routine parameter of Objs declared with collation Name: the server
// refuses to drop the collation while one is.
bool CollationInUse(const TObjs& Objs, const std::string& Name) {
  auto uses = [&](TDbObj* o) {
    auto* f = dynamic_cast<TFldData*>(o);
    return f != nullptr && f->Collation == Name;
  };
  auto anyIn = [&](TColumnList* Items) {
    // A null column or parameter list counts as not using the collation.
    for (int i = 0; Items != nullptr && i < Items->Count(); ++i)
      if (uses(Items->Objects(i))) return true;
    return false;
  };
  for (int i = 0; i < Objs.Domains.Count(); ++i)
    if (uses(Objs.Domains.Objects(i))) return true;
  for (const TSortedObjList* list : {&Objs.Tables, &Objs.Views})
    for (int i = 0; i < list->Count(); ++i)
      if (TDbObj* o = list->Objects(i); o != nullptr && anyIn(o->GetColumns())) return true;
  for (const TSortedObjList* list : {&Objs.Procedures, &Objs.Functions})
    for (int i = 0; i < list->Count(); ++i)
      if (TDbObj* o = list->Objects(i);
          o != nullptr && (anyIn(o->GetInputParams()) || anyIn(o->GetOutputParams())))
        return true;
  return false;
}

}  // namespace

void CreateCollations(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Collations;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* c = list.Objects(i);
    if (dynamic_cast<TColData*>(c) == nullptr) continue;
    TDbObj* t = Ctx.Target->Collations.Find(list.Names(i));
    // A collation that is identical in the target needs no statement; a differing description is
    // handled by the second loop.
    if (t != nullptr && t->GetCreateSQL() == c->GetCreateSQL()) continue;
    if (!any) Ctx.Comment("/* Create collation... */");
    any = true;
    // The server refuses to drop a collation that is still in use, so the change is reported as
    // not done and nothing is dropped.
    if (t != nullptr && CollationInUse(*Ctx.Target, t->Name)) {
      Ctx.NotDone(c->MakeComment("Collation " + c->Name +
                                 " must be dropped and created again, with what is declared "
                                 "with it: not supported"),
                  otCollation, "", c->Name);
      continue;
    }
    // A collation cannot be altered, so the target's version is dropped before the master's is
    // created.
    if (t != nullptr)
      Ctx.Exec->AddStatement(t->GetDropSQL(), skStatement, "", "", saDrop, otCollation, t->Name);
    Ctx.Exec->AddStatement(c->GetCreateSQL(), skStatement, "", "", saCreate, otCollation, c->Name);
    if (Ctx.Has(coDescription) && !c->Description.empty()) Ctx.Exec->AddDescription(c);
  }
  // A collation kept as it is may still have another description.
  for (int i = 0; Ctx.Has(coDescription) && i < list.Count(); ++i) {
    TDbObj* c = list.Objects(i);
    TDbObj* t = Ctx.Target->Collations.Find(list.Names(i));
    if (dynamic_cast<TColData*>(c) == nullptr || t == nullptr ||
        t->GetCreateSQL() != c->GetCreateSQL() || t->Description == c->Description)
      continue;
    if (!any) Ctx.Comment("/* Create collation... */");
    any = true;
    Ctx.Exec->AddDescription(c);
  }
  if (any) Ctx.Comment("\r\n");
}

void DropCollations(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Collations;
  for (int i = 0; i < list.Count(); ++i) {
    TDbObj* c = list.Objects(i);
    // Only TColData entries are dropped here; TCsData entries are put back to their own default by
    // AlterCharSetDefaults.
    if (dynamic_cast<TColData*>(c) == nullptr || Ctx.Master->Collations.Contains(list.Names(i)))
      continue;
    if (!any) Ctx.Comment("/* Drop collation... */");
    any = true;
    Ctx.Exec->AddStatement(c->GetDropSQL(), skStatement, "", "", saDrop, otCollation, c->Name);
  }
  if (any) Ctx.Comment("\r\n");
}
