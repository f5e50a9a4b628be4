/*
 * Plans package changes in phases over master and target, with flags on both sides (HeaderEmptied,
 * HeaderWaitsForViews, BodyDropped, HeaderMade, MakingHeader) carrying what an earlier phase did
 * to a later one. DropPackages drops packages the master lacks and empties the bodies of those
 * whose header, body or called routines change; ReleasePackageHeaderUse empties a target header
 * naming something about to be dropped. CreatePackages creates or alters headers, deferring those
 * that name a master view not yet made; CreatePackageBodies runs RestorePackageHeaders for
 * deferred and emptied headers and then creates every body marked dropped. TPkgData::DoCreate
 * makes a header early for a caller, and DescribePackageMembers emits member COMMENT ON
 * statements.
 */
#include "engine/kinds/pkg_data.h"

#include "engine/base/text.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/model/db_options.h"
#include "engine/model/descriptions.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

// The Kind test precedes the cast; null or another kind gives nullptr.
TPkgData* asPackage(TDbObj* o) {
  return o != nullptr && o->Kind == ObjKind::Package ? dynamic_cast<TPkgData*>(o) : nullptr;
}

// Both sides go through TrimBlanks, so only blanks it removes are ignored.
bool sameHeader(const TPkgData& A, const TPkgData& B) {
  return orbelo_text::TrimBlanks(A.HeaderSource) == orbelo_text::TrimBlanks(B.HeaderSource);
}

bool sameBody(const TPkgData& A, const TPkgData& B) {
  return orbelo_text::TrimBlanks(A.BodySQL) == orbelo_text::TrimBlanks(B.BodySQL);
}

// The body calls a procedure or function whose parameters change (or that goes): the server
// would keep the old call.
bool callsChangingRoutine(const TCompareContext& Ctx, const TPkgData& T) {
  // Only procedure-kind dependencies are checked; a routine the master lacks, or whose parameter
  // SQL differs, counts as changing.
  for (int i = 0; i < T.DependsOn.Count(); ++i) {
    auto* t = dynamic_cast<TPrcData*>(T.DependsOn[i]->Target);
    if (t == nullptr || t->Kind != ObjKind::Procedure) continue;
    auto* m = dynamic_cast<TPrcData*>(Ctx.Master->FindRoutine(*t, t->Name));
    if (m == nullptr || m->GetParamsSQL() != t->GetParamsSQL()) return true;
  }
  return false;
}

