// What an upgrade found, did and left: hazards, summary, outcome, the options it runs with and
// its exit status for a program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/compare/upgrade_change.h"  // TUpgradeObjectKey
#include "engine/upgrade/upgrade_filter.h"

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
  TUpgradeObjectKey Key;   // the object, as data (the change it belongs to has the same key)
  // A table the upgrade would take past the server's limit of record formats: the formats it
  // has, the most the upgrade adds, and the limit. -1 for every other hazard.
  struct TFormats {
    int Now = -1, Adds = -1, Limit = -1;
  } Formats;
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

// Why an upgrade was refused before its first statement, for a caller that words it itself.
enum class TUpgradeRefusal : std::uint8_t {
  None,          // not refused
  Hazards,       // hazards not allowed, or changes that would fail on the target's data
  Lock,          // another upgrade holds the upgrade lock on the target
  InUse,         // the target is in use by another process in a way the upgrade cannot share
  ReadOnly,      // the target database is read-only
  Damaged,       // the target's storage is damaged
  RecordFormats, // a table would pass the server's limit of record formats
  ScratchColumn, // a scratch column left by an interrupted upgrade cannot be finished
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
  TUpgradeRefusal Refusal = TUpgradeRefusal::None;  // why, when Outcome is Refused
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
