// A master and a target database built from two scripts, for the upgrade tests that run on
// one such pair.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/fb_temp_database.h"

namespace upgrade_test {

inline bool Has(const std::vector<std::string>& List, const std::string& Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

// Both databases are detached before each test, so that the upgrade attaches to them itself.
class UpgradePair : public ::testing::Test {
 protected:
  UpgradePair(const char* MasterSql, const char* TargetSql)
      : masterSql_(MasterSql), targetSql_(TargetSql) {}
  void SetUp() override {
    master_.execute(masterSql_);
    target_.execute(targetSql_);
    master_.detach();
    target_.detach();
  }
  TempDatabase master_, target_;

 private:
  const char* masterSql_;
  const char* targetSql_;
};

}  // namespace upgrade_test
