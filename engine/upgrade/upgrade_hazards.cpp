// The target's data read against every change of the script, before anything runs: what a
// change removes, rounds or cuts, and what would make a statement fail.
#include <cctype>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/type_rules.h"
#include "engine/model/objs.h"
#include "engine/upgrade/upgrade_changes.h"
#include "engine/upgrade/upgrade_internal.h"
#include "engine/upgrade/upgrade_probe.h"

namespace {

using Probe = TUpgradeProbe;

// The object a hazard concerns as a statement on it names it: a column by its table, anything
// else by its name alone.
TUpgradeObjectKey KeyOf(int Type, const std::string& Name, const std::string& Parent = {}) {
  return {static_cast<std::uint8_t>(Type), Name, Parent};
}

TUpgradeObjectKey KeyOf(const TStatement& S) {
  return KeyOf(S.ObjType, S.ObjName, S.ParentName);
}

bool EffectiveNullable(const TFldData& C) {
  if (!C.Nullable) return false;
  if (C.IsDomainTyped())
    if (const TFldData* d = C.DomainFieldDef()) return d->Nullable;
  return true;
}

void Add(TSchemaUpgrade::TImpl& Op, TUpgradeHazardKind Kind, const std::string& Object,
         const std::string& Detail, std::int64_t Rows, bool Blocking,
         const TUpgradeObjectKey& Key) {
  Op.Result.Hazards.push_back({Kind, Object, Detail, Rows, Blocking, Key, {}});
}

bool HasDefault(const TFldData& C) {
  if (!C.DefaultSource.empty()) return true;
  const TFldData* d = C.IsDomainTyped() ? C.DomainFieldDef() : nullptr;
  return d != nullptr && !d->DefaultSource.empty();
}

void ColumnHazards(TSchemaUpgrade::TImpl& Op, Probe& P, TTblData& MT, TTblData& TT) {
  const auto rows = TRowCount::Rows(TT.Name);
  for (int i = 0; i < MT.Columns.Count(); ++i) {
    auto* mc = dynamic_cast<TFldData*>(MT.Columns[i]);
    if (!mc || mc->IsComputed()) continue;
    TFldData* tc = TT.FindField(mc->Name);
    const TUpgradeObjectKey key = KeyOf(otColumn, mc->Name, TT.Name);
    // The server refuses a new NOT NULL column over existing rows unless a default fills them;
    // an identity column is made NOT NULL as it is added.
    if (!tc && (mc->Identity || (!EffectiveNullable(*mc) && !HasDefault(*mc)))) {
      const std::int64_t n = P.Count(rows);
      if (n > 0)
        Add(Op, mc->Identity ? TUpgradeHazardKind::Violation : TUpgradeHazardKind::NotNull,
            "COLUMN " + TT.Name + "." + mc->Name,
            mc->Identity ? "an identity cannot be added to a table with rows"
                         : "a new NOT NULL column without a default over existing rows",
            n, true, key);
      continue;
    }
    if (!tc || tc->IsComputed()) continue;
    const std::string object = "COLUMN " + TT.Name + "." + tc->Name;
    const std::string qc = P.Q(tc->Name);
    // The column comparison's own reading of the type change: a widening that keeps every value
    // reads no row.
    const TTypeChange type = DecideTypeChange(*mc, *tc);
    if (type.Values == TValueChange::Counted) {
      std::string error;
      const std::int64_t n = P.Count(TRowCount::Matching(TT.Name, type.ChangedValues(qc)), &error);
      if (n < 0)
        Add(Op, TUpgradeHazardKind::Lossy, object,
            "values do not fit " + type.MasterType + " (" + error + ")", -1, true, key);
      else if (n > 0)
        Add(Op, TUpgradeHazardKind::Lossy, object,
            "values change from " + type.TargetType + " to " + type.MasterType, n, false, key);
    }
    // Firebird 3 makes an identity column NOT NULL as it adds it, so the rebuild that turns a
    // column into an identity is refused on a table with rows.
    if (mc->Identity && !tc->Identity) {
      const std::int64_t n = P.Count(rows);
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation, object,
            "an identity cannot be added to a table with rows", n, true, key);
    }
    if (!EffectiveNullable(*mc) && EffectiveNullable(*tc)) {
      const std::int64_t n = P.Count(TRowCount::Matching(TT.Name, qc + " IS NULL"));
      if (n > 0)
        Add(Op, TUpgradeHazardKind::NotNull, object, "NOT NULL over NULL rows", n, true, key);
    }
  }
}

