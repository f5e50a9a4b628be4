// The DDL statement reader without a database: statement reports and their codes, terminators,
// bodies, positioned errors, file lists and long inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kinds/ctr_data.h"
#include "engine/kinds/fld_data.h"
#include "engine/kinds/gnr_data.h"
#include "engine/kinds/prc_data.h"
#include "engine/kinds/tbl_data.h"
#include "engine/kinds/trg_data.h"
#include "engine/kinds/viw_data.h"
#include "engine/model/objs.h"
#include "engine/parse/body_reader.h"
#include "engine/parse/script_extract.h"

namespace {

// One OnStatement call kept as plain values. Kind, Action and ObjType are widened from the
// callback's std::uint8_t to int, so EXPECT_EQ compares them with the case tables' ints and prints
// numbers, not characters, on failure.
struct Report {
  std::string Text, Name, Parent;
  int Kind, Action, ObjType;
};

// Reads Text with a fresh parser into a fresh collection; reports and errors are collected.
struct Reader {
  // Objs is declared before Parser because members are built in declaration order, and Parser is
  // constructed with Objs' address.
  TObjs Objs;
  TIbParser Parser{&Objs};
  // One entry per OnStatement call, in the order the statements were read.
  std::vector<Report> Reports;
  std::vector<std::string> Errors;

