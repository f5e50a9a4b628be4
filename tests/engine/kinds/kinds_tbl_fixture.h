// Master and target collections linked as the comparer links them, an executor collecting the
// statements, and builders for domains, tables, columns, constraints and indices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace kinds1_test {

// Puts CR LF between lines with none after the last; an empty list gives an empty string.
inline std::string Join(const std::vector<std::string>& Lines) {
  std::string s;
  for (size_t i = 0; i < Lines.size(); ++i) s += (i ? "\r\n" : "") + Lines[i];
  return s;
}

// Column attributes in the order a test table lists them.
struct Col {
  // The defaults describe a nullable INTEGER with no default, domain or computed expression.
  Col(std::string AName, int AType = FldType::Integer, int ALength = 0, int APrecision = 0,
      int AScale = 0, bool ANullable = true, std::string ADefault = "", std::string ADomain = "",
      std::string AComputed = "")
      : Name(std::move(AName)),
        Type(AType),
        Length(ALength),
        Precision(APrecision),
        Scale(AScale),
        Nullable(ANullable),
        Default(std::move(ADefault)),
        Domain(std::move(ADomain)),
        Computed(std::move(AComputed)) {}
  std::string Name;
  int Type;
  int Length;  // CharLength of string types
  int Precision;
  int Scale;
  bool Nullable;
  std::string Default;
  std::string Domain;  // non-empty: domain-typed
  std::string Computed;
};

// Fills F from C (a domain-typed column gets code 87).
inline void Apply(TFldData& F, const Col& C) {
  F.Name = C.Name;
  F.TypeCode = static_cast<std::uint8_t>(C.Domain.empty() ? C.Type : FldType::DomainTyped);
  // The single Length fills both CharLength and ByteLength.
  F.CharLength = C.Length;
  F.ByteLength = C.Length;
  F.Precision = C.Precision;
  F.Scale = C.Scale;
  F.Nullable = C.Nullable;
  F.DefaultSource = C.Default;
  F.DomainName = C.Domain;
  // A non-empty Computed text placed in BodySQL makes the column computed; the tests write it as
  // COMPUTED BY.
  F.BodySQL = C.Computed;
}

// Builds objects into one collection. Each builder gives ownership to Objs through AddObject and
// returns the stored pointer cast back to its kind.
class Side {
 public:
  explicit Side(TObjs& O) : Objs(O) {}
  TObjs& Objs;

  TTblData* Table(const std::string& Name, const std::vector<Col>& Cols) {
    auto t = std::make_unique<TTblData>(&Objs);
    t->Name = Name;
    for (const Col& c : Cols) {
      auto f = std::make_unique<TFldData>(&Objs);
      Apply(*f, c);
      t->AddColumn(std::move(f));
    }
    return static_cast<TTblData*>(Objs.AddObject(std::move(t)));
  }
  // Apply copies the Col's name as well, so it is cleared here and the domain's field definition
  // keeps no column name.
  TDmnData* Domain(const std::string& Name, const Col& Def) {
    auto d = std::make_unique<TDmnData>(&Objs);
    d->Name = Name;
    Apply(*d->FieldDef, Def);
    d->FieldDef->Name.clear();
    return static_cast<TDmnData*>(Objs.AddObject(std::move(d)));
  }
  TCtrData* Constraint(int Type, const std::string& Name, const std::string& Table,
                       std::vector<std::string> Cols) {
    auto c = std::make_unique<TCtrData>(&Objs);
    c->SetCtrType(Type);
    c->Name = Name;
    c->TableName = Table;
    c->KeyColumns = std::move(Cols);
    return static_cast<TCtrData*>(Objs.AddObject(std::move(c)));
  }
  // Segments are added in the order of Cols.
  TIdxData* Index(const std::string& Name, const std::string& Table,
                  const std::vector<std::string>& Cols) {
    auto x = std::make_unique<TIdxData>(&Objs);
    x->Name = Name;
    x->TableName = Table;
    for (const auto& c : Cols) x->AddSegment(c);
    return static_cast<TIdxData*>(Objs.AddObject(std::move(x)));
  }
};

