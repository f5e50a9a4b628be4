// The counts the hazard search asks of the target's data, as data, and the attachment that
// answers them: each table's counts in one read of it.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_transaction.h"

// One count of rows of the target, as the hazard that needs it describes it.
struct TRowCount {
  enum class TWhat : std::uint8_t {
    Rows,        // every row of Table
    Values,      // the rows of Table where Column is not NULL
    Matching,    // the rows of Table where Condition holds (not where it is unknown)
    Duplicates,  // the rows of Table that a unique key over Keys refuses
    Query,       // the first column of Sql, a statement of its own
  };
  TWhat What = TWhat::Rows;
  std::string Table;              // plain name
  std::string Column;             // Values: plain name
  std::string Condition;          // Matching: names written as UpgradeQuoteName writes them
  std::vector<std::string> Keys;  // Duplicates: quoted columns, or one expression
  std::string Sql;                // Query

  static TRowCount Rows(const std::string& Table);
  static TRowCount Values(const std::string& Table, const std::string& Column);
  static TRowCount Matching(const std::string& Table, const std::string& Condition);
  static TRowCount Duplicates(const std::string& Table, const std::vector<std::string>& Keys);
  static TRowCount Query(const std::string& Sql);
  auto operator<=>(const TRowCount&) const = default;
};

// Name as a statement in Dialect writes it: quoted from dialect 3 on, as it is before.
std::string UpgradeQuoteName(const std::string& Name, int Dialect);
// The count as a statement of its own; its first column is the count.
std::string UpgradeCountSql(const TRowCount& Count, int Dialect);

// One read of a table that answers several counts, one column each.
struct TUpgradeOnePass {
  std::string Sql;                 // "SELECT COUNT(...), COUNT(CASE WHEN ... THEN 1 END) FROM t"
  std::vector<TRowCount> Answers;  // the counts its columns answer, in order
};
// The reads that answer Counts a table at a time (several reads for a table whose list would
// pass MaxLength); a count asked twice is answered once. Duplicates and Query counts need a read
// of their own and are left out.
std::vector<TUpgradeOnePass> UpgradeOnePassReads(const std::vector<TRowCount>& Counts, int Dialect,
                                                 size_t MaxLength = 32 * 1024);

// Counting queries on a reading attachment of its own, in the target's own dialect.
class TUpgradeProbe {
 public:
  // Attaches with Target's login; throws FbError when it cannot.
  explicit TUpgradeProbe(const FbDatabase& Target);
  ~TUpgradeProbe();
  TUpgradeProbe(const TUpgradeProbe&) = delete;
  TUpgradeProbe& operator=(const TUpgradeProbe&) = delete;

  int Dialect() const { return FDialect; }
  std::string Q(const std::string& Name) const { return UpgradeQuoteName(Name, FDialect); }

  // The count; -1, with Error set to the server's message on one line, when its query fails.
  // While recording, the count is only noted and answered 0; a count known already (answered
  // before, or told by Know) is not asked again.
  std::int64_t Count(const TRowCount& C, std::string* Error = nullptr);
  // While Recorded is set, Count notes its counts there.
  void Record(std::vector<TRowCount>* Recorded) { FRecorded = Recorded; }
  // The answer Count gives for C from now on.
  void Know(const TRowCount& C, std::int64_t N) { FKnown[C] = N; }
  // The first row's columns of Sql as numbers (NULL as 0); false when the query fails.
  bool Counts(const std::string& Sql, std::vector<std::int64_t>& Out);

 private:
  void Restart();

  std::vector<TRowCount>* FRecorded = nullptr;
  std::map<TRowCount, std::int64_t> FKnown;
  FbDatabase FDb;
  int FDialect = 3;
  std::unique_ptr<FbTransaction> FTr;
};

// Runs Find twice: a dry run notes the counts it asks, each table's counts are then asked in one
// read of it (two tables at once, on a second attachment, when one can be made), and Find runs
// again with those answers. A read that fails (a value that does not convert, say) leaves its
// counts to be asked one by one, each with its own error.
void UpgradeCountInOnePassPerTable(const FbDatabase& Target, TUpgradeProbe& P,
                                   const std::function<void()>& Find);
