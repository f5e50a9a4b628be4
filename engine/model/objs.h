// The metadata collection of one database: one sorted owning list per object kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/destroy_notifier.h"
#include "engine/model/db_obj.h"
#include "engine/model/db_options.h"
#include "engine/model/obj_list.h"
#include "engine/model/types.h"

class TDBStructure;
class TCustomSQLExec;
class TObjs;

class TCustomObjs {
 public:
  TCustomObjs();
  virtual ~TCustomObjs();
  TCustomObjs(const TCustomObjs&) = delete;
  TCustomObjs& operator=(const TCustomObjs&) = delete;

  TDBStructure* Structure = nullptr;  // owning structure, if any
  TObjs* OtherObjs = nullptr;         // the other side while linked; cleared when it goes
  TCmpObjSetType CompareObjects = TCmpObjSetType::All();
  TConnectionOptions ConnectionOptions;  // UserName/Password from the configured defaults
  TIBServerOptions IBServerOptions;
  TMSSQLServerOptions MSSQLServerOptions;
  TMySQLServerOptions MySQLServerOptions;
  TSybaseServerOptions SybaseServerOptions;
  TDatabaseType DatabaseType = dbAbstract;
  std::uint8_t Role = 0;              // 0 unlinked, 1 master, 2 target
  // Where objects add statements (set by the comparer); nil once the executor is destroyed.
  TWatchedRef<TCustomSQLExec> SQLExec;
  // What the engine says about this collection with no component to report it: debug lines
  // (one per dependent body the comparison empties) and errors for a message box. Each
  // collection has its own, so two upgrades in one process never hear each other; unassigned,
  // the process-wide DebugLineProc and ShowMessageBox take them. Declared before the lists:
  // objects freed with the collection may still report.
  std::function<void(const std::string& Text)> OnDebugLine;
  std::function<void(const std::string& Text)> OnMessageBox;
  void DoDebugLine(const std::string& Text) const;
  void DoMessageBox(const std::string& Text) const;

  TSortedObjList Schemas, Domains, ExtFunctions, Triggers, Procedures, Tables, Exceptions,
      Generators, Indices, Views, Roles, Grants, Constraints, Rules, Defaults, Packages,
      Publications, Operators, OpClasses, Collations, Filters,
      Functions;  // stored (PSQL or external-engine) functions, not the DECLAREd ones

  // Objects of the catalog the engine cannot carry ("<kind> <name>", with the reason): a
  // comparison that meets one cannot say the databases match. Filled by the extraction.
  std::vector<std::string> Uncarried;

  // Database-wide items: the database's description, its linger (seconds, 0 none) and its
  // local mappings (Firebird 3), kept sorted by name.
  struct TMapping {
    std::string Name;
    char Using = 'P';    // P: a plugin (Plugin empty: any), S: any plugin server-wide, M: mapping
    std::string Plugin;  // empty: any plugin
    std::string Db;      // empty: any database
    std::string FromType;
    std::string From;  // "*": ANY
    bool ToRole = false;
    std::string To;  // empty: the same name
    bool operator==(const TMapping& B) const {
      return Name == B.Name && Using == B.Using && Plugin == B.Plugin && Db == B.Db &&
             FromType == B.FromType && From == B.From && ToRole == B.ToRole && To == B.To;
    }
  };
  std::string DatabaseDescription;
  int DatabaseLinger = 0;
  std::vector<TMapping> Mappings;
  // Files M in its place by name, replacing a namesake; false when M's name is empty.
  bool PutMapping(const TMapping& M);

  // Frees every object, empties every list and resets the database information.
  virtual void Clear();
  // Views, procedures, triggers: SourceSQL and CurrentSQL := GetCreateSQL.
  virtual void SnapshotSources();

  TDbObj* FindDomain(const std::string& Name) const { return Domains.Find(Name); }
  TDbObj* FindTable(const std::string& Name) const { return Tables.Find(Name); }
  TDbObj* FindView(const std::string& Name) const { return Views.Find(Name); }
  TDbObj* FindProcedure(const std::string& Name) const { return Procedures.Find(Name); }
  TDbObj* FindTrigger(const std::string& Name) const { return Triggers.Find(Name); }
  TDbObj* FindGenerator(const std::string& Name) const { return Generators.Find(Name); }
  TDbObj* FindException(const std::string& Name) const { return Exceptions.Find(Name); }
  TDbObj* FindIndex(const std::string& Name) const { return Indices.Find(Name); }
  TDbObj* FindExtFunction(const std::string& Name) const { return ExtFunctions.Find(Name); }
  TDbObj* FindFunction(const std::string& Name) const { return Functions.Find(Name); }
  // The procedure, or the stored function when Like is one, of this name.
  TDbObj* FindRoutine(const TDbObj& Like, const std::string& Name) const {
    return Like.IsStoredFunction() ? FindFunction(Name) : FindProcedure(Name);
  }
  TDbObj* FindRole(const std::string& Name) const { return Roles.Find(Name); }
  TDbObj* FindConstraint(const std::string& Name) const { return Constraints.Find(Name); }
  TDbObj* FindTableField(const std::string& Table, const std::string& Field) const;
  TDbObj* FindViewField(const std::string& View, const std::string& Field) const;
  // Input parameters first, then output parameters.
  TDbObj* FindProcParam(const std::string& Procedure, const std::string& Param) const;

  // The kind list an object of this kind code is filed in; nil for kinds not filed.
  TSortedObjList* ListForKind(int Kind);

  // Files Obj under GetFullName in its kind list and returns it. Refused (nil returned) when
  // the key is already held (the first object stays) or the kind is not filed ("Unknown
  // DbObject to add (<class>)" reported to the structure's extractor). A refused object is
  // freed when FreeIfRejected; otherwise it stays in Obj.
  TDbObj* AddObject(std::unique_ptr<TDbObj>& Obj, bool FreeIfRejected);
  TDbObj* AddObject(std::unique_ptr<TDbObj> Obj) { return AddObject(Obj, true); }

  // Merges G into an equal existing grant (result nil, G freed) or files it (result G).
  TDbObj* AddGrant(std::unique_ptr<TDbObj> G);
  // Recomputes every grant's key from GetFullName and re-sorts.
  void RekeyGrants();

  void SetDatabaseType(TDatabaseType T);
  bool CaseSensitive() const;

  TObjs* MasterObjs();
  TObjs* TargetObjs();

 private:
  // The grants AddGrant may merge into, grouped by object, grantee and option, each group in
  // list order; kept up to date by AddGrant and rebuilt when Grants changed otherwise.
  struct TGrantGroups;
  std::unique_ptr<TGrantGroups> FGrantGroups;
  std::vector<std::pair<std::string, TGntBase*>>& GrantGroupOf(const TGntBase& G);
};

class TObjs : public TCustomObjs {
 public:
  TObjs();
  ~TObjs() override;
  TScriptOptions ScriptOptions;
  bool StateFlag1 = false;  // used by other products
  bool StateFlag2 = false;
};
