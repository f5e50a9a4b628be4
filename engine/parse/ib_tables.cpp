// CREATE / ALTER / RECREATE TABLE with their constraints, indices and domains.

#include "engine/parse/ib_parser.h"

#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/dmn_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/parse/ib_parser_detail.h"
#include "engine/script/sql_exec.h"

using namespace ib_parse;

namespace {

// Sets each field column's Position to its zero-based index in Columns; entries that are not
// TFldData keep their old Position but still take up an index. For example, after the middle of
// three columns is dropped, the remaining two get 0 and 1.
void RenumberColumns(TTblData* T) {
  for (int i = 0; i < T->Columns.Count(); ++i)
    if (auto* f = dynamic_cast<TFldData*>(T->Columns[i])) f->Position = i;
}

}  // namespace

// Reads the name, an optional EXTERNAL [FILE] 'path', the parenthesized element list, an optional
// ON COMMIT clause and trailing security words, then reports one create statement. The current
// token is expected to be TABLE on entry.
void TIbParser::ReadTable(bool GlobalTemporary, bool Replace) {
  NextToken();
  auto t = std::make_unique<TTblData>(Objs);
  t->Name = TakeName();
  DoLog("Table: " + t->Name);
  t->GlobalTemporary = GlobalTemporary;
  PositionTable = t->Name;
  if (Is("EXTERNAL")) {
    NextToken();
    if (Is("FILE")) NextToken();
    if (Token == tkString) t->ExternalFile = StrValue;
    Expect(tkString);
    NextToken();
  }
  TTblData* table = t.get();
  // With Replace, the table's parts are dropped only when an existing table of that name was
  // actually removed.
  if (Replace && RemoveObject(ObjKind::Table, t->Name)) DropTableParts(t->Name);
  // Filed before its elements, so that constraints find their table; a second table of the
  // same name is read into the void and dropped.
  std::unique_ptr<TDbObj> holder = std::move(t);
  // If filing fails, the object stays owned by orphans until return, so table stays valid while
  // its elements are read into it.
  TTblData* filed = static_cast<TTblData*>(AddParsedObject(holder, false));
  std::vector<std::unique_ptr<TDbObj>> orphans;
  if (!filed) orphans.push_back(std::move(holder));
  (void)filed;
  // Without '(' an error is reported and the rest of the statement is skipped; the filed table
  // keeps no columns, and no statement is reported.
  if (Token != tkLParen) {
    Expect(tkLParen);
    SkipToTerminator();
    return;
  }
  NextToken();
  // ReadConstraint reads FInCreateTable to make primary-key columns NOT NULL; it is true only
  // while the element list is read.
  FInCreateTable = true;
  while (Token != tkEOF && Token != tkTerminator) {
    // Progress guard: if an element consumed nothing and no comma follows, the loop stops instead
    // of spinning. For `(A INT B INT)`, after `A INT` the token is B, so the missing-separator
    // error is raised and reading stops.
    const std::int32_t before = TokenStart;
    ReadTableElement(table);
    PositionColumn.clear();
    if (Token == tkComma) {
      NextToken();
      continue;
    }
    if (Token == tkRParen || TokenStart == before) break;
    Error("Missing: , or ) (" + GetTokenName(Token) + ")");
    break;
  }
  FInCreateTable = false;
  Expect(tkRParen);
  // Expect reports a missing ')', but the token is consumed only when it is there.
  if (Token == tkRParen) NextToken();
  if (Is("ON")) {
    NextToken();
    ExpectIs("COMMIT");
    if (Is("DELETE")) {
      // CommitAction codes here: 1 for DELETE ROWS, 2 for PRESERVE ROWS; 0 means none was given.
      table->CommitAction = 1;
      NextToken();
    } else if (Is("PRESERVE")) {
      table->CommitAction = 2;
      NextToken();
    } else {
      Error("Must be: DELETE ROWS / PRESERVE ROWS.");
    }
    ExpectIs("ROWS");
  }
  // A global temporary table without ON COMMIT gets 1, as for DELETE ROWS; ordinary tables stay at
  // 0.
  if (table->GlobalTemporary && table->CommitAction == 0) table->CommitAction = 1;
  // These trailing words are consumed and not stored on the table.
  while (Is("SQL") || Is("SECURITY") || Is("DEFINER") || Is("INVOKER") || Is("EXTERNAL"))
    NextToken();
  TStatement* st = nullptr;
  DoStatement(kStatement, table->Name, st, "", aCreate, oTable);
  EndStatement();
  PositionTable.clear();
  PositionColumn.clear();
}

