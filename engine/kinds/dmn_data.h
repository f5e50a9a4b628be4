// The domain kind: a named field definition, altered in place where ALTER DOMAIN can, and
// otherwise rebuilt with its columns through the guarded row copy, so they keep their data. Targets of ODS 12 and later refuse
// system-table updates: there nullability and character set use ALTER DOMAIN, and what no
// ALTER DOMAIN can change (collation, BLOB sub-type or segment, a shorter length) is left as a
// comment in the script.
#pragma once

#include <memory>
#include <string>

#include "engine/kinds/fld_data.h"

// A domain (Kind 100). Name and Description are the domain's; everything else is FieldDef's.
class TDmnData : public TDbObj {
 public:
  explicit TDmnData(TObjs* AObjs);
  ~TDmnData() override;

  std::unique_ptr<TFldData> FieldDef;  // owned; same collection as the domain
  // Master side: the check names a table, view or routine the script has not made yet, so the
  // domain is made or altered without it and AddWaitingDomainChecks adds it.
  bool CheckWaits = false;

  // "CREATE DOMAIN <name> AS <definition>", without the check while it waits.
  std::string GetCreateSQL() const override;
  // True when the domain has a check (not only blanks).
  bool HasCheck() const;
  // True when the check names an object other than a domain that does not exist yet.
  bool CheckUsesMissing() const;
  std::string GetDisplayName() const override { return Name; }
  // A check that waits lets go of what it names; base prerequisites, then every pending
  // prerequisite domain is created.
  void CreatePrerequisites() override;
  // Target side: drops the check ("ALTER DOMAIN <name> DROP CONSTRAINT"); the master's check
  // then waits.
  void ReleaseCheck() override;
  // Base dependents, then pending dependent domains and views are dropped and dependent columns
  // drop their own dependents.
  void DropDependents() override;

  const char* ClassName() const override { return "TDmnData"; }
};

// Creates master domains the target lacks ("/* Create Domains... */").
void CreateDomains(const TCompareContext& Ctx);
// Alters every paired domain whose definition changed; description changes.
void AlterDomains(const TCompareContext& Ctx);
// Brings target domain T to master domain M's definition in place.
void AlterDomain(const TCompareContext& Ctx, TDmnData& M, TDmnData& T);
// Adds the checks that waited for what they name ("ALTER DOMAIN <name> ADD CHECK ...").
void AddWaitingDomainChecks(const TCompareContext& Ctx);
// Drops target domains the master lacks, re-creating the views that used them.
void DropDomains(const TCompareContext& Ctx);
