// The readers of indices and constraints: indices, unique, primary and foreign keys, checks.
#include "engine/extract/ib_database_extract.h"

#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/extract/extract_rows.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/model/objs.h"

using namespace ExtractDecode;
using namespace extract_rows;

namespace {

// CASCADE gives 2, SET DEFAULT gives 3 and SET NULL gives 4; any other text, including an empty
// column, gives 0.
std::uint8_t ruleOf(const std::string& rule) {
  if (rule == "CASCADE") return 2;
  if (rule == "SET DEFAULT") return 3;
  if (rule == "SET NULL") return 4;
  return 0;
}

// Unnamed constraints: the server's generated name is kept as the second name only.
void setConstraintName(TCtrData& c, const std::string& n) {
  // This is a prefix test: "INTEG_12" leaves Name empty and sets AltName, while "PK_T" sets Name
  // and leaves AltName untouched.
  if (n.rfind("INTEG_", 0) == 0) {
    c.Name.clear();
    c.AltName = n;
  } else {
    c.Name = n;
  }
}

// Callers set the constraint's name first, so for an unnamed constraint Name is empty and any
// non-system index name counts as different.
void setIndexClause(TCtrData& c, const std::string& indexName, int indexType) {
  // An index whose name starts with RDB$ leaves the clause empty.
  if (indexName.rfind("RDB$", 0) == 0) return;
  // For example, index IX_T of type 0 gives IndexName IX_T, ascending. An index named as the
  // constraint is recorded only when its type is non-zero, as descending.
  if (indexName != c.Name) {
    c.IndexName = indexName;
    c.IndexDescending = indexType != 0;
  } else if (indexType != 0) {
    c.IndexName = indexName;
    c.IndexDescending = true;
  }
}

}  // namespace

// Reads the indices that back no constraint, ordered by name, and adds each one to the structure.
// Its columns are attached afterwards through the pointer AddObject returns, because x is moved
// into it.
void TIBDBExtract::extractIndices() {
  DoLogNextLine("Extracting indices...");
  TObjs* o = objs();
  auto iq = DBCConnection->CreateQuery(this);
  // The server's own indices (RDB$...) go with the first test, before the look-up.
  std::vector<std::string> lines = {
      "Select I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$RELATION_NAME, I.RDB$DESCRIPTION, "
      "I.RDB$INDEX_INACTIVE, I.RDB$INDEX_TYPE, I.RDB$EXPRESSION_SOURCE, I.RDB$SEGMENT_COUNT "
      "from RDB$Indices I ",
      "where I.rdb$index_name not starting with 'RDB$' and Not Exists ",
      "(select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC ",
      "where RC.Rdb$Index_Name=I.Rdb$Index_Name) "};
  // This is appended after the NOT EXISTS subquery closes, so it is ANDed into the same where
  // clause.
  if (ibeFilter()) lines.push_back(" and I.rdb$index_name not like 'IBE$%' ");
  lines.push_back("Order By I.rdb$index_name ");
  setLines(*iq, lines);
  iq->Open();

  while (!iq->Eof()) {
    auto x = std::make_unique<TIdxData>(o);
    const std::string rawName = str(*iq, "RDB$INDEX_NAME");
    x->Name = Trim(rawName);
    x->Unique = num(*iq, "RDB$UNIQUE_FLAG") != 0;
    x->TableName = name(*iq, "RDB$RELATION_NAME");
    x->Description = str(*iq, "RDB$DESCRIPTION");
    x->Active = num(*iq, "RDB$INDEX_INACTIVE") == 0;
    // Only type 1 reads as descending here, while setIndexClause treats any non-zero type as
    // descending.
    x->Descending = num(*iq, "RDB$INDEX_TYPE") == 1;
    x->BodySQL = Trim(str(*iq, "RDB$EXPRESSION_SOURCE"));
    x->SegmentCount = num(*iq, "RDB$SEGMENT_COUNT");
    const std::string indexName = x->Name;
    auto* idx = static_cast<TIdxData*>(o->AddObject(std::move(x)));
    // If AddObject returns null, no segments are added but the log line is still written. With
    // SegmentCount 0 no segments are looked up.
    if (idx && idx->SegmentCount > 0)
      for (const std::string& column : segmentsOf(rawName)) idx->AddSegment(column);
    logObject("---" + indexName);
    iq->Next();
  }
  iq->Close();
}

