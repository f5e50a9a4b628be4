// Runs the statement list on a Firebird database through the connection abstraction.
//
// Each DDL statement runs in its own transaction and is committed at once, so later statements
// see what earlier ones created. A failing statement is rolled back, its error goes to
// DoErrorMessage (stored on the statement, sent to OnErrorMessage, counted in ErrorCount) and
// the run goes on with the next statement unless BreakOnError is set. Nothing here throws.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/sql_exec.h"

class TIBSQLExec : public TSQLExec {
 public:
  TIBSQLExec();
  ~TIBSQLExec() override;

  const char* ClassName() const override { return "TIBSQLExec"; }

  // Lets the host repaint its windows after each statement; nothing when empty.
  std::function<void()> OnProcessMessages;
  // A statement that meets a row or table another transaction holds is run again in a new
  // transaction until this many seconds have passed since it began; 0: it fails at once.
  int LockRetrySeconds = 0;
  // Statements in a row that only write the catalog (a column's position or default, a
  // description, a grant) share one commit instead of one each. A failure among them, or of
  // their commit, runs them again one by one, each committed, so every statement keeps its own
  // outcome; a run that stops early commits what ran.
  bool ShareCatalogCommits = false;

  // Copies the values (server version, dialect, character set, compare options, database
  // information).
  void SetIBServerOptions(const TIBServerOptions& Value) { IBServerOptions.Assign(Value); }

  // Runs every statement not yet Executed, in list order. True when no error was reported.
  // The connection is left open or closed as it was found, with any transaction committed.
  bool Execute() override;
  // Index, a statement still ahead, was run on another attachment meanwhile (beside a long
  // one): Execute passes it with its events and takes Error ("" for success) as its outcome
  // instead of running it. Valid for the Execute under way only.
  void SetRanElsewhere(int Index, const std::string& Error) { FElsewhere[Index] = Error; }
  // Runs one DDL, description or data statement on its own, marks it Executed and commits;
  // other kinds are ignored. On error the statement keeps the message and is rolled back.
  void ExecuteStatement(TStatement* S) override;
  // (Re)opens / closes the connection with the executor's settings, logging the database name.
  void Connect() override;
  void Disconnect() override;
  // Reads "CONNECT 'db' USER 'u' PASSWORD 'p' ROLE 'r'" into the connection options.
  void ParseConnect(const std::string& Text) override;
  // Empties the list and fills it with the statements the DDL script reader reports (with
  // their kinds and codes); the reader's messages go to MsgManager, the script's CONNECT and
  // dialect into the executor's options.
  void LoadScriptFromStrings(const std::vector<std::string>& Lines) override;
  // A plain SQL tokenizer over Objs, owned by the caller.
  TCustomSQLParser* CreateParser(TObjs* Objs) override;

  bool ExecConnect(TStatement* S) override;
  bool ExecReconnect(TStatement* S) override;
  bool ExecCreateDatabase(TStatement* S) override;
  bool ExecBlobFile(TStatement* S) override;
  bool ExecDDL(TStatement* S) override;
  // The executor's character set := the statement's ObjName; nothing goes to the server.
  bool ExecSetNames(TStatement* S) override;
  // Stores the description with a parameterized update of the system table of S's ObjType.
  bool ExecDescription(TStatement* S) override;
  bool ExecData(TStatement* S) override;

 private:
  // Executor options into the connection (and into the database component it drives).
  void copyOptionsToConnection();
  // A query for runners called outside Execute.
  void ensureQuery();
  void closeBlobFile();
  void rollbackQuietly();
  // Fills the statement's parameters from the blob data file; false when there is no file.
  bool fillBlobParams();
  // Description as COMMENT ON, for servers that refuse system-table updates.
  bool execCommentOn(TStatement* S);
  // Runs Body on the query in the connection's transaction (started when none is active),
  // with parameter parsing as given, committing afterwards when Commit and Body succeeded.
  // An exception is reported, the transaction rolled back and false returned; the query is
  // always left empty with parameter parsing on.
  bool runQuery(bool ParamCheck, bool Commit, const std::function<bool()>& Body);
  // Whether the statement now run leaves its commit to the next one (ShareCatalogCommits).
  bool sharesCommit(int Index) const;
  // Commits the statements left uncommitted; when that fails, runs them again one by one.
  void commitShared();
  // The transaction holding uncommitted statements was rolled back: runs them again one by
  // one, each committed.
  void runSharedAgain();

  std::unique_ptr<TDBCQuery> FOwnQuery;
  std::ifstream FBlobFile;
  bool FBlobOpen = false;
  std::map<int, std::string> FElsewhere;  // SetRanElsewhere
  std::vector<int> FShared;    // statements run but not committed yet, in order
  int FRunning = -1;           // index of the statement Execute is running
  bool FShareThis = false;     // the statement running leaves its commit to the next one
  bool FReplaying = false;
};

// A statement that only writes the catalog and whose commit builds and checks nothing: a
// column's position or default, a description, a grant or revoke.
bool IsCatalogOnly(const TStatement& S);

// A server message about a lock another transaction holds (deadlock, lock conflict, lock
// time-out, update conflict).
bool IsLockConflictText(const std::string& Text);
