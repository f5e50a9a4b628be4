// The coverage audit of a reading: descriptions read again as stored where the connection has
// no character set, and every user object of the catalog found in the structure or reported.
#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/base/text.h"
#include "engine/extract/extract_rows.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"

using namespace ExtractDecode;
using namespace extract_rows;

void TIBDBExtract::rawDescriptions() {
  const std::string cs = objs()->IBServerOptions.GetTextCharSet();
  if (!cs.empty() && cs != "NONE" && cs != "OCTETS") return;
  // Without a database character set the catalog's Unicode texts come back with every
  // non-ASCII letter turned into "?": descriptions are read as the bytes stored, which is also
  // what a statement through this connection writes.
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // Only kinds with a description read already: a description that is there reads as at least
  // one character, "?" for each letter the connection could not carry.
  auto described = [](const TSortedObjList& List) {
    for (int i = 0; i < List.Count(); ++i)
      if (const TDbObj* x = List.Objects(i); x != nullptr && !x->Description.empty()) return true;
    return false;
  };
  auto describedIn = [](TColumnList* Items) {
    for (int i = 0; Items != nullptr && i < Items->Count(); ++i)
      if (const TDbObj* x = Items->Objects(i); x != nullptr && !x->Description.empty())
        return true;
    return false;
  };
  auto itemsDescribed = [&](const TSortedObjList& List, bool Params) {
    for (int i = 0; i < List.Count(); ++i) {
      TDbObj* x = List.Objects(i);
      if (x == nullptr) continue;
      if (Params ? describedIn(x->GetInputParams()) || describedIn(x->GetOutputParams())
                 : describedIn(x->GetColumns()))
        return true;
    }
    return false;
  };
  std::string text;
  auto part = [&text](const char* Kind, const char* Table, const char* N1, const char* N2) {
    if (!text.empty()) text += " union all ";
    text += std::string("select cast('") + Kind + "' as varchar(1)) K, cast(" + N1 +
            " as varchar(63)) N1, cast(" + N2 + " as varchar(63)) N2, cast(rdb$description as "
            "blob sub_type 0) D from " + Table + " where rdb$description is not null";
  };
  const char* none = "''";
  if (described(o->Tables) || described(o->Views))
    part("R", "rdb$relations", "rdb$relation_name", none);
  if (itemsDescribed(o->Tables, false) || itemsDescribed(o->Views, false))
    part("C", "rdb$relation_fields", "rdb$relation_name", "rdb$field_name");
  if (described(o->Domains)) part("D", "rdb$fields", "rdb$field_name", none);
  if (described(o->Procedures)) part("P", "rdb$procedures", "rdb$procedure_name", none);
  if (itemsDescribed(o->Procedures, true))
    part("A", "rdb$procedure_parameters", "rdb$procedure_name", "rdb$parameter_name");
  if (described(o->Triggers)) part("T", "rdb$triggers", "rdb$trigger_name", none);
  if (described(o->Exceptions)) part("E", "rdb$exceptions", "rdb$exception_name", none);
  if (described(o->ExtFunctions) || described(o->Functions))
    part("U", "rdb$functions", "rdb$function_name", none);
  if (FCaps.Firebird3 && itemsDescribed(o->Functions, true))
    part("B", "rdb$function_arguments", "rdb$function_name", "rdb$argument_name");
  if (described(o->Indices)) part("I", "rdb$indices", "rdb$index_name", none);
  if (FCaps.GeneratorDescription && described(o->Generators))
    part("G", "rdb$generators", "rdb$generator_name", none);
  if (FCaps.RolesTable && FCaps.RoleDescription && described(o->Roles))
    part("O", "rdb$roles", "rdb$role_name", none);
  if (text.empty()) return;
  setLines(q, {text});
  q.Open();
  while (!q.Eof()) {
    const std::string kind = name(q, "K");
    const std::string n1 = name(q, "N1"), n2 = name(q, "N2");
    TDbObj* obj = nullptr;
    switch (kind.empty() ? ' ' : kind[0]) {
      case 'R': obj = o->FindTable(n1) ? o->FindTable(n1) : o->FindView(n1); break;
      case 'C': obj = o->FindTableField(n1, n2) ? o->FindTableField(n1, n2) : o->FindViewField(n1, n2); break;
      case 'D': obj = o->FindDomain(n1); break;
      case 'P': obj = o->FindProcedure(n1); break;
      case 'A': obj = o->FindProcParam(n1, n2); break;
      case 'T': obj = o->FindTrigger(n1); break;
      case 'E': obj = o->FindException(n1); break;
      case 'U': obj = o->FindExtFunction(n1) ? o->FindExtFunction(n1) : o->FindFunction(n1); break;
      case 'B':
        if (TDbObj* f = o->FindFunction(n1))
          obj = f->GetInputParams() ? f->GetInputParams()->Find(n2) : nullptr;
        break;
      case 'I': obj = o->FindIndex(n1); break;
      case 'G': obj = o->FindGenerator(n1); break;
      case 'O': obj = o->FindRole(n1); break;
      default: break;
    }
    if (obj != nullptr) obj->Description = str(q, "D");
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::inventory(bool Fetch) {
  TObjs* o = objs();
  const bool ibe = ibeFilter();
  auto report = [&](const std::string& Item) {
    if (std::find(o->Uncarried.begin(), o->Uncarried.end(), Item) != o->Uncarried.end()) return;
    o->Uncarried.push_back(Item);
    const std::string text = "Warning: " + Item + " is not carried by the comparison.";
    DoLogNextLine(text);
    FMsgManager.AddMessage(text, kMsgWarning);
  };
  // Each Sql (columns NAME, DETAIL and FLAG) hands its rows to its Row, in the order the
  // readings are listed; all of them run as one statement below.
  using RowFn = std::function<void(const std::string&, const std::string&, int)>;
  std::vector<std::pair<std::string, RowFn>> readings;
  auto each = [&](const std::string& Sql, RowFn Row) {
    readings.emplace_back(Sql, std::move(Row));
  };
  auto skipped = [&](const std::string& Name) {
    return ibe && Name.rfind("IBE$", 0) == 0;
  };

  // A routine, trigger or view whose source was taken out of the catalog cannot be written
  // again, nor told apart from another without source.
  auto sourceless = [&](const TSortedObjList& List, const char* Kind) {
    for (int i = 0; i < List.Count(); ++i) {
      TDbObj* x = List.Objects(i);
      if (x == nullptr || !orbelo_text::TrimView(x->BodySQL).empty()) continue;
      if (auto* r = dynamic_cast<TPrcData*>(x); r != nullptr && r->IsExternal()) continue;
      if (auto* t = dynamic_cast<TTrgData*>(x); t != nullptr && t->IsExternal()) continue;
      report(std::string(Kind) + " " + x->Name + " (no source in the catalog)");
    }
  };
  if (!Fetch) {
    sourceless(o->Procedures, "procedure");
    sourceless(o->Functions, "function");
    sourceless(o->Triggers, "trigger");
    sourceless(o->Views, "view");
  }

  each("select rdb$relation_name NAME, cast('' as varchar(1)) DETAIL, "
       "cast(case when rdb$view_blr is null then 0 else 1 end as integer) FLAG "
       "from rdb$relations where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string&, int view) {
         if (skipped(n)) return;
         if (view ? !o->FindView(n) : !o->FindTable(n)) report((view ? "view " : "table ") + n);
       });
  each(FCaps.Firebird3
           ? "select rdb$procedure_name NAME, rdb$engine_name DETAIL, cast(0 as integer) FLAG "
             "from rdb$procedures where (rdb$system_flag = 0 or rdb$system_flag is null) "
             "and rdb$package_name is null"
           : "select rdb$procedure_name NAME, cast('' as varchar(1)) DETAIL, "
             "cast(0 as integer) FLAG from rdb$procedures "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& engine, int) {
         if (skipped(n) || o->FindProcedure(n)) return;
         report("procedure " + n + (engine.empty() ? "" : " (external engine " + engine + ")"));
       });
  each(std::string("select t.rdb$trigger_name NAME, ") +
           (FCaps.Firebird3 ? "t.rdb$engine_name" : "cast('' as varchar(1))") +
           " DETAIL, cast(case when t.rdb$relation_name is null then 1 else 0 end as integer) "
           "FLAG from rdb$triggers t where (t.rdb$system_flag = 0 or t.rdb$system_flag is null) "
           "and not exists (select 1 from rdb$check_constraints c "
           "where c.rdb$trigger_name = t.rdb$trigger_name)",
       [&](const std::string& n, const std::string& engine, int database) {
         if (skipped(n) || o->FindTrigger(n)) return;
         if (!engine.empty())
           report("trigger " + n + " (external engine " + engine + ")");
         else
           report("trigger " + n + (database ? " (database or DDL trigger)" : ""));
       });
  each(FCaps.Firebird3
           ? "select rdb$generator_name NAME, cast(rdb$initial_value as varchar(24)) DETAIL, "
             "cast(rdb$generator_increment as integer) FLAG from rdb$generators "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)"
           : "select rdb$generator_name NAME, cast('0' as varchar(24)) DETAIL, "
             "cast(1 as integer) FLAG from rdb$generators "
             "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& start, int increment) {
         if (skipped(n)) return;
         auto* g = dynamic_cast<TGnrData*>(o->FindGenerator(n));
         if (!g) {
           report("sequence " + n);
         } else if ((g->StartValue.empty() ? std::string("0") : g->StartValue) !=
                        (start.empty() ? std::string("0") : start) ||
                    (g->IncrementBy.empty() ? std::string("1") : g->IncrementBy) !=
                        std::to_string(increment)) {
           report("sequence " + n + " (START WITH " + start + " INCREMENT BY " +
                  std::to_string(increment) + ")");
         }
       });
  each(std::string("select rdb$function_name NAME, ") +
           (FCaps.Firebird3 ? "rdb$package_name" : "cast('' as varchar(1))") +
           " DETAIL, cast(0 as integer) FLAG from rdb$functions "
           "where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string& package, int) {
         if (!package.empty() || o->FindExtFunction(n) || o->FindFunction(n)) return;
         report("function " + n);
       });
  if (FCaps.Firebird3) {
    // None counted (IBE$ ones aside, which this reading skips too): nothing to find.
    if (FCensus.Packages != 0)
      each("select rdb$package_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
           "from rdb$packages where (rdb$system_flag = 0 or rdb$system_flag is null)",
           [&](const std::string& n, const std::string&, int) {
             if (!skipped(n) && !o->Packages.Find(n)) report("package " + n);
           });
    // No Firebird 3 DDL gives an identity its own step.
    each("select r.rdb$relation_name NAME, r.rdb$field_name DETAIL, "
         "cast(coalesce(g.rdb$generator_increment, 1) as integer) FLAG "
         "from rdb$relation_fields r left join rdb$generators g "
         "on g.rdb$generator_name = r.rdb$generator_name where r.rdb$identity_type is not null",
         [&](const std::string& t, const std::string& c, int increment) {
           auto* f = dynamic_cast<TFldData*>(o->FindTableField(t, c));
           if (f == nullptr || !f->Identity)
             report("identity column " + t + "." + c);
           else if (increment != 1)
             report("identity column " + t + "." + c + " (INCREMENT BY " +
                    std::to_string(increment) + ")");
         });
  }
  each("select rdb$collation_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
       "from rdb$collations where (rdb$system_flag = 0 or rdb$system_flag is null)",
       [&](const std::string& n, const std::string&, int) {
         if (!o->Collations.Find(n)) report("collation " + n);
       });
  each("select rdb$character_set_name NAME, rdb$default_collate_name DETAIL, "
       "cast(0 as integer) FLAG from rdb$character_sets "
       "where rdb$default_collate_name <> rdb$character_set_name",
       [&](const std::string& n, const std::string& c, int) {
         auto* cs = dynamic_cast<TCsData*>(o->Collations.Find("CHARACTER SET " + n));
         if (cs == nullptr || cs->DefaultCollation != c)
           report("character set " + n + " (default collation " + c + ")");
       });
  if (FCensus.Filters != 0)  // counted with the same conditions
    each("select rdb$function_name NAME, cast('' as varchar(1)) DETAIL, cast(0 as integer) FLAG "
         "from rdb$filters where (rdb$system_flag = 0 or rdb$system_flag is null)",
         [&](const std::string& n, const std::string&, int) {
           if (!o->Filters.Find(n)) report("blob filter " + n);
         });
  // Privileges the grant reading does not cover: on or to sequences, exceptions, functions,
  // packages and other object types.
  // An owner's own rights come with the object. Most rows are such rights, kept without a
  // grantor: that test goes first, as the server tests the conditions in the order written.
  // Two databases holding the same schema must compare equal however they were made. A USAGE
  // right on a domain (9), character set (11) or collation (17) is made by the server alone
  // (a restore gives one to PUBLIC on every domain) and no DDL can grant or revoke it: such
  // rows are neither compared nor reported.
  each("select rdb$relation_name NAME, rdb$user DETAIL, "
       "cast(rdb$object_type * 100 + rdb$user_type as integer) FLAG from rdb$user_privileges "
       "where rdb$grantor is not null and rdb$grantor <> rdb$user "
       "and (rdb$object_type not in (0, 1, 5, 7, 13, 14, 15, 18) or "
       "rdb$user_type not in (0, 1, 2, 5, 8, 13, 15, 18)) "
       "and not (rdb$object_type between 20 and 32 and rdb$user_type in (8, 13) "
       "and rdb$privilege in ('C', 'L', 'O')) "
       "and not (rdb$object_type in (9, 11, 17) and rdb$privilege = 'G')",
       [&](const std::string& object, const std::string& user, int types) {
         if (skipped(object) || object.rfind("RDB$", 0) == 0 || object.rfind("MON$", 0) == 0 ||
             object.rfind("SEC$", 0) == 0)
           return;
         report("grant on " + object + " to " + user + " (object type " +
                std::to_string(types / 100) + ", grantee type " + std::to_string(types % 100) +
                ")");
       });

  if (!Fetch) {
    auto rows = std::move(FInventoryRows);
    FInventoryRows.clear();
    for (size_t k = 0; k < readings.size() && k < rows.size(); ++k)
      for (const TInventoryRow& r : rows[k]) readings[k].second(r.Name, r.Detail, r.Flag);
    return;
  }

  // Each reading's columns are cast in place rather than selected again from it as a derived
  // table: the server compiles a third less.
  std::string text;
  for (size_t k = 0; k < readings.size(); ++k) {
    const std::string& sql = readings[k].first;
    const size_t nameAt = sql.find(" NAME, "), detailAt = sql.find(" DETAIL, ", nameAt),
                 flagAt = sql.find(" FLAG from ", detailAt);
    if (sql.rfind("select ", 0) != 0 || nameAt == std::string::npos ||
        detailAt == std::string::npos || flagAt == std::string::npos)
      throw FbError("Inventory reading without its three columns: " + sql);
    if (k > 0) text += " union all ";
    text += "select cast(" + std::to_string(k) + " as integer) K, cast(" +
            sql.substr(7, nameAt - 7) + " as varchar(63) character set unicode_fss) NAME, cast(" +
            sql.substr(nameAt + 7, detailAt - nameAt - 7) +
            " as varchar(63) character set unicode_fss) DETAIL, cast(" +
            sql.substr(detailAt + 9, flagAt - detailAt - 9) + " as integer) FLAG" +
            sql.substr(flagAt + 5);
  }
  TDBCQuery& q = *FQuery;
  auto& rows = FInventoryRows;
  rows.assign(readings.size(), {});
  setLines(q, {text});
  q.Open();
  while (!q.Eof()) {
    const int k = num(q, "K");
    if (k >= 0 && static_cast<size_t>(k) < rows.size())
      rows[static_cast<size_t>(k)].push_back({name(q, "NAME"), name(q, "DETAIL"), num(q, "FLAG")});
    q.Next();
  }
  finish(q);
}
