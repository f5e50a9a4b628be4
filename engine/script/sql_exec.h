// Statements and the statement list of the executor, and the script text written from them.
//
// Objects and the comparer never write SQL into a file: they add statements, one at a time and
// in running order, through AddStatement and its helpers. Adding and writing statements cannot
// fail; a statement refused by OnStatementAdd is simply not listed (callers receive nullptr).
// Statement texts use CR LF between lines.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/model/db_options.h"
#include "engine/model/msg.h"
#include "engine/model/types.h"

class TDbObj;
class TObjs;
class TCustomSQLExec;
class TCustomSQLParser;
class TDBCQuery;
class TDBCCustomConnection;
struct TUpgradeChange;

// Statement kinds (TStatement::StmtKind).
enum TStmtKind : std::uint8_t {
  skConnect = 0,       // connect statement
  skReConnect = 1,     // "RECONNECT"
  skCreateDb = 2,      // create database (script reader)
  skSet = 3,           // "SET AUTODDL ON"
  skBlobFile = 4,      // reference to a blob data file
  skCommit = 5,        // commit
  skStatement = 6,     // DDL or plain SQL
  skComment = 7,       // comment
  skProcedure = 8,     // procedure DDL: the body needs another terminator
  skTrigger = 9,       // trigger DDL: the same
  skSetNames = 10,     // "SET NAMES" of the header
  skCharSet = 11,      // "SET NAMES" after a character-set change
  skSqlDialect = 12,   // "SET SQL DIALECT 3"
  skDescription = 13,  // description
  skSelect = 14,
  skInsert = 15,
  skUpdate = 16,
  skDelete = 17,
  skPackage = 18
};

// What a statement does to its object (TStatement::Action).
enum TStmtAction : std::uint8_t {
  saNone = 0,
  saCreate = 1,
  saAlter = 2,
  saDrop = 3,
  saEmptyBody = 4,
  saRestoreBody = 5,
  saCreateEmpty = 6,
  saEmptyBeforeDrop = 7,
  saNoLog = 8,  // CONNECT, CREATE DATABASE and SET read from a script
  saCommit = 9,
  saComment = 10,
  saDescription = 11,
  saInsert = 12,
  saUpdate = 13,
  saDelete = 14
};

// Kind of the object a statement concerns (TStatement::ObjType).
enum TStmtObjType : std::uint8_t {
  otNone = 0,
  otTable = 1,
  otProcedure = 2,
  otTrigger = 3,
  otExtFunction = 4,
  otException = 5,
  otIndex = 6,
  otDomain = 7,
  otView = 8,
  otGenerator = 9,
  otColumn = 10,
  otProcParam = 11,
  otDatabase = 12,
  otConstraint = 13,  // constraint of unknown type, dropped by name in a read script
  otPrimaryKey = 14,
  otForeignKey = 15,
  otUnique = 16,
  otCheck = 17,
  otConstraint5 = 19,
  otRole = 20,
  otGrant = 21,
  otRule = 22,
  otDefault = 23,
  otPackage = 24,
  otCollation = 25,
  otFunction = 26,   // stored function (procedure-like statements)
  otFuncParam = 27,  // its parameter (descriptions)
  otCharSet = 28,    // a character set's default collation
  otFilter = 29      // a BLOB filter
};

// The log word of an action (": create", ...); empty for actions without one.
std::string ActionLogWord(std::uint8_t Action);

// Text written after a statement when the caller gives none: ";" CR LF for InterBase/Firebird,
// CR LF "go" CR LF for Sybase, CR LF "GO" CR LF for MSSQL, ";" CR LF for the rest.
std::string ProductTerminator(TDatabaseType DatabaseType);

// "CONNECT 'db'" followed by " USER 'u'", " PASSWORD 'p'", " ROLE 'r'" for the values that are
// set (single quotes, inner quotes doubled); empty when there is no database name.
std::string ConnectStatementText(const TConnectionOptions& Options);

