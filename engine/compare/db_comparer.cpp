#include "engine/compare/db_comparer.h"
#include "engine/model/descriptions.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "engine/kinds/col_data.h"
#include "engine/kinds/column_change.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/flt_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

const char* const kCrLf = "\r\n";

// Kind lists in pairing order.
std::vector<TSortedObjList TCustomObjs::*> PairedLists() {
  return {&TCustomObjs::Domains,      &TCustomObjs::Tables,     &TCustomObjs::Procedures,
          &TCustomObjs::Triggers,     &TCustomObjs::Generators, &TCustomObjs::Exceptions,
          &TCustomObjs::ExtFunctions, &TCustomObjs::Views,      &TCustomObjs::Indices,
          &TCustomObjs::Roles,        &TCustomObjs::Grants,     &TCustomObjs::Constraints,
          &TCustomObjs::Packages,     &TCustomObjs::Defaults,   &TCustomObjs::Rules,
          &TCustomObjs::Publications, &TCustomObjs::Operators,  &TCustomObjs::OpClasses,
          &TCustomObjs::Functions};
}

// Kind lists whose existence flags the preparation sets (operators and classes take no part).
std::vector<TSortedObjList TCustomObjs::*> ExistenceLists() {
  return {&TCustomObjs::Domains,      &TCustomObjs::Tables,     &TCustomObjs::Procedures,
          &TCustomObjs::Triggers,     &TCustomObjs::Generators, &TCustomObjs::Exceptions,
          &TCustomObjs::ExtFunctions, &TCustomObjs::Views,      &TCustomObjs::Indices,
          &TCustomObjs::Roles,        &TCustomObjs::Grants,     &TCustomObjs::Constraints,
          &TCustomObjs::Packages,     &TCustomObjs::Defaults,   &TCustomObjs::Rules,
          &TCustomObjs::Publications, &TCustomObjs::Functions};
}

void PairColumns(TDbObj& A, TDbObj& B) {
  TColumnList* ac = A.GetColumns();
  TColumnList* bc = B.GetColumns();
  if (ac == nullptr || bc == nullptr) return;
  for (int i = 0; i < ac->Count(); ++i) {
    TDbObj* a = ac->Objects(i);
    if (a == nullptr) continue;
    if (TDbObj* b = bc->Find(ac->Names(i))) {
      a->Counterpart = b;
      b->Counterpart = a;
    }
  }
}

// Every object of From finds its namesake in the same list of To.
void PairList(const TSortedObjList& From, const TSortedObjList& To) {
  for (int i = 0; i < From.Count(); ++i) {
    TDbObj* a = From.Objects(i);
    if (a == nullptr) continue;
    TDbObj* b = To.Find(a->GetFullName());
    if (b == nullptr) continue;
    a->Counterpart = b;
    b->Counterpart = a;
    PairColumns(*a, *b);
  }
}

bool IsTable(const TDbObj* Obj) {
  return Obj != nullptr && Obj->Kind == ObjKind::Table;
}

}  // namespace

void TCustomDBComparer::Execute() {
  if (ExtractStructures()) Compare();
}

void TDBComparer::TStructureLink::Watch(TCustomDBStructure* Value) {
  if (FDBStructure == Value) return;
  if (FDBStructure != nullptr) FDBStructure->UnlinkExtractor(this);
  FDBStructure = Value;
  if (Value != nullptr) Value->LinkExtractor(this);
}

TDBComparer::TDBComparer() = default;

TDBComparer::~TDBComparer() {
  FreeInternalExec();
  FMasterLink.Watch(nullptr);
  FTargetLink.Watch(nullptr);
}

TCustomDBStructure* TDBComparer::DBStructureMaster() const {
  return FMasterLink.DBStructure();
}
TCustomDBStructure* TDBComparer::DBStructureTarget() const {
  return FTargetLink.DBStructure();
}

TObjs* TDBComparer::MasterObjs() const {
  TCustomDBStructure* s = DBStructureMaster();
  return s != nullptr ? s->Objs() : nullptr;
}

TObjs* TDBComparer::TargetObjs() const {
  TCustomDBStructure* s = DBStructureTarget();
  return s != nullptr ? s->Objs() : nullptr;
}