// Both collections send their statements to the one Exec, so Texts and At see every statement from
// either side in the order it was added. M and T are declared after Master and Target so that they
// bind to members already constructed.
class Pair {
 public:
  TObjs Master;
  TObjs Target;
  TSQLExec Exec;
  Side M{Master};
  Side T{Target};
  TIBSQLServerVersionType Version = st_FireBird_2x;
  TIBCompareOptions Options;

  // Each collection gets the same database type and server version. Each also points to the other
  // through OtherObjs.
  Pair() {
    Exec.DatabaseType = dbInterBase;
    for (TObjs* o : {&Master, &Target}) {
      o->SetDatabaseType(dbInterBase);
      o->IBServerOptions.SQLServerVersion = st_FireBird_2x;
      o->SQLExec = &Exec;
    }
    Master.Role = 1;
    Target.Role = 2;
    Master.OtherObjs = &Target;
    Target.OtherObjs = &Master;
  }

  // Compare options go into both collections, as the comparer copies them.
  void SetOptions(bool AllowConversion, bool FldCharsets) {
    Options.AllowDataTypeConversion = AllowConversion;
    Options.FldCharsetCompare = FldCharsets;
    for (TObjs* o : {&Master, &Target}) o->IBServerOptions.IBCompareOptions.Assign(Options);
  }

  // Pairing and existence flags as the comparer sets them before its phases.
  void Prepare() {
    for (auto [ml, tl] :
         {std::pair{&Master.Domains, &Target.Domains}, std::pair{&Master.Tables, &Target.Tables},
          std::pair{&Master.Views, &Target.Views}, std::pair{&Master.Indices, &Target.Indices},
          std::pair{&Master.Constraints, &Target.Constraints}}) {
      // First pass: objects of the same name are linked both ways, and so are their columns of the
      // same name.
      for (int i = 0; i < ml->Count(); ++i) {
        TDbObj* m = ml->Objects(i);
        TDbObj* t = tl->Find(ml->Names(i));
        // A master object with no target object of its name stays unlinked.
        if (!m || !t) continue;
        m->Counterpart = t;
        t->Counterpart = m;
        if (TColumnList* mc = m->GetColumns())
          for (int c = 0; c < mc->Count(); ++c)
            if (TDbObj* tc = t->GetColumns()->Find(mc->Names(c))) {
              mc->Objects(c)->Counterpart = tc;
              tc->Counterpart = mc->Objects(c);
            }
      }
      // Second pass: a master object or column exists only if it found a counterpart.
      for (int i = 0; i < ml->Count(); ++i) {
        TDbObj* m = ml->Objects(i);
        m->SetExists(m->Counterpart != nullptr);
        if (TColumnList* mc = m->GetColumns())
          for (int c = 0; c < mc->Count(); ++c)
            mc->Objects(c)->SetExists(mc->Objects(c)->Counterpart != nullptr);
      }
      // Third pass: every target object and column counts as existing.
      for (int i = 0; i < tl->Count(); ++i) {
        TDbObj* t = tl->Objects(i);
        t->SetExists(true);
        if (TColumnList* tc = t->GetColumns())
          for (int c = 0; c < tc->Count(); ++c) tc->Objects(c)->SetExists(true);
      }
    }
  }

  // By default every object kind is compared; tests pass a narrowed set to exclude kinds. The
  // const_casts let a const Pair hand out the pointers the phases write through.
  TCompareContext Ctx(TCmpObjSetType Kinds = TCmpObjSetType::All()) const {
    TCompareContext c;
    c.Master = const_cast<TObjs*>(&Master);
    c.Target = const_cast<TObjs*>(&Target);
    c.Exec = const_cast<TSQLExec*>(&Exec);
    c.Version = Version;
    c.SQLDialect = 3;
    c.Options.Assign(Options);
    c.CompareObjects = Kinds;
    return c;
  }

  // Every statement text in order, comments included (lines joined with CR LF).
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (int i = 0; i < Exec.Count(); ++i) out.push_back(Join(Exec.Items(i)->Lines));
    return out;
  }
  // Statement texts that are not comments.
  std::vector<std::string> Ddl() const {
    std::vector<std::string> out;
    for (int i = 0; i < Exec.Count(); ++i)
      if (Exec.Items(i)->StmtKind != skComment) out.push_back(Join(Exec.Items(i)->Lines));
    return out;
  }
  const TStatement& At(int Index) const { return *Exec.Items(Index); }
};

}  // namespace kinds1_test
