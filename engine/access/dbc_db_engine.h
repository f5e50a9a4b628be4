// The abstract connection and query through which the catalog reading and the executor reach a
// database; the upgrade's own steps (lock, backup, checks) use the client layer directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/client/fb_error.h"
#include "engine/access/client/fb_query.h"
#include "engine/base/destroy_notifier.h"
#include "engine/model/db_options.h"
#include "engine/model/msg.h"
#include "engine/model/types.h"

using TNotifyEvent = std::function<void(void* Sender)>;

class TDBCQuery;

// Statement lines of a query; every change is reported to the owner so it can follow.
class TDBCStrings {
 public:
  void Add(const std::string& Line);
  void Clear();
  // Replaces all lines with Text split at line breaks.
  void SetText(const std::string& Text);
  // The lines joined with CR LF.
  std::string Text() const;
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int Index) const { return FLines.at(static_cast<size_t>(Index)); }
  std::function<void()> OnChange;

 private:
  void Changed();
  std::vector<std::string> FLines;
};

// Abstract connection. Connection errors never propagate: they go to ErrorMessage and the
// connection stays closed; callers test GetConnected().
class TDBCCustomConnection : public TDestroyNotifier {
 public:
  TDBCCustomConnection();
  virtual ~TDBCCustomConnection();
  TDBCCustomConnection(const TDBCCustomConnection&) = delete;
  TDBCCustomConnection& operator=(const TDBCCustomConnection&) = delete;

  virtual const char* ClassName() const { return "TDBCCustomConnection"; }
  std::string Name;  // component name, used in error texts

  TDatabaseType DatabaseType() const { return FDatabaseType; }
  virtual void SetDatabaseType(TDatabaseType Value) { FDatabaseType = Value; }
  // 0 means "not specified"; the Firebird binding sets 1.
  std::uint8_t ConnectionType() const { return FConnectionType; }
  virtual void SetConnectionType(std::uint8_t Value) { FConnectionType = Value; }
  // Two small-integer queries kept for other products; 0 here and on Firebird.
  virtual int GetSmallIntValue1() const { return 0; }
  virtual int GetSmallIntValue2() const { return 0; }

  virtual bool GetConnected() const { return false; }
  virtual void SetConnected(bool Value);
  // Connected afresh, as SetConnected(false) then SetConnected(true) would leave it; a
  // connection may keep an open attachment that a new one would match.
  virtual void ConnectAfresh() {
    SetConnected(false);
    SetConnected(true);
  }
  bool Connected() const { return GetConnected(); }

  virtual void DoBeforeConnect();
  virtual void DoBeforeDisconnect();
  virtual void DoAfterConnect();
  virtual void DoAfterDisconnect();

  // A new query bound to this connection, owned by the caller; none on the base class.
  virtual std::unique_ptr<TDBCQuery> CreateQuery(void* Owner = nullptr);
  virtual void StartTransaction() {}
  virtual void Commit() {}
  virtual void Rollback() {}
  virtual bool InTransaction() { return false; }
  // Reports "CREATE DATABASE not implemented (<class>)." on the base class and yields false.
  virtual bool CreateDatabase();
  virtual void Reconnect(const std::string& Charset);
  // OnErrorMessage(this, Text) when assigned, else the message-box hook.
  virtual void ErrorMessage(const std::string& Text);

  // Copies database type, ConnectionType and every option object.
  void Assign(const TDBCCustomConnection& Source);

  TConnectionOptions& ConnectionOptions() { return *FConnectionOptions; }
  TIBEngineOptions& EngineOptions() { return *FEngineOptions; }
  TMSSQLServerOptions& MSSQLOptions() { return *FMSSQLOptions; }
  TMySQLServerOptions& MySQLOptions() { return *FMySQLOptions; }
  TSybaseServerOptions& SybaseOptions() { return *FSybaseOptions; }

  TNotifyEvent OnBeforeConnect;
  TNotifyEvent OnAfterConnect;
  TNotifyEvent OnBeforeDisconnect;
  TNotifyEvent OnAfterDisconnect;
  TErrorMessageEvent OnErrorMessage;

 private:
  TDatabaseType FDatabaseType = dbAbstract;
  std::uint8_t FConnectionType = 0;
  std::unique_ptr<TConnectionOptions> FConnectionOptions;
  std::unique_ptr<TIBEngineOptions> FEngineOptions;
  std::unique_ptr<TMSSQLServerOptions> FMSSQLOptions;
  std::unique_ptr<TMySQLServerOptions> FMySQLOptions;
  std::unique_ptr<TSybaseServerOptions> FSybaseOptions;
};

// Abstract query. Reading: Open, test Eof, read fields by name, Next, ..., Close. Fields of
// NULL read as empty text or 0. Statement errors propagate as FbError.
class TDBCQuery {
 public:
  virtual ~TDBCQuery() = default;

  // Statement lines; none on the base class.
  virtual TDBCStrings* SQL() { return nullptr; }
  virtual bool Eof() { return true; }
  virtual void SetParamCheck(bool) {}
  virtual bool GetParamCheck() { return true; }
  // Parameters: count, one by index, all set to NULL.
  virtual int ParamCount() { return 0; }
  virtual FbParam& Param(int Index);
  virtual void ClearParams() {}
  // Fields of the current row.
  virtual int FieldCount() { return 0; }
  virtual FbField& Field(int Index);
  // Kept for other products; stores the value.
  virtual void SetIntValue(int Value) { FIntValue = Value; }
  int IntValue() const { return FIntValue; }
  virtual void First() {}
  virtual void Last() {}
  virtual void Next() {}
  // Throws FbError when there is no such field.
  virtual FbField& FieldByName(std::string_view Name);
  virtual void Open() { FActive = true; }
  virtual void Close() { FActive = false; }
  bool Active() const { return FActive; }
  virtual void ExecSQL() {}
  // Throws FbError when the statement has no such parameter.
  virtual FbParam& ParamByName(std::string_view Name);
  virtual void Prepare() {}

 protected:
  bool FActive = false;

 private:
  int FIntValue = 0;
};
