// The connection and query bound to our Firebird client layer.
#pragma once

#include <memory>
#include <string>

#include "engine/access/client/fb_client.h"
#include "engine/access/dbc_db_engine.h"

// Drives one database component (not owned) with its own transaction ("concurrency",
// "nowait"). Connecting makes the connection use the database's own default character set
// and SQL dialect, attaching a second time when they differ from the configured ones.
class TDBCConnectionIBX : public TDBCCustomConnection, private FbDatabaseClient {
 public:
  TDBCConnectionIBX();
  ~TDBCConnectionIBX() override;

  const char* ClassName() const override { return "TDBCConnectionIBX"; }

  // Keeps the character set the component asks for (LC_CTYPE) instead of the database's own:
  // the texts then travel in it (TextCharSet) while DBCharSet names the database's default.
  // Off: the connection follows the database's default character set, but for a NONE
  // database, which has none to follow: there too the set asked for is kept.
  bool KeepCharSet = false;

  FbDatabase* Database() const { return FDatabase; }
  // Commits an active own transaction, then follows the other component. Cleared when the
  // component is destroyed.
  void SetDatabase(FbDatabase* Value);
  FbTransaction& Transaction() { return *FTransaction; }

  bool GetConnected() const override;
  void SetConnected(bool Value) override;
  // An open attachment is kept when no connect or disconnect handler is assigned: its
  // options are read again, and it is replaced only when its character set or dialect no
  // longer matches the database's.
  void ConnectAfresh() override;
  // Fires OnBeforeConnect, then copies the component's name, user, password, role, dialect
  // and LC_CTYPE into the options.
  void DoBeforeConnect() override;
  std::unique_ptr<TDBCQuery> CreateQuery(void* Owner = nullptr) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() override;
  bool CreateDatabase() override;
  // Attaches again with Charset as LC_CTYPE (when given), without events; the own transaction
  // starts again with the next statement.
  void Reconnect(const std::string& Charset) override;

 private:
  // The database's name, login, role, dialect and character set into the connection options.
  void copyDatabaseOptions();
  void databaseClosing() override {}
  void databaseDestroyed() override;
  // Attaches and starts the own transaction; Again: replaces the open attachment (the new
  // one is made first).
  bool ConnectPass(bool Again = false);
  // The connect passes; Live: the first one takes the attachment already open.
  void Attach(bool Live);
  void FillDatabaseInfo();

  // Name, dialect and parameters of the database component, one per line.
  std::string AttachParams() const;

  FbDatabase* FDatabase = nullptr;
  std::unique_ptr<FbTransaction> FTransaction;
  std::string FAttachedWith;  // AttachParams of the attachment the last connect made
  bool FKeptCharSet = false;     // the last attachment kept the character set asked for
  std::string FDatabaseCharSet;  // the database's default, read then
};

// A unidirectional statement on the connection's database and own transaction.
class TDBCIBXQuery : public TDBCQuery {
 public:
  TDBCIBXQuery(FbDatabase* Database, FbTransaction* Transaction);

  TDBCStrings* SQL() override { return &FSQL; }
  bool Eof() override { return Synced().eof(); }
  void SetParamCheck(bool Value) override { Synced().setParamCheck(Value); }
  bool GetParamCheck() override { return FQuery.paramCheck(); }
  int ParamCount() override { return Synced().paramCount(); }
  FbParam& Param(int Index) override { return Synced().param(Index); }
  void ClearParams() override;
  int FieldCount() override { return Synced().fieldCount(); }
  FbField& Field(int Index) override { return Synced().field(Index); }
  void First() override { Synced().first(); }
  void Last() override { Synced().last(); }
  void Next() override { Synced().next(); }
  FbField& FieldByName(std::string_view Name) override { return Synced().fieldByName(Name); }
  void Open() override;
  void Close() override;
  void ExecSQL() override { Synced().execute(); }
  FbParam& ParamByName(std::string_view Name) override { return Synced().paramByName(Name); }
  void Prepare() override { Synced().prepare(); }

  FbQuery& Query() { return Synced(); }

 private:
  // The statement takes the lines when it is next used, not on every added line: joining all
  // lines again for each one is quadratic in the length of a statement.
  FbQuery& Synced();

  TDBCStrings FSQL;
  FbQuery FQuery;
  bool FSQLChanged = false;
};
