/*
 * Turns the statements an executor lists into typed changes, then ties those changes to the
 * statements' final places in the list. The free functions classify a statement: whether it
 * changes the target, which object it concerns and what it does. They also name an object key for
 * display. The recorder hooks the executor's OnStatementAdd in Begin and keeps each accepted
 * change statement pending until the next event, so flags set after listing are seen. Settle then
 * puts it into the previous change, the Open one or a new change. BeforeJoin keeps the names of
 * statements that may be merged away, and Finish, called last, unhooks, resolves every recorded
 * statement to an index, drops changes with none, orders the rest and links each statement back to
 * its changes.
 */
#include "engine/compare/upgrade_change.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/script/sql_exec.h"

std::string UpgradeActionText(TUpgradeAction Action) {
  switch (Action) {
    case TUpgradeAction::Create:
      return "create";
    case TUpgradeAction::CreateEmpty:
      return "create empty";
    case TUpgradeAction::Alter:
      return "alter";
    case TUpgradeAction::Drop:
      return "drop";
    case TUpgradeAction::EmptyBody:
      return "empty body";
    case TUpgradeAction::RestoreBody:
      return "restore body";
    case TUpgradeAction::EmptyBeforeDrop:
      return "empty before drop";
    case TUpgradeAction::Rebuild:
      return "rebuild";
    case TUpgradeAction::CatalogUpdate:
      return "catalog update";
    case TUpgradeAction::Description:
      return "description";
    case TUpgradeAction::Position:
      return "position";
    case TUpgradeAction::SwitchOff:
      return "switch off";
    case TUpgradeAction::SwitchOn:
      return "switch on";
    case TUpgradeAction::Data:
      return "data";
  }
  // Every enumerator returns inside the switch, so this is reached only for a value outside them,
  // which reads as "alter".
  return "alter";
}

