// The statement loop and its dispatch by first words, and the readers of the small statements:
// database, SET, exception, generator, collation, filter and data statements.

#include "engine/parse/ib_parser.h"

#include <cstring>
#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/ctr_data.h"
#include "engine/kinds/exc_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/flt_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/idx_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser_detail.h"
#include "engine/script/sql_exec.h"

using namespace ib_parse;

// The parser starts in dialect 1. Parse replaces this with InitialDialect at the start of each
// run.
TIbParser::TIbParser(TObjs* AObjs) : TCustomSQLParser(AObjs) {
  ParserMode = 1;
  TIbParser::InitResWords();
  ServerOptions.SQLDialect = 1;
}

// The dialect is reset before each run, so a SET SQL DIALECT from an earlier script does not carry
// over. Afterwards the server options the script set are copied into the model.
void TIbParser::Parse(const std::vector<std::string>& Lines, TObjs* AObjs) {
  ServerOptions.SQLDialect = InitialDialect;
  TCustomSQLParser::Parse(Lines, AObjs);
  if (Objs) {
    Objs->IBServerOptions.SQLServerVersion = ServerOptions.SQLServerVersion;
    Objs->IBServerOptions.SQLDialect = ServerOptions.SQLDialect;
    Objs->IBServerOptions.SetDBCharSet(ServerOptions.GetDBCharSet());
    Objs->IBServerOptions.DatabaseOptions.Assign(ServerOptions.DatabaseOptions);
  }
}

void TIbParser::DoStatement(std::uint8_t StmtKind, const std::string& ObjName,
                            TStatement*& Statement, const std::string& ParentName,
                            std::uint8_t Action, std::uint8_t ObjType) {
  TCustomSQLParser::DoStatement(StmtKind, ObjName, Statement, ParentName, Action, ObjType);
  // Keeps the last recorded statement so a reader such as ReadDescribe can add to it after
  // DoStatement returns.
  LastStatement = Statement;
}

void TIbParser::ParseAll() {
  NextToken();
  while (Token != tkEOF) {
    StatementStart = TokenStart;
    // The start position is kept so that the end of the loop can tell whether the reader consumed
    // anything.
    const std::int32_t before = TokenStart;
    // The position lists are per statement, so they are cleared before each one and once more
    // after the last.
    PositionTable.clear();
    PositionColumn.clear();
    TStatement* st = nullptr;
    if (Token == tkTerminator) {
      NextToken();  // an empty statement
      continue;
    }
    if (Is("CREATE") || Is("RECREATE")) {
      ReadCreate();
    } else if (Is("ALTER")) {
      ReadAlter();
    } else if (Is("DECLARE")) {
      // DECLARE introduces either EXTERNAL FUNCTION or FILTER. Any other word is reported, and the
      // statement is skipped.
      NextToken();
      if (Is("EXTERNAL")) {
        NextToken();
        ExpectIs("FUNCTION");
        ReadExtFunction();
      } else if (Is("FILTER")) {
        NextToken();
        ReadFilter();
      } else {
        Error("Missing: EXTERNAL FUNCTION");
        SkipToTerminator();
      }
    } else if (Is("DROP")) {
      ReadDrop();
    } else if (Is("SET")) {
      ReadSet();
    } else if (Is("GRANT")) {
      ReadGrant();
    } else if (Is("REVOKE")) {
      ReadRevoke();
    } else if (Is("COMMIT")) {
      NextToken();
      if (Is("WORK")) NextToken();
      EndStatement();
    } else if (Is("ROLLBACK")) {
      SkipToTerminator();
    } else if (Is("CONNECT")) {
      NextToken();
      if (Is("DATABASE")) NextToken();
      ReadDatabaseDecl(false);
    } else if (Is("RECONNECT")) {
      NextToken();
      DoStatement(kReconnect, "", st, "", aNone, oNone);
      EndStatement();
    } else if (Is("DESCRIBE")) {
      // DESCRIBE and COMMENT leave the statement open. The loop ends it after the reader returns.
      ReadDescribe();
      EndStatement();
    } else if (Is("COMMENT")) {
      ReadComment();
      EndStatement();
    } else if (Is("REINSERT")) {
      SkipToTerminator();
    } else if (Is("DELETE")) {
      // DELETE, INSERT and UPDATE go through one reader, which only notices UPDATE of system
      // tables.
      ReadDataStatement(aDelete);
    } else if (Is("INSERT")) {
      ReadDataStatement(aInsert);
    } else if (Is("UPDATE")) {
      ReadDataStatement(aUpdate);
    } else if (Is("SELECT") || Is("EXECUTE") || Is("MERGE")) {
      // Data statements of a deployment script: they change no schema object.
      SkipToTerminator();
    } else if (Token == tkIdent) {
      // Only one token is skipped, so parsing resumes inside the unknown statement rather than at
      // its terminator.
      Error("Unknown statement: " + GetTokenName(Token) + " " + Ident);
      NextToken();
    } else {
      Error("Missing/unknown: DDL-statement: " + GetTokenName(Token));
      NextToken();
    }
    // A reader that stopped without consuming a token would otherwise make the loop run forever on
    // the same token.
    if (Token != tkEOF && TokenStart == before) NextToken();  // always move on
  }
  PositionTable.clear();
  PositionColumn.clear();
}

