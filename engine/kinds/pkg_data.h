// The package kind of Firebird 3: a header (the signatures callers compile against) and a body
// (the routines). A changed body is dropped early, freeing what it uses, and created again at
// the end; a changed header empties its callers first and is altered in place, which keeps the
// grants on the package.
#pragma once

#include <map>
#include <string>

#include "engine/kinds/fld_data.h"
#include "engine/model/db_obj.h"

// A package (Kind 120). BodySQL holds the body source ("BEGIN ... END"), read by the body
// reader for the body's dependencies; empty when the package has no body.
class TPkgData : public TDbObj {
 public:
  explicit TPkgData(TObjs* AObjs);

  std::string HeaderSource;  // RDB$PACKAGE_HEADER_SOURCE: "BEGIN ... END"
  // Target: the script has dropped the body. Master: the body must be created again.
  bool BodyDropped = false;
  // Target: the script has altered the header to an empty one, to let go of a domain, column or
  // relation its parameters name; the master header is put back with the other headers.
  bool HeaderEmptied = false;
  // Target: what the header named was a view, so the header comes back once the views are
  // re-created. Master: the header names a view not there yet and is created or altered then.
  bool HeaderWaitsForViews = false;
  // Descriptions of the packaged routines and their parameters, keyed by what COMMENT ON names:
  // "PROCEDURE <package>.<routine>", "FUNCTION PARAMETER <package>.<routine>.<parameter>"...
  std::map<std::string, std::string> MemberDescriptions;
  // Master: the script creates or alters the header, which may take the members' descriptions.
  bool HeaderMade = false;

  bool HasBody() const { return !BodySQL.empty(); }
  // Master: makes the target's header this one now, for a caller made before the package phase
  // (a computed column, a view): the views the header names first, then CREATE or ALTER PACKAGE.
  // Nothing when the header is already there; nothing on the target side.
  void DoCreate() override;
  // While its header is being made the package is not there for its callers: a table made for
  // one of the views the header names leaves out the computed columns that call it.
  bool GetExists() const override { return !MakingHeader && TDbObj::GetExists(); }
  // "CREATE PACKAGE <name> AS" CR LF + the header source.
  std::string GetCreateSQL() const override;
  // "CREATE PACKAGE BODY <name> AS" CR LF + the body source; empty without a body.
  std::string GetCreateSQL2() const override;
  // "ALTER PACKAGE <name> AS" CR LF + the header source.
  std::string GetAlterSQL() const override;
  // "DROP PACKAGE <name>" (the body goes with it).
  std::string GetDropSQL() const override;
  // On a target package whose body is still there: "DROP PACKAGE BODY <name>" (with Emit), and
  // the master namesake is marked to get its body again. Callers keep compiling against the
  // header.
  void EmptyBody(bool Emit) override;

  const char* ClassName() const override { return "TPkgData"; }

 private:
  bool MakingHeader = false;  // a view the header names is being made: it cannot wait for it
};

// Target packages the master lacks are dropped; changed bodies (and the bodies of changed
// headers) are dropped, and the callers of changed headers emptied.
void DropPackages(const TCompareContext& Ctx);
// Master headers the target lacks are created, changed ones altered (before the procedures,
// triggers and views that call them get their texts).
void CreatePackages(const TCompareContext& Ctx);
// Before Used (a target domain, column, table or view) is dropped or rebuilt: target packages
// whose header names it (TYPE OF, TYPE OF COLUMN, a domain as a type) empty their callers, drop
// their body and get an empty header, which the server needs before it lets Used go.
void ReleasePackageHeaderUse(TDbObj& Used);
// Headers emptied for a view are put back once the views are re-created (and, as a last
// resort, any header still empty before the bodies).
void RestorePackageHeaders(const TCompareContext& Ctx);
// Descriptions of packaged routines and their parameters that differ, or whose header the
// script made ("COMMENT ON PROCEDURE <package>.<routine> IS ...").
void DescribePackageMembers(const TCompareContext& Ctx);
// Master bodies the target lacks (or that the script dropped) are created, once everything the
// bodies use exists.
void CreatePackageBodies(const TCompareContext& Ctx);