// Dispatches one element of the list: a named constraint, an unnamed table constraint, or a
// column. A column whose name is already present is discarded when c leaves scope. Anything else
// raises an error and skips one token.
void TIbParser::ReadTableElement(TTblData* Table) {
  if (Is("CONSTRAINT")) {
    ReadNamedConstraint(nullptr, Table, Table->Name, false);
  } else if (Is("PRIMARY") || Is("UNIQUE") || Is("FOREIGN") || Is("CHECK")) {
    ReadConstraint(nullptr, nullptr, Table->Name, Table, false);
  } else if (IsNameToken()) {
    std::unique_ptr<TFldData> c = ReadColumn(Table);
    ImplyCollation(c.get());
    FinishField(c.get());
    if (!Table->Columns.Find(c->Name)) Table->AddColumn(std::move(c));
  } else {
    Expect(tkIdent);
    NextToken();
  }
}

void TIbParser::ReadNamedConstraint(TFldData* Column, TTblData* Table,
                                    const std::string& TableName, bool Report) {
  NextToken();  // CONSTRAINT
  auto c = std::make_unique<TCtrData>(Objs);
  const std::string n = TakeName();
  // The server names unnamed constraints INTEG_n; such a name is no name of the schema.
  if (n.rfind("INTEG_", 0) == 0)
    c->AltName = n;
  else
    c->Name = n;
  // REFERENCES is accepted here for the column-level foreign key form. On error the constraint
  // object is discarded and no token is consumed.
  if (!(Is("PRIMARY") || Is("UNIQUE") || Is("FOREIGN") || Is("CHECK") || Is("REFERENCES"))) {
    Error("Missing: PRIMARY... or UNIQUE...");
    return;
  }
  ReadConstraint(std::move(c), Column, TableName, Table, Report);
}

// ASC is accepted and ignored; only DESC sets the flag. For `PRIMARY KEY (ID)` in a constraint
// named PK_T, `USING INDEX PK_T` leaves IndexName empty, while `USING DESC INDEX PK_T` stores both
// the name and the flag.
void TIbParser::ReadUsingIndex(TCtrData* C) {
  if (!Is("USING")) return;
  NextToken();
  bool desc = false;
  if (Is("ASC") || Is("ASCENDING")) NextToken();
  if (Is("DESC") || Is("DESCENDING")) {
    desc = true;
    NextToken();
  }
  ExpectIs("INDEX");
  const std::string index = TakeName();
  // As the catalog reading shows it: the index name only where it differs or descends.
  if (index != C->Name || desc) {
    C->IndexName = index;
    C->IndexDescending = desc;
  }
}

