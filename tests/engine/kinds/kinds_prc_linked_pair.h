// A master and a target collection linked as the comparer links them, with one executor
// collecting the statements the object kinds add.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/fld_data.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace kinds2_test {

// One added statement, reduced to what the tests assert.
struct Stmt {
  int Kind;
  int Action;
  int ObjType;
  std::string Name;
  std::string Text;  // lines joined with CR LF, no trailing break
};

// CR LF goes only between lines, so an empty list gives an empty string and a single line comes
// back unchanged.
inline std::string JoinLines(const std::vector<std::string>& Lines) {
  std::string s;
  for (size_t i = 0; i < Lines.size(); ++i) s += (i ? "\r\n" : "") + Lines[i];
  return s;
}

// Owns both collections and the executor; contexts and collections hold plain pointers to these
// members and to each other, so they are only usable while the LinkedPair lives.
class LinkedPair {
 public:
  TObjs Master;
  TObjs Target;
  TSQLExec Exec;

  // Both collections share one executor and one server version, and each points at the other
  // through OtherObjs.
  explicit LinkedPair(TIBSQLServerVersionType Version = st_FireBird_2x) {
    Exec.DatabaseType = dbInterBase;
    for (TObjs* o : {&Master, &Target}) {
      o->SetDatabaseType(dbInterBase);
      o->IBServerOptions.SQLServerVersion = Version;
      o->SQLExec = &Exec;
    }
    Master.Role = 1;
    Target.Role = 2;
    Master.OtherObjs = &Target;
    Target.OtherObjs = &Master;
    Exec.IBServerOptions.SQLServerVersion = Version;
  }

  template <class T>
  T* AddMaster(std::unique_ptr<T> Obj) {
    return static_cast<T*>(Master.AddObject(std::move(Obj)));
  }
  template <class T>
  T* AddTarget(std::unique_ptr<T> Obj) {
    return static_cast<T*>(Target.AddObject(std::move(Obj)));
  }

  // What the comparer does before its phases: pairing by key (columns inside paired tables
  // and views), snapshots of the sources, and the existence flags.
  void Prepare() {
    // The same thirteen lists in the same order for both sides, so index k names one object kind
    // in each collection.
    auto lists = [](TObjs& o) {
      return std::vector<TSortedObjList*>{
          &o.Domains,      &o.Tables, &o.Procedures, &o.Triggers, &o.Generators, &o.Exceptions,
          &o.ExtFunctions, &o.Views,  &o.Indices,    &o.Roles,    &o.Grants,     &o.Constraints,
          &o.Functions};
    };
    auto ml = lists(Master);
    auto tl = lists(Target);
    for (size_t k = 0; k < ml.size(); ++k) {
      for (int i = 0; i < ml[k]->Count(); ++i) {
        TDbObj* m = ml[k]->Objects(i);
        // Pairing looks the master's name up in the target list of the same kind; an object found
        // on only one side keeps a null Counterpart.
        TDbObj* t = tl[k]->Find(ml[k]->Names(i));
        if (m == nullptr || t == nullptr) continue;
        m->Counterpart = t;
        t->Counterpart = m;
        TColumnList* mc = m->GetColumns();
        TColumnList* tc = t->GetColumns();
        // When either side has no column list the pair is linked at the object level only;
        // otherwise columns are paired by name too.
        if (mc == nullptr || tc == nullptr) continue;
        for (int c = 0; c < mc->Count(); ++c)
          if (TDbObj* tcol = tc->Find(mc->Names(c))) {
            mc->Objects(c)->Counterpart = tcol;
            tcol->Counterpart = mc->Objects(c);
          }
      }
    }
    Master.SnapshotSources();
    Target.SnapshotSources();
    // A master object exists only when paired, since the target then already has it; columns of
    // master tables follow the same rule one by one.
    for (auto* l : ml)
      for (int i = 0; i < l->Count(); ++i)
        if (TDbObj* m = l->Objects(i)) {
          m->SetExists(m->Counterpart != nullptr);
          if (m->Kind == ObjKind::Table)
            for (int c = 0; c < m->GetColumns()->Count(); ++c)
              m->GetColumns()->Objects(c)->SetExists(m->GetColumns()->Objects(c)->Counterpart !=
                                                     nullptr);
        }
    // Every target object, and every column of a target table, starts out existing, because the
    // target is the database the script changes.
    for (auto* l : tl)
      for (int i = 0; i < l->Count(); ++i)
        if (TDbObj* t = l->Objects(i)) {
          t->SetExists(true);
          if (t->Kind == ObjKind::Table)
            for (int c = 0; c < t->GetColumns()->Count(); ++c)
              t->GetColumns()->Objects(c)->SetExists(true);
        }
  }

  // Each call builds a fresh context, so a run with a reduced Kinds set does not affect later
  // calls; the dialect is fixed at 3 whatever the collections hold.
  TCompareContext Ctx(TCmpObjSetType Kinds = TCmpObjSetType::All()) {
    TCompareContext c;
    c.Master = &Master;
    c.Target = &Target;
    c.Exec = &Exec;
    c.Version = Master.IBServerOptions.SQLServerVersion;
    c.SQLDialect = 3;
    c.CompareObjects = Kinds;
    return c;
  }

  std::vector<Stmt> Statements() const {
    std::vector<Stmt> out;
    for (int i = 0; i < Exec.Count(); ++i) {
      const TStatement* s = Exec.Items(i);
      // Lines are joined, so a multi-line statement compares as one string with CR LF inside it.
      out.push_back({s->StmtKind, s->Action, s->ObjType, s->ObjName, JoinLines(s->Lines)});
    }
    return out;
  }
  // Statement texts, comments included.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Stmt& s : Statements()) out.push_back(s.Text);
    return out;
  }
  // Texts of the statements that are not comments.
  std::vector<std::string> Ddl() const {
    std::vector<std::string> out;
    for (const Stmt& s : Statements())
      if (s.Kind != skComment) out.push_back(s.Text);
    return out;
  }
  // Unlike Texts, this is the script as the executor renders it, where terminator changes,
  // statement lines and separators each appear as their own line.
  std::vector<std::string> Script() {
    std::vector<std::string> lines;
    Exec.GetScript(lines, false);
    return lines;
  }
};

// TypeCode is narrowed to one byte; CharLength stays 0 unless given, as for INTEGER.
inline std::unique_ptr<TFldData> MakeField(TObjs* Objs, const std::string& Name, int TypeCode,
                                           int CharLength = 0) {
  auto f = std::make_unique<TFldData>(Objs);
  f->Name = Name;
  f->TypeCode = static_cast<std::uint8_t>(TypeCode);
  f->CharLength = CharLength;
  return f;
}

}  // namespace kinds2_test