  // The whole read happens in the constructor, so a test only inspects Reports, Errors, Objs and
  // Parser afterwards.
  explicit Reader(const std::string& Text) {
    Objs.SetDatabaseType(dbInterBase);
    // This name shows up in every positioned error; ScriptErrors looks for "Script: s.sql Line:N".
    Parser.ScriptName = "s.sql";
    Parser.OnErrorMessage = [this](void*, const std::string& T) { Errors.push_back(T); };
    Parser.OnStatement = [this](TCustomParser*, const std::string& T, TStatement*& S,
                                const std::string& Parent, std::uint8_t Action,
                                std::uint8_t ObjType, const std::string& Name,
                                std::uint8_t Kind) {
      // The handler hands back no statement object, so only the report is kept for each statement.
      S = nullptr;
      Reports.push_back({T, Name, Parent, Kind, Action, ObjType});
    };
    // Splits on '\n' only. The loop runs up to i == size, so a last line without a newline is
    // still pushed: "a\nb" gives "a" at i=1 (start becomes 2) and "b" at i=3. A text ending in
    // '\n' gets a trailing empty line, and an empty text gives one empty line.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= Text.size(); ++i)
      if (i == Text.size() || Text[i] == '\n') {
        lines.push_back(Text.substr(start, i - start));
        start = i + 1;
      }
    Parser.Parse(lines, &Objs);
  }
};

// Each script holds exactly one statement, so each must give exactly one report whose codes match
// its row.
TEST(ScriptStatements, ReportsEveryStatementWithItsCodes) {
  struct Case {
    const char* Script;
    int Kind, Action, ObjType;
    const char* Name;
    const char* Parent;
  };
  const Case cases[] = {
      {"CONNECT 'a.fdb' USER 'U' PASSWORD 'P';", 0, 8, 0, "a.fdb", ""},
      {"CREATE DATABASE 'b.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;", 2, 8, 0, "b.fdb", ""},
      {"RECONNECT;", 1, 0, 0, "", ""},
      {"SET AUTODDL OFF;", 3, 8, 0, "", ""},
      {"SET BAIL ON;", 3, 8, 0, "", ""},
      {"SET SQL DIALECT 3;", 12, 8, 0, "3", ""},
      {"SET NAMES WIN1252;", 10, 8, 0, "WIN1252", ""},
      {"SET STATISTICS INDEX IX;", 6, 8, 6, "IX", ""},
      {"SET GENERATOR G TO 5;", 6, 2, 9, "G", ""},
      {"CREATE TABLE T (A INTEGER);", 6, 1, 1, "T", ""},
      {"ALTER TABLE T ADD B INTEGER;", 6, 1, 10, "B", "T"},
      {"ALTER TABLE T ADD CONSTRAINT PK PRIMARY KEY (A);", 6, 1, 14, "PK", ""},
      {"ALTER TABLE T ADD FOREIGN KEY (A) REFERENCES U (B);", 6, 1, 15, "", ""},
      {"ALTER TABLE T ADD UNIQUE (A);", 6, 1, 16, "", ""},
      {"ALTER TABLE T ADD CHECK (A > 0);", 6, 1, 17, "", ""},
      {"ALTER TABLE T ALTER COLUMN A TYPE BIGINT;", 6, 2, 10, "A", "T"},
      {"ALTER TABLE T DROP A;", 6, 3, 10, "A", "T"},
      {"ALTER TABLE T DROP CONSTRAINT C1;", 6, 3, 13, "C1", "T"},
      {"CREATE UNIQUE INDEX IX ON T (A);", 6, 1, 6, "IX", ""},
      {"CREATE DOMAIN D AS INTEGER;", 6, 1, 7, "D", ""},
      {"ALTER DOMAIN D SET DEFAULT 1;", 6, 2, 7, "D", ""},
      {"CREATE EXCEPTION E 'x';", 6, 1, 5, "E", ""},
      {"CREATE GENERATOR G;", 6, 1, 9, "G", ""},
      {"CREATE SEQUENCE S;", 6, 1, 9, "S", ""},
      {"ALTER SEQUENCE S RESTART WITH 4;", 6, 2, 9, "S", ""},
      {"CREATE ROLE R;", 6, 1, 20, "R", ""},
      {"CREATE PROCEDURE P AS BEGIN EXIT; END;", 6, 1, 2, "P", ""},
      {"ALTER PROCEDURE P AS BEGIN EXIT; END;", 6, 2, 2, "P", ""},
      {"CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN EXIT; END;", 6, 1, 3, "TR", ""},
      {"CREATE VIEW V AS SELECT A FROM T;", 6, 1, 8, "V", ""},
      {"DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' "
       "MODULE_NAME 'm';",
       6, 1, 4, "F", ""},
      {"DROP TABLE T;", 6, 3, 1, "T", ""},
      {"DROP EXTERNAL FUNCTION F;", 6, 3, 4, "F", ""},
      {"DROP SEQUENCE S;", 6, 3, 9, "S", ""},
      {"DROP FILTER FX;", 6, 3, 0, "FX", ""},
      {"REVOKE SELECT ON T FROM U;", 6, 3, 21, "", ""},
      {"DELETE FROM T WHERE A = 1;", 6, 14, 1, "T", ""},
      {"INSERT INTO T VALUES (1);", 6, 12, 1, "T", ""},
      {"UPDATE T SET A = 2;", 6, 13, 1, "T", ""},
      {"DESCRIBE FIELD A TABLE T 'd';", 13, 11, 10, "A", "T"},
      {"DESCRIBE PARAMETER X PROCEDURE P 'd';", 13, 11, 11, "X", "P"},
  };
  // Every case gets its own Reader, so no terminator, table or message carries over from one
  // script to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    Reader r(c.Script);
    // ASSERT ends the case before Reports[0] is read when the count is not one.
    ASSERT_EQ(r.Reports.size(), 1u);
    const Report& got = r.Reports[0];
    EXPECT_EQ(got.Kind, c.Kind);
    EXPECT_EQ(got.Action, c.Action);
    EXPECT_EQ(got.ObjType, c.ObjType);
    EXPECT_EQ(got.Name, c.Name);
    EXPECT_EQ(got.Parent, c.Parent);
    // Every script in the table ends in a single ';', so dropping the last character gives the
    // text the report must carry.
    std::string text = c.Script;
    text.pop_back();  // the terminator is not part of the text
    EXPECT_EQ(got.Text, text);
  }
  // These read without a report.
  for (const char* s : {"COMMIT WORK;", "SET TERM ^ ;", "ALTER INDEX IX ACTIVE;",
                        "GRANT SELECT ON T TO U;", "COMMENT ON TABLE T IS 'x';", "REINSERT x;"}) {
    SCOPED_TRACE(s);
    Reader r(s);
    EXPECT_TRUE(r.Reports.empty());
  }
}