// Without FOREIGN KEY (the column-level REFERENCES form) the key columns already set by
// ReadConstraint from the column are kept; otherwise the list is replaced.
void TIbParser::ReadForeignKey(TTblData* Table, TCtrData* C) {
  if (Is("FOREIGN")) {
    NextToken();
    ExpectIs("KEY");
    C->KeyColumns.clear();
    ReadNameList(C->KeyColumns);
  }
  ExpectIs("REFERENCES");
  C->RefTable = TakeName();
  if (Token == tkLParen) ReadNameList(C->RefColumns);
  // Either table may be null when it is not yet known by name; AddDependency receives them as they
  // are.
  TDbObj* table = Table ? static_cast<TDbObj*>(Table) : FindOf(Objs, ObjKind::Table, C->TableName);
  TDbObj* refTable = FindOf(Objs, ObjKind::Table, C->RefTable);
  // Filling the referenced columns needs both the referenced table and a primary key recorded for
  // it through PrimaryKeyOf; otherwise RefColumns stays empty.
  if (refTable && C->RefColumns.empty()) {
    // Without columns the reference is the primary key: the catalog lists its columns.
    if (TCtrData* pk = PrimaryKeyOf(C->RefTable)) C->RefColumns = pk->KeyColumns;
  }
  // One dependency on each table as a whole, then one per named column.
  AddDependency(Objs, C, table, -1, -1, "");
  AddDependency(Objs, C, refTable, -1, -1, "");
  for (const auto& k : C->KeyColumns) AddDependency(Objs, C, table, -1, -1, k);
  for (const auto& k : C->RefColumns) AddDependency(Objs, C, refTable, -1, -1, k);
  while (Is("ON")) {
    NextToken();
    const bool update = Is("UPDATE");
    if (!update && !Is("DELETE")) {
      Error("Missing: UPDATE/DELETE");
      break;
    }
    NextToken();
    // Rule codes: 0 for NO ACTION or RESTRICT, 2 CASCADE, 3 SET DEFAULT, 4 SET NULL. ON UPDATE and
    // ON DELETE may come in either order, and a repeated clause overwrites the earlier rule.
    std::uint8_t rule = 0;
    if (Is("NO")) {
      NextToken();
      if (!Is("ACTION")) Error("Must be: ACTION");
      NextToken();
    } else if (Is("CASCADE")) {
      rule = 2;
      NextToken();
    } else if (Is("SET")) {
      NextToken();
      if (Is("DEFAULT"))
        rule = 3;
      else if (Is("NULL"))
        rule = 4;
      else
        Error("Missing: DEFAULT/NULL");
      // The word after SET is consumed even when it was neither DEFAULT nor NULL, leaving rule 0.
      NextToken();
    } else if (Is("RESTRICT")) {
      NextToken();
    } else {
      Error("Unknown action into UPDATE/DELETE rule.");
      break;
    }
    if (update)
      C->UpdateRule = rule;
    else
      C->DeleteRule = rule;
  }
  ReadUsingIndex(C);
  if (LogWanted()) DoLog("Foreign key 1: " + C->GetCreateSQL());
}

