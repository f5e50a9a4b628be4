#pragma once

#include <memory>
#include <string>

#include "engine/access/client/fb_client.h"
#include "tests/support/temp_folder.h"

// A fresh database in a temporary folder, created through the embedded engine, removed with
// its folder on destruction. db() is attached (embedded) until detach().
class TempDatabase {
 public:
  struct Options {
    std::string charSet;  // default character set; empty: none
    int dialect = 3;
    int pageSize = 0;              // 0: the engine's default
    bool serverReachable = false;  // the loopback server may open the file (see detach())
    std::string fileName = "test.fdb";
  };

  TempDatabase();
  explicit TempDatabase(const Options& options);
  ~TempDatabase();

  const std::string& path() const { return path_; }
  const TempFolder& folder() const { return *folder_; }
  // The attached database (opens it again after detach()).
  FbDatabase& db();
  // Runs a DDL/DML script statement by statement (SET TERM aware), each committed on its own.
  // Throws FbError naming the failing statement.
  void execute(const std::string& script);
  // Detaches, so that another process can open the file; a server-reachable database is
  // handed to the firebird user first.
  void detach();

 private:
  Options options_;
  std::unique_ptr<TempFolder> folder_;
  std::string path_;
  std::unique_ptr<FbDatabase> db_;
};

// Runs a script on an attached database, as TempDatabase::execute does.
void runSqlScript(FbDatabase& db, const std::string& script);
