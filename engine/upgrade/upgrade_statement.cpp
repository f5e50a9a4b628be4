#include "engine/upgrade/upgrade_statement.h"

#include "engine/script/sql_exec.h"
#include "engine/upgrade/upgrade_text.h"

bool UpgradeIsChange(const TStatement& S) {
  switch (S.StmtKind) {
    case skStatement:
    case skProcedure:
    case skTrigger:
    case skDescription:
    case skCreateDb:
    case skBlobFile:
    case skCharSet:
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
    case skPackage:
      return true;
    default:
      return false;
  }
}

bool UpgradeIsChangeStatement(const TStatement& S) {
  return UpgradeIsChange(S);
}

namespace {

const char* ObjTypeWord(std::uint8_t T) {
  switch (T) {
    case otTable:
      return "TABLE";
    case otProcedure:
      return "PROCEDURE";
    case otTrigger:
      return "TRIGGER";
    case otExtFunction:
      return "EXTERNAL FUNCTION";
    case otFunction:
      return "FUNCTION";
    case otException:
      return "EXCEPTION";
    case otIndex:
      return "INDEX";
    case otDomain:
      return "DOMAIN";
    case otView:
      return "VIEW";
    case otGenerator:
      return "GENERATOR";
    case otColumn:
      return "COLUMN";
    case otProcParam:
    case otFuncParam:
      return "PARAMETER";
    case otDatabase:
      return "DATABASE";
    case otPrimaryKey:
      return "PRIMARY KEY";
    case otForeignKey:
      return "FOREIGN KEY";
    case otUnique:
      return "UNIQUE";
    case otCheck:
      return "CHECK";
    case otConstraint:
    case otConstraint5:
      return "CONSTRAINT";
    case otRole:
      return "ROLE";
    case otGrant:
      return "GRANT";
    case otPackage:
      return "PACKAGE";
    case otCollation:
      return "COLLATION";
    case otCharSet:
      return "CHARACTER SET";
    case otFilter:
      return "FILTER";
    default:
      return "";
  }
}

}  // namespace

std::string UpgradeObjectName(const TStatement& S) {
  const std::string word = ObjTypeWord(S.ObjType);
  if (word.empty() || S.ObjName.empty()) return {};
  if ((S.ObjType == otColumn || S.ObjType == otProcParam || S.ObjType == otFuncParam) &&
      !S.ParentName.empty())
    return word + " " + S.ParentName + "." + S.ObjName;
  return word + " " + S.ObjName;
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
  if (head.size() > 80) head = head.substr(0, 77) + "...";
  return head;
}
