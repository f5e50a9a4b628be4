/*
 * Implements copying and resetting of option groups. Assign copies when the source's dynamic type
 * fits and otherwise falls back to the source's AssignTo, whose base version throws
 * invalid_argument naming both classes. Default connection credentials come from a process-wide
 * override once SetDefaultConnectionCredentials has been called, otherwise from environment
 * variables, then from built-in fallbacks.
 */
#include "engine/model/db_options.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <typeinfo>

void TPersistent::Assign(const TPersistent& Source) {
  // Double dispatch: the source may know how to fill this type; the base AssignTo throws.
  Source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& Dest) const {
  throw std::invalid_argument(std::string("Cannot assign a ") + ClassName() + " to a " +
                              Dest.ClassName());
}

namespace {
// Function-local statics created on first use; an unset optional means no override.
std::optional<std::string>& overrideUser() {
  static std::optional<std::string> value;
  return value;
}
std::optional<std::string>& overridePassword() {
  static std::optional<std::string> value;
  return value;
}
std::string fromEnv(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // An unset variable and an empty one both give the fallback.
  return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}
}  // namespace

std::string DefaultConnectionUserName() {
  // Once set, the override wins even when it is an empty string.
  return overrideUser() ? *overrideUser() : fromEnv("ORBELO_DB_USER", "SYSDBA");
}

std::string DefaultConnectionPassword() {
  return overridePassword() ? *overridePassword() : fromEnv("ORBELO_DB_PASSWORD", "quillnest");
}

void SetDefaultConnectionCredentials(const std::string& UserName, const std::string& Password) {
  overrideUser() = UserName;
  overridePassword() = Password;
}

void TConnectionOptions::Assign(const TPersistent& Source) {
  // A source of this type or a derived one is copied whole; self-assignment is skipped.
  if (auto* s = dynamic_cast<const TConnectionOptions*>(&Source)) {
    if (s != this) *this = *s;
    return;
  }
  TPersistent::Assign(Source);
}

void TConnectionOptions::Reset() {
  DatabaseName.clear();
  UserName.clear();
  Password.clear();
  RoleName.clear();
  ExtraText1.clear();
  ExtraText2.clear();
  ExtraText3.clear();
  HostName.clear();
  ConnectionString.clear();
  ClientLibrary.clear();
  Port = 0;
  UseWindowsAuthentication = false;
  // After Reset, Port is 0 and the protocol is local, with every text cleared.
  Protocol = ptLocal;
}

void TIBCompareOptions::Assign(const TPersistent& Source) {
  if (auto* s = dynamic_cast<const TIBCompareOptions*>(&Source)) {
    if (s != this) *this = *s;
    return;
  }
  TPersistent::Assign(Source);
}

void TIBCompareOptions::Reset() {
  UseRECONNECT = true;
  DbCharsetCompare = false;
  FldCharsetCompare = false;
  UpdateDescriptionMode = udSysTables;
  UpdateFieldPosition = true;
  ExtractOnlyComparedObjects = true;
  IgnoreIBEObjects = true;
}

void TIBDatabaseOptions::Assign(const TPersistent& Source) {
  if (auto* s = dynamic_cast<const TIBDatabaseOptions*>(&Source)) {
    if (s != this) *this = *s;
    return;
  }
  TPersistent::Assign(Source);
}

void TIBDatabaseOptions::Reset() {
  ServerVersion.clear();
  ODSMajorVersion = 0;
  ODSMinorVersion = 0;
  PageSize = 0;
  ForcedWrites = false;
}

void TIBServerOptions::SetDBCharSet(const std::string& Value) {
  FDBCharSet = Value;
  // Character-set names are stored upper-cased byte by byte, so utf8 becomes UTF8.
  for (char& c : FDBCharSet) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void TIBServerOptions::SetTextCharSet(const std::string& Value) {
  FTextCharSet = Value;
  for (char& c : FTextCharSet) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void TIBServerOptions::Assign(const TPersistent& Source) {
  if (auto* s = dynamic_cast<const TIBServerOptions*>(&Source)) {
    if (s == this) return;
    // Fields are copied one by one and the nested groups through their own Assign.
    SQLServerVersion = s->SQLServerVersion;
    SQLDialect = s->SQLDialect;
    FDBCharSet = s->FDBCharSet;
    FTextCharSet = s->FTextCharSet;
    IBCompareOptions.Assign(s->IBCompareOptions);
    DatabaseOptions.Assign(s->DatabaseOptions);
    return;
  }
  TPersistent::Assign(Source);
}

// Reset leaves SQLServerVersion as it is and restores dialect 3.
void TIBServerOptions::Reset() {
  SQLDialect = 3;
  FDBCharSet.clear();
  FTextCharSet.clear();
  DatabaseOptions.Reset();
  IBCompareOptions.Reset();
}

std::string TIBServerOptions::SetNamesSQL() const {
  const std::string& cs = GetTextCharSet();
  // An empty or NONE character set gives empty text, so callers skip the statement.
  if (cs.empty() || cs == "NONE") return {};
  return "SET NAMES " + cs;
}

std::string TIBServerOptions::SetDialectSQL() const {
  // Only dialect 3 gives a statement; any other dialect gives empty text.
  return SQLDialect == 3 ? std::string("SET SQL DIALECT 3") : std::string();
}

void TScriptOptions::Assign(const TPersistent& Source) {
  if (auto* s = dynamic_cast<const TScriptOptions*>(&Source)) {
    if (s != this) *this = *s;
    return;
  }
  TPersistent::Assign(Source);
}

void TOtherServerOptions::Assign(const TPersistent& Source) {
  auto* s = dynamic_cast<const TOtherServerOptions*>(&Source);
  // Unlike the other Assign methods, this one copies only from exactly the same dynamic type; a
  // derived or base instance goes to AssignTo.
  if (s != nullptr && typeid(*s) == typeid(*this)) {
    DBCharSet = s->DBCharSet;
    ServerVersion = s->ServerVersion;
    return;
  }
  TPersistent::Assign(Source);
}
