// One upgrade at a time on a database, from any station: the holder keeps an attachment marked
// with a process name of its own; among the marked attachments the oldest one holds the lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/client/fb_database.h"
#include "engine/upgrade/upgrade_result.h"

class TUpgradeLock {
 public:
  TUpgradeLock();
  ~TUpgradeLock();
  // Attaches to the database of Target's name and credentials and checks that no older
  // marked attachment exists. False with Error set (another upgrade, or the attach failed).
  bool Acquire(const FbDatabase& Target, std::string& Error);
  // Why the last Acquire was refused: Lock (another upgrade holds it; the detail names it as
  // UpgradeLockHolder does) or InUse (the embedded engine keeps the file to another process;
  // the detail is the server's text). None after a success or a failure that is no refusal.
  TUpgradeRefusal Refusal() const { return FRefusal; }
  const std::string& RefusalDetail() const { return FRefusalDetail; }
  // Detaches; nothing when not held.
  void Release();
  bool Held() const;

 private:
  std::unique_ptr<FbDatabase> FDatabase;
  TUpgradeRefusal FRefusal = TUpgradeRefusal::None;
  std::string FRefusalDetail;
};

// Who holds the upgrade lock of Target's database ("started <time> from <address>, process
// <pid>"); empty when no upgrade runs there, or when that cannot be read.
std::string UpgradeLockHolder(const FbDatabase& Target);

// The process name that marks an upgrade's lock attachment.
extern const char* const kUpgradeLockProcess;

// Who holds the row lock that stopped a statement with Error, each "user U from A, program P
// (pid N)": the attachment of the transaction the server named, else every other attachment
// with a transaction under way. Read through a read-only attachment of its own; empty when
// nobody can be named (never throws: naming the holder is a courtesy).
std::vector<std::string> UpgradeRowLockHolders(const FbDatabase& Target, const std::string& Error);
