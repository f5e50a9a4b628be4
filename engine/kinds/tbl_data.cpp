#include "engine/kinds/tbl_data.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/trg_data.h"

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "engine/kinds/column_change.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/kind_index.h"
#include "engine/kinds/prc_data.h"
#include "engine/model/msg.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {

constexpr const char* kCrLf = "\r\n";

}  // namespace

std::vector<TTblData*> TablesOf(TObjs* Objs) {
  std::vector<TTblData*> out;
  if (!Objs) return out;
  for (int i = 0; i < Objs->Tables.Count(); ++i)
    if (auto* t = dynamic_cast<TTblData*>(Objs->Tables[i])) out.push_back(t);
  return out;
}

TTblData::TTblData(TObjs* AObjs) : TDbObj(AObjs) {
  Kind = ObjKind::Table;
}

TTblData::~TTblData() {
  // One column failing to go away must not keep the others alive.
  while (!Columns.Empty()) {
    try {
      Columns.Delete(0);
    } catch (const std::exception& e) {
      ShowMessageBox(std::string("Destroy ") + ClassName() + ": " + e.what());
    }
  }
}

TFldData* TTblData::AddColumn(std::unique_ptr<TFldData> Column) {
  Column->RelationName = Name;
  Column->OwnerObject = this;
  Column->Position = Columns.Count();
  const std::string key = Column->Name;
  return static_cast<TFldData*>(Columns.Add(key, std::move(Column)));
}

TFldData* TTblData::Column(int Index) const {
  return static_cast<TFldData*>(Columns[Index]);
}

TFldData* TTblData::FindField(const std::string& ColumnName) const {
  return static_cast<TFldData*>(Columns.Find(ColumnName));
}

void TTblData::MarkDependentViews() {
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* dep = UsedBy[i];
    if (dep && dep->Target && dep->Target->Kind == ObjKind::View)
      SetViewRecreateMark(dep->Target, true);
  }
}

std::string TTblData::GetRecreateSQL() const {
  return RenderCreateSQL(nullptr, {});
}

std::string TTblData::RenderCreateSQL(const TCtrData* Key,
                                      const std::vector<TCtrData*>& ForeignKeys) const {
  std::string s = "CREATE ";
  if (GlobalTemporary) s += "GLOBAL TEMPORARY ";
  s += "TABLE " + QuoteName(Name);
  if (!ExternalFile.empty())
    s += std::string(kCrLf) + "EXTERNAL FILE " + QuoteSQLString(ExternalFile) + kCrLf;
  // Joined rather than trimmed afterwards, so a list left empty by OmitComputed cannot eat
  // into the table name.
  std::string cols;
  for (int i = 0; i < Columns.Count(); ++i) {
    const TFldData* c = Column(i);
    if (OmitComputed && c->IsComputed()) continue;
    if (!cols.empty()) cols += std::string(",") + kCrLf;
    cols += c->GetCreateSQL();
  }
  if (Key != nullptr && !cols.empty()) cols += std::string(",") + kCrLf + Key->GetConstraintText();
  for (const TCtrData* k : ForeignKeys)
    if (!cols.empty()) cols += std::string(",") + kCrLf + k->GetConstraintText();
  if (!cols.empty()) s += "(" + cols + ")";
  if (CommitAction == 1)
    s += std::string(kCrLf) + " ON COMMIT DELETE ROWS";
  else if (CommitAction == 2)
    s += std::string(kCrLf) + " ON COMMIT PRESERVE ROWS";
  return s;
}

std::string TTblData::GetDropSQL() const {
  return "DROP TABLE " + QuoteName(Name);
}

void TTblData::CreatePrerequisites() {
  for (int i = 0; i < Columns.Count(); ++i) {
    TFldData* c = Column(i);
    if (!c->IsComputed() || !OmitComputed) c->SetExists(true);
    if (c->IsComputed() && !OmitComputed) c->CreatePrerequisites();
  }
}

void TTblData::DoCreate() {
  if (GetExists()) {
    if (OmitComputed) return;
    for (int i = 0; i < Columns.Count(); ++i) {
      TFldData* c = Column(i);
      if (c->IsComputed() && !c->GetExists() && !c->HasMissingPrerequisite()) {
        c->DoCreate();
        SetPositionsChanged(true);
      }
    }
    return;
  }
  CreatePrerequisites();
  if (GetExists()) return;
  TCtrData* key = InlineKey != nullptr && !InlineKey->GetExists() ? InlineKey : nullptr;
  std::vector<TCtrData*> foreignKeys;
  for (TCtrData* k : InlineForeignKeys)
    if (!k->GetExists()) foreignKeys.push_back(k);
  AddStatement(RenderCreateSQL(key, foreignKeys), skStatement, "", "", saCreate, otTable, Name);
  if (TCustomSQLExec* exec = GetSQLExec()) exec->AddComment(kCrLf);
  SetExists(true);
  if (key != nullptr) key->SetExists(true);
  for (TCtrData* k : foreignKeys) k->SetExists(true);
  AfterCreate();
}

