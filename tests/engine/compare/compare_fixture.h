// A comparer linked to a master and a target structure as the compatibilization window links
// them, with builders that fill the structures the way an extraction would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/db_comparer.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/udf_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace compare_test {

// A typed field: a column, parameter or argument.
struct Fld {
  // The defaults give a nullable INTEGER with no length and no computed source, so only Name is
  // required.
  Fld(std::string AName, int AType = FldType::Integer, int ALength = 0, bool ANullable = true,
      std::string AComputed = "")
      : Name(std::move(AName)),
        Type(AType),
        Length(ALength),
        Nullable(ANullable),
        Computed(std::move(AComputed)) {}
  std::string Name;
  int Type;
  int Length;  // characters of string types
  bool Nullable;
  std::string Computed;  // computed-by source, "(...)"
};

// Copies a Fld onto an engine field. CharLength and ByteLength both receive Length, so VARCHAR(40)
// gets 40 for each.
inline void ApplyFld(TFldData& F, const Fld& D) {
  F.Name = D.Name;
  F.TypeCode = static_cast<std::uint8_t>(D.Type);
  F.CharLength = D.Length;
  F.ByteLength = D.Length;
  F.Nullable = D.Nullable;
  F.BodySQL = D.Computed;
}

// The field is bound to collection O and stays owned by the returned pointer until a Builder
// method moves it into its table, view, procedure or function.
inline std::unique_ptr<TFldData> MakeFld(TObjs& O, const Fld& D) {
  auto f = std::make_unique<TFldData>(&O);
  ApplyFld(*f, D);
  return f;
}

// Fills one collection as an extraction would.
class Builder {
 public:
  // Holds a reference, so a Builder must not outlive the TObjs it fills.
  explicit Builder(TObjs& O) : Objs(O) {}
  TObjs& Objs;

  // Every method here builds its object, passes ownership to Objs through AddObject and returns
  // the pointer AddObject gives back, cast to the concrete type.
  TTblData* Table(const std::string& Name, const std::vector<Fld>& Cols) {
    auto t = std::make_unique<TTblData>(&Objs);
    t->Name = Name;
    for (const Fld& c : Cols) t->AddColumn(MakeFld(Objs, c));
    return static_cast<TTblData*>(Objs.AddObject(std::move(t)));
  }
  TViwData* View(const std::string& Name, const std::vector<std::string>& Cols,
                 const std::string& Select) {
    auto v = std::make_unique<TViwData>(&Objs);
    v->Name = Name;
    v->BodySQL = Select;
    // View columns take only their names from Cols. Each one is a nullable INTEGER by the Fld
    // defaults.
    for (const std::string& c : Cols) v->AddColumn(MakeFld(Objs, Fld(c)));
    return static_cast<TViwData*>(Objs.AddObject(std::move(v)));
  }
  TPrcData* Procedure(const std::string& Name, const std::vector<Fld>& In,
                      const std::vector<Fld>& Out, const std::string& Body) {
    auto p = std::make_unique<TPrcData>(&Objs);
    p->Name = Name;
    p->BodySQL = Body;
    for (const Fld& f : In) p->AddInputParam(MakeFld(Objs, f));
    for (const Fld& f : Out) p->AddOutputParam(MakeFld(Objs, f));
    return static_cast<TPrcData*>(Objs.AddObject(std::move(p)));
  }
  TTrgData* Trigger(const std::string& Name, const std::string& Relation, int Type,
                    const std::string& Body) {
    auto t = std::make_unique<TTrgData>(&Objs);
    t->Name = Name;
    t->TriggerType = Type;
    t->Position = 0;
    t->BodySQL = Body;
    // The relation name is set on the object once it is in the collection.
    TTrgData* raw = static_cast<TTrgData*>(Objs.AddObject(std::move(t)));
    raw->SetRelationName(Relation);
    return raw;
  }
  TUdfData* Function(const std::string& Name, const std::vector<Fld>& Args, const Fld& Returns,
                     const std::string& Entry, const std::string& Module) {
    auto u = std::make_unique<TUdfData>(&Objs);
    u->Name = Name;
    u->EntryPoint = Entry;
    u->ModuleName = Module;
    for (const Fld& a : Args) u->AddArgument(MakeFld(Objs, a));
    // The return field's owner is the function, and its relation name is the function's name.
    u->ReturnDef = MakeFld(Objs, Returns);
    u->ReturnDef->OwnerObject = u.get();
    u->ReturnDef->RelationName = Name;
    return static_cast<TUdfData*>(Objs.AddObject(std::move(u)));
  }
  TExcData* Exception(const std::string& Name, const std::string& Message) {
    auto e = std::make_unique<TExcData>(&Objs);
    e->Name = Name;
    e->ExceptionMessage = Message;
    return static_cast<TExcData*>(Objs.AddObject(std::move(e)));
  }
  TGnrData* Generator(const std::string& Name) {
    auto g = std::make_unique<TGnrData>(&Objs);
    g->Name = Name;
    return static_cast<TGnrData*>(Objs.AddObject(std::move(g)));
  }
  TRolData* Role(const std::string& Name) {
    auto r = std::make_unique<TRolData>(&Objs);
    r->Name = Name;
    return static_cast<TRolData*>(Objs.AddObject(std::move(r)));
  }
  // Privileges on a table (ObjectType 0) or procedure (5); a role membership is ObjectType 13.
  TDbObj* Grant(std::uint32_t Privileges, const std::string& Object, int ObjectType,
                const std::string& Grantee, int GranteeType = 8) {
    auto g = std::make_unique<TGntData>(&Objs);
    g->Privileges = Privileges;
    g->ObjectName = Object;
    g->ObjectType = ObjectType;
    g->Grantee = Grantee;
    g->GranteeType = GranteeType;
    // Only object type 13 gets the role-grant kind. Table and procedure grants keep the default.
    if (ObjectType == 13) g->GrantKind = coRoleGrant;
    return Objs.AddGrant(std::move(g));
  }
  // Obj uses Target (a column of it when Field is given), as the closing pass records it.
  void Uses(TDbObj* Obj, TDbObj* Target, const std::string& Field = "") {
    AddDependency(&Objs, Obj, Target, -1, -1, Field);
  }
};

