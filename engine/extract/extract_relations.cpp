// The readers of types and relations: collations and character sets, domains, tables with
// their columns and identities, views with their columns, generators.
#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/base/text.h"
#include "engine/extract/extract_rows.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"

using namespace ExtractDecode;
using namespace extract_rows;

namespace {

// The order of two CHAR names as the catalog sorts them: the shorter one padded with blanks.
bool BlankPaddedLess(const std::string& A, const std::string& B) {
  const std::size_t n = std::max(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(i < A.size() ? A[i] : ' ');
    const auto b = static_cast<unsigned char>(i < B.size() ? B[i] : ' ');
    if (a != b) return a < b;
  }
  return false;
}

}  // namespace

void TIBDBExtract::extractCollations() {
  if (!FCaps.Firebird3) return;
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  setLines(q, {"select C.RDB$COLLATION_NAME, C.RDB$BASE_COLLATION_NAME, "
               "C.RDB$COLLATION_ATTRIBUTES, C.RDB$SPECIFIC_ATTRIBUTES, S.RDB$CHARACTER_SET_NAME, "
               "C.RDB$DESCRIPTION " +
               collationsFrom() + "order by C.RDB$COLLATION_NAME"});
  if (FCensus.Collations != 0) {
    q.Open();
    for (; !q.Eof(); q.Next()) {
      auto c = std::make_unique<TColData>(o);
      c->Name = name(q, "RDB$COLLATION_NAME");
      c->CharSetName = name(q, "RDB$CHARACTER_SET_NAME");
      c->BaseName = name(q, "RDB$BASE_COLLATION_NAME");
      c->Attributes = num(q, "RDB$COLLATION_ATTRIBUTES");
      c->Specific = TColData::SpecificWithoutVersion(str(q, "RDB$SPECIFIC_ATTRIBUTES"));
      c->Description = str(q, "RDB$DESCRIPTION");
      logObject("---" + c->Name);
      o->AddObject(std::move(c));
    }
  }
  finish(q);
  // Character sets whose default collation was changed or that are described, from the names
  // read once.
  readCatalogNames();
  std::vector<const TCharSetName*> changed;
  for (const auto& [id, set] : FCharSets)
    if ((set.HasDefaultCollation && set.DefaultCollation != set.Name) || !set.Description.empty())
      changed.push_back(&set);
  std::sort(changed.begin(), changed.end(),
            [](const TCharSetName* A, const TCharSetName* B) { return A->Name < B->Name; });
  for (const TCharSetName* set : changed) {
    auto c = std::make_unique<TCsData>(o);
    c->Name = set->Name;
    c->DefaultCollation = set->HasDefaultCollation ? set->DefaultCollation : set->Name;
    c->Description = set->Description;
    o->AddObject(std::move(c));
  }
}

