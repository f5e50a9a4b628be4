// The upgrade of a target database to the shape of a master database: the one sequence that
// both the command-line tool and the updater's compatibilization window run.
//
// Steps, each callable on its own and in this order (Run does them all):
//   Extract  reads the target's catalog, then the master's;
//   Compare  builds the script, its summary and the hazards found in the target's data;
//   Execute  takes the upgrade lock, backs the target up, runs the script, then reads the
//            target again and compares once more.
// Errors never escape as exceptions: each step yields false and Result().Error says why.
// Log, error and progress lines go to the events, as the engine's components send them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/msg.h"
#include "engine/upgrade/upgrade_connection.h"
#include "engine/upgrade/upgrade_filter.h"
#include "engine/upgrade/upgrade_statement.h"
#include "engine/upgrade/upgrade_text.h"

class TDBCConnectionIBX;
class TIBSQLExec;
class TStatement;
class TObjs;

// Kinds of hazard a change carries for the target's data.
enum class TUpgradeHazardKind : std::uint8_t {
  DataRemoved,   // a table or stored column is dropped with its values (--allow-drop)
  Lossy,         // values are narrowed, rounded or truncated by a type change (--allow-lossy)
  NotNull,       // NOT NULL over rows that hold NULL: the statement fails (never allowed)
  Violation,     // a new constraint that existing rows violate: the statement fails
  Rebuild,       // a column is rebuilt through a copy: locks and time on big tables (logged)
  LogicDiffers,  // a procedure or trigger body could not be put back as the master's
  Damaged,       // the target's own storage is damaged: DDL would crash the server (never run)
};

// One hazard of the plan.
struct TUpgradeHazard {
  TUpgradeHazardKind Kind = TUpgradeHazardKind::DataRemoved;
  std::string Object;      // "TABLE T", "COLUMN T.C", ... as the report names it
  std::string Detail;      // one line: what happens to the data
  std::int64_t Rows = -1;  // rows affected in the target; -1 when not counted
  bool Blocking = false;   // the statement would fail: refused whatever is allowed
};

// What the script does, by object, in running order.
struct TUpgradeSummary {
  std::vector<std::string> Created;   // objects created ("TABLE T", "INDEX I", ...)
  std::vector<std::string> Altered;   // objects altered
  std::vector<std::string> Dropped;   // objects dropped
  std::vector<std::string> DataLost;  // tables and columns whose values a drop removes
  int Statements = 0;                 // statements that change the target
  // Objects of either catalog the engine cannot carry ("master: package P"): they may differ
  // unseen, so the databases never count as matching while one is listed.
  std::vector<std::string> Uncarried;
};

// A statement that failed on the target.
struct TUpgradeFailure {
  std::string Statement;  // its log text ("T (C): alter", or its first line)
  std::string Error;      // the server's message, on one line
};

// Outcome of the upgrade.
enum class TUpgradeOutcome : std::uint8_t {
  NotRun,       // Execute has not run (or stopped before the first statement)
  NothingToDo,  // the target already matched the master
  Converged,    // the script ran and the target now matches the master
  Failed,       // statements failed or differences remain (see Failures and Remaining)
  Refused,      // hazards not allowed, lock held by another upgrade, or a read-only target
  Error,        // the operation could not proceed (Error says why)
  Interrupted,  // a stop was requested: what ran is committed, the rest did not start
};

// One statement of the script as the run left it.
struct TUpgradeStatementRun {
  enum class TState : std::uint8_t { Done, Failed, NotRun };
  int Index = 0;  // in SQLExec()'s list
  TState State = TState::NotRun;
  double Seconds = 0;  // how long it ran; 0 when it did not
};

struct TUpgradeResult {
  TUpgradeOutcome Outcome = TUpgradeOutcome::NotRun;
  std::string Error;                      // one line when Outcome is Refused or Error
  std::vector<TUpgradeHazard> Hazards;    // found by Compare (and bodies left differing)
  std::vector<TUpgradeFailure> Failures;  // statements that failed
  // After Execute ran the script: each statement that changes the target, in running order.
  std::vector<TUpgradeStatementRun> Statements;
  std::vector<std::string> Remaining;     // what still differs after the run (log texts)
  std::vector<std::string> Recovered;     // leftovers of an interrupted upgrade finished
  std::string BackupFile;                 // the backup made before the first statement
  // Said while reading without the lock: another upgrade runs on the target, so what was read
  // may be stale by the time it is shown.
  std::vector<std::string> Warnings;
  bool Converged() const {
    return Outcome == TUpgradeOutcome::Converged || Outcome == TUpgradeOutcome::NothingToDo;
  }
};

