/*
 * Applies a TUpgradeFilter's include and exclude name patterns to both catalogs before they are
 * compared. Remove walks each kind's list and asks Decider whether an object is left out. It
 * extracts each left-out object with its parts, and indexes, constraints and triggers follow a
 * left-out table or view. Grants naming a removed object go too, or all grants under SkipGrants.
 * Pointers from kept objects to removed ones are then cleared. UpgradeApplyFilter runs this on
 * master and target, then reports kept objects that depend on a left-out object whose definition
 * differs between the sides.
 */
#include "engine/upgrade/upgrade_filter.h"

#include <cctype>
#include <memory>
#include <set>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/db_obj.h"
#include "engine/model/objs.h"

namespace {

char Up(char C) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
}

// SQL LIKE: % any run, _ one character, \ takes the next one as it is.
bool LikeMatch(const std::string& P, size_t pi, const std::string& N, size_t ni) {
  // Matching is case-insensitive. A % tries every remaining suffix, so "A%C" on "ABBC" tries
  // "BBC", "BC" and then "C", which matches. A backslash at the end of the pattern is matched as a
  // literal character.
  while (pi < P.size()) {
    const char c = P[pi];
    if (c == '%') {
      for (size_t k = ni; k <= N.size(); ++k)
        if (LikeMatch(P, pi + 1, N, k)) return true;
      return false;
    }
    if (ni >= N.size()) return false;
    if (c == '\\' && pi + 1 < P.size()) {
      if (Up(P[pi + 1]) != Up(N[ni])) return false;
      pi += 2;
    } else if (c == '_' || Up(c) == Up(N[ni])) {
      ++pi;
    } else {
      return false;
    }
    ++ni;
  }
  return ni == N.size();
}

bool GlobMatch(const std::string& P, size_t pi, const std::string& N, size_t ni) {
  while (pi < P.size()) {
    const char c = P[pi];
    if (c == '*') {
      for (size_t k = ni; k <= N.size(); ++k)
        if (GlobMatch(P, pi + 1, N, k)) return true;
      return false;
    }
    if (ni >= N.size()) return false;
    if (c != '?' && Up(c) != Up(N[ni])) return false;
    ++pi;
    ++ni;
  }
  return ni == N.size();
}

struct KindList {
  const char* Word;
  TSortedObjList TCustomObjs::*List;
};

// The kinds a pattern may name, with the list each is filed in.
const KindList kKinds[] = {
    {"table", &TCustomObjs::Tables},         {"view", &TCustomObjs::Views},
    {"procedure", &TCustomObjs::Procedures}, {"function", &TCustomObjs::Functions},
    {"function", &TCustomObjs::ExtFunctions}, {"trigger", &TCustomObjs::Triggers},
    {"domain", &TCustomObjs::Domains},       {"generator", &TCustomObjs::Generators},
    {"exception", &TCustomObjs::Exceptions}, {"index", &TCustomObjs::Indices},
    {"role", &TCustomObjs::Roles},           {"package", &TCustomObjs::Packages},
    {"constraint", &TCustomObjs::Constraints}, {"collation", &TCustomObjs::Collations},
};

// Kinds that --include restricts when a pattern names no kind: the objects a DBA names. What
// hangs on a table follows it; domains, roles and collations are shared by everything.
bool IncludeRestricts(const std::string& Kind) {
  // Indexes, constraints, domains, roles and collations are absent here, so a kindless include
  // never leaves them out.
  return Kind == "table" || Kind == "view" || Kind == "procedure" || Kind == "function" ||
         Kind == "trigger" || Kind == "generator" || Kind == "exception" || Kind == "package";
}

// Splits "kind:PATTERN"; Kind empty when the pattern names none.
void SplitPattern(const std::string& Text, std::string& Kind, std::string& Pattern) {
  // Only a known kind word before the first colon counts, with sequence read as generator.
  // Otherwise the whole text, colon included, stays the pattern: "foo:BAR" has no kind.
  const auto colon = Text.find(':');
  Kind.clear();
  Pattern = Text;
  if (colon == std::string::npos) return;
  std::string k = Text.substr(0, colon);
  for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (k == "sequence") k = "generator";
  for (const auto& kl : kKinds)
    if (k == kl.Word) {
      Kind = k;
      Pattern = Text.substr(colon + 1);
      return;
    }
}