// Reads one PRIMARY KEY, UNIQUE, FOREIGN KEY/REFERENCES or CHECK constraint, creating the object
// when none was passed. A column-level constraint starts with that column as its only key column
// and takes the column's RelationName as its table when it has one.
void TIbParser::ReadConstraint(std::unique_ptr<TCtrData> C, TFldData* Column,
                               const std::string& TableName, TTblData* Table, bool Report) {
  if (!C) C = std::make_unique<TCtrData>(Objs);
  TCtrData& c = *C;
  c.TableName = Table ? Table->Name : TableName;
  if (Column) {
    c.KeyColumns.push_back(Column->Name);
    if (!Column->RelationName.empty()) c.TableName = Column->RelationName;
  }
  TDbObj* table = Table ? static_cast<TDbObj*>(Table) : FindOf(Objs, ObjKind::Table, c.TableName);
  TStatement* st = nullptr;
  std::uint8_t objType = oConstraint;
  bool keep = true;
  // Set here and again after the kind is known, so ReadAlterTable's first-clause note also works
  // after the early error return below.
  FClauseType = oConstraint;
  FClauseName = c.Name;
  if (Is("CHECK")) {
    NextToken();
    c.SetCtrType(CtrType::Check);
    // The column pushed above does not belong to a check, so the key list is cleared.
    c.KeyColumns.clear();
    c.BodySQL = orbelo_text::TrimBlanks(ReadBody(&c));
    if (LogWanted()) DoLog("Check: " + c.GetCreateSQL());
    objType = oCheck;
  } else if (Is("FOREIGN") || Is("REFERENCES")) {
    c.SetCtrType(CtrType::ForeignKey);
    ReadForeignKey(Table, &c);
    // A duplicate foreign key is only warned about; keep stays true, so it is still filed.
    if (Objs && Objs->Constraints.Contains(c.GetFullName())) {
      Warning("Duplicate Foreign Key:");
      Warning(c.GetCreateSQL());
      Warning("");
    }
    if (LogWanted()) DoLog("Foreign key 2: " + c.GetCreateSQL());
    objType = oForeignKey;
  } else if (Is("PRIMARY")) {
    c.SetCtrType(CtrType::PrimaryKey);
    NextToken();
    ExpectIs("KEY");
    if (Token == tkLParen) {
      c.KeyColumns.clear();
      ReadNameList(c.KeyColumns);
    }
    ReadUsingIndex(&c);
    AddDependency(Objs, &c, table, -1, -1, "");
    for (const auto& k : c.KeyColumns) AddDependency(Objs, &c, table, -1, -1, k);
    // A primary key declared by CREATE TABLE makes its columns NOT NULL in the catalog.
    if (FInCreateTable) {
      if (Column) Column->Nullable = false;
      for (const auto& k : c.KeyColumns)
        if (TFldData* f = Table ? Table->FindField(k) : nullptr) f->Nullable = false;
    }
    // A second primary key on the same table is reported as converted to Unique, but keep is
    // false, so the constraint is not filed at all.
    TCtrData* existing = PrimaryKeyOf(c.TableName);
    if (existing) {
      Warning("Duplicate Primary Key, Table: " + QuoteIdent(c.TableName) + " (convert to Unique)");
      Warning(existing->GetCreateSQL());
      Warning(c.GetCreateSQL());
      c.SetCtrType(CtrType::Unique);
      Warning(c.GetCreateSQL());
      Warning("");
      keep = false;
    }
    if (LogWanted()) DoLog("Primary key: " + c.GetCreateSQL());
    objType = oPrimaryKey;
  } else if (Is("UNIQUE")) {
    c.SetCtrType(CtrType::Unique);
    NextToken();
    if (Token == tkLParen) {
      c.KeyColumns.clear();
      ReadNameList(c.KeyColumns);
    }
    ReadUsingIndex(&c);
    if (LogWanted()) DoLog("Unique: " + c.GetCreateSQL());
    objType = oUnique;
  } else {
    Error("Missing: PRIMARY... or UNIQUE...");
    return;
  }
  FClauseType = objType;
  FClauseName = c.Name;
  // The statement is reported before the keep check, so a discarded duplicate key is still
  // reported when Report is set.
  if (Report) DoStatement(kStatement, c.Name, st, "", aCreate, objType);
  if (!keep) return;
  const bool primary = c.CtrType == CtrType::PrimaryKey;
  // Kind and table name are copied before ownership passes to AddParsedObject, so the map update
  // below does not go through c.
  const std::string keyTable = c.TableName;
  std::unique_ptr<TDbObj> o = std::move(C);
  if (TDbObj* filed = AddParsedObject(o, true); filed && primary)
    FPrimaryKeys[keyTable] = filed->GetFullName();
}

// FPrimaryKeys maps a table name to its key's full name. An entry is trusted only while that
// constraint still exists in Objs, is still a primary key and still belongs to the table;
// otherwise the stale entry is erased, as after ALTER TABLE DROP CONSTRAINT.
TCtrData* TIbParser::PrimaryKeyOf(const std::string& Table) {
  auto it = FPrimaryKeys.find(Table);
  if (it == FPrimaryKeys.end() || !Objs) return nullptr;
  auto* c = dynamic_cast<TCtrData*>(Objs->Constraints.Find(it->second));
  if (c && c->CtrType == CtrType::PrimaryKey && c->TableName == Table) return c;
  FPrimaryKeys.erase(it);  // dropped since
  return nullptr;
}

