#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"

#include "engine/upgrade/upgrade_internal.h"

namespace {

bool IsBodyKind(std::uint8_t T) {
  return T == otProcedure || T == otFunction || T == otTrigger;
}

std::string BodyKey(const TStatement& S) {
  return std::string(S.ObjType == otProcedure  ? "PROCEDURE "
                     : S.ObjType == otFunction ? "FUNCTION "
                                               : "TRIGGER ") +
         S.ObjName;
}

// What the run took away from a routine or trigger and did not give back: its body emptied and
// never filled again (a later body statement failed, or the run stopped before it), or, for a
// trigger, switched off and never on again. Statements from Ran on did not run.
struct TakenAway {
  bool Emptied = false;
  bool SwitchedOff = false;
};

std::map<std::string, TakenAway> LeftTakenAway(const TIBSQLExec& Exec, int Ran) {
  std::map<std::string, TakenAway> state;
  for (int i = 0; i < Exec.Count() && i < Ran; ++i) {
    const TStatement& s = *Exec.Items(i);
    if (!IsBodyKind(s.ObjType) || !s.ErrorText.empty()) continue;
    TakenAway& t = state[BodyKey(s)];
    if (s.Switch != TStatement::TSwitch::None) {
      t.SwitchedOff = s.Switch == TStatement::TSwitch::Off;
      continue;
    }
    switch (s.Action) {
      case saEmptyBody:
      case saCreateEmpty:
        t.Emptied = true;
        break;
      case saEmptyBeforeDrop:
        break;
      case saDrop:
      case saCreate:
        // Dropped on purpose, or made whole with the master's state.
        t = {};
        break;
      default:
        // A body put in; an ALTER of the body leaves the active state as it was.
        t.Emptied = false;
        break;
    }
  }
  for (auto it = state.begin(); it != state.end();)
    it = it->second.Emptied || it->second.SwitchedOff ? std::next(it) : state.erase(it);
  return state;
}

// How the report names a statement: its object and action, or, for an object without a name
// of its own (a primary key named by the server), the statement's first line.
std::string StatementLabel(const TStatement& S) {
  if (S.ObjName.empty() && S.ObjType != otColumn && !S.Lines.empty())
    return UpgradeOneLine(S.Lines.front());
  return UpgradeOneLine(S.DisplayText());
}

// Runs Sql on an open attachment in a transaction of its own (with Transaction's settings when
// given) and commits it; throws what the client layer throws.
void RunCommitted(FbDatabase& Db, const std::string& Sql, const FbParams* Transaction = nullptr) {
  FbTransaction tr(&Db);
  if (Transaction) tr.params() = *Transaction;
  FbQuery q(&Db, &tr);
  q.setParamCheck(false);
  q.setSQL(Sql);
  q.execute();
  q.close();
  tr.commit();
}

// Runs one statement on an attachment of its own; the error text when it fails.
std::string RunAlone(const FbDatabase& Target, const std::string& Sql) {
  FbDatabase db;
  UpgradeCopyLogin(Target, db);
  try {
    db.open();
    RunCommitted(db, Sql);
    return {};
  } catch (const FbError& e) {
    return UpgradeOneLine(e.what());
  }
}

// Whether Text names Name as a word of its own, in any letter case (a quoted name too).
bool NamesWord(const std::string& Text, const std::string& Name) {
  if (Name.empty()) return false;
  const auto part = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || c == '_' || c == '$';
  };
  for (size_t at = 0; at + Name.size() <= Text.size(); ++at) {
    if (!orbelo_text::StartsWithNoCase(std::string_view(Text).substr(at), Name)) continue;
    if ((at == 0 || !part(Text[at - 1])) &&
        (at + Name.size() == Text.size() || !part(Text[at + Name.size()])))
      return true;
  }
  return false;
}

bool Mentions(const TStatement& S, const std::string& Name) {
  return S.ObjName == Name || S.ParentName == Name || NamesWord(S.Text(), Name);
}