void TDBComparer::SetDBStructureMaster(TCustomDBStructure* Value) {
  LinkStructure(FMasterLink, Value, 1);
}

void TDBComparer::SetDBStructureTarget(TCustomDBStructure* Value) {
  LinkStructure(FTargetLink, Value, 2);
}

void TDBComparer::LinkStructure(TStructureLink& Link, TCustomDBStructure* Value,
                                std::uint8_t Role) {
  TCustomDBStructure* previous = Link.DBStructure();
  if (previous == Value) {
    LinkCollections();
    return;
  }
  if (previous != nullptr && previous->Objs() != nullptr) {
    TObjs* objs = previous->Objs();
    if (objs->OtherObjs != nullptr && objs->OtherObjs->OtherObjs == objs)
      objs->OtherObjs->OtherObjs = nullptr;
    objs->OtherObjs = nullptr;
  }
  Link.Watch(Value);
  if (Value == nullptr) return;
  if (TCustomExtract* e = Value->Extractor) {
    e->ShowFullLog = FShowFullLog;
    DatabaseType = e->DatabaseType;
  }
  if (Value->Objs() != nullptr) Value->Objs()->Role = Role;
  LinkCollections();
}

void TDBComparer::LinkCollections() {
  TObjs* m = MasterObjs();
  TObjs* t = TargetObjs();
  if (m == nullptr || t == nullptr) return;
  m->Role = 1;
  t->Role = 2;
  m->OtherObjs = t;
  t->OtherObjs = m;
}

TCustomSQLExec* TDBComparer::SQLExec() const {
  return FSQLExec != nullptr ? FSQLExec.Get() : FInternalExec.get();
}

void TDBComparer::SetSQLExec(TCustomSQLExec* Value) {
  FSQLExec = Value;
  if (Value != nullptr && Value != FInternalExec.get()) FreeInternalExec();
}

void TDBComparer::FreeInternalExec() {
  if (!FInternalExec) return;
  // The collections must not keep pointing at an executor that is going away.
  for (TObjs* o : {MasterObjs(), TargetObjs()})
    if (o != nullptr && o->SQLExec == FInternalExec.get()) o->SQLExec = nullptr;
  if (FSQLExec == FInternalExec.get()) FSQLExec = nullptr;
  FInternalExec.reset();
}

void TDBComparer::SetShowFullLog(bool Value) {
  FShowFullLog = Value;
  for (TCustomDBStructure* s : {DBStructureMaster(), DBStructureTarget()})
    if (s != nullptr && s->Extractor != nullptr) s->Extractor->ShowFullLog = Value;
}

void TDBComparer::DoErrorMessage(const std::string& Text) {
  ReportErrorMessage(OnErrorMessage, this, Text);
}

void TDBComparer::DoLogNextLine(const std::string& Text) {
  ReportLogLine(OnLogNextLine, this, Text);
}

void TDBComparer::Fire(const TNotifyEvent& Event, void* Sender) {
  if (Event) Event(Sender);
}

void TDBComparer::NotAssigned(const std::string& Prop) {
  DoErrorMessage(std::string(ClassName()) + "(" + Name + "): property " + Prop + " not assigned.");
}

TDatabaseType TDBComparer::EffectiveDatabaseType() const {
  if (DatabaseType != dbAbstract) return DatabaseType;
  TObjs* t = TargetObjs();
  return t != nullptr ? t->DatabaseType : dbAbstract;
}

bool TDBComparer::TargetRefusesSystemTableUpdates() const {
  return ::TargetRefusesSystemTableUpdates(TargetObjs());
}

TCompareContext TDBComparer::Context() const {
  TCompareContext c;
  c.Master = MasterObjs();
  c.Target = TargetObjs();
  c.Exec = SQLExec();
  c.Version = IBServerOptions.SQLServerVersion;
  c.SQLDialect = IBServerOptions.SQLDialect;
  c.Options.Assign(IBServerOptions.IBCompareOptions);
  c.CompareObjects = CompareObjects;
  return c;
}

