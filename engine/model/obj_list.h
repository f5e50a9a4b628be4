// Owning lists of metadata objects keyed by name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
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
// list is one pointer, and its entries live in one block allocated with the first of them. An
// entry keeps no copy of its key when the key is the object's name, which it nearly always is.
template <class T>
class TNamedList {
 public:
  explicit TNamedList(bool CaseSensitive = true) {
    if (!CaseSensitive) Reserve(0)->CaseSensitive = false;
  }
  ~TNamedList() {
    Clear();
    Free(FBlock);
  }
  TNamedList(const TNamedList&) = delete;
  TNamedList& operator=(const TNamedList&) = delete;

  int Count() const { return FBlock ? static_cast<int>(FBlock->Size) : 0; }
  bool Empty() const { return Count() == 0; }
  const std::string& Names(int Index) const { return KeyOf(At(Index)); }
  T* Objects(int Index) const { return At(Index).Obj.get(); }
  T* operator[](int Index) const { return Objects(Index); }

  // -1 when absent.
  int IndexOf(const std::string& Name) const {
    const int n = Count();
    const bool cs = CaseSensitive();
    for (int i = 0; i < n; ++i)
      if (SameKey(KeyOf(FBlock->Items()[i]), Name, cs)) return i;
    return -1;
  }
  T* Find(const std::string& Name) const {
    int i = IndexOf(Name);
    return i < 0 ? nullptr : Objects(i);
  }
  // Appends (duplicates allowed) and returns the object now owned by the list.
  T* Add(const std::string& Name, std::unique_ptr<T> Obj) {
    return Insert(Count(), Name, std::move(Obj));
  }
  T* Insert(int Index, const std::string& Name, std::unique_ptr<T> Obj) {
    if (Index < 0 || Index > Count()) throw std::out_of_range("TNamedList::Insert");
    T* raw = Obj.get();
    InsertEntry(Index, MakeEntry(Name, std::move(Obj)));
    return raw;
  }
  // Removes the entry and hands its object back to the caller.
  std::unique_ptr<T> Extract(int Index) {
    Entry e = std::move(At(Index));
    EraseAt(Index);
    return std::move(e.Obj);
  }
  void Delete(int Index) { Extract(Index); }
  void Move(int From, int To) {
    Entry e = std::move(At(From));
    EraseAt(From);
    if (To < 0 || To > Count()) throw std::out_of_range("TNamedList::Move");
    InsertEntry(To, std::move(e));
  }
  void Rename(int Index, const std::string& Name) {
    Entry& e = At(Index);
    e = MakeEntry(Name, std::move(e.Obj));
  }
  // Removes the entries whose object satisfies Pred, keeping the order of the others, and
  // frees their objects once the list is consistent again.
  template <class Pred>
  void RemoveIf(Pred P) {
    if (!FBlock) return;
    Entry* items = FBlock->Items();
    const std::uint32_t n = FBlock->Size;
    std::vector<std::unique_ptr<T>> gone;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (items[i].Obj && P(items[i].Obj.get())) {
        // The key may be the object's own name: the entry lets go of it first.
        items[i].Key.reset();
        gone.push_back(std::move(items[i].Obj));
        continue;
      }
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    for (std::uint32_t i = kept; i < n; ++i) items[i].~Entry();
    FBlock->Size = kept;
  }
  // Frees the objects in list order.
  void Clear() {
    if (!FBlock) return;
    Block* b = FBlock;
    FBlock = nullptr;
    if (!b->CaseSensitive) Reserve(0)->CaseSensitive = false;
    for (std::uint32_t i = 0; i < b->Size; ++i) {
      b->Items()[i].Key.reset();
      b->Items()[i].Obj.reset();
    }
    Free(b);
  }
  bool CaseSensitive() const { return !FBlock || FBlock->CaseSensitive; }
  void SetCaseSensitive(bool Value) {
    if (Value != CaseSensitive()) Reserve(0)->CaseSensitive = Value;
  }

 private:
  struct Entry {
    std::unique_ptr<T> Obj;
    // The key when it is not the object's name (a keyless argument, an entry without an
    // object); nil otherwise.
    std::unique_ptr<std::string> Key;
  };
  // The entries follow the header in the same allocation.
  struct alignas(Entry) Block {
    std::uint32_t Size = 0;
    std::uint32_t Capacity = 0;
    bool CaseSensitive = true;
    Entry* Items() { return reinterpret_cast<Entry*>(this + 1); }
  };
  static const std::string& KeyOf(const Entry& E) { return E.Key ? *E.Key : E.Obj->Name; }
  static Entry MakeEntry(const std::string& Name, std::unique_ptr<T> Obj) {
    Entry e{std::move(Obj), nullptr};
    if (!e.Obj || e.Obj->Name != Name) e.Key = std::make_unique<std::string>(Name);
    return e;
  }
  void InsertEntry(int Index, Entry&& E) {
    Block* b = Reserve(Count() + 1);
    Entry* items = b->Items();
    const std::uint32_t n = b->Size;
    new (items + n) Entry();
    ++b->Size;
    std::move_backward(items + Index, items + n, items + n + 1);
    items[Index] = std::move(E);
  }
  void EraseAt(int Index) {
    Entry* items = FBlock->Items();
    const std::uint32_t n = FBlock->Size;
    std::move(items + Index + 1, items + n, items + Index);
    items[n - 1].~Entry();
    --FBlock->Size;
  }
  Entry& At(int Index) const {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("TNamedList index");
    return FBlock->Items()[Index];
  }
  // The block, with room for Needed entries; most lists hold one or two.
  Block* Reserve(int Needed) {
    const std::uint32_t need = static_cast<std::uint32_t>(Needed);
    if (FBlock && FBlock->Capacity >= need) return FBlock;
    std::uint32_t capacity = FBlock ? FBlock->Capacity * 2 : 2;
    if (capacity < need) capacity = need;
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
    Block* b = new (raw) Block();
    b->Capacity = capacity;
    if (Block* old = FBlock) {
      b->CaseSensitive = old->CaseSensitive;
      for (std::uint32_t i = 0; i < old->Size; ++i) {
        new (b->Items() + i) Entry(std::move(old->Items()[i]));
        old->Items()[i].~Entry();
      }
      b->Size = old->Size;
      old->Size = 0;
      Free(old);
    }
    FBlock = b;
    return b;
  }
  static void Free(Block* B) {
    if (B == nullptr) return;
    for (std::uint32_t i = 0; i < B->Size; ++i) B->Items()[i].~Entry();
    B->~Block();
    ::operator delete(B);
  }
  Block* FBlock = nullptr;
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
