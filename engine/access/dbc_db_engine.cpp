/*
 * Holds the statement lines of a query and the fallbacks of the abstract connection and query.
 * TDBCStrings reports every Add, Clear and SetText through OnChange, so an owner can note that the
 * lines changed. The base connection creates its option objects up front, passes each Do* hook to
 * its event when one is assigned, and reports errors through ReportErrorMessage. The base query
 * has no parameters or fields, so its lookups throw FbError.
 */
#include "engine/access/dbc_db_engine.h"

void TDBCStrings::Add(const std::string& Line) {
  FLines.push_back(Line);
  Changed();
}

void TDBCStrings::Clear() {
  FLines.clear();
  Changed();
}

// Splits at LF and drops one CR before it, so "a\r\nb\n" gives "a" and "b": a trailing break adds
// no empty line, "" gives none, and "a\n\nb" keeps the empty middle line.
void TDBCStrings::SetText(const std::string& Text) {
  FLines.clear();
  size_t start = 0;
  while (start < Text.size()) {
    size_t nl = Text.find('\n', start);
    size_t end = nl == std::string::npos ? Text.size() : nl;
    std::string line = Text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FLines.push_back(std::move(line));
    start = nl == std::string::npos ? Text.size() : nl + 1;
  }
  Changed();
}

// Lines "a" and "b" give "a\r\nb", with no trailing break.
std::string TDBCStrings::Text() const {
  std::string out;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (i) out += "\r\n";
    out += FLines[i];
  }
  return out;
}

void TDBCStrings::Changed() {
  if (OnChange) OnChange();
}

// Every option object exists from construction on, so the accessors and Assign dereference them
// without a check.
TDBCCustomConnection::TDBCCustomConnection()
    : FConnectionOptions(std::make_unique<TConnectionOptions>()),
      FEngineOptions(std::make_unique<TIBEngineOptions>()),
      FMSSQLOptions(std::make_unique<TMSSQLServerOptions>()),
      FMySQLOptions(std::make_unique<TMySQLServerOptions>()),
      FSybaseOptions(std::make_unique<TSybaseServerOptions>()) {}

TDBCCustomConnection::~TDBCCustomConnection() = default;

void TDBCCustomConnection::SetConnected(bool) {}

void TDBCCustomConnection::DoBeforeConnect() {
  if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
  if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

void TDBCCustomConnection::DoAfterConnect() {
  // Other products send their character-set statements here; nothing for Firebird.
  if (OnAfterConnect) OnAfterConnect(this);
}

void TDBCCustomConnection::DoAfterDisconnect() {
  if (OnAfterDisconnect) OnAfterDisconnect(this);
}

// The base class yields nullptr.
std::unique_ptr<TDBCQuery> TDBCCustomConnection::CreateQuery(void*) {
  return nullptr;
}

bool TDBCCustomConnection::CreateDatabase() {
  ErrorMessage(std::string("CREATE DATABASE not implemented (") + ClassName() + ").");
  return false;
}

void TDBCCustomConnection::Reconnect(const std::string&) {}

void TDBCCustomConnection::ErrorMessage(const std::string& Text) {
  ReportErrorMessage(OnErrorMessage, this, Text);
}

void TDBCCustomConnection::Assign(const TDBCCustomConnection& Source) {
  if (&Source == this) return;
  // Set through the virtual setters, so a derived connection can react to the copied types.
  SetDatabaseType(Source.FDatabaseType);
  SetConnectionType(Source.FConnectionType);
  FConnectionOptions->Assign(*Source.FConnectionOptions);
  FEngineOptions->Assign(*Source.FEngineOptions);
  FMSSQLOptions->Assign(*Source.FMSSQLOptions);
  FMySQLOptions->Assign(*Source.FMySQLOptions);
  FSybaseOptions->Assign(*Source.FSybaseOptions);
}

// With no parameters on the base class, every index throws.
FbParam& TDBCQuery::Param(int Index) {
  throw FbError("Parameter index out of range: " + std::to_string(Index));
}

FbField& TDBCQuery::Field(int Index) {
  throw FbError("Field index out of range: " + std::to_string(Index));
}

FbField& TDBCQuery::FieldByName(std::string_view Name) {
  throw FbError("Field not found: " + std::string(Name));
}

FbParam& TDBCQuery::ParamByName(std::string_view Name) {
  throw FbError("Parameter not found: " + std::string(Name));
}