void TIBDBExtract::extractDomains() {
  extractCollations();  // the domains' collations come first
  DoLogNextLine("Extracting domains...");
  TObjs* o = objs();
  readCatalogNames();
  TDBCQuery& q = *FQuery;
  // Most fields are the server's (RDB$...): that test goes first, as the server tests the
  // conditions in the order written.
  setLines(q, {std::string("select F.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$DEFAULT_SOURCE, "
                           "F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, F.RDB$COMPUTED_SOURCE, "
                           "F.RDB$NULL_FLAG, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, ") +
               (FCaps.FieldPrecision ? "F.RDB$FIELD_PRECISION, " : "") +
               "F.RDB$SEGMENT_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID, "
               "F.RDB$DESCRIPTION, F.RDB$VALIDATION_SOURCE, F.RDB$DIMENSIONS from RDB$fields F "
               "where "
               "(F.rdb$field_name not starting with 'RDB$') and "
               "(F.rdb$system_flag<>1 or F.rdb$system_flag is null) order by F.rdb$field_name "});
  q.Open();
  while (!q.Eof()) {
    auto d = std::make_unique<TDmnData>(o);
    d->SetExists(true);
    TFldData& f = *d->FieldDef;
    d->Name = name(q, "RDB$FIELD_NAME");
    f.AltName = d->Name;
    f.RawType = num(q, "RDB$FIELD_TYPE");
    f.TypeCode = mapRawType(f);
    f.DefaultSource = CleanDefault(str(q, "RDB$DEFAULT_SOURCE"));
    f.ByteLength = num(q, "RDB$FIELD_LENGTH");
    f.CharLength = num(q, "RDB$CHARACTER_LENGTH");
    f.BodySQL = Trim(str(q, "RDB$COMPUTED_SOURCE"));
    f.Nullable = num(q, "RDB$NULL_FLAG") == 0;
    const int subType = num(q, "RDB$FIELD_SUB_TYPE");
    DecodeNumeric(f, subType, num(q, "RDB$FIELD_SCALE"), FCaps.FieldPrecision,
                  FCaps.FieldPrecision ? num(q, "RDB$FIELD_PRECISION") : 0);
    f.SubType = subType;
    if (subType == 1) f.SubTypeName = "TEXT";
    if (subType == 2) f.SubTypeName = "BLR";
    f.SegmentLength = num(q, "RDB$SEGMENT_LENGTH");
    f.SetCharSetInfo(num(q, "RDB$CHARACTER_SET_ID"), charSetName(q, "RDB$CHARACTER_SET_ID"),
                     collationName(q, "RDB$CHARACTER_SET_ID", "RDB$COLLATION_ID"),
                     num(q, "RDB$COLLATION_ID"));
    d->Description = str(q, "RDB$DESCRIPTION");
    std::string check = Trim(str(q, "RDB$VALIDATION_SOURCE"));
    if (orbelo_text::StartsWithNoCase(check, "CONSTRAINT")) check = Trim(check.substr(10));
    if (orbelo_text::StartsWithNoCase(check, "CHECK")) check = check.substr(5);
    f.CheckSource = Trim(check);
    // An array domain: its bounds are part of its type.
    if (!isNull(q, "RDB$DIMENSIONS")) readDimensions(f, d->Name);
    logObject("---" + d->Name);
    o->AddObject(std::move(d));
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractTables() {
  DoLogNextLine("Extracting tables...");
  TObjs* o = objs();
  readCatalogNames();
  // The tables and their columns in one statement, a table's columns in the rows that follow
  // it. A table without columns comes as one row without a field; a column whose field source
  // is missing is left out, as an inner join with the fields would leave it out.
  auto q = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select T.rdb$Relation_Name T_NAME, T.Rdb$Description T_DESCRIPTION, T.rdb$External_File,"};
  if (FCaps.RelationType) lines.push_back(" T.rdb$Relation_Type, ");
  for (const char* l : {"R.Rdb$Field_Name, R.rdb$field_position,",
                        "R.Rdb$default_Value,R.Rdb$default_source,",
                        " R.Rdb$null_flag, R.Rdb$collation_ID,",
                        "F.Rdb$Character_Set_ID F_Character_Set_ID,",
                        "F.Rdb$Collation_ID F_Collation_ID,",
                        "R.Rdb$DESCRIPTION,",
                        "F.Rdb$field_name F_Fld_Name,",
                        "F.Rdb$field_type,",
                        "F.Rdb$field_length F_Fld_length,",
                        "F.Rdb$character_length F_chr_length,",
                        "F.Rdb$field_sub_type F_Fld_sub_type,",
                        "F.Rdb$Segment_Length F_Segment_Length,",
                        "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,",
                        "F.Rdb$default_Source F_DEFAULT_SOURCE,",
                        "F.Rdb$COMPUTED_Source,"})
    lines.push_back(l);
  if (FCaps.FieldPrecision) lines.push_back("F.RDB$FIELD_PRECISION,");
  if (FCaps.Firebird3)
    lines.push_back(
        "R.RDB$IDENTITY_TYPE, R.RDB$GENERATOR_NAME IDENTITY_GENERATOR, case when "
        "R.RDB$GENERATOR_NAME is null then null else (select G.RDB$INITIAL_VALUE from "
        "RDB$GENERATORS G where G.RDB$GENERATOR_NAME = R.RDB$GENERATOR_NAME) end IDENTITY_START,");
  for (const char* l : {"F.Rdb$Field_Scale F_Field_Scale,", "F.Rdb$Dimensions",
                        "from rdb$relations T",
                        "left join rdb$Relation_Fields R on R.Rdb$Relation_Name = T.rdb$relation_name",
                        "left join RDB$FIELDS F on F.rdb$field_name = R.Rdb$field_source",
                        "where (T.rdb$system_flag <> 1 or T.Rdb$System_Flag is null)",
                        "and T.Rdb$View_BLR is null"})
    lines.push_back(l);
  if (ibeFilter()) lines.push_back(" and T.rdb$relation_name not like 'IBE$%' ");
  // Ordered by the table alone, which the engine walks by its index; ordering the joined rows
  // too made it sort every column row at its declared width (about 7 MB at 1,000 tables).
  // A table's columns are put in order below.
  lines.push_back("order by T.rdb$relation_name");
  setLines(*q, lines);

  TDBCQuery& c = *q;
  c.Open();
  while (!c.Eof()) {
    const std::string rawTable = str(c, "T_NAME");
    auto t = std::make_unique<TTblData>(o);
    t->Name = Trim(rawTable);
    std::string descr = str(c, "T_DESCRIPTION");
    if (!descr.empty()) t->Description = descr;
    t->ExternalFile = str(c, "RDB$EXTERNAL_FILE");
    if (FCaps.RelationType) {
      const std::string rt = name(c, "RDB$RELATION_TYPE");
      // Firebird stores the relation type as a number: 4 preserves rows, 5 deletes them.
      if (rt == "GLOBAL TEMPORARY") {
        t->GlobalTemporary = true;
      } else if (rt == "GLOBAL TEMPORARY DELETE" || rt == "5") {
        t->GlobalTemporary = true;
        t->CommitAction = 1;
      } else if (rt == "GLOBAL TEMPORARY PRESERVE" || rt == "4") {
        t->GlobalTemporary = true;
        t->CommitAction = 2;
      }
    }
    const std::string tableName = t->Name;
    TTblData* table = static_cast<TTblData*>(o->AddObject(std::move(t)));

    // The columns in the catalog's order: position (none first), then name blank-padded.
    struct PendingColumn {
      bool HasPosition;
      int Position;
      std::string RawName;
      std::unique_ptr<TFldData> Column;
      std::string Error;
    };
    std::vector<PendingColumn> columns;
    for (; !c.Eof() && str(c, "T_NAME") == rawTable; c.Next()) {
      if (!table || isNull(c, "RDB$FIELD_NAME") || isNull(c, "F_FLD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      PendingColumn& pending = columns.emplace_back(
          PendingColumn{!isNull(c, "RDB$FIELD_POSITION"), num(c, "RDB$FIELD_POSITION"),
                        str(c, "RDB$FIELD_NAME"), nullptr, {}});
      f->Name = name(c, "RDB$FIELD_NAME");
      const std::string source = name(c, "F_FLD_NAME");
      f->AltName = source;
      f->RelationName = tableName;
      f->OwnerObject = table;
      f->CatalogPosition = num(c, "RDB$FIELD_POSITION");
      f->RawType = num(c, "RDB$FIELD_TYPE");
      f->TypeCode = mapRawType(*f);
      f->Description = str(c, "RDB$DESCRIPTION");
      f->DefaultSource = CleanDefault(isNull(c, "RDB$DEFAULT_VALUE") ? str(c, "F_DEFAULT_SOURCE")
                                                                     : str(c, "RDB$DEFAULT_SOURCE"));
      f->Nullable = num(c, "RDB$NULL_FLAG") == 0;
      const int subType = num(c, "F_FLD_SUB_TYPE");
      DecodeNumeric(*f, subType, num(c, "F_FIELD_SCALE"), FCaps.FieldPrecision,
                    FCaps.FieldPrecision ? num(c, "RDB$FIELD_PRECISION") : 0);
      std::string check = Trim(str(c, "F_VALIDATION_SOURCE"));
      if (check.size() > 5) check = Trim(check.substr(5));
      f->CheckSource = check;
      // Line breaks as every other source reads them: a computed column made by a script
      // keeps CR LF, one made by isql LF, and neither is a change.
      f->BodySQL = Trim(ToCrLf(str(c, "RDB$COMPUTED_SOURCE")));
      f->SubType = subType;
      f->SegmentLength = num(c, "F_SEGMENT_LENGTH");
      f->ByteLength = num(c, "F_FLD_LENGTH");
      f->CharLength = num(c, "F_CHR_LENGTH");
      if (isStringType(f->TypeCode) && f->CharLength == 0) f->CharLength = f->ByteLength;
      // A column of its own type keeps its collation on the column or on its field: a fresh
      // CREATE TABLE stores the set's default collation of the moment on the field, a restore
      // from an older server on the column.
      const char* collation = source.rfind("RDB$", 0) == 0 && isNull(c, "RDB$COLLATION_ID")
                                  ? "F_COLLATION_ID"
                                  : "RDB$COLLATION_ID";
      f->SetCharSetInfo(num(c, "F_CHARACTER_SET_ID"), charSetName(c, "F_CHARACTER_SET_ID"),
                        collationName(c, "F_CHARACTER_SET_ID", collation), num(c, collation));

      if (source.rfind("RDB$", 0) != 0) {
        f->DomainName = source;
        auto* domain = dynamic_cast<TDmnData*>(o->FindDomain(source));
        if (!domain) {
          pending.Error =
              "Domain: " + source + " not found for: " + tableName + "(" + f->Name + ").";
        } else if (!f->DefaultSource.empty() &&
                   f->GetDefaultText() == domain->FieldDef->GetDefaultText()) {
          f->DefaultSource.clear();
        }
        // The column's own COLLATE is kept only where it is not the domain's.
        if (domain && f->Collation == domain->FieldDef->Collation) {
          f->Collation.clear();
          f->CollationId = 0;
        }
        f->TypeCode = FldType::DomainTyped;
        f->CheckSource.clear();
      }
      if (!isNull(c, "RDB$DIMENSIONS")) readDimensions(*f, source);
      // Firebird 3 has BY DEFAULT identities only (type 1); ALWAYS is left to the inventory.
      if (FCaps.Firebird3 && !isNull(c, "RDB$IDENTITY_TYPE") && num(c, "RDB$IDENTITY_TYPE") == 1) {
        f->Identity = true;
        f->IdentityGenerator = name(c, "IDENTITY_GENERATOR");
        f->IdentityStart = isNull(c, "IDENTITY_START")
                               ? std::string()
                               : std::to_string(c.FieldByName("IDENTITY_START").asInt64());
      }
      pending.Column = std::move(f);
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const PendingColumn& A, const PendingColumn& B) {
                       if (A.HasPosition != B.HasPosition) return !A.HasPosition;
                       if (A.Position != B.Position) return A.Position < B.Position;
                       return BlankPaddedLess(A.RawName, B.RawName);
                     });
    for (PendingColumn& pending : columns) {
      if (!pending.Error.empty()) DoErrorMessage(pending.Error);
      table->AddColumn(std::move(pending.Column));
    }
    if (table) logObject("---" + tableName);
  }
  c.Close();
  if (!FCaps.Firebird3) return;
  // The identities' current values, which a rebuilt column gets back.
  std::vector<TFldData*> identities;
  std::vector<std::string> generators;
  for (int i = 0; i < o->Tables.Count(); ++i) {
    auto* t = dynamic_cast<TTblData*>(o->Tables.Objects(i));
    for (int k = 0; t != nullptr && k < t->Columns.Count(); ++k) {
      TFldData* f = t->Column(k);
      if (f == nullptr || !f->Identity || f->IdentityGenerator.empty()) continue;
      // The server names them RDB$<n>: no quotes, which dialect 1 would read as a string.
      if (f->IdentityGenerator.find_first_not_of("RDB$0123456789") != std::string::npos) continue;
      identities.push_back(f);
      generators.push_back(f->IdentityGenerator);
    }
  }
  const std::vector<std::string> values = currentValues(generators);
  for (size_t i = 0; i < identities.size() && i < values.size(); ++i)
    if (!values[i].empty()) identities[i]->IdentityCurrent = values[i];
}

void TIBDBExtract::extractViews() {
  DoLogNextLine("Extracting views...");
  TObjs* o = objs();
  // The views and their columns in one statement, a view's columns in the rows that follow it.
  auto vq = DBCConnection->CreateQuery(this);
  std::vector<std::string> lines = {
      "select V.Rdb$Relation_Name V_NAME, V.Rdb$View_Source, V.Rdb$Description V_DESCRIPTION, ",
      "V.Rdb$Flags V_FLAGS, ",
      "R.Rdb$Field_Name, R.Rdb$Field_Source, R.Rdb$Description ",
      "from Rdb$Relations V ",
      "left join Rdb$Relation_Fields R on R.Rdb$Relation_Name = V.Rdb$Relation_Name ",
      "where (V.Rdb$System_Flag <> 1 or V.Rdb$System_Flag is Null) ",
      "and not V.Rdb$View_BLR is null "};
  if (ibeFilter()) lines.push_back(" and V.Rdb$relation_name not like 'IBE$%' ");
  lines.push_back("Order by V.Rdb$Relation_Name, R.Rdb$Field_Position, R.Rdb$Field_Name ");
  setLines(*vq, lines);

  auto sq = DBCConnection->CreateQuery(this);
  setLines(*sq, {"Select Rdb$Relation_Name, Rdb$Field_Name", "from Rdb$Relation_Fields",
                 "where Rdb$Field_Source = :FIELD_SOURCE"});
  sq->Prepare();

  TDBCQuery& c = *vq;
  c.Open();
  while (!c.Eof()) {
    const std::string rawView = str(c, "V_NAME");
    auto v = std::make_unique<TViwData>(o);
    v->Name = Trim(rawView);
    v->Description = str(c, "V_DESCRIPTION");
    std::string body = ToCrLf(Trim(str(c, "RDB$VIEW_SOURCE")));
    if (body.size() >= 10) {
      if (orbelo_text::UpperAscii(body.substr(body.size() - 10)) == "WITH CHECK")
        body = body.substr(0, body.size() - 10) + "WITH CHECK OPTION";
    }
    v->BodySQL = body;
    v->OldLanguage = isNull(c, "V_FLAGS") || (num(c, "V_FLAGS") & 1) == 0;
    logObject("---" + v->Name);

    for (; !c.Eof() && str(c, "V_NAME") == rawView; c.Next()) {
      if (isNull(c, "RDB$FIELD_NAME")) continue;
      auto f = std::make_unique<TFldData>(o);
      f->Name = name(c, "RDB$FIELD_NAME");
      f->Description = str(c, "RDB$DESCRIPTION");
      const std::string source = name(c, "RDB$FIELD_SOURCE");
      v->AddColumn(std::move(f));
      if (source.find("RDB$") != std::string::npos) {
        // Several relations may share the field source (the view's own column among them):
        // the first one that is a table of the structure names the column the view reads.
        sq->ParamByName("FIELD_SOURCE").setString(source);
        sq->Open();
        while (!sq->Eof()) {
          if (TDbObj* table = o->FindTable(name(*sq, "RDB$RELATION_NAME"))) {
            AddDependency(o, v.get(), table, -1, -1, name(*sq, "RDB$FIELD_NAME"));
            break;
          }
          sq->Next();
        }
        sq->Close();
      } else if (TDbObj* domain = o->FindDomain(source)) {
        AddDependency(o, v.get(), domain, -1, -1, "");
      }
    }
    o->AddObject(std::move(v));
  }
  c.Close();
}

void TIBDBExtract::extractGenerators() {
  DoLogNextLine("Extracting generators...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // Identity columns keep their generators under system flag 6: they are not user objects.
  std::vector<std::string> lines = {
      std::string("select rdb$generator_name") +
          (FCaps.GeneratorDescription ? ", rdb$description" : "") +
          (FCaps.Firebird3 ? ", rdb$initial_value, rdb$generator_increment" : "") +
          " from rdb$generators ",
                                    "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null) "};
  if (ibeFilter()) lines.push_back(" and rdb$generator_name not like 'IBE$%' ");
  lines.push_back("order by rdb$generator_name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto g = std::make_unique<TGnrData>(o);
    g->Name = name(q, "RDB$GENERATOR_NAME");
    if (FCaps.GeneratorDescription) g->Description = str(q, "RDB$DESCRIPTION");
    if (FCaps.Firebird3) {
      g->StartValue = std::to_string(q.FieldByName("RDB$INITIAL_VALUE").asInt64());
      g->IncrementBy = std::to_string(num(q, "RDB$GENERATOR_INCREMENT"));
    }
    logObject("---" + g->Name);
    o->AddObject(std::move(g));
    q.Next();
  }
  finish(q);
  if (!FCaps.Firebird3) return;
  // Current values, which a change of start must put back.
  const int dialect = o->IBServerOptions.SQLDialect;
  std::vector<TGnrData*> generators;
  std::vector<std::string> quotedNames;
  for (int i = 0; i < o->Generators.Count(); ++i) {
    auto* g = dynamic_cast<TGnrData*>(o->Generators.Objects(i));
    if (g == nullptr) continue;
    std::string quoted = g->Name;
    if (dialect == 3) {
      quoted.clear();
      for (char c : g->Name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted = "\"" + quoted + "\"";
    }
    generators.push_back(g);
    quotedNames.push_back(quoted);
  }
  const std::vector<std::string> values = currentValues(quotedNames);
  for (size_t i = 0; i < generators.size() && i < values.size(); ++i)
    if (!values[i].empty()) generators[i]->CurrentValue = values[i];
}