// The statement is recorded with the object's name before AddParsedObject receives the object,
// then ended.
void TIbParser::AddCreatedObject(std::unique_ptr<TDbObj> Obj, std::uint8_t ObjType) {
  TStatement* st = nullptr;
  DoStatement(kStatement, Obj->Name, st, "", aCreate, ObjType);
  AddParsedObject(Obj, true);
  EndStatement();
}

// An empty Item means the skipped statement is not noted among the uncarried objects.
void TIbParser::SkipUnsupported(const std::string& What, const std::string& Item) {
  Warning("Statement not read (the schema model has no such object): " + What);
  DoLog("Not read: " + What);
  if (!Item.empty()) NoteUncarried(Item);
  SkipToTerminator();
}

// Reads CREATE COLLATION name FOR set, with optional FROM base or FROM EXTERNAL ('name'), PAD
// clauses, CASE or ACCENT sensitivity, and a string of specific attributes. Attribute bits are 1
// for PAD SPACE, 2 for CASE INSENSITIVE and 4 for ACCENT INSENSITIVE. For example, PAD SPACE CASE
// INSENSITIVE gives 3.
void TIbParser::ReadCollation() {
  auto c = std::make_unique<TColData>(Objs);
  c->Name = TakeName();
  ExpectIs("FOR");
  c->CharSetName = TakeName();
  bool ok = true;
  // Any clause that is not understood stops the loop. The whole statement is then skipped, noted
  // as uncarried, and no collation is added.
  while (ok && Token != tkEOF && Token != tkTerminator) {
    if (Is("FROM")) {
      NextToken();
      if (Is("EXTERNAL")) {
        NextToken();
        Expect(tkLParen);
        NextToken();
        if (Token == tkString) c->BaseName = StrValue;
        NextToken();
        Expect(tkRParen);
        NextToken();
      } else {
        c->BaseName = TakeName();
      }
    } else if (Is("NO")) {
      NextToken();
      ExpectIs("PAD");
    } else if (Is("PAD")) {
      NextToken();
      ExpectIs("SPACE");
      c->Attributes |= 1;
    } else if (Is("CASE") || Is("ACCENT")) {
      const int bit = Is("CASE") ? 2 : 4;
      NextToken();
      if (Is("INSENSITIVE")) c->Attributes |= bit;
      else if (!Is("SENSITIVE")) ok = false;
      NextToken();
    } else if (Token == tkString) {
      c->Specific = TColData::SpecificWithoutVersion(StrValue);
      NextToken();
    } else {
      ok = false;
    }
  }
  if (!ok) {
    SkipUnsupported("CREATE COLLATION " + c->Name, "collation " + c->Name);
    return;
  }
  AddCreatedObject(std::move(c), oNone);
}

