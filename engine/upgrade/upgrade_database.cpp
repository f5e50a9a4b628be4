/*
 * Wraps three client-library calls (server-name test, UTF-8 file names, signal hook) and builds a
 * TUpgradeDatabase from a caller's TUpgradeConnection. The constructor fills the FbDatabase
 * parameter list, adding each optional setting only when it is non-empty or positive. It then
 * binds Conn to that database with the login prompt off, so an attachment never asks for
 * credentials. Conn's error handler stores each text in LastError and then passes it to the
 * caller's OnError, if one was given.
 */
#include "engine/upgrade/upgrade_database.h"

#include <string>
#include <utility>

#include "engine/access/client/fb_locale.h"
#include "engine/access/client/fb_signals.h"
#include "engine/extract/ib_database_extract.h"

bool UpgradeIsServerName(const std::string& Database) {
  return FbDatabase::isRemoteName(Database);
}

bool UpgradeUseUtf8FileNames() {
  return fbUseUtf8FileNames();
}

bool UpgradeKeepAttachmentsOnSignal(void (*OnSignal)()) {
  return fbKeepAttachmentsOnSignal(OnSignal);
}

TUpgradeDatabase::TUpgradeDatabase(const TUpgradeConnection& D, const std::string& Name,
                                   TErrorMessageEvent OnError) {
  Database.setDatabaseName(D.Database);
  // user_name is added even when User is empty, unlike the conditional parameters that follow.
  Database.params().add("user_name=" + D.User);
  if (!D.Role.empty()) Database.params().setValue("sql_role_name", D.Role);
  if (!D.Password.empty()) Database.params().setValue("password", D.Password);
  if (!D.CharSet.empty()) Database.params().setValue("lc_ctype", D.CharSet);
  if (D.ConnectTimeout > 0)
    Database.params().setValue("connect_timeout", std::to_string(D.ConnectTimeout));
  if (D.AnswerTimeout > 0)
    Database.params().setValue("answer_timeout", std::to_string(D.AnswerTimeout));
  // The catalog reading's page cache: a reading touches about a thousand pages, most once.
  if (D.ForReading)
    Database.params().setValue("cache_pages", std::to_string(TIBDBExtract::ReadingCachePages));
  Database.setLoginPrompt(false);
  Database.setSqlDialect(D.SQLDialect);
  Conn.KeepCharSet = D.KeepCharSet;
  Conn.Name = Name;
  Conn.SetDatabase(&Database);
  Conn.SetDatabaseType(dbInterBase);
  Conn.SetConnectionType(1);
  Conn.OnErrorMessage = [this, OnError = std::move(OnError)](void* Sender,
                                                             const std::string& Text) {
    LastError = Text;
    if (OnError) OnError(Sender, Text);
  };
}