// A foreign key between tables A and B, either way.
bool Linked(const TObjs* Objs, const std::string& A, const std::string& B) {
  if (!Objs) return false;
  for (int i = 0; i < Objs->Constraints.Count(); ++i) {
    const auto* k = dynamic_cast<const TCtrData*>(Objs->Constraints[i]);
    if (k && k->CtrType == CtrType::ForeignKey &&
        ((k->TableName == A && k->RefTable == B) || (k->TableName == B && k->RefTable == A)))
      return true;
  }
  return false;
}

// Statements an index may be moved ahead of, when they do not name its table: they reach
// another table or routine by name. A domain, a collation or the database reach tables
// without naming them.
bool MayPassIndex(const TStatement& S) {
  if (S.StmtKind != skStatement && S.StmtKind != skProcedure && S.StmtKind != skTrigger &&
      S.StmtKind != skDescription)
    return false;
  switch (S.ObjType) {
    case otColumn: case otTable: case otTrigger: case otProcedure: case otFunction:
    case otView: case otIndex: case otGrant: case otPrimaryKey: case otForeignKey:
    case otUnique: case otCheck: case otGenerator: case otException: case otRole:
      return true;
    default:
      return false;
  }
}

// The CREATE INDEX that can be built on a second attachment while statement Copy copies the
// rows of its table: the next index of the script on another table, with no foreign key
// between the two tables, and no statement between them that names the index's table or the
// index (nor one that reaches tables without naming them); the statement after the index
// does not depend on it. -1 when there is none.
int IndexBeside(const TIBSQLExec& Exec, int Copy, const TObjs* Master, const TObjs* Target) {
  const TStatement& r = *Exec.Items(Copy);
  if (!r.ChangesRows || r.ParentName.empty() || r.Executed || !Master) return -1;
  constexpr int kLookAhead = 200;
  std::vector<const TStatement*> between;
  for (int x = Copy + 1; x < Exec.Count() && x <= Copy + kLookAhead; ++x) {
    const TStatement& s = *Exec.Items(x);
    if (s.StmtKind == skComment || s.StmtKind == skCommit) continue;
    if (s.Executed || s.NotDone) return -1;
    const bool index = s.StmtKind == skStatement && s.ObjType == otIndex &&
                       s.Action == saCreate && !s.RequiresPrevious && !s.Lines.empty() &&
                       orbelo_text::StartsWithNoCase(s.Lines.front(), "CREATE ");
    const auto* idx =
        index ? dynamic_cast<const TIdxData*>(Master->FindIndex(s.ObjName)) : nullptr;
    if (idx && !idx->TableName.empty()) {
      const std::string& t = idx->TableName;
      bool free = t != r.ParentName && !Mentions(r, t) && !Linked(Master, r.ParentName, t) &&
                  !Linked(Target, r.ParentName, t);
      for (const TStatement* b : between)
        free = free && !Mentions(*b, t) && !Mentions(*b, s.ObjName);
      int next = x + 1;
      while (next < Exec.Count() && Exec.Items(next)->StmtKind == skComment) ++next;
      if (free && (next >= Exec.Count() || !Exec.Items(next)->RequiresPrevious)) return x;
    }
    if (!MayPassIndex(s)) return -1;
    between.push_back(&s);
  }
  return -1;
}