bool AnyMatches(const std::vector<std::string>& Patterns, const std::string& Kind,
                const std::string& Name, bool KindlessCounts) {
  for (const auto& text : Patterns) {
    std::string k, p;
    SplitPattern(text, k, p);
    if (k.empty() ? !KindlessCounts : k != Kind) continue;
    if (UpgradeNameMatches(p, Name)) return true;
  }
  return false;
}

bool NamesKind(const std::vector<std::string>& Patterns, const std::string& Kind) {
  for (const auto& text : Patterns) {
    std::string k, p;
    SplitPattern(text, k, p);
    if (k == Kind) return true;
  }
  return false;
}

// The relation an index, constraint or trigger hangs on; empty for other kinds.
std::string RelationOf(TDbObj* O) {
  if (auto* i = dynamic_cast<TIdxData*>(O)) return i->TableName;
  if (auto* c = dynamic_cast<TCtrData*>(O)) return c->TableName;
  if (auto* t = dynamic_cast<TTrgData*>(O)) return t->RelationName;
  return {};
}

// Fn sees the object and then every column and parameter it lists, so whatever is done to an
// object reaches its parts.
template <class F>
void ForEachPart(TDbObj* O, F Fn) {
  Fn(O);
  for (TColumnList* l : {O->GetColumns(), O->GetInputParams(), O->GetOutputParams()})
    if (l != nullptr)
      for (int i = 0; i < l->Count(); ++i)
        if (TDbObj* p = l->Objects(i)) Fn(p);
}

template <class F>
void ForEachObject(TObjs& Objs, F Fn) {
  for (const auto& kl : kKinds) {
    TSortedObjList& list = Objs.*kl.List;
    for (int i = 0; i < list.Count(); ++i)
      if (TDbObj* o = list.Objects(i)) ForEachPart(o, Fn);
  }
  for (int i = 0; i < Objs.Grants.Count(); ++i)
    if (TDbObj* o = Objs.Grants.Objects(i)) Fn(o);
}

// Names holds both the bare and the "kind NAME" form of each removed object, while Pointers holds
// every removed object and part. Objects owns the extracted objects until the Removed is
// destroyed.
struct Removed {
  std::vector<std::unique_ptr<TDbObj>> Objects;
  std::set<std::string> Names;  // "table T" and "T"
  std::set<TDbObj*> Pointers;
};

class Decider {
 public:
  explicit Decider(const TUpgradeFilter& F) : FFilter(F) {}

  // Exclude always wins. A kind is restricted when it is a DBA-named kind or some include names
  // it. Example with Include {"T%", "index:IX_%"}: table TAX stays and ORDERS goes; index IX_A
  // stays and PK_1 goes; domain D stays, since nothing restricts domains.
  bool LeftOut(const std::string& Kind, const std::string& Name) const {
    if (AnyMatches(FFilter.Exclude, Kind, Name, true)) return true;
    if (FFilter.Include.empty()) return false;
    const bool restricted = IncludeRestricts(Kind) || NamesKind(FFilter.Include, Kind);
    if (!restricted) return false;
    // A kindless include counts for a kind only when no include names that kind.
    const bool kindless = !NamesKind(FFilter.Include, Kind) && IncludeRestricts(Kind);
    return !AnyMatches(FFilter.Include, Kind, Name, kindless);
  }

 private:
  const TUpgradeFilter& FFilter;
};

