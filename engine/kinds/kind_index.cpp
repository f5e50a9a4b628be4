/*
 * Serves the lookups declared in kind_index.h from hash maps that exist only while at least one
 * TKindIndexScope is open on the calling thread. The depth counter and the map pointer are
 * thread_local, so each thread keeps its own indexes. indexesOf gives the CollectionIndexes of one
 * TObjs, made on first use, and part picks one ListIndex out of it. lookup either scans the list
 * when there is no index, or rebuilds the index whenever its list's Version or the dependency
 * Generation differs from the one it was built with, then copies out the matching vector. Each
 * public function supplies only the key extractor for one list entry.
 */
#include "engine/kinds/kind_index.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/kinds/idx_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"

namespace {

// One index over one kind list: key -> matching objects in list order.
template <class K, class V>
struct ListIndex {
  // Tells an index never built apart from one built over a list whose Version happens to equal the
  // zero default.
  bool Built = false;
  std::uint64_t Version = 0;     // of the list
  // Stays 0 for indexes that do not read dependency records, matching lookup's default argument.
  std::uint64_t Generation = 0;  // of the dependency records, for indexes over them
  std::unordered_map<K, std::vector<V>> Map;
};

struct CollectionIndexes {
  ListIndex<const TDbObj*, TTrgData*> TriggersByRelation;
  ListIndex<std::string, TDbObj*> TriggersByRelationName;
  ListIndex<std::string, TIdxData*> IndicesByTable;
  ListIndex<std::string, TDbObj*> ViewsByTable;
  ListIndex<std::string, TGntBase*> GrantsByObject;
};

// Number of open scopes on this thread; the map exists only while it is above zero.
thread_local int scopeDepth = 0;
// Keyed by collection pointer, so master and target each get their own indexes.
thread_local std::unordered_map<const TObjs*, CollectionIndexes>* indexes = nullptr;

// KeysOf(Obj, Emit) calls Emit(key, value) for each key under which Obj is found (the same
// value may come more than once, consecutively).
template <class K, class V, class KeysOf>
std::vector<V> lookup(ListIndex<K, V>* Index, const TSortedObjList& List, const K& Key,
                      KeysOf keysOf, std::uint64_t Generation = 0) {
  std::vector<V> out;
  // No scope: a plain scan. The back() check drops consecutive repeats, so a view with two
  // DependsOn records of table T emits (T, view) twice and is returned once.
  if (Index == nullptr) {
    for (int i = 0; i < List.Count(); ++i)
      keysOf(List.Objects(i), [&](const K& k, V v) {
        if (k == Key && (out.empty() || out.back() != v)) out.push_back(v);
      });
    return out;
  }
  // A mismatch in either number means the cached map may be stale, so the whole map is rebuilt,
  // never patched.
  if (!Index->Built || Index->Version != List.Version() || Index->Generation != Generation) {
    Index->Map.clear();
    for (int i = 0; i < List.Count(); ++i)
      keysOf(List.Objects(i), [&](const K& k, V v) {
        std::vector<V>& found = Index->Map[k];
        // Same repeat rule as the scan, so both paths give the same result.
        if (found.empty() || found.back() != v) found.push_back(v);
      });
    Index->Built = true;
    Index->Version = List.Version();
    Index->Generation = Generation;
  }
  auto it = Index->Map.find(Key);
  if (it != Index->Map.end()) out = it->second;
  return out;
}

CollectionIndexes* indexesOf(const TObjs* Objs) {
  // operator[] default-constructs the entry, so a new collection starts with every ListIndex
  // unbuilt.
  if (scopeDepth == 0 || indexes == nullptr) return nullptr;
  return &(*indexes)[Objs];
}

template <class K, class V>
ListIndex<K, V>* part(const TObjs* Objs, ListIndex<K, V> CollectionIndexes::*Member) {
  CollectionIndexes* all = indexesOf(Objs);
  return all != nullptr ? &(all->*Member) : nullptr;
}

}  // namespace

TKindIndexScope::TKindIndexScope() {
  // Post-increment: only the outermost constructor allocates.
  if (scopeDepth++ == 0) indexes = new std::unordered_map<const TObjs*, CollectionIndexes>();
}

TKindIndexScope::~TKindIndexScope() {
  // Only the outermost destructor frees; inner scopes share its map.
  if (--scopeDepth == 0) {
    delete indexes;
    indexes = nullptr;
  }
}

std::vector<TTrgData*> TriggersOfRelation(const TObjs* Objs, const TDbObj* Relation) {
  if (Objs == nullptr) return {};
  return lookup(part(Objs, &CollectionIndexes::TriggersByRelation), Objs->Triggers, Relation,
                [](TDbObj* o, auto emit) {
                  // Non-trigger entries are skipped; the key is the relation pointer, so matching
                  // is by identity, not by name.
                  if (auto* x = dynamic_cast<TTrgData*>(o)) emit(x->Relation, x);
                });
}

std::vector<TDbObj*> TriggersNamingRelation(const TObjs* Objs, const std::string& Name) {
  if (Objs == nullptr) return {};
  return lookup(part(Objs, &CollectionIndexes::TriggersByRelationName), Objs->Triggers, Name,
                [](TDbObj* o, auto emit) {
                  // Unlike TriggersOfRelation, every non-null entry emits, keyed by whatever
                  // relation name it reports.
                  if (o != nullptr) emit(o->GetRelationName(), o);
                });
}

std::vector<TIdxData*> IndicesOfTable(const TObjs* Objs, const std::string& Name) {
  if (Objs == nullptr) return {};
  return lookup(part(Objs, &CollectionIndexes::IndicesByTable), Objs->Indices, Name,
                [](TDbObj* o, auto emit) {
                  if (auto* x = dynamic_cast<TIdxData*>(o)) emit(x->TableName, x);
                });
}

std::vector<TDbObj*> ViewsNamingTable(const TObjs* Objs, const std::string& Name) {
  if (Objs == nullptr) return {};
  return lookup(
      part(Objs, &CollectionIndexes::ViewsByTable), Objs->Views, Name,
      [](TDbObj* o, auto emit) {
        if (o == nullptr) return;
        for (int i = 0; i < o->DependsOn.Count(); ++i) {
          const TDependObj* d = o->DependsOn[i];
          // Only table records emit; a view naming a table twice in a row is listed once.
          if (d != nullptr && d->Kind == ObjKind::Table) emit(d->Name, o);
        }
      },
      DependencyGeneration());
}

std::vector<TGntBase*> GrantsOnObject(const TObjs* Objs, const std::string& Name) {
  if (Objs == nullptr) return {};
  return lookup(part(Objs, &CollectionIndexes::GrantsByObject), Objs->Grants, Name,
                [](TDbObj* o, auto emit) {
                  if (auto* g = dynamic_cast<TGntBase*>(o)) emit(g->ObjectName, g);
                });
}