// Runs one statement on an attachment of its own, with the login and transaction settings
// given (copied beforehand: this runs on another thread); the error text when it fails. A lock
// another transaction holds is tried again as the executor does, within RetrySeconds.
std::string RunBeside(const std::string& Database, const FbParams& Login,
                      const FbParams& Transaction, const std::string& Sql, int RetrySeconds) {
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    std::string error;
    try {
      FbDatabase db;
      db.setDatabaseName(Database);
      for (const auto& [name, value] : Login.items()) db.params().setValue(name, value);
      db.open();
      RunCommitted(db, Sql, &Transaction);
      return {};
    } catch (const std::exception& e) {
      error = UpgradeOneLine(e.what());
    }
    if (RetrySeconds <= 0 || !IsLockConflictText(error) ||
        std::chrono::steady_clock::now() - began >= std::chrono::seconds(RetrySeconds))
      return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// A body left empty or a trigger left switched off is worse than the old one: the target's
// previous body and state go back. Interrupted: the master's body was never due yet, so only
// what cannot be put back is named; otherwise the master's body failed and that is named too.
void PutBackBodies(TSchemaUpgrade::TImpl& Op, int Ran, bool Interrupted) {
  const FbDatabase& target = *Op.TargetConn->Database();
  const auto name = [&Op](const std::string& Key, const std::string& Detail) {
    Op.Result.Hazards.push_back({TUpgradeHazardKind::LogicDiffers, Key, Detail, -1, false, {}, {}});
    Op.Log(Key + ": " + Detail);
  };
  for (const auto& [key, taken] : LeftTakenAway(Op.Pass->Exec, Ran)) {
    std::string error;
    if (taken.Emptied) {
      const auto previous = Op.PreviousBodies.find(key);
      if (previous == Op.PreviousBodies.end()) {
        name(key, "created with an empty body: the master's could not be put in");
        continue;
      }
      error = RunAlone(target, previous->second);
      if (!error.empty()) {
        name(key, std::string("left with an empty body") +
                      (taken.SwitchedOff ? " and switched off" : "") + ": " + error);
        continue;
      }
    }
    if (taken.SwitchedOff) {
      const auto on = Op.PreviousSwitchOn.find(key);
      if (on != Op.PreviousSwitchOn.end()) error = RunAlone(target, on->second);
      if (!error.empty()) {
        name(key, "left switched off: " + error);
        continue;
      }
    }
    if (taken.Emptied && !Interrupted)
      name(key, "the master's body could not be put in; the previous body was put back");
    else
      Op.Log(key + ": the previous body and state were put back");
  }
}

// A read-only target refuses every statement: one clear line instead of one per statement.
bool TargetReadOnly(TSchemaUpgrade::TImpl& Op, std::string& Error) {
  FbDatabase db;
  const FbDatabase& target = *Op.TargetConn->Database();
  UpgradeCopyLogin(target, db);
  try {
    db.open();
    const bool ro = db.info().readOnly;
    db.close();
    return ro;
  } catch (const FbError& e) {
    Error = UpgradeOneLine(e.what());
    return false;
  }
}

// True for a statement that can change rows of the target's own tables: a rebuild's copy, or a
// data statement read from a script.
bool ChangesRows(const TStatement& S) {
  return S.ChangesRows || S.StmtKind == skInsert || S.StmtKind == skUpdate ||
         S.StmtKind == skDelete;
}

// An idle snapshot on an attachment of its own, held while only DDL runs: the engine then keeps
// the catalog's old row versions instead of collecting them after every statement (each time
// a write of the same pages), and collects them together once the snapshot ends. It ends
// before any statement that changes rows, so that a rebuilt table does not keep a copy of every
// row. Without the attachment the run goes on as before.
class TCollectionPause {
 public:
  explicit TCollectionPause(const FbDatabase& Target) {
    UpgradeCopyLogin(Target, FDb);
    FTr.params().add("concurrency");
    FTr.params().add("read");
  }
  ~TCollectionPause() { Finish(); }
  TCollectionPause(const TCollectionPause&) = delete;
  TCollectionPause& operator=(const TCollectionPause&) = delete;

  // Before statement S: held for DDL, ended for a statement that changes rows.
  void Before(const TStatement& S) {
    if (!UpgradeIsChange(S)) return;
    if (ChangesRows(S)) {
      End();
      return;
    }
    if (FTr.active() || FFailed) return;
    try {
      if (!FDb.connected()) FDb.open();
      FTr.start();
    } catch (const FbError&) {
      FFailed = true;
    }
  }
  void End() {
    try {
      if (FTr.active()) FTr.commit();
    } catch (const FbError&) {
      FFailed = true;
    }
  }
  // Ends the snapshot and lets the attachment go.
  void Finish() {
    End();
    try {
      FDb.close();
    } catch (const FbError&) {
    }
  }

 private:
  FbDatabase FDb;
  FbTransaction FTr{&FDb};
  bool FFailed = false;
};

// Releases the upgrade lock on every way out of the run.
struct LockRelease {
  TUpgradeLock& Lock;
  ~LockRelease() { Lock.Release(); }
};

// The last step's time is logged on every way out of the run too.
struct PhaseEnd {
  TSchemaUpgrade::TImpl& Op;
  ~PhaseEnd() { Op.EndPhase(); }
};

}  // namespace