// col is null when the table or column is unknown; each clause is still parsed, so the tokens stay
// aligned, but nothing is changed.
void TIbParser::ReadAlterColumn(TTblData* Table) {
  const std::string n = TakeName();
  TFldData* col = Table ? Table->FindField(n) : nullptr;
  if (Is("TO")) {  // rename
    NextToken();
    const std::string to = TakeName();
    if (col && Table) {
      // The column is taken out and reinserted at the same index under its new key, so lookups by
      // name find it and its position is unchanged.
      const int i = Table->Columns.IndexOf(n);
      auto owned = Table->Columns.Extract(i);
      owned->Name = to;
      Table->Columns.Insert(i, to, std::move(owned));
    }
    return;
  }
  if (Is("POSITION")) {
    NextToken();
    // p is 1-based; a non-integer token gives 0, is still consumed, and the move is skipped. For
    // POSITION 1 on the third column, index 2 moves to 0 and the columns are renumbered 0, 1, 2.
    const int p = Token == tkInteger ? IntValue : 0;
    NextToken();
    if (col && Table && p >= 1 && p <= Table->Columns.Count()) {
      const int i = Table->Columns.IndexOf(n);
      Table->Columns.Move(i, p - 1);
      RenumberColumns(Table);
    }
    return;
  }
  if (Is("SET")) {
    NextToken();
    if (Is("DEFAULT")) {
      NextToken();
      // The default is parsed even without a column, so the clause is consumed either way.
      const std::string d = ReadDefaultValue(col);
      if (col) {
        col->DefaultSource = d;
        FinishField(col);
      }
    } else if (Is("NOT")) {
      NextToken();
      ExpectIs("NULL");
      if (col) col->Nullable = false;
    } else {
      while (Token != tkEOF && Token != tkTerminator && Token != tkComma) NextToken();
    }
    return;
  }
  if (Is("DROP")) {
    NextToken();
    if (Is("DEFAULT")) {
      NextToken();
      if (col) col->DefaultSource.clear();
    } else if (Is("NOT")) {
      NextToken();
      ExpectIs("NULL");
      if (col) col->Nullable = true;
    } else {
      while (Token != tkEOF && Token != tkTerminator && Token != tkComma) NextToken();
    }
    return;
  }
  // [TYPE] new type and/or COMPUTED BY (...): read into a fresh field, then carried over.
  auto f = std::make_unique<TFldData>(Objs);
  f->Name = n;
  if (Table) {
    f->RelationName = Table->Name;
    f->OwnerObject = Table;
  }
  if (Is("TYPE")) NextToken();
  // Names the column in the parser's position context while its type is read; ReadAlterTable
  // clears it after each clause.
  PositionColumn = n;
  ReadTypeDef(f.get(), nullptr);
  FinishField(f.get());
  if (!col) return;
  // TypeCode 0 with a body means only COMPUTED BY was given. In both cases the character set and
  // collation are taken from the new definition.
  if (f->TypeCode == 0 && !f->BodySQL.empty()) {
    col->BodySQL = f->BodySQL;  // COMPUTED BY alone keeps the type
  } else {
    CopyType(*col, *f);
  }
  col->CharSet = f->CharSet;
  col->Collation = f->Collation;
  FinishField(col);
}

