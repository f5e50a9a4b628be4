// The upgrade of a target database to the shape of a master database: the one sequence that
// both the command-line tool and the updater's compatibilization window run.
//
// Steps, each callable on its own and in this order (Run does them all):
//   Extract  reads the target's catalog, then the master's;
//   Compare  builds the script, its summary and the hazards found in the target's data;
//   Execute  takes the upgrade lock, backs the target up, runs the script, then reads the
//            target again and compares once more.
// Errors never escape as exceptions: each step yields false and Result().Error says why.
// Log, error and progress lines go to the events (TUpgradeEvents), as the engine's components
// send them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/upgrade/upgrade_backup.h"
#include "engine/upgrade/upgrade_connection.h"
#include "engine/upgrade/upgrade_events.h"
#include "engine/upgrade/upgrade_result.h"
#include "engine/upgrade/upgrade_statement.h"
#include "engine/upgrade/upgrade_text.h"

class TDBCConnectionIBX;
class TIBSQLExec;
class TStatement;
class TObjs;

class TSchemaUpgrade : public TUpgradeEvents {
 public:
  // The operation attaches to the databases described and owns the attachments
  // ("DBCConnection1" the master's, "DBCConnection2" the target's).
  TSchemaUpgrade(const TUpgradeConnection& Master, const TUpgradeConnection& Target);
  // No databases yet: SetDatabases names them before Extract.
  TSchemaUpgrade();
  // Connections of the caller's: neither is owned; both must outlive the operation. Their
  // before-connect handlers may fill in the database names: they run as on any connect.
  TSchemaUpgrade(TDBCConnectionIBX* Master, TDBCConnectionIBX* Target);
  ~TSchemaUpgrade();
  TSchemaUpgrade(const TSchemaUpgrade&) = delete;
  TSchemaUpgrade& operator=(const TSchemaUpgrade&) = delete;

  TUpgradeOptions Options;                  // read by Compare (hazards) and Execute

  // Describes the databases anew (before Extract): what was read before is dropped.
  void SetDatabases(const TUpgradeConnection& Master, const TUpgradeConnection& Target);
  // Attaches to Side's database once, to report a bad name, login or file before any work.
  // Keep: the attachment stays open for the reading that follows. False with Error set to the
  // server's text.
  bool CheckConnection(TUpgradeSide Side, bool Keep, std::string& Error);
  // The database name of Side as attached; empty when there is none.
  std::string DatabaseName(TUpgradeSide Side) const;
  // The character set the target's texts travel in, as its attachment settled it; empty
  // before the target was read, "NONE" when texts are stored as they come.
  std::string TargetTextCharSet() const;
  // Who holds the row lock that stopped a statement with Error (user, address, program, pid),
  // from a read-only attachment of the upgrade's own; empty when nobody can be named.
  std::vector<std::string> LockHolders(const std::string& Error) const;
  // For an object the summary lists as altered, what changes: a column's definition "before
  // -> after", a description's old and new text, else the first statement that alters it.
  std::string AlterChange(const std::string& Object);

  // Finishes what an interrupted upgrade left on the target; then reads the target's catalog,
  // then the master's. False when either cannot be read (the master is not opened when the
  // target fails).
  bool Extract();
  // Builds the script, the summary and the hazards (each also logged as "hazard: " + its
  // line). False on a comparison error.
  bool Compare();
  // Refuses hazards not allowed, takes the lock, backs up, runs the script, extracts and
  // compares again. True only when the target now matches the master.
  bool Execute();
  // Extract, Compare, Execute. True only when the target matches the master at the end.
  bool Run();

  // The script as shown and run, one line per item (passwords shown as "*****"). With
  // RecordLines each statement remembers its first line.
  std::vector<std::string> ScriptLines(bool RecordLines = false);
  // The script lines joined with "\n".
  std::string ScriptText();
  const TUpgradeSummary& Summary() const;  // valid after Compare
  const TUpgradeResult& Result() const;    // filled by every step
  // The hazards Options does not allow, with the blocking ones; empty when Execute may run.
  std::vector<TUpgradeHazard> RefusedHazards() const;
  // The executor holding the script (statements keep their errors after Execute).
  TIBSQLExec& SQLExec();
  // The catalogs as read and filtered, after Extract; null before.
  const TObjs* MasterObjs() const;
  const TObjs* TargetObjs() const;

  // Asks every running upgrade to stop at the next statement boundary, and the body reader to
  // stop reading (safe from a signal handler). A statement under way finishes and is committed.
  static void RequestStop();
  // Clears a stop request (before a new run).
  static void ClearStop();
  static bool StopRequested();

  // Internal state, defined inside the engine only.
  struct TImpl;

 private:
  std::unique_ptr<TImpl> FImpl;
};