void TTblData::DropDependents() {
  if (Objs) {
    if (TObjs* target = Objs->TargetObjs()) {
      for (TDbObj* trg : TriggersNamingRelation(target, Name))
        if (trg->GetExists()) trg->DoDrop();
      for (TIdxData* idx : IndicesOfTable(target, Name)) idx->DoDrop();
    }
  }
  for (int i = 0; i < UsedBy.Count(); ++i) {
    TDependObj* dep = UsedBy[i];
    if (!dep || !dep->Target) continue;
    TDbObj* t = dep->Target;
    if (t == this) {
      dep->Pending = false;
    } else if (ObjKind::IsConstraint(t->Kind)) {
      t->DoDrop();
      dep->Pending = false;
    } else if (t->Kind == ObjKind::Field && t->IsComputed()) {
      t->DoDrop();
    }
  }
  for (int i = 0; i < Columns.Count(); ++i) {
    TFldData* c = Column(i);
    if (c->IsComputed() && c->GetExists()) c->DropDependents();
  }
  ReleaseParameterUse(*this);
  TDbObj::DropDependents();
}

void PrepareTables(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  for (TTblData* m : TablesOf(Ctx.Master)) {
    auto* t = dynamic_cast<TTblData*>(m->Counterpart);
    if (!t) continue;
    m->SetExists(true);
    for (int i = 0; i < m->Columns.Count(); ++i) {
      TFldData* mc = m->Column(i);
      if (TFldData* tc = t->FindField(mc->Name)) {
        mc->SetExists(true);
        tc->SetExists(true);
      }
    }
  }
}

namespace {

// Every named column a stored column of T.
bool StoredColumns(const TTblData& T, const std::vector<std::string>& Columns) {
  for (const std::string& col : Columns) {
    const TFldData* c = T.FindField(col);
    if (c == nullptr || c->IsComputed()) return false;
  }
  return !Columns.empty();
}

// The master's primary keys of tables that do not exist yet and that their CREATE TABLE can
// carry: every key column a stored column of the table. An external table takes no key: the
// key would fail the whole CREATE TABLE instead of its own statement.
std::map<std::string, TCtrData*> NewTableKeys(const TCompareContext& Ctx) {
  std::map<std::string, TCtrData*> out;
  if (!Ctx.Has(coPrimaryKey) || !Ctx.Master) return out;
  for (int i = 0; i < Ctx.Master->Constraints.Count(); ++i) {
    auto* k = dynamic_cast<TCtrData*>(Ctx.Master->Constraints[i]);
    if (!k || k->CtrType != CtrType::PrimaryKey || k->GetExists() || k->KeyColumns.empty())
      continue;
    auto* t = dynamic_cast<TTblData*>(Ctx.Master->FindTable(k->TableName));
    if (!t || t->GetExists() || !t->ExternalFile.empty() || k->Deferred) continue;
    if (StoredColumns(*t, k->KeyColumns)) out.emplace(t->Name, k);
  }
  return out;
}

// The plain indices and the foreign keys between new tables that are made with their tables:
// the server makes an index or a key on a table it has just created much faster than once every
// table exists, and a key inside the CREATE TABLE saves a statement and its commit. A key to a
// table made earlier (or to its own table) goes inside the CREATE TABLE, one to a table made
// later follows that table. An expression index, or a key over a column made later or to a key
// not carried by its table's CREATE TABLE, keeps its own phase: none of these can fail on rows
// or on an object missing.
struct MadeWithTables {
  std::map<std::string, std::vector<TIdxData*>> Indices;      // by table
  std::map<std::string, std::vector<TCtrData*>> ForeignKeys;  // by each of its two tables
};

MadeWithTables PartsOfNewTables(const TCompareContext& Ctx,
                                const std::map<std::string, TCtrData*>& Keys) {
  MadeWithTables out;
  if (!Ctx.Master) return out;
  auto newTable = [&](const std::string& Name) {
    auto* t = dynamic_cast<TTblData*>(Ctx.Master->FindTable(Name));
    return t != nullptr && !t->GetExists() && t->ExternalFile.empty() ? t : nullptr;
  };
  if (Ctx.Has(coIndex)) {
    for (int i = 0; i < Ctx.Master->Indices.Count(); ++i) {
      auto* x = dynamic_cast<TIdxData*>(Ctx.Master->Indices[i]);
      if (!x || x->Counterpart || x->GetExists() || !x->BodySQL.empty()) continue;
      const TTblData* t = newTable(x->TableName);
      std::vector<std::string> cols;
      for (int c = 0; c < x->Segments.Count(); ++c) cols.push_back(x->Segments.Names(c));
      if (t && StoredColumns(*t, cols)) out.Indices[t->Name].push_back(x);
    }
  }
  if (Ctx.Has(coForeignKey)) {
    for (int i = 0; i < Ctx.Master->Constraints.Count(); ++i) {
      auto* k = dynamic_cast<TCtrData*>(Ctx.Master->Constraints[i]);
      if (!k || k->CtrType != CtrType::ForeignKey || k->GetExists() || k->Deferred) continue;
      const TTblData* t = newTable(k->TableName);
      const TTblData* r = newTable(k->RefTable);
      const auto key = r ? Keys.find(r->Name) : Keys.end();
      if (!t || key == Keys.end() || !StoredColumns(*t, k->KeyColumns)) continue;
      if (!k->RefColumns.empty() && k->RefColumns != key->second->KeyColumns) continue;
      out.ForeignKeys[t->Name].push_back(k);
      if (r != t) out.ForeignKeys[r->Name].push_back(k);
    }
  }
  return out;
}

}  // namespace