// Text with the quoted value after its PASSWORD keyword replaced by '*****'; nothing else of
// the text changes (a password that also occurs in a path or name leaves that alone).
std::string MaskConnectPassword(const std::string& Text);

// Splits Text at CR LF, LF or CR outside quotes (a break inside a string literal is data and
// stays in its line); a trailing break adds no empty line; "" gives no lines.
std::vector<std::string> SplitStatementLines(const std::string& Text);

// One statement of the script; owned by its executor's list.
class TStatement {
 public:
  explicit TStatement(TCustomSQLExec* Executor) : Executor(Executor) {}
  virtual ~TStatement() = default;

  TCustomSQLExec* Executor;        // the executor that created it
  std::vector<std::string> Lines;  // the statement text, one item per line
  std::uint8_t StmtKind = 0;
  std::int32_t StartLine = 0;  // first line in the last script written with line recording
  std::int32_t LineCount = 0;  // number of lines when added
  bool Executed = false;       // run on its own: left out of the script and skipped by Execute
  std::uint8_t ObjType = 0;
  std::uint8_t Action = 0;
  std::string ObjName;
  std::string ParentName;   // owning table (columns) or procedure (parameters)
  std::string Description;  // what a description statement stores
  std::string ErrorText;    // message of the last error raised while running it
  std::string Terminator;   // written after the statement in the script
  // Run only when the statement before it (comments aside) ran and succeeded; otherwise Execute
  // skips it and counts an error. Chains steps that must not follow a failed one (a column is
  // dropped only after its data was copied). The script text is unaffected.
  bool RequiresPrevious = false;
  // A comment naming a change the engine cannot carry out: it runs nothing, but the target
  // still differs from the master.
  bool NotDone = false;
  // What the statement does to a trigger's active state, apart from its body: a run that stops
  // half-way switches back on what it switched off.
  enum class TSwitch : std::uint8_t { None, Off, On };
  TSwitch Switch = TSwitch::None;
  // Changes rows of the target's own tables (the copy of a column rebuild), not the catalog
  // only: a run holds no snapshot across it.
  bool ChangesRows = false;
  // Adds the scratch column of a column rebuild through a copy of every row.
  bool StartsRebuild = false;
  // Writes the catalog's tables directly (servers before ODS 12), not through DDL.
  bool CatalogUpdate = false;
  // Changes a table's record layout (a column's type, or a rebuild's step that adds or drops a
  // column): the server adds a record format. A column's own create and drop say so by action.
  bool ChangesLayout = false;
  // For a statement "ALTER TABLE <table> <clause>" on one column that may share its ALTER TABLE
  // with its neighbours (a column added or dropped, a type changed): the clause. Empty for any
  // other statement.
  std::string AlterClause;
  // The further columns of a statement that took over the clauses of the ones after it: they
  // share its table and action.
  std::vector<std::string> JoinedNames;
  // For a statement that moves a column: its new position (1 = first). 0 for any other.
  std::int32_t Position = 0;
  // The changes of the comparison this statement carries out (several for an ALTER TABLE that
  // took over its neighbours' clauses); empty for statements no comparison recorded.
  std::vector<std::shared_ptr<TUpgradeChange>> Changes;

  // Lines joined with CR LF after every line.
  std::string Text() const;
  // Log text: ObjName + action word; for columns ParentName + " (" + ObjName + "): alter";
  // the first line when that is empty (a connect statement's password shown as "*****").
  std::string DisplayText() const;
};

// The text of a NotDone statement on one line, without its comment markers.
std::string NotDoneText(const TStatement& S);

// Each server's ALTER TABLE adds one record format to its table however many columns it changes,
// and a table can have only so many: neighbouring statements that change one table's layout
// (only comments and descriptions between them) become one ALTER TABLE with their clauses in
// order. Statements of a row copy, a catalog update or a chained step stay on their own. Returns
// how many statements were joined into others.
int JoinColumnAlters(TCustomSQLExec& Exec);

