// GRANT and REVOKE, and local mappings.

#include "engine/parse/ib_parser.h"

#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnt_data.h"
#include "engine/model/grant_types.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser_detail.h"
#include "engine/script/sql_exec.h"

using namespace ib_parse;

// Reads [CREATE|ALTER] MAPPING name USING ... [IN db [SERVERWIDE]] FROM [ANY] type [name] TO
// USER|ROLE [name]. The mapping is stored with PutMapping and recorded with the given action.
void TIbParser::ReadMapping(std::uint8_t Action) {
  NextToken();
  TObjs::TMapping m;
  m.Name = TakeName();
  // An unquoted word upper-cased, a quoted name as written.
  auto word = [this]() { return TakeName(); };
  ExpectIs("USING");
  // Using records the method as one character: 'S' for ANY PLUGIN SERVERWIDE, 'M' for MAPPING, and
  // '*' for the string '*'. A named plugin goes into Plugin instead.
  if (Is("PLUGIN")) {
    NextToken();
    m.Plugin = word();
  } else if (Is("ANY")) {
    NextToken();
    ExpectIs("PLUGIN");
    if (Is("SERVERWIDE")) {
      NextToken();
      m.Using = 'S';
    }
  } else if (Is("MAPPING")) {
    NextToken();
    m.Using = 'M';
  } else if (Token == tkString && StrValue == "*") {
    NextToken();
    m.Using = '*';
  } else {
    Error("Unknown mapping method");
  }
  if (Is("IN")) {
    NextToken();
    // A string literal is read from StrValue without advancing, so the next line steps past it. A
    // name is consumed by word().
    m.Db = Token == tkString ? StrValue : word();
    if (Token == tkString) NextToken();
    // SERVERWIDE after IN sets Using to 'S', replacing any method code set earlier.
    if (Is("SERVERWIDE")) {
      NextToken();
      m.Using = 'S';
    }
  }
  ExpectIs("FROM");
  // FROM ANY type maps every name of that type, stored as From = "*".
  if (Is("ANY")) {
    NextToken();
    m.FromType = word();
    m.From = "*";
  } else {
    m.FromType = word();
    m.From = Token == tkString ? StrValue : word();
    if (Token == tkString) NextToken();
  }
  ExpectIs("TO");
  m.ToRole = Is("ROLE");
  // Anything other than USER or ROLE is reported, and is read as USER because ToRole stays false.
  if (!m.ToRole && !Is("USER")) Error("Must be: USER or ROLE");
  NextToken();
  // The target name is optional. At the end of the statement To stays empty.
  if (Token != tkTerminator && Token != tkEOF) m.To = word();
  DoLog("Mapping: " + m.Name);
  if (Objs != nullptr) Objs->PutMapping(m);
  while (Token != tkEOF && Token != tkTerminator) NextToken();
  TStatement* st = nullptr;
  DoStatement(kStatement, m.Name, st, "", Action, oNone);
  EndStatement();
}

