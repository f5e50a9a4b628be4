// Descriptions: COMMENT ON, DESCRIBE and the UPDATE RDB$... SET RDB$DESCRIPTION form.

#include "engine/parse/ib_parser.h"

#include <cstring>
#include <string_view>

#include "engine/base/text.h"
#include "engine/kinds/col_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/pkg_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/model/objs.h"
#include "engine/parse/ib_parser_detail.h"
#include "engine/script/sql_exec.h"

using namespace ib_parse;

namespace {

// A description of a packaged routine or parameter; an empty one removes it.
void setMemberDescription(TPkgData& Package, const std::string& Key, const std::string& Text) {
  // COMMENT ON ... IS NULL gives empty text as well as IS '', so both remove the package's entry
  // instead of storing an empty one.
  if (Text.empty())
    Package.MemberDescriptions.erase(Key);
  else
    Package.MemberDescriptions[Key] = Text;
}

// Looks up the function, then searches only its input parameters. A null model, an unknown
// function or a function without an input list all give nullptr.
TDbObj* FindFunctionParam(TObjs* Objs, const std::string& Function, const std::string& Name) {
  TDbObj* f = Objs ? Objs->FindFunction(Function) : nullptr;
  return f && f->GetInputParams() ? f->GetInputParams()->Find(Name) : nullptr;
}

// The input parameters are searched before the output ones, so a name present in both resolves to
// the input parameter. If the object found is not a TPrcData, the cast gives null and the lookup
// fails.
TDbObj* FindParam(TObjs* Objs, const std::string& Procedure, const std::string& Name) {
  auto* p = dynamic_cast<TPrcData*>(Objs ? Objs->FindProcedure(Procedure) : nullptr);
  if (!p) return nullptr;
  if (TDbObj* f = p->InputParams.Find(Name)) return f;
  return p->OutputParams.Find(Name);
}

// Table fields are searched before view fields, so a relation name is tried as a table first.
TDbObj* FindColumnOf(TObjs* Objs, const std::string& Relation, const std::string& Name) {
  if (!Objs) return nullptr;
  if (TDbObj* f = Objs->FindTableField(Relation, Name)) return f;
  return Objs->FindViewField(Relation, Name);
}

}  // namespace

// UPDATE RDB$<table> SET RDB$DESCRIPTION = 'text' WHERE <name column> = 'name' [AND ...]: the
// description form that writes straight into the system tables.
void TIbParser::ReadSystemDescription(const std::string& SysTable) {
  // Entered with the current token at SET, just after the system table's name. Any mismatch in the
  // expected shape returns without an error or a change, and the caller then skips to the
  // terminator. Example: UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = 'Orders' WHERE
  // RDB$RELATION_NAME = 'ORDERS'.
  NextToken();  // SET
  if (!Is("RDB$DESCRIPTION")) return;
  NextToken();
  if (Token != tkEqual) return;
  NextToken();
  // For NULL the text stays empty, so NULL clears an existing description.
  std::string text;
  if (Token == tkString)
    text = StrValue;
  else if (!Is("NULL"))
    return;
  NextToken();
  if (!Is("WHERE")) return;
  NextToken();
  // The column names are upper-cased, but the values are kept exactly as written in the string
  // literals.
  std::vector<std::pair<std::string, std::string>> keys;
  // Reads column = 'value' pairs joined by AND. A value that is not a string literal abandons the
  // whole statement.
  while (IsNameToken()) {
    const std::string column = orbelo_text::UpperAscii(TakeName());
    if (Token != tkEqual) return;
    NextToken();
    if (Token != tkString) return;
    keys.emplace_back(column, StrValue);
    NextToken();
    if (!Is("AND")) break;
    NextToken();
  }
  // Returns the value of the first pair with that column. If the WHERE clause lacks the column,
  // the lookup uses an empty name.
  auto key = [&](const char* Column) {
    for (const auto& k : keys)
      if (k.first == Column) return k.second;
    return std::string();
  };
  // The table name is upper-cased, so rdb$relations and RDB$RELATIONS take the same branch.
  const std::string t = orbelo_text::UpperAscii(SysTable);
  TDbObj* obj = nullptr;
  if (t == "RDB$RELATION_FIELDS") {
    obj = FindColumnOf(Objs, key("RDB$RELATION_NAME"), key("RDB$FIELD_NAME"));
  } else if (t == "RDB$PROCEDURE_PARAMETERS") {
    obj = FindParam(Objs, key("RDB$PROCEDURE_NAME"), key("RDB$PARAMETER_NAME"));
  } else if (t == "RDB$FUNCTION_ARGUMENTS") {
    obj = FindFunctionParam(Objs, key("RDB$FUNCTION_NAME"), key("RDB$ARGUMENT_NAME"));
  } else if (t == "RDB$FUNCTIONS" && Objs && Objs->FindFunction(key("RDB$FUNCTION_NAME"))) {
    obj = Objs->FindFunction(key("RDB$FUNCTION_NAME"));
  } else if (t == "RDB$RELATIONS") {
    // A relation name is tried as a table first, then as a view.
    obj = FindOf(Objs, ObjKind::Table, key("RDB$RELATION_NAME"));
    if (!obj) obj = FindOf(Objs, ObjKind::View, key("RDB$RELATION_NAME"));
  } else {
    // Each entry pairs a system table with the column that names its row and the object kind
    // looked up by that name.
    static const struct {
      const char* Table;
      const char* Column;
      int Kind;
    } kTables[] = {{"RDB$FIELDS", "RDB$FIELD_NAME", ObjKind::Domain},
                   {"RDB$PROCEDURES", "RDB$PROCEDURE_NAME", ObjKind::Procedure},
                   {"RDB$TRIGGERS", "RDB$TRIGGER_NAME", ObjKind::Trigger},
                   {"RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", ObjKind::Exception},
                   {"RDB$INDICES", "RDB$INDEX_NAME", ObjKind::Index},
                   {"RDB$FUNCTIONS", "RDB$FUNCTION_NAME", ObjKind::ExtFunction},
                   {"RDB$GENERATORS", "RDB$GENERATOR_NAME", ObjKind::Generator},
                   {"RDB$ROLES", "RDB$ROLE_NAME", ObjKind::Role}};
    for (const auto& k : kTables)
      if (t == k.Table) obj = FindOf(Objs, k.Kind, key(k.Column));
  }
  // When no object matches, the statement changes nothing in the model.
  if (obj) obj->Description = text;
}