void TIbParser::ReadFilter() {
  auto f = std::make_unique<TFltData>(Objs);
  f->Name = TakeName();
  // A sub-type is a number or one of the names the server knows.
  const auto subType = [this](std::int32_t& Out) {
    bool negative = false;
    if (Token == tkMinus) {
      negative = true;
      NextToken();
    }
    if (Token == tkInteger) {
      Out = negative ? -IntValue : IntValue;
    } else if (Is("TEXT")) {
      Out = 1;
    } else if (Is("BLR")) {
      Out = 2;
    } else if (Is("BINARY")) {
      Out = 0;
    } else {
      return false;
    }
    NextToken();
    return true;
  };
  bool ok = true;
  while (ok && Token != tkEOF && Token != tkTerminator) {
    if (Is("INPUT_TYPE")) {
      NextToken();
      ok = subType(f->InputType);
    } else if (Is("OUTPUT_TYPE")) {
      NextToken();
      ok = subType(f->OutputType);
    } else if (Is("ENTRY_POINT") && (NextToken(), Token == tkString)) {
      f->EntryPoint = StrValue;
      NextToken();
    } else if (Is("MODULE_NAME") && (NextToken(), Token == tkString)) {
      f->ModuleName = StrValue;
      NextToken();
    } else {
      ok = false;
    }
  }
  if (!ok) {
    SkipUnsupported("DECLARE FILTER " + f->Name, "blob filter " + f->Name);
    return;
  }
  AddCreatedObject(std::move(f), oNone);
}

// Each item is kept once. A linear search drops a duplicate, and nothing is noted without a model.
void TIbParser::NoteUncarried(const std::string& Item) {
  if (!Objs) return;
  for (const auto& u : Objs->Uncarried)
    if (u == Item) return;
  Objs->Uncarried.push_back(Item);
}

// Reads only as far as the table name. Only UPDATE of an RDB$ table followed by SET is read
// further, as a description. The rest is skipped, and the statement is recorded under the table
// name, which may be empty.
void TIbParser::ReadDataStatement(std::uint8_t Action) {
  NextToken();
  if (Action == aDelete || Action == aInsert) {
    if (Is("FROM") || Is("INTO")) NextToken();
  }
  if (Action == aUpdate && Is("OR")) {  // UPDATE OR INSERT INTO t
    NextToken();
    if (Is("INSERT")) NextToken();
    if (Is("INTO")) NextToken();
  }
  const std::string table = IsNameToken() ? TakeName() : std::string();
  // The prefix test is case-insensitive because the name is upper-cased first.
  if (Action == aUpdate && orbelo_text::UpperAscii(table).rfind("RDB$", 0) == 0 && Is("SET"))
    ReadSystemDescription(table);
  while (Token != tkEOF && Token != tkTerminator) NextToken();
  TStatement* st = nullptr;
  DoStatement(kStatement, table, st, "", Action, oTable);
  EndStatement();
}