// Statements end at the current terminator, which SET TERM changes. Procedure bodies come back
// without the final terminator.
TEST(ScriptStatements, TerminatorsAndBodies) {
  // SET TERM, a procedure, SET TERM back: one report, the body as written.
  Reader a("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\n"
           "CREATE TABLE T (A INTEGER);");
  // The two SET TERM lines give no report; only the procedure and the table do.
  ASSERT_EQ(a.Reports.size(), 2u);
  EXPECT_EQ(a.Reports[0].Text, "CREATE PROCEDURE P AS BEGIN EXIT; END");
  // dynamic_cast gives null when the object is missing or is not procedure data, and the ASSERT
  // then stops the test.
  auto* p = dynamic_cast<TPrcData*>(a.Objs.FindProcedure("P"));
  ASSERT_NE(p, nullptr);
  // The procedure body starts after AS, unlike a trigger's BodySQL, which keeps AS.
  EXPECT_EQ(p->BodySQL, "BEGIN EXIT; END");
  EXPECT_NE(a.Objs.FindTable("T"), nullptr) << "the semicolon ends statements again";
  EXPECT_EQ(a.Parser.Terminator, ";");

  // The same without SET TERM: nested blocks and CASE ... END inside.
  Reader b("CREATE PROCEDURE P AS\nDECLARE X INTEGER;\nBEGIN\n  BEGIN X = CASE WHEN 1 = 1 THEN "
           "1 END; END\n  EXIT;\nEND;\nCREATE TABLE T (A INTEGER);");
  EXPECT_TRUE(b.Errors.empty()) << b.Errors.front();
  auto* q = dynamic_cast<TPrcData*>(b.Objs.FindProcedure("P"));
  ASSERT_NE(q, nullptr);
  // The input was split on '\n', but the stored body joins its lines with "\r\n". It begins at
  // DECLARE and stops before the ';' after the outer END, even with the inner END and CASE ...
  // END.
  EXPECT_EQ(q->BodySQL,
            "DECLARE X INTEGER;\r\nBEGIN\r\n  BEGIN X = CASE WHEN 1 = 1 THEN 1 END; END\r\n  "
            "EXIT;\r\nEND");
  EXPECT_NE(b.Objs.FindTable("T"), nullptr);

  // SET TERM at the very end of the text.
  Reader c("SET TERM ^");
  EXPECT_TRUE(c.Errors.empty());
  EXPECT_EQ(c.Parser.Terminator, "^");

  // A SET TERM without a new terminator keeps the old one and says so.
  Reader d("SET TERM ;\nCREATE TABLE T (A INTEGER);");
  ASSERT_FALSE(d.Errors.empty());
  EXPECT_EQ(d.Parser.Terminator, ";");
  EXPECT_NE(d.Objs.FindTable("T"), nullptr);
}

// Each trigger header maps to the TriggerType code in its row; OR-combined events give a single
// combined code.
TEST(ScriptStatements, TriggersAndGenerators) {
  struct Case {
    const char* Header;
    int Type;
  };
  const Case cases[] = {{"BEFORE INSERT", 1},           {"AFTER INSERT", 2},
                        {"BEFORE UPDATE", 3},           {"AFTER DELETE", 6},
                        {"BEFORE INSERT OR UPDATE", 17}, {"AFTER INSERT OR UPDATE OR DELETE", 114}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Header);
    // The table is created first so the trigger has a relation; RelationName must come back as T.
    Reader r(std::string("CREATE TABLE T (A INTEGER);\nCREATE TRIGGER TR FOR T ") + c.Header +
             " AS BEGIN EXIT; END;");
    auto* t = dynamic_cast<TTrgData*>(r.Objs.FindTrigger("TR"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TriggerType, c.Type);
    // With no POSITION clause, Position is 0.
    EXPECT_EQ(t->Position, 0);
    EXPECT_EQ(t->BodySQL, "AS BEGIN EXIT; END");
    EXPECT_EQ(t->RelationName, "T");
  }
  // SET GENERATOR after CREATE GENERATOR is the second report, its text without the terminator.
  Reader g("CREATE GENERATOR G;\nSET GENERATOR G TO 5;");
  ASSERT_EQ(g.Reports.size(), 2u);
  EXPECT_EQ(g.Reports[1].Text, "SET GENERATOR G TO 5");
}

