// Description statements in the three modes.
#include <gtest/gtest.h>

#include "engine/model/descriptions.h"
#include "tests/engine/model/model_test_kinds.h"

using namespace model_test;

namespace {

struct DescrCase {
  const char* what;
  TUpdateDescriptionType mode;
  const char* expected;
};

class ModelDescriptions : public ::testing::Test {
 protected:
  ModelDescriptions() {
    O.SetDatabaseType(dbInterBase);
    // Dialect 3 makes DESCRIBE and COMMENT texts double-quote names that are not all upper case,
    // so "Clientes" is quoted while V_CLI, NOME, OBJ and P_CLI stay bare; the QuotedNames test
    // shows dialect 1 dropping the quotes.
    O.IBServerOptions.SQLDialect = 3;
  }
  TDBStructure S;
  // Bound to S's collection when the fixture is built; S is declared first, so it exists before
  // this reference is initialised.
  TObjs& O = *S.Objs();

  // Builds the object named in the case: "<kind>" or "column of table/view", "parameter".
  TDbObj* Make(const std::string& what) {
    const std::string descr = "Customer's data";
    // Sets the shared description and hands back the same pointer, so each branch can build,
    // describe and return in one expression.
    auto described = [&](TDbObj* o) {
      o->Description = descr;
      return o;
    };
    // Columns need an owning relation; "table column" goes under table Clientes and "view column"
    // under view V_CLI, and the expected texts name that owner alongside NOME.
    if (what == "table column" || what == "view column") {
      auto* rel = static_cast<Table*>(O.AddObject(
          std::make_unique<Table>(&O, what == "table column" ? "Clientes" : "V_CLI",
                                  what == "table column" ? ObjKind::Table : ObjKind::View)));
      // The column, not its relation, is returned and described, so the statement must key on both
      // the relation name and the field name.
      return described(rel->AddColumn("NOME"));
    }
    if (what == "parameter") {
      auto* p = static_cast<Routine*>(O.AddObject(std::make_unique<Routine>(&O, "P_CLI")));
      // The parameter is added to the routine's Inputs list and named ID; its expected texts name
      // P_CLI as its owner.
      return described(p->AddParam(p->Inputs, "ID"));
    }
    static const std::pair<const char*, int> kinds[] = {{"domain", ObjKind::Domain},
                                                        {"table", ObjKind::Table},
                                                        {"view", ObjKind::View},
                                                        {"procedure", ObjKind::Procedure},
                                                        {"trigger", ObjKind::Trigger},
                                                        {"exception", ObjKind::Exception},
                                                        {"index", ObjKind::Index},
                                                        {"function", ObjKind::ExtFunction},
                                                        {"generator", ObjKind::Generator},
                                                        {"role", ObjKind::Role},
                                                        {"constraint", ObjKind::PrimaryKey}};
    // Linear search over the table; every plain kind becomes a Simple named OBJ, which is why
    // every plain-kind row expects OBJ as the name.
    for (const auto& [word, kind] : kinds)
      if (what == word) return described(O.AddObject(std::make_unique<Simple>(&O, "OBJ", kind)));
    // An unrecognised word gives nullptr, which the ASSERT_NE in the loop turns into a failure
    // that stops the test.
    return nullptr;
  }
};

TEST_F(ModelDescriptions, TextsInEachMode) {
  // Rows are grouped by mode: udSysTables expects an UPDATE of a system table, udDescribe a
  // DESCRIBE statement, udComment a COMMENT ON statement, each with the literal on its own line
  // between \r\n. The function kind reads DESCRIBE FUNCTION but COMMENT ON EXTERNAL FUNCTION.
  const DescrCase cases[] = {
      {"domain", udSysTables,
       "UPDATE RDB$FIELDS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE RDB$FIELD_NAME = "
       "'OBJ'"},
      {"table", udSysTables,
       "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$RELATION_NAME = 'OBJ'"},
      {"view", udSysTables,
       "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$RELATION_NAME = 'OBJ'"},
      {"procedure", udSysTables,
       "UPDATE RDB$PROCEDURES SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$PROCEDURE_NAME = 'OBJ'"},
      {"trigger", udSysTables,
       "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE RDB$TRIGGER_NAME "
       "= 'OBJ'"},
      {"exception", udSysTables,
       "UPDATE RDB$EXCEPTIONS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$EXCEPTION_NAME = 'OBJ'"},
      {"index", udSysTables,
       "UPDATE RDB$INDICES SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE RDB$INDEX_NAME = "
       "'OBJ'"},
      {"function", udSysTables,
       "UPDATE RDB$FUNCTIONS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$FUNCTION_NAME = 'OBJ'"},
      {"generator", udSysTables,
       "UPDATE RDB$GENERATORS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE "
       "RDB$GENERATOR_NAME = 'OBJ'"},
      {"role", udSysTables,
       "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\nWHERE RDB$ROLE_NAME = "
       "'OBJ'"},
      {"table column", udSysTables,
       "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\n"
       "WHERE RDB$RELATION_NAME = 'Clientes' AND RDB$FIELD_NAME = 'NOME'"},
      {"view column", udSysTables,
       "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\n"
       "WHERE RDB$RELATION_NAME = 'V_CLI' AND RDB$FIELD_NAME = 'NOME'"},
      {"parameter", udSysTables,
       "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n'Customer''s data'\r\n"
       "WHERE RDB$PROCEDURE_NAME = 'P_CLI' AND RDB$PARAMETER_NAME = 'ID'"},
      {"constraint", udSysTables, "/* Customer's data */"},

      {"domain", udDescribe, "DESCRIBE DOMAIN OBJ\r\n'Customer''s data'"},
      {"table", udDescribe, "DESCRIBE TABLE OBJ\r\n'Customer''s data'"},
      {"view", udDescribe, "DESCRIBE VIEW OBJ\r\n'Customer''s data'"},
      {"procedure", udDescribe, "DESCRIBE PROCEDURE OBJ\r\n'Customer''s data'"},
      {"trigger", udDescribe, "DESCRIBE TRIGGER OBJ\r\n'Customer''s data'"},
      {"exception", udDescribe, "DESCRIBE EXCEPTION OBJ\r\n'Customer''s data'"},
      {"index", udDescribe, "DESCRIBE INDEX OBJ\r\n'Customer''s data'"},
      {"function", udDescribe, "DESCRIBE FUNCTION OBJ\r\n'Customer''s data'"},
      {"generator", udDescribe, "DESCRIBE GENERATOR OBJ\r\n'Customer''s data'"},
      {"role", udDescribe, "DESCRIBE ROLE OBJ\r\n'Customer''s data'"},
      {"table column", udDescribe, "DESCRIBE FIELD NOME TABLE \"Clientes\"\r\n'Customer''s data'"},
      {"view column", udDescribe, "DESCRIBE FIELD NOME VIEW V_CLI\r\n'Customer''s data'"},
      {"parameter", udDescribe, "DESCRIBE PARAMETER ID PROCEDURE P_CLI\r\n'Customer''s data'"},
      {"constraint", udDescribe, ""},

      {"domain", udComment, "COMMENT ON DOMAIN OBJ IS\r\n'Customer''s data'"},
      {"table", udComment, "COMMENT ON TABLE OBJ IS\r\n'Customer''s data'"},
      {"view", udComment, "COMMENT ON VIEW OBJ IS\r\n'Customer''s data'"},
      {"procedure", udComment, "COMMENT ON PROCEDURE OBJ IS\r\n'Customer''s data'"},
      {"trigger", udComment, "COMMENT ON TRIGGER OBJ IS\r\n'Customer''s data'"},
      {"function", udComment, "COMMENT ON EXTERNAL FUNCTION OBJ IS\r\n'Customer''s data'"},
      {"exception", udComment, "COMMENT ON EXCEPTION OBJ IS\r\n'Customer''s data'"},
      {"generator", udComment, "COMMENT ON GENERATOR OBJ IS\r\n'Customer''s data'"},
      {"index", udComment, "COMMENT ON INDEX OBJ IS\r\n'Customer''s data'"},
      {"role", udComment, "COMMENT ON ROLE OBJ IS\r\n'Customer''s data'"},
      {"table column", udComment, "COMMENT ON COLUMN \"Clientes\".NOME IS\r\n'Customer''s data'"},
      {"view column", udComment, "COMMENT ON COLUMN V_CLI.NOME IS\r\n'Customer''s data'"},
      {"parameter", udComment, "COMMENT ON PARAMETER P_CLI.ID IS\r\n'Customer''s data'"},
      {"constraint", udComment, ""},
  };
  for (const DescrCase& c : cases) {
    // Labels any failure with the kind word and the mode's ordinal, for example "table column mode
    // 2" for a udComment row.
    SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(int(c.mode)));
    // Empties the collection before each case, so building OBJ, Clientes or P_CLI again is not
    // refused as a duplicate key.
    O.Clear();
    // The mode is read from the collection's options when the text is built, not when the object
    // is made; the QuotedNames test switches it on an existing object.
    O.IBServerOptions.IBCompareOptions.UpdateDescriptionMode = c.mode;
    TDbObj* obj = Make(c.what);
    ASSERT_NE(obj, nullptr);
    // The whole statement is compared exactly, including the \r\n separators and the space after
    // "=" in the UPDATE form.
    EXPECT_EQ(obj->GetDescriptionSQL(), c.expected);
  }
}

