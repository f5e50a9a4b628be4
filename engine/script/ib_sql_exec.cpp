/*
 * Runs a parsed script's statements against a Firebird/InterBase connection. Execute walks the
 * statements in order and hands each to ExecuteByKind. The handlers (ExecDDL, ExecData,
 * ExecDescription, ExecConnect, ExecBlobFile and others) send their SQL through runQuery, which
 * opens a transaction when none is open, retries lock conflicts and commits unless told not to.
 * Catalog-only statements can share one commit: their indices gather in FShared until a statement
 * that does not share arrives, and if that commit fails each one is run again alone.
 * LoadScriptFromStrings turns script text into the statement list and takes the connection
 * settings the script declared.
 */
#include "engine/script/ib_sql_exec.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "engine/access/dbc_connection_ibx.h"
#include "engine/access/dbc_db_engine.h"
#include "engine/base/text.h"
#include "engine/model/descriptions.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser.h"
#include "engine/parse/parser.h"

namespace {

// Position of Needle in Text ignoring letter case, or npos.
size_t findNoCase(const std::string& Text, const std::string& Needle, size_t From = 0) {
  // The bound i + Needle.size() <= Text.size() keeps every compared window inside Text. Example:
  // Text "x CONNECT 'db'" with Needle "CONNECT '" returns 2.
  for (size_t i = From; i + Needle.size() <= Text.size(); ++i)
    if (orbelo_text::StartsWithNoCase(std::string_view(Text).substr(i), Needle)) return i;
  return std::string::npos;
}

// Reads a value up to its closing single quote (a doubled quote stands for one quote);
// Pos is left after the closing quote.
std::string readQuoted(const std::string& Text, size_t& Pos) {
  // Example: Text "it''s' x" with Pos 0 returns "it's" and leaves Pos at 6, just past the closing
  // quote. Without a closing quote the rest of Text is returned and Pos ends at Text.size().
  std::string value;
  while (Pos < Text.size()) {
    if (Text[Pos] == '\'') {
      if (Pos + 1 < Text.size() && Text[Pos + 1] == '\'') {
        value += '\'';
        Pos += 2;
        continue;
      }
      ++Pos;
      return value;
    }
    value += Text[Pos++];
  }
  return value;
}

// The last word before Pos (letters only), upper-cased.
std::string keywordBefore(const std::string& Text, size_t From, size_t Pos) {
  // Steps back over non-letters from Pos, then collects the letters before them. Example: with Pos
  // at the quote in " USER 'bob'", the result is "USER". It is empty when no letter lies between
  // From and Pos.
  size_t e = Pos;
  while (e > From && !std::isalpha(static_cast<unsigned char>(Text[e - 1]))) --e;
  size_t b = e;
  while (b > From && std::isalpha(static_cast<unsigned char>(Text[b - 1]))) --b;
  return orbelo_text::UpperAscii(Text.substr(b, e - b));
}

// Reads a hexadecimal digit string into Value and returns false at the first character that is not
// a hex digit. An empty Text gives true with Value 0. Example: "0000001A" gives 26.
bool hexValue(const std::string& Text, std::uint32_t& Value) {
  Value = 0;
  for (char c : Text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    Value = Value * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

}  // namespace

TIBSQLExec::TIBSQLExec() { DatabaseType = dbInterBase; }

// Query is cleared before the owned query is released, so Query never points at a freed object.
TIBSQLExec::~TIBSQLExec() {
  Query = nullptr;
  FOwnQuery.reset();
}

// Errors from the rollback are swallowed so that the error already being reported stays the one
// the caller sees.
void TIBSQLExec::rollbackQuietly() {
  try {
    if (DBCConnection && DBCConnection->InTransaction()) DBCConnection->Rollback();
  } catch (const std::exception&) {
  }
}

// Reuses any Query already set. Otherwise it creates one, and FOwnQuery owns it.
void TIBSQLExec::ensureQuery() {
  if (Query) return;
  FOwnQuery = DBCConnection->CreateQuery(this);
  Query = FOwnQuery.get();
}

// The stream state is cleared as well, so a later open starts without leftover fail flags.
void TIBSQLExec::closeBlobFile() {
  if (FBlobOpen) FBlobFile.close();
  FBlobFile.clear();
  FBlobOpen = false;
}

bool TIBSQLExec::Execute() {
  ErrorCount = 0;
  CurrentStatement = nullptr;
  // An empty script counts as a success.
  if (Statements.empty()) {
    DoLogNextLine("Update script is empty.");
    return true;
  }
  if (!DBCConnection) {
    DoErrorMessage(std::string(ClassName()) + "(" + Name + "): Connection property not assigned.");
    return false;
  }
  // Lets the connection be closed again at the end when it was closed before the run, for example
  // when the script itself connected.
  const bool wasConnected = DBCConnection->GetConnected();
  // Each run creates its own query, and that query replaces any query left from before.
  FOwnQuery = DBCConnection->CreateQuery(this);
  Query = FOwnQuery.get();
  if (!Query) {
    DoErrorMessage(std::string(ClassName()) + "(" + Name + "): Connection cannot run statements.");
    return false;
  }

  const int last = Count() - 1;
  DoLogNextLine("Updating target database...");
  DoProgressUpdate(0, last);
  bool ok = true;
  bool previousOk = true;  // outcome of the last statement that was not a comment
  FShared.clear();
  FElsewhere.clear();
  // The statements waiting for their shared commit get it before anything else runs.
  const auto commitWaiting = [&] {
    if (FShared.empty()) return;
    const int lastShared = FShared.back();
    commitShared();
    if (!Items(lastShared)->ErrorText.empty()) {
      ok = false;
      previousOk = false;
    }
  };
  for (int i = 0; i < Count(); ++i) {
    // Checked at the top of the loop, so the failed statement's progress and after-execute events
    // still run before the break.
    if (!ok && BreakOnError) {
      DoLogNextLine("< Break on Error! >");
      break;
    }
    TStatement* s = Items(i);
    // Comments do not flush the group, so a comment between two grants keeps them in one commit.
    // Example: if statements 3 and 4 share and 5 is a CREATE TABLE, the commit for 3 and 4 happens
    // before 5 runs.
    if (s->StmtKind != skComment && !sharesCommit(i)) commitWaiting();
    DoBeforeStatementExecute(i);
    // An entry means the statement was already run together with the one before it. An empty text
    // means it succeeded; otherwise the text is its error.
    if (const auto e = FElsewhere.find(i); e != FElsewhere.end()) {
      CurrentStatement = s;
      DoLogNextLine("< Ran beside the statement before >: " + s->DisplayText());
      const bool done = e->second.empty();
      if (!done) DoErrorMessage(e->second);
      ok = done && ok;
      previousOk = done;
    } else if (s->Executed) {
      DoLogNextLine("< Skipping statement >: " + s->DisplayText());
      previousOk = true;
    } else if (s->RequiresPrevious && !previousOk) {
      CurrentStatement = s;
      DoLogNextLine("< Skipping statement, the previous one failed >: " + s->DisplayText());
      DoErrorMessage("Not executed because the previous statement failed: " + s->DisplayText());
      ok = false;
      previousOk = false;
    } else {
      // FShareThis is set only while ExecuteByKind runs, so runQuery leaves the commit pending.
      // The index is queued only when the statement succeeded.
      FShareThis = sharesCommit(i);
      const bool done = ExecuteByKind(s);
      if (FShareThis && done) FShared.push_back(i);
      FShareThis = false;
      ok = done && ok;
      if (s->StmtKind != skComment) previousOk = done;
    }
    DoProgressUpdate(i, last);
    DoAfterStatementExecute(i);
    if (OnProcessMessages) OnProcessMessages();
  }
  // Flushes a group still waiting, including after a break on error.
  commitWaiting();
  FElsewhere.clear();

  closeBlobFile();
  try {
    // This final commit also covers the data statements that ExecData left uncommitted.
    if (DBCConnection->InTransaction()) DBCConnection->Commit();
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    rollbackQuietly();
    ok = false;
  }
  Query = nullptr;
  FOwnQuery.reset();
  // Closes only a connection that was not open when Execute began.
  if (!wasConnected) DBCConnection->SetConnected(false);
  CurrentStatement = nullptr;

  // Any error reported during the run makes the result false, even when ok is still true.
  if (ErrorCount > 0) {
    DoLogNextLine("< Script executed: " + std::to_string(ErrorCount) + " errors... >");
    return false;
  }
  DoLogNextLine("< Script executed succesfully! >");
  return ok;
}

// Copies every option group to the connection before it connects.
void TIBSQLExec::copyOptionsToConnection() {
  TDBCCustomConnection& c = *DBCConnection;
  c.ConnectionOptions().Assign(ConnectionOptions);
  c.EngineOptions().Assign(IBServerOptions);
  c.MSSQLOptions().Assign(MSSQLOptions);
  c.MySQLOptions().Assign(MySQLOptions);
  c.SybaseOptions().Assign(SybaseOptions);
  // The Firebird binding reads name, login and character set back from its database
  // component when it connects, so they are handed to the component as well.
  if (auto* ibx = dynamic_cast<TDBCConnectionIBX*>(&c); ibx && ibx->Database()) {
    FbDatabase& db = *ibx->Database();
    // An empty value leaves the database component's current setting untouched.
    if (!ConnectionOptions.DatabaseName.empty())
      db.setDatabaseName(ConnectionOptions.DatabaseName);
    if (!ConnectionOptions.UserName.empty())
      db.params().setValue("USER_NAME", ConnectionOptions.UserName);
    if (!ConnectionOptions.Password.empty())
      db.params().setValue("PASSWORD", ConnectionOptions.Password);
    if (!ConnectionOptions.RoleName.empty())
      db.params().setValue("SQL_ROLE_NAME", ConnectionOptions.RoleName);
    if (!IBServerOptions.GetTextCharSet().empty())
      db.params().setValue("LC_CTYPE", IBServerOptions.GetTextCharSet());
    // A dialect outside 1..3, such as 0, leaves the component's dialect as it was.
    if (IBServerOptions.SQLDialect >= 1 && IBServerOptions.SQLDialect <= 3)
      db.setSqlDialect(IBServerOptions.SQLDialect);
  }
}

void TIBSQLExec::Connect() {
  if (!DBCConnection) {
    DoErrorMessage(std::string(ClassName()) + "(" + Name + "): Connection property not assigned.");
    return;
  }
  // Disconnects first so that the copied options take effect on the new attachment.
  if (DBCConnection->GetConnected()) DBCConnection->SetConnected(false);
  copyOptionsToConnection();
  DBCConnection->SetConnected(true);
  DoLogNextLine("Connect: \"" + ConnectionOptions.DatabaseName + "\"");
}

void TIBSQLExec::Disconnect() {
  if (!DBCConnection) return;
  DoLogNextLine("Disconnect: \"" + ConnectionOptions.DatabaseName + "\"");
  DBCConnection->SetConnected(false);
}

void TIBSQLExec::ParseConnect(const std::string& Text) {
  // Clears all four values so that none carries over from an earlier CONNECT the text does not
  // repeat.
  ConnectionOptions.DatabaseName.clear();
  ConnectionOptions.UserName.clear();
  ConnectionOptions.Password.clear();
  ConnectionOptions.RoleName.clear();
  std::string t = Text;
  // Removes the 9 characters "CONNECT '", so the text starts at the database name. Example:
  // "CONNECT 'db.fdb' USER 'SYSDBA'" becomes "db.fdb' USER 'SYSDBA'". Without the prefix, the name
  // is read from the start of the text up to the first quote.
  if (size_t p = findNoCase(t, "CONNECT '"); p != std::string::npos) t.erase(p, 9);
  size_t pos = 0;
  ConnectionOptions.DatabaseName = readQuoted(t, pos);
  // The values after the database name go by their keyword; a value without a known keyword
  // takes the next free place in the order user, password, role.
  std::string* order[] = {&ConnectionOptions.UserName, &ConnectionOptions.Password,
                          &ConnectionOptions.RoleName};
  bool filled[3] = {false, false, false};
  while (pos < t.size()) {
    size_t open = t.find('\'', pos);
    if (open == std::string::npos) break;
    const std::string key = keywordBefore(t, pos, open);
    size_t p = open + 1;
    std::string value = readQuoted(t, p);
    // Example: in "CONNECT 'db' USER 'u' PASSWORD 'p'", the user goes to slot 0 and the password
    // to slot 1. In "CONNECT 'db' 'u' 'p'", the values without keywords fill user, then password.
    int slot = key == "USER" ? 0 : key == "PASSWORD" ? 1 : key == "ROLE" ? 2 : -1;
    // An unknown keyword, or a keyword whose slot is already filled, takes the first free slot.
    // With all three filled, the value is dropped.
    if (slot < 0 || filled[slot]) {
      slot = -1;
      for (int k = 0; k < 3; ++k)
        if (!filled[k]) {
          slot = k;
          break;
        }
    }
    if (slot >= 0) {
      *order[slot] = value;
      filled[slot] = true;
    }
    // Moving past the value makes the next keywordBefore look only at the text between two values.
    pos = p;
  }
}

// Errors from disconnecting, parsing or connecting are reported, and the statement counts as
// failed.
bool TIBSQLExec::ExecConnect(TStatement* S) {
  try {
    if (!DBCConnection) throw std::runtime_error("Connection property not assigned.");
    if (DBCConnection->GetConnected()) DBCConnection->SetConnected(false);
    ParseConnect(S->Text());
    copyOptionsToConnection();
    DBCConnection->SetConnected(true);
    DoLogNextLine("Connect: \"" + ConnectionOptions.DatabaseName + "\"");
    std::string line = "Dialect: " + std::to_string(IBServerOptions.SQLDialect) + ".";
    if (!IBServerOptions.GetDBCharSet().empty())
      line += " DBCharSet: " + IBServerOptions.GetDBCharSet() + ".";
    DoLogNextLine(line);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    return false;
  }
  return true;
}

// Reconnects with the executor's current options, for example a character set changed by SET
// NAMES.
bool TIBSQLExec::ExecReconnect(TStatement*) {
  DoLogNextLine("ReConnect...");
  try {
    if (!DBCConnection) throw std::runtime_error("Connection property not assigned.");
    DBCConnection->SetConnected(false);
    copyOptionsToConnection();
    DBCConnection->SetConnected(true);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    return false;
  }
  return true;
}

// The connection is closed and given the current options before the database is created, then it
// connects to the new database.
bool TIBSQLExec::ExecCreateDatabase(TStatement*) {
  try {
    if (!DBCConnection) throw std::runtime_error("Connection property not assigned.");
    DBCConnection->SetConnected(false);
    copyOptionsToConnection();
    if (!DBCConnection->CreateDatabase()) throw std::runtime_error("Cann't create database.");
    DBCConnection->SetConnected(true);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    return false;
  }
  return true;
}

// Opens the file whose byte ranges later data statements read through fillBlobParams. The file
// stays open until the next blob file statement or the end of Execute.
bool TIBSQLExec::ExecBlobFile(TStatement* S) {
  namespace fs = std::filesystem;
  closeBlobFile();
  std::string file = S->ObjName;
  if (fs::path(file).parent_path().empty() && file.find('\\') == std::string::npos) {
    if (ScriptFileName.empty()) {
      DoErrorMessage("ScriptFileName not specified (for BlobFile).");
      return false;
    }
    std::string folder = ScriptFileName;
    size_t cut = folder.find_last_of("/\\");
    // A script name without a separator gives an empty folder, so the bare name is kept.
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    file = folder + file;
  }
  BlobFileName = file;
  std::error_code ec;
  if (!fs::exists(BlobFileName, ec)) {
    DoErrorMessage("BlobFile not found: " + BlobFileName);
    return false;
  }
  FBlobFile.open(BlobFileName, std::ios::binary);
  if (!FBlobFile) {
    DoErrorMessage("Cannot open BlobFile: " + BlobFileName);
    FBlobFile.clear();
    return false;
  }
  FBlobOpen = true;
  return true;
}

// A case-sensitive substring match on the server's message text; runQuery retries a statement only
// for these messages.
bool IsLockConflictText(const std::string& Text) {
  for (const char* word : {"deadlock", "lock conflict", "lock time-out", "update conflicts"})
    if (Text.find(word) != std::string::npos) return true;
  return false;
}

// Decides whether a statement may share a commit. Descriptions qualify, and so do single-line
// grants. A single-line ALTER TABLE on a column qualifies when it drops a default, ends in
// POSITION n, or sets a default. A statement with any of the flags below never qualifies.
bool IsCatalogOnly(const TStatement& S) {
  if (S.RequiresPrevious || S.NotDone || S.ChangesRows || S.StartsRebuild || S.ChangesLayout ||
      S.CatalogUpdate || S.Switch != TStatement::TSwitch::None)
    return false;
  if (S.StmtKind == skDescription) return true;
  if (S.StmtKind != skStatement || S.Lines.size() != 1) return false;
  if (S.ObjType == otGrant) return true;
  if (S.ObjType != otColumn || S.Action != saAlter) return false;
  // The texts the comparer writes for a column's place and default; SET NOT NULL, a type or a
  // name change check rows or dependants at commit and keep their own.
  const std::string_view t = S.Lines.front();
  if (!orbelo_text::StartsWithNoCase(t, "ALTER TABLE ")) return false;
  const auto endsWith = [&t](std::string_view End) {
    return t.size() >= End.size() &&
           orbelo_text::StartsWithNoCase(t.substr(t.size() - End.size()), End);
  };
  if (endsWith(" DROP DEFAULT")) return true;
  // Counts the trailing digits. Example: "ALTER TABLE T ALTER C POSITION 12" gives 2, and the text
  // ends in " POSITION 12". A text ending in ")" gives 0 and falls through to the default test.
  size_t digits = 0;
  while (digits < t.size() && t[t.size() - 1 - digits] >= '0' && t[t.size() - 1 - digits] <= '9')
    ++digits;
  if (digits > 0 && endsWith(std::string(" POSITION ") + std::string(t.substr(t.size() - digits))))
    return true;
  // Unlike the earlier tests, this search is case-sensitive.
  return t.find(" SET DEFAULT ") != std::string_view::npos;
}

bool TIBSQLExec::sharesCommit(int Index) const {
  // Never shares during a replay, so replayed statements each commit alone.
  if (!ShareCatalogCommits || FReplaying || Index < 0 || Index >= Count()) return false;
  const TStatement& s = *Items(Index);
  return !s.Executed && IsCatalogOnly(s);
}

// A successful commit empties the group. On failure, the rollback discards the group's work, and
// each statement is then run again by itself.
void TIBSQLExec::commitShared() {
  if (FShared.empty()) return;
  try {
    if (DBCConnection->InTransaction()) DBCConnection->Commit();
    FShared.clear();
  } catch (const std::exception&) {
    rollbackQuietly();
    runSharedAgain();
  }
}

void TIBSQLExec::runSharedAgain() {
  // The FReplaying guard stops a nested replay when a replayed statement fails inside runQuery.
  if (FShared.empty() || FReplaying) return;
  // Moving the indices out and clearing FShared lets a nested call see an empty group.
  const std::vector<int> again = std::move(FShared);
  FShared.clear();
  // CurrentStatement and FShareThis belong to the statement being handled when the replay began,
  // so they are saved and restored. With FShareThis false, runQuery commits each replayed
  // statement.
  TStatement* const current = CurrentStatement;
  FReplaying = true;
  const bool share = FShareThis;
  FShareThis = false;
  for (int i : again) {
    TStatement* s = Items(i);
    s->ErrorText.clear();
    DoLogNextLine("< Exec again, alone >: " + s->DisplayText());
    ExecuteByKind(s);
  }
  FShareThis = share;
  FReplaying = false;
  CurrentStatement = current;
}

// Body fills and runs the query. When Body returns false, nothing is committed and nothing is
// rolled back. An exception rolls the transaction back, and the whole group waiting for the shared
// commit then runs again alone.
bool TIBSQLExec::runQuery(bool ParamCheck, bool Commit, const std::function<bool()>& Body) {
  bool ok = true;
  const auto began = std::chrono::steady_clock::now();
  // A statement sharing the commit of the ones after it leaves its transaction open.
  if (FShareThis) Commit = false;
  for (;;) {
    try {
      if (!DBCConnection->InTransaction()) DBCConnection->StartTransaction();
      Query->SetParamCheck(ParamCheck);
      Query->ClearParams();
      Query->SQL()->Clear();
      ok = Body();
      if (ok && Commit && DBCConnection->InTransaction()) DBCConnection->Commit();
    } catch (const std::exception& e) {
      Query->SQL()->Clear();
      rollbackQuietly();
      // The rollback took the statements waiting for a shared commit with it.
      runSharedAgain();
      // The holder may commit or roll back meanwhile: a new transaction sees what it left.
      if (LockRetrySeconds > 0 && IsLockConflictText(e.what()) &&
          std::chrono::steady_clock::now() - began < std::chrono::seconds(LockRetrySeconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      DoErrorMessage(e.what());
      ok = false;
    }
    break;
  }
  // Leaves the query empty with parameter checking on, whatever happened.
  Query->SQL()->Clear();
  Query->SetParamCheck(true);
  return ok;
}

bool TIBSQLExec::ExecDDL(TStatement* S) {
  if (!DBCConnection || !DBCConnection->GetConnected()) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  ensureQuery();
  DoLogNextLine("< Exec SQL >: " + S->DisplayText());
  // Bodies hold ":name" references that must reach the server unchanged.
  return runQuery(false, true, [&] {
    for (const auto& line : S->Lines) Query->SQL()->Add(line);
    Query->ExecSQL();
    Query->SQL()->Clear();
    return true;
  });
}

// No SQL runs here; the new set reaches the server at the next connect through
// copyOptionsToConnection.
bool TIBSQLExec::ExecSetNames(TStatement* S) {
  // The executor's set is the one its connection attaches with from now on.
  IBServerOptions.SetDBCharSet(S->ObjName);
  IBServerOptions.SetTextCharSet({});
  return true;
}

bool TIBSQLExec::ExecDescription(TStatement* S) {
  DoLogNextLine("<Update Description>");
  if (!DBCConnection || !DBCConnection->GetConnected()) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  ensureQuery();
  struct Target {
    const char* table;
    const char* key;      // first condition column, empty: no condition
    const char* keyParam;
    const char* field;    // second condition column, empty: none
  };
  // A null table means the object type has no catalog row to update.
  Target t{nullptr, "", "", ""};
  switch (S->ObjType) {
    case otTable:
    case otView: t = {"rdb$relations", "Rdb$relation_name", "TBLNAME", ""}; break;
    case otProcedure: t = {"rdb$procedures", "Rdb$procedure_name", "OBJNAME", ""}; break;
    case otTrigger: t = {"rdb$triggers", "Rdb$trigger_name", "OBJNAME", ""}; break;
    case otExtFunction:
    case otFunction: t = {"rdb$functions", "Rdb$function_name", "OBJNAME", ""}; break;
    case otFuncParam:
      t = {"rdb$function_arguments", "Rdb$function_name", "OBJNAME", "Rdb$argument_name"};
      break;
    case otException: t = {"rdb$exceptions", "Rdb$exception_name", "OBJNAME", ""}; break;
    case otIndex: t = {"rdb$indices", "Rdb$index_name", "OBJNAME", ""}; break;
    case otDomain: t = {"rdb$fields", "Rdb$field_name", "OBJNAME", ""}; break;
    case otGenerator: t = {"Rdb$Generators", "Rdb$Generator_name", "OBJNAME", ""}; break;
    case otColumn: t = {"rdb$relation_fields", "Rdb$relation_name", "TBLNAME", "Rdb$field_name"}; break;
    case otProcParam:
      t = {"rdb$procedure_parameters", "Rdb$procedure_name", "OBJNAME", "Rdb$parameter_name"};
      break;
    case otDatabase: t = {"rdb$database", "", "", ""}; break;
    case otRole: t = {"rdb$Roles", "Rdb$Role_name", "OBJNAME", ""}; break;
    case otPackage: t = {"rdb$packages", "rdb$package_name", "OBJNAME", ""}; break;
    default: break;
  }
  // Collations and character sets are described only where COMMENT ON exists.
  const bool commentOn = DBCConnection->EngineOptions().DatabaseOptions.Ods12OrLater();
  // Collations have no row in the list above, so they are accepted only where COMMENT ON exists.
  if (!t.table && !(commentOn && S->ObjType == otCollation)) {
    DoErrorMessage("Description of this object type cannot be stored: " + S->DisplayText());
    return false;
  }
  // Columns and parameters are found by their parent's name plus their own. Example: column PRICE
  // of ITEMS gives where Rdb$relation_name = ITEMS and Rdb$field_name = PRICE.
  const bool child =
      S->ObjType == otColumn || S->ObjType == otProcParam || S->ObjType == otFuncParam;
  // Firebird 3 (ODS 12) refuses updates of its system tables: there the description is
  // stored with COMMENT ON, the text as a quoted literal.
  if (commentOn) return execCommentOn(S);
  return runQuery(true, true, [&] {
    Query->SQL()->Add(std::string("update ") + t.table);
    Query->SQL()->Add("set rdb$description = :DESCRIPTION");
    if (*t.key) Query->SQL()->Add(std::string("where ") + t.key + " = :" + t.keyParam);
    if (*t.field) Query->SQL()->Add(std::string("and ") + t.field + " = :FLDNAME");
    // An empty description is stored as NULL.
    if (S->Description.empty())
      Query->ParamByName("DESCRIPTION").setNull();
    else
      Query->ParamByName("DESCRIPTION").setBlob(S->Description);
    if (*t.key) Query->ParamByName(t.keyParam).setString(child ? S->ParentName : S->ObjName);
    if (*t.field) Query->ParamByName("FLDNAME").setString(S->ObjName);
    Query->ExecSQL();
    return true;
  });
}

bool TIBSQLExec::execCommentOn(TStatement* S) {
  // In dialect 3 every name is double-quoted; in dialect 1 it goes out as it is.
  const bool dialect3 = DBCConnection->EngineOptions().SQLDialect == 3;
  auto ident = [dialect3](const std::string& Name) {
    return dialect3 ? orbelo_text::QuoteAlways(Name) : Name;
  };
  std::string target;
  switch (S->ObjType) {
    case otTable: target = "TABLE " + ident(S->ObjName); break;
    case otView: target = "VIEW " + ident(S->ObjName); break;
    case otProcedure: target = "PROCEDURE " + ident(S->ObjName); break;
    case otTrigger: target = "TRIGGER " + ident(S->ObjName); break;
    case otExtFunction: target = "EXTERNAL FUNCTION " + ident(S->ObjName); break;
    case otFunction: target = "FUNCTION " + ident(S->ObjName); break;
    case otException: target = "EXCEPTION " + ident(S->ObjName); break;
    case otIndex: target = "INDEX " + ident(S->ObjName); break;
    case otDomain: target = "DOMAIN " + ident(S->ObjName); break;
    case otGenerator: target = "GENERATOR " + ident(S->ObjName); break;
    case otColumn: target = "COLUMN " + ident(S->ParentName) + "." + ident(S->ObjName); break;
    case otProcParam:
      target = "PARAMETER " + ident(S->ParentName) + "." + ident(S->ObjName);
      break;
    case otFuncParam:
      target = "FUNCTION PARAMETER " + ident(S->ParentName) + "." + ident(S->ObjName);
      break;
    case otDatabase: target = "DATABASE"; break;
    case otRole: target = "ROLE " + ident(S->ObjName); break;
    case otPackage: target = "PACKAGE " + ident(S->ObjName); break;
    case otCollation:
      // A character set is filed with the collations: the statement's text tells them apart.
      target = (S->Text().rfind("COMMENT ON CHARACTER SET ", 0) == 0 ? "CHARACTER SET "
                                                                     : "COLLATION ") +
               ident(S->ObjName);
      break;
    default: break;
  }
  // An empty description writes IS NULL, which removes the comment.
  std::string literal = "NULL";
  if (!S->Description.empty())
    literal = DescriptionLiteral(S->Description, DBCConnection->EngineOptions().GetTextCharSet());
  return runQuery(false, true, [&] {
    Query->SQL()->Add("COMMENT ON " + target + " IS " + literal);
    Query->ExecSQL();
    return true;
  });
}

// Each parameter name is H, 8 hex digits of offset, "_", then 8 hex digits of length: 18
// characters. Example: "H0000001A_00000010" reads 16 bytes starting at byte 26 of the blob file. A
// badly formed name is reported and skipped, and the result stays true.
bool TIBSQLExec::fillBlobParams() {
  if (!FBlobOpen) {
    DoErrorMessage("BlobFileName not specified for Params fill.");
    return false;
  }
  for (int i = 0; i < Query->ParamCount(); ++i) {
    FbParam& p = Query->Param(i);
    const std::string& n = p.name();
    if (n.size() != 18 || (n[0] != 'H' && n[0] != 'h') || n[9] != '_') {
      DoErrorMessage("Unknown Params-format for Boob-address.");
      continue;
    }
    std::uint32_t offset = 0, length = 0;
    if (!hexValue(n.substr(1, 8), offset) || !hexValue(n.substr(10, 8), length)) {
      DoErrorMessage("Invalid HEX-value in Blob-address.");
      continue;
    }
    // A zero length leaves the parameter as it is.
    if (length == 0) continue;
    std::string bytes(length, '\0');
    // A read that reached the end of the file sets fail flags, which would block the seek.
    FBlobFile.clear();
    FBlobFile.seekg(offset);
    FBlobFile.read(bytes.data(), length);
    // A read cut short at the end of the file keeps only the bytes actually read.
    bytes.resize(static_cast<size_t>(FBlobFile.gcount()));
    p.setBlob(bytes);
  }
  return true;
}

bool TIBSQLExec::ExecData(TStatement* S) {
  if (!DBCConnection || !DBCConnection->GetConnected()) {
    DoErrorMessage("Disconnected from database...");
    return false;
  }
  ensureQuery();
  // Data statements stay in the open transaction; Execute commits at its end.
  return runQuery(true, false, [&] {
    for (const auto& line : S->Lines) Query->SQL()->Add(line);
    if (Query->ParamCount() > 0 && !fillBlobParams()) return false;
    Query->ExecSQL();
    return true;
  });
}

// Runs one statement outside Execute, and only for the kinds listed. It uses Query when one
// exists, otherwise a temporary query freed on return. Success commits the statement and marks it
// Executed, so a later Execute skips it. Failure records ErrorText and rolls back. Either way, a
// new transaction is started when the connection is open.
void TIBSQLExec::ExecuteStatement(TStatement* S) {
  if (!S) return;
  switch (S->StmtKind) {
    case skStatement: case skProcedure: case skTrigger: case skDescription:
    case skInsert: case skUpdate: case skDelete:
      break;
    default:
      return;
  }
  if (!DBCConnection) {
    DoErrorMessage(std::string(ClassName()) + "(" + Name + "): Connection property not assigned.");
    return;
  }
  CurrentStatement = S;
  std::unique_ptr<TDBCQuery> own;
  TDBCQuery* q = Query;
  if (!q) {
    own = DBCConnection->CreateQuery(this);
    q = own.get();
  }
  try {
    q->Close();
    q->SetParamCheck(false);
    q->SQL()->Clear();
    for (const auto& line : S->Lines) q->SQL()->Add(line);
    DoLogNextLine("< Exec SQL >: " + S->DisplayText());
    q->ExecSQL();
    q->SetParamCheck(true);
    q->Close();
    S->Executed = true;
    if (DBCConnection->InTransaction()) DBCConnection->Commit();
  } catch (const std::exception& e) {
    S->ErrorText = e.what();
    DoErrorMessage(e.what());
    q->Close();
    q->SQL()->Clear();
    q->SetParamCheck(true);
    rollbackQuietly();
  }
  try {
    if (DBCConnection->GetConnected() && !DBCConnection->InTransaction())
      DBCConnection->StartTransaction();
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
  }
  CurrentStatement = nullptr;
}

void TIBSQLExec::LoadScriptFromStrings(const std::vector<std::string>& Lines) {
  // Drops the statements and messages of any earlier load.
  TCustomSQLExec::Clear();
  CurrentStatement = nullptr;
  MsgManager.Clear();
  // The objects read are thrown away: only the statements the parser reports are kept.
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbParser parser(&objs);
  parser.ServerOptions.SQLServerVersion = IBServerOptions.SQLServerVersion;
  // The parser starts in dialect 1; a SET SQL DIALECT in the script changes it, and the final
  // value is copied back below.
  parser.ServerOptions.SQLDialect = 1;
  parser.ScriptName = ScriptFileName;
  parser.OnErrorMessage = [this](void*, const std::string& Text) { DoErrorMessage(Text); };
  parser.OnLogNextLine = [this](void*, const std::string& Text) { DoLogNextLine(Text); };
  parser.OnProgressUpdate = OnProgressUpdate;
  parser.OnStatement = [this](TCustomParser*, const std::string& Text, TStatement*& Statement,
                              const std::string& ParentName, std::uint8_t Action,
                              std::uint8_t ObjType, const std::string& ObjName,
                              std::uint8_t StmtKind) {
    // Every statement the parser reports becomes an entry of this executor's statement list.
    Statement = AddStatement(Text, StmtKind, "", ParentName, Action, ObjType, ObjName);
  };
  DoLogNextLine("Loading script...");
  parser.Parse(Lines, &objs);
  // Takes over the connection, dialect, character set and database options the script declared.
  ConnectionOptions.Assign(parser.ConnectionOptions);
  IBServerOptions.SQLDialect = parser.ServerOptions.SQLDialect;
  IBServerOptions.SetDBCharSet(parser.ServerOptions.GetDBCharSet());
  IBServerOptions.DatabaseOptions.Assign(parser.ServerOptions.DatabaseOptions);
  MsgManager.AppendFrom(&parser.Messages);
  DoLogNextLine("Script loaded.");
}

// Returns a plain parser over Objs. LoadScriptFromStrings does not use it and builds its own
// TIbParser.
TCustomSQLParser* TIBSQLExec::CreateParser(TObjs* Objs) { return new TCustomSQLParser(Objs); }