namespace {

// Gives every character field of O that takes the database's default character set that set
// by name: the comparison then sees what it is, whatever default the other side has.
void NameDefaultCharSets(TObjs& O, const std::string& Default) {
  const std::string cs = Default.empty() ? std::string("NONE") : Default;
  const auto name = [&cs](TDbObj* X) {
    auto* f = dynamic_cast<TFldData*>(X);
    if (f != nullptr && f->IsCharacterType() && f->CharSet.empty() && f->DomainName.empty() &&
        f->BodySQL.empty())
      f->CharSet = cs;
  };
  const auto nameAll = [&name](TColumnList* L) {
    for (int i = 0; L != nullptr && i < L->Count(); ++i) name(L->Objects(i));
  };
  for (int i = 0; i < O.Domains.Count(); ++i)
    if (auto* d = dynamic_cast<TDmnData*>(O.Domains.Objects(i)); d != nullptr && d->FieldDef)
      name(d->FieldDef.get());
  for (const TSortedObjList* l : {&O.Tables, &O.Procedures, &O.Functions})
    for (int i = 0; i < l->Count(); ++i)
      if (TDbObj* x = l->Objects(i)) {
        nameAll(x->GetColumns());
        nameAll(x->GetInputParams());
        nameAll(x->GetOutputParams());
      }
}

}  // namespace

void TDBComparer::Prepare() {
  TObjs* m = MasterObjs();
  TObjs* t = TargetObjs();
  LinkCollections();

  for (auto list : PairedLists()) PairList(m->*list, t->*list);
  for (auto list : PairedLists()) PairList(t->*list, m->*list);

  // A WITH CHECK OPTION clause that differs only in letter case is no change.
  if (m->DatabaseType == dbInterBase && t->DatabaseType == dbInterBase) {
    for (int i = 0; i < m->Views.Count(); ++i) {
      auto* mv = dynamic_cast<TViwData*>(m->Views.Objects(i));
      auto* tv = mv != nullptr ? dynamic_cast<TViwData*>(mv->Counterpart) : nullptr;
      if (tv != nullptr) TViwData::MatchCheckOptionCase(*mv, *tv);
    }
  }

  m->SnapshotSources();
  t->SnapshotSources();

  for (auto list : ExistenceLists()) {
    const TSortedObjList& l = m->*list;
    for (int i = 0; i < l.Count(); ++i) {
      TDbObj* o = l.Objects(i);
      if (o == nullptr) continue;
      o->SetExists(o->Counterpart != nullptr);
      if (IsTable(o))
        for (int c = 0; c < o->GetColumns()->Count(); ++c)
          if (TDbObj* col = o->GetColumns()->Objects(c))
            col->SetExists(col->Counterpart != nullptr);
    }
  }
  for (auto list : ExistenceLists()) {
    const TSortedObjList& l = t->*list;
    for (int i = 0; i < l.Count(); ++i) {
      TDbObj* o = l.Objects(i);
      if (o == nullptr) continue;
      o->SetExists(true);
      if (IsTable(o))
        for (int c = 0; c < o->GetColumns()->Count(); ++c)
          if (TDbObj* col = o->GetColumns()->Objects(c)) col->SetExists(true);
    }
  }
}