TEST_F(ModelDescriptions, QuotedNamesAreLiteralsInTheSystemTableForm) {
  // A lower-case name shows how the modes treat names differently: as a string literal in the
  // WHERE clause, but as an identifier in COMMENT ON.
  auto* t = O.AddObject(std::make_unique<Simple>(&O, "clientes", ObjKind::Table));
  t->Description = "x";
  O.IBServerOptions.IBCompareOptions.UpdateDescriptionMode = udSysTables;
  EXPECT_EQ(
      t->GetDescriptionSQL(),
      "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'x'\r\nWHERE RDB$RELATION_NAME = 'clientes'");
  O.IBServerOptions.IBCompareOptions.UpdateDescriptionMode = udComment;
  EXPECT_EQ(t->GetDescriptionSQL(), "COMMENT ON TABLE \"clientes\" IS\r\n'x'");
  // The dialect is changed after the object exists and the next text follows it at once: dialect 1
  // leaves clientes unquoted.
  O.IBServerOptions.SQLDialect = 1;
  EXPECT_EQ(t->GetDescriptionSQL(), "COMMENT ON TABLE clientes IS\r\n'x'");
}

TEST_F(ModelDescriptions, ColumnWithoutOwnerGivesNothingAndOtherProductsDescribe) {
  // A Field with no owning table, view or routine; the free DescriptionSQL takes the mode
  // explicitly and gives an empty string for it in every mode.
  TDbObj loose(&O);
  loose.Kind = ObjKind::Field;
  loose.Name = "C";
  loose.Description = "d";
  for (auto mode : {udSysTables, udDescribe, udComment}) EXPECT_EQ(DescriptionSQL(loose, mode), "");

  TDBStructure other;
  // A second, separate structure, so the Oracle type does not disturb the fixture's InterBase
  // collection.
  other.SetDatabaseType(dbOracle);
  Simple g(other.Objs(), "G", ObjKind::Generator);
  g.Description = "it's";
  // For this database type the effective mode is udDescribe, although the compare option defaults
  // to udSysTables.
  EXPECT_EQ(g.GetUpdateDescriptionMode(), udDescribe);
  // The apostrophe is doubled here too, giving 'it''s' on the line after the DESCRIBE header.
  EXPECT_EQ(g.GetDescriptionSQL(), "DESCRIBE GENERATOR G\r\n'it''s'");
}

TEST_F(ModelDescriptions, DescriptionStatementGoesThroughTheExecutor) {
  LinkedPair p;
  auto* t = p.Add<Table>(p.Master, "CLIENTES");
  t->Description = "Customers";
  // AddDescription hands the statement to the pair's executor rather than returning text, so
  // exactly one statement must be queued.
  t->AddDescription(t);
  ASSERT_EQ(p.Exec.Count(), 1);
  const TStatement* s = p.Exec.Items(0);
  // The kind, action and object-type codes are checked as plain numbers, together with the
  // description the statement carries.
  EXPECT_EQ(s->StmtKind, 13);
  EXPECT_EQ(s->Action, 11);
  EXPECT_EQ(s->ObjType, 1);
  EXPECT_EQ(s->Description, "Customers");
  // The statement's lines are the udSysTables text split at each \r\n, giving three lines; the
  // trailing space after "=" stays on the first line.
  EXPECT_EQ(s->Lines,
            (std::vector<std::string>{"UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = ", "'Customers'",
                                      "WHERE RDB$RELATION_NAME = 'CLIENTES'"}));
}

}  // namespace
