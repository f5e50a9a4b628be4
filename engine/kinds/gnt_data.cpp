/*
 * Renders grant and revoke statements for role memberships, object privileges and kind-wide
 * rights, and runs the grant steps of a comparison. A grant's rendered text serves as its
 * identity. RevokeGrants revokes each existing target grant whose counterpart is missing or
 * renders differently. AddGrants scripts master grants that have no counterpart or are not marked
 * existing. The kind-right table links a type number, a catalog object name and a statement word,
 * and three lookup functions search it. Both steps filter grants by the comparer's role, user and
 * object grant settings.
 */
#include "engine/kinds/gnt_data.h"

#include <vector>

#include "engine/kinds/kind_index.h"
#include "engine/model/grant_types.h"
#include "engine/model/objs.h"
#include "engine/script/sql_exec.h"

namespace {
// These are the five table privileges; a relation grant holding exactly these is written as ALL.
constexpr std::uint32_t kTablePrivileges = Privilege::Insert | Privilege::Update |
                                           Privilege::Delete | Privilege::Select |
                                           Privilege::References;

std::string join(const std::vector<std::string>& Items, const char* Sep) {
  std::string out;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += Sep;
    out += Items[i];
  }
  return out;
}

// The privileges other than ALL and EXECUTE, in the order statements list them.
void addPlainPrivileges(std::uint32_t Privileges, std::vector<std::string>& Words) {
  if (Privileges & Privilege::Delete) Words.push_back("DELETE");
  if (Privileges & Privilege::Insert) Words.push_back("INSERT");
  if (Privileges & Privilege::Select) Words.push_back("SELECT");
  if (Privileges & Privilege::Update) Words.push_back("UPDATE");
  if (Privileges & Privilege::References) Words.push_back("REFERENCES");
}

// Gives the word naming the grantee's kind; any other grantee type gets no word.
std::string granteePrefix(std::int32_t GranteeType) {
  switch (GranteeType) {
    case GrantObject::View:
      return "VIEW ";
    case GrantObject::Trigger:
      return "TRIGGER ";
    case GrantObject::Procedure:
      return "PROCEDURE ";
    case GrantObject::Function:
      return "FUNCTION ";
    case GrantObject::Package:
      return "PACKAGE ";
    default:
      return {};
  }
}

// The word naming the kind of object a grant is on ("" for relations and roles).
std::string objectPrefix(std::int32_t ObjectType) {
  switch (ObjectType) {
    case GrantObject::Procedure:
      return "PROCEDURE ";
    case GrantObject::Exception:
      return "EXCEPTION ";
    case GrantObject::Generator:
      return "SEQUENCE ";
    case GrantObject::Function:
      return "FUNCTION ";
    case GrantObject::Package:
      return "PACKAGE ";
    default:
      return {};
  }
}

TGntData* asGrant(TDbObj* o) {
  return dynamic_cast<TGntData*>(o);
}

struct KindRight {
  std::int32_t Type;
  const char* ObjectName;
  const char* Word;
};

// Each row is a type number, a catalog object name and a statement word; lookups take the first
// match.
constexpr KindRight kKindRights[] = {
    {20, "SQL$DATABASE", "DATABASE"},     {21, "SQL$TABLES", "TABLE"},
    {22, "SQL$VIEWS", "VIEW"},            {23, "SQL$PROCEDURES", "PROCEDURE"},
    {24, "SQL$FUNCTIONS", "FUNCTION"},    {25, "SQL$PACKAGES", "PACKAGE"},
    {26, "SQL$GENERATORS", "GENERATOR"},  {27, "SQL$DOMAINS", "DOMAIN"},
    {28, "SQL$EXCEPTIONS", "EXCEPTION"},  {29, "SQL$ROLES", "ROLE"},
    {30, "SQL$CHARSETS", "CHARACTER SET"}, {31, "SQL$COLLATIONS", "COLLATION"},
    {32, "SQL$FILTERS", "FILTER"}};