// Applies comma-separated ADD, ALTER and DROP clauses to the table, if it is known, and reports
// one statement. An unknown table still has its clauses parsed.
void TIbParser::ReadAlterTable() {
  NextToken();
  const std::string tn = TakeName();
  auto* table = dynamic_cast<TTblData*>(FindOf(Objs, ObjKind::Table, tn));
  PositionTable = tn;
  // One statement, reported once with its first clause (the executor runs it whole).
  bool reported = false;
  std::string name, parent;
  std::uint8_t action = aNone, objType = oNone;
  // Records only the first clause; later calls do nothing.
  auto note = [&](const std::string& Name, const std::string& Parent, std::uint8_t Action,
                  std::uint8_t ObjType) {
    if (reported) return;
    reported = true;
    name = Name;
    parent = Parent;
    action = Action;
    objType = ObjType;
  };
  while (Token != tkEOF && Token != tkTerminator) {
    const std::int32_t before = TokenStart;
    if (Is("ADD")) {
      NextToken();
      if (Is("CONSTRAINT")) {
        ReadNamedConstraint(nullptr, table, tn, false);
        note(FClauseName, "", aCreate, FClauseType);
      } else if (Is("CHECK") || Is("FOREIGN") || Is("PRIMARY") || Is("UNIQUE")) {
        ReadConstraint(nullptr, nullptr, tn, table, false);
        note(FClauseName, "", aCreate, FClauseType);
      } else {
        std::unique_ptr<TFldData> c = ReadColumn(table);
        c->RelationName = tn;
        ImplyCollation(c.get());
        FinishField(c.get());
        const std::string cn = c->Name;
        if (table && !table->Columns.Find(cn)) table->AddColumn(std::move(c));
        note(cn, tn, aCreate, oColumn);
      }
    } else if (Is("ALTER")) {
      NextToken();
      if (Is("COLUMN")) NextToken();
      // The column name is captured before ReadAlterColumn consumes it: an identifier token keeps
      // Ident as it is, other name tokens are uppercased, and anything else gives an empty name.
      const std::string cn =
          IsNameToken() ? (Token == tkIdent ? Ident : orbelo_text::UpperAscii(Ident)) : "";
      ReadAlterColumn(table);
      note(cn, tn, aAlter, oColumn);
    } else if (Is("DROP")) {
      NextToken();
      if (Is("CONSTRAINT")) {
        NextToken();
        const std::string cn = TakeName();
        if (Objs) {
          // The constraint is deleted by name alone, whatever table it belongs to; a stale
          // FPrimaryKeys entry is cleared later by PrimaryKeyOf.
          const int i = Objs->Constraints.IndexOf(cn);
          if (i >= 0) Objs->Constraints.Delete(i);
        }
        note(cn, tn, aDrop, oConstraint);
      } else if (IsNameToken()) {
        const std::string cn = TakeName();
        if (table) {
          const int i = table->Columns.IndexOf(cn);
          if (i >= 0) {
            table->Columns.Delete(i);
            RenumberColumns(table);
          }
        }
        note(cn, tn, aDrop, oColumn);
      } else {
        Error("Unknown ALTER TABLE <table-name> DROP statement");
      }
    } else {
      // An unknown clause skips the statement and returns without reporting it or calling
      // EndStatement.
      Error("Unknown symbol");
      SkipToTerminator();
      PositionTable.clear();
      return;
    }
    PositionColumn.clear();
    if (Token == tkComma) {
      NextToken();
      continue;
    }
    // Without a comma the clause list ends here.
    if (TokenStart == before || Token != tkTerminator) break;
  }
  // For `ALTER TABLE T DROP X, ADD Y INT`, the statement is reported as the drop of column X of T.
  if (reported) {
    TStatement* st = nullptr;
    DoStatement(kStatement, name, st, parent, action, objType);
  }
  EndStatement();
  PositionTable.clear();
}

// Reads [UNIQUE] [ASC|DESC] INDEX name ON table with a column list or COMPUTED BY (expression). It
// starts at the current token, so the caller has already consumed CREATE. A computed index counts
// as one segment.
void TIbParser::ReadIndex() {
  auto x = std::make_unique<TIdxData>(Objs);
  if (Is("UNIQUE")) {
    x->Unique = true;
    NextToken();
  }
  if (Is("ASC") || Is("ASCENDING")) NextToken();
  if (Is("DESC") || Is("DESCENDING")) {
    x->Descending = true;
    NextToken();
  }
  ExpectIs("INDEX");
  x->Name = TakeName();
  ExpectIs("ON");
  x->TableName = TakeName();
  if (Is("COMPUTED")) {
    NextToken();
    if (Is("BY")) NextToken();
    x->BodySQL = orbelo_text::TrimBlanks(ReadParenthesizedTokens());
    x->SegmentCount = 1;
  } else {
    std::vector<std::string> names;
    ReadNameList(names);
    for (const auto& n : names) x->AddSegment(n);
    x->SegmentCount = static_cast<std::int32_t>(names.size());
  }
  if (LogWanted()) DoLog("Index: " + x->GetCreateSQL());
  AddCreatedObject(std::move(x), oIndex);
}