// Whether Name appears as an identifier of the header (comments and strings aside). A parameter
// of the same name counts too: emptying the header then costs statements, never correctness.
bool headerNames(const std::string& Header, const std::string& Name) {
  // Scans the header as SQL text: line and block comments are skipped, quoted text is read with
  // doubled quotes unescaped, and only double-quoted words or unquoted identifiers are compared.
  const size_t n = Header.size();
  auto identChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$';
  };
  size_t i = 0;
  while (i < n) {
    const char c = Header[i];
    if (c == '-' && i + 1 < n && Header[i + 1] == '-') {
      while (i < n && Header[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && Header[i + 1] == '*') {
      // An unterminated block comment ends the scan.
      const size_t e = Header.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
    } else if (c == '\'' || c == '"') {
      std::string word;
      ++i;
      while (i < n) {
        if (Header[i] == c) {
          if (i + 1 < n && Header[i + 1] == c) {
            word += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word += Header[i++];
      }
      // A quoted identifier must equal Name exactly, while single-quoted strings never match:
      // "a""b" reads as a"b.
      if (c == '"' && word == Name) return true;
    } else if (identChar(c) && !(c >= '0' && c <= '9')) {
      const size_t b = i;
      while (i < n && identChar(Header[i])) ++i;
      // An unquoted identifier is upper-cased before comparing, so foo matches Name FOO but not
      // Name foo.
      if (i - b == Name.size() && orbelo_text::UpperAscii(Header.substr(b, i - b)) == Name)
        return true;
    } else {
      ++i;
    }
  }
  return false;
}

// A master view the header names that is not there yet (new, or dropped to be made again):
// the header must wait for the views.
bool namesMissingView(const TCompareContext& Ctx, const std::string& Header) {
  // Only views not existing yet count; a view the script already made does not hold the header
  // back.
  const TSortedObjList& views = Ctx.Master->Views;
  for (int i = 0; i < views.Count(); ++i) {
    const TDbObj* v = views.Objects(i);
    if (v != nullptr && !v->GetExists() && headerNames(Header, v->Name)) return true;
  }
  return false;
}

// The empty header takes every routine of the package with it, which the server refuses while a
// computed column, a check or an expression index calls one: these, the target's and those the
// script made, go first and come back once the header (the index: the body) is there again. An
// index a plan names stays.
void dropExpressionCallers(TPkgData& T) {
  // The master package's users are visited too, since callers the script made are linked on the
  // master side.
  TObjs* master = T.Objs != nullptr ? T.Objs->MasterObjs() : nullptr;
  TDbObj* m = master != nullptr ? master->Packages.Find(T.Name) : nullptr;
  TCustomSQLExec* exec = T.GetSQLExec();
  for (TDbObj* p : {static_cast<TDbObj*>(&T), m}) {
    for (int i = 0; p != nullptr && i < p->UsedBy.Count(); ++i) {
      TDbObj* c = p->UsedBy[i]->Target;
      // Callers already gone are skipped, so none is dropped twice.
      if (c == nullptr || !c->GetExists()) continue;
      const bool column = c->Kind == ObjKind::Field && c->IsComputed();
      const bool check = ObjKind::IsConstraint(c->Kind) && c->GetConstraintType() == CtrType::Check;
      // An index with UsedBy entries is kept.
      const bool index = c->Kind == ObjKind::Index && c->UsedBy.Count() == 0;
      if (!column && !check && !index) continue;
      if (exec != nullptr)
        exec->AddComment(T.MakeComment(
            "Drop " +
            (column ? c->GetRelationName() + "(" + c->Name + ")" : c->GetStatementName()) +
            " before emptying the header of " + T.Name));
      c->DoDrop();
    }
  }
}

// Without an executor nothing is emitted.
void addPackageStatement(const TCompareContext& Ctx, const std::string& Text, std::uint8_t Action,
                         const std::string& Name) {
  if (Ctx.Exec != nullptr)
    Ctx.Exec->AddStatement(Text, skProcedure, "", "", Action, otPackage, Name);
}

}  // namespace

TPkgData::TPkgData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Package;
}

std::string TPkgData::GetCreateSQL() const {
  return "CREATE PACKAGE " + QuoteName(Name) + " AS\r\n" + orbelo_text::TrimBlanks(HeaderSource);
}

std::string TPkgData::GetCreateSQL2() const {
  // No body gives an empty string.
  if (!HasBody()) return {};
  return "CREATE PACKAGE BODY " + QuoteName(Name) + " AS\r\n" + orbelo_text::TrimBlanks(BodySQL);
}

std::string TPkgData::GetAlterSQL() const {
  return "ALTER PACKAGE " + QuoteName(Name) + " AS\r\n" + orbelo_text::TrimBlanks(HeaderSource);
}

std::string TPkgData::GetDropSQL() const {
  return "DROP PACKAGE " + QuoteName(Name);
}

void TPkgData::EmptyBody(bool Emit) {
  // Idempotent: returns when the package is missing, has no body, or its body is already marked
  // dropped.
  if (!GetExists() || !HasBody() || BodyDropped) return;
  BodyDropped = true;
  // A dropped body needs nothing.
  for (int i = 0; i < DependsOn.Count(); ++i) DependsOn[i]->Pending = false;
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  // The master counterpart is marked too, so CreatePackageBodies creates the body again.
  if (master != nullptr && master != Objs)
    if (TPkgData* m = asPackage(master->Packages.Find(Name)); m != nullptr && m->HasBody())
      m->BodyDropped = true;
  // With Emit false the state changes but no statement is written.
  if (Emit)
    AddStatement("DROP PACKAGE BODY " + QuoteName(Name), skStatement, "", "", saDrop, otPackage,
                 Name);
}

void TPkgData::DoCreate() {
  TObjs* master = Objs != nullptr ? Objs->MasterObjs() : nullptr;
  TObjs* target = Objs != nullptr ? Objs->TargetObjs() : nullptr;
  // Runs only for a master package with a target side; MakingHeader blocks reentry while the views
  // below are made.
  if (master == nullptr || master != Objs || target == nullptr || MakingHeader) return;
  TPkgData* t = asPackage(target->Packages.Find(Name));
  const bool create = t == nullptr || !t->GetExists();
  // A create stops when the master is already made; an alter stops when the target header is
  // intact and the same.
  if (create ? GetExists() : !t->HeaderEmptied && sameHeader(*this, *t)) return;
  TCustomSQLExec* exec = GetSQLExec();
  MakingHeader = true;
  // Views the header names are made first, since the header cannot be compiled without them.
  for (int i = 0; i < master->Views.Count(); ++i) {
    TDbObj* v = master->Views.Objects(i);
    if (v == nullptr || v->GetExists() || !headerNames(HeaderSource, v->Name)) continue;
    if (exec != nullptr)
      exec->AddComment(MakeComment("Create view: " + v->Name + " for package: " + Name));
    v->DoCreate();
  }
  MakingHeader = false;
  if (exec != nullptr) exec->AddComment(MakeComment("Create or alter package: " + Name));
  AddStatement(create ? GetCreateSQL() : GetAlterSQL(), skProcedure, "", "",
               create ? saCreate : saAlter, otPackage, Name);
  HeaderMade = true;
  HeaderWaitsForViews = false;
  // A new or altered header leaves the body to be made again in the bodies phase.
  if (HasBody()) BodyDropped = true;
  if (create) {
    SetExists(true);
    if (exec != nullptr && GetCompareObjects().Contains(coDescription) && !Description.empty())
      exec->AddDescription(this);
  } else {
    // The target now mirrors the master header, so later comparisons treat it as unchanged.
    t->HeaderEmptied = false;
    t->HeaderWaitsForViews = false;
    t->HeaderSource = HeaderSource;
  }
}

void DropPackages(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Target->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* t = asPackage(list.Objects(i));
    if (t == nullptr || !t->GetExists()) continue;
    TPkgData* m = asPackage(Ctx.Master->Packages.Find(list.Names(i)));
    // A header change or a master without the package forces body handling as well.
    const bool header = m == nullptr || !sameHeader(*m, *t);
    const bool body = header || !sameBody(*m, *t) || callsChangingRoutine(Ctx, *t);
    if (!body) continue;
    if (!any) Ctx.Comment(t->MakeComment("Drop package (or its body)..."));
    any = true;
    if (m == nullptr) {
      t->DoDrop();
      continue;
    }
    // What calls a changing header is emptied or dropped now and comes back later.
    if (header) t->DropDependents();
    t->EmptyBody(true);
    // Marks the master even when EmptyBody returned early, so the bodies phase still emits it.
    if (m->HasBody()) m->BodyDropped = true;
  }
  if (any) Ctx.Comment("\r\n");
}