// Two databases that hold the same schema compare equal, whatever server made them and
// however they were restored: the sides are read into one model in which what the catalog
// stores in more than one way (an implied or explicit collation, a restored or a fresh field
// source) reads the same, and only what DDL can carry is compared. A difference acted on here
// is one the ddl script of the two sides shows.
void TDBComparer::Compare() {
  if (!FCanCompare) return;
  if (DBStructureTarget() == nullptr) {
    NotAssigned("DBStructureTarget");
    return;
  }
  if (DBStructureMaster() == nullptr) {
    NotAssigned("DBStructureMaster");
    return;
  }
  TObjs* m = MasterObjs();
  TObjs* t = TargetObjs();

  // The script moves the target's default character set to the master's before anything else:
  // its fields that take the old default are compared, and written, as the fields of that old
  // set they will be, so that one run moves them too. The target's own default comes back at
  // the end.
  FTargetDBCharSet = t->IBServerOptions.GetDBCharSet();
  const bool moveDefault = m->DatabaseType == dbInterBase && t->DatabaseType == dbInterBase &&
                           IBServerOptions.IBCompareOptions.DbCharsetCompare &&
                           IBServerOptions.IBCompareOptions.FldCharsetCompare &&
                           m->IBServerOptions.GetDBCharSet() != FTargetDBCharSet;
  // The script still connects in the set the target's texts travel in now.
  const std::string targetTexts = t->IBServerOptions.GetTextCharSet();
  if (moveDefault) {
    NameDefaultCharSets(*t, FTargetDBCharSet);
    t->IBServerOptions.SetDBCharSet(m->IBServerOptions.GetDBCharSet());
    t->IBServerOptions.SetTextCharSet(targetTexts.empty() ? std::string("NONE") : targetTexts);
  }
  struct RestoreDefault {
    TObjs* T;
    const std::string& Own;
    std::string Texts;
    bool Moved;
    ~RestoreDefault() {
      if (!Moved) return;
      T->IBServerOptions.SetDBCharSet(Own);
      T->IBServerOptions.SetTextCharSet(Texts == Own ? std::string() : Texts);
    }
  } restoreDefault{t, FTargetDBCharSet, targetTexts, moveDefault};

  // The snapshots Prepare takes must be written as the phases write: with the comparison's
  // options (character sets in parameter texts) and the server version that quotes names.
  m->IBServerOptions.IBCompareOptions.Assign(IBServerOptions.IBCompareOptions);
  t->IBServerOptions.IBCompareOptions.Assign(IBServerOptions.IBCompareOptions);
  if (m->IBServerOptions.SQLServerVersion == st_FireBird_3x ||
      t->IBServerOptions.SQLServerVersion == st_FireBird_3x)
    m->IBServerOptions.SQLServerVersion = t->IBServerOptions.SQLServerVersion = st_FireBird_3x;
  Prepare();
  Fire(OnBeforeCompare, this);

  if (SQLExec() == nullptr) {
    FInternalExec = std::make_unique<TSQLExec>();
    FInternalExec->Name = "SQLExec";
    FInternalExec->DatabaseType = EffectiveDatabaseType();
    FInternalExec->OnErrorMessage = OnErrorMessage;
    FInternalExec->OnLogNextLine = OnLogNextLine;
    FInternalExec->OnProgressUpdate = OnProgressUpdate;
  }
  TCustomSQLExec* exec = SQLExec();
  exec->Clear();
  if (auto* sx = dynamic_cast<TSQLExec*>(exec)) {
    sx->IBServerOptions.Assign(t->IBServerOptions);
    sx->MSSQLOptions.Assign(t->MSSQLServerOptions);
    sx->MySQLOptions.Assign(t->MySQLServerOptions);
    sx->ConnectionOptions.Assign(t->ConnectionOptions);
  }

  m->IBServerOptions.IBCompareOptions.Assign(IBServerOptions.IBCompareOptions);
  t->IBServerOptions.IBCompareOptions.Assign(IBServerOptions.IBCompareOptions);
  // Such a target refuses updates of its system tables, and the executor stores descriptions
  // with COMMENT ON there: the script must show what runs.
  if (TargetRefusesSystemTableUpdates() &&
      IBServerOptions.IBCompareOptions.UpdateDescriptionMode == udSysTables) {
    m->IBServerOptions.IBCompareOptions.UpdateDescriptionMode = udComment;
    t->IBServerOptions.IBCompareOptions.UpdateDescriptionMode = udComment;
  }
  m->SQLExec = exec;
  t->SQLExec = exec;
  // Objects that add statements on their own (a created view's descriptions) read it there.
  m->CompareObjects = CompareObjects;
  t->CompareObjects = CompareObjects;
  // The master's names go to the target's server: a word either side reserves is quoted.
  if (m->IBServerOptions.SQLServerVersion == st_FireBird_3x ||
      t->IBServerOptions.SQLServerVersion == st_FireBird_3x)
    m->IBServerOptions.SQLServerVersion = t->IBServerOptions.SQLServerVersion = st_FireBird_3x;
  FConnectionOptions.Assign(t->ConnectionOptions);

  DoLogNextLine("Comparing databases...");
  {
    // Each statement the phases add goes to the change of its object, even when a phase fails.
    FChanges.Begin(*exec);
    struct TFinish {
      TUpgradeChangeRecorder& R;
      ~TFinish() { R.Finish(); }
    } finish{FChanges};
    RunPhases();
    // One ALTER TABLE per table where the phases left several side by side: each one adds a
    // record format, of which a table has only 255.
    if (EffectiveDatabaseType() == dbInterBase) {
      FChanges.BeforeJoin();
      JoinColumnAlters(*exec);
    }
  }
  Fire(OnAfterCompare, this);
}