using TStatementExecuteEvent = std::function<void(void* Sender, int Index)>;
// The handler may hand back the statement object to use (ownership passes to the executor).
using TStatementCreateEvent =
    std::function<void(void* Sender, std::unique_ptr<TStatement>& Statement)>;
// The handler may refuse the statement by clearing Accept.
using TStatementAddEvent = std::function<void(TStatement* St, bool& Accept)>;
// Supplies the script text instead of reading the file; clearing Loaded makes the executor read
// the file after all.
using TLoadScriptEvent = std::function<void(void* Sender, const std::string& FileName,
                                            std::vector<std::string>& aScript, bool& Loaded)>;

// Base executor: the statement list, its events and the loading entry points.
class TCustomSQLExec : public TDestroyNotifier {
 public:
  TCustomSQLExec() = default;
  virtual ~TCustomSQLExec();
  TCustomSQLExec(const TCustomSQLExec&) = delete;
  TCustomSQLExec& operator=(const TCustomSQLExec&) = delete;

  std::string Name;            // component name, used in error texts
  std::string ScriptFileName;  // file the script was loaded from; base folder for blob files
  bool BreakOnError = false;   // stop execution after the first failing statement
  TLogNextLineEvent OnLogNextLine;
  TProgressUpdateEvent OnProgressUpdate;
  TErrorMessageEvent OnErrorMessage;
  TStatementExecuteEvent OnBeforeStatementExecute;
  TStatementExecuteEvent OnAfterStatementExecute;
  TStatementCreateEvent OnStatementCreate;
  TStatementAddEvent OnStatementAdd;
  TLoadScriptEvent OnLoadScript;
  std::int32_t ErrorCount = 0;  // errors reported since the last Execute began
  TDatabaseType DatabaseType = dbAbstract;
  TMsgManager MsgManager;  // messages of the last script load

  virtual const char* ClassName() const { return "TCustomSQLExec"; }

  virtual void DoLogNextLine(const std::string& Text);
  virtual void DoProgressUpdate(int Value, int Max);
  // Fires OnErrorMessage (a message box without a handler); ErrorCount += 1.
  virtual void DoErrorMessage(const std::string& Text);
  virtual bool VerboseLog() const { return false; }
  virtual void DoBeforeStatementExecute(int Index);
  virtual void DoAfterStatementExecute(int Index);
  // OnStatementCreate's statement, else a new TStatement of this executor.
  virtual std::unique_ptr<TStatement> CreateStatement();
  virtual void Connect() {}
  virtual void Disconnect() {}
  virtual void ExecuteStatement(TStatement* S) { (void)S; }
  // OnLoadScript's text when it supplies one; else reads FileName, reporting
  // "File not found: " + FileName through DoErrorMessage when it is missing. True when a text
  // reached LoadScriptFromStrings.
  virtual bool LoadScriptFromFile(const std::string& FileName);
  // Reads the stream's lines (none when Stream is null) into LoadScriptFromStrings.
  virtual void LoadScriptFromStream(std::istream* Stream);
  virtual void LoadScriptFromStrings(const std::vector<std::string>& Lines) { (void)Lines; }
  // Adds a statement; an empty Terminator means the product terminator (none for comments).
  // Returns the listed statement, or nullptr when OnStatementAdd refused it.
  virtual TStatement* AddStatement(const std::string& Text, std::uint8_t StmtKind,
                                   const std::string& Terminator = "",
                                   const std::string& ParentName = "", std::uint8_t Action = 0,
                                   std::uint8_t ObjType = 0, const std::string& ObjName = "");
  virtual TStatement* AddComment(const std::string& Text) {
    (void)Text;
    return nullptr;
  }
  virtual TStatement* AddReconnect() { return nullptr; }
  virtual void ParseConnect(const std::string& Text) { (void)Text; }
  // Frees all statements.
  virtual void Clear();
  // Frees and removes one statement; an index out of range does nothing.
  virtual void DeleteStatement(int Index);
  virtual TStatement* AddCommit() { return nullptr; }
  // A description statement (kind 13) for Obj with Obj's description text; nullptr when Obj is
  // null or the statement was refused.
  virtual TStatement* AddDescription(TDbObj* Obj);
  // Appends the script text to Lines; RecordLines stores each statement's StartLine.
  virtual void GetScript(std::vector<std::string>& Lines, bool RecordLines) {
    (void)Lines;
    (void)RecordLines;
  }
  // Base: ErrorCount := 0, True.
  virtual bool Execute();