void ReleasePackageHeaderUse(TDbObj& Used) {
  TObjs* target = Used.Objs != nullptr ? Used.Objs->TargetObjs() : nullptr;
  // Only objects of the target collection are looked for in headers.
  if (target == nullptr || target != Used.Objs) return;
  const bool column = Used.Kind == ObjKind::Field;
  // For a column the header is searched for its relation's name.
  const std::string name = column ? Used.GetRelationName() : Used.Name;
  if (name.empty()) return;
  // Dropping a view or a view column makes the emptied header wait for the views before it comes
  // back.
  const bool view = Used.Kind == ObjKind::View || (column && target->FindView(name) != nullptr);
  const TSortedObjList& list = target->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* t = asPackage(list.Objects(i));
    // Already emptied headers are skipped; with the mark set below, this stops the recursion the
    // drops can cause.
    if (t == nullptr || !t->GetExists() || t->HeaderEmptied) continue;
    if (!headerNames(t->HeaderSource, name)) continue;
    // Marked first: what goes below may lead back here.
    t->HeaderEmptied = true;
    t->HeaderWaitsForViews = view;
    if (TCustomSQLExec* exec = t->GetSQLExec())
      exec->AddComment(t->MakeComment("Empty header of " + t->Name + " before dropping " +
                                      (column ? name + "." : std::string()) + Used.Name));
    // A view on its way out: dropping a computed column of a table it names must not drop it
    // before the header lets go of it.
    if (Used.Kind == ObjKind::View)
      for (int k = 0; k < Used.DependsOn.Count(); ++k)
        if (Used.DependsOn[k]->Kind == ObjKind::Table) Used.DependsOn[k]->Pending = false;
    dropExpressionCallers(*t);
    t->DropDependents();
    t->EmptyBody(true);
    // The header is replaced by an empty one, releasing what it named.
    t->AddStatement("ALTER PACKAGE " + t->QuoteName(t->Name) + " AS\r\nBEGIN\r\nEND", skProcedure,
                    "", "", saAlter, otPackage, t->Name);
  }
}