void TDBComparer::RunPhases() {
  const TCompareContext ctx = Context();
  const auto has = [this](TCmpObjType k) { return CompareObjects.Contains(k); };
  const bool constraints = has(coPrimaryKey) || has(coForeignKey) || has(coUnique) || has(coCheck);

  PrepareTables(ctx);
  AddScriptHeader();
  CompareDatabaseCharset();
  CompareDatabaseItems();
  if (constraints) DropConstraints(ctx);
  if (has(coDomain)) CreateCollations(ctx);      // before the domains using them
  if (has(coDomain)) AlterCharSetDefaults(ctx);  // before the domains taking a default
  if (has(coDomain)) CreateDomains(ctx);
  if (has(coFunction)) DeclareFunctions(ctx);
  if (has(coFunction)) {
    // The server keeps one filter per pair of sub-types: the old ones go first.
    DropFilters(ctx);
    DeclareFilters(ctx);
  }
  if (has(coTrigger)) EmptyTriggersBeforeDrop(ctx);
  if (has(coProcedure)) DropPackages(ctx);  // before what their bodies use goes
  if (has(coProcedure)) DropOldProcedures(ctx);
  if (has(coTrigger)) DropOldTriggers(ctx);
  if (has(coIndex)) DropIndices(ctx);
  if (has(coView)) DropOldViews(ctx);
  if (has(coFunction)) AlterFunctions(ctx);
  if (has(coException)) DropExceptions(ctx);
  if (has(coFunction)) DropFunctions(ctx);
  if (has(coDomain)) AlterDomains(ctx);
  if (has(coTable)) CreateTables(ctx);
  if (has(coTable)) {
    AddMissingFields(ctx);
    AlterTables(ctx);
  }
  if (has(coTable)) DropTables(ctx);
  if (has(coProcedure)) CreatePackages(ctx);  // headers, before their callers
  if (has(coProcedure)) CreateNewProcedures(ctx);
  if (has(coDomain)) DropDomains(ctx);
  if (has(coDomain)) DropCollations(ctx);  // once nothing uses them
  if (has(coView)) {
    // A view the server would refuse must not cost the rest of the script.
    try {
      CreateViews(ctx);
    } catch (const std::exception& e) {
      DoErrorMessage(e.what());
    } catch (...) {
      DoErrorMessage("Unknown error while creating views");
    }
  }
  if (has(coView)) AlterViews(ctx);
  if (has(coProcedure)) RestorePackageHeaders(ctx);  // emptied for views now there again
  if (has(coTable)) CreateDroppedComputedColumns(ctx);
  if (has(coIndex)) {
    CreateIndices(ctx);
    AlterIndices(ctx);
  }
  if (has(coGenerator)) CreateGenerators(ctx);
  if (has(coException)) {
    CreateExceptions(ctx);
    AlterExceptions(ctx);
  }
  if (constraints) CreateConstraints(ctx);
  if (has(coProcedure)) AlterProcedures(ctx);
  if (has(coTable)) CreateDroppedComputedColumns(ctx);  // those calling altered routines
  if (has(coTrigger)) CreateNewTriggers(ctx);
  if (has(coView)) CreateViews(ctx);
  if (has(coDomain)) AddWaitingDomainChecks(ctx);
  if (has(coTrigger)) AlterTriggers(ctx);
  if (has(coGenerator)) {
    GeneratorDescriptions(ctx);
    DropGenerators(ctx);
  }
  if (has(coProcedure)) AlterProcedures(ctx);
  if (has(coTable)) CreateDroppedComputedColumns(ctx);
  if (has(coView)) {
    // Views over procedures that the second alteration pass emptied or restored come back
    // here, their triggers with them.
    if (CreateMissingViews(ctx) && has(coTrigger)) AlterTriggers(ctx);
  }
  if (has(coProcedure)) CreatePackageBodies(ctx);  // once all they use is there
  if (has(coProcedure)) DescribePackageMembers(ctx);
  if (has(coIndex)) CreateIndicesAfterBodies(ctx);
  if (has(coTable)) UpdatePositions(ctx);
  if (has(coRole)) {
    CreateRoles(ctx);
    RoleDescriptions(ctx);
  }
  if (has(coGrant) || has(coRoleGrant) || has(coUserGrant)) {
    RevokeGrants(ctx);
    AddGrants(ctx);
  }
  if (has(coRole)) DropRoles(ctx);
}