// Handles three forms: rights on a kind of object (CREATE/ALTER ANY/DROP ANY), privileges ON an
// object, and a list of roles. Each produces TGntData entries in the model, unless carried is
// false.
void TIbParser::ReadGrant() {
  NextToken();
  std::uint32_t privileges = 0;
  // Privileges on columns: each is a grant of its own, as the catalog lists them.
  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> columnGrants;
  std::string objectName;
  int objectType = -1;
  // Set to false for a grant the model will not hold. Such a grant is only noted as uncarried.
  bool carried = true;
  // Both tests look at the first word only, before any token is consumed.
  const bool kindRight = Is("CREATE") || Is("ALTER") || Is("DROP");
  const bool privilegeList = Is("ALL") || Is("DELETE") || Is("EXECUTE") || Is("INSERT") ||
                             Is("REFERENCES") || Is("SELECT") || Is("UPDATE") || Is("USAGE");
  std::vector<std::string> roles;
  if (kindRight) {
    // CREATE <kind>, ALTER ANY <kind>, DROP ANY <kind>, ALTER or DROP DATABASE.
    privileges = Is("CREATE") ? Privilege::Create
                 : Is("ALTER") ? Privilege::AlterAny
                               : Privilege::DropAny;
    NextToken();
    if (Is("ANY")) NextToken();
    // The first matching kind word is used. CHARACTER must be followed by SET and becomes
    // "CHARACTER SET".
    for (const char* word : {"TABLE", "VIEW", "PROCEDURE", "FUNCTION", "PACKAGE", "GENERATOR",
                             "SEQUENCE", "DOMAIN", "EXCEPTION", "ROLE", "CHARACTER", "COLLATION",
                             "FILTER", "DATABASE"}) {
      if (!Is(word)) continue;
      NextToken();
      std::string kind = word;
      if (kind == "CHARACTER") {
        ExpectIs("SET");
        kind = "CHARACTER SET";
      }
      objectName = KindRightObjectName(kind);
      objectType = KindRightObjectType(objectName);
      break;
    }
    // No kind word matched, so no name was set. The statement is reported and skipped.
    if (objectName.empty()) {
      Error("Unknown kind of object in GRANT: " + GetTokenName(Token));
      SkipToTerminator();
      return;
    }
  } else if (privilegeList) {
    // Privileges are ORed together until ON, and commas between them are skipped.
    while (Token != tkEOF && Token != tkTerminator && !Is("ON")) {
      if (Is("ALL")) {
        // ALL covers five privileges. It does not include EXECUTE or USAGE.
        privileges |= Privilege::Insert | Privilege::Update | Privilege::Delete |
                      Privilege::Select | Privilege::References;
        NextToken();
        if (Is("PRIVILEGES")) NextToken();
      } else if (Is("DELETE")) {
        privileges |= Privilege::Delete;
        NextToken();
      } else if (Is("EXECUTE")) {
        privileges |= Privilege::Execute;
        NextToken();
      } else if (Is("INSERT")) {
        privileges |= Privilege::Insert;
        NextToken();
      } else if (Is("SELECT")) {
        privileges |= Privilege::Select;
        NextToken();
      } else if (Is("UPDATE") || Is("REFERENCES")) {
        const std::uint32_t bit = Is("UPDATE") ? Privilege::Update : Privilege::References;
        NextToken();
        if (Token == tkLParen) {
          columnGrants.push_back({bit, {}});
          ReadNameList(columnGrants.back().second);
        } else {
          privileges |= bit;
        }
      } else if (Is("USAGE")) {
        privileges |= Privilege::Usage;
        NextToken();
      } else if (Token == tkComma) {
        NextToken();
      } else {
        Error("Unknown privilege: " + GetTokenName(Token));
        SkipToTerminator();
        return;
      }
    }
    ExpectIs("ON");
    // The kind word is optional. Without it objectType stays -1 until the model lookup below.
    if (Is("PROCEDURE")) {
      objectType = GrantObject::Procedure;
      NextToken();
    } else if (Is("TABLE") || Is("VIEW")) {
      objectType = GrantObject::Relation;
      NextToken();
    } else if (Is("TRIGGER")) {
      objectType = GrantObject::Trigger;
      NextToken();
    } else if (Is("FUNCTION")) {
      objectType = GrantObject::Function;
      NextToken();
    } else if (Is("PACKAGE")) {
      objectType = GrantObject::Package;
      NextToken();
    } else if (Is("SEQUENCE") || Is("GENERATOR") || Is("EXCEPTION")) {
      objectType = Is("EXCEPTION") ? GrantObject::Exception : GrantObject::Generator;
      NextToken();
    }
    objectName = TakeName();
    // USAGE is granted on sequences and exceptions only, always named with their kind.
    if ((privileges & Privilege::Usage) && objectType != GrantObject::Exception &&
        objectType != GrantObject::Generator)
      carried = false;
    // Guesses the kind from the model: a table or view becomes Relation, a known procedure becomes
    // Procedure, and an RDB$ name granted SELECT becomes Relation. Otherwise the kind stays -1.
    if (objectType == -1 && Objs) {
      if (Objs->FindTable(objectName) || Objs->FindView(objectName))
        objectType = GrantObject::Relation;
      else if (Objs->FindProcedure(objectName))
        objectType = GrantObject::Procedure;
      else if (orbelo_text::UpperAscii(objectName).rfind("RDB$", 0) == 0 &&
               (privileges & Privilege::Select))
        objectType = GrantObject::Relation;
    }
  } else {
    // GRANT role1, role2 TO ... : the role names are collected, and objectName stays empty.
    while (IsNameToken()) {
      roles.push_back(TakeName());
      if (Token != tkComma) break;
      NextToken();
    }
    objectType = GrantObject::Role;
  }
  ExpectIs("TO");
  struct Grantee {
    std::string Name;
    int Type;
  };
  std::vector<Grantee> grantees;
  // Each grantee may carry a kind word. GROUP counts as a user. Without a kind word, a name the
  // model knows as a role is taken as a role, anything else as a user.
  while (Token != tkEOF && Token != tkTerminator) {
    int type = -1;
    if (Is("PROCEDURE")) {
      type = GrantObject::Procedure;
      NextToken();
    } else if (Is("TRIGGER")) {
      type = GrantObject::Trigger;
      NextToken();
    } else if (Is("VIEW")) {
      type = GrantObject::View;
      NextToken();
    } else if (Is("USER") || Is("GROUP")) {
      type = GrantObject::User;
      NextToken();
    } else if (Is("ROLE")) {
      type = GrantObject::Role;
      NextToken();
    } else if (Is("FUNCTION")) {
      type = GrantObject::Function;
      NextToken();
    } else if (Is("PACKAGE")) {
      type = GrantObject::Package;
      NextToken();
    }
    const std::string g = TakeName();
    if (type == -1) type = Objs && Objs->FindRole(g) ? GrantObject::Role : GrantObject::User;
    grantees.push_back({g, type});
    if (Token != tkComma) break;
    NextToken();
  }
  int option = 0;
  // Trailing clauses are WITH GRANT OPTION, WITH ADMIN OPTION, and GRANTED BY or AS with a name
  // that is read and discarded.
  while (Token != tkEOF && Token != tkTerminator) {
    if (Is("WITH")) {
      NextToken();
      if (Is("GRANT") || Is("ADMIN")) {
        // The catalog keeps 2 for the admin option of a role.
        option = Is("ADMIN") ? 2 : 1;
        NextToken();
        ExpectIs("OPTION");
      } else {
        Error("Must be: with GRANT/ADMIN option");
        break;
      }
    } else if (Is("GRANTED") || Is("AS")) {
      NextToken();
      if (Is("BY")) NextToken();
      TakeName();
    } else {
      Error("Unknown token in GRANT: " + GetTokenName(Token));
      break;
    }
  }
  // The statement is ended before the model is touched. Without a model, the grant is only parsed.
  EndStatement();
  if (!Objs) return;
  if (!carried) {
    NoteUncarried("grant on " + objectName);
    return;
  }
  // The privilege forms have no role list, so the object itself is the single target.
  if (roles.empty()) roles.push_back(objectName);
  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> parts;
  // A whole-object part is added when there are plain privileges, or when there are no column
  // grants at all. A role grant, with privileges 0 and no columns, therefore still yields one
  // part.
  if (privileges != 0 || columnGrants.empty()) parts.push_back({privileges, {}});
  parts.insert(parts.end(), columnGrants.begin(), columnGrants.end());
  // One TGntData is created per target, grantee and part. For example, GRANT SELECT, UPDATE (A) ON
  // T TO U1, U2 gives 2 × 2 = 4 grants.
  for (const auto& role : roles)
    for (const auto& gr : grantees)
      for (const auto& part : parts) {
      auto g = std::make_unique<TGntData>(Objs);
      g->Privileges = part.first;
      g->GrantColumns = part.second;
      g->ObjectName = role;
      g->ObjectType = objectType;
      g->Grantee = gr.Name;
      g->GranteeType = gr.Type;
      g->GrantOption = option;
      if (LogWanted()) DoLog("Grant: " + g->GetCreateSQL());
      Objs->AddGrant(std::move(g));
    }
}

// REVOKE is skipped up to its terminator and recorded as a drop of a grant. Grants already in the
// model are left as they are.
void TIbParser::ReadRevoke() {
  while (Token != tkEOF && Token != tkTerminator) NextToken();
  TStatement* st = nullptr;
  DoStatement(kStatement, "", st, "", aDrop, oGrant);
  EndStatement();
}
