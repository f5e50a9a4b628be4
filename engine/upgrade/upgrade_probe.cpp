/*
 * Turns each count a hazard search needs into SQL and answers it on a separate reading attachment.
 * TRowCount values are built by the named constructors and compared as whole values, which lets
 * TUpgradeProbe cache answers in FKnown and lets UpgradeOnePassReads drop repeats.
 * UpgradeCountInOnePassPerTable runs Find with recording on to gather its counts, and groups the
 * Rows, Values and Matching counts of each table into single SELECTs. It reads these on this
 * attachment and, when one opens, on a second attachment on another thread, then stores the
 * answers with Know so that later Count calls for them do not reach the server.
 */
#include "engine/upgrade/upgrade_probe.h"

#include <exception>
#include <set>
#include <thread>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/upgrade_login.h"
#include "engine/upgrade/upgrade_text.h"

TRowCount TRowCount::Rows(const std::string& Table) {
  TRowCount c;
  c.What = TWhat::Rows;
  c.Table = Table;
  return c;
}

TRowCount TRowCount::Values(const std::string& Table, const std::string& Column) {
  TRowCount c;
  c.What = TWhat::Values;
  c.Table = Table;
  c.Column = Column;
  return c;
}

TRowCount TRowCount::Matching(const std::string& Table, const std::string& Condition) {
  TRowCount c;
  c.What = TWhat::Matching;
  c.Table = Table;
  c.Condition = Condition;
  return c;
}

TRowCount TRowCount::Duplicates(const std::string& Table, const std::vector<std::string>& Keys) {
  TRowCount c;
  c.What = TWhat::Duplicates;
  c.Table = Table;
  c.Keys = Keys;
  return c;
}

TRowCount TRowCount::Query(const std::string& Sql) {
  TRowCount c;
  c.What = TWhat::Query;
  c.Sql = Sql;
  return c;
}