void TDBComparer::AddScriptHeader() {
  if (EffectiveDatabaseType() != dbInterBase) return;
  TObjs* t = TargetObjs();
  TCustomSQLExec* exec = SQLExec();
  if (t == nullptr || exec == nullptr) return;
  const TIBServerOptions& so = t->IBServerOptions;
  const TIBDatabaseOptions& db = so.DatabaseOptions;

  if (!db.ServerVersion.empty() || db.ODSMajorVersion > 0) {
    std::string text;
    if (!db.ServerVersion.empty()) text += "   Server version: " + db.ServerVersion + " " + kCrLf;
    if (db.ODSMajorVersion > 0) {
      char buf[512];
      std::snprintf(buf, sizeof buf,
                    "   SQLDialect: %d. ODS: %d.%d. Forced writes: %s. Sweep inteval: %d.\r\n"
                    "   Page size: %d. Cache pages: %d (%d Kb). Read-only: %s. ",
                    db.SQLDialect, db.ODSMajorVersion, db.ODSMinorVersion,
                    BoolToOnOff(db.ForcedWrites), db.SweepInterval, db.PageSize, db.NumBuffers,
                    static_cast<int>(static_cast<long long>(db.NumBuffers) * db.PageSize / 1024),
                    BoolToTrueFalse(db.ReadOnly));
      text += buf;
    }
    const std::string comment = "/*" + text.substr(2) + "*/";
    if (comment.find_first_not_of(" \t\r\n") != std::string::npos)
      exec->AddComment(comment + kCrLf);
  }

  const std::string names = so.SetNamesSQL();
  if (!names.empty()) exec->AddStatement(names, skSetNames, "", "", 0, 0, so.GetTextCharSet());

  if (so.SQLDialect == 3) exec->AddStatement(so.SetDialectSQL(), skSqlDialect, "", "", 0, 0, "3");

  // The statement keeps the password so that running it connects; the script writer and the
  // log show it masked.
  const std::string connect = ConnectStatementText(t->ConnectionOptions);
  if (!connect.empty()) exec->AddStatement(connect, skConnect);

  if (!so.IBCompareOptions.GenerateCOMMIT) exec->AddStatement("SET AUTODDL ON", skSet);
}

void TDBComparer::CompareDatabaseCharset() {
  if (EffectiveDatabaseType() != dbInterBase) return;
  if (!IBServerOptions.IBCompareOptions.DbCharsetCompare) return;
  TObjs* m = MasterObjs();
  TObjs* t = TargetObjs();
  TCustomSQLExec* exec = SQLExec();
  if (m == nullptr || t == nullptr || exec == nullptr) return;
  const std::string& master = m->IBServerOptions.GetDBCharSet();
  if (master == FTargetDBCharSet) return;

  std::string newSet;
  // Its statements name no object of their own: one change of the database's.
  FChanges.Open({otDatabase, "DATABASE", {}}, TargetRefusesSystemTableUpdates()
                                                  ? TUpgradeAction::Alter
                                                  : TUpgradeAction::CatalogUpdate);
  if (TargetRefusesSystemTableUpdates()) {
    newSet = master.empty() ? "NONE" : master;
    exec->AddStatement("ALTER DATABASE SET DEFAULT CHARACTER SET " + newSet, skStatement, "", "",
                       saAlter, otDatabase, "DATABASE");
  } else if (!master.empty()) {
    exec->AddStatement("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = " + QuoteSQLString(master),
                       skStatement);
    newSet = master;
  } else {
    exec->AddStatement("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = Null", skStatement);
    newSet = "NONE";
  }
  // From here on the master's texts are sent: in the character set they were read in.
  const std::string& texts = m->IBServerOptions.GetTextCharSet();
  exec->AddStatement("SET NAMES " + (texts.empty() ? newSet : texts), skCharSet);
  exec->AddReconnect();
  FChanges.Close();
}