// Reads DESCRIBE FIELD f TABLE|VIEW t 'text', DESCRIBE PARAMETER p PROCEDURE proc 'text', or
// DESCRIBE <kind word> name 'text'. The description goes to the model object and to the recorded
// statement.
void TIbParser::ReadDescribe() {
  NextToken();
  TDbObj* obj = nullptr;
  std::uint8_t objType = oNone;
  std::string name, parent;
  // FIELD without TABLE or VIEW reports an error but still goes on to read the text, with no
  // object to receive it.
  if (Is("FIELD")) {
    NextToken();
    objType = oColumn;
    name = TakeName();
    if (Is("TABLE") || Is("VIEW")) {
      NextToken();
      parent = TakeName();
      obj = FindColumnOf(Objs, parent, name);
    } else {
      Error("Unknown DESCRIBE statement.");
    }
  } else if (Is("PARAMETER")) {
    NextToken();
    objType = oParam;
    name = TakeName();
    ExpectIs("PROCEDURE");
    parent = TakeName();
    obj = FindParam(Objs, parent, name);
  } else {
    bool known = false;
    // The first kind word matching the current token decides the object kind and the statement's
    // object type.
    for (const KindWord& k : kKindWords)
      if (Is(k.Word)) {
        NextToken();
        name = TakeName();
        obj = FindOf(Objs, k.Kind, name);
        objType = k.ObjType;
        known = true;
        break;
      }
    // An unknown identifier is reported. The unknown token is skipped in either case, so parsing
    // continues at the next token.
    if (!known) {
      if (Token == tkIdent) Error("Unknown DESCRIBE statement.");
      NextToken();
    }
  }
  // The text is taken before Expect reports a non-string token, so a malformed statement yields an
  // empty description.
  const std::string text = Token == tkString ? StrValue : std::string();
  Expect(tkString);
  if (obj) obj->Description = text;
  NextToken();
  TStatement* st = nullptr;
  // The DoStatement override stores the new statement in LastStatement, which the next line
  // depends on.
  DoStatement(kDescription, name, st, parent, aDescribe, objType);
  // The recorded statement carries the text only when a model object was found.
  if (LastStatement) LastStatement->Description = obj ? text : std::string();
}

