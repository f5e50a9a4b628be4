// The readers of roles and privileges.
#include "engine/extract/ib_database_extract.h"

#include <algorithm>
#include <vector>

#include "engine/access/dbc_db_engine.h"
#include "engine/extract/extract_rows.h"
#include "engine/kinds/gnt_data.h"
#include "engine/kinds/rol_data.h"
#include "engine/model/objs.h"

using namespace ExtractDecode;
using namespace extract_rows;

namespace {

std::uint32_t privilegeOf(const std::string& letter) {
  if (letter.empty()) return 0;
  switch (letter[0]) {
    case 'S': return Privilege::Select;
    case 'I': return Privilege::Insert;
    case 'U': return Privilege::Update;
    case 'D': return Privilege::Delete;
    case 'R': return Privilege::References;
    case 'X': return Privilege::Execute;
    case 'G': return Privilege::Usage;
    case 'C': return Privilege::Create;
    case 'L': return Privilege::AlterAny;
    case 'O': return Privilege::DropAny;
    default: return 0;
  }
}

}  // namespace

void TIBDBExtract::extractRoles() {
  if (!FCaps.RolesTable) return;
  DoLogNextLine("Extracting roles...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  if (FCensus.Roles == 0) return;
  std::vector<std::string> lines = {std::string("Select R.RDB$ROLE_NAME, R.RDB$OWNER_NAME") +
                                    (FCaps.RoleDescription ? ", R.RDB$DESCRIPTION " : " ") +
                                    rolesFrom()};
  lines.push_back("Order By R.Rdb$Role_Name");
  setLines(q, lines);
  q.Open();
  while (!q.Eof()) {
    auto r = std::make_unique<TRolData>(o);
    r->Name = name(q, "RDB$ROLE_NAME");
    r->RoleOwner = name(q, "RDB$OWNER_NAME");
    if (FCaps.RoleDescription) r->Description = str(q, "RDB$DESCRIPTION");
    const std::string line = "--- " + r->Name;
    o->AddObject(std::move(r));
    logObject(line);
    q.Next();
  }
  finish(q);
}

void TIBDBExtract::extractGrants() {
  DoLogNextLine("Extracting grants...");
  TObjs* o = objs();
  TDBCQuery& q = *FQuery;
  // The role memberships, procedure and Firebird 3 privileges in one pass over the
  // privileges; the table and view privileges from the relations, each relation's through the
  // index on the privileges' relation name (the "|| ''" keeps the join in that direction).
  const std::string head =
      " SELECT PRV.RDB$USER, PRV.RDB$GRANTOR, PRV.RDB$PRIVILEGE,"
      " PRV.RDB$GRANT_OPTION, PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME,"
      " PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE, Cast(0 as integer) SRT";
  const std::string ibeLine = " and PRV.RDB$RELATION_NAME not like 'IBE$%' ";
  std::vector<std::string> lines = {
      head,
      " FROM RDB$USER_PRIVILEGES PRV",
      // Most rows are rights on relations (0), domains (9), character sets (11) and collations
      // (17), none of the kinds below: one or two comparisons send them away.
      " WHERE PRV.RDB$OBJECT_TYPE >= 5 AND PRV.RDB$OBJECT_TYPE <> 9 AND PRV.RDB$OBJECT_TYPE <> 17"
      " AND PRV.RDB$OBJECT_TYPE <> 11",
      " AND ((PRV.RDB$OBJECT_TYPE = 13 AND PRV.RDB$USER_TYPE = 8 AND PRV.RDB$PRIVILEGE = 'M')",
      "  OR (PRV.RDB$OBJECT_TYPE = 5 AND PRV.RDB$PRIVILEGE = 'X' AND EXISTS (SELECT 1",
      "   FROM RDB$PROCEDURES PRC WHERE PRC.RDB$PROCEDURE_NAME = PRV.RDB$RELATION_NAME AND",
      "   PRC.RDB$OWNER_NAME <> PRV.RDB$USER))"};
  // Exceptions, sequences, functions and packages; an owner's own rights come with the object.
  if (FCaps.Firebird3) {
    lines.push_back("  OR (PRV.RDB$OBJECT_TYPE IN (7, 14, 15, 18) AND PRV.RDB$GRANTOR IS NOT NULL "
                    "AND PRV.RDB$GRANTOR <> PRV.RDB$USER)");
    // Rights over a kind of objects (CREATE TABLE, ALTER ANY VIEW, DROP DATABASE) to a user or
    // a role.
    lines.push_back("  OR (PRV.RDB$OBJECT_TYPE BETWEEN 20 AND 32 AND PRV.RDB$USER_TYPE IN (8, 13) "
                    "AND PRV.RDB$PRIVILEGE IN ('C', 'L', 'O') AND PRV.RDB$GRANTOR IS NOT NULL "
                    "AND PRV.RDB$GRANTOR <> PRV.RDB$USER)");
  }
  lines.push_back(" )");
  if (ibeFilter()) lines.push_back(ibeLine);
  lines.push_back(" UNION");
  lines.push_back(head);
  for (const char* l :
       {" FROM RDB$RELATIONS REL JOIN RDB$USER_PRIVILEGES PRV",
        "  ON PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME || ''",
        " WHERE REL.RDB$OWNER_NAME <> PRV.RDB$USER AND PRV.RDB$PRIVILEGE <> 'M' AND",
        "  REL.RDB$SECURITY_CLASS STARTING WITH 'SQL$' "})
    lines.push_back(l);
  if (ibeFilter()) lines.push_back(ibeLine);
  lines.push_back(" ORDER BY  9, 1, 6, 4");
  setLines(q, lines);

  std::unique_ptr<TGntData> g;
  auto finishGrant = [&]() {
    if (!g) return;
    if (g->Grantee.empty()) {
      g.reset();
      return;
    }
    const std::string line = "---" + g->GetFullName();
    if (o->AddGrant(std::move(g))) logObject(line);
    g.reset();
  };

  q.Open();
  while (!q.Eof()) {
    const std::string user = name(q, "RDB$USER");
    const std::string relation = name(q, "RDB$RELATION_NAME");
    const std::uint32_t privilege = privilegeOf(name(q, "RDB$PRIVILEGE"));
    const int userType = num(q, "RDB$USER_TYPE");
    const int objectType = num(q, "RDB$OBJECT_TYPE");
    const std::string field = name(q, "RDB$FIELD_NAME");
    const int option = num(q, "RDB$GRANT_OPTION");
    // A right over a kind of objects is a grant of its own.
    const bool same = g && objectType < Privilege::kFirstKindType && g->Grantee == user &&
                      g->ObjectName == relation && g->GrantOption == option;
    if (same && field.empty() && g->GrantColumns.empty()) {
      g->Privileges |= privilege;
    } else if (same && !field.empty() && g->Privileges == privilege) {
      if (std::find(g->GrantColumns.begin(), g->GrantColumns.end(), field) ==
          g->GrantColumns.end())
        g->GrantColumns.push_back(field);
    } else {
      finishGrant();
      g = std::make_unique<TGntData>(o);
      g->Grantee = user;
      g->ObjectName = relation;
      g->GranteeType = userType;
      g->ObjectType = objectType;
      g->GrantOption = option;
      if (!field.empty()) g->GrantColumns.push_back(field);
      g->Privileges = privilege;
    }
    q.Next();
  }
  finishGrant();
  finish(q);
  o->RekeyGrants();
}