  int Count() const { return static_cast<int>(Statements.size()); }
  TStatement* Items(int Index) const { return Statements.at(static_cast<size_t>(Index)).get(); }

  std::vector<std::unique_ptr<TStatement>> Statements;  // the script, owning
};

// Executor with options, connection and the script writer. DatabaseType stays dbAbstract until
// set (the Firebird executor sets dbInterBase); set it to dbInterBase for SET TERM blocks.
// GetScript writes the value of a connect statement's PASSWORD as "*****": the script is shown
// on screen, the statement itself keeps the real text for running.
class TSQLExec : public TCustomSQLExec {
 public:
  TSQLExec();
  ~TSQLExec() override;

  TConnectionOptions ConnectionOptions;
  TIBSQLExecOptions IBServerOptions;
  TMSSQLServerOptions MSSQLOptions;
  TMySQLServerOptions MySQLOptions;
  TSybaseServerOptions SybaseOptions;
  TDBCQuery* Query = nullptr;  // current query, created per run by the Firebird executor
  std::string BlobFileName;
  TStatement* CurrentStatement = nullptr;  // statement being run

  const char* ClassName() const override { return "TSQLExec"; }

  // Stores Text as the current statement's ErrorText, then as the base.
  void DoErrorMessage(const std::string& Text) override;
  // Kind 7, no terminator, Action 10, ObjName "/*  */".
  TStatement* AddComment(const std::string& Text) override;
  // InterBase/Firebird only: "RECONNECT" when UseRECONNECT, else the connect text when the
  // connection options give one; nullptr otherwise.
  TStatement* AddReconnect() override;
  // Resets the options (keeping ModifySystemTables, GenerateCOMMIT and
  // AllowDataTypeConversion), then frees all statements.
  void Clear() override;
  // As the base; forgets CurrentStatement when it is the one removed.
  void DeleteStatement(int Index) override;
  // "COMMIT WORK;" (Sybase: "Commit Work" CR LF "go" and "Commit Work"), kind 5, Action 9.
  TStatement* AddCommit() override;
  // Writes the script in the product's dialect (SET TERM blocks around bodies).
  void GetScript(std::vector<std::string>& Lines, bool RecordLines) override;

  // The identifier as written in statements: dialect 3 rules of the configured server version.
  virtual std::string QuoteName(const std::string& Text) const;
  virtual void SetDBCConnection(TDBCCustomConnection* Value) { DBCConnection = Value; }
  TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

  // Per-kind runners; the base runs nothing and succeeds.
  virtual bool ExecConnect(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecReconnect(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecCreateDatabase(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecBlobFile(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecDDL(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecSetNames(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecDescription(TStatement* S) {
    (void)S;
    return true;
  }
  virtual bool ExecData(TStatement* S) {
    (void)S;
    return true;
  }
  // A plain SQL tokenizer for the collection (owned by the caller); nullptr in the base.
  virtual TCustomSQLParser* CreateParser(TObjs* Objs) {
    (void)Objs;
    return nullptr;
  }
  // CurrentStatement := S, then the runner of S's kind (kinds without one: True).
  virtual bool ExecuteByKind(TStatement* S);

 protected:
  TWatchedRef<TDBCCustomConnection> DBCConnection;  // not owned; nil once it is destroyed
};