// "CREATE TABLE", "ALTER ANY TABLE", "DROP DATABASE": the database has no ANY.
std::string kindRightText(std::uint32_t Privileges, const std::string& ObjectName) {
  // CREATE takes precedence over ALTER, and ALTER over DROP, when several bits are set; with none
  // of them, the bare word is returned. Example: AlterAny on SQL$TABLES gives "ALTER ANY TABLE".
  const std::string word = KindRightWord(ObjectName);
  const char* any = ObjectName == "SQL$DATABASE" ? "" : "ANY ";
  if (Privileges & Privilege::Create) return "CREATE " + word;
  if (Privileges & Privilege::AlterAny) return std::string("ALTER ") + any + word;
  if (Privileges & Privilege::DropAny) return std::string("DROP ") + any + word;
  return word;
}
}  // namespace

std::string KindRightWord(const std::string& ObjectName) {
  for (const KindRight& k : kKindRights)
    if (ObjectName == k.ObjectName) return k.Word;
  return {};
}

std::string KindRightObjectName(const std::string& Word) {
  // SEQUENCE is accepted as a second spelling of the generators' word, while KindRightWord gives
  // back only GENERATOR.
  if (Word == "SEQUENCE") return "SQL$GENERATORS";
  for (const KindRight& k : kKindRights)
    if (Word == k.Word) return k.ObjectName;
  return {};
}

int KindRightObjectType(const std::string& ObjectName) {
  for (const KindRight& k : kKindRights)
    if (ObjectName == k.ObjectName) return k.Type;
  // Gives 0 when the name is not in the table.
  return 0;
}

TGntData::TGntData(TObjs* AObjs) : TGntBase(AObjs) {}

int TGntData::Dialect() const {
  // Without a collection the grant is rendered for dialect 3.
  return Objs != nullptr ? Objs->IBServerOptions.SQLDialect : 3;
}

std::string TGntData::Quote(const std::string& Text, int ADialect) const {
  // Without a collection, names are returned unquoted.
  if (Objs == nullptr) return Text;
  return QuoteIdentifier(Text, Objs->DatabaseType, ADialect,
                         Objs->IBServerOptions.SQLServerVersion);
}

std::string TGntData::GrantText(int ADialect) const {
  // For a role membership, the role is ObjectName and the member is Grantee, both written without
  // kind words.
  if (ObjectType == GrantObject::Role) {
    std::string sql = "GRANT " + Quote(ObjectName, ADialect) + " TO " + Quote(Grantee, ADialect);
    // Firebird 3 stores the admin option as 2, older servers as 1.
    if (GrantOption != 0) sql += " WITH ADMIN OPTION";
    return sql;
  }
  // For ObjectType -1, the stored RawText is the statement.
  if (ObjectType == -1) return RawText;
  // Types from kFirstKindType up are kind-wide rights, granted to a role or otherwise to a user.
  if (ObjectType >= Privilege::kFirstKindType) {
    std::string sql = "GRANT " + kindRightText(Privileges, ObjectName) + " TO " +
                      (GranteeType == GrantObject::Role ? "ROLE " : "USER ") +
                      Quote(Grantee, ADialect);
    if (GrantOption == 1) sql += " WITH GRANT OPTION";
    return sql;
  }

  std::vector<std::string> words;
  // ALL replaces the plain words when the All bit is set or a relation holds all five table
  // privileges. EXECUTE and USAGE are appended either way. Example: Select|Update on a table gives
  // "GRANT SELECT, UPDATE ON ...".
  if ((Privileges & Privilege::All) ||
      (ObjectType == GrantObject::Relation && Privileges == kTablePrivileges))
    words.push_back("ALL");
  else
    addPlainPrivileges(Privileges, words);
  if (Privileges & Privilege::Execute) words.push_back("EXECUTE");
  if (Privileges & Privilege::Usage) words.push_back("USAGE");

  std::string sql = "GRANT " + join(words, ", ");
  // Column-level grants list their quoted columns after the privilege words.
  if (!GrantColumns.empty()) {
    std::vector<std::string> cols;
    for (const std::string& c : GrantColumns) cols.push_back(Quote(c, ADialect));
    sql += " (" + join(cols, ", ") + ")";
  }
  // A grant with no object name has no ON clause.
  if (!ObjectName.empty()) sql += " ON " + objectPrefix(ObjectType) + Quote(ObjectName, ADialect);
  sql += " TO " + granteePrefix(GranteeType) + Quote(Grantee, ADialect);
  // Only GrantOption 1 adds WITH GRANT OPTION here, while the role branch accepts any nonzero
  // value.
  if (GrantOption == 1) sql += " WITH GRANT OPTION";
  return sql;
}