void TIbParser::ReadAlterIndex() {
  NextToken();
  const std::string n = TakeName();
  // An unknown index still has its ACTIVE/INACTIVE word consumed, with nothing changed; no
  // statement is reported for this command.
  auto* x = dynamic_cast<TIdxData*>(FindOf(Objs, ObjKind::Index, n));
  if (Is("ACTIVE") || Is("INACTIVE")) {
    if (x) {
      x->Active = Is("ACTIVE");
      if (LogWanted()) DoLog("Alter index: " + x->GetCreateSQL());
    }
    NextToken();
  } else {
    Error("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
  }
  EndStatement();
}

void TIbParser::ReadDomain() {
  NextToken();
  auto d = std::make_unique<TDmnData>(Objs);
  d->Name = TakeName();
  // The domain's field definition carries the domain name as its AltName.
  d->FieldDef->AltName = d->Name;
  if (Is("AS")) NextToken();
  ReadTypeDef(d->FieldDef.get(), d.get());
  // Before the set's own collation, named, is cleared as the catalog reading clears it.
  ImplyCollation(d->FieldDef.get());
  NormalizeCharSet(d->FieldDef.get());
  // Byte length is the character length times the bytes per character of the domain's set, or of
  // the database's set when none is given. For example, 10 characters at 4 bytes each give 40.
  if (IsStringType(d->FieldDef->TypeCode)) {
    const std::string cs = d->FieldDef->CharSet.empty() ? DBCharSet() : d->FieldDef->CharSet;
    d->FieldDef->ByteLength = d->FieldDef->CharLength * BytesPerChar(cs);
  }
  DoLog("Domain: " + d->Name);
  AddCreatedObject(std::move(d), oDomain);
}

void TIbParser::ReadAlterDomain() {
  NextToken();
  const std::string n = TakeName();
  auto* d = dynamic_cast<TDmnData*>(FindOf(Objs, ObjKind::Domain, n));
  // For an unknown domain every action is applied to a scratch field, so the statement is parsed
  // and reported but no object changes.
  TFldData* f = d ? d->FieldDef.get() : nullptr;
  TFldData scratch(Objs);
  if (!f) f = &scratch;
  // Actions follow one another without commas. A word after DROP that is not recognized is left to
  // the next pass, which skips it as unknown.
  while (Token != tkEOF && Token != tkTerminator) {
    const std::int32_t before = TokenStart;
    if (Is("ADD")) {
      NextToken();
      if (Is("CONSTRAINT")) NextToken();
      if (Is("CHECK")) {
        NextToken();
        f->CheckSource = orbelo_text::TrimBlanks(ReadParenthesizedTokens());
      }
    } else if (Is("DROP")) {
      NextToken();
      if (Is("CONSTRAINT")) {
        f->CheckSource.clear();
        NextToken();
      } else if (Is("DEFAULT")) {
        f->DefaultSource.clear();
        NextToken();
      } else if (Is("NOT")) {
        NextToken();
        ExpectIs("NULL");
        f->Nullable = true;
      }
    } else if (Is("SET")) {
      NextToken();
      if (Is("DEFAULT")) {
        NextToken();
        f->DefaultSource = ReadDefaultValue(f);
      } else if (Is("NOT")) {
        NextToken();
        ExpectIs("NULL");
        f->Nullable = false;
      }
    } else if (Is("TYPE")) {
      NextToken();
      // The new type is read into a temporary field and only its type is copied, so check, default
      // and nullability stay as they were.
      TFldData t(Objs);
      ReadTypeDef(&t, d);
      NormalizeCharSet(&t);
      CopyType(*f, t);
    } else if (Is("TO")) {
      NextToken();
      TakeName();  // a renamed domain keeps its object here; its users name it anew
    } else {
      NextToken();
    }
    if (TokenStart == before) NextToken();
  }
  TStatement* st = nullptr;
  DoStatement(kStatement, n, st, "", aAlter, oDomain);
  EndStatement();
}
