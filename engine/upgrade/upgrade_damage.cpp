// A table creation killed inside its commit leaves rows of the page inventory (RDB$PAGES) for a
// relation id that no table has. The next table created takes that id and a second set of
// pages; from then on an index on it cannot be created, and the commit of the next try crashes
// the server inside the engine (isql on the same database does the same). Found before any
// statement runs, so that such a target gives an error, never a crash.
#include <exception>

#include "engine/access/client/fb_client.h"
#include "engine/upgrade/upgrade_damage.h"
#include "engine/upgrade/upgrade_read_only.h"
#include "engine/upgrade/upgrade_text.h"

bool UpgradeFindDamage(const FbDatabase& Target, TUpgradeHazard& Damage, std::string& Error) {
  std::string ids;
  std::int64_t rows = 0;
  try {
    TUpgradeReadOnly look(Target);
    FbQuery q(&look.Db, &look.Tr);
    // Grouped once by page slot: the pairwise form compared every page row with every other
    // (RDB$PAGES has no index), close to a second at 1,000 tables. A slot holding two page
    // numbers marks each of its rows; a relation id no table has marks all of its rows.
    q.setSQL(
        "SELECT G.RID, SUM(G.N) FROM (SELECT P.RDB$RELATION_ID AS RID, COUNT(*) AS N "
        "FROM RDB$PAGES P WHERE P.RDB$RELATION_ID IS NOT NULL "
        "GROUP BY P.RDB$RELATION_ID, P.RDB$PAGE_TYPE, P.RDB$PAGE_SEQUENCE "
        "HAVING COUNT(DISTINCT P.RDB$PAGE_NUMBER) > 1 OR NOT EXISTS (SELECT 1 FROM "
        "RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID)) G "
        "GROUP BY 1 ORDER BY 1");
    for (q.open(); !q.eof(); q.next()) {
      ids += (ids.empty() ? "" : ", ") + q.field(0).asString();
      rows += q.field(1).asInt64();
    }
    q.close();
    look.Close();
  } catch (const FbError& e) {
    Error = UpgradeOneLine(e.what());
    return false;
  }
  if (ids.empty()) return false;
  Damage = {TUpgradeHazardKind::Damaged, "RDB$PAGES",
            "pages of relation id " + ids +
                " belong to no table or are listed twice (left by a table creation that was "
                "killed); DDL on this database crashes the server: repair it first with a backup "
                "and a restore (gbak)",
            rows, true, {}, {}};
  return true;
}
