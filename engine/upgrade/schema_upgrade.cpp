#include "engine/upgrade/schema_upgrade.h"

#include <atomic>
#include <exception>
#include <utility>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_ex_parser.h"
#include "engine/script/ib_sql_exec.h"
#include "engine/upgrade/upgrade_changes.h"
#include "engine/upgrade/upgrade_internal.h"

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
std::atomic<bool> gUpgradeStop{false};
}  // namespace

void TSchemaUpgrade::RequestStop() {
  gUpgradeStop.store(true);
  TIbExParser::RequestStop();
}

void TSchemaUpgrade::ClearStop() {
  gUpgradeStop.store(false);
  TIbExParser::ClearStop();
}

bool TSchemaUpgrade::StopRequested() {
  return gUpgradeStop.load();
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

void AddOnce(std::vector<std::string>& List, const std::string& Item) {
  for (const auto& s : List)
    if (s == Item) return;
  List.push_back(Item);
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

void UpgradeCopyLogin(const FbDatabase& From, FbDatabase& To) {
  To.setDatabaseName(From.databaseName());
  for (const auto& [name, value] : From.params().items()) To.params().setValue(name, value);
}

std::string UpgradeOneLine(const std::string& Text) {
  std::string out;
  bool pendingSep = false;
  for (char c : Text) {
    if (c == '\r' || c == '\n') {
      pendingSep = !out.empty();
      continue;
    }
    if (pendingSep) {
      out += "; ";
      pendingSep = false;
    }
    out += c;
  }
  return out;
}

void TSchemaUpgrade::TImpl::BuildSummary() {
  Summary = {};
  TObjs* target = Pass->Target.Objs();
  for (const std::string& u : Pass->Master.Objs()->Uncarried)
    Summary.Uncarried.push_back("master: " + u);
  for (const std::string& u : target->Uncarried) Summary.Uncarried.push_back("target: " + u);
  for (int i = 0; i < Pass->Exec.Count(); ++i) {
    const TStatement& s = *Pass->Exec.Items(i);
    // A change the engine cannot carry out runs nothing but leaves the databases different.
    if (s.NotDone) Summary.Uncarried.push_back("target: " + NotDoneText(s));
    if (!UpgradeIsChange(s)) continue;
    ++Summary.Statements;
    // One ALTER TABLE may change several columns: each is named.
    for (size_t j = 0; j <= s.JoinedNames.size(); ++j) {
      const std::string& obj = j == 0 ? s.ObjName : s.JoinedNames[j - 1];
      const std::string name =
          j == 0 ? UpgradeObjectName(s) : "COLUMN " + s.ParentName + "." + obj;
      if (name.empty()) continue;
      switch (s.Action) {
        case saCreate:
        case saCreateEmpty:
          AddOnce(Summary.Created, name);
          break;
        case saDrop:
          AddOnce(Summary.Dropped, name);
          if (UpgradeDropLosesData(s, obj, *Pass->Master.Objs(), *target))
            AddOnce(Summary.DataLost, name);
          break;
        case saEmptyBeforeDrop:
          break;
        default:
          AddOnce(Summary.Altered, name);
          break;
      }
    }
  }
}

TUpgradePass::TUpgradePass(TSchemaUpgrade::TImpl& Op) {
  TSchemaUpgrade& up = Op.Self;
  Exec.Name = "IBSQLExec";
  Exec.SetDBCConnection(Op.TargetConn);
  Exec.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  TIBCompareOptions& eo = Exec.IBServerOptions.IBCompareOptions;
  eo.DbCharsetCompare = eo.FldCharsetCompare = eo.ModifySystemTables = true;
  eo.AllowDataTypeConversion = true;

  Cmp.Name = "DBComparer1";
  Cmp.DatabaseType = dbInterBase;
  Cmp.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  TIBCompareOptions& o = Cmp.IBServerOptions.IBCompareOptions;
  o.DbCharsetCompare = o.FldCharsetCompare = o.ModifySystemTables = true;
  o.AllowDataTypeConversion = true;
  o.IgnoreIBEObjects = false;

  auto err = [this, &up](void* Sender, const std::string& Text) {
    Errors.push_back(Text);
    if (up.OnErrorMessage) up.OnErrorMessage(Sender, Text);
  };
  auto log = [&up](void* Sender, const std::string& Text) {
    if (up.OnLogNextLine) up.OnLogNextLine(Sender, Text);
  };
  auto progress = [&up](void* Sender, int Value, int Max) {
    if (up.OnProgressUpdate) up.OnProgressUpdate(Sender, Value, Max);
    if (up.OnProcessMessages) up.OnProcessMessages();
  };
  auto process = [&up]() {
    if (up.OnProcessMessages) up.OnProcessMessages();
  };
  ExtractMaster.Name = "IBDBExtract1";
  ExtractTarget.Name = "IBDBExtract2";
  for (TIBDBExtract* e : {&ExtractMaster, &ExtractTarget}) {
    e->OnErrorMessage = err;
    e->OnLogNextLine = log;
    e->OnProgressUpdate = progress;
    e->OnProcessMessages = process;
  }
  Cmp.OnErrorMessage = err;
  Cmp.OnLogNextLine = log;
  Cmp.OnProgressUpdate = progress;
  Exec.OnLogNextLine = log;
  Exec.OnProgressUpdate = progress;
  Exec.OnProcessMessages = process;
  // Statement errors stay on their statements; the result lists them after the run.
  Exec.OnErrorMessage = [&up](void* Sender, const std::string& Text) {
    if (up.OnErrorMessage) up.OnErrorMessage(Sender, Text);
  };
  Cmp.SetSQLExec(&Exec);
  Cmp.SetDBStructureMaster(&Master);
  Cmp.SetDBStructureTarget(&Target);
}

TSchemaUpgrade::TSchemaUpgrade(TDBCConnectionIBX* Master, TDBCConnectionIBX* Target)
    : FImpl(std::make_unique<TImpl>(*this, Master, Target)) {}

TSchemaUpgrade::~TSchemaUpgrade() = default;

bool TSchemaUpgrade::Extract() {
  TImpl& d = *FImpl;
  d.Result = {};
  d.Summary = {};
  d.Extracted = d.Compared = false;
  if (!d.MasterConn || !d.TargetConn)
    return d.Fail(TUpgradeOutcome::Error, "master and target connections are needed");
  d.Pass = std::make_unique<TUpgradePass>(d);
  // A script target is read, never locked, recovered or changed.
  const bool scriptTarget = !d.Options().TargetScript.empty();
  if (!scriptTarget && d.Options().Lock && !d.Lock.Held()) {
    // The before-connect handler may be what names the target.
    if (d.TargetConn->Database() && d.TargetConn->Database()->databaseName().empty())
      d.TargetConn->DoBeforeConnect();
    std::string error;
    if (!d.TargetConn->Database())
      return d.Fail(TUpgradeOutcome::Error, "the target connection has no database");
    if (!d.Lock.Acquire(*d.TargetConn->Database(), error))
      return d.Fail(
          error.rfind("refused", 0) == 0 ? TUpgradeOutcome::Refused : TUpgradeOutcome::Error,
          error);
  }
  // Through a server only: the embedded engine keeps a database file to one process.
  if (!scriptTarget && !d.Options().Lock && d.TargetConn->Database()) {
    if (d.TargetConn->Database()->databaseName().empty()) d.TargetConn->DoBeforeConnect();
  }
  if (!scriptTarget && !d.Options().Lock && d.TargetConn->Database() &&
      FbDatabase::isRemoteName(d.TargetConn->Database()->databaseName())) {
    const std::string holder = UpgradeLockHolder(*d.TargetConn->Database());
    if (!holder.empty()) {
      d.Result.Warnings.push_back("an upgrade is running on the target database (" + holder +
                                  "): what is read now may be stale when it ends");
      d.Log("warning: " + d.Result.Warnings.back());
    }
  }
  if (!scriptTarget && d.Options().Recover) {
    // Nothing is written to a target whose storage is damaged: not even the recovery.
    TUpgradeHazard damage;
    std::string error;
    if (d.TargetConn->Database() && UpgradeFindDamage(*d.TargetConn->Database(), damage, error)) {
      d.Result.Hazards.push_back(damage);
      return d.Fail(TUpgradeOutcome::Refused, "refused: the target database " +
                                                  d.DatabaseName(d.TargetConn) +
                                                  " is damaged: " + damage.Detail +
                                                  "; nothing was changed");
    }
    if (!UpgradeRecover(d)) return false;
  }
  if (StopRequested()) return d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
  d.Step(TUpgradeStep::Reading);
  if (!d.ExtractBoth(*d.Pass)) {
    if (StopRequested()) d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
    return false;
  }
  d.Log("< Extração Encerrada. >");
  d.Extracted = true;
  return true;
}

bool TSchemaUpgrade::Compare() {
  TImpl& d = *FImpl;
  if (!d.Extracted) return d.Fail(TUpgradeOutcome::Error, "nothing extracted to compare");
  d.Step(TUpgradeStep::Comparing);
  UpgradeSnapshotBodies(d);
  if (!d.CompareIn(*d.Pass)) return false;
  if (StopRequested()) return d.Fail(TUpgradeOutcome::Interrupted, "interrupted before any statement of the upgrade ran");
  d.BuildSummary();
  d.Result.Hazards.clear();
  if (d.Self.Options.TargetScript.empty() && d.Self.Options.ReadData) {
    d.Step(TUpgradeStep::Checking);
    if (!UpgradeFindHazards(d)) return false;
  }
  // The log carries the plan's hazards, so a window showing it shows them.
  for (const auto& h : d.Result.Hazards) d.Log("hazard: " + UpgradeHazardLine(h));
  d.Compared = true;
  return true;
}

bool TSchemaUpgrade::Execute() {
  TImpl& d = *FImpl;
  if (!d.Compared) return d.Fail(TUpgradeOutcome::Error, "nothing compared to execute");
  if (!Options.TargetScript.empty())
    return d.Fail(TUpgradeOutcome::Error, "a script target cannot be upgraded: give a database");
  d.Result.Failures.clear();
  d.Result.Remaining.clear();
  if (d.Summary.Statements == 0) {
    // Objects the engine cannot carry may differ unseen: never a match over them.
    if (!d.Summary.Uncarried.empty()) {
      d.Result.Outcome = TUpgradeOutcome::Failed;
      d.Result.Remaining = d.Summary.Uncarried;
      d.Log("nothing to run, but objects the engine cannot carry may differ");
      return false;
    }
    d.Result.Outcome = TUpgradeOutcome::NothingToDo;
    d.Log("target already matches the master: nothing to run");
    return true;
  }
  const std::vector<TUpgradeHazard> refused = RefusedHazards();
  if (!refused.empty()) {
    for (const auto& h : refused) d.Log("refused: " + UpgradeHazardLine(h));
    bool blocking = false;
    for (const auto& h : refused) blocking = blocking || h.Blocking;
    return d.Fail(TUpgradeOutcome::Refused,
                  blocking ? "refused: the upgrade would fail on the target's data (" +
                                 std::to_string(refused.size()) + " hazard(s))"
                           : "refused: the upgrade carries " + std::to_string(refused.size()) +
                                 " hazard(s) not allowed");
  }
  return UpgradeRunScript(d);
}

bool TSchemaUpgrade::Run() {
  return Extract() && Compare() && Execute();
}

std::vector<std::string> TSchemaUpgrade::ScriptLines(bool RecordLines) {
  std::vector<std::string> lines;
  if (FImpl->Pass) FImpl->Pass->Exec.GetScript(lines, RecordLines);
  return lines;
}

std::string TSchemaUpgrade::ScriptText() {
  std::string text;
  for (std::string l : ScriptLines()) {
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    text += l;
    text += '\n';
  }
  return text;
}

const TUpgradeSummary& TSchemaUpgrade::Summary() const {
  return FImpl->Summary;
}
const TUpgradeResult& TSchemaUpgrade::Result() const {
  return FImpl->Result;
}

TIBSQLExec& TSchemaUpgrade::SQLExec() {
  if (!FImpl->Pass) FImpl->Pass = std::make_unique<TUpgradePass>(*FImpl);
  return FImpl->Pass->Exec;
}

const TObjs* TSchemaUpgrade::MasterObjs() const {
  return FImpl->Pass ? FImpl->Pass->Master.Objs() : nullptr;
}

const TObjs* TSchemaUpgrade::TargetObjs() const {
  return FImpl->Pass ? FImpl->Pass->Target.Objs() : nullptr;
}

std::vector<TUpgradeHazard> TSchemaUpgrade::RefusedHazards() const {
  std::vector<TUpgradeHazard> out;
  for (const auto& h : FImpl->Result.Hazards) {
    bool allowed = false;
    switch (h.Kind) {
      case TUpgradeHazardKind::DataRemoved:
        allowed = Options.AllowDrop;
        break;
      case TUpgradeHazardKind::Lossy:
        allowed = Options.AllowLossy;
        break;
      case TUpgradeHazardKind::Rebuild:
      case TUpgradeHazardKind::LogicDiffers:
        allowed = true;
        break;
      case TUpgradeHazardKind::NotNull:
      case TUpgradeHazardKind::Violation:
      case TUpgradeHazardKind::Damaged:
        allowed = false;
        break;
    }
    if (h.Blocking || !allowed) out.push_back(h);
  }
  return out;
}

std::string UpgradeHazardKindText(TUpgradeHazardKind Kind) {
  switch (Kind) {
    case TUpgradeHazardKind::DataRemoved:
      return "data removed";
    case TUpgradeHazardKind::Lossy:
      return "lossy";
    case TUpgradeHazardKind::NotNull:
      return "not null";
    case TUpgradeHazardKind::Violation:
      return "violation";
    case TUpgradeHazardKind::Rebuild:
      return "rebuild";
    case TUpgradeHazardKind::LogicDiffers:
      return "logic differs";
    case TUpgradeHazardKind::Damaged:
      return "damaged";
  }
  return "";
}

std::string UpgradeHazardLine(const TUpgradeHazard& H) {
  std::string line = UpgradeHazardKindText(H.Kind) + ": " + H.Object;
  if (H.Rows >= 0) line += " (" + std::to_string(H.Rows) + " row(s))";
  if (!H.Detail.empty()) line += ": " + H.Detail;
  return line;
}

TUpgradeExit UpgradeExit(const TUpgradeResult& R) {
  switch (R.Outcome) {
    case TUpgradeOutcome::NothingToDo:
    case TUpgradeOutcome::Converged:
      return TUpgradeExit::Match;
    case TUpgradeOutcome::Failed:
      return R.Failures.empty() ? TUpgradeExit::Differs : TUpgradeExit::StatementFailed;
    case TUpgradeOutcome::Refused:
      return TUpgradeExit::Refused;
    case TUpgradeOutcome::Interrupted:
      return TUpgradeExit::Interrupted;
    case TUpgradeOutcome::NotRun:
    case TUpgradeOutcome::Error:
      break;
  }
  return TUpgradeExit::Error;
}