namespace {

// "USING ... FROM ... TO ..." of a mapping, as CREATE and ALTER MAPPING take it.
std::string MappingClause(const TObjs::TMapping& M, const TObjs& Objs) {
  const auto q = [&](const std::string& Name) {
    return QuoteIdentifier(Name, dbInterBase, Objs.IBServerOptions.SQLDialect,
                           Objs.IBServerOptions.SQLServerVersion);
  };
  std::string out = "USING ";
  if (M.Using == 'S')
    out += "ANY PLUGIN SERVERWIDE";
  else if (M.Using == 'M')
    out += "MAPPING";
  else if (M.Using == '*')
    out += "'*'";
  else
    out += M.Plugin.empty() ? "ANY PLUGIN" : "PLUGIN " + q(M.Plugin);
  if (!M.Db.empty()) out += " IN " + q(M.Db);
  // The kind of name is a word of the authentication plugin, written as it is stored.
  bool word = !M.FromType.empty();
  for (char c : M.FromType) word = word && ((c >= 'A' && c <= 'Z') || c == '_');
  const std::string type = word ? M.FromType : "\"" + M.FromType + "\"";
  out += " FROM " + (M.From == "*" ? "ANY " + type : type + " " + q(M.From));
  out += M.ToRole ? " TO ROLE" : " TO USER";
  if (!M.To.empty()) out += " " + q(M.To);
  return out;
}

}  // namespace

void TDBComparer::CompareDatabaseItems() {
  if (EffectiveDatabaseType() != dbInterBase) return;
  TObjs* m = MasterObjs();
  TObjs* t = TargetObjs();
  TCustomSQLExec* exec = SQLExec();
  if (m == nullptr || t == nullptr || exec == nullptr) return;
  const bool fb3 = TargetRefusesSystemTableUpdates();
  if (CompareObjects.Contains(coDescription) && m->DatabaseDescription != t->DatabaseDescription) {
    const std::string& d = m->DatabaseDescription;
    FChanges.Open({otDatabase, "DATABASE", {}}, TUpgradeAction::Description);
    if (fb3 || m->IBServerOptions.IBCompareOptions.UpdateDescriptionMode == udComment)
      exec->AddStatement(
          "COMMENT ON DATABASE IS " +
              (d.empty() ? std::string("NULL")
                         : DescriptionLiteral(d, t->IBServerOptions.GetTextCharSet())),
          skStatement, "", "", saAlter, otDatabase, "DATABASE");
    else
      exec->AddStatement("UPDATE RDB$DATABASE SET RDB$DESCRIPTION = " +
                             (d.empty() ? std::string("NULL") : QuoteSQLString(d)),
                         skStatement, "", "", saAlter, otDatabase, "DATABASE");
    FChanges.Close();
  }
  if (m->DatabaseLinger != t->DatabaseLinger)
    exec->AddStatement(m->DatabaseLinger > 0
                           ? "ALTER DATABASE SET LINGER TO " + std::to_string(m->DatabaseLinger)
                           : std::string("ALTER DATABASE DROP LINGER"),
                       skStatement, "", "", saAlter, otDatabase, "DATABASE");
  // Mappings by name: the target's own go, changed ones are altered, missing ones created.
  for (const TObjs::TMapping& tm : t->Mappings) {
    const bool kept = std::any_of(m->Mappings.begin(), m->Mappings.end(),
                                  [&](const TObjs::TMapping& x) { return x.Name == tm.Name; });
    if (!kept)
      exec->AddStatement(
          "DROP MAPPING " + QuoteIdentifier(tm.Name, dbInterBase, t->IBServerOptions.SQLDialect,
                                            t->IBServerOptions.SQLServerVersion),
          skStatement, "", "", saDrop, otDatabase, tm.Name);
  }
  for (const TObjs::TMapping& mm : m->Mappings) {
    auto same = std::find_if(t->Mappings.begin(), t->Mappings.end(),
                             [&](const TObjs::TMapping& x) { return x.Name == mm.Name; });
    if (same != t->Mappings.end() && *same == mm) continue;
    const bool create = same == t->Mappings.end();
    exec->AddStatement(std::string(create ? "CREATE" : "ALTER") + " MAPPING " +
                           QuoteIdentifier(mm.Name, dbInterBase, m->IBServerOptions.SQLDialect,
                                           m->IBServerOptions.SQLServerVersion) +
                           " " + MappingClause(mm, *m),
                       skStatement, "", "", create ? saCreate : saAlter, otDatabase, mm.Name);
  }
}

