// The owning name list of columns, parameters and dependency records: keys, order, ownership.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/db_obj.h"  // obj_list.h with the object it lists

namespace {

// A listed thing that counts its destructions and can say what the list still held then.
struct Item {
  Item(std::string name, std::vector<std::string>* freed) : Name(std::move(name)), Freed(freed) {}
  ~Item() {
    if (Freed != nullptr) Freed->push_back(Name);
  }
  std::string Name;
  std::vector<std::string>* Freed;
};

using List = TNamedList<Item>;

std::vector<std::string> keys(const List& L) {
  std::vector<std::string> out;
  for (int i = 0; i < L.Count(); ++i) out.push_back(L.Names(i));
  return out;
}

std::vector<std::string> names(const List& L) {
  std::vector<std::string> out;
  for (int i = 0; i < L.Count(); ++i) out.push_back(L[i] ? L[i]->Name : "<none>");
  return out;
}

std::unique_ptr<Item> item(const std::string& Name, std::vector<std::string>* Freed = nullptr) {
  return std::make_unique<Item>(Name, Freed);
}

using V = std::vector<std::string>;

TEST(ModelNamedList, KeysAreTheNamesGivenWhetherOrNotTheObjectCarriesThem) {
  List l;
  EXPECT_TRUE(l.Empty());
  EXPECT_EQ(l.Find("A"), nullptr);
  l.Add("A", item("A"));
  l.Add("", item("ARG"));        // a keyless argument
  l.Add("KEY", item("OTHER"));   // a key apart from the name
  l.Add("NOTHING", nullptr);     // an entry without an object
  l.Add("A", item("A"));         // duplicates are allowed
  EXPECT_EQ(keys(l), (V{"A", "", "KEY", "NOTHING", "A"}));
  EXPECT_EQ(names(l), (V{"A", "ARG", "OTHER", "<none>", "A"}));
  EXPECT_EQ(l.IndexOf("A"), 0);
  EXPECT_EQ(l.IndexOf("KEY"), 2);
  EXPECT_EQ(l.IndexOf("OTHER"), -1);  // found by key, not by the object's name
  EXPECT_EQ(l.IndexOf("NOTHING"), 3);
  EXPECT_EQ(l.IndexOf(""), 1);
  EXPECT_EQ(l.Find("NOTHING"), nullptr);
  EXPECT_THROW(l.Objects(5), std::out_of_range);
  EXPECT_THROW(l.Names(-1), std::out_of_range);
}

TEST(ModelNamedList, OrderAndKeysSurviveGrowthInsertMoveExtractAndRename) {
  List l;
  V expected;
  // Past the first block and several regrowths, every entry keeps its place and its key.
  for (int i = 0; i < 40; ++i) {
    const std::string n = "C" + std::to_string(i);
    if (i % 3 == 0)
      l.Add("K" + n, item(n));
    else
      l.Add(n, item(n));
    expected.push_back(i % 3 == 0 ? "K" + n : n);
  }
  EXPECT_EQ(keys(l), expected);

  l.Insert(0, "FIRST", item("FIRST"));
  l.Insert(l.Count(), "LAST", item("X"));
  l.Insert(2, "MID", nullptr);
  expected.insert(expected.begin(), "FIRST");
  expected.push_back("LAST");
  expected.insert(expected.begin() + 2, "MID");
  EXPECT_EQ(keys(l), expected);
  EXPECT_THROW(l.Insert(l.Count() + 1, "X", item("X")), std::out_of_range);

  l.Move(0, 5);  // first goes to the sixth place
  expected.erase(expected.begin());
  expected.insert(expected.begin() + 5, "FIRST");
  l.Move(l.Count() - 1, 0);  // the keyed-apart last one goes first
  expected.pop_back();
  expected.insert(expected.begin(), "LAST");
  EXPECT_EQ(keys(l), expected);
  EXPECT_EQ(l[0]->Name, "X");

  std::unique_ptr<Item> out = l.Extract(1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Name, "C0");  // filed under "KC0"
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(keys(l), expected);

  // A renamed column is filed again under its new name; a rename of the key alone stays.
  const int at = l.IndexOf("C1");
  l.Rename(at, "RENAMED");
  EXPECT_EQ(l.Names(at), "RENAMED");
  EXPECT_EQ(l[at]->Name, "C1");
  l[at]->Name = "RENAMED";
  l.Rename(at, "RENAMED");
  EXPECT_EQ(l.Names(at), "RENAMED");
  EXPECT_EQ(l.IndexOf("RENAMED"), at);
}

TEST(ModelNamedList, RemoveIfAndClearFreeWhatGoesInListOrder) {
  std::vector<std::string> freed;
  {
    List l;
    for (const char* n : {"A", "B", "C", "D", "E", "F"}) l.Add(n, item(n, &freed));
    l.Add("NONE", nullptr);
    l.RemoveIf([](Item* i) { return i->Name == "B" || i->Name == "E" || i->Name == "F"; });
    EXPECT_EQ(freed, (V{"B", "E", "F"}));
    EXPECT_EQ(keys(l), (V{"A", "C", "D", "NONE"}));
    l.Delete(1);
    EXPECT_EQ(freed, (V{"B", "E", "F", "C"}));
    l.Clear();
    EXPECT_EQ(freed, (V{"B", "E", "F", "C", "A", "D"}));
    EXPECT_TRUE(l.Empty());
    l.Add("G", item("G", &freed));
  }
  // The list's own end frees what it still holds.
  EXPECT_EQ(freed.back(), "G");
}

TEST(ModelNamedList, CaseRuleIsKeptAcrossClearAndGrowth) {
  List l(false);
  EXPECT_FALSE(l.CaseSensitive());
  l.Add("Nome", item("Nome"));
  EXPECT_EQ(l.IndexOf("NOME"), 0);
  for (int i = 0; i < 10; ++i) l.Add("x" + std::to_string(i), item("x" + std::to_string(i)));
  EXPECT_EQ(l.IndexOf("X9"), 10);
  l.Clear();
  EXPECT_FALSE(l.CaseSensitive());
  l.Add("abc", item("abc"));
  EXPECT_EQ(l.IndexOf("ABC"), 0);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("ABC"), -1);

  List s;
  EXPECT_TRUE(s.CaseSensitive());
  s.Add("Nome", item("Nome"));
  EXPECT_EQ(s.IndexOf("NOME"), -1);
}

}  // namespace
