/*
 * Builds the statement that stores an object's description in one of three forms: an UPDATE of the
 * catalog table that holds its kind, DESCRIBE, or COMMENT ON. Columns and parameters are resolved
 * through their owner object. Other kinds take their table, name column and keywords from a row
 * per kind, with stored functions and character sets swapping in rows of their own. A kind without
 * a row gets the description as a comment in system-table mode and an empty text in the other
 * modes.
 */
#include "engine/model/descriptions.h"

#include <string_view>

#include "engine/model/db_obj.h"
#include "engine/model/db_options.h"

namespace {
const char* const kCrLf = "\r\n";

// The words one kind needs in each of the three statement forms.
struct KindWords {
  int Kind;
  const char* SysTable;    // system table of the kind
  const char* NameColumn;  // its name column
  const char* Describe;    // DESCRIBE word
  const char* Comment;     // COMMENT ON word
};

// Looked up by Kind, and the first match wins. Tables and views share RDB$RELATIONS, while
// external functions say FUNCTION in DESCRIBE but EXTERNAL FUNCTION in COMMENT ON.
constexpr KindWords kKinds[] = {
    {ObjKind::Domain, "RDB$FIELDS", "RDB$FIELD_NAME", "DOMAIN", "DOMAIN"},
    {ObjKind::Table, "RDB$RELATIONS", "RDB$RELATION_NAME", "TABLE", "TABLE"},
    {ObjKind::View, "RDB$RELATIONS", "RDB$RELATION_NAME", "VIEW", "VIEW"},
    {ObjKind::Procedure, "RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "PROCEDURE", "PROCEDURE"},
    {ObjKind::Trigger, "RDB$TRIGGERS", "RDB$TRIGGER_NAME", "TRIGGER", "TRIGGER"},
    {ObjKind::Exception, "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", "EXCEPTION", "EXCEPTION"},
    {ObjKind::Index, "RDB$INDICES", "RDB$INDEX_NAME", "INDEX", "INDEX"},
    {ObjKind::ExtFunction, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "FUNCTION", "EXTERNAL FUNCTION"},
    {ObjKind::Generator, "RDB$GENERATORS", "RDB$GENERATOR_NAME", "GENERATOR", "GENERATOR"},
    {ObjKind::Role, "RDB$ROLES", "RDB$ROLE_NAME", "ROLE", "ROLE"},
    {ObjKind::Package, "RDB$PACKAGES", "RDB$PACKAGE_NAME", "PACKAGE", "PACKAGE"},
    {ObjKind::Collation, "RDB$COLLATIONS", "RDB$COLLATION_NAME", "COLLATION", "COLLATION"},
};

// Fallback for kinds with no statement form.
std::string unlisted(const TDbObj& Obj, TUpdateDescriptionType Mode) {
  return Mode == udSysTables ? Obj.MakeComment(Obj.Description) : std::string();
}
}  // namespace

std::string DescriptionLiteral(const std::string& Text, const std::string& DbCharSet) {
  // Example: "Café" with charset NONE gives "_UTF8 " plus the quoted text. With WIN1252 it gives
  // the quoted text alone, and "abc" gives the quoted text alone under any charset.
  const bool plain = !DbCharSet.empty() && DbCharSet != "NONE" && DbCharSet != "OCTETS";
  bool ascii = true;
  for (char c : Text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  return (plain || ascii ? "" : "_UTF8 ") + QuoteSQLString(Text);
}

std::string DescriptionSQL(const TDbObj& Obj, TUpdateDescriptionType Mode) {
  const TIBServerOptions* so = Obj.GetIBServerOptions();
  // Only COMMENT ON needs the introducer check. It uses the text charset, which falls back to the
  // database's, and treats an object without server options as NONE.
  const std::string d = Mode == udComment
                            ? DescriptionLiteral(Obj.Description, so ? so->GetTextCharSet() : "NONE")
                            : QuoteSQLString(Obj.Description);

  if (Obj.Kind == ObjKind::Field) {
    const TDbObj* owner = Obj.GetOwnerObject();
    // An ownerless column gives an empty text even in system-table mode, unlike unlisted.
    if (owner == nullptr) return {};
    const bool ofRelation = owner->Kind == ObjKind::Table || owner->Kind == ObjKind::View;
    const bool ofProcedure = owner->Kind == ObjKind::Procedure;
    // A parameter belongs to a function only when its procedure-kind owner is a stored function.
    const bool ofFunction = ofProcedure && owner->IsStoredFunction();
    // Columns of any other owner kind take the fallback.
    if (!ofRelation && !ofProcedure) return unlisted(Obj, Mode);
    // DESCRIBE and COMMENT ON use quoted identifiers, while the UPDATE forms compare the raw names
    // as string literals.
    const std::string n = Obj.QuoteName(Obj.Name);
    const std::string o = Obj.QuoteName(owner->Name);
    switch (Mode) {
      case udSysTables:
        if (ofRelation)
          return std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = ") + kCrLf + d +
                 kCrLf + "WHERE RDB$RELATION_NAME = " + QuoteSQLString(owner->Name) +
                 " AND RDB$FIELD_NAME = " + QuoteSQLString(Obj.Name);
        // Arguments of a stored function are kept in a different catalog table than procedure
        // parameters.
        if (ofFunction)
          return std::string("UPDATE RDB$FUNCTION_ARGUMENTS SET RDB$DESCRIPTION = ") + kCrLf + d +
                 kCrLf + "WHERE RDB$FUNCTION_NAME = " + QuoteSQLString(owner->Name) +
                 " AND RDB$ARGUMENT_NAME = " + QuoteSQLString(Obj.Name);
        return std::string("UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = ") + kCrLf + d +
               kCrLf + "WHERE RDB$PROCEDURE_NAME = " + QuoteSQLString(owner->Name) +
               " AND RDB$PARAMETER_NAME = " + QuoteSQLString(Obj.Name);
      case udDescribe:
        if (ofProcedure)
          return "DESCRIBE PARAMETER " + n + (ofFunction ? " FUNCTION " : " PROCEDURE ") + o +
                 kCrLf + d;
        return "DESCRIBE FIELD " + n + (owner->Kind == ObjKind::View ? " VIEW " : " TABLE ") + o +
               kCrLf + d;
      case udComment:
        // Gives "COMMENT ON COLUMN" followed by the quoted owner, ".", the quoted name, " IS",
        // CRLF and the literal.
        return std::string(ofFunction    ? "COMMENT ON FUNCTION PARAMETER "
                           : ofProcedure ? "COMMENT ON PARAMETER "
                                         : "COMMENT ON COLUMN ") +
               o + "." +
               n + " IS" + kCrLf + d;
    }
    // Reached only for a mode outside the three handled forms.
    return {};
  }

  // A stored function is procedure-like (Kind 105) but described as a function; a character
  // set is filed with the collations (Kind 123).
  static constexpr KindWords kFunction = {ObjKind::Procedure, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME",
                                          "FUNCTION", "FUNCTION"};
  // Character sets share the collation kind and are told apart by the class name TCsData.
  static constexpr KindWords kCharSet = {ObjKind::Collation, "RDB$CHARACTER_SETS",
                                         "RDB$CHARACTER_SET_NAME", "CHARACTER SET",
                                         "CHARACTER SET"};
  const bool charSet =
      Obj.Kind == ObjKind::Collation && std::string_view(Obj.ClassName()) == "TCsData";
  // The substitute rows apply only after the object's own kind has a row, and both of them match
  // existing kind rows.
  for (const KindWords& k : kKinds) {
    if (k.Kind != Obj.Kind) continue;
    // The stored-function check comes before the character-set check.
    const KindWords& w = Obj.IsStoredFunction() ? kFunction : charSet ? kCharSet : k;
    switch (Mode) {
      case udSysTables:
        return std::string("UPDATE ") + w.SysTable + " SET RDB$DESCRIPTION = " + kCrLf + d + kCrLf +
               "WHERE " + w.NameColumn + " = " + QuoteSQLString(Obj.Name);
      case udDescribe:
        return std::string("DESCRIBE ") + w.Describe + " " + Obj.QuoteName(Obj.Name) + kCrLf + d;
      case udComment:
        return std::string("COMMENT ON ") + w.Comment + " " + Obj.QuoteName(Obj.Name) + " IS" +
               kCrLf + d;
    }
  }
  // Reached when no row matches the object's kind.
  return unlisted(Obj, Mode);
}

std::string TDbObj::GetDescriptionSQL() const {
  // Uses the mode the object reports for itself.
  return DescriptionSQL(*this, GetUpdateDescriptionMode());
}
