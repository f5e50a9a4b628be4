// Builds a collection of 50,000 tables with 10 columns each, then looks every table and every
// column up by name. Also times lookups in kind lists of growing size to show they stay
// logarithmic. Plain std::chrono timing; run by hand.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/model/db_obj.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"

namespace {

// Minimal table kind for the benchmark: GetColumns hands out the Columns member, which main fills
// directly with ten field objects per table.
class BenchTable : public TDbObj {
 public:
  BenchTable(TObjs* o, std::string name) : TDbObj(o) {
    Kind = ObjKind::Table;
    Name = std::move(name);
  }
  TColumnList Columns;
  TColumnList* GetColumns() override { return &Columns; }
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string tableName(int i) {
  // Name from i·7919 mod 1,000,003, so names do not follow insertion order; i = 3 gives
  // TABELA_23757. With 1,000,003 prime and i below it, different i give different names, and
  // i·7919 stays within int for every i used here.
  return "TABELA_" + std::to_string(i * 7919 % 1000003);
}

}  // namespace

int main() {
  constexpr int kTables = 50000;
  constexpr int kColumns = 10;
  std::vector<int> order(kTables);
  for (int i = 0; i < kTables; ++i) order[i] = i;
  // Fixed seed 42: the build order is random, but the same on every run, so timings can be
  // compared.
  std::shuffle(order.begin(), order.end(), std::mt19937(42));

  TDBStructure s;
  TObjs& o = *s.Objs();
  o.SetDatabaseType(dbInterBase);

  auto t0 = Clock::now();
  for (int i : order) {
    auto t = std::make_unique<BenchTable>(&o, tableName(i));
    for (int c = 0; c < kColumns; ++c) {
      auto col = std::make_unique<TDbObj>(&o);
      col->Kind = ObjKind::Field;
      const std::string name = "COLUNA_" + std::to_string(c);
      col->Name = name;
      t->Columns.Add(name, std::move(col));
    }
    o.AddObject(std::move(t));
  }
  const double buildMs = msSince(t0);

  t0 = Clock::now();
  long found = 0;
  // found counts hits; main's exit status checks it against kTables.
  for (int i = 0; i < kTables; ++i) found += o.FindTable(tableName(i)) != nullptr;
  const double tableMs = msSince(t0);

  t0 = Clock::now();
  long foundCols = 0;
  for (int i = 0; i < kTables; ++i)
    for (int c = 0; c < kColumns; ++c)
      foundCols += o.FindTableField(tableName(i), "COLUNA_" + std::to_string(c)) != nullptr;
  const double columnMs = msSince(t0);

  t0 = Clock::now();
  long walked = 0;
  for (int i = 0; i < o.Tables.Count(); ++i) walked += o.Tables.Objects(i) != nullptr;
  const double walkMs = msSince(t0);

  // After positional access the list answers from its contiguous key index.
  t0 = Clock::now();
  long foundIndexed = 0;
  for (int i = 0; i < kTables; ++i) foundIndexed += o.FindTable(tableName(i)) != nullptr;
  const double tableIndexedMs = msSince(t0);

  std::printf("tables %d x %d columns\n", kTables, kColumns);
  std::printf("build (random order):        %8.1f ms\n", buildMs);
  std::printf("find every table:            %8.1f ms  (%ld found, %.0f ns each)\n", tableMs, found,
              tableMs * 1e6 / kTables);
  std::printf("find every column:           %8.1f ms  (%ld found, %.0f ns each)\n", columnMs,
              foundCols, columnMs * 1e6 / (kTables * kColumns));
  std::printf("walk the sorted list:        %8.1f ms  (%ld objects, builds the index)\n", walkMs,
              walked);
  std::printf("find every table, indexed:   %8.1f ms  (%ld found, %.0f ns each)\n", tableIndexedMs,
              foundIndexed, tableIndexedMs * 1e6 / kTables);

  // Lookup cost against list size: grows with log n, not n.
  for (int n : {1000, 10000, 100000}) {
    TDBStructure s2;
    TObjs& o2 = *s2.Objs();
    // Tables without columns: only name lookup is measured at these sizes.
    for (int i = 0; i < n; ++i) o2.AddObject(std::make_unique<BenchTable>(&o2, tableName(i)));
    constexpr int kLookups = 200000;
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    keys.reserve(kLookups);
    // Keys are drawn before the clock starts, so building the strings is not timed; rng() % n
    // picks names that exist, so every lookup should hit.
    for (int i = 0; i < kLookups; ++i) keys.push_back(tableName(int(rng() % unsigned(n))));
    t0 = Clock::now();
    long hits = 0;
    // This pass runs before any positional access, the state the list is in while it is being
    // filled.
    for (const std::string& k : keys) hits += o2.FindTable(k) != nullptr;
    const double treeMs = msSince(t0);
    (void)o2.Tables.Objects(0);  // builds the key index
    t0 = Clock::now();
    for (const std::string& k : keys) hits += o2.FindTable(k) != nullptr;
    const double indexMs = msSince(t0);
    std::printf(
        "list of %6d names: %5.0f ns per lookup while filling, %5.0f ns indexed (%ld hits)\n", n,
        treeMs * 1e6 / kLookups, indexMs * 1e6 / kLookups, hits);
  }
  // Status 0 only when every table and every column was found in the 50,000-table collection.
  return (found == kTables && foundCols == long(kTables) * kColumns) ? 0 : 1;
}