void TIBDBExtract::extractUniques() {
  DoLogNextLine("Extracting unique constraints...");
  TObjs* o = objs();
  auto cq = DBCConnection->CreateQuery(this);
  // The left join keeps a constraint even when no index row matches it.
  std::vector<std::string> lines = {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, ",
                                    "I.Rdb$Index_Type ", "from Rdb$Relation_Constraints C ",
                                    "left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name ",
                                    "where C.Rdb$Constraint_Type = 'UNIQUE' "};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("order by C.Rdb$Constraint_Name");
  setLines(*cq, lines);
  cq->Open();
  while (!cq->Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::Unique);
    setConstraintName(*c, name(*cq, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(*cq, "RDB$RELATION_NAME");
    const std::string indexName = name(*cq, "RDB$INDEX_NAME");
    setIndexClause(*c, indexName, num(*cq, "RDB$INDEX_TYPE"));
    // The key columns come from the index's segments, not from the constraint row.
    c->KeyColumns = segmentsOf(indexName);
    // The log line is made before AddObject, since c is empty after the move.
    logObject(c->GetCreateSQL());
    o->AddObject(std::move(c));
    cq->Next();
  }
  cq->Close();
}

void TIBDBExtract::extractPrimaryKeys() {
  DoLogNextLine("Extracting primary keys...");
  TObjs* o = objs();
  // Runs on the shared FQuery and releases it with finish, where the index and foreign-key readers
  // use a query of their own.
  TDBCQuery& q = *FQuery;
  std::vector<std::string> lines = {"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, "
                                    "C.Rdb$Index_Name, I.Rdb$Index_Type",
                                    "from Rdb$Relation_Constraints C",
                                    "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                                    "where C.Rdb$Constraint_Type='PRIMARY KEY'"};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("Order by C.rdb$relation_name");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::PrimaryKey);
    // Named before the dependency records are made, so they carry the constraint's name.
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(q, "RDB$RELATION_NAME");
    TDbObj* table = o->FindTable(c->TableName);
    // One dependency on the table as a whole (empty column), then one per key column below.
    AddDependency(o, c.get(), table, -1, -1, "");
    const std::string indexName = name(q, "RDB$INDEX_NAME");
    for (const std::string& column : segmentsOf(indexName)) {
      c->KeyColumns.push_back(column);
      AddDependency(o, c.get(), table, -1, -1, column);
    }
    setIndexClause(*c, indexName, num(q, "RDB$INDEX_TYPE"));
    // The text is taken before the move, since c is empty after it.
    const std::string line = "---" + c->GetCreateSQL();
    o->AddObject(std::move(c));
    logObject(line);
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractForeignKeys() {
  DoLogNextLine("Extracting foreign keys...");
  TObjs* o = objs();
  std::string text =
      "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name "
      "FK_RELATION_NAME, C.rdb$index_name FK_INDEX_NAME, ";
  // The rule columns are selected only when FCaps says the server has them; otherwise UpdateRule
  // and DeleteRule keep TCtrData's defaults.
  if (FCaps.UpdateRule) text += "R.rdb$UPDATE_RULE, ";
  if (FCaps.DeleteRule) text += "R.rdb$DELETE_RULE, ";
  // These are inner joins: C is the constraint, I1 its own index, I2 the index I1 refers to, and R
  // carries the rules. A constraint missing any of these rows is not read.
  text +=
      "I2.rdb$relation_name PK_RELATION_NAME, "
      "I2.RDB$Index_Name PK_INDEX_NAME, "
      "I1.RDB$Index_Type FK_INDEX_TYPE, "
      "I2.RDB$Index_Type PK_INDEX_TYPE "
      "from Rdb$Relation_Constraints C, rdb$ref_constraints R, "
      "rdb$indices I1, rdb$indices I2 "
      "where C.Rdb$Constraint_Type='FOREIGN KEY' "
      "and I1.Rdb$index_name = C.Rdb$index_name "
      "and I2.Rdb$index_name=I1.Rdb$foreign_key "
      "and R.rdb$constraint_name=C.rdb$constraint_name ";
  if (ibeFilter()) text += " and C.rdb$constraint_name not like 'IBE$%' ";
  text += "Order by C.rdb$relation_name, C.rdb$constraint_name ";
  auto fq = DBCConnection->CreateQuery(this);
  setLines(*fq, {text});

  fq->Open();
  while (!fq->Eof()) {
    TDBCQuery& q = *fq;
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::ForeignKey);
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    c->TableName = name(q, "FK_RELATION_NAME");
    TDbObj* table = o->FindTable(c->TableName);
    AddDependency(o, c.get(), table, -1, -1, "");
    c->RefTable = name(q, "PK_RELATION_NAME");
    TDbObj* refTable = o->FindTable(c->RefTable);
    AddDependency(o, c.get(), refTable, -1, -1, "");
    const std::string rawIndex = str(q, "FK_INDEX_NAME");
    // setIndexClause gets the trimmed name, while segmentsOf below is given the name as read.
    setIndexClause(*c, Trim(rawIndex), num(q, "FK_INDEX_TYPE"));

    // Each key column depends on its own table and each referenced column on the referenced table,
    // besides the two whole-table dependencies above.
    for (const std::string& column : segmentsOf(rawIndex)) {
      c->KeyColumns.push_back(column);
      AddDependency(o, c.get(), table, -1, -1, column);
    }
    // The referenced key's index is the one the row joined as I2.
    for (const std::string& column : segmentsOf(str(q, "PK_INDEX_NAME"))) {
      c->RefColumns.push_back(column);
      AddDependency(o, c.get(), refTable, -1, -1, column);
    }
    if (FCaps.UpdateRule) c->UpdateRule = ruleOf(name(q, "RDB$UPDATE_RULE"));
    if (FCaps.DeleteRule) c->DeleteRule = ruleOf(name(q, "RDB$DELETE_RULE"));
    const std::string line = "---" + c->GetCreateSQL();
    o->AddObject(std::move(c));
    logObject(line);
    fq->Next();
  }
  fq->Close();
}

void TIBDBExtract::extractChecks() {
  DoLogNextLine("Extracting check constraints...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  std::vector<std::string> lines = {"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
                                    "T.Rdb$Trigger_Source, T.Rdb$Relation_Name ",
                                    "from Rdb$Check_Constraints C, ", "Rdb$Triggers T ",
                                    "where T.Rdb$Trigger_Name=C.Rdb$Trigger_Name ",
                                    "and T.Rdb$Trigger_Type=1 "};
  if (ibeFilter()) lines.push_back(" and C.rdb$constraint_name not like 'IBE$%' ");
  lines.push_back("Order by C.Rdb$Constraint_Name ");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto c = std::make_unique<TCtrData>(o);
    c->SetCtrType(CtrType::Check);
    c->TableName = name(q, "RDB$RELATION_NAME");
    std::string source = Trim(str(q, "RDB$TRIGGER_SOURCE"));
    // Drops the first five characters of the trimmed source; for example, "CHECK (A > 0)" becomes
    // " (A > 0)", and a source of five characters or fewer gives an empty body.
    source = source.size() > 5 ? source.substr(5) : std::string();
    // Trimming again removes the space left where the keyword was cut.
    c->BodySQL = Trim(ToCrLf(source));
    setConstraintName(*c, name(q, "RDB$CONSTRAINT_NAME"));
    logObject(c->GetCreateSQL());
    o->AddObject(std::move(c));
    q.Next();
  }
  finish(q);
}
