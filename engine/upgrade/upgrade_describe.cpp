#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/upgrade_describe.h"
#include "engine/upgrade/upgrade_statement.h"
#include "engine/upgrade/upgrade_text.h"

std::string UpgradeAlterChange(const TObjs* master, const TObjs* target, TIBSQLExec& exec,
                               const std::string& Object) {
  std::vector<std::string> heads;
  for (int i = 0; i < exec.Count(); ++i) {
    const TStatement& s = *exec.Items(i);
    if (!UpgradeIsChange(s) || UpgradeObjectName(s) != Object) continue;
    heads.push_back(UpgradeStatementHead(s));
  }
  const auto column = [](const TObjs* Objs, const std::string& Table,
                         const std::string& Name) -> const TFldData* {
    if (Objs == nullptr) return nullptr;
    auto* t = dynamic_cast<TTblData*>(Objs->FindTable(Table));
    return t != nullptr ? t->FindField(Name) : nullptr;
  };
  if (Object.rfind("COLUMN ", 0) == 0) {
    const std::string full = Object.substr(7);
    const auto dot = full.find('.');
    if (dot != std::string::npos) {
      const TFldData* before = column(target, full.substr(0, dot), full.substr(dot + 1));
      const TFldData* after = column(master, full.substr(0, dot), full.substr(dot + 1));
      if (before != nullptr && after != nullptr) {
        const std::string b = UpgradeOneLine(before->GetDefinitionText());
        const std::string a = UpgradeOneLine(after->GetDefinitionText());
        if (b != a) return b + " -> " + a;
        if (!heads.empty() && heads.front().find(" POSITION ") != std::string::npos)
          return "position " + heads.front().substr(heads.front().rfind(' ') + 1);
      }
    }
  }
  if (heads.empty()) return {};
  // A description: the old text and the new one.
  if (heads.size() == 1 && heads.front().rfind("COMMENT ON ", 0) == 0) {
    const auto sp = Object.find(' ');
    const auto find = [&](const TObjs* Objs) -> const TDbObj* {
      if (Objs == nullptr || sp == std::string::npos) return nullptr;
      const std::string kind = Object.substr(0, sp), name = Object.substr(sp + 1);
      if (kind == "TABLE") return Objs->FindTable(name);
      if (kind == "VIEW") return Objs->FindView(name);
      if (kind == "PROCEDURE") return Objs->FindProcedure(name);
      if (kind == "TRIGGER") return Objs->FindTrigger(name);
      if (kind == "DOMAIN") return Objs->FindDomain(name);
      if (kind == "INDEX") return Objs->FindIndex(name);
      if (kind == "EXCEPTION") return Objs->FindException(name);
      if (kind == "GENERATOR") return Objs->FindGenerator(name);
      return nullptr;
    };
    const TDbObj* before = find(target);
    const TDbObj* after = find(master);
    if (before != nullptr && after != nullptr) {
      const auto quoted = [](const std::string& T) {
        std::string one = UpgradeOneLine(T);
        if (one.size() > 40) one = one.substr(0, 37) + "...";
        return T.empty() ? std::string("none") : "'" + one + "'";
      };
      return "description " + quoted(before->Description.str()) + " -> " +
             quoted(after->Description.str());
    }
  }
  std::string out = heads.front();
  if (heads.size() > 1) out += " (and " + std::to_string(heads.size() - 1) + " more)";
  return out;
}