// The second CREATE TABLE T is reported but does not replace the first. The three columns are A
// and B from the first table plus C from ALTER TABLE; X is not added.
TEST(ScriptStatements, TablesColumnsAndConstraints) {
  Reader r(
      "CREATE DOMAIN D AS INTEGER DEFAULT 3;\n"
      "CREATE TABLE T (A D DEFAULT 3, B VARCHAR(10) CHARACTER SET UTF8 NOT NULL);\n"
      "CREATE TABLE T (X INTEGER);\n"
      "ALTER TABLE T ADD C INTEGER NOT NULL PRIMARY KEY;");
  EXPECT_TRUE(r.Errors.empty());
  EXPECT_EQ(r.Reports.size(), 4u) << "both tables are reported";
  auto* t = dynamic_cast<TTblData*>(r.Objs.FindTable("T"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Columns.Count(), 3) << "the first table stays";
  // A uses domain D with the same DEFAULT 3, so the column stores no default of its own.
  EXPECT_TRUE(t->FindField("A")->DefaultSource.empty()) << "the domain's default is not repeated";
  // VARCHAR(10) in UTF8 is 10 characters of up to 4 bytes each, so 40.
  EXPECT_EQ(t->FindField("B")->ByteLength, 40);
  EXPECT_FALSE(t->FindField("C")->Nullable);
  EXPECT_EQ(r.Reports[3].ObjType, 10);
  bool pk = false;
  // Scans every constraint for a primary key on exactly {"C"}, the one ALTER TABLE ADD ... PRIMARY
  // KEY must have created.
  for (int i = 0; i < r.Objs.Constraints.Count(); ++i)
    if (auto* c = dynamic_cast<TCtrData*>(r.Objs.Constraints[i]))
      pk = pk || (c->CtrType == CtrType::PrimaryKey && c->KeyColumns ==
                                                           std::vector<std::string>{"C"});
  EXPECT_TRUE(pk);
}

// Each script has one bad statement followed by CREATE TABLE U, which must still be read.
TEST(ScriptErrors, PositionedAndReadingGoesOn) {
  struct Case {
    const char* Script;
    const char* Message;
    int Line;
  };
  const Case cases[] = {
      {"CREATE TABLE T (A INTEGER);\nFOO BAR;\nCREATE TABLE U (A INTEGER);", "Unknown statement",
       2},
      {"\n\nCREATE TABLE T (A INTEGER,, B INTEGER);\nCREATE TABLE U (A INTEGER);", "Missing", 3},
      {"ALTER FOO X;\nCREATE TABLE U (A INTEGER);", "Unknown ALTER-statement.", 1},
      {"CREATE WIDGET X;\nCREATE TABLE U (A INTEGER);", "Unknown CREATE statement.", 1},
      {"CREATE BLOB X;\nCREATE TABLE U (A INTEGER);", "Unknown CREATE-statement", 1},
      {"SET AUTODDL MAYBE;\nCREATE TABLE U (A INTEGER);", "Missing: ON/OFF in \"SET AUTODDL...\"",
       1},
      {"COMMENT ON NOTHING X IS 'a';\nCREATE TABLE U (A INTEGER);", "Unknown Comment-statement", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    Reader r(c.Script);
    ASSERT_FALSE(r.Errors.empty());
    // Only the first error is checked, and by substring, so extra text around the message is
    // allowed.
    EXPECT_NE(r.Errors.front().find(c.Message), std::string::npos) << r.Errors.front();
    EXPECT_NE(r.Errors.front().find("Script: s.sql Line:" + std::to_string(c.Line)),
              std::string::npos)
        << r.Errors.front();
    // Besides the callback, the parser's Messages list holds the error with the same line.
    ASSERT_TRUE(r.Parser.Messages.HasErrors());
    EXPECT_EQ(r.Parser.Messages.Items(0).Line, c.Line);
    EXPECT_NE(r.Objs.FindTable("U"), nullptr) << "reading goes on";
  }
}

TEST(ScriptFiles, SplitNamesAndMissingFiles) {
  struct Case {
    const char* Text;
    std::vector<std::string> Names;
  };
  // Quoted names keep their spaces, an empty "" pair adds nothing, and an empty text gives an
  // empty list.
  const Case cases[] = {{"a.sql", {"a.sql"}},
                        {"\"a b.sql\"", {"a b.sql"}},
                        {"\"a.sql\" \"b c.sql\" \"\"", {"a.sql", "b c.sql"}},
                        {"", {}}};
  for (const Case& c : cases) {
    std::vector<std::string> got;
    TIbParser::SplitFileNames(c.Text, got);
    EXPECT_EQ(got, c.Names) << c.Text;
  }

  TDBStructure s;
  TIBScriptExtract e;
  e.Name = "X";
  std::vector<std::string> errors;
  e.OnErrorMessage = [&](void*, const std::string& T) { errors.push_back(T); };
  e.SetDBStructure(&s);
  // Two names, the first quoted path and a bare second one, are loaded in the order given.
  e.SetScriptFileName("\"/nonexistent/first.sql\" \"second.sql\"");
  std::vector<std::string> loaded;
  // The handler reports success only for second.sql and gives it one line. The first file fails
  // through the handler, without touching the file system.
  e.OnLoadScript = [&](void*, const std::string& F, std::vector<std::string>& L, bool& Ok) {
    loaded.push_back(F);
    Ok = F == "second.sql";
    if (Ok) L = {"CREATE TABLE T (A INTEGER);"};
  };
  // One failed file makes ExtractDatabase return false, yet both files are tried and the second is
  // still read.
  EXPECT_FALSE(e.ExtractDatabase());
  EXPECT_EQ(loaded, (std::vector<std::string>{"/nonexistent/first.sql", "second.sql"}));
  EXPECT_EQ(errors, std::vector<std::string>{"Script not load: /nonexistent/first.sql"});
  EXPECT_NE(s.Objs()->FindTable("T"), nullptr) << "the second file is still read";

  // With no load handler, the extractor looks for the file itself and reports it as not found.
  e.OnLoadScript = nullptr;
  errors.clear();
  EXPECT_FALSE(e.ExtractDatabase());
  EXPECT_EQ(errors.front(), "File not found: /nonexistent/first.sql");

  // An empty name list fails at once with one message naming the extractor.
  e.SetScriptFileName("");
  errors.clear();
  EXPECT_FALSE(e.ExtractDatabase());
  EXPECT_EQ(errors, std::vector<std::string>{"ScriptFileName(s) is empty. (TIBScriptExtract) X"});
}

TEST(ScriptLongInput, TwentyThousandLineBody) {
  std::string body = "CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\nCREATE PROCEDURE P AS\n"
                     "DECLARE X INTEGER;\nBEGIN\n";
  // 20000 assignment lines inside one BEGIN ... END, all read as a single statement under the ^
  // terminator.
  for (int i = 0; i < 20000; ++i) body += "  X = X + " + std::to_string(i) + ";\n";
  body += "END^\nSET TERM ; ^\n";
  Reader r(body);
  EXPECT_TRUE(r.Errors.empty());
  auto* p = dynamic_cast<TPrcData*>(r.Objs.FindProcedure("P"));
  ASSERT_NE(p, nullptr);
  // The body ends with END, without the ^ after it.
  EXPECT_EQ(p->BodySQL.substr(p->BodySQL.size() - 3), "END");
  // A second parser analyses the stored body on the same collection. Its errors are only counted
  // in Messages because the callback drops them.
  TIbExParser analysis(&r.Objs);
  analysis.ServerOptions.SQLDialect = 3;
  analysis.OnErrorMessage = [](void*, const std::string&) {};
  analysis.AnalyzeBody(p);
  EXPECT_FALSE(analysis.Messages.HasErrors());
}

}  // namespace
