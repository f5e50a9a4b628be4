/*
 * Builds the one-line text the plan summary gives for an altered object. UpgradeAlterChange
 * collects the changes of the script that alter Object and counts their statements. It then uses
 * the first of these that applies: a column's definition before and after, read from the target
 * and master catalogs; a column's new position; a lone description change with its old and new
 * text; or the head of the first statement.
 */
#include "engine/upgrade/upgrade_describe.h"

#include <vector>

#include "engine/compare/upgrade_change.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/upgrade_statement.h"
#include "engine/upgrade/upgrade_text.h"

namespace {

// Creations, drops and emptying before a drop do not count as alters, so they never feed the
// summary line.
bool Alters(TUpgradeAction A) {
  switch (A) {
    case TUpgradeAction::Create:
    case TUpgradeAction::CreateEmpty:
    case TUpgradeAction::Drop:
    case TUpgradeAction::EmptyBeforeDrop:
      return false;
    default:
      return true;
  }
}

// Null when the catalog is absent, the parent is not a table or the column is missing.
const TFldData* Column(const TObjs* Objs, const TUpgradeObjectKey& Key) {
  if (Objs == nullptr) return nullptr;
  auto* t = dynamic_cast<TTblData*>(Objs->FindTable(Key.Parent));
  return t != nullptr ? t->FindField(Key.Name) : nullptr;
}

// The object whose description a change stores, in one catalog.
const TDbObj* Described(const TObjs* Objs, const TUpgradeObjectKey& Key) {
  if (Objs == nullptr) return nullptr;
  switch (Key.Type) {
    case otTable:
      return Objs->FindTable(Key.Name);
    case otView:
      return Objs->FindView(Key.Name);
    case otProcedure:
      return Objs->FindProcedure(Key.Name);
    case otTrigger:
      return Objs->FindTrigger(Key.Name);
    case otDomain:
      return Objs->FindDomain(Key.Name);
    case otIndex:
      return Objs->FindIndex(Key.Name);
    case otException:
      return Objs->FindException(Key.Name);
    case otGenerator:
      return Objs->FindGenerator(Key.Name);
    case otColumn:
      return Column(Objs, Key);
    default:
      return nullptr;
  }
}

// Folds the text to one line and cuts it at 40 characters, so a 50-character text becomes its
// first 37 plus "...". The empty test is made on the original text, which then reads none.
std::string Quoted(const std::string& T) {
  std::string one = UpgradeOneLine(T);
  if (one.size() > 40) one = one.substr(0, 37) + "...";
  return T.empty() ? std::string("none") : "'" + one + "'";
}

}  // namespace

std::string UpgradeAlterChange(const TObjs* master, const TObjs* target, TIBSQLExec& exec,
                               const std::string& Object) {
  std::vector<const TUpgradeChange*> alters;
  size_t statements = 0;
  for (const TUpgradeChange* c : ChangesOf(exec)) {
    if (!Alters(c->Action) || UpgradeObjectKeyText(c->Key) != Object) continue;
    alters.push_back(c);
    statements += c->Statements.size();
  }
  if (alters.empty()) return {};
  const TUpgradeChange& first = *alters.front();
  // Equal definitions fall through to the position test, so a column that only moved is shown by
  // its new position.
  if (first.Key.Type == otColumn) {
    const TFldData* before = Column(target, first.Key);
    const TFldData* after = Column(master, first.Key);
    if (before != nullptr && after != nullptr) {
      const std::string b = UpgradeOneLine(before->GetDefinitionText());
      const std::string a = UpgradeOneLine(after->GetDefinitionText());
      if (b != a) return b + " -> " + a;
    }
    // A column that only moves, a new one among them.
    if (first.Action == TUpgradeAction::Position)
      return "position " + std::to_string(first.Position);
  }
  // A description change mixed with other alters of the same object falls through to the statement
  // head.
  if (alters.size() == 1 && first.Action == TUpgradeAction::Description) {
    const TDbObj* before = Described(target, first.Key);
    const TDbObj* after = Described(master, first.Key);
    if (before != nullptr && after != nullptr)
      return "description " + Quoted(before->Description.str()) + " -> " +
             Quoted(after->Description.str());
  }
  std::string out = UpgradeStatementHead(*exec.Items(first.Statements.front()));
  // Counts statements across all matching changes: changes of 2 and 1 statements give "HEAD (and 2
  // more)".
  if (statements > 1) out += " (and " + std::to_string(statements - 1) + " more)";
  return out;
}
