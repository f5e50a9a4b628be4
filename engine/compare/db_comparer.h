// The comparer: pairs the objects of a master and a target structure and runs the comparison
// phases in dependency-safe order, each phase letting the object kinds add their statements to
// the executor. The result is the executor's statement list (read it with GetScript) and the
// typed changes those statements carry out (Changes, and each statement's Changes).
//
// Errors: configuration errors (a structure or extractor not assigned) are reported through
// OnErrorMessage (the message-box hook without a handler) and end the call quietly. An error
// raised by the first view-creation phase is reported the same way and the comparison goes on;
// an error raised by any other phase leaves Compare as an exception for the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/compare/upgrade_change.h"
#include "engine/kinds/fld_data.h"
#include "engine/model/db_options.h"
#include "engine/model/db_structure.h"
#include "engine/model/msg.h"
#include "engine/model/types.h"

class TCustomSQLExec;
class TSQLExec;
class TObjs;

using TNotifyEvent = std::function<void(void* Sender)>;

class TCustomDBComparer {
 public:
  TCustomDBComparer() = default;
  virtual ~TCustomDBComparer() = default;
  TCustomDBComparer(const TCustomDBComparer&) = delete;
  TCustomDBComparer& operator=(const TCustomDBComparer&) = delete;

  std::string Name;  // component name, used in error texts

  virtual const char* ClassName() const { return "TCustomDBComparer"; }
  // Base: False.
  virtual bool ExtractStructures() { return false; }
  // Base: nothing.
  virtual void Compare() {}
  // ExtractStructures, then Compare when it returned True.
  virtual void Execute();
};

class TDBComparer : public TCustomDBComparer {
 public:
  TDBComparer();
  ~TDBComparer() override;

  // Product; linking a structure with an extractor and every extraction overwrite it.
  TDatabaseType DatabaseType = dbAbstract;
  TCmpObjSetType CompareObjects = TCmpObjSetType::All();
  // Server version and compare options; the compare options go into both collections.
  TIBComparerOptions IBServerOptions;
  TMSSQLServerOptions MSSQLServerOptions;
  TMySQLServerOptions MySQLServerOptions;
  TSybaseServerOptions SybaseServerOptions;

  TLogNextLineEvent OnLogNextLine;
  TErrorMessageEvent OnErrorMessage;
  TProgressUpdateEvent OnProgressUpdate;
  TNotifyEvent OnBeforeExtract, OnAfterExtract;
  TNotifyEvent OnBeforeExtractTarget, OnAfterExtractTarget;
  TNotifyEvent OnBeforeExtractMaster, OnAfterExtractMaster;
  TNotifyEvent OnBeforeCompare, OnAfterCompare;

  const char* ClassName() const override { return "TDBComparer"; }

  // The structures; a destroyed structure reads back as nil. Linking gives the collection its
  // role (1 master, 2 target), links both collections when both are set, unlinks the previous
  // collection, and takes ShowFullLog to / DatabaseType from the structure's extractor.
  TCustomDBStructure* DBStructureMaster() const;
  TCustomDBStructure* DBStructureTarget() const;
  void SetDBStructureMaster(TCustomDBStructure* Value);
  void SetDBStructureTarget(TCustomDBStructure* Value);

  // Extractors used by ExtractStructures only (not owned; nil once destroyed).
  TWatchedRef<TCustomExtract> ExtractorMaster;
  TWatchedRef<TCustomExtract> ExtractorTarget;

  // The executor receiving the statements: the assigned one, else the internal one (created by
  // Compare; nil before). Assigning an executor frees the internal one. Not owned; a destroyed
  // executor reads back as nil.
  TCustomSQLExec* SQLExec() const;
  void SetSQLExec(TCustomSQLExec* Value);

  bool GetShowFullLog() const { return FShowFullLog; }
  // Also copied to the extractors of both structures.
  void SetShowFullLog(bool Value);

  // The target's connection settings, copied from the target collection.
  const TConnectionOptions& ConnectionOptions() const { return FConnectionOptions; }
  // Messages collected from the extractors by the last ExtractStructures.
  const TMsgManager& MsgManager() const { return FMsgManager; }
  // False after an extraction that recorded an error: Compare then does nothing.
  bool CanCompare() const { return FCanCompare; }

  // Runs both extractors (target first) and prepares the comparison; True without errors.
  bool ExtractStructures() override;
  // Builds the script into the executor (emptied first), and the changes.
  void Compare() override;
  // The object differences of the last Compare, in running order, each with its statements.
  const std::vector<std::shared_ptr<TUpgradeChange>>& Changes() const {
    return FChanges.Changes();
  }
  // Database comment, SET NAMES, SET SQL DIALECT 3, the connect statement, SET AUTODDL ON.
  virtual void AddScriptHeader();
  // With DbCharsetCompare: moves the target's default character set to the master's.
  void CompareDatabaseCharset();
  // The database's description and linger, and its local mappings.
  void CompareDatabaseItems();

 protected:
  // Error text "<class>(<name>): property <Prop> not assigned." through OnErrorMessage.
  void NotAssigned(const std::string& Prop);
  void DoErrorMessage(const std::string& Text);
  void DoLogNextLine(const std::string& Text);
  static void Fire(const TNotifyEvent& Event, void* Sender);

 private:
  std::string FTargetDBCharSet;  // the target's own default character set during Compare
  // A silent link on a structure: the structure tells its linked extractors when it goes away,
  // which gives the comparer its removal notice without becoming the structure's extractor.
  class TStructureLink : public TCustomExtract {
   public:
    void Watch(TCustomDBStructure* Value);
  };

  TObjs* MasterObjs() const;
  TObjs* TargetObjs() const;
  TDatabaseType EffectiveDatabaseType() const;
  TCompareContext Context() const;
  // The target is of ODS 12 or later: no system-table updates, DDL only.
  bool TargetRefusesSystemTableUpdates() const;
  // Pairing, check-option case, snapshots, existence (Compare step 3 without its event).
  void Prepare();
  void LinkStructure(TStructureLink& Link, TCustomDBStructure* Value, std::uint8_t Role);
  void LinkCollections();
  // Extracts one side; false when its extractor or structure is missing.
  bool ExtractSide(TCustomExtract* Extractor, TCustomDBStructure* Structure, bool IsTarget);
  void RunPhases();
  void FreeInternalExec();

  TStructureLink FMasterLink;
  TStructureLink FTargetLink;
  TWatchedRef<TCustomSQLExec> FSQLExec;
  std::unique_ptr<TSQLExec> FInternalExec;
  bool FShowFullLog = true;
  TConnectionOptions FConnectionOptions;
  TMsgManager FMsgManager;
  bool FCanCompare = true;
  TUpgradeChangeRecorder FChanges;
};
