// The typed changes of a comparison: one per object difference, each with the statements that
// carry it out. The comparer records them as the object kinds add their statements; everything
// after the comparison (plan, summary, hazards, JSON) reads these instead of statement texts.
//
// Recording cannot fail; a statement refused by the executor belongs to no change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCustomSQLExec;
class TStatement;

// The object a change or a hazard concerns, as data: its kind (a statement's ObjType code), its
// name and, for a column or a parameter only, its table or routine (empty for every other
// kind, so that an index or a constraint is known by its name alone). Empty Name: none.
struct TUpgradeObjectKey {
  std::uint8_t Type = 0;
  std::string Name;
  std::string Parent;
  bool operator==(const TUpgradeObjectKey&) const = default;
};

// What a change does to its object.
enum class TUpgradeAction : std::uint8_t {
  Create,
  CreateEmpty,  // created with an empty body, filled later
  Alter,
  Drop,
  EmptyBody,        // body emptied while what it uses changes
  RestoreBody,      // body put back
  EmptyBeforeDrop,  // body emptied so that what it uses can go
  Rebuild,          // a column rebuilt through a copy of its rows
  CatalogUpdate,    // the catalog's tables written directly (servers before ODS 12)
  Description,      // the object's description stored
  Position,         // a column moved to another position
  SwitchOff,        // a trigger switched off around a row copy
  SwitchOn,         // and switched back on
  Data,             // rows inserted, updated or deleted by a read script
};

// "create", "create empty", "alter", "drop", "empty body", "restore body", "empty before drop",
// "rebuild", "catalog update", "description", "position", "switch off", "switch on", "data".
std::string UpgradeActionText(TUpgradeAction Action);

// One object difference and how the script carries it out.
struct TUpgradeChange {
  TUpgradeObjectKey Key;
  TUpgradeAction Action = TUpgradeAction::Alter;
  // Indices into the executor's list, in running order. One ALTER TABLE that took over its
  // neighbours' clauses serves each of their changes.
  std::vector<int> Statements;
  // Indices into the upgrade's hazards that concern the object (equal keys); filled by the
  // upgrade once the hazards are known, empty before.
  std::vector<int> Hazards;
  // The new position of a Position change (1 = first); 0 otherwise.
  int Position = 0;
};

// Statements that change the target (not the script's header: comments, SET, CONNECT, COMMIT).
bool IsChangeStatement(const TStatement& S);
// The statement's object: ObjType, ObjName and, for columns and parameters, ParentName.
TUpgradeObjectKey StatementKey(const TStatement& S);
// What the statement does, from its fields (rebuild, catalog update, position, trigger switch,
// description, then its Action).
TUpgradeAction StatementAction(const TStatement& S);
// "TABLE", "COLUMN", "PRIMARY KEY", ... for an ObjType code; "" for none.
const char* UpgradeObjectTypeWord(std::uint8_t Type);
// "TABLE T", "COLUMN T.C", "PARAMETER P.X", ... as plan and summary name an object; "" when the
// key has no name or no known kind.
std::string UpgradeObjectKeyText(const TUpgradeObjectKey& Key);

// The changes of an executor's script, in running order (by their first statement); a change
// listed by several statements once. Valid until the list of statements changes.
std::vector<TUpgradeChange*> ChangesOf(const TCustomSQLExec& Exec);

// Records the changes while the comparison adds statements to an executor. Begin hooks the
// executor's OnStatementAdd (the previous handler still decides first); Finish unhooks it and
// numbers the statements. Statements not accepted, and those that change nothing, are not
// recorded. A statement starts a change of its own unless it goes on with the one before it:
// the same object and action, or a rebuild's later steps.
class TUpgradeChangeRecorder {
 public:
  TUpgradeChangeRecorder() = default;
  ~TUpgradeChangeRecorder() = default;
  TUpgradeChangeRecorder(const TUpgradeChangeRecorder&) = delete;
  TUpgradeChangeRecorder& operator=(const TUpgradeChangeRecorder&) = delete;

  // Forgets the previous changes and starts recording Exec's new statements.
  void Begin(TCustomSQLExec& Exec);
  // Opens a change for what follows: every change statement without an object of its own, or
  // with this key, belongs to it until Close. Others start changes of their own as usual.
  void Open(const TUpgradeObjectKey& Key, TUpgradeAction Action);
  void Close();
  // Records one statement the executor listed. Its change is settled when the next statement
  // comes (or at Open, Close, BeforeJoin, Finish): the kinds set a statement's flags after the
  // executor listed it.
  void Add(TStatement& S);
  // Before statements are joined into others: what Finish needs to follow them.
  void BeforeJoin();
  // Stops recording; numbers every change's statements by their place in Exec's list (a
  // statement joined into another counts as that one), leaves out changes with none, and gives
  // each statement its changes.
  void Finish();
  // The changes after Finish, in running order.
  const std::vector<std::shared_ptr<TUpgradeChange>>& Changes() const { return FChanges; }

 private:
  // A statement as it was added, and the change it went to.
  struct TRecorded {
    TStatement* Statement;
    TUpgradeChange* Change;
    // Kept by BeforeJoin for a statement that may be joined into another (and then freed).
    std::string ObjName, ParentName;
  };
  TCustomSQLExec* FExec = nullptr;
  std::function<void(TStatement*, bool&)> FPrevious;  // the executor's own handler
  std::vector<std::shared_ptr<TUpgradeChange>> FChanges;
  std::vector<TRecorded> FRecorded;    // every change statement, in the order added
  TUpgradeChange* FCurrent = nullptr;  // the change of the last statement
  TStatement* FPending = nullptr;      // the last statement, its change not settled yet
  // Open's change: its key and action until a statement makes it, then the change.
  bool FOpen = false;
  TUpgradeObjectKey FOpenKey;
  TUpgradeAction FOpenAction = TUpgradeAction::Alter;
  TUpgradeChange* FOpened = nullptr;

  // Gives the pending statement its change.
  void Settle();
};