bool TDBComparer::ExtractSide(TCustomExtract* Extractor, TCustomDBStructure* Structure,
                              bool IsTarget) {
  const char* side = IsTarget ? "Target" : "Master";
  if (Extractor == nullptr) {
    NotAssigned(std::string("Extractor") + side);
    return false;
  }
  if (Structure == nullptr) {
    NotAssigned(std::string("DBStructure") + side);
    return false;
  }
  Extractor->SetDBStructure(Structure);
  Extractor->ShowFullLog = FShowFullLog;
  TObjs* objs = Structure->Objs();
  objs->IBServerOptions.SQLServerVersion = IBServerOptions.SQLServerVersion;
  objs->IBServerOptions.IBCompareOptions.Assign(IBServerOptions.IBCompareOptions);
  DatabaseType = Extractor->DatabaseType;
  Extractor->ExtractObjects = IBServerOptions.IBCompareOptions.ExtractOnlyComparedObjects
                                  ? CompareObjects
                                  : TCmpObjSetType::All();
  objs->CompareObjects = CompareObjects;
  Extractor->ExtractDatabase();
  if (IsTarget) {
    FConnectionOptions.Assign(objs->ConnectionOptions);
    IBServerOptions.DatabaseOptions.Assign(objs->IBServerOptions.DatabaseOptions);
  }
  FMsgManager.AppendFrom(Extractor->GetMsgManager());
  return true;
}

bool TDBComparer::ExtractStructures() {
  FMsgManager.Clear();
  FCanCompare = true;
  Fire(OnBeforeExtract, this);

  Fire(OnBeforeExtractTarget, this);
  if (!ExtractSide(ExtractorTarget, DBStructureTarget(), true)) return false;
  Fire(OnAfterExtractTarget, this);
  if (FMsgManager.HasErrors()) {
    FCanCompare = false;
  } else {
    Fire(OnBeforeExtractMaster, this);
    // Comparing against a master that was never read would drop the whole target: a missing
    // master side fails the extraction.
    if (!ExtractSide(ExtractorMaster, DBStructureMaster(), false)) {
      FCanCompare = false;
      return false;
    }
    Fire(OnAfterExtractMaster, this);
    if (FMsgManager.HasErrors()) FCanCompare = false;
  }

  DatabaseType = ExtractorTarget->DatabaseType;
  TObjs* t = TargetObjs();
  FConnectionOptions.Assign(t->ConnectionOptions);
  if (DatabaseType == dbInterBase) {
    IBServerOptions.DatabaseOptions.Assign(t->IBServerOptions.DatabaseOptions);
    IBServerOptions.SQLDialect = t->IBServerOptions.SQLDialect;
    IBServerOptions.SetDBCharSet(t->IBServerOptions.GetDBCharSet());
  }

  if (DBStructureMaster() != nullptr) {
    Prepare();
    Fire(OnAfterExtract, this);
  }
  return !FMsgManager.HasErrors();
}
