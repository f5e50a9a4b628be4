/*
 * Builds one extraction-and-comparison pass: both extractors, the comparer and the SQL executor
 * are set for Firebird 2.x, with charset comparison, system-table changes and data type conversion
 * allowed, and every event is forwarded to the caller's handlers. The comparer is given the
 * executor and both structures, so its statements run on the target connection. Errors from the
 * extractors and the comparer are also kept in Errors, while the executor's are only forwarded.
 */
#include "engine/upgrade/upgrade_internal.h"

TUpgradePass::TUpgradePass(TSchemaUpgrade::TImpl& Op) : TUpgradePass(Op.Self, Op.TargetConn) {}

TUpgradePass::TUpgradePass(TUpgradeEvents& Events, TDBCCustomConnection* TargetConnection) {
  Exec.Name = "IBSQLExec";
  Exec.SetDBCConnection(TargetConnection);
  Exec.ShareCatalogCommits = true;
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

  // The handlers hold Events by reference and this by pointer, so Events must outlive the pass.
  auto err = [this, &Events](void* Sender, const std::string& Text) {
    Errors.push_back(Text);
    if (Events.OnErrorMessage) Events.OnErrorMessage(Sender, Text);
  };
  auto log = [&Events](void* Sender, const std::string& Text) {
    if (Events.OnLogNextLine) Events.OnLogNextLine(Sender, Text);
  };
  // Each progress step also calls OnProcessMessages, so long extractions keep the caller's message
  // handling going.
  auto progress = [&Events](void* Sender, int Value, int Max) {
    if (Events.OnProgressUpdate) Events.OnProgressUpdate(Sender, Value, Max);
    if (Events.OnProcessMessages) Events.OnProcessMessages();
  };
  auto process = [&Events]() {
    if (Events.OnProcessMessages) Events.OnProcessMessages();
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
  Exec.OnErrorMessage = [&Events](void* Sender, const std::string& Text) {
    if (Events.OnErrorMessage) Events.OnErrorMessage(Sender, Text);
  };
  // The destructor clears this link before the members are destroyed.
  Cmp.SetSQLExec(&Exec);
  Cmp.SetDBStructureMaster(&Master);
  Cmp.SetDBStructureTarget(&Target);
}