void CreateTables(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  const std::map<std::string, TCtrData*> keys = NewTableKeys(Ctx);
  MadeWithTables parts = PartsOfNewTables(Ctx, keys);
  auto created = [&](const std::string& Name) {
    const TDbObj* t = Ctx.Master->FindTable(Name);
    return t != nullptr && t->GetExists();
  };
  bool any = false;
  for (TTblData* m : TablesOf(Ctx.Master)) {
    if (m->GetExists()) continue;
    if (!any) Ctx.Comment(m->MakeComment("Create Table..."));
    any = true;
    m->OmitComputed = true;
    const auto key = keys.find(m->Name);
    m->InlineKey = key != keys.end() ? key->second : nullptr;
    // Keys to tables already made, or to itself, go inside its CREATE TABLE.
    for (TCtrData* k : parts.ForeignKeys[m->Name])
      if (k->TableName == m->Name && (k->RefTable == m->Name || created(k->RefTable)))
        m->InlineForeignKeys.push_back(k);
    m->DoCreate();
    m->InlineKey = nullptr;
    m->InlineForeignKeys.clear();
    m->OmitComputed = false;
    m->DoCreate();
    if (Ctx.Has(coDescription) && Ctx.Exec) {
      if (!m->Description.empty()) Ctx.Exec->AddDescription(m);
      for (int i = 0; i < m->Columns.Count(); ++i)
        if (!m->Column(i)->Description.empty()) Ctx.Exec->AddDescription(m->Column(i));
    }
    // A key to a table made later is made once both of its tables are.
    for (TCtrData* k : parts.ForeignKeys[m->Name])
      if (!k->GetExists() && created(k->TableName) && created(k->RefTable)) k->DoCreate();
    for (TIdxData* x : parts.Indices[m->Name]) {
      x->MadeWithTable = true;
      CreateIndex(Ctx, *x);
    }
  }
  if (any) Ctx.Comment(kCrLf);
}

void AddMissingFields(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  const std::vector<TTblData*> tables = TablesOf(Ctx.Master);
  auto pass = [&](bool pairedOnly, bool omitComputed) {
    for (TTblData* m : tables) {
      if (pairedOnly && !m->Counterpart) continue;
      m->OmitComputed = omitComputed;
      for (int i = 0; i < m->Columns.Count(); ++i) {
        TFldData* c = m->Column(i);
        if (c->GetExists()) continue;
        if (omitComputed && c->IsComputed()) continue;
        try {
          c->DoCreate();
          m->SetPositionsChanged(true);
        } catch (const std::exception& e) {
          ShowMessageBox("Create field: " + m->Name + "/" + c->Name + ": " + e.what());
        }
      }
      m->OmitComputed = false;
    }
  };
  pass(true, true);
  pass(false, false);
}