// Server information of the customer's database as the connection reports it.
inline void DescribeTarget(TObjs& T) {
  // These values are the ones kHeader shows in its comment and its CONNECT line.
  TIBDatabaseOptions& db = T.IBServerOptions.DatabaseOptions;
  db.ServerVersion = "LI-V3.0.11.33703 Firebird 3.0";
  db.ODSMajorVersion = 12;
  db.ODSMinorVersion = 0;
  db.SQLDialect = 3;
  db.ForcedWrites = true;
  db.SweepInterval = 20000;
  db.PageSize = 8192;
  db.NumBuffers = 2048;
  db.ReadOnly = false;
  T.ConnectionOptions.DatabaseName = "server:/dados/ORBELO.FDB";
  T.ConnectionOptions.UserName = "SYSDBA";
  // The password holds a quote, yet the header prints '*****' in its place.
  T.ConnectionOptions.Password = "pa'ss";
}

// The comparer options of the program: character sets compared, type changes allowed, no
// object skipped.
inline void UseProgramOptions(TDBComparer& Cmp) {
  Cmp.DatabaseType = dbInterBase;
  Cmp.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  TIBCompareOptions& o = Cmp.IBServerOptions.IBCompareOptions;
  o.DbCharsetCompare = true;
  o.FldCharsetCompare = true;
  o.AllowDataTypeConversion = true;
  o.IgnoreIBEObjects = false;
}

// The window's configuration: structures, an executor, the comparer options of the program.
class Linked {
 public:
  // Declaration order matters: MasterS and TargetS are built before M and T, whose initializers
  // call their Objs().
  TDBStructure MasterS;
  TDBStructure TargetS;
  TSQLExec Exec;
  TDBComparer Cmp;
  Builder M{*MasterS.Objs()};
  Builder T{*TargetS.Objs()};
  // These are filled by the OnErrorMessage and OnLogNextLine callbacks set in the constructor.
  std::vector<std::string> Errors;
  std::vector<std::string> Log;

  Linked() {
    for (TObjs* o : {MasterS.Objs(), TargetS.Objs()}) {
      o->SetDatabaseType(dbInterBase);
      o->IBServerOptions.SetDBCharSet("WIN1252");
    }
    DescribeTarget(*TargetS.Objs());
    Exec.DatabaseType = dbInterBase;
    Cmp.Name = "DBComparer1";
    UseProgramOptions(Cmp);
    // ModifySystemTables is set only here, not in UseProgramOptions, so the round-trip comparison
    // keeps its default.
    Cmp.IBServerOptions.IBCompareOptions.ModifySystemTables = true;
    // The callbacks capture this, so a Linked must stay where it was built. A copy or move would
    // leave them writing into the original object.
    Cmp.OnErrorMessage = [this](void*, const std::string& Text) { Errors.push_back(Text); };
    Cmp.OnLogNextLine = [this](void*, const std::string& Text) { Log.push_back(Text); };
    // The comparer writes its statements into Exec, which Script reads back.
    Cmp.SetSQLExec(&Exec);
    Cmp.SetDBStructureMaster(&MasterS);
    Cmp.SetDBStructureTarget(&TargetS);
  }

  TObjs& MasterObjs() { return *MasterS.Objs(); }
  TObjs& TargetObjs() { return *TargetS.Objs(); }

  std::vector<std::string> Script() {
    std::vector<std::string> lines;
    Exec.GetScript(lines, true);
    return lines;
  }
  // The script after the eleven header lines.
  std::vector<std::string> Body() {
    std::vector<std::string> lines = Script();
    // A script shorter than the header gives an empty body rather than an iterator past the end.
    if (lines.size() < 11) return {};
    return std::vector<std::string>(lines.begin() + 11, lines.end());
  }
};

// Index of the first line equal to Text at or after From; -1 when missing.
inline int LineOf(const std::vector<std::string>& Lines, const std::string& Text, int From = 0) {
  for (int i = From; i < static_cast<int>(Lines.size()); ++i)
    if (Lines[static_cast<size_t>(i)] == Text) return i;
  return -1;
}

inline std::string Joined(const std::vector<std::string>& Lines) {
  std::string s;
  // Each line, the last included, ends with a newline.
  for (const std::string& l : Lines) s += l + "\n";
  return s;
}

// Equal line lists; otherwise names the first differing line and shows the actual text.
inline ::testing::AssertionResult SameLines(const std::vector<std::string>& Actual,
                                            const std::vector<std::string>& Expected) {
  const size_t n = std::min(Actual.size(), Expected.size());
  size_t i = 0;
  while (i < n && Actual[i] == Expected[i]) ++i;
  // The lists are equal only when every compared line matched and the sizes agree.
  if (i == n && Actual.size() == Expected.size()) return ::testing::AssertionSuccess();
  auto show = [](const std::vector<std::string>& L, size_t k) {
    return k < L.size() ? "\"" + L[k] + "\"" : std::string("(end)");
  };
  return ::testing::AssertionFailure()
         << "line " << i << ": actual " << show(Actual, i) << ", expected " << show(Expected, i)
         << " (" << Actual.size() << " lines, expected " << Expected.size() << ")\n"
         << Joined(Actual);
}

}  // namespace compare_test
