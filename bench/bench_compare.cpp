// Compares two structures of a large schema (by default 2,000 tables of 10 columns, 500 views,
// 1,000 procedures and 1,000 triggers; every ID column uses one domain; every table has an
// index, every fifth view a trigger and a grant) where every tenth object differs, the target
// keeps a column the master dropped in every tenth table and a table of its own for every
// twentieth, at the base size and at twice that size, and prints the time of Compare, of writing
// the script and of freeing both structures. The structures are built in code before the clock
// starts. Run by hand: bench_compare [--dump FILE] [scale ...];
// --dump writes the script of the first scale to FILE, so that a change to the engine can be
// checked to leave the script unchanged.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/compare/db_comparer.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/db_structure.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Sizes {
  int Tables, Views, Procedures, Triggers;
};

std::string num(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", i);
  return buf;
}

std::unique_ptr<TFldData> field(TObjs& O, const std::string& Name, int Type, int Length) {
  auto f = std::make_unique<TFldData>(&O);
  f->Name = Name;
  f->TypeCode = static_cast<std::uint8_t>(Type);
  f->CharLength = Length;
  f->ByteLength = Length;
  return f;
}

// Fills one side. On the target every tenth object differs from the master: a narrower column
// (used by a view, a procedure and a trigger), a view text, a procedure body, a trigger body.
void fill(TObjs& O, const Sizes& S, bool Master) {
  O.SetDatabaseType(dbInterBase);
  O.IBServerOptions.SetDBCharSet("WIN1252");
  auto d = std::make_unique<TDmnData>(&O);
  d->Name = "D_CODIGO";
  d->FieldDef->TypeCode = FldType::Integer;
  TDbObj* domain = O.AddObject(std::move(d));
  std::vector<TTblData*> tables;
  for (int i = 0; i < S.Tables; ++i) {
    auto t = std::make_unique<TTblData>(&O);
    t->Name = "TABELA_" + num(i);
    t->AddColumn(field(O, "ID", FldType::Integer, 0));
    const bool changed = !Master && i % 10 == 0;
    t->AddColumn(field(O, "NOME", FldType::VarChar, changed ? 20 : 40));
    for (int c = 2; c < 10; ++c)
      t->AddColumn(field(O, "COLUNA_" + std::to_string(c), FldType::Integer, 0));
    if (changed) t->AddColumn(field(O, "SOBRA", FldType::Integer, 0));
    tables.push_back(static_cast<TTblData*>(O.AddObject(std::move(t))));
    AddDependency(&O, tables.back(), domain, -1, -1, "ID");
    auto x = std::make_unique<TIdxData>(&O);
    x->Name = "IX_" + tables.back()->Name;
    x->TableName = tables.back()->Name;
    x->AddSegment("NOME");
    O.AddObject(std::move(x));
    if (Master || i % 20 != 0) continue;
    // A table the master no longer has, with its trigger and index.
    auto old = std::make_unique<TTblData>(&O);
    old->Name = "VELHA_" + num(i);
    old->AddColumn(field(O, "ID", FldType::Integer, 0));
    old->AddColumn(field(O, "NOME", FldType::VarChar, 40));
    TDbObj* oldRaw = O.AddObject(std::move(old));
    auto og = std::make_unique<TTrgData>(&O);
    og->Name = "GATILHO_VELHO_" + num(i);
    og->TriggerType = 1;
    og->BodySQL = "AS\r\nBEGIN\r\n  NEW.NOME = UPPER(NEW.NOME);\r\nEND";
    TDbObj* ogRaw = O.AddObject(std::move(og));
    static_cast<TTrgData*>(ogRaw)->SetRelationName(oldRaw->Name);
    auto ox = std::make_unique<TIdxData>(&O);
    ox->Name = "IX_VELHA_" + num(i);
    ox->TableName = oldRaw->Name;
    ox->AddSegment("NOME");
    O.AddObject(std::move(ox));
  }
  for (int i = 0; i < S.Views; ++i) {
    TTblData* t = tables[static_cast<size_t>(i * 4 % S.Tables)];
    auto v = std::make_unique<TViwData>(&O);
    v->Name = "VISAO_" + num(i);
    v->BodySQL =
        "SELECT ID, NOME FROM " + t->Name + (!Master && i % 10 == 1 ? " WHERE ID > 0" : "");
    v->AddColumn(field(O, "ID", 0, 0));
    v->AddColumn(field(O, "NOME", 0, 0));
    TDbObj* raw = O.AddObject(std::move(v));
    AddDependency(&O, raw, t, -1, -1, "");
    AddDependency(&O, raw, t, -1, -1, "ID");
    AddDependency(&O, raw, t, -1, -1, "NOME");
    if (i % 5 != 0) continue;
    auto g = std::make_unique<TTrgData>(&O);
    g->Name = "GATILHO_VISAO_" + num(i);
    g->TriggerType = 1;
    g->BodySQL = "AS\r\nBEGIN\r\n  NEW.ID = NEW.ID;\r\nEND";
    TDbObj* graw = O.AddObject(std::move(g));
    static_cast<TTrgData*>(graw)->SetRelationName(raw->Name);
    AddDependency(&O, graw, raw, -1, -1, "");
    auto gr = std::make_unique<TGntData>(&O);
    gr->ObjectName = raw->Name;
    gr->ObjectType = 0;
    gr->Grantee = "ANA";
    gr->GranteeType = 8;
    gr->Privileges = Privilege::Select;
    O.AddGrant(std::move(gr));
  }
  for (int i = 0; i < S.Procedures; ++i) {
    TTblData* t = tables[static_cast<size_t>(i * 2 % S.Tables)];
    auto p = std::make_unique<TPrcData>(&O);
    p->Name = "PROC_" + num(i);
    p->BodySQL = "BEGIN\r\n  SELECT COUNT(NOME) FROM " + t->Name + " INTO :N;\r\n" +
                 (!Master && i % 10 == 1 ? "  N = N + 1;\r\n" : "") + "  SUSPEND;\r\nEND";
    p->AddOutputParam(field(O, "N", FldType::Integer, 0));
    TDbObj* raw = O.AddObject(std::move(p));
    AddDependency(&O, raw, t, -1, -1, "NOME");
  }
  for (int i = 0; i < S.Triggers; ++i) {
    TTblData* t = tables[static_cast<size_t>(i * 2 % S.Tables)];
    auto g = std::make_unique<TTrgData>(&O);
    g->Name = "GATILHO_" + num(i);
    g->TriggerType = 1;
    g->BodySQL = std::string("AS\r\nBEGIN\r\n  NEW.NOME = ") +
                 (!Master && i % 10 == 1 ? "TRIM(NEW.NOME)" : "UPPER(NEW.NOME)") + ";\r\nEND";
    TDbObj* raw = O.AddObject(std::move(g));
    static_cast<TTrgData*>(raw)->SetRelationName(t->Name);
    AddDependency(&O, raw, t, -1, -1, "NOME");
  }
}

