// Owning lists of metadata objects keyed by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDbObj;

// Key comparison under a collection's case rule (byte order; ASCII case folding when
// case-insensitive).
int CompareKeys(const std::string& A, const std::string& B, bool CaseSensitive);
// CompareKeys(A, B) == 0; keys of different lengths are told apart without a comparison.
inline bool SameKey(const std::string& A, const std::string& B, bool CaseSensitive) {
  if (A.size() != B.size()) return false;
  if (CaseSensitive) return A.compare(B) == 0;
  return CompareKeys(A, B, false) == 0;
}

// Insertion-ordered owning list with linear search by name: columns, parameters, dependency
// records. Entries may hold no object. Every schema object has two of them, mostly empty: the
// entries live apart and are allocated with the first one.
template <class T>
class TNamedList {
 public:
  explicit TNamedList(bool CaseSensitive = true) : FCaseSensitive(CaseSensitive) {}
  TNamedList(const TNamedList&) = delete;
  TNamedList& operator=(const TNamedList&) = delete;

  int Count() const { return FItems ? static_cast<int>(FItems->size()) : 0; }
  bool Empty() const { return Count() == 0; }
  const std::string& Names(int Index) const { return Items().at(size_t(Index)).first; }
  T* Objects(int Index) const { return Items().at(size_t(Index)).second.get(); }
  T* operator[](int Index) const { return Objects(Index); }

  // -1 when absent.
  int IndexOf(const std::string& Name) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
      if (SameKey((*FItems)[size_t(i)].first, Name, FCaseSensitive)) return i;
    return -1;
  }
  T* Find(const std::string& Name) const {
    int i = IndexOf(Name);
    return i < 0 ? nullptr : Objects(i);
  }
  // Appends (duplicates allowed) and returns the object now owned by the list.
  T* Add(const std::string& Name, std::unique_ptr<T> Obj) {
    T* raw = Obj.get();
    Edit().emplace_back(Name, std::move(Obj));
    return raw;
  }
  T* Insert(int Index, const std::string& Name, std::unique_ptr<T> Obj) {
    T* raw = Obj.get();
    auto& items = Edit();
    items.emplace(items.begin() + Index, Name, std::move(Obj));
    return raw;
  }
  // Removes the entry and hands its object back to the caller.
  std::unique_ptr<T> Extract(int Index) {
    auto& items = Edit();
    auto obj = std::move(items.at(size_t(Index)).second);
    items.erase(items.begin() + Index);
    return obj;
  }
  void Delete(int Index) { Extract(Index); }
  void Move(int From, int To) {
    auto& items = Edit();
    auto item = std::move(items.at(size_t(From)));
    items.erase(items.begin() + From);
    items.insert(items.begin() + To, std::move(item));
  }
  void Rename(int Index, const std::string& Name) { Edit().at(size_t(Index)).first = Name; }
  // Removes the entries whose object satisfies Pred, keeping the order of the others, and
  // frees their objects once the list is consistent again.
  template <class Pred>
  void RemoveIf(Pred P) {
    if (!FItems) return;
    auto& items = *FItems;
    std::vector<std::unique_ptr<T>> gone;
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].second && P(items[i].second.get())) {
        gone.push_back(std::move(items[i].second));
        continue;
      }
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
  }
  // Frees the objects in list order.
  void Clear() {
    auto items = std::move(FItems);
    FItems.reset();
    if (!items) return;
    for (auto& item : *items) item.second.reset();
  }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }

 private:
  using Items_t = std::vector<std::pair<std::string, std::unique_ptr<T>>>;
  const Items_t& Items() const {
    static const Items_t none;
    return FItems ? *FItems : none;
  }
  Items_t& Edit() {
    if (!FItems) {
      // Most lists hold a few entries: one allocation instead of growing by 1, 2, 4.
      FItems = std::make_unique<Items_t>();
      FItems->reserve(4);
    }
    return *FItems;
  }
  std::unique_ptr<Items_t> FItems;
  bool FCaseSensitive;
};

using TColumnList = TNamedList<TDbObj>;

// Sorted owning kind list of a collection: positional access in key order, lookups by a hash of
// the key. Objects are appended as they are filed and the list is sorted once, when a position
// is first asked for, so filing thousands of objects costs no ordered insert each. Entries may
// hold no object (generators).
class TSortedObjList {
 public:
  explicit TSortedObjList(bool CaseSensitive = true);
  ~TSortedObjList();
  TSortedObjList(const TSortedObjList&) = delete;
  TSortedObjList& operator=(const TSortedObjList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const std::string& Names(int Index) const { return At(Index).Key; }
  TDbObj* Objects(int Index) const { return At(Index).Obj.get(); }
  TDbObj* operator[](int Index) const { return Objects(Index); }

  int IndexOf(const std::string& Key) const;  // -1 when absent
  bool Contains(const std::string& Key) const { return Lookup(Key) >= 0; }
  TDbObj* Find(const std::string& Key) const;  // nil when absent or object-less

  // Files Obj under Key unless the key is already held; on refusal Obj stays with the caller.
  bool Add(const std::string& Key, std::unique_ptr<TDbObj>& Obj);
  // Adds a key with no object unless held.
  bool AddKey(const std::string& Key);
  // Removes the entry at Index and hands its object back.
  std::unique_ptr<TDbObj> Extract(int Index);
  void Delete(int Index) { Extract(Index); }
  // Frees every object in key order and empties the list.
  void Clear();
  // Frees every object, keeping the keys (a later Clear removes them).
  void FreeObjects();
  // Recomputes every key with MakeKey and re-sorts; equal keys keep their previous order.
  void Rekey(const std::function<std::string(TDbObj*)>& MakeKey);

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Changes whenever an entry is added, removed, freed or moved; unique across all lists, so
  // an index built over a list can tell that it is out of date.
  std::uint64_t Version() const { return FVersion; }

 private:
  struct Entry {
    std::string Key;
    std::unique_ptr<TDbObj> Obj;
  };
  const Entry& At(int Index) const {
    if (!FSorted) Sort();
    return FItems.at(size_t(Index));
  }
  // Stable sort of the appended entries (equal keys keep their order), then a new hash.
  void Sort() const;
  // Position of the first entry with Key, or -1; the hash is rebuilt first when stale.
  int Lookup(const std::string& Key) const;
  void RebuildHash() const;
  void HashInsert(std::uint32_t Index) const;
  size_t HashOf(const std::string& Key) const;
  void Changed();

  bool FCaseSensitive;
  mutable std::vector<Entry> FItems;
  mutable bool FSorted = true;  // FItems is in key order
  // Open addressing over FItems (position + 1, 0 free); holds the first position of each key.
  mutable std::vector<std::uint32_t> FHash;
  mutable bool FHashValid = true;
  std::uint64_t FVersion;
};