// Dialects below 3 take names as they are; from 3 on the name is double-quoted with inner quotes
// doubled, e.g. my"t gives "my""t".
std::string UpgradeQuoteName(const std::string& Name, int Dialect) {
  if (Dialect < 3) return Name;
  std::string out = "\"";
  for (char c : Name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

namespace {

// The count as one column of a read of its table; empty for a count that needs a read of its
// own.
std::string CountColumn(const TRowCount& C, int Dialect) {
  // Duplicates and Query have no single-column form and give empty, which UpgradeOnePassReads
  // takes as a count to skip.
  switch (C.What) {
    case TRowCount::TWhat::Rows:
      return "COUNT(*)";
    case TRowCount::TWhat::Values:
      return "COUNT(" + UpgradeQuoteName(C.Column, Dialect) + ")";
    case TRowCount::TWhat::Matching:
      // CASE gives NULL when Condition is false or unknown, and COUNT skips NULLs, so only rows
      // where it holds are counted.
      return "COUNT(CASE WHEN " + C.Condition + " THEN 1 END)";
    default:
      return {};
  }
}

}  // namespace

std::string UpgradeCountSql(const TRowCount& C, int Dialect) {
  const std::string table = UpgradeQuoteName(C.Table, Dialect);
  switch (C.What) {
    case TRowCount::TWhat::Rows:
      return "SELECT COUNT(*) FROM " + table;
    case TRowCount::TWhat::Values:
      return "SELECT COUNT(" + UpgradeQuoteName(C.Column, Dialect) + ") FROM " + table;
    case TRowCount::TWhat::Matching:
      return "SELECT COUNT(*) FROM " + table + " WHERE " + C.Condition;
    case TRowCount::TWhat::Duplicates: {
      // The server lets equal keys in only when every part of them is NULL: (1, NULL) twice is
      // a duplicate.
      std::string list, anyValue;
      // e.g. Keys {A, B} on T gives SELECT COALESCE(SUM(N), 0) FROM (SELECT COUNT(*) AS N FROM T
      // WHERE A IS NOT NULL OR B IS NOT NULL GROUP BY A, B HAVING COUNT(*) > 1): all-NULL keys are
      // left out, each group of equal keys counts all its rows, and no groups gives 0.
      for (const auto& k : C.Keys) {
        list += (list.empty() ? "" : ", ") + k;
        anyValue += (anyValue.empty() ? "" : " OR ") + k + " IS NOT NULL";
      }
      return "SELECT COALESCE(SUM(N), 0) FROM (SELECT COUNT(*) AS N FROM " + table + " WHERE " +
             anyValue + " GROUP BY " + list + " HAVING COUNT(*) > 1)";
    }
    case TRowCount::TWhat::Query:
      return C.Sql;
  }
  // Reached only for a What outside the enum, where the raw Sql is returned.
  return C.Sql;
}

std::vector<TUpgradeOnePass> UpgradeOnePassReads(const std::vector<TRowCount>& Counts, int Dialect,
                                                 size_t MaxLength) {
  std::map<std::string, std::vector<const TRowCount*>> byTable;
  std::set<TRowCount> seen;
  for (const auto& c : Counts) {
    // Counts without a column form, and repeats equal as whole values, are skipped; byTable holds
    // pointers into Counts, which stays untouched while the reads are built.
    if (CountColumn(c, Dialect).empty() || !seen.insert(c).second) continue;
    byTable[c.Table].push_back(&c);
  }
  std::vector<TUpgradeOnePass> reads;
  for (const auto& [table, counts] : byTable) {
    for (size_t first = 0; first < counts.size();) {
      TUpgradeOnePass read;
      std::string list;
      size_t last = first;
      while (last < counts.size()) {
        const std::string column = CountColumn(*counts[last], Dialect);
        // A read always takes its first column, even one longer than MaxLength; after that, a
        // column that would bring the list to MaxLength starts a new read, e.g. MaxLength 20 with
        // a 15-character list and a 4-character column: 15 + 4 + 2 = 21 breaks.
        if (last > first && list.size() + column.size() + 2 >= MaxLength) break;
        list += (last > first ? ", " : "") + column;
        read.Answers.push_back(*counts[last++]);
      }
      // Only the column list is measured against MaxLength, not the SELECT and table name around
      // it.
      read.Sql = "SELECT " + list + " FROM " + UpgradeQuoteName(table, Dialect);
      reads.push_back(std::move(read));
      first = last;
    }
  }
  return reads;
}

TUpgradeProbe::TUpgradeProbe(const FbDatabase& Target) {
  UpgradeCopyLogin(Target, FDb);
  FDb.open();
  // If info reports 0 or less, the attachment keeps its default dialect but FDialect keeps that
  // value, so Q leaves names unquoted.
  FDialect = FDb.info().sqlDialect;
  // Statements speak the database's dialect: dialect 3 refuses a dialect 1 database's casts.
  if (FDialect > 0) FDb.setSqlDialect(FDialect);
  FTr = std::make_unique<FbTransaction>(&FDb);
}

// Probes only read, so their transaction is rolled back; a rollback error is swallowed so the
// destructor does not throw.
TUpgradeProbe::~TUpgradeProbe() {
  try {
    if (FTr) FTr->rollback();
  } catch (const std::exception&) {
  }
  FTr.reset();
  FDb.close();
}

// A failed statement leaves nothing behind that the next count would see.
void TUpgradeProbe::Restart() {
  try {
    FTr->rollback();
  } catch (const std::exception&) {
  }
  // A fresh transaction replaces the rolled-back one, so the probe stays usable after a failed
  // statement.
  FTr = std::make_unique<FbTransaction>(&FDb);
}

std::int64_t TUpgradeProbe::Count(const TRowCount& C, std::string* Error) {
  // While recording, nothing reaches the server and every count answers 0, so results computed
  // during that run mean nothing.
  if (FRecorded) {
    FRecorded->push_back(C);
    return 0;
  }
  // Only successful answers are stored, so a count that failed is asked again the next time.
  if (const auto known = FKnown.find(C); known != FKnown.end()) return known->second;
  try {
    FbQuery q(&FDb, FTr.get());
    q.setSQL(UpgradeCountSql(C, FDialect));
    q.open();
    // A query that returns no row counts as 0.
    const std::int64_t n = q.eof() ? 0 : static_cast<std::int64_t>(q.field(0).asInt64());
    q.close();
    FKnown[C] = n;
    return n;
  } catch (const FbError& e) {
    if (Error) *Error = UpgradeOneLine(e.what());
    // The transaction is replaced before -1 is returned, so the next count does not run in it.
    Restart();
    return -1;
  }
}

// Out is sized to the column count and zero-filled after the statement opens, so NULL columns and
// a missing row give zeros; a statement that fails to open leaves Out untouched.
bool TUpgradeProbe::Counts(const std::string& Sql, std::vector<std::int64_t>& Out) {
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
    Restart();
    return false;
  }
}

void UpgradeCountInOnePassPerTable(const FbDatabase& Target, TUpgradeProbe& P,
                                   const std::function<void()>& Find) {
  std::vector<TRowCount> counts;
  // While recording, each Count inside Find notes its request and answers 0; recording is off
  // again before any read runs.
  P.Record(&counts);
  Find();
  P.Record(nullptr);

  struct TRead {
    TUpgradeOnePass Pass;
    std::vector<std::int64_t> Counts;
    bool Done = false;
  };
  std::vector<TRead> reads;
  for (auto& pass : UpgradeOnePassReads(counts, P.Dialect())) {
    reads.emplace_back();
    reads.back().Pass = std::move(pass);
  }
  // The reads of different tables share out between this attachment and a second one on
  // another thread: two big tables are read at once.
  const auto run = [&reads](TUpgradeProbe& With, size_t From, size_t Step) {
    // Done needs both a successful read and one value per answer; otherwise the read's counts are
    // left for Count to ask one by one.
    for (size_t i = From; i < reads.size(); i += Step)
      reads[i].Done = With.Counts(reads[i].Pass.Sql, reads[i].Counts) &&
                      reads[i].Counts.size() == reads[i].Pass.Answers.size();
  };
  std::unique_ptr<TUpgradeProbe> second;
  // A second attachment is tried only for two or more reads, and failing to open it only means one
  // attachment does all the reads.
  if (reads.size() > 1) {
    try {
      second = std::make_unique<TUpgradeProbe>(Target);
    } catch (const std::exception&) {
      // One attachment does it all.
    }
  }
  if (second) {
    // The other thread takes the odd-indexed reads and this one the even ones, so each TRead is
    // written by one thread only, and the results are read only after join.
    std::thread other([&] {
      try {
        run(*second, 1, 2);
      } catch (const std::exception&) {
        // Its reads stay undone: asked one by one later.
      }
    });
    run(P, 0, 2);
    other.join();
  } else {
    run(P, 0, 1);
  }
  // Only finished reads are passed to P; the counts of the others stay unknown, so Count asks each
  // one alone and reports its own error.
  for (const auto& read : reads)
    if (read.Done)
      for (size_t i = 0; i < read.Pass.Answers.size(); ++i)
        P.Know(read.Pass.Answers[i], read.Counts[i]);
}