// What the upgrade is doing, for a caller that words it for its own users (the log lines are
// the engine's own texts). Amount: BackingUp the bytes written so far, Running the statements
// to run; 0 otherwise.
enum class TUpgradeStep : std::uint8_t {
  Reading,     // reading both catalogs
  Comparing,   // building the script
  Checking,    // looking for hazards in the target's data
  BackingUp,   // backing the target up (called again as the file grows)
  Running,     // running the script
  Verifying,   // reading and comparing again after the script
};
using TUpgradeStepEvent = std::function<void(TUpgradeStep Step, std::int64_t Amount)>;

struct TUpgradeOptions {
  bool AllowDrop = false;   // accept DataRemoved hazards
  bool AllowLossy = false;  // accept Lossy hazards
  std::string BackupFile;   // backup target before the first statement; empty: none
  bool Lock = true;         // Extract takes the upgrade lock, held until Execute ends
  bool Recover = true;      // Extract first finishes what an interrupted upgrade left
  // Compare reads the target's data for the hazards; off, it reads the catalogs only and
  // Result().Hazards stays empty (a comparison that only shows the script).
  bool ReadData = true;
  // A side read from a DDL script file instead of its database (its connection stays unused).
  std::string MasterScript, TargetScript;
  std::string ScriptCharSet;  // a script's encoding when it has no SET NAMES; empty: UTF8
  TUpgradeFilter Filter;      // objects left alone, on both sides of every comparison
  // Bytes of the backup written so far, as the backup service sends them.
  std::function<void(std::int64_t)> OnBackupProgress;
  // Seconds a statement waits for a row lock held by another attachment, and is tried again
  // within; 0: it fails at once.
  int LockTimeout = 0;
  // The target is an empty database of the master's kind, with no attachment: Extract reads
  // the master only and Compare builds its creation script. Nothing is locked or read from a
  // target; a filter's refusals are only warnings (nothing on the empty side depends on
  // anything); Execute refuses.
  bool EmptyTarget = false;
};

// Which database of the upgrade.
enum class TUpgradeSide : std::uint8_t { Master, Target };

class TSchemaUpgrade {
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
  TLogNextLineEvent OnLogNextLine;          // log lines of the engine and of the steps
  TErrorMessageEvent OnErrorMessage;        // error lines (also kept in Result)
  TProgressUpdateEvent OnProgressUpdate;    // progress of extraction, comparison and execution
  std::function<void()> OnProcessMessages;  // called often while the engine works: repaint
  TUpgradeStepEvent OnStep;                 // each step as it starts (and the backup's growth)
  // The engine's debug lines (one per body emptied for a dependency), while a step runs.
  std::function<void(const std::string& Text)> OnDebugLine;
  // An engine error that has no handler to go to, while a step runs (from either reading
  // thread). Unassigned: the engine's own message box.
  std::function<void(const std::string& Text)> OnMessageBox;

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

// Backs the database of Connection up into File through the server's backup service (the
// format of the server's backup tool), written on this machine even for a remote server. False
// with Error set when it failed; no partial file is left. An existing File is never replaced.
// Progress, when given, is called with the bytes written so far.
bool UpgradeBackupDatabase(TDBCConnectionIBX* Connection, const std::string& File,
                           std::string& Error,
                           const std::function<void(std::int64_t)>& Progress = {});
// A backup file name for the database Name that does not exist yet: Folder (for an empty
// Folder, the database's own folder when it is local, else the current one) + the file's stem
// + "-" + yyyymmdd-hhmmss + ".fbk".
std::string UpgradeBackupFileName(const std::string& Name, const std::string& Folder = "");

// The outcome of an upgrade as a program's exit status, one per case a caller acts on.
enum class TUpgradeExit : int {
  Match = 0,            // the databases match (or the upgrade converged)
  Differs = 1,          // differences remain: nothing failed, but the target is not the master
  Error = 2,            // the operation could not proceed (unreadable side, bad arguments)
  Refused = 3,          // refused before any statement ran: a hazard, the lock, a read-only or
                        // damaged target
  StatementFailed = 4,  // a statement failed: the target is as the run left it, bodies restored
  Interrupted = 130,    // a stop was requested: what ran is committed
};
// The exit status of a result after Extract, Compare or Execute.
TUpgradeExit UpgradeExit(const TUpgradeResult& Result);

// Text of a hazard kind: "data removed", "lossy", "not null", "violation", "rebuild",
// "logic differs", "damaged".
std::string UpgradeHazardKindText(TUpgradeHazardKind Kind);
// The hazard on one line: kind, object, rows when counted, detail.
std::string UpgradeHazardLine(const TUpgradeHazard& Hazard);