void TIbParser::ReadComment() {
  bool database = false;
  NextToken();
  ExpectIs("ON");
  TDbObj* obj = nullptr;
  bool known = true;
  // A packaged routine or its parameter: kept with its package under what COMMENT ON names.
  TPkgData* package = nullptr;
  std::string memberKey;
  // Builds the member key from the kind words, a space, then the package name and each following
  // name passed through QuoteName and joined by dots. For example, kind PROCEDURE, package P and
  // names {R} give "PROCEDURE " + QuoteName("P") + "." + QuoteName("R"). An unknown package leaves
  // package null, so nothing is stored.
  auto member = [&](const std::string& Kind, const std::string& Package,
                    const std::vector<std::string>& Names) {
    package = dynamic_cast<TPkgData*>(FindOf(Objs, ObjKind::Package, Package));
    if (package == nullptr) {
      known = false;
      return;
    }
    memberKey = Kind + " " + package->QuoteName(Package);
    for (const std::string& n : Names) memberKey += "." + package->QuoteName(n);
  };
  // routine.parameter, or package.routine.parameter; without a kind word a procedure's
  // parameter first, then a function's.
  auto readParameter = [&](bool OfProcedure, bool OfFunction) {
    const std::string p = TakeName();
    Expect(tkDot);
    NextToken();
    const std::string n = TakeName();
    if (Token == tkDot) {
      NextToken();
      member(OfFunction ? "FUNCTION PARAMETER" : "PROCEDURE PARAMETER", p, {n, TakeName()});
      return;
    }
    if (!OfFunction) obj = FindParam(Objs, p, n);
    if (obj == nullptr && !OfProcedure) obj = FindFunctionParam(Objs, p, n);
  };
  // COLUMN relation.column, where the relation may be a table or a view.
  if (Is("COLUMN")) {
    NextToken();
    const std::string r = TakeName();
    Expect(tkDot);
    NextToken();
    obj = FindColumnOf(Objs, r, TakeName());
  } else if (Is("PARAMETER")) {
    NextToken();
    readParameter(false, false);
  } else if (Is("EXTERNAL")) {
    NextToken();
    ExpectIs("FUNCTION");
    obj = FindOf(Objs, ObjKind::ExtFunction, TakeName());
  } else if (Is("DATABASE")) {
    NextToken();
    database = true;
  } else if (Is("CHARACTER") || Is("COLLATION") || Is("PACKAGE") || Is("FILTER") ||
             Is("PROCEDURE") || Is("FUNCTION") || Is("USER") || Is("MAPPING") ||
             Is("GLOBAL")) {
    // These flags are taken before NextToken, because Is examines only the current token.
    const bool procedure = Is("PROCEDURE");
    const bool function = Is("FUNCTION");
    const bool charSet = Is("CHARACTER");
    // Kind stays 0 for CHARACTER, PROCEDURE, FUNCTION, USER, MAPPING and GLOBAL. The first three
    // have branches of their own. For the last three the name and text are read, but nothing is
    // stored.
    const int kind = Is("PACKAGE")     ? ObjKind::Package
                     : Is("FILTER")    ? ObjKind::Filter
                     : Is("COLLATION") ? ObjKind::Collation
                                       : 0;
    NextToken();
    // The parameter form reads and applies its own IS clause and returns, because readParameter
    // has already consumed the dotted names.
    if ((procedure || function) && Is("PARAMETER")) {
      NextToken();
      readParameter(procedure, function);
      ExpectIs("IS");
      std::string text;
      if (Token == tkString) {
        text = StrValue;
      } else if (!Is("NULL")) {
        Error("Invalid comment text");
      }
      NextToken();
      if (obj) obj->Description = text;
      if (package) setMemberDescription(*package, memberKey, text);
      return;
    }
    // Steps over SET in CHARACTER SET and over MAPPING in GLOBAL MAPPING before the name.
    if (Is("SET") || Is("MAPPING")) NextToken();
    std::string n = TakeName();
    // A dotted name is kept only for a procedure or a function, as a package member. Other kinds
    // with a dot are dropped.
    if (Token == tkDot) {  // a packaged routine
      NextToken();
      const std::string routine = TakeName();
      if (procedure || function)
        member(procedure ? "PROCEDURE" : "FUNCTION", n, {routine});
      else
        known = false;
    } else if (procedure) {
      obj = FindOf(Objs, ObjKind::Procedure, n);
    } else if (function) {
      // The function list is searched first, then the external functions.
      obj = Objs ? Objs->FindFunction(n) : nullptr;
      if (obj == nullptr) obj = FindOf(Objs, ObjKind::ExtFunction, n);
    } else if (charSet && Objs != nullptr) {
      // Filed with the collations under its full name, as a changed default collation is.
      obj = Objs->Collations.Find("CHARACTER SET " + n);
      // A character set not yet filed gets an entry whose default collation is its own name, so
      // the comment has an object to hold it. The raw pointer is taken before ownership moves to
      // AddParsedObject.
      if (obj == nullptr) {
        auto c = std::make_unique<TCsData>(Objs);
        c->Name = n;
        c->DefaultCollation = n;
        obj = c.get();
        std::unique_ptr<TDbObj> o = std::move(c);
        AddParsedObject(o, true);
      }
    } else if (kind != 0) {
      obj = FindOf(Objs, kind, n);
    }
  } else {
    known = false;
    // The remaining kinds come from kKindWords. An unmatched word is reported, and the statement
    // is skipped up to its terminator.
    for (const KindWord& k : kKindWords)
      if (Is(k.Word)) {
        NextToken();
        obj = FindOf(Objs, k.Kind, TakeName());
        known = true;
        break;
      }
    if (!known) {
      Error("Unknown Comment-statement");
      while (Token != tkEOF && Token != tkTerminator) NextToken();  // the caller ends it
      return;
    }
  }
  ExpectIs("IS");
  std::string text;
  // NULL leaves the text empty. Any other token is reported, but is still stepped over.
  if (Token == tkString) {
    text = StrValue;
  } else if (!Is("NULL")) {
    Error("Invalid comment text");
  }
  NextToken();
  // The text can reach a model object, a package member entry or the database description,
  // depending on which of these the statement set.
  if (obj) obj->Description = text;
  if (package) setMemberDescription(*package, memberKey, text);
  if (database && Objs) Objs->DatabaseDescription = text;
}