std::string AllNotNull(Probe& P, const std::vector<std::string>& Columns,
                       const std::string& Alias) {
  std::string s;
  for (const auto& c : Columns) s += (s.empty() ? "" : " AND ") + Alias + P.Q(c) + " IS NOT NULL";
  return s;
}

std::vector<std::string> Quoted(Probe& P, const std::vector<std::string>& Columns) {
  std::vector<std::string> out;
  for (const auto& c : Columns) out.push_back(P.Q(c));
  return out;
}

// Rows of the target that a new constraint refuses; -1 when they cannot be counted.
std::int64_t ViolatingRows(Probe& P, TCtrData& C, TObjs& Master, TObjs& Target) {
  if (!Target.FindTable(C.TableName) || (C.KeyColumns.empty() && C.CtrType != CtrType::Check))
    return -1;
  switch (C.CtrType) {
    case CtrType::PrimaryKey:
    case CtrType::Unique:
      return P.Count(TRowCount::Duplicates(C.TableName, Quoted(P, C.KeyColumns)));
    case CtrType::ForeignKey: {
      std::vector<std::string> ref = C.RefColumns;
      if (ref.empty()) {
        for (int i = 0; i < Master.Constraints.Count(); ++i) {
          auto* pk = dynamic_cast<TCtrData*>(Master.Constraints[i]);
          if (pk && pk->CtrType == CtrType::PrimaryKey && pk->TableName == C.RefTable)
            ref = pk->KeyColumns;
        }
      }
      if (ref.size() != C.KeyColumns.size()) return -1;
      std::string where = AllNotNull(P, C.KeyColumns, "C.");
      // A referenced table the script creates starts empty: every key is an orphan.
      if (Target.FindTable(C.RefTable)) {
        std::string match;
        for (size_t i = 0; i < ref.size(); ++i)
          match +=
              (i ? " AND " : "") + std::string("R.") + P.Q(ref[i]) + " = C." + P.Q(C.KeyColumns[i]);
        where += " AND NOT EXISTS (SELECT 1 FROM " + P.Q(C.RefTable) + " R WHERE " + match + ")";
      }
      return P.Count(
          TRowCount::Query("SELECT COUNT(*) FROM " + P.Q(C.TableName) + " C WHERE " + where));
    }
    case CtrType::Check: {
      if (C.BodySQL.empty()) return -1;
      // A check refuses the rows where its condition is false (not unknown).
      return P.Count(TRowCount::Matching(C.TableName, "NOT " + C.BodySQL));
    }
    default:
      return -1;
  }
}