// Entered at the database file name for CONNECT and CREATE DATABASE. A missing string is reported,
// and the statement is skipped without being recorded.
void TIbParser::ReadDatabaseDecl(bool Create) {
  if (Token != tkString) {
    Expect(tkString);
    SkipToTerminator();
    return;
  }
  ConnectionOptions.DatabaseName = StrValue;
  DoLog("Database connect: " + StrValue);
  NextToken();
  TStatement* st = nullptr;
  // The statement is recorded only when its terminator is reached. At end of input without a
  // terminator, nothing is recorded.
  while (Token != tkEOF) {
    if (Token == tkTerminator) {
      DoStatement(Create ? kCreateDb : kConnect, ConnectionOptions.DatabaseName, st, "", aSet,
                  oNone);
      NextToken();
      return;
    }
    if (Is("PAGE_SIZE")) {
      NextToken();
      if (Token == tkEqual) NextToken();
      if (Token == tkInteger) ServerOptions.DatabaseOptions.PageSize = IntValue;
      Expect(tkInteger);
      NextToken();
    } else if (Is("DEFAULT")) {
      NextToken();
      ExpectIs("CHARACTER");
      ExpectIs("SET");
      ServerOptions.SetDBCharSet(orbelo_text::UpperAscii(TakeName()));
      if (Is("COLLATION")) {
        NextToken();
        TakeName();
      }
    } else if (Is("USER") || Is("PASSWORD") || Is("ROLE")) {
      // The word is kept upper-cased before advancing, so the value that follows can be assigned
      // to the matching option.
      const std::string what = orbelo_text::UpperAscii(Ident);
      NextToken();
      if (Token == tkString || Token == tkIdent) {
        const std::string v = Token == tkString ? StrValue : Ident;
        if (what == "USER") ConnectionOptions.UserName = v;
        if (what == "PASSWORD") ConnectionOptions.Password = v;
        if (what == "ROLE") ConnectionOptions.RoleName = v;
        NextToken();
      } else {
        Expect(tkString);
      }
    } else if (Is("LENGTH") || Is("PAGES") || Is("SET") || Is("FILE") || Is("STARTING") ||
               Is("DIFFERENCE") || Is("AT") || Is("PAGE") || Is("NAMES") || Is("WITH") ||
               Token == tkString || Token == tkInteger || Token == tkEqual || IsNameToken()) {
      NextToken();  // file and length clauses change nothing the model holds
    } else {
      Error("Unknown token in DB-declaration.");
      SkipToTerminator();
      return;
    }
  }
}