void UpgradeSnapshotBodies(TSchemaUpgrade::TImpl& Op) {
  Op.PreviousBodies.clear();
  Op.PreviousSwitchOn.clear();
  TObjs* target = Op.Pass->Target.Objs();
  for (int i = 0; i < target->Procedures.Count(); ++i)
    if (auto* p = dynamic_cast<TPrcData*>(target->Procedures[i]))
      Op.PreviousBodies["PROCEDURE " + p->Name] = p->GetAlterSQL();
  for (int i = 0; i < target->Functions.Count(); ++i)
    if (auto* f = dynamic_cast<TPrcData*>(target->Functions[i]))
      Op.PreviousBodies["FUNCTION " + f->Name] = f->GetAlterSQL();
  for (int i = 0; i < target->Triggers.Count(); ++i)
    if (auto* t = dynamic_cast<TTrgData*>(target->Triggers[i])) {
      Op.PreviousBodies["TRIGGER " + t->Name] = t->GetAlterSQL();
      if (t->Active)
        Op.PreviousSwitchOn["TRIGGER " + t->Name] =
            "ALTER TRIGGER " + t->QuoteName(t->Name) + " ACTIVE";
    }
}

bool UpgradeRunScript(TSchemaUpgrade::TImpl& Op) {
  LockRelease release{Op.Lock};
  const PhaseEnd phaseEnd{Op};
  TUpgradeResult& r = Op.Result;
  TUpgradePass& p = *Op.Pass;
  if (!Op.TargetConn->Database())
    return Op.Fail(TUpgradeOutcome::Error, "the target connection has no database");
  std::string error;
  if (TargetReadOnly(Op, error))
    return Op.Refuse(TUpgradeRefusal::ReadOnly, "refused: the target database " +
                                                 Op.DatabaseName(Op.TargetConn) +
                                                 " is read-only; nothing was changed");
  if (!error.empty())
    return Op.Fail(TUpgradeOutcome::Error, "cannot open the target database " +
                                               Op.DatabaseName(Op.TargetConn) + ": " + error);
  const auto interrupted = [&Op] {
    return Op.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
  };
  if (TSchemaUpgrade::StopRequested()) return interrupted();
  if (!Op.Options().BackupFile.empty()) {
    Op.Log("backing up the target into " + Op.Options().BackupFile);
    Op.Step(TUpgradeStep::BackingUp, 0);
    Op.Process();
    // A large database takes a while: the caller sees it grow and keeps its window alive.
    const auto grown = [&Op](std::int64_t bytes) {
      Op.Step(TUpgradeStep::BackingUp, bytes);
      if (Op.Options().OnBackupProgress) Op.Options().OnBackupProgress(bytes);
      Op.Process();
    };
    if (!UpgradeBackupDatabase(Op.TargetConn, Op.Options().BackupFile, error, grown))
      return Op.Fail(TUpgradeOutcome::Error,
                     "backup of the target failed: " + error + "; nothing was changed");
    r.BackupFile = Op.Options().BackupFile;
    Op.Log("backup of the target written to " + r.BackupFile);
  }
  if (TSchemaUpgrade::StopRequested()) return interrupted();
  Op.Log("running " + std::to_string(Op.Summary.Statements) + " statement(s) on the target");
  Op.Step(TUpgradeStep::Running, Op.Summary.Statements);
  // A stop request lets the statement under way finish; the rest are passed over.
  int stopAt = -1;
  TCollectionPause pause(*Op.TargetConn->Database());
  const TStatementExecuteEvent before = p.Exec.OnBeforeStatementExecute;
  const TStatementExecuteEvent after = p.Exec.OnAfterStatementExecute;
  std::vector<double> seconds(static_cast<size_t>(p.Exec.Count()), 0.0);
  std::chrono::steady_clock::time_point started;
  // An index built on a second attachment while a row copy runs on the first: each mostly
  // keeps one core busy. The executor waits for it when the copy ends, so nothing else
  // overlaps, and passes it with its outcome when it reaches its place.
  struct Beside {
    int Copy = -1;
    int Index = -1;
    std::future<std::string> Error;
    std::chrono::steady_clock::time_point Began;
  } beside;
  std::map<int, std::pair<std::string, double>> ranBeside;  // index: error, seconds
  const FbDatabase& targetDb = *Op.TargetConn->Database();
  const FbParams besideTransaction = Op.TargetConn->Transaction().params();
  p.Exec.OnBeforeStatementExecute = [&](void* Sender, int Index) {
    if (stopAt < 0 && TSchemaUpgrade::StopRequested()) {
      stopAt = Index;
      for (int i = Index; i < p.Exec.Count(); ++i) p.Exec.Items(i)->Executed = true;
    }
    if (stopAt < 0) pause.Before(*p.Exec.Items(Index));
    if (stopAt < 0 && beside.Copy < 0) {
      const int x = IndexBeside(p.Exec, Index, p.Master.Objs(), p.Target.Objs());
      if (x >= 0 && ranBeside.find(x) == ranBeside.end()) {
        const TStatement& s = *p.Exec.Items(x);
        Op.Log("building " + UpgradeStatementHead(s) + " on a second attachment beside " +
               UpgradeStatementHead(*p.Exec.Items(Index)));
        beside.Copy = Index;
        beside.Index = x;
        beside.Began = std::chrono::steady_clock::now();
        beside.Error = std::async(std::launch::async, RunBeside, targetDb.databaseName(),
                                  targetDb.params(), besideTransaction, s.Text(),
                                  p.Exec.LockRetrySeconds);
      }
    }
    if (stopAt < 0 && before) before(Sender, Index);
    started = std::chrono::steady_clock::now();
  };
  p.Exec.OnAfterStatementExecute = [&](void* Sender, int Index) {
    if (Index >= 0 && static_cast<size_t>(Index) < seconds.size())
      seconds[static_cast<size_t>(Index)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (Index == beside.Copy && beside.Error.valid()) {
      const std::string error = beside.Error.get();
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - beside.Began).count();
      ranBeside[beside.Index] = {error, took};
      p.Exec.SetRanElsewhere(beside.Index, error);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.3f", took);
      Op.Log(UpgradeStatementHead(*p.Exec.Items(beside.Index)) + " built beside the copy in " +
             stamp + " s" + (error.empty() ? "" : ": failed: " + error));
      beside.Copy = -1;
    }
    if (after) after(Sender, Index);
  };
  // The master does not change: its reading for the check after the run goes on meanwhile,
  // while the statements keep the target's disk busy.
  auto again = std::make_unique<TUpgradePass>(Op);
  std::unique_ptr<TMasterReading> masterAgain = Op.StartMasterReading(*again);
  try {
    p.Exec.Execute();
  } catch (const std::exception& e) {
    r.Failures.push_back({"(script)", UpgradeOneLine(e.what())});
  }
  p.Exec.OnBeforeStatementExecute = before;
  p.Exec.OnAfterStatementExecute = after;
  if (beside.Error.valid()) {
    // The copy's run ended without its after event (an exception): the index still counts.
    const std::string error = beside.Error.get();
    ranBeside[beside.Index] = {error, std::chrono::duration<double>(
                                          std::chrono::steady_clock::now() - beside.Began)
                                          .count()};
  }
  for (const auto& [index, outcome] : ranBeside)
    if (TStatement* s = p.Exec.Items(index); s->ErrorText.empty() && !outcome.first.empty())
      s->ErrorText = outcome.first;
  pause.Finish();
  Op.TargetConn->SetConnected(false);
  const int ran = stopAt < 0 ? p.Exec.Count() : stopAt;
  r.Statements.clear();
  for (int i = 0; i < p.Exec.Count(); ++i) {
    const TStatement& s = *p.Exec.Items(i);
    if (!UpgradeIsChange(s)) continue;
    TUpgradeStatementRun run;
    run.Index = i;
    const auto b = ranBeside.find(i);
    run.State = i >= ran && b == ranBeside.end() ? TUpgradeStatementRun::TState::NotRun
                : !s.ErrorText.empty() || (b != ranBeside.end() && !b->second.first.empty())
                    ? TUpgradeStatementRun::TState::Failed
                    : TUpgradeStatementRun::TState::Done;
    run.Seconds = b != ranBeside.end() ? b->second.second
                  : i < ran            ? seconds[static_cast<size_t>(i)]
                                       : 0;
    r.Statements.push_back(run);
  }
  for (int i = 0; i < p.Exec.Count(); ++i) {
    const TStatement& s = *p.Exec.Items(i);
    if (s.ErrorText.empty()) continue;
    r.Failures.push_back({StatementLabel(s), UpgradeOneLine(s.ErrorText)});
  }
  for (const auto& f : r.Failures) Op.Log("statement failed: " + f.Statement + ": " + f.Error);
  if (!r.Failures.empty() || stopAt >= 0) PutBackBodies(Op, ran, stopAt >= 0);
  if (stopAt >= 0) {
    int done = 0;
    for (int i = 0; i < ran; ++i) done += UpgradeIsChange(*p.Exec.Items(i)) ? 1 : 0;
    for (const auto& b : ranBeside) done += b.first >= ran ? 1 : 0;
    Op.Fail(TUpgradeOutcome::Interrupted,
            "interrupted after " + std::to_string(done) + " of " +
                std::to_string(Op.Summary.Statements) +
                " statement(s); what ran is committed: run apply again to finish the upgrade");
    if (!r.BackupFile.empty())
      Op.Log("the target as it was before the upgrade is in " + r.BackupFile);
    return false;
  }

  // Read the target again and compare once more: the proof that the script did its job.
  Op.Step(TUpgradeStep::Verifying);
  const bool read = masterAgain ? Op.FinishBoth(*again, std::move(masterAgain))
                                : Op.ExtractBoth(*again);
  if (!read || !Op.CompareIn(*again)) {
    r.Outcome = TUpgradeOutcome::Error;
    if (!r.BackupFile.empty())
      Op.Log("the target as it was before the upgrade is in " + r.BackupFile);
    return false;
  }
  for (int i = 0; i < again->Exec.Count(); ++i) {
    const TStatement& s = *again->Exec.Items(i);
    if (!UpgradeIsChange(s)) continue;
    r.Remaining.push_back(StatementLabel(s));
    if (!IsBodyKind(s.ObjType) || s.ObjName.empty()) continue;
    const std::string key = BodyKey(s);
    bool named = false;
    for (const auto& h : r.Hazards)
      named = named || (h.Kind == TUpgradeHazardKind::LogicDiffers && h.Object == key);
    if (!named)
      r.Hazards.push_back({TUpgradeHazardKind::LogicDiffers, key,
                           "its logic differs from the master's", -1, false, {}, {}});
  }
  for (const std::string& u : again->Master.Objs()->Uncarried) r.Remaining.push_back("master: " + u);
  for (const std::string& u : again->Target.Objs()->Uncarried) r.Remaining.push_back("target: " + u);
  if (r.Failures.empty() && r.Remaining.empty()) {
    r.Outcome = TUpgradeOutcome::Converged;
    Op.Log("target now matches the master");
    return true;
  }
  r.Outcome = TUpgradeOutcome::Failed;
  if (!r.BackupFile.empty())
    Op.Log("the target as it was before the upgrade is in " + r.BackupFile);
  if (!r.Remaining.empty()) {
    Op.Log("still different after the upgrade (" + std::to_string(r.Remaining.size()) +
           " statement(s) left):");
    for (const auto& l : r.Remaining) Op.Log("  " + l);
  }
  return false;
}
