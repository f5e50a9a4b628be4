/*
 * Reads a script statement for the upgrade. Two functions are both names for IsChangeStatement.
 * One turns the statement's key into the text the summary uses. One builds a short head line from
 * the first line of the statement that holds text.
 */
#include "engine/upgrade/upgrade_statement.h"

#include "engine/compare/upgrade_change.h"
#include "engine/script/sql_exec.h"
#include "engine/upgrade/upgrade_text.h"

bool UpgradeIsChange(const TStatement& S) {
  return IsChangeStatement(S);
}

bool UpgradeIsChangeStatement(const TStatement& S) {
  return IsChangeStatement(S);
}

std::string UpgradeObjectName(const TStatement& S) {
  return UpgradeObjectKeyText(StatementKey(S));
}

namespace {

std::string WithoutTrailing(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string UpgradeStatementHead(const TStatement& S) {
  std::string head;
  for (const std::string& l : S.Lines) {
    head = UpgradeOneLine(WithoutTrailing(l));
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t')) head.erase(0, 1);
    if (!head.empty()) break;
  }
  // Example: a 100-character head keeps 77 characters plus "...", which makes exactly 80.
  if (head.size() > 80) head = head.substr(0, 77) + "...";
  return head;
}