namespace {

// Dropping T would take keys, indices, triggers or grants with it, or be refused because views,
// routines or other tables use it: a plain drop and create would not converge.
bool ReplacingLosesParts(const TTblData& T) {
  if (T.UsedBy.Count() > 0 || T.Objs == nullptr) return T.UsedBy.Count() > 0;
  const TObjs& o = *T.Objs;
  for (int i = 0; i < o.Indices.Count(); ++i)
    if (auto* x = dynamic_cast<TIdxData*>(o.Indices[i]); x && x->TableName == T.Name) return true;
  for (int i = 0; i < o.Constraints.Count(); ++i)
    if (auto* c = dynamic_cast<TCtrData*>(o.Constraints[i]); c && c->TableName == T.Name)
      return true;
  for (int i = 0; i < o.Triggers.Count(); ++i)
    if (auto* r = dynamic_cast<TTrgData*>(o.Triggers[i]); r && r->RelationName == T.Name)
      return true;
  for (int i = 0; i < o.Grants.Count(); ++i)
    if (auto* g = dynamic_cast<TGntBase*>(o.Grants[i]);
        g && g->ObjectType == 0 && g->ObjectName == T.Name)
      return true;
  return false;
}

}  // namespace

void AlterTables(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  for (TTblData* m : TablesOf(Ctx.Master)) {
    auto* t = dynamic_cast<TTblData*>(m->Counterpart);
    if (!t) continue;
    if (Ctx.Has(coDescription) && Ctx.Exec && m->Description != t->Description)
      Ctx.Exec->AddDescription(m);
    // A temporary table's commit action and an external table's file are fixed at creation.
    const bool replaced = m->GlobalTemporary != t->GlobalTemporary ||
                          (m->GlobalTemporary && m->CommitAction != t->CommitAction) ||
                          m->ExternalFile != t->ExternalFile;
    if (replaced && ReplacingLosesParts(*t)) {
      Ctx.NotDone(m->MakeComment("Table " + m->Name + " must be dropped and created again (" +
                                 (m->GlobalTemporary != t->GlobalTemporary ? "temporary or not"
                                  : m->ExternalFile != t->ExternalFile     ? "external file"
                                                                           : "commit action") +
                                 "), with what depends on it: not supported"),
                  otTable, "", m->Name);
    } else if (replaced) {
      // The table is replaced: its rows do not survive.
      m->AddStatement(t->GetDropSQL(), skStatement, "", "", saDrop, otTable, m->Name);
      m->AddStatement(m->GetCreateSQL(), skStatement, "", "", saCreate, otTable, m->Name);
      if (Ctx.Has(coDescription) && Ctx.Exec) {
        for (int i = 0; i < m->Columns.Count(); ++i)
          if (!m->Column(i)->Description.empty()) Ctx.Exec->AddDescription(m->Column(i));
      }
    }
  }
  AlterFields(Ctx);
  CheckPositions(Ctx);
}

void CheckPositions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  for (TTblData* m : TablesOf(Ctx.Master)) {
    auto* t = dynamic_cast<TTblData*>(m->Counterpart);
    if (!t || m->Columns.Count() != t->Columns.Count()) continue;
    bool moved = false;
    for (int i = 0; i < m->Columns.Count(); ++i) {
      TFldData* mc = m->Column(i);
      TFldData* tc = t->FindField(mc->Name);
      if (!tc) {
        moved = false;
        break;
      }
      if (mc->Position != tc->Position) moved = true;
    }
    if (moved) m->SetPositionsChanged(true);
  }
}

void DropTables(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  const std::vector<TTblData*> targets = TablesOf(Ctx.Target);
  bool anyField = false;
  for (TTblData* t : targets) {
    auto* m = dynamic_cast<TTblData*>(t->Counterpart);
    if (!m) continue;
    for (int i = 0; i < t->Columns.Count(); ++i) {
      TFldData* c = t->Column(i);
      if (m->FindField(c->Name) || !c->GetExists()) continue;
      if (!anyField) Ctx.Comment(t->MakeComment("Drop table-fields..."));
      anyField = true;
      c->DoDrop();
      m->SetPositionsChanged(true);
    }
  }
  if (anyField) Ctx.Comment(kCrLf);

  bool anyTable = false;
  for (TTblData* t : targets) {
    if (t->Counterpart || !t->GetExists()) continue;
    if (!anyTable) {
      if (Ctx.Exec) Ctx.Exec->AddReconnect();
      Ctx.Comment(t->MakeComment("Drop tables..."));
    }
    anyTable = true;
    t->DoDrop();
  }
  if (anyTable) Ctx.Comment(kCrLf);
}