// A domain's check written for one column: the word VALUE becomes the column (not inside
// string literals or quoted names).
std::string CheckForColumn(const std::string& Check, const std::string& Column) {
  std::string out;
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  for (size_t i = 0; i < Check.size();) {
    const char c = Check[i];
    if (c == '\'' || c == '"') {
      size_t e = i + 1;
      while (e < Check.size() && !(Check[e] == c && (e + 1 >= Check.size() || Check[e + 1] != c)))
        e += Check[e] == c ? 2 : 1;
      out += Check.substr(i, e + 1 - i);
      i = e + 1;
      continue;
    }
    if (word(c)) {
      size_t e = i;
      while (e < Check.size() && word(Check[e])) ++e;
      std::string token = Check.substr(i, e - i);
      std::string upper = token;
      for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
      out += upper == "VALUE" ? Column : token;
      i = e;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Existing values of the target's columns that the master's domain checks refuse: columns whose
// domain, or whose domain's check, the upgrade changes.
void DomainCheckHazards(TSchemaUpgrade::TImpl& Op, Probe& P, TObjs& Master, TObjs& Target) {
  for (int i = 0; i < Master.Tables.Count(); ++i) {
    auto* mt = dynamic_cast<TTblData*>(Master.Tables[i]);
    auto* tt = mt ? dynamic_cast<TTblData*>(Target.FindTable(mt->Name)) : nullptr;
    if (!tt) continue;
    for (int k = 0; k < mt->Columns.Count(); ++k) {
      auto* mc = dynamic_cast<TFldData*>(mt->Columns[k]);
      if (!mc || mc->IsComputed() || !mc->IsDomainTyped()) continue;
      const TFldData* md = mc->DomainFieldDef();
      TFldData* tc = tt->FindField(mc->Name);
      if (!md || md->CheckSource.empty() || !tc || tc->IsComputed()) continue;
      const TFldData* td = tc->IsDomainTyped() ? tc->DomainFieldDef() : nullptr;
      const bool sameDomain = tc->DomainName == mc->DomainName;
      if (sameDomain && td && td->CheckSource == md->CheckSource) continue;
      const std::int64_t n = P.Count(
          TRowCount::Matching(tt->Name, "NOT " + CheckForColumn(md->CheckSource, P.Q(tc->Name))));
      // The domain's own change when the column keeps its domain; the column's when it changes.
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation,
            "DOMAIN " + mc->DomainName + " ON " + tt->Name + "." + tc->Name,
            "existing values violate the domain's check", n, true,
            sameDomain ? KeyOf(otDomain, mc->DomainName) : KeyOf(otColumn, tc->Name, tt->Name));
    }
  }
}

// Firebird keeps at most 255 record formats per table: every statement that changes a table's
// record layout adds one, and only a backup and restore counts them from 1 again. Reaching the
// limit half-way fails every later change of the table, so an upgrade that would is refused.
void RecordFormatHazards(TSchemaUpgrade::TImpl& Op, Probe& P, TObjs& Target) {
  constexpr int kMaxFormats = 255;
  std::map<std::string, int> added;
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    // A domain's new type: one format for each table with a column on the domain.
    if (s.ObjType == otDomain && s.ChangesLayout) {
      for (int t = 0; t < Target.Tables.Count(); ++t) {
        auto* tt = dynamic_cast<TTblData*>(Target.Tables[t]);
        if (!tt) continue;
        for (int k = 0; k < tt->Columns.Count(); ++k)
          if (auto* c = dynamic_cast<TFldData*>(tt->Columns[k]);
              c && c->IsDomainTyped() && c->DomainName == s.ObjName) {
            ++added[tt->Name];
            break;
          }
      }
      continue;
    }
    // Columns added or dropped, types changed, a rebuild's steps among them, however many
    // columns one ALTER TABLE changes; a position, a name, a default or a NULL rule changed adds
    // none, and neither does a row copy.
    if (s.ObjType != otColumn || s.ParentName.empty()) continue;
    if (s.ChangesLayout || s.Action == saCreate || s.Action == saDrop) ++added[s.ParentName];
  }
  const std::string db = Op.DatabaseName(Op.TargetConn);
  for (const auto& [table, n] : added) {
    std::string literal = "'";
    for (char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    const std::int64_t now = P.Count(TRowCount::Query(
        "SELECT COALESCE(MAX(RDB$FORMAT), 0) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " +
        literal));
    if (now < 0 || now + n <= kMaxFormats) continue;
    Add(Op, TUpgradeHazardKind::Violation, "TABLE " + table,
        "has " + std::to_string(now) + " record formats and the upgrade adds up to " +
            std::to_string(n) + ", past the " + std::to_string(kMaxFormats) +
            " a table can have; a backup and restore counts them from 1 again: gbak -b " + db +
            " copy.fbk, then gbak -c copy.fbk and use the restored database",
        -1, true, KeyOf(otTable, table));
    Op.Result.Hazards.back().Formats = {static_cast<int>(now), n, kMaxFormats};
  }
}

void FindDataHazards(TSchemaUpgrade::TImpl& Op, Probe& p, TObjs* master, TObjs* target);

}  // namespace

bool UpgradeFindHazards(TSchemaUpgrade::TImpl& Op) {
  if (Op.Summary.Statements == 0) return true;
  TObjs* master = Op.Pass->Master.Objs();
  TObjs* target = Op.Pass->Target.Objs();
  const FbDatabase* db = Op.TargetConn->Database();
  if (!db) return Op.Fail(TUpgradeOutcome::Error, "the target connection has no database");
  std::unique_ptr<Probe> probe;
  try {
    probe = std::make_unique<Probe>(*db);
  } catch (const std::exception& e) {
    return Op.Fail(TUpgradeOutcome::Error,
                   std::string("cannot read the target's data: ") + e.what());
  }
  Probe& p = *probe;

  // An apply has checked it before its recovery already.
  TUpgradeHazard damage;
  std::string damageError;
  if (!Op.Options().Recover && UpgradeFindDamage(*db, damage, damageError))
    Op.Result.Hazards.push_back(damage);

  // The hazards count the rows of one table several times (a changed type, a NOT NULL rule, a
  // dropped column, a rebuild): a big table is read once instead of once per change. The dry
  // run's hazards go; the real run finds them again with the answers.
  UpgradeCountInOnePassPerTable(*db, p, [&] {
    const size_t found = Op.Result.Hazards.size();
    FindDataHazards(Op, p, master, target);
    Op.Result.Hazards.erase(Op.Result.Hazards.begin() + static_cast<std::ptrdiff_t>(found),
                            Op.Result.Hazards.end());
  });
  FindDataHazards(Op, p, master, target);
  return true;
}

namespace {

// The rows a new unique index refuses.
void UniqueIndexHazard(TSchemaUpgrade::TImpl& Op, Probe& p, const TStatement& S, TObjs& Master,
                       TObjs& Target) {
  auto* x = dynamic_cast<TIdxData*>(Master.Indices.Find(S.ObjName));
  if (!x || !x->Unique || !Target.FindTable(x->TableName)) return;
  std::vector<std::string> keys;
  if (!x->BodySQL.empty())
    keys.push_back("(" + std::string(orbelo_text::TrimView(x->BodySQL)) + ")");
  for (int k = 0; k < x->Segments.Count(); ++k) keys.push_back(p.Q(x->Segments[k]->Name));
  if (keys.empty()) return;
  const std::int64_t n = p.Count(TRowCount::Duplicates(x->TableName, keys));
  if (n > 0)
    Add(Op, TUpgradeHazardKind::Violation, "UNIQUE INDEX " + x->Name + " ON " + x->TableName,
        "existing rows hold duplicate keys", n, true, KeyOf(S));
}

void ConstraintHazard(TSchemaUpgrade::TImpl& Op, Probe& p, TCtrData& C, const std::string& Object,
                      const TUpgradeObjectKey& Key, TObjs& Master, TObjs& Target) {
  const std::int64_t n = ViolatingRows(p, C, Master, Target);
  if (n > 0)
    Add(Op, TUpgradeHazardKind::Violation, Object + " ON " + C.TableName,
        "existing rows violate it", n, true, Key);
}

// What the script does to the target's data, counted by the probe.
void FindDataHazards(TSchemaUpgrade::TImpl& Op, Probe& p, TObjs* master, TObjs* target) {
  // Tables and columns dropped with their values, known by the drop statements themselves.
  std::set<std::string> lostNamed, droppedTables;
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (s.Action != saDrop || (s.ObjType != otTable && s.ObjType != otColumn)) continue;
    if (s.ObjType == otTable) droppedTables.insert(s.ObjName);
    for (size_t j = 0; j <= s.JoinedNames.size(); ++j) {
      const std::string& name = j == 0 ? s.ObjName : s.JoinedNames[j - 1];
      if (!UpgradeDropLosesData(s, name, *master, *target)) continue;
      const bool table = s.ObjType == otTable;
      const std::string lost = table ? "TABLE " + name : "COLUMN " + s.ParentName + "." + name;
      if (!lostNamed.insert(lost).second) continue;
      const std::int64_t n =
          p.Count(table ? TRowCount::Rows(name) : TRowCount::Values(s.ParentName, name));
      const TUpgradeObjectKey key = KeyOf(s.ObjType, name, s.ParentName);
      // Left by an interrupted rebuild, it may hold the only copy of a column's values.
      if (!table && name == kScratchColumn)
        Add(Op, TUpgradeHazardKind::DataRemoved, lost,
            "left by an interrupted upgrade, may hold the only copy of a column's values; never "
            "dropped",
            n, true, key);
      else
        Add(Op, TUpgradeHazardKind::DataRemoved, lost, "dropped with its values", n, false, key);
    }
  }

  for (int i = 0; i < master->Tables.Count(); ++i) {
    auto* mt = dynamic_cast<TTblData*>(master->Tables[i]);
    if (!mt) continue;
    auto* tt = dynamic_cast<TTblData*>(target->FindTable(mt->Name));
    if (tt) ColumnHazards(Op, p, *mt, *tt);
  }

  DomainCheckHazards(Op, p, *master, *target);
  RecordFormatHazards(Op, p, *target);

  // Kinds of key that the script adds without a name.
  std::set<int> unnamedAdded;
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (s.Action != saCreate) continue;
    if (s.ObjType == otIndex) {
      UniqueIndexHazard(Op, p, s, *master, *target);
      continue;
    }
    if (s.ObjType != otPrimaryKey && s.ObjType != otUnique && s.ObjType != otForeignKey &&
        s.ObjType != otCheck)
      continue;
    if (s.ObjName.empty()) {
      unnamedAdded.insert(s.ObjType);
      continue;
    }
    if (auto* c = dynamic_cast<TCtrData*>(master->Constraints.Find(s.ObjName)))
      ConstraintHazard(Op, p, *c, UpgradeObjectName(s), KeyOf(s), *master, *target);
  }
  // An unnamed key is known by the model: a master key that no target key matches, of a kind the
  // script adds, on a table the target keeps.
  for (int k = 0; !unnamedAdded.empty() && k < master->Constraints.Count(); ++k) {
    auto* c = dynamic_cast<TCtrData*>(master->Constraints[k]);
    if (c == nullptr || !c->Name.empty() || c->Counterpart != nullptr ||
        unnamedAdded.count(c->GetObjType(true)) == 0 || droppedTables.count(c->TableName) != 0)
      continue;
    ConstraintHazard(Op, p, *c, UpgradeOneLine(c->GetConstraintText()),
                     KeyOf(c->GetObjType(true), ""), *master, *target);
  }

  // Rebuilt columns: every row is copied, the table is busy meanwhile.
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (!s.StartsRebuild) continue;
    const std::int64_t n = p.Count(TRowCount::Rows(s.ParentName));
    Add(Op, TUpgradeHazardKind::Rebuild, "COLUMN " + s.ParentName + "." + s.ObjName,
        "rebuilt through a copy of every row", n, false, KeyOf(s));
    // The copy needs the scratch column's name free.
    if (auto* t = dynamic_cast<TTblData*>(target->FindTable(s.ParentName));
        t && t->FindField(kScratchColumn) && s.ObjName != kScratchColumn)
      Add(Op, TUpgradeHazardKind::Violation, "COLUMN " + s.ParentName + "." + s.ObjName,
          std::string("the rebuild needs the name ") + kScratchColumn +
              ", which a column of the table already has",
          -1, true, KeyOf(s));
  }
}

}  // namespace
