// A creation script is an upgrade of an empty database: the master compared with an empty side
// of its own kind (product, dialect, character sets, server), with no attachment and no server.
#include <exception>
#include <string>
#include <vector>

#include "engine/upgrade/upgrade_internal.h"

bool UpgradeExtractForCreation(TSchemaUpgrade::TImpl& Op) {
  // No target: the executor has no connection to write a CONNECT or a RECONNECT for.
  Op.Pass = std::make_unique<TUpgradePass>(Op.Self, nullptr);
  TUpgradePass& p = *Op.Pass;
  const std::string& script = Op.Options().MasterScript;
  if (!script.empty()) {
    std::string error;
    p.Master.Clear();
    if (!ReadScriptStructure(script, Op.Options().ScriptCharSet, "", p.Master, error))
      return Op.Fail(TUpgradeOutcome::Error, "cannot read the script " + error);
  } else {
    if (!Op.MasterConn) return Op.Fail(TUpgradeOutcome::Error, "a master connection is needed");
    Op.Step(TUpgradeStep::Reading);
    if (!Op.ExtractSide(p, p.ExtractMaster, p.Master, Op.MasterConn, "source")) return false;
  }
  RemoveSystemObjects(*p.Master.Objs());
  Op.Extracted = true;
  return true;
}

bool UpgradeCompareForCreation(TSchemaUpgrade::TImpl& Op) {
  TUpgradePass& p = *Op.Pass;
  Op.Step(TUpgradeStep::Comparing);
  TObjs& master = *p.Master.Objs();
  TObjs& empty = *p.Target.Objs();
  // Nothing on the empty side can depend on what the filter leaves out.
  std::vector<std::string> refused;
  UpgradeApplyFilter(Op.Options().Filter, master, empty, refused);
  for (const auto& r : refused) {
    Op.Result.Warnings.push_back(r);
    Op.Log("warning: " + r);
  }
  empty.SetDatabaseType(dbInterBase);
  empty.IBServerOptions.SetDBCharSet(master.IBServerOptions.GetDBCharSet());
  // The script's texts are those of the source: its SET NAMES names their character set.
  empty.IBServerOptions.SetTextCharSet(master.IBServerOptions.GetTextCharSet());
  empty.IBServerOptions.SQLDialect = master.IBServerOptions.SQLDialect;
  // The script is for a server of the source's kind (one of ODS 12 takes descriptions only
  // through COMMENT ON), and its header describes the source.
  empty.IBServerOptions.DatabaseOptions.Assign(master.IBServerOptions.DatabaseOptions);
  empty.ConnectionOptions.Reset();
  // The creation script is for the interactive tool, which has no RECONNECT command.
  empty.IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  p.Cmp.IBServerOptions.IBCompareOptions.UseRECONNECT = false;
  p.Errors.clear();
  try {
    p.Cmp.Compare();
  } catch (const std::exception& e) {
    p.Errors.push_back(e.what());
  }
  if (!p.Errors.empty())
    return Op.Fail(TUpgradeOutcome::Error, "comparison failed: " + p.Errors.front());
  Op.BuildSummary();
  Op.Result.Hazards.clear();
  Op.Compared = true;
  return true;
}