namespace {

// The column order each table of Names is left in by the statements listed so far, as the
// server keeps it: an added column goes last, a dropped one leaves, a rebuilt one (added again
// under a scratch name, copied, renamed) goes last too, a table made again starts from the
// master's order. A table the script does not make and the target lacks has no entry.
std::map<std::string, std::vector<std::string>> OrderAfterScript(
    const TCompareContext& Ctx, const std::map<std::string, const TTblData*>& Tables) {
  std::map<std::string, std::vector<std::string>> order;
  for (const auto& [name, m] : Tables) {
    const auto* t = dynamic_cast<const TTblData*>(m->Counterpart);
    if (!t) continue;
    std::vector<std::string>& cols = order[name];
    for (int i = 0; i < t->Columns.Count(); ++i) cols.push_back(t->Column(i)->Name);
  }
  if (!Ctx.Exec) return order;
  const auto last = [](std::vector<std::string>& Cols, const std::string& Column) {
    std::erase(Cols, Column);
    Cols.push_back(Column);
  };
  for (const auto& sp : Ctx.Exec->Statements) {
    const TStatement& s = *sp;
    if (s.StmtKind == skComment || s.StmtKind == skDescription || s.NotDone) continue;
    if (s.ObjType == otTable) {
      const auto m = Tables.find(s.ObjName);
      if (m == Tables.end()) continue;
      if (s.Action == saDrop) {
        order.erase(s.ObjName);
      } else if (s.Action == saCreate) {
        // Columns the CREATE TABLE left out come by ADD later and go last then.
        std::vector<std::string>& cols = order[s.ObjName];
        cols.clear();
        for (int i = 0; i < m->second->Columns.Count(); ++i)
          cols.push_back(m->second->Column(i)->Name);
      }
      continue;
    }
    if (s.ObjType != otColumn) continue;
    const auto table = order.find(s.ParentName);
    if (table == order.end()) continue;
    if (s.Action == saCreate || s.StartsRebuild)
      last(table->second, s.ObjName);
    else if (s.Action == saDrop)
      std::erase(table->second, s.ObjName);
  }
  return order;
}

// The moves that turn Order into the master's order, as "POSITION n" does them: the column
// leaves its place and the ones between shift by one. A column already in its place is left
// alone. Empty Order or one that does not hold the master's columns: every column is moved.
std::vector<int> NeededMoves(const TTblData& M, std::vector<std::string> Order) {
  std::vector<int> all;
  for (int i = 0; i < M.Columns.Count(); ++i) all.push_back(i);
  if (Order.size() != static_cast<size_t>(M.Columns.Count())) return all;
  for (int i = 0; i < M.Columns.Count(); ++i)
    if (std::find(Order.begin(), Order.end(), M.Column(i)->Name) == Order.end()) return all;
  std::vector<int> moves;
  for (int i = 0; i < M.Columns.Count(); ++i) {
    const std::string& want = M.Column(i)->Name;
    const auto at = static_cast<size_t>(i);
    if (Order[at] == want) continue;
    moves.push_back(i);
    std::erase(Order, want);
    Order.insert(Order.begin() + i, want);
  }
  return moves;
}

}  // namespace

void UpdatePositions(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (!Ctx.Options.UpdateFieldPosition) return;
  // Before InterBase 6 the catalog is written directly: no column shifts, every one is set.
  const bool moves = Ctx.Version >= st_InterBase_6x;
  std::map<std::string, const TTblData*> marked;
  for (TTblData* m : TablesOf(Ctx.Master))
    if (m->PositionsChanged) marked.emplace(m->Name, m);
  std::map<std::string, std::vector<std::string>> order;
  if (moves && !marked.empty()) order = OrderAfterScript(Ctx, marked);
  for (TTblData* m : TablesOf(Ctx.Master)) {
    if (!m->PositionsChanged) continue;
    const auto o = order.find(m->Name);
    for (int i : NeededMoves(*m, moves && o != order.end() ? o->second
                                                           : std::vector<std::string>{})) {
      TFldData* c = m->Column(i);
      const std::string n = std::to_string(i + 1);
      std::string text;
      if (!moves)
        text = "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + n + kCrLf +
               " WHERE RDB$RELATION_NAME = " + QuoteSQLString(m->Name) +
               " AND RDB$FIELD_NAME = " + QuoteSQLString(c->Name);
      else
        text = "ALTER TABLE " + m->QuoteName(m->Name) + " ALTER COLUMN " + m->QuoteName(c->Name) +
               " POSITION " + n;
      if (TStatement* s =
              m->AddStatement(text, skStatement, "", m->Name, saAlter, otColumn, c->Name))
        s->Position = i + 1;
    }
    m->SetPositionsChanged(false);
  }
}