void Remove(const TUpgradeFilter& F, TObjs& Objs, Removed& Out) {
  const Decider d(F);
  std::set<std::string> relations;  // tables and views left out, by name
  for (const auto& kl : kKinds) {
    TSortedObjList& list = Objs.*kl.List;
    const std::string kind = kl.Word;
    // The walk goes backwards so that Extract and Delete never shift entries not yet visited. An
    // empty slot is judged by its listed name alone and is deleted, not extracted.
    for (int i = list.Count() - 1; i >= 0; --i) {
      TDbObj* o = list.Objects(i);
      if (o == nullptr) {
        if (d.LeftOut(kind, list.Names(i))) list.Delete(i);
        continue;
      }
      bool out = d.LeftOut(kind, o->Name);
      if (!out && (kind == "index" || kind == "constraint" || kind == "trigger")) {
        // What hangs on a relation follows it.
        out = relations.count(RelationOf(o)) > 0;
      }
      if (!out) continue;
      if (kind == "table" || kind == "view") relations.insert(o->Name);
      Out.Names.insert(o->Name);
      Out.Names.insert(kind + " " + o->Name);
      ForEachPart(o, [&](TDbObj* p) { Out.Pointers.insert(p); });
      Out.Objects.push_back(list.Extract(i));
    }
  }
  // A second look: indexes, constraints and triggers of a relation the first pass took later.
  for (TSortedObjList* list : {&Objs.Indices, &Objs.Constraints, &Objs.Triggers})
    for (int i = list->Count() - 1; i >= 0; --i)
      if (TDbObj* o = list->Objects(i); o && relations.count(RelationOf(o)) > 0) {
        Out.Names.insert(o->Name);
        ForEachPart(o, [&](TDbObj* p) { Out.Pointers.insert(p); });
        Out.Objects.push_back(list->Extract(i));
      }
  // Grants are matched on bare names in ObjectName and Grantee. An entry that is not a TGntBase
  // goes only under SkipGrants.
  for (int i = Objs.Grants.Count() - 1; i >= 0; --i) {
    auto* g = dynamic_cast<TGntBase*>(Objs.Grants.Objects(i));
    const bool out = F.SkipGrants || (g != nullptr && Out.Names.count(g->ObjectName) > 0) ||
                     (g != nullptr && Out.Names.count(g->Grantee) > 0);
    if (!out) continue;
    if (g != nullptr) Out.Pointers.insert(g);
    Out.Objects.push_back(Objs.Grants.Extract(i));
  }
  // Nothing kept may point at what goes.
  ForEachObject(Objs, [&](TDbObj* o) {
    // Dependency links stay in their lists with a null Target, and a trigger's Relation is nulled,
    // so no kept object points into the extracted objects.
    for (TDependList* l : {&o->UsedBy, &o->DependsOn})
      for (int i = 0; i < l->Count(); ++i)
        if (TDependObj* dep = l->Objects(i); dep && Out.Pointers.count(dep->Target) > 0)
          dep->Target = nullptr;
    if (auto* t = dynamic_cast<TTrgData*>(o); t && Out.Pointers.count(t->Relation) > 0)
      t->Relation = nullptr;
  });
  // This runs after removal, so only kept objects and the database description are cleared.
  if (F.SkipDescriptions) {
    Objs.DatabaseDescription.clear();
    ForEachObject(Objs, [](TDbObj* o) { o->Description = TSparseText(); });
  }
}

TDbObj* FindByName(const Removed& R, const std::string& Name) {
  for (const auto& o : R.Objects)
    if (o && o->Name == Name) return o.get();
  return nullptr;
}

}  // namespace

// A single % anywhere switches the whole pattern to LIKE. In "A_%" the _ stands for one character,
// while in the glob "A_*" it is literal.
bool UpgradeNameMatches(const std::string& Pattern, const std::string& Name) {
  if (Pattern.find('%') != std::string::npos) return LikeMatch(Pattern, 0, Name, 0);
  return GlobMatch(Pattern, 0, Name, 0);
}

// Returns a message for the first pattern with an empty name, exclusions first: "table:" fails,
// while "x:" keeps its colon as the name.
std::string TUpgradeFilter::Check() const {
  for (const auto* list : {&Exclude, &Include})
    for (const auto& text : *list) {
      std::string k, p;
      SplitPattern(text, k, p);
      if (p.empty()) return "an empty name pattern was given ('" + text + "')";
    }
  return {};
}

void UpgradeApplyFilter(const TUpgradeFilter& Filter, TObjs& Master, TObjs& Target,
                        std::vector<std::string>& Refused) {
  if (Filter.Empty()) return;
  Removed m, t;
  Remove(Filter, Master, m);
  Remove(Filter, Target, t);
  // A kept object that needs a left-out one which differs: the upgrade cannot make it.
  std::set<std::string> said;
  // Both sides are scanned, and said drops repeated lines, so a dependency found on both sides is
  // reported once.
  for (TObjs* side : {&Master, &Target}) {
    ForEachObject(*side, [&](TDbObj* o) {
      for (int i = 0; i < o->DependsOn.Count(); ++i) {
        const std::string& name = o->DependsOn.Names(i);
        TDbObj* a = FindByName(m, name);
        TDbObj* b = FindByName(t, name);
        if (a == nullptr && b == nullptr) continue;
        // An object left out on only one side counts as differing. When it is left out on both,
        // the CREATE texts decide.
        const bool differs = a == nullptr || b == nullptr || a->GetCreateSQL() != b->GetCreateSQL();
        if (!differs) continue;
        const std::string line = o->Name + " depends on " + name +
                                 ", which is left out but differs between master and target";
        if (said.insert(line).second) Refused.push_back(line);
      }
    });
  }
}
