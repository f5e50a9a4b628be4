// A look at a database through an attachment of the upgrade's own, in a read-only, read
// committed transaction: it sees what others committed, holds no snapshot back and changes
// nothing, whatever else runs on the database.
#pragma once

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_transaction.h"

class TUpgradeReadOnly {
 public:
  // Attaches with Target's name and login and starts the transaction. Throws FbError.
  explicit TUpgradeReadOnly(const FbDatabase& Target);
  TUpgradeReadOnly(const TUpgradeReadOnly&) = delete;
  TUpgradeReadOnly& operator=(const TUpgradeReadOnly&) = delete;

  // Ends the transaction and detaches. Throws FbError; without it, both end when this goes.
  void Close();

  FbDatabase Db;
  FbTransaction Tr{&Db};  // declared after Db: it ends first
};