void CreatePackages(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* m = asPackage(list.Objects(i));
    if (m == nullptr) continue;
    TPkgData* t = asPackage(Ctx.Target->Packages.Find(list.Names(i)));
    const bool create = t == nullptr || !t->GetExists();
    // Made already for a caller made before this phase.
    if (create && m->GetExists()) continue;
    // An emptied header waiting for views is left to RestorePackageHeaders.
    if (!create && t->HeaderEmptied && t->HeaderWaitsForViews) continue;
    if (create || t->HeaderEmptied || !sameHeader(*m, *t)) {
      // Deferred: the header waits for the views and its body for the bodies phase.
      if (namesMissingView(Ctx, m->HeaderSource)) {
        m->HeaderWaitsForViews = true;
        if (m->HasBody()) m->BodyDropped = true;
        continue;
      }
      if (!any) Ctx.Comment(m->MakeComment("Create or alter package..."));
      any = true;
      addPackageStatement(Ctx, create ? m->GetCreateSQL() : m->GetAlterSQL(),
                          create ? saCreate : saAlter, m->Name);
      m->HeaderMade = true;
      if (create) m->SetExists(true);
      if (!create) {
        t->HeaderEmptied = false;
        t->HeaderSource = m->HeaderSource;
      }
      if (m->HasBody()) m->BodyDropped = true;
    }
    // A new package compares with an empty description, so an empty master description emits
    // nothing.
    if (Ctx.Has(coDescription) &&
        m->Description != (t != nullptr && !create ? t->Description : std::string()))
      Ctx.Exec->AddDescription(m);
  }
  if (any) Ctx.Comment("\r\n");
}

