#include "engine/model/obj_list.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/model/db_obj.h"

namespace {
unsigned char upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

std::atomic<std::uint64_t> listVersions{0};
}  // namespace

int CompareKeys(const std::string& A, const std::string& B, bool CaseSensitive) {
  if (CaseSensitive) {
    const int c = A.compare(B);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = upper(static_cast<unsigned char>(A[i]));
    unsigned char b = upper(static_cast<unsigned char>(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

TSortedObjList::TSortedObjList(bool CaseSensitive)
    : FMap(KeyLess{CaseSensitive}), FVersion(++listVersions) {
  FLess.CaseSensitive = CaseSensitive;
}

void TSortedObjList::Changed() {
  FIndexValid = false;
  FVersion = ++listVersions;
}

TSortedObjList::~TSortedObjList() {
  Clear();
}

void TSortedObjList::EnsureIndex() const {
  if (FIndexValid) return;
  FIndex.clear();
  FKeys.clear();
  FIndex.reserve(FMap.size());
  FKeys.reserve(FMap.size());
  auto& m = const_cast<Map&>(FMap);
  for (auto it = m.begin(); it != m.end(); ++it) {
    FIndex.push_back(it);
    FKeys.push_back(it->first);
  }
  FIndexValid = true;
}

int TSortedObjList::IndexedPosition(const std::string& Key) const {
  auto pos = std::lower_bound(FKeys.begin(), FKeys.end(), Key, FLess);
  if (pos == FKeys.end() || FLess(Key, *pos)) return -1;
  return static_cast<int>(pos - FKeys.begin());
}

const std::string& TSortedObjList::Names(int Index) const {
  EnsureIndex();
  return FIndex.at(size_t(Index))->first;
}

TDbObj* TSortedObjList::Objects(int Index) const {
  EnsureIndex();
  return FIndex.at(size_t(Index))->second.get();
}

int TSortedObjList::IndexOf(const std::string& Key) const {
  if (!FIndexValid && FMap.find(Key) == FMap.end()) return -1;
  EnsureIndex();
  return IndexedPosition(Key);
}

TDbObj* TSortedObjList::Find(const std::string& Key) const {
  if (FIndexValid) {
    const int i = IndexedPosition(Key);
    return i < 0 ? nullptr : FIndex[size_t(i)]->second.get();
  }
  auto it = FMap.find(Key);
  return it == FMap.end() ? nullptr : it->second.get();
}

bool TSortedObjList::Add(const std::string& Key, std::unique_ptr<TDbObj>& Obj) {
  if (FMap.find(Key) != FMap.end()) return false;
  FMap.emplace(Key, std::move(Obj));
  Changed();
  return true;
}

bool TSortedObjList::AddKey(const std::string& Key) {
  std::unique_ptr<TDbObj> none;
  return Add(Key, none);
}

std::unique_ptr<TDbObj> TSortedObjList::Extract(int Index) {
  EnsureIndex();
  auto it = FIndex.at(size_t(Index));
  auto obj = std::move(it->second);
  FMap.erase(it);
  Changed();
  return obj;
}

void TSortedObjList::FreeObjects() {
  for (auto& e : FMap) e.second.reset();
  FVersion = ++listVersions;
}

void TSortedObjList::Clear() {
  // Objects are freed before their entries go, so destructors that look the list up find it
  // intact.
  FreeObjects();
  FMap.clear();
  FIndex.clear();
  FKeys.clear();
  Changed();
}

void TSortedObjList::Rekey(const std::function<std::string(TDbObj*)>& MakeKey) {
  EnsureIndex();
  std::vector<std::pair<std::string, std::unique_ptr<TDbObj>>> items;
  items.reserve(FMap.size());
  for (auto& it : FIndex) {
    std::string key = it->second ? MakeKey(it->second.get()) : it->first;
    items.emplace_back(std::move(key), std::move(it->second));
  }
  FMap.clear();
  Changed();
  // multimap keeps insertion order among equal keys.
  for (auto& item : items) FMap.emplace(std::move(item.first), std::move(item.second));
}

void TSortedObjList::SetCaseSensitive(bool Value) {
  if (Value == FLess.CaseSensitive) return;
  EnsureIndex();
  std::vector<std::pair<std::string, std::unique_ptr<TDbObj>>> items;
  items.reserve(FMap.size());
  for (auto& it : FIndex) items.emplace_back(it->first, std::move(it->second));
  FMap = Map(KeyLess{Value});
  FLess.CaseSensitive = Value;
  Changed();
  for (auto& item : items) FMap.emplace(std::move(item.first), std::move(item.second));
}
