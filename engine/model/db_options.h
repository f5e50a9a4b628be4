// Option classes the engine components publish and copy between each other with Assign.
#pragma once

#include <string>

#include "engine/model/types.h"

// Root of the copyable option classes. Assign copies every field from an object of the
// same class; any other source throws std::invalid_argument ("Cannot assign a X to a Y").
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual void Assign(const TPersistent& Source);
  virtual const char* ClassName() const { return "TPersistent"; }

 protected:
  // Reverse copy; the default refuses.
  virtual void AssignTo(TPersistent& Dest) const;
};

// Login defaults of a metadata collection's connection options. They are a setting, not code:
// the environment variables ORBELO_DB_USER / ORBELO_DB_PASSWORD override the built-in defaults
// and a host may replace them at run time with SetDefaultConnectionCredentials.
std::string DefaultConnectionUserName();
std::string DefaultConnectionPassword();
void SetDefaultConnectionCredentials(const std::string& UserName, const std::string& Password);

class TConnectionOptions : public TPersistent {
 public:
  std::string DatabaseName;
  std::string UserName;
  std::string Password;  // never logged
  std::string RoleName;
  std::string ExtraText1, ExtraText2, ExtraText3;  // unpublished, copied by Assign
  int Port = 0;
  std::string HostName;
  TDBCProtocol Protocol = ptTCP;
  bool UseWindowsAuthentication = false;
  std::string ConnectionString;
  std::string ClientLibrary;

  void Assign(const TPersistent& Source) override;
  const char* ClassName() const override { return "TConnectionOptions"; }
  // Empties every string, Port 0, no Windows authentication, Protocol ptLocal.
  void Reset();
};

class TIBCompareOptions : public TPersistent {
 public:
  bool DbCharsetCompare = false;
  bool FldCharsetCompare = false;
  TUpdateDescriptionType UpdateDescriptionMode = udSysTables;
  bool ModifySystemTables = false;  // stored and copied only
  bool GenerateCOMMIT = false;
  bool UseRECONNECT = true;
  bool AllowDataTypeConversion = false;
  bool UpdateFieldPosition = true;
  bool ExtractOnlyComparedObjects = true;
  bool IgnoreIBEObjects = true;

  void Assign(const TPersistent& Source) override;
  const char* ClassName() const override { return "TIBCompareOptions"; }
  // Back to defaults except ModifySystemTables, GenerateCOMMIT, AllowDataTypeConversion.
  void Reset();
};

// Information about one database, filled by the connection after connecting.
class TIBDatabaseOptions : public TPersistent {
 public:
  std::string ServerVersion;
  int ODSMajorVersion = 0;
  int ODSMinorVersion = 0;
  int PageSize = 0;
  bool ForcedWrites = false;
  int SweepInterval = 0;
  bool ReadOnly = false;
  int NumBuffers = 0;
  int DBImplementationNo = 0;
  int DBImplementationClass = 0;
  int SQLDialect = 0;

  // On-disk structure 12 (Firebird 3) or later: the catalog has packages, identities and
  // COMMENT ON, and refuses updates of its system tables.
  bool Ods12OrLater() const { return ODSMajorVersion >= 12; }

  void Assign(const TPersistent& Source) override;
  const char* ClassName() const override { return "TIBDatabaseOptions"; }
  // Clears the version text, both ODS numbers, the page size and the forced-writes flag.
  void Reset();
};

// Server settings of one side.
class TIBServerOptions : public TPersistent {
 public:
  TIBSQLServerVersionType SQLServerVersion = st_FireBird_15;
  TIBSQLDialectType SQLDialect = 3;
  TIBCompareOptions IBCompareOptions;
  TIBDatabaseOptions DatabaseOptions;

  // The database's default character set. Always stored upper-cased.
  const std::string& GetDBCharSet() const { return FDBCharSet; }
  void SetDBCharSet(const std::string& Value);
  // The character set texts travel in on the connection (SET NAMES, LC_CTYPE): the one asked
  // for when the connection keeps it, else the database's default. Stored upper-cased.
  const std::string& GetTextCharSet() const {
    return FTextCharSet.empty() ? FDBCharSet : FTextCharSet;
  }
  // Empty: texts travel in the database's default character set.
  void SetTextCharSet(const std::string& Value);

  // Accepts any TIBServerOptions (descendants included).
  void Assign(const TPersistent& Source) override;
  const char* ClassName() const override { return "TIBServerOptions"; }
  // Dialect 3, no character set, database information and compare options reset.
  void Reset();

  // "SET NAMES " + the text character set when one is set and it is not "NONE"; else empty.
  std::string SetNamesSQL() const;
  // "SET SQL DIALECT 3" for dialect 3; else empty.
  std::string SetDialectSQL() const;

 private:
  std::string FDBCharSet;
  std::string FTextCharSet;
};

class TIBComparerOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBComparerOptions"; }
};
class TIBSQLExecOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBSQLExecOptions"; }
};
class TIBEngineOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBEngineOptions"; }
};

// Owned by each metadata collection; nothing on the comparison path reads it.
class TScriptOptions : public TPersistent {
 public:
  bool GenerateScript = true;
  bool Connect = true;
  bool SQLDialect = true;
  bool DBCharSet = true;
  bool LocalSQL = false;
  std::string FloatFormat;
  std::string DateFormat;
  std::string TimeFormat;
  std::string DateTimeFormat;

  void Assign(const TPersistent& Source) override;
  const char* ClassName() const override { return "TScriptOptions"; }
};

// Options of other products: only created, copied and reset on the InterBase/Firebird path.
class TOtherServerOptions : public TPersistent {
 public:
  std::string DBCharSet;
  int ServerVersion = 0;
  void Assign(const TPersistent& Source) override;
  void Reset() { DBCharSet.clear(); }
};
class TMSSQLServerOptions : public TOtherServerOptions {
 public:
  const char* ClassName() const override { return "TMSSQLServerOptions"; }
};
class TMySQLServerOptions : public TOtherServerOptions {
 public:
  const char* ClassName() const override { return "TMySQLServerOptions"; }
};
class TSybaseServerOptions : public TOtherServerOptions {
 public:
  const char* ClassName() const override { return "TSybaseServerOptions"; }
};

// Display conversions of the script header.
inline const char* BoolToOnOff(bool Value) {
  return Value ? "On" : "Off";
}
inline const char* BoolToTrueFalse(bool Value) {
  return Value ? "True" : "False";
}