void RestorePackageHeaders(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  // Headers that name a view, created or changed once the views are there.
  const TSortedObjList& masters = Ctx.Master->Packages;
  // Deferred headers come first, now that the views exist.
  for (int i = 0; i < masters.Count(); ++i) {
    TPkgData* m = asPackage(masters.Objects(i));
    if (m == nullptr || !m->HeaderWaitsForViews) continue;
    m->HeaderWaitsForViews = false;
    TPkgData* t = asPackage(Ctx.Target->Packages.Find(masters.Names(i)));
    const bool create = t == nullptr || !t->GetExists();
    Ctx.Comment(m->MakeComment("Create or alter package (after the views)..."));
    addPackageStatement(Ctx, create ? m->GetCreateSQL() : m->GetAlterSQL(),
                        create ? saCreate : saAlter, m->Name);
    m->HeaderMade = true;
    if (create) m->SetExists(true);
    if (t != nullptr && !create) {
      t->HeaderEmptied = false;
      t->HeaderWaitsForViews = false;
      t->HeaderSource = m->HeaderSource;
    }
    if (Ctx.Has(coDescription) &&
        m->Description != (t != nullptr && !create ? t->Description : std::string()))
      Ctx.Exec->AddDescription(m);
  }
  // Target headers emptied and not restored get the master header back; those the master lacks are
  // skipped.
  const TSortedObjList& list = Ctx.Target->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* t = asPackage(list.Objects(i));
    if (t == nullptr || !t->GetExists() || !t->HeaderEmptied) continue;
    TPkgData* m = asPackage(Ctx.Master->Packages.Find(list.Names(i)));
    if (m == nullptr) continue;
    Ctx.Comment(m->MakeComment("Alter package (header back)..."));
    addPackageStatement(Ctx, m->GetAlterSQL(), saAlter, m->Name);
    m->HeaderMade = true;
    t->HeaderEmptied = false;
    t->HeaderSource = m->HeaderSource;
    t->HeaderWaitsForViews = false;
  }
}

void DescribePackageMembers(const TCompareContext& Ctx) {
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  if (!Ctx.Has(coDescription)) return;
  bool any = false;
  // An empty text gives NULL, which clears the description; the literal uses the server's text
  // charset, or NONE without options.
  const auto comment = [&](const TPkgData& M, const std::string& Key, const std::string& Text) {
    if (!any) Ctx.Comment(M.MakeComment("Describe packaged routines..."));
    any = true;
    const TIBServerOptions* so = M.GetIBServerOptions();
    const std::string literal =
        Text.empty() ? std::string("NULL")
                     : DescriptionLiteral(Text, so != nullptr ? so->GetTextCharSet() : "NONE");
    Ctx.Exec->AddStatement("COMMENT ON " + Key + " IS\r\n" + literal, skStatement, "", "", saAlter,
                           otPackage, M.Name);
  };
  const TSortedObjList& list = Ctx.Master->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* m = asPackage(list.Objects(i));
    if (m == nullptr) continue;
    TPkgData* t = asPackage(Ctx.Target->Packages.Find(list.Names(i)));
    // A header the script made keeps no description of the target's for certain.
    const TPkgData* kept = t != nullptr && !m->HeaderMade ? t : nullptr;
    if (kept == nullptr) {
      for (const auto& [key, text] : m->MemberDescriptions) comment(*m, key, text);
      continue;
    }
    for (const auto& [key, text] : m->MemberDescriptions)
      if (const auto old = kept->MemberDescriptions.find(key);
          old == kept->MemberDescriptions.end() || old->second != text)
        comment(*m, key, text);
    // Keys only on the target side are cleared with NULL.
    for (const auto& [key, text] : kept->MemberDescriptions)
      if (m->MemberDescriptions.count(key) == 0) comment(*m, key, "");
  }
  if (any) Ctx.Comment("\r\n");
}

void CreatePackageBodies(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  // Headers come back first so the bodies are created against them.
  RestorePackageHeaders(Ctx);
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Packages;
  for (int i = 0; i < list.Count(); ++i) {
    TPkgData* m = asPackage(list.Objects(i));
    if (m == nullptr || !m->HasBody()) continue;
    TPkgData* t = asPackage(Ctx.Target->Packages.Find(list.Names(i)));
    // Skipped only when neither side is marked dropped and the target already has a body.
    if (!m->BodyDropped && t != nullptr && t->HasBody() && !t->BodyDropped) continue;
    if (!any) Ctx.Comment(m->MakeComment("Create package body..."));
    any = true;
    addPackageStatement(Ctx, m->GetCreateSQL2(), saCreate, m->Name);
    // Clearing both flags keeps a later pass from emitting the body again.
    m->BodyDropped = false;
    if (t != nullptr) t->BodyDropped = false;
  }
  if (any) Ctx.Comment("\r\n");
}
