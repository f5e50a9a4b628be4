#include "engine/access/dbc_connection_ibx.h"

#include <cctype>

#include "engine/base/text.h"

namespace {

std::string withoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

TDBCConnectionIBX::TDBCConnectionIBX() : FTransaction(std::make_unique<FbTransaction>()) {
  SetDatabaseType(dbInterBase);
  SetConnectionType(1);
  FTransaction->params().add("concurrency");
  FTransaction->params().add("nowait");
}

TDBCConnectionIBX::~TDBCConnectionIBX() {
  // The database component is not ours: leave it as it is, but end our own transaction.
  if (FTransaction->active()) {
    try {
      FTransaction->commit();
    } catch (const FbError&) {
    }
  }
  FTransaction.reset();
  if (FDatabase) FDatabase->removeClient(this);
}

void TDBCConnectionIBX::SetDatabase(FbDatabase* Value) {
  if (Value == FDatabase) return;
  if (FTransaction->active()) {
    try {
      FTransaction->commit();
    } catch (const FbError& e) {
      ErrorMessage(e.what());
      try {
        FTransaction->rollback();
      } catch (const FbError&) {
      }
    }
  }
  if (FDatabase) FDatabase->removeClient(this);
  FDatabase = Value;
  if (FDatabase) FDatabase->addClient(this);
  FTransaction->setDefaultDatabase(FDatabase);
}

void TDBCConnectionIBX::databaseDestroyed() {
  FDatabase = nullptr;
  FTransaction->setDefaultDatabase(nullptr);
}

bool TDBCConnectionIBX::GetConnected() const {
  return FDatabase && FDatabase->connected();
}

void TDBCConnectionIBX::DoBeforeConnect() {
  TDBCCustomConnection::DoBeforeConnect();
  if (FDatabase) copyDatabaseOptions();
}

void TDBCConnectionIBX::copyDatabaseOptions() {
  auto& co = ConnectionOptions();
  co.DatabaseName = FDatabase->databaseName();
  co.UserName = FDatabase->params().value("USER_NAME");
  co.Password = FDatabase->params().value("PASSWORD");
  co.RoleName = FDatabase->params().value("SQL_ROLE_NAME");
  EngineOptions().SQLDialect = FDatabase->sqlDialect();
  EngineOptions().SetDBCharSet(FDatabase->params().value("LC_CTYPE"));
  EngineOptions().SetTextCharSet({});
}

bool TDBCConnectionIBX::ConnectPass(bool Again) {
  try {
    if (Again)
      FDatabase->reopen();
    else
      FDatabase->open();
    if (!FTransaction->active()) FTransaction->start();
  } catch (const FbError& e) {
    // A half-made attachment is not left behind.
    FDatabase->close();
    ErrorMessage(e.what());
    return false;
  }
  return FDatabase->connected();
}

void TDBCConnectionIBX::FillDatabaseInfo() {
  FbDatabaseInfo info = FDatabase->info();
  auto& d = EngineOptions().DatabaseOptions;
  d.ServerVersion = info.version;
  d.ODSMajorVersion = info.odsMajor;
  d.ODSMinorVersion = info.odsMinor;
  d.PageSize = info.pageSize;
  d.ForcedWrites = info.forcedWrites;
  d.SweepInterval = info.sweepInterval;
  d.ReadOnly = info.readOnly;
  d.NumBuffers = info.pageBuffers;
  d.DBImplementationNo = info.implementationNo;
  d.DBImplementationClass = info.implementationClass;
  d.SQLDialect = info.sqlDialect;
}

void TDBCConnectionIBX::SetConnected(bool Value) {
  if (Value == GetConnected()) return;
  if (!Value) {
    FAttachedWith.clear();
    DoBeforeDisconnect();
    if (FTransaction->active()) {
      try {
        FTransaction->commit();
      } catch (const FbError& e) {
        ErrorMessage(e.what());
      }
    }
    if (FDatabase) FDatabase->close();
    DoAfterDisconnect();
    return;
  }

  DoBeforeConnect();
  if (!FDatabase) {
    ErrorMessage(std::string(ClassName()) + "(" + Name + "): Database not assigned.");
    return;
  }
  Attach(false);
}

std::string TDBCConnectionIBX::AttachParams() const {
  std::string p = FDatabase->databaseName() + '\n' + std::to_string(FDatabase->sqlDialect());
  for (const auto& [name, value] : FDatabase->params().items()) p += '\n' + name + '=' + value;
  return p;
}

void TDBCConnectionIBX::ConnectAfresh() {
  // Only an attachment this connection made with the parameters it still has is kept.
  if (!GetConnected() || OnBeforeConnect || OnAfterConnect || OnBeforeDisconnect ||
      OnAfterDisconnect || FAttachedWith.empty() || FAttachedWith != AttachParams()) {
    TDBCCustomConnection::ConnectAfresh();
    return;
  }
  // What DoBeforeConnect copies, without its event (none is assigned).
  copyDatabaseOptions();
  Attach(true);
}

void TDBCConnectionIBX::Attach(bool Live) {
  if (!Live) FKeptCharSet = false;
  // The second pass uses what the first one read, so a third is never needed; the bound only
  // guards against a server that answers differently each time.
  for (int pass = 0; pass < 3; ++pass) {
    if (Live && pass == 0) {
      // The attachment was checked with these parameters: its character set and dialect
      // were read then and cannot have changed while it stayed open.
      try {
        if (!FTransaction->active()) FTransaction->start();
        FillDatabaseInfo();
      } catch (const FbError& e) {
        FDatabase->close();
        ErrorMessage(e.what());
        return;
      }
      if (EngineOptions().DatabaseOptions.SQLDialect == EngineOptions().SQLDialect) {
        if (FKeptCharSet) {
          EngineOptions().SetTextCharSet(FDatabase->params().value("LC_CTYPE"));
          EngineOptions().SetDBCharSet(FDatabaseCharSet);
        }
        FAttachedWith = AttachParams();
        DoAfterConnect();
        return;
      }
      continue;
    } else if (!ConnectPass(pass > 0)) {
      return;
    }
    std::string charSet;
    try {
      FillDatabaseInfo();
      FbQuery q(FDatabase, FTransaction.get());
      q.setSQL("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
      q.open();
      if (!q.eof()) charSet = withoutBlanks(q.fieldByName("RDB$CHARACTER_SET_NAME").asString());
      q.close();
    } catch (const FbError& e) {
      ErrorMessage(e.what());
      FDatabase->close();  // rolls back the own transaction
      return;
    }
    const int dialect = EngineOptions().DatabaseOptions.SQLDialect;
    // A character set asked for is kept: texts travel in it, and the database's own is noted.
    // A NONE database has no set of its own to follow: its texts were written in the client's
    // set, and through a NONE attachment an accented name, source or description is stored as
    // "?", so the set asked for is kept there too.
    const std::string asked = orbelo_text::UpperAscii(FDatabase->params().value("LC_CTYPE"));
    const bool noSetOfItsOwn = (charSet.empty() || charSet == "NONE") && asked != "NONE";
    if ((KeepCharSet || noSetOfItsOwn) && !asked.empty() &&
        dialect == EngineOptions().SQLDialect) {
      FKeptCharSet = true;
      FDatabaseCharSet = charSet;
      EngineOptions().SetDBCharSet(charSet);
      EngineOptions().SetTextCharSet(asked);
      FAttachedWith = AttachParams();
      DoAfterConnect();
      return;
    }
    // An attachment made without a character set is one in NONE: a database in NONE needs no
    // second attachment to read its texts as they are.
    if (charSet == "NONE" && EngineOptions().GetDBCharSet().empty() &&
        FDatabase->params().value("LC_CTYPE").empty() && dialect == EngineOptions().SQLDialect) {
      EngineOptions().SetDBCharSet(charSet);
      FDatabase->params().setValue("LC_CTYPE", charSet);
    }
    if (charSet == EngineOptions().GetDBCharSet() && dialect == EngineOptions().SQLDialect) {
      FAttachedWith = AttachParams();
      DoAfterConnect();
      return;
    }
    EngineOptions().SetDBCharSet(charSet);
    EngineOptions().SQLDialect = dialect;
    if (FTransaction->active()) {
      try {
        FTransaction->commit();
      } catch (const FbError&) {
      }
    }
    // The attachment stays until the next pass has made its own (see ConnectPass).
    if (charSet.empty())
      FDatabase->params().remove("LC_CTYPE");
    else
      FDatabase->params().setValue("LC_CTYPE", EngineOptions().GetDBCharSet());
    FDatabase->setSqlDialect(dialect);
  }
  ErrorMessage(std::string(ClassName()) + "(" + Name +
               "): character set of the database keeps changing.");
  FDatabase->close();
}

std::unique_ptr<TDBCQuery> TDBCConnectionIBX::CreateQuery(void*) {
  return std::make_unique<TDBCIBXQuery>(FDatabase, FTransaction.get());
}

void TDBCConnectionIBX::StartTransaction() {
  FTransaction->start();
}

void TDBCConnectionIBX::Commit() {
  FTransaction->commit();
}

void TDBCConnectionIBX::Rollback() {
  FTransaction->rollback();
}

bool TDBCConnectionIBX::InTransaction() {
  return FTransaction->active();
}

bool TDBCConnectionIBX::CreateDatabase() {
  if (!FDatabase) {
    ErrorMessage(std::string(ClassName()) + "(" + Name + "): Database not assigned.");
    return false;
  }
  if (GetConnected()) SetConnected(false);
  const auto& co = ConnectionOptions();
  FDatabase->setDatabaseName(co.DatabaseName);
  FDatabase->setSqlDialect(EngineOptions().SQLDialect);
  FDatabase->params().clear();
  FDatabase->setLoginPrompt(co.UserName.empty() || co.Password.empty());
  // The client layer takes user, password, page size and character set as attachment
  // parameters rather than as statement text, so no value can change the statement.
  if (!co.UserName.empty()) FDatabase->params().setValue("USER_NAME", co.UserName);
  if (!co.Password.empty()) FDatabase->params().setValue("PASSWORD", co.Password);
  FbCreateOptions options;
  options.pageSize = EngineOptions().DatabaseOptions.PageSize;
  options.defaultCharSet = EngineOptions().GetDBCharSet();
  try {
    FDatabase->createDatabase(options);
  } catch (const FbError& e) {
    ErrorMessage(e.what());
    return false;
  }
  return true;
}

void TDBCConnectionIBX::Reconnect(const std::string& Charset) {
  if (!FDatabase) {
    ErrorMessage(std::string(ClassName()) + "(" + Name + "): Database not assigned.");
    return;
  }
  if (FTransaction->active()) {
    try {
      FTransaction->commit();
    } catch (const FbError&) {
    }
  }
  FDatabase->close();
  if (!Charset.empty()) {
    const auto& co = ConnectionOptions();
    FDatabase->params().clear();
    if (!co.UserName.empty()) FDatabase->params().add("user_name=" + co.UserName);
    if (!co.Password.empty()) FDatabase->params().add("password=" + co.Password);
    if (!co.RoleName.empty()) FDatabase->params().add("sql_role_name=" + co.RoleName);
    FDatabase->params().add("lc_ctype=" + Charset);
  }
  try {
    FDatabase->open();
  } catch (const FbError& e) {
    ErrorMessage(e.what());
  }
}

TDBCIBXQuery::TDBCIBXQuery(FbDatabase* Database, FbTransaction* Transaction)
    : FQuery(Database, Transaction) {
  FSQL.OnChange = [this] {
    // The old statement goes at once (it may hold a cursor); the new text follows on use.
    if (!FSQLChanged) FQuery.setSQL({});
    FSQLChanged = true;
  };
}

FbQuery& TDBCIBXQuery::Synced() {
  if (FSQLChanged) {
    FSQLChanged = false;
    FQuery.setSQL(FSQL.Text());
  }
  return FQuery;
}

void TDBCIBXQuery::ClearParams() {
  Synced();
  if (!FQuery.prepared()) return;
  for (int i = 0; i < FQuery.paramCount(); ++i) FQuery.param(i).setNull();
}

void TDBCIBXQuery::Open() {
  Synced().open();
  FActive = true;
}

void TDBCIBXQuery::Close() {
  Synced().close();
  FActive = false;
}
