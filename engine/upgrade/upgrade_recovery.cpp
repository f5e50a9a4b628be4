// What an interrupted upgrade leaves: a column rebuild stopped halfway, with the scratch column
// IBCTEMP beside the old column (the old one still has every value) or alone (it holds the only
// copy). Finished here before anything is read, so that the comparison sees a plain table and
// no value is lost; IBCTEMP is dropped only while another column holds its values.
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "engine/base/text.h"
#include "engine/kinds/scratch_names.h"
#include "engine/upgrade/upgrade_internal.h"

namespace {

struct Column {
  std::string Name;
  std::string Type;  // type code, length, scale, precision, subtype of its field source
};

// Rows of a one-transaction query, fields joined with "|".
std::vector<std::vector<std::string>> Rows(FbDatabase& Db, const std::string& Sql,
                                           const std::vector<std::string>& Params = {}) {
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setSQL(Sql);
  for (size_t i = 0; i < Params.size(); ++i) q.param(static_cast<int>(i)).setString(Params[i]);
  q.open();
  std::vector<std::vector<std::string>> out;
  for (; !q.eof(); q.next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.fieldCount(); ++i)
      row.push_back(orbelo_text::TrimTrailingBlanks(q.field(i).asString()));
    out.push_back(row);
  }
  q.close();
  tr.commit();
  return out;
}

std::vector<Column> Columns(FbDatabase& Db, const std::string& Table) {
  std::vector<Column> out;
  for (const auto& r :
       Rows(Db,
            "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE || ':' || "
            "COALESCE(F.RDB$FIELD_LENGTH, 0) || ':' || COALESCE(F.RDB$FIELD_SCALE, 0) "
            "|| ':' || COALESCE(F.RDB$FIELD_PRECISION, 0) || ':' || "
            "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
            "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = ? AND F.RDB$COMPUTED_BLR IS NULL",
            {Table}))
    out.push_back({r[0], r[1]});
  return out;
}

std::int64_t Count(FbDatabase& Db, const std::string& Sql) {
  const auto r = Rows(Db, Sql);
  return r.empty() || r[0].empty() ? 0 : std::stoll(r[0][0]);
}

void Exec(FbDatabase& Db, const std::string& Sql) {
  FbTransaction tr(&Db);
  FbQuery q(&Db, &tr);
  q.setParamCheck(false);
  q.setSQL(Sql);
  q.execute();
  q.close();
  tr.commit();
}

}  // namespace

bool UpgradeRecover(TSchemaUpgrade::TImpl& Op) {
  if (!Op.TargetConn->Database() || !Op.MasterConn->Database()) return true;
  if (Op.MasterConn->Database()->databaseName().empty()) Op.MasterConn->DoBeforeConnect();
  FbDatabase target, master;
  UpgradeCopyLogin(*Op.TargetConn->Database(), target);
  UpgradeCopyLogin(*Op.MasterConn->Database(), master);
  try {
    target.open();
    const std::string scratch = kScratchColumn;
    const auto tables = Rows(target,
                             "SELECT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS "
                             "WHERE RDB$FIELD_NAME = '" +
                                 scratch + "'");
    if (tables.empty()) return true;
    // A master read from a script has no catalog to ask: no rename by the master's columns.
    const bool masterScript = !Op.Options().MasterScript.empty();
    if (!masterScript) master.open();
    for (const auto& row : tables) {
      const std::string table = row[0];
      const std::string qt = orbelo_text::QuoteAlways(table);
      const std::vector<Column> tcols = Columns(target, table);
      const std::vector<Column> mcols =
          masterScript ? std::vector<Column>{} : Columns(master, table);
      // A column the master has under that name is the table's own, not a leftover.
      bool own = false;
      for (const auto& c : mcols) own = own || c.Name == scratch;
      if (own) continue;
      std::string scratchType;
      std::set<std::string> have;
      for (const auto& c : tcols) {
        if (c.Name == scratch) scratchType = c.Type;
        have.insert(c.Name);
      }
      // The master column the target lacks, of the scratch column's type: the one rebuilt.
      std::vector<std::string> missing;
      for (const auto& c : mcols)
        if (!have.count(c.Name) && c.Type == scratchType) missing.push_back(c.Name);
      const std::int64_t values = Count(target, "SELECT COUNT(" + scratch + ") FROM " + qt);
      if (values > 0 && missing.size() == 1) {
        Exec(target, "ALTER TABLE " + qt + " ALTER " + scratch + " TO " +
                         orbelo_text::QuoteAlways(missing[0]));
        Op.Result.Recovered.push_back("COLUMN " + table + "." + missing[0] +
                                      ": the rebuilt column took back its name (" +
                                      std::to_string(values) + " value(s))");
        Op.Log("recovered COLUMN " + table + "." + missing[0] + " from " + scratch);
        continue;
      }
      // Otherwise IBCTEMP goes only while another column still holds every one of its values.
      std::string holder;
      if (values == 0) holder = "(no values)";
      for (const auto& c : tcols) {
        if (!holder.empty()) break;
        if (c.Name == scratch) continue;
        try {
          if (Count(target, "SELECT COUNT(*) FROM " + qt + " WHERE " + scratch +
                                " IS DISTINCT FROM " + orbelo_text::QuoteAlways(c.Name)) == 0)
            holder = c.Name;
        } catch (const FbError&) {
          // Types that do not compare hold no copy.
        }
      }
      if (holder.empty())
        return Op.Refuse(TUpgradeRefusal::ScratchColumn,
                         "refused: column " + scratch + " of table " + table +
                             " left by an interrupted upgrade holds values no other column has "
                             "and matches no column of the master; it is kept, nothing was "
                             "changed",
                         table);
      Exec(target, "ALTER TABLE " + qt + " DROP " + scratch);
      Op.Result.Recovered.push_back("COLUMN " + table + "." + scratch +
                                    ": dropped, its values are in " + holder);
      Op.Log("recovered TABLE " + table + ": dropped " + scratch +
             " left by an interrupted upgrade");
    }
  } catch (const std::exception& e) {
    return Op.Fail(TUpgradeOutcome::Error,
                   std::string("cannot finish what an interrupted upgrade left: ") + e.what());
  }
  return true;
}
