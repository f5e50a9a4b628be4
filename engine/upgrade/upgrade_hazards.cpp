// The target's data read against every change of the script, before anything runs: what a
// change removes, rounds or cuts, and what would make a statement fail.
#include <cctype>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engine/access/client/fb_client.h"
#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/scratch_names.h"
#include "engine/kinds/tbl_data.h"
#include "engine/model/objs.h"
#include "engine/upgrade/upgrade_changes.h"
#include "engine/upgrade/upgrade_internal.h"

namespace {

// Counting queries on a reading attachment of its own.
class Probe {
 public:
  explicit Probe(const FbDatabase& Target) {
    UpgradeCopyLogin(Target, FDb);
    FDb.open();
    FDialect = FDb.info().sqlDialect;
    // Statements speak the database's dialect: dialect 3 refuses a dialect 1 database's casts.
    if (FDialect > 0) FDb.setSqlDialect(FDialect);
    FTr = std::make_unique<FbTransaction>(&FDb);
  }
  ~Probe() {
    try {
      if (FTr) FTr->rollback();
    } catch (const std::exception&) {
    }
    FTr.reset();
    FDb.close();
  }

  // The identifier as the statement must write it.
  std::string Q(const std::string& Name) const {
    if (FDialect < 3) return Name;
    std::string out = "\"";
    for (char c : Name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  // First column of the first row as a number; -1 with Error set when the query fails.
  std::int64_t Count(const std::string& Sql, std::string* Error = nullptr) {
    if (FRecorded) {
      FRecorded->push_back(Sql);
      return 0;
    }
    if (const auto known = FKnown.find(Sql); known != FKnown.end()) return known->second;
    try {
      FbQuery q(&FDb, FTr.get());
      q.setSQL(Sql);
      q.open();
      const std::int64_t n = q.eof() ? 0 : static_cast<std::int64_t>(q.field(0).asInt64());
      q.close();
      return n;
    } catch (const FbError& e) {
      if (Error) *Error = UpgradeOneLine(e.what());
      // A failed statement leaves nothing behind that the next count would see.
      try {
        FTr->rollback();
      } catch (const std::exception&) {
      }
      FTr = std::make_unique<FbTransaction>(&FDb);
      return -1;
    }
  }

  // While Recorded is set, Count only writes its query there and answers 0.
  void Record(std::vector<std::string>* Recorded) { FRecorded = Recorded; }
  // Answers Count gives for these queries without asking the server again.
  void Know(const std::string& Sql, std::int64_t N) { FKnown[Sql] = N; }

  // The first row's columns as numbers (NULL as 0); false when the query fails.
  bool Counts(const std::string& Sql, std::vector<std::int64_t>& Out) {
    try {
      FbQuery q(&FDb, FTr.get());
      q.setSQL(Sql);
      q.open();
      Out.assign(static_cast<size_t>(q.fieldCount()), 0);
      for (int i = 0; !q.eof() && i < q.fieldCount(); ++i)
        if (!q.field(i).isNull()) Out[static_cast<size_t>(i)] = q.field(i).asInt64();
      q.close();
      return true;
    } catch (const FbError&) {
      try {
        FTr->rollback();
      } catch (const std::exception&) {
      }
      FTr = std::make_unique<FbTransaction>(&FDb);
      return false;
    }
  }

 private:
  std::vector<std::string>* FRecorded = nullptr;
  std::map<std::string, std::int64_t> FKnown;
  FbDatabase FDb;
  int FDialect = 3;
  std::unique_ptr<FbTransaction> FTr;
};

std::string EffectiveType(const TFldData& C) {
  if (C.IsDomainTyped())
    if (const TFldData* d = C.DomainFieldDef()) return d->GetTypeText();
  return C.GetTypeText();
}

bool EffectiveNullable(const TFldData& C) {
  if (!C.Nullable) return false;
  if (C.IsDomainTyped())
    if (const TFldData* d = C.DomainFieldDef()) return d->Nullable;
  return true;
}

bool HasWord(const std::string& Text, const char* Word) {
  return Text.find(Word) != std::string::npos;
}

void Add(TSchemaUpgrade::TImpl& Op, TUpgradeHazardKind Kind, const std::string& Object,
         const std::string& Detail, std::int64_t Rows, bool Blocking) {
  Op.Result.Hazards.push_back({Kind, Object, Detail, Rows, Blocking, {}, {}});
}

bool HasDefault(const TFldData& C) {
  if (!C.DefaultSource.empty()) return true;
  const TFldData* d = C.IsDomainTyped() ? C.DomainFieldDef() : nullptr;
  return d != nullptr && !d->DefaultSource.empty();
}

void ColumnHazards(TSchemaUpgrade::TImpl& Op, Probe& P, TTblData& MT, TTblData& TT) {
  const std::string qt = P.Q(TT.Name);
  std::int64_t rows = -2;  // counted once, when a new column needs it
  for (int i = 0; i < MT.Columns.Count(); ++i) {
    auto* mc = dynamic_cast<TFldData*>(MT.Columns[i]);
    if (!mc || mc->IsComputed()) continue;
    TFldData* tc = TT.FindField(mc->Name);
    // The server refuses a new NOT NULL column over existing rows unless a default fills them;
    // an identity column is made NOT NULL as it is added.
    if (!tc && (mc->Identity || (!EffectiveNullable(*mc) && !HasDefault(*mc)))) {
      if (rows == -2) rows = P.Count("SELECT COUNT(*) FROM " + qt);
      if (rows > 0)
        Add(Op, mc->Identity ? TUpgradeHazardKind::Violation : TUpgradeHazardKind::NotNull,
            "COLUMN " + TT.Name + "." + mc->Name,
            mc->Identity ? "an identity cannot be added to a table with rows"
                         : "a new NOT NULL column without a default over existing rows",
            rows, true);
      continue;
    }
    if (!tc || tc->IsComputed()) continue;
    const std::string object = "COLUMN " + TT.Name + "." + tc->Name;
    const std::string qc = P.Q(tc->Name);
    const std::string mtype = EffectiveType(*mc), ttype = EffectiveType(*tc);
    if (mtype != ttype && !HasWord(mtype, "BLOB") && !HasWord(ttype, "BLOB") &&
        !HasWord(mtype, "COMPUTED") && !HasWord(ttype, "COMPUTED")) {
      // A value survives the change when converting it there and back gives it again.
      std::string error;
      const std::int64_t n =
          P.Count("SELECT COUNT(*) FROM " + qt + " WHERE " + qc + " IS NOT NULL AND CAST(CAST(" +
                      qc + " AS " + mtype + ") AS " + ttype + ") IS DISTINCT FROM " + qc,
                  &error);
      if (n < 0)
        Add(Op, TUpgradeHazardKind::Lossy, object,
            "values do not fit " + mtype + " (" + error + ")", -1, true);
      else if (n > 0)
        Add(Op, TUpgradeHazardKind::Lossy, object, "values change from " + ttype + " to " + mtype,
            n, false);
    }
    // Firebird 3 makes an identity column NOT NULL as it adds it, so the rebuild that turns a
    // column into an identity is refused on a table with rows.
    if (mc->Identity && !tc->Identity) {
      const std::int64_t n = P.Count("SELECT COUNT(*) FROM " + qt);
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation, object,
            "an identity cannot be added to a table with rows", n, true);
    }
    if (!EffectiveNullable(*mc) && EffectiveNullable(*tc)) {
      const std::int64_t n = P.Count("SELECT COUNT(*) FROM " + qt + " WHERE " + qc + " IS NULL");
      if (n > 0) Add(Op, TUpgradeHazardKind::NotNull, object, "NOT NULL over NULL rows", n, true);
    }
  }
}

std::string AllNotNull(Probe& P, const std::vector<std::string>& Columns,
                       const std::string& Alias) {
  std::string s;
  for (const auto& c : Columns) s += (s.empty() ? "" : " AND ") + Alias + P.Q(c) + " IS NOT NULL";
  return s;
}

// Rows of Table that a unique key over Keys (columns written as the statement writes them, or
// one expression) refuses. The server lets equal keys in only when every part of them is NULL:
// (1, NULL) twice is a duplicate.
std::int64_t DuplicateKeys(Probe& P, const std::string& Table,
                           const std::vector<std::string>& Keys) {
  std::string list, anyValue;
  for (const auto& k : Keys) {
    list += (list.empty() ? "" : ", ") + k;
    anyValue += (anyValue.empty() ? "" : " OR ") + k + " IS NOT NULL";
  }
  return P.Count("SELECT COALESCE(SUM(N), 0) FROM (SELECT COUNT(*) AS N FROM " + P.Q(Table) +
                 " WHERE " + anyValue + " GROUP BY " + list + " HAVING COUNT(*) > 1)");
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
  const std::string qt = P.Q(C.TableName);
  switch (C.CtrType) {
    case CtrType::PrimaryKey:
    case CtrType::Unique:
      return DuplicateKeys(P, C.TableName, Quoted(P, C.KeyColumns));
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
      return P.Count("SELECT COUNT(*) FROM " + qt + " C WHERE " + where);
    }
    case CtrType::Check: {
      if (C.BodySQL.empty()) return -1;
      // A check refuses the rows where its condition is false (not unknown).
      return P.Count("SELECT COUNT(*) FROM " + qt + " WHERE NOT " + C.BodySQL);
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
      if (tc->DomainName == mc->DomainName && td && td->CheckSource == md->CheckSource) continue;
      const std::int64_t n = P.Count("SELECT COUNT(*) FROM " + P.Q(tt->Name) + " WHERE NOT " +
                                     CheckForColumn(md->CheckSource, P.Q(tc->Name)));
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation,
            "DOMAIN " + mc->DomainName + " ON " + tt->Name + "." + tc->Name,
            "existing values violate the domain's check", n, true);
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
    const std::int64_t now = P.Count(
        "SELECT COALESCE(MAX(RDB$FORMAT), 0) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " +
        literal);
    if (now < 0 || now + n <= kMaxFormats) continue;
    Add(Op, TUpgradeHazardKind::Violation, "TABLE " + table,
        "has " + std::to_string(now) + " record formats and the upgrade adds up to " +
            std::to_string(n) + ", past the " + std::to_string(kMaxFormats) +
            " a table can have; a backup and restore counts them from 1 again: gbak -b " + db +
            " copy.fbk, then gbak -c copy.fbk and use the restored database",
        -1, true);
    Op.Result.Hazards.back().Formats = {static_cast<int>(now), n, kMaxFormats};
  }
}

// The end of the identifier at From (a quoted name or a plain word); From when there is none.
size_t IdentifierEnd(const std::string& Sql, size_t From) {
  if (From < Sql.size() && Sql[From] == '"') {
    for (size_t i = From + 1; i < Sql.size(); ++i) {
      if (Sql[i] != '"') continue;
      if (i + 1 < Sql.size() && Sql[i + 1] == '"') {
        ++i;
        continue;
      }
      return i + 1;
    }
    return From;
  }
  size_t i = From;
  while (i < Sql.size() && (std::isalnum(static_cast<unsigned char>(Sql[i])) || Sql[i] == '_' ||
                            Sql[i] == '$'))
    ++i;
  return i;
}

// A count that reads one table whole: "SELECT COUNT(* or column) FROM table [WHERE condition]".
struct TableCount {
  std::string Table, Counted, Condition;
};

bool ReadTableCount(const std::string& Sql, TableCount& Out) {
  static const std::string kSelect = "SELECT COUNT(", kFrom = ") FROM ", kWhere = " WHERE ";
  if (Sql.compare(0, kSelect.size(), kSelect) != 0) return false;
  size_t at = kSelect.size();
  const size_t counted = Sql.compare(at, 1, "*") == 0 ? at + 1 : IdentifierEnd(Sql, at);
  if (counted == at || Sql.compare(counted, kFrom.size(), kFrom) != 0) return false;
  Out.Counted = Sql.substr(at, counted - at);
  at = counted + kFrom.size();
  const size_t table = IdentifierEnd(Sql, at);
  if (table == at) return false;
  Out.Table = Sql.substr(at, table - at);
  if (table == Sql.size()) {
    Out.Condition.clear();
    return true;
  }
  if (Sql.compare(table, kWhere.size(), kWhere) != 0) return false;
  Out.Condition = Sql.substr(table + kWhere.size());
  return true;
}

// The hazards count the rows of one table several times (a changed type, a NOT NULL rule, a
// dropped column, a rebuild): a dry run of Find takes the queries down, and each table's are
// asked in one read of it, so a big table is read once instead of once per change. Find then
// runs for real and gets those answers. A table whose combined query fails (a value that does
// not convert, say) has its queries asked one by one, as without this.
void CountInOnePassPerTable(TSchemaUpgrade::TImpl& Op, const FbDatabase& Target, Probe& P,
                            const std::function<void()>& Find) {
  std::vector<std::string> queries;
  const size_t hazards = Op.Result.Hazards.size();
  P.Record(&queries);
  Find();
  P.Record(nullptr);
  Op.Result.Hazards.erase(Op.Result.Hazards.begin() + static_cast<std::ptrdiff_t>(hazards),
                          Op.Result.Hazards.end());

  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byTable;
  std::map<std::string, bool> seen;
  for (const auto& sql : queries) {
    TableCount c;
    if (seen[sql] || !ReadTableCount(sql, c)) continue;
    seen[sql] = true;
    const std::string value = c.Counted == "*" ? "1" : c.Counted;
    byTable[c.Table].emplace_back(
        sql, c.Condition.empty() ? "COUNT(" + c.Counted + ")"
                                 : "COUNT(CASE WHEN " + c.Condition + " THEN " + value + " END)");
  }
  // Well under the server's limit on a statement's length.
  constexpr size_t kMaxLength = 32 * 1024;
  struct Pass {
    std::string Sql;
    std::vector<std::string> Answers;  // the queries it answers, in its columns' order
    std::vector<std::int64_t> Counts;
    bool Done = false;
  };
  std::vector<Pass> passes;
  for (const auto& [table, counts] : byTable) {
    for (size_t first = 0; first < counts.size();) {
      Pass pass;
      std::string list;
      size_t last = first;
      while (last < counts.size() &&
             (last == first || list.size() + counts[last].second.size() < kMaxLength)) {
        if (last > first) list += ", ";
        list += counts[last].second;
        pass.Answers.push_back(counts[last++].first);
      }
      pass.Sql = "SELECT " + list + " FROM " + table;
      passes.push_back(std::move(pass));
      first = last;
    }
  }
  // The reads of different tables share out between this attachment and a second one on
  // another thread: two big tables are read at once.
  const auto run = [&passes](Probe& With, size_t From, size_t Step) {
    for (size_t i = From; i < passes.size(); i += Step)
      passes[i].Done = With.Counts(passes[i].Sql, passes[i].Counts) &&
                       passes[i].Counts.size() == passes[i].Answers.size();
  };
  std::unique_ptr<Probe> second;
  if (passes.size() > 1) {
    try {
      second = std::make_unique<Probe>(Target);
    } catch (const std::exception&) {
      // One attachment does it all.
    }
  }
  if (second) {
    std::thread other([&] {
      try {
        run(*second, 1, 2);
      } catch (const std::exception&) {
        // Its passes stay undone: asked one by one later.
      }
    });
    run(P, 0, 2);
    other.join();
  } else {
    run(P, 0, 1);
  }
  // A failed pass leaves its queries to be asked one by one, with their own errors.
  for (const auto& pass : passes)
    if (pass.Done)
      for (size_t i = 0; i < pass.Answers.size(); ++i) P.Know(pass.Answers[i], pass.Counts[i]);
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

  CountInOnePassPerTable(Op, *db, p, [&] { FindDataHazards(Op, p, master, target); });
  FindDataHazards(Op, p, master, target);
  return true;
}

namespace {

// What the script does to the target's data, counted by the probe.
void FindDataHazards(TSchemaUpgrade::TImpl& Op, Probe& p, TObjs* master, TObjs* target) {
  // Tables and columns dropped with their values, known by the drop statements themselves.
  std::set<std::string> lostNamed;
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (s.Action != saDrop || (s.ObjType != otTable && s.ObjType != otColumn)) continue;
    for (size_t j = 0; j <= s.JoinedNames.size(); ++j) {
      const std::string& name = j == 0 ? s.ObjName : s.JoinedNames[j - 1];
      if (!UpgradeDropLosesData(s, name, *master, *target)) continue;
      const bool table = s.ObjType == otTable;
      const std::string lost = table ? "TABLE " + name : "COLUMN " + s.ParentName + "." + name;
      if (!lostNamed.insert(lost).second) continue;
      const std::int64_t n =
          table ? p.Count("SELECT COUNT(*) FROM " + p.Q(name))
                : p.Count("SELECT COUNT(" + p.Q(name) + ") FROM " + p.Q(s.ParentName));
      // Left by an interrupted rebuild, it may hold the only copy of a column's values.
      if (!table && name == kScratchColumn)
        Add(Op, TUpgradeHazardKind::DataRemoved, lost,
            "left by an interrupted upgrade, may hold the only copy of a column's values; never "
            "dropped",
            n, true);
      else
        Add(Op, TUpgradeHazardKind::DataRemoved, lost, "dropped with its values", n, false);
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

  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (s.Action != saCreate) continue;
    if (s.ObjType == otIndex) {
      auto* x = dynamic_cast<TIdxData*>(master->Indices.Find(s.ObjName));
      if (!x || !x->Unique || !target->FindTable(x->TableName)) continue;
      std::vector<std::string> keys;
      if (!x->BodySQL.empty())
        keys.push_back("(" + std::string(orbelo_text::TrimView(x->BodySQL)) + ")");
      for (int k = 0; k < x->Segments.Count(); ++k) keys.push_back(p.Q(x->Segments[k]->Name));
      if (keys.empty()) continue;
      const std::int64_t n = DuplicateKeys(p, x->TableName, keys);
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation, "UNIQUE INDEX " + x->Name + " ON " + x->TableName,
            "existing rows hold duplicate keys", n, true);
      continue;
    }
    if (s.ObjType == otPrimaryKey || s.ObjType == otUnique || s.ObjType == otForeignKey ||
        s.ObjType == otCheck) {
      auto* c = dynamic_cast<TCtrData*>(master->Constraints.Find(s.ObjName));
      // An unnamed key is known by its statement.
      for (int k = 0; !c && k < master->Constraints.Count(); ++k) {
        auto* u = dynamic_cast<TCtrData*>(master->Constraints[k]);
        if (u != nullptr && u->Name.empty() &&
            orbelo_text::TrimView(u->GetCreateSQL()) == orbelo_text::TrimView(s.Text()))
          c = u;
      }
      if (!c) continue;
      const std::int64_t n = ViolatingRows(p, *c, *master, *target);
      if (n > 0)
        Add(Op, TUpgradeHazardKind::Violation,
            (s.ObjName.empty() ? UpgradeOneLine(c->GetConstraintText()) : UpgradeObjectName(s)) +
                " ON " + c->TableName,
            "existing rows violate it", n, true);
    }
  }

  // Rebuilt columns: every row is copied, the table is busy meanwhile.
  for (int i = 0; i < Op.Pass->Exec.Count(); ++i) {
    const TStatement& s = *Op.Pass->Exec.Items(i);
    if (!s.StartsRebuild) continue;
    const std::int64_t n = p.Count("SELECT COUNT(*) FROM " + p.Q(s.ParentName));
    Add(Op, TUpgradeHazardKind::Rebuild, "COLUMN " + s.ParentName + "." + s.ObjName,
        "rebuilt through a copy of every row", n, false);
    // The copy needs the scratch column's name free.
    if (auto* t = dynamic_cast<TTblData*>(target->FindTable(s.ParentName));
        t && t->FindField(kScratchColumn) && s.ObjName != kScratchColumn)
      Add(Op, TUpgradeHazardKind::Violation, "COLUMN " + s.ParentName + "." + s.ObjName,
          std::string("the rebuild needs the name ") + kScratchColumn +
              ", which a column of the table already has",
          -1, true);
  }
}

}  // namespace