// Dispatches on the word after SET. Each branch records its own statement, except SET TERM, which
// only changes the terminator.
void TIbParser::ReadSet() {
  NextToken();
  TStatement* st = nullptr;
  if (Is("AUTODDL")) {
    NextToken();
    if (Is("ON"))
      AutoDDL = true;
    else if (Is("OFF"))
      AutoDDL = false;
    else
      Error("Missing: ON/OFF in \"SET AUTODDL...\"");
    NextToken();
    DoStatement(kSet, "", st, "", aSet, oNone);
    EndStatement();
  } else if (Is("SQL")) {
    NextToken();
    ExpectWord("DIALECT");
    NextToken();
    if (Token == tkEqual) NextToken();
    Expect(tkInteger);
    // Only dialects 1 to 3 are applied. Another number is still recorded as the statement's name,
    // but the dialect is left unchanged.
    if (Token == tkInteger && IntValue >= 1 && IntValue <= 3)
      ServerOptions.SQLDialect = static_cast<TIBSQLDialectType>(IntValue);
    const std::string n = std::to_string(IntValue);
    NextToken();
    DoStatement(kSqlDialect, n, st, "", aSet, oNone);
    EndStatement();
  } else if (Is("TERM")) {
    // The new terminator is read character by character: it need not be a token.
    while (!AtEnd() && (Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n')) NextChar();
    std::string term;
    // Reading stops at the first character of the current terminator. So in SET TERM ^ ; the new
    // terminator is ^ and the following ; is read as the old terminator token.
    const char stop = Terminator.empty() ? '\0' : Terminator[0];
    while (!AtEnd() && Ch != ' ' && Ch != '\t' && Ch != '\r' && Ch != '\n' && Ch != stop) {
      term += Ch;
      NextChar();
    }
    NextToken();
    if (Token != tkEOF) Expect(tkTerminator);
    // An empty new terminator is reported, and the old one stays in force.
    if (term.empty())
      Error("SET TERM without a new terminator: the terminator stays " + Terminator);
    else
      SetTerminator(term);
    if (Token == tkTerminator)
      NextToken();
    else if (Token != tkEOF)
      SkipToTerminator();
  } else if (Is("GENERATOR")) {
    NextToken();
    const std::string g = TakeName();
    DoLog("Generator: " + g);
    ExpectIs("TO");
    if (Token == tkMinus) NextToken();
    Expect(tkInteger);
    NextToken();
    if (Token != tkTerminator) Expect(tkTerminator);
    DoStatement(kStatement, g, st, "", aAlter, oGenerator);
    EndStatement();
  } else if (Is("NAMES")) {
    NextToken();
    // The connection's character set: the database's default is not changed by it.
    const std::string cs = orbelo_text::UpperAscii(TakeName());
    DoStatement(kSetNames, cs, st, "", aSet, oNone);
    EndStatement();
  } else if (Is("STATISTICS")) {
    NextToken();
    ExpectIs("INDEX");
    const std::string i = TakeName();
    DoStatement(kStatement, i, st, "", aSet, oIndex);
    EndStatement();
  } else {
    while (Token != tkEOF && Token != tkTerminator) NextToken();
    DoStatement(kSet, "", st, "", aSet, oNone);
    EndStatement();
  }
}

// Returns false when the kind has no list or the name is absent. Otherwise the entry is deleted
// from the list.
bool TIbParser::RemoveObject(int Kind, const std::string& Name) {
  TSortedObjList* l = ListOf(Objs, Kind);
  if (!l) return false;
  const int i = l->IndexOf(Name);
  if (i < 0) return false;
  l->Delete(i);
  return true;
}

// RECREATE and CREATE OR ALTER both make replace true. Procedures, functions and triggers receive
// orAlter and recreate separately instead.
void TIbParser::ReadCreate() {
  const bool recreate = Is("RECREATE");
  NextToken();
  bool orAlter = false;
  if (!recreate && Is("OR")) {
    NextToken();
    ExpectIs("ALTER");
    orAlter = true;
  }
  const bool replace = recreate || orAlter;
  if (Is("TABLE")) {
    ReadTable(false, replace);
  } else if (Is("GLOBAL")) {
    NextToken();
    if (Is("MAPPING")) {
      // GLOBAL MAPPING is skipped without an item, so it is not noted as uncarried.
      SkipUnsupported("CREATE GLOBAL MAPPING");
      return;
    }
    ExpectIs("TEMPORARY");
    if (Is("TABLE"))
      ReadTable(true, replace);
    else
      Error("Unknown CREATE statement.");
  } else if (Is("DOMAIN")) {
    ReadDomain();
  } else if (Is("EXCEPTION")) {
    ReadException(replace);
  } else if (Is("GENERATOR") || Is("SEQUENCE")) {
    ReadGenerator(replace);
  } else if (Is("ROLE")) {
    NextToken();
    auto r = std::make_unique<TRolData>(Objs);
    r->Name = TakeName();
    TStatement* st = nullptr;
    while (Token != tkEOF && Token != tkTerminator) NextToken();  // SET SYSTEM PRIVILEGES ...
    DoStatement(kStatement, r->Name, st, "", aCreate, oRole);
    std::unique_ptr<TDbObj> o = std::move(r);
    AddParsedObject(o, true);
    EndStatement();
  } else if (Is("PROCEDURE")) {
    ReadProcedure(orAlter, recreate);
  } else if (Is("TRIGGER")) {
    ReadTrigger(orAlter, recreate);
  } else if (Is("VIEW")) {
    ReadView(replace);
  } else if (Is("UNIQUE") || Is("ASC") || Is("ASCENDING") || Is("DESC") || Is("DESCENDING") ||
             Is("INDEX")) {
    ReadIndex();
  } else if (Is("DATABASE") || Is("SCHEMA")) {
    NextToken();
    ReadDatabaseDecl(true);
  } else if (Is("FUNCTION")) {
    ReadProcedure(orAlter, recreate, true);
  } else if (Is("COLLATION")) {
    NextToken();
    ReadCollation();
  } else if (Is("PACKAGE")) {
    NextToken();
    ReadPackage(replace);
  } else if (Is("MAPPING")) {
    ReadMapping(aCreate);
  } else if (Is("SHADOW") || Is("USER")) {
    const std::string what = orbelo_text::UpperAscii(Ident);
    NextToken();
    if (what == "PACKAGE" && Is("BODY")) NextToken();
    const std::string n = IsNameToken() ? TakeName() : std::string();
    // For SHADOW and USER this is false, so the skipped statement is not noted as uncarried.
    const bool inventoried = what == "PACKAGE" || what == "COLLATION";
    SkipUnsupported("CREATE " + what + " " + n,
                    inventoried ? (what == "PACKAGE" ? "package " : "collation ") + n
                                : std::string());
  } else if (Token == tkIdent) {
    Error("Unknown CREATE statement.");
    SkipToTerminator();
  } else {
    Error("Unknown CREATE-statement");
    SkipToTerminator();
  }
}

void TIbParser::ReadAlter() {
  NextToken();
  if (Is("TABLE")) {
    ReadAlterTable();
  } else if (Is("DOMAIN")) {
    ReadAlterDomain();
  } else if (Is("INDEX")) {
    ReadAlterIndex();
  } else if (Is("PROCEDURE")) {
    ReadProcedure(true, false);
  } else if (Is("FUNCTION")) {
    ReadProcedure(true, false, true);
  } else if (Is("TRIGGER")) {
    ReadTrigger(true, false);
  } else if (Is("SEQUENCE") || Is("GENERATOR")) {
    NextToken();
    const std::string n = TakeName();
    // The values are read into the generator only when the model already holds it. The statement
    // is recorded either way.
    if (auto* g = Objs != nullptr ? dynamic_cast<TGnrData*>(Objs->Generators.Find(n)) : nullptr)
      ReadSequenceValues(*g);
    while (Token != tkEOF && Token != tkTerminator) NextToken();
    TStatement* st = nullptr;
    DoStatement(kStatement, n, st, "", aAlter, oGenerator);
    EndStatement();
  } else if (Is("EXCEPTION")) {
    NextToken();
    const std::string n = TakeName();
    // The message is replaced only when a string follows the name and the exception exists in the
    // model.
    if (Token == tkString)
      if (auto* e = dynamic_cast<TExcData*>(FindOf(Objs, ObjKind::Exception, n)))
        e->ExceptionMessage = StrValue;
    while (Token != tkEOF && Token != tkTerminator) NextToken();
    TStatement* st = nullptr;
    DoStatement(kStatement, n, st, "", aAlter, oException);
    EndStatement();
  } else if (Is("VIEW")) {
    ReadView(true);
  } else if (Is("CHARACTER")) {
    // ALTER CHARACTER SET <set> SET DEFAULT COLLATION <collation>
    NextToken();
    ExpectIs("SET");
    const std::string n = IsNameToken() ? TakeName() : std::string();
    std::string collation;
    if (Is("SET")) {
      NextToken();
      if (Is("DEFAULT")) NextToken();
      if (Is("COLLATION")) {
        NextToken();
        if (IsNameToken()) collation = TakeName();
      }
    }
    // A missing set name or collation, or trailing text, makes the statement unsupported, and it
    // is noted as uncarried.
    if (n.empty() || collation.empty() || (Token != tkTerminator && Token != tkEOF)) {
      SkipUnsupported("ALTER CHARACTER SET " + n, "character set " + n);
    } else {
      TStatement* st = nullptr;
      DoStatement(kStatement, n, st, "", aAlter, oNone);
      if (Objs != nullptr) {
        const std::string key = "CHARACTER SET " + n;
        // An existing entry gets the new default. A new entry is made only when the collation
        // differs from the set's name. For example, UTF8 with UNICODE gets an entry, while UTF8
        // with UTF8 does not.
        if (auto* old = dynamic_cast<TCsData*>(Objs->Collations.Find(key))) {
          old->DefaultCollation = collation;
        } else if (collation != n) {
          auto c = std::make_unique<TCsData>(Objs);
          c->Name = n;
          c->DefaultCollation = collation;
          std::unique_ptr<TDbObj> o = std::move(c);
          AddParsedObject(o, true);
        }
      }
      EndStatement();
    }
  } else if (Is("PACKAGE")) {
    NextToken();
    ReadPackage(true);
  } else if (Is("MAPPING")) {
    ReadMapping(aAlter);
  } else if (Is("DATABASE")) {
    // Of the database's settings only the linger belongs to the schema.
    std::string before;
    // The previous word decides what LINGER means. DROP LINGER sets 0, and SET LINGER TO 30 sets
    // 30. The continue keeps DROP or SET from being overwritten while LINGER is handled.
    while (Token != tkEOF && Token != tkTerminator) {
      if (Is("LINGER") && Objs != nullptr) {
        NextToken();
        if (before == "DROP") {
          Objs->DatabaseLinger = 0;
        } else if (before == "SET" && Is("TO")) {
          NextToken();
          if (Token == tkInteger) Objs->DatabaseLinger = IntValue;
        }
        continue;
      }
      before = IsNameToken() ? orbelo_text::UpperAscii(Ident) : std::string();
      NextToken();
    }
    SkipToTerminator();
  } else if (Is("ROLE") || Is("USER") || Is("EXTERNAL")) {
    // ALTER ROLE, USER and EXTERNAL are skipped without recording a statement.
    SkipToTerminator();
  } else if (Token == tkIdent) {
    Error("Unknown ALTER-statement.");
    SkipToTerminator();
  } else {
    Error("Unknown ALTER statement.");
    SkipToTerminator();
  }
}

void TIbParser::DropTableParts(const std::string& Table) {
  if (!Objs) return;
  // Each list is walked backwards, so deleting an entry does not shift the entries still to be
  // visited. Table names are compared exactly.
  for (int i = Objs->Constraints.Count() - 1; i >= 0; --i)
    if (auto* c = dynamic_cast<TCtrData*>(Objs->Constraints[i]); c && c->TableName == Table)
      Objs->Constraints.Delete(i);
  for (int i = Objs->Indices.Count() - 1; i >= 0; --i)
    if (auto* x = dynamic_cast<TIdxData*>(Objs->Indices[i]); x && x->TableName == Table)
      Objs->Indices.Delete(i);
  for (int i = Objs->Triggers.Count() - 1; i >= 0; --i)
    if (auto* t = dynamic_cast<TTrgData*>(Objs->Triggers[i]); t && t->RelationName == Table)
      Objs->Triggers.Delete(i);
}

void TIbParser::ReadDrop() {
  NextToken();
  std::uint8_t objType = oNone;
  int kind = 0;
  const bool external = Is("EXTERNAL");
  if (external) {
    NextToken();
    if (!Is("FUNCTION")) Error("Unknown DROP statement");
    kind = ObjKind::ExtFunction;
    objType = oExtFunction;
  } else {
    // The loop has no break, so the last kind word that matches the token wins.
    for (const KindWord& k : kKindWords)
      if (Is(k.Word)) {
        kind = k.Kind;
        objType = k.ObjType;
      }
    if (Is("FILTER")) kind = ObjKind::Filter;
    if (Is("PACKAGE")) kind = ObjKind::Package;
    // Unknown identifiers are reported. The listed words are accepted without error, even when no
    // kind was set for them.
    if (kind == 0 && Token == tkIdent && !Is("FUNCTION") && !Is("PACKAGE") && !Is("FILTER") &&
        !Is("COLLATION") && !Is("SHADOW") && !Is("USER") && !Is("MAPPING"))
      Error("Unknown DROP statement");
  }
  // A non-EXTERNAL word whose kind is the external function kind is first looked up among the
  // functions. If found there, it is removed and kind is cleared, so the external functions are
  // left alone.
  const bool plainFunction = !external && kind == ObjKind::ExtFunction;
  const bool mapping = !external && Is("MAPPING");
  NextToken();
  // DROP PACKAGE BODY clears only the body text and keeps the package and its header.
  const bool packageBody = kind == ObjKind::Package && Is("BODY");
  if (objType == oNone && Is("BODY")) NextToken();  // DROP PACKAGE BODY p
  const std::string n = TakeName();
  if (plainFunction && Objs && Objs->Functions.IndexOf(n) >= 0) {
    Objs->Functions.Delete(Objs->Functions.IndexOf(n));
    kind = 0;
    objType = oFunction;
  }
  if (packageBody) {
    if (auto* p = dynamic_cast<TPkgData*>(FindOf(Objs, ObjKind::Package, n))) p->BodySQL.clear();
  } else if (kind != 0 && !n.empty()) {
    // A table's constraints, indices and triggers are removed before the table itself.
    if (kind == ObjKind::Table) DropTableParts(n);  // its constraints, indices, triggers
    RemoveObject(kind, n);
  } else if (mapping && Objs != nullptr) {
    std::erase_if(Objs->Mappings, [&](const TObjs::TMapping& m) { return m.Name == n; });
  }
  while (Token != tkEOF && Token != tkTerminator) NextToken();
  TStatement* st = nullptr;
  // The drop is recorded even when nothing matching was found in the model.
  DoStatement(kStatement, n, st, "", aDrop, objType);
  EndStatement();
}

void TIbParser::ReadException(bool Replace) {
  NextToken();
  auto e = std::make_unique<TExcData>(Objs);
  e->Name = TakeName();
  if (Token == tkString) e->ExceptionMessage = StrValue;
  Expect(tkString);
  NextToken();
  DoLog("Exception: " + e->Name);
  TStatement* st = nullptr;
  DoStatement(kStatement, e->Name, st, "", aCreate, oException);
  // When replacing an existing exception, only its message is updated and the new object is
  // discarded. The model keeps its original object.
  if (Replace) {
    if (auto* old = dynamic_cast<TExcData*>(FindOf(Objs, ObjKind::Exception, e->Name))) {
      old->ExceptionMessage = e->ExceptionMessage;
      e.reset();
    }
  }
  if (e) {
    std::unique_ptr<TDbObj> o = std::move(e);
    AddParsedObject(o, true);
  }
  EndStatement();
}

void TIbParser::ReadGenerator(bool Replace) {
  (void)Replace;
  NextToken();
  auto g = std::make_unique<TGnrData>(Objs);
  g->Name = TakeName();
  ReadSequenceValues(*g);
  while (Token != tkEOF && Token != tkTerminator) NextToken();
  DoLog("Generator: " + g->Name);
  AddCreatedObject(std::move(g), oGenerator);
}

void TIbParser::ReadSequenceValues(TGnrData& G) {
  // A signed whole number as written, kept as text: sequences hold 64-bit values.
  auto number = [this](std::string& Into) {
    std::string sign;
    if (Token == tkMinus) {
      sign = "-";
      NextToken();
    }
    Expect(tkInteger);
    if (Token != tkInteger) return;
    std::string digits = StrValue;
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    Into = digits == "0" ? digits : sign + digits;
    NextToken();
  };
  // START WITH and RESTART WITH set the start, INCREMENT [BY] the step, in either order.
  while (Token != tkEOF && Token != tkTerminator) {
    if (Is("START") || Is("RESTART")) {
      NextToken();
      // START without WITH is not consumed further. The loop looks at the token after START on its
      // next pass.
      if (!Is("WITH")) continue;
      NextToken();
      number(G.StartValue);
    } else if (Is("INCREMENT")) {
      NextToken();
      if (Is("BY")) NextToken();
      number(G.IncrementBy);
    } else {
      // Unrecognized tokens are skipped one at a time, so other sequence clauses are ignored.
      NextToken();
    }
  }
}

void TIbParser::SplitFileNames(const std::string& Text, std::vector<std::string>& List) {
  List.clear();
  // A text that starts with a quote and contains a space is read as several quoted names. For
  // example, "a b" "c" gives [a b, c]. Empty quotes are skipped, and an unmatched quote ends the
  // list.
  if (!Text.empty() && Text[0] == '"' && Text.find(' ') != std::string::npos) {
    size_t i = 0;
    while (i < Text.size()) {
      const size_t open = Text.find('"', i);
      if (open == std::string::npos) break;
      const size_t close = Text.find('"', open + 1);
      if (close == std::string::npos) break;
      if (close > open + 1) List.push_back(Text.substr(open + 1, close - open - 1));
      i = close + 1;
    }
    return;
  }
  if (Text.empty()) return;
  // Otherwise the text is one name, with its quotes stripped when it is quoted at both ends. An
  // empty text leaves the list empty.
  if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"')
    List.push_back(Text.substr(1, Text.size() - 2));
  else
    List.push_back(Text);
}