// Any kind not listed returns false, so Add never makes it pending and it belongs to no change.
bool IsChangeStatement(const TStatement& S) {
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

namespace {

// Only these kinds keep a parent in their key; for every other kind Parent stays empty even when
// the statement has a ParentName.
bool HasParent(std::uint8_t Type) {
  return Type == otColumn || Type == otProcParam || Type == otFuncParam;
}

}  // namespace

TUpgradeObjectKey StatementKey(const TStatement& S) {
  TUpgradeObjectKey k;
  k.Type = S.ObjType;
  k.Name = S.ObjName;
  // For example, column C of table T gives {otColumn, "C", "T"}, while an index on T gives
  // {otIndex, name, ""}.
  if (HasParent(S.ObjType)) k.Parent = S.ParentName;
  return k;
}

// The flag tests come before Action and their order decides: a statement with StartsRebuild is
// Rebuild even when its Action is saCreate, and Position > 0 wins over a trigger switch.
TUpgradeAction StatementAction(const TStatement& S) {
  if (S.StartsRebuild) return TUpgradeAction::Rebuild;
  if (S.CatalogUpdate) return TUpgradeAction::CatalogUpdate;
  if (S.Position > 0) return TUpgradeAction::Position;
  if (S.Switch == TStatement::TSwitch::Off) return TUpgradeAction::SwitchOff;
  if (S.Switch == TStatement::TSwitch::On) return TUpgradeAction::SwitchOn;
  if (S.StmtKind == skDescription) return TUpgradeAction::Description;
  switch (S.Action) {
    case saCreate:
      return TUpgradeAction::Create;
    case saCreateEmpty:
      return TUpgradeAction::CreateEmpty;
    case saDrop:
      return TUpgradeAction::Drop;
    case saEmptyBody:
      return TUpgradeAction::EmptyBody;
    case saRestoreBody:
      return TUpgradeAction::RestoreBody;
    case saEmptyBeforeDrop:
      return TUpgradeAction::EmptyBeforeDrop;
    case saDescription:
      return TUpgradeAction::Description;
    case saInsert:
    case saUpdate:
    case saDelete:
      return TUpgradeAction::Data;
    default:
      // Any Action not listed above falls here and counts as Alter.
      return TUpgradeAction::Alter;
  }
}

const char* UpgradeObjectTypeWord(std::uint8_t Type) {
  switch (Type) {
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

std::string UpgradeObjectKeyText(const TUpgradeObjectKey& Key) {
  const std::string word = UpgradeObjectTypeWord(Key.Type);
  if (word.empty() || Key.Name.empty()) return {};
  // For example, column C of T gives "COLUMN T.C"; a column key with an empty Parent falls through
  // to "COLUMN C".
  if (HasParent(Key.Type) && !Key.Parent.empty()) return word + " " + Key.Parent + "." + Key.Name;
  return word + " " + Key.Name;
}

std::vector<TUpgradeChange*> ChangesOf(const TCustomSQLExec& Exec) {
  std::vector<TUpgradeChange*> out;
  std::unordered_set<const TUpgradeChange*> seen;
  for (const auto& s : Exec.Statements)
    for (const auto& c : s->Changes)
      if (c && seen.insert(c.get()).second) out.push_back(c.get());
  return out;
}

void TUpgradeChangeRecorder::Begin(TCustomSQLExec& Exec) {
  FChanges.clear();
  FRecorded.clear();
  FPending = nullptr;
  FCurrent = FOpened = nullptr;
  FOpen = false;
  FExec = &Exec;
  FPrevious = Exec.OnStatementAdd;
  // The lambda captures this, so the recorder must outlive the hook until Finish puts FPrevious
  // back. The previous handler runs first and may clear Accept, in which case nothing is recorded.
  Exec.OnStatementAdd = [this](TStatement* S, bool& Accept) {
    if (FPrevious) FPrevious(S, Accept);
    if (Accept && S != nullptr) Add(*S);
  };
}

void TUpgradeChangeRecorder::Open(const TUpgradeObjectKey& Key, TUpgradeAction Action) {
  // Settling first means the statement before Open is grouped under the earlier state, not under
  // the opened key.
  Settle();
  FOpen = true;
  FOpenKey = Key;
  FOpenAction = Action;
  // The opened change is made only when a statement first falls into it, so an Open with no such
  // statement leaves no change.
  FOpened = nullptr;
}

void TUpgradeChangeRecorder::Close() {
  // Settling before FOpen is cleared lets the last pending statement still join the opened change.
  // Clearing FCurrent keeps the next statement from going on with it.
  Settle();
  FOpen = false;
  FOpened = nullptr;
  FCurrent = nullptr;
}

namespace {

// A statement goes on with the change before it: the same object and the same action, or the
// steps of a rebuild after the one that started it.
bool GoesOn(const TUpgradeChange& C, const TUpgradeObjectKey& Key, TUpgradeAction Action) {
  if (!(C.Key == Key)) return false;
  // A Position statement never goes on, so each move is its own change with its own Position
  // value.
  if (Action == TUpgradeAction::Position) return false;
  // For example, Rebuild then Alter on COLUMN T.C share one change, while Alter then Rebuild start
  // two.
  return C.Action == Action ||
         (C.Action == TUpgradeAction::Rebuild && Action == TUpgradeAction::Alter);
}

}  // namespace

void TUpgradeChangeRecorder::Add(TStatement& S) {
  // The previous statement's flags are final once the next one arrives, so it is settled here. A
  // statement that changes nothing still settles the previous one.
  Settle();
  if (IsChangeStatement(S)) FPending = &S;
}

void TUpgradeChangeRecorder::Settle() {
  if (FPending == nullptr) return;
  TStatement& S = *FPending;
  FPending = nullptr;
  TUpgradeObjectKey key = StatementKey(S);
  TUpgradeChange* change = nullptr;
  // While open, a statement without a name or with the open key takes the opened change's key and
  // action, and its own action is ignored.
  if (FOpen && (key.Name.empty() || key == FOpenKey)) {
    if (FOpened == nullptr) {
      FChanges.push_back(std::make_shared<TUpgradeChange>());
      FOpened = FChanges.back().get();
      FOpened->Key = FOpenKey;
      FOpened->Action = FOpenAction;
    }
    change = FOpened;
  } else {
    const TUpgradeAction action = StatementAction(S);
    // FCurrent != FOpened keeps the opened change reachable only through the branch above.
    if (FCurrent != nullptr && FCurrent != FOpened && GoesOn(*FCurrent, key, action)) {
      change = FCurrent;
    } else {
      FChanges.push_back(std::make_shared<TUpgradeChange>());
      change = FChanges.back().get();
      change->Key = std::move(key);
      change->Action = action;
      change->Position = S.Position;
    }
  }
  FCurrent = change;
  // The names stay empty here and are filled only by BeforeJoin.
  FRecorded.push_back({&S, change, {}, {}});
}

void TUpgradeChangeRecorder::BeforeJoin() {
  Settle();
  for (TRecorded& r : FRecorded)
    if (!r.Statement->AlterClause.empty()) {
      r.ObjName = r.Statement->ObjName;
      r.ParentName = r.Statement->ParentName;
    }
}

void TUpgradeChangeRecorder::Finish() {
  // Without Begin, or after an earlier Finish, there is nothing to do.
  if (FExec == nullptr) return;
  Settle();
  FExec->OnStatementAdd = FPrevious;
  FPrevious = nullptr;
  std::unordered_map<const TStatement*, int> index;
  index.reserve(FExec->Statements.size());
  for (size_t i = 0; i < FExec->Statements.size(); ++i)
    index.emplace(FExec->Statements[i].get(), static_cast<int>(i));
  // Where each recorded statement stands now; -1 when it is gone.
  std::vector<int> at(FRecorded.size(), -1);
  for (size_t i = 0; i < FRecorded.size(); ++i) {
    if (auto it = index.find(FRecorded[i].Statement); it != index.end()) {
      at[i] = it->second;
      continue;
    }
    // Joined into an earlier ALTER TABLE of its table, which now names it among its columns.
    const TRecorded& r = FRecorded[i];
    // Without kept names the statement stays at -1 and adds nothing to its change.
    if (r.ObjName.empty()) continue;
    // Searches back over earlier recorded statements that already have a place. For example, if A
    // is at 3 and B is gone, and statement 3 has the same ParentName and lists B's name in
    // JoinedNames, then B counts as 3.
    for (size_t k = i; k-- > 0;) {
      if (at[k] < 0) continue;
      const TStatement& h = *FExec->Statements[static_cast<size_t>(at[k])];
      if (h.ParentName != r.ParentName) continue;
      if (std::find(h.JoinedNames.begin(), h.JoinedNames.end(), r.ObjName) != h.JoinedNames.end()) {
        at[i] = at[k];
        break;
      }
    }
  }
  // The index lists are rebuilt from scratch from the resolved places.
  for (auto& c : FChanges) c->Statements.clear();
  for (size_t i = 0; i < FRecorded.size(); ++i)
    if (at[i] >= 0) FRecorded[i].Change->Statements.push_back(at[i]);
  std::vector<std::shared_ptr<TUpgradeChange>> kept;
  kept.reserve(FChanges.size());
  for (auto& c : FChanges) {
    // A change whose statements all vanished is dropped.
    if (c->Statements.empty()) continue;
    // Several joined statements can map to one index, so duplicates go; for example [4, 4, 2]
    // becomes [2, 4].
    std::sort(c->Statements.begin(), c->Statements.end());
    c->Statements.erase(std::unique(c->Statements.begin(), c->Statements.end()),
                        c->Statements.end());
    kept.push_back(std::move(c));
  }
  // The sort is stable, so changes served by the same first statement keep the order in which they
  // were made.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& A, const auto& B) {
    return A->Statements.front() < B->Statements.front();
  });
  FChanges = std::move(kept);
  // Every statement's list is cleared first, so a statement keeps only the changes that survived,
  // in running order.
  for (auto& s : FExec->Statements) s->Changes.clear();
  for (const auto& c : FChanges)
    for (int i : c->Statements) FExec->Statements[static_cast<size_t>(i)]->Changes.push_back(c);
  FRecorded.clear();
  FCurrent = FOpened = nullptr;
  FOpen = false;
  // With FExec cleared, another Finish does nothing until the next Begin.
  FExec = nullptr;
}