struct Result {
  double CompareMs, ScriptMs, FreeMs;
  int Statements;
  size_t Lines;
};

Result run(const Sizes& S, const std::string& DumpFile) {
  Result r{};
  auto masterOwner = std::make_unique<TDBStructure>();
  auto targetOwner = std::make_unique<TDBStructure>();
  TDBStructure& master = *masterOwner;
  TDBStructure& target = *targetOwner;
  fill(*master.Objs(), S, true);
  fill(*target.Objs(), S, false);
  target.Objs()->ConnectionOptions.DatabaseName = "server:/dados/ORBELO.FDB";
  TSQLExec exec;
  exec.DatabaseType = dbInterBase;
  TDBComparer cmp;
  cmp.DatabaseType = dbInterBase;
  cmp.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  cmp.IBServerOptions.IBCompareOptions.AllowDataTypeConversion = true;
  cmp.SetSQLExec(&exec);
  cmp.SetDBStructureMaster(&master);
  cmp.SetDBStructureTarget(&target);

  auto t0 = Clock::now();
  cmp.Compare();
  r.CompareMs = msSince(t0);
  std::vector<std::string> lines;
  t0 = Clock::now();
  exec.GetScript(lines, true);
  r.ScriptMs = msSince(t0);
  r.Statements = exec.Count();
  r.Lines = lines.size();
  if (!DumpFile.empty()) {
    std::ofstream out(DumpFile, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
  }
  cmp.SetDBStructureMaster(nullptr);
  cmp.SetDBStructureTarget(nullptr);
  t0 = Clock::now();
  masterOwner.reset();
  targetOwner.reset();
  r.FreeMs = msSince(t0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const Sizes base{2000, 500, 1000, 1000};
  std::vector<int> scales;
  std::string dump;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--dump" && i + 1 < argc)
      dump = argv[++i];
    else
      scales.push_back(std::atoi(argv[i]));
  }
  if (scales.empty()) scales = {1, 2};
  std::printf("%6s %7s %6s %6s %6s %12s %10s %8s %11s %9s\n", "scale", "tables", "views", "procs",
              "trigs", "compare ms", "script ms", "free ms", "statements", "lines");
  for (int k : scales) {
    if (k <= 0) continue;
    const Sizes s{base.Tables * k, base.Views * k, base.Procedures * k, base.Triggers * k};
    const Result r = run(s, dump);
    dump.clear();
    std::printf("%6d %7d %6d %6d %6d %12.1f %10.1f %8.1f %11d %9zu\n", k, s.Tables, s.Views,
                s.Procedures, s.Triggers, r.CompareMs, r.ScriptMs, r.FreeMs, r.Statements, r.Lines);
  }
  return 0;
}