std::string TGntData::RevokeText(int ADialect) const {
  if (ObjectType == GrantObject::Role)
    return "REVOKE " + Quote(ObjectName, ADialect) + " FROM " + Quote(Grantee, ADialect);
  // Kind-wide rights are revoked with the same right text that grants them, without any option.
  if (ObjectType >= Privilege::kFirstKindType)
    return "REVOKE " + kindRightText(Privileges, ObjectName) + " FROM " +
           (GranteeType == GrantObject::Role ? "ROLE " : "USER ") + Quote(Grantee, ADialect);

  // Unlike GrantText, the All bit yields ALL only on relations; other objects get their plain
  // words.
  std::vector<std::string> words;
  // A grant read as ALL (a script's GRANT ALL) is revoked as ALL rather than with no words.
  if ((ObjectType == GrantObject::Relation && Privileges == kTablePrivileges) ||
      (ObjectType == GrantObject::Relation && (Privileges & Privilege::All)))
    words.push_back("ALL");
  else
    addPlainPrivileges(Privileges, words);
  if (Privileges & Privilege::Execute) words.push_back("EXECUTE");
  if (Privileges & Privilege::Usage) words.push_back("USAGE");

  // The whole privilege goes, its grant option with it: revoking only the option would leave a
  // grant the master lacks, and a grant that changes is granted again afterwards anyway.
  std::string sql = "REVOKE " + join(words, ", ");
  sql += " ON " + objectPrefix(ObjectType) + Quote(ObjectName, ADialect) + " FROM ";
  sql += granteePrefix(GranteeType) + Quote(Grantee, ADialect);
  return sql;
}

std::string TGntData::GetCreateSQL() const {
  return GrantText(Dialect());
}

std::string TGntData::GetDropSQL() const {
  return RevokeText(Dialect());
}

// The full name is the grant text rendered for dialect 1 rather than the collection's dialect.
std::string TGntData::GetFullName() const {
  return GrantText(1);
}

bool GrantPassesFilter(const TGntBase& Grant, TCmpObjSetType CompareObjects) {
  // Grants of any other kind always pass.
  switch (Grant.GrantKind) {
    case coRoleGrant:
      return CompareObjects.Contains(coRoleGrant);
    case coUserGrant:
      return CompareObjects.Contains(coUserGrant);
    case coObjGrant:
      return CompareObjects.Contains(coObjGrant);
    default:
      return true;
  }
}

void RevokeGrants(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  const TSortedObjList& list = Ctx.Target->Grants;
  for (int i = 0; i < list.Count(); ++i) {
    TGntData* g = asGrant(list.Objects(i));
    // Grants the comparer excludes, or that are not marked existing, are left alone.
    if (g == nullptr || !GrantPassesFilter(*g, Ctx.CompareObjects) || !g->GetExists()) continue;
    const std::string text = g->GetCreateSQL();
    // A target grant stays when its counterpart renders the same statement. Otherwise its grant
    // text is recorded in a comment and the revoke is filed under that text.
    if (g->Counterpart != nullptr && g->Counterpart->GetCreateSQL() == text) continue;
    Ctx.Comment("/* DROP: -- " + text + " */");
    Ctx.Exec->AddStatement(g->GetDropSQL(), skStatement, "", "", saDrop, otGrant, text);
  }
}

void AddGrants(const TCompareContext& Ctx) {
  const TKindIndexScope indexScope;
  if (Ctx.Master == nullptr || Ctx.Target == nullptr || Ctx.Exec == nullptr) return;
  bool any = false;
  const TSortedObjList& list = Ctx.Master->Grants;
  for (int i = 0; i < list.Count(); ++i) {
    TGntData* g = asGrant(list.Objects(i));
    if (g == nullptr || !GrantPassesFilter(*g, Ctx.CompareObjects)) continue;
    // A master grant is added unless it has a counterpart and is marked existing. The statement
    // comes from GetRecreateSQL but is filed under its GetCreateSQL text.
    if (g->Counterpart != nullptr && g->GetExists()) continue;
    if (!any) Ctx.Comment("/* Create(Add) Crant */");
    any = true;
    Ctx.Exec->AddStatement(g->GetRecreateSQL(), skStatement, "", "", saCreate, otGrant,
                           g->GetCreateSQL());
  }
  if (any) Ctx.Comment("\r\n");
}
