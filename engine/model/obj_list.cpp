/*
 * Implements the sorted kind list. Entries are appended unordered and sorted only when a position
 * is needed. Key lookups go through an open-addressing hash of positions, rebuilt after sorts,
 * growth and removals. A counter shared by all lists stamps each change on the list's Version.
 * CompareKeys orders keys bytewise and folds only ASCII letters.
 */
#include "engine/model/obj_list.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "engine/model/db_obj.h"

namespace {
unsigned char upper(unsigned char c) {
  // Only a–z are folded; bytes of 0x80 and above compare unchanged.
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// Shared by all lists, so no two lists or states ever hold the same version.
std::atomic<std::uint64_t> listVersions{0};
}  // namespace

int CompareKeys(const std::string& A, const std::string& B, bool CaseSensitive) {
  if (CaseSensitive) {
    const int c = A.compare(B);
    // Turns compare's sign into -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = upper(static_cast<unsigned char>(A[i]));
    unsigned char b = upper(static_cast<unsigned char>(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // Equal up to the shorter length: the shorter key sorts first, so "AB" comes before "ABC".
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

TSortedObjList::TSortedObjList(bool CaseSensitive)
    : FCaseSensitive(CaseSensitive), FVersion(++listVersions) {}

TSortedObjList::~TSortedObjList() {
  Clear();
}

void TSortedObjList::Changed() {
  FVersion = ++listVersions;
}

size_t TSortedObjList::HashOf(const std::string& Key) const {
  // The 64-bit FNV-1a constants. Folding case when case-insensitive makes "abc" and "ABC" hash
  // alike, matching SameKey.
  size_t h = 14695981039346656037ull;
  if (FCaseSensitive) {
    for (char c : Key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  } else {
    for (char c : Key) h = (h ^ upper(static_cast<unsigned char>(c))) * 1099511628211ull;
  }
  // Mixes high bits into the low bits that the mask keeps.
  return h ^ (h >> 29);
}

void TSortedObjList::HashInsert(std::uint32_t Index) const {
  const size_t mask = FHash.size() - 1;
  const std::string& key = FItems[Index].Key;
  // Linear probing that wraps through the mask. This needs a power-of-two table with free slots,
  // which RebuildHash's sizing gives.
  for (size_t at = HashOf(key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t e = FHash[at];
    if (e == 0) {
      FHash[at] = Index + 1;
      return;
    }
    // Equal keys (after a re-key) keep the first position only.
    if (SameKey(FItems[e - 1].Key, key, FCaseSensitive)) return;
  }
}

void TSortedObjList::RebuildHash() const {
  size_t size = 16;
  while (size < FItems.size() * 2) size *= 2;
  FHash.assign(size, 0);
  // Inserting in position order keeps the first position of any repeated key.
  for (size_t i = 0; i < FItems.size(); ++i) HashInsert(static_cast<std::uint32_t>(i));
  FHashValid = true;
}

int TSortedObjList::Lookup(const std::string& Key) const {
  // Also guards against the empty table Clear leaves behind, where mask would wrap around.
  if (FItems.empty()) return -1;
  if (!FHashValid) RebuildHash();
  const size_t mask = FHash.size() - 1;
  for (size_t at = HashOf(Key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t e = FHash[at];
    if (e == 0) return -1;
    if (SameKey(FItems[e - 1].Key, Key, FCaseSensitive)) return static_cast<int>(e - 1);
  }
}

void TSortedObjList::Sort() const {
  const bool cs = FCaseSensitive;
  std::stable_sort(FItems.begin(), FItems.end(), [cs](const Entry& A, const Entry& B) {
    return CompareKeys(A.Key, B.Key, cs) < 0;
  });
  FSorted = true;
  // Positions have moved, so every slot is rebuilt.
  RebuildHash();
}

int TSortedObjList::IndexOf(const std::string& Key) const {
  if (!FSorted) Sort();
  // Sorts first so the position returned is in key order. Find and Contains skip sorting because
  // they never expose a position.
  return Lookup(Key);
}

TDbObj* TSortedObjList::Find(const std::string& Key) const {
  const int i = Lookup(Key);
  return i < 0 ? nullptr : FItems[size_t(i)].Obj.get();
}

bool TSortedObjList::Add(const std::string& Key, std::unique_ptr<TDbObj>& Obj) {
  if (Lookup(Key) >= 0) return false;
  // Appending "B" after "C" marks the list unsorted; appending in order keeps it sorted.
  if (FSorted && !FItems.empty() && CompareKeys(FItems.back().Key, Key, FCaseSensitive) > 0)
    FSorted = false;
  FItems.push_back(Entry{Key, std::move(Obj)});
  // Adds the new entry in place while the table stays at most half full; otherwise rebuilds and
  // grows it.
  if (FHashValid && FItems.size() * 2 <= FHash.size())
    HashInsert(static_cast<std::uint32_t>(FItems.size() - 1));
  else
    RebuildHash();
  Changed();
  return true;
}

bool TSortedObjList::AddKey(const std::string& Key) {
  std::unique_ptr<TDbObj> none;
  return Add(Key, none);
}

std::unique_ptr<TDbObj> TSortedObjList::Extract(int Index) {
  // Sorts first so Index means the same key-ordered position that Names and Objects use.
  if (!FSorted) Sort();
  auto obj = std::move(FItems.at(size_t(Index)).Obj);
  FItems.erase(FItems.begin() + Index);
  // Later positions have shifted, so the hash is rebuilt lazily on the next lookup.
  FHashValid = false;
  Changed();
  return obj;
}

void TSortedObjList::FreeObjects() {
  // Sorting first frees the objects in key order.
  if (!FSorted) Sort();
  for (auto& e : FItems) e.Obj.reset();
  // Keys and positions are unchanged, so the hash stays valid.
  FVersion = ++listVersions;
}

void TSortedObjList::Clear() {
  // Objects are freed before their entries go, so destructors that look the list up find it
  // intact.
  FreeObjects();
  FItems.clear();
  FHash.clear();
  // An empty list counts as sorted with a valid hash, since Lookup returns before touching the
  // table.
  FHashValid = true;
  FSorted = true;
  Changed();
}

void TSortedObjList::Rekey(const std::function<std::string(TDbObj*)>& MakeKey) {
  if (!FSorted) Sort();
  for (auto& e : FItems)
    if (e.Obj) e.Key = MakeKey(e.Obj.get());
  // The stable sort keeps the previous order of entries whose new keys are equal.
  Sort();
  Changed();
}

void TSortedObjList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  // Sorting under the old rule first means keys that become equal, such as "abc" and "ABC", keep
  // their old relative order.
  if (!FSorted) Sort();
  FCaseSensitive = Value;
  Sort();
  Changed();
}
