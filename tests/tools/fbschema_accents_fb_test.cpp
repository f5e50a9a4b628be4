// Accented text travels byte for byte from the master to the target: defaults, descriptions,
// exception messages and procedure literals (line breaks inside them included), from a WIN1252
// database, from a NONE database whose DDL ran under SET NAMES WIN1252 (read with --charset
// WIN1252), from a UTF8 script master into a WIN1252 database, and from a WIN1252 database
// holding a description outside WIN1252 (read with --charset UTF8). One apply converges, and so
// does the compare -o script run by isql-fb; every text then reads on the target as on the
// master. Line breaks inside strings are data, and a change of the database's default
// character set moves what took the old default in the same run.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/client/fb_client.h"
#include "fbschema_runner.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

using namespace fbschema_test;

namespace {

const std::string kMessage = "Ação não permitida\ntente de novo";

// The master's schema, written in UTF-8 here, line breaks inside its strings included.
const std::string kMasterDdl =
    "CREATE DOMAIN D_TEXTO AS VARCHAR(40) DEFAULT 'ação';\n"
    "COMMENT ON DOMAIN D_TEXTO IS 'Descrição do domínio';\n"
    "CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_TEXTO,\n"
    "  OBS VARCHAR(60) DEFAULT 'padrão\nsegunda linha',\n"
    "  VALOR NUMERIC(18,2), CRIADO TIMESTAMP, \"Situação\" INTEGER, PRIMARY KEY (ID));\n"
    "COMMENT ON TABLE CLIENTE IS 'Descrição\ncom quebra';\n"
    "COMMENT ON COLUMN CLIENTE.OBS IS 'Observação';\n"
    "CREATE EXCEPTION E_ACAO '" + kMessage + "';\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P_TEXTO RETURNS (R VARCHAR(60)) AS\n"
    "BEGIN\n"
    "  R = 'ação\npadrão';\n"
    "  SUSPEND;\n"
    "END^\n"
    "SET TERM ; ^\n"
    "COMMENT ON PROCEDURE P_TEXTO IS 'Procedimento com acentuação';\n";

// An older version of the same schema, with a row.
const std::string kTargetDdl =
    "CREATE DOMAIN D_TEXTO AS VARCHAR(40) DEFAULT 'acao';\n"
    "CREATE TABLE CLIENTE (ID INTEGER NOT NULL, NOME D_TEXTO, OBS VARCHAR(60) DEFAULT 'padrao',\n"
    "  VALOR NUMERIC(18,2), CRIADO TIMESTAMP, \"Situação\" INTEGER, PRIMARY KEY (ID));\n"
    "COMMENT ON TABLE CLIENTE IS 'Clientes';\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P_TEXTO RETURNS (R VARCHAR(60)) AS BEGIN R = 'acao'; SUSPEND; END^\n"
    "SET TERM ; ^\n"
    "INSERT INTO CLIENTE (ID, NOME, OBS) VALUES (1, 'João', 'primeiro');\n";

// A description no single-byte Windows character set holds.
const std::string kOutsideWin1252 = "COMMENT ON COLUMN CLIENTE.VALOR IS 'Valor → total';\n";

// Every text the schema carries, each read as one value.
const char* const kTexts[] = {
    "select rdb$default_source from rdb$fields where rdb$field_name = 'D_TEXTO'",
    "select rdb$description from rdb$fields where rdb$field_name = 'D_TEXTO'",
    "select rdb$default_source from rdb$relation_fields where rdb$relation_name = 'CLIENTE' "
    "and rdb$field_name = 'OBS'",
    "select rdb$description from rdb$relation_fields where rdb$relation_name = 'CLIENTE' "
    "and rdb$field_name = 'OBS'",
    "select rdb$description from rdb$relation_fields where rdb$relation_name = 'CLIENTE' "
    "and rdb$field_name = 'VALOR'",
    "select rdb$description from rdb$relations where rdb$relation_name = 'CLIENTE'",
    "select rdb$message from rdb$exceptions where rdb$exception_name = 'E_ACAO'",  // kMessageText
    "select r from p_texto",
    "select octet_length(r) from p_texto",
    "select rdb$description from rdb$procedures where rdb$procedure_name = 'P_TEXTO'",
    "select rdb$field_name from rdb$relation_fields where rdb$relation_name = 'CLIENTE' "
    "and rdb$field_position = 5",
    "select rdb$field_precision || ',' || rdb$field_scale || ',' || rdb$field_type from "
    "rdb$fields f join rdb$relation_fields r on r.rdb$field_source = f.rdb$field_name "
    "where r.rdb$relation_name = 'CLIENTE' and r.rdb$field_name = 'VALOR'",
    "select f.rdb$field_type from rdb$fields f join rdb$relation_fields r "
    "on r.rdb$field_source = f.rdb$field_name "
    "where r.rdb$relation_name = 'CLIENTE' and r.rdb$field_name = 'CRIADO'",
    "select nome || '|' || obs from cliente where id = 1",
};

constexpr size_t kMessageText = 6;

std::string Convert(const std::string& Text, const char* From, const char* To) {
  iconv_t cd = iconv_open(To, From);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(Text.size() * 4 + 4, '\0');
  std::string in = Text;
  char* i = in.data();
  char* o = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &i, &il, &o, &ol), static_cast<size_t>(-1)) << Text;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// Creates Path with isql-fb: DDL (in Names, the SET NAMES it runs under) on a database of
// default character set CharSet ("": NONE).
void MakeDatabase(const TempFolder& Folder, const std::string& Path, const std::string& CharSet,
                  const std::string& Names, const std::string& Ddl) {
  const std::string script = Folder.file("make.sql");
  WriteFile(script, "SET NAMES " + Names + ";\nCREATE DATABASE '" + Path + "' USER 'SYSDBA'" +
                        (CharSet.empty() ? "" : " DEFAULT CHARACTER SET " + CharSet) + ";\n" +
                        Ddl + "COMMIT;\n");
  const RunResult r = RunProgram("isql-fb", {"-b", "-q", "-i", script}, {"ISC_USER=SYSDBA"});
  ASSERT_EQ(r.Status, 0) << Describe(r);
}

// The value of each text query, read through a connection in CharSet.
std::vector<std::string> ReadTexts(const std::string& Path, const std::string& CharSet) {
  FbDatabase db;
  db.setDatabaseName(Path);
  db.params().add("user_name=SYSDBA");
  db.params().add("lc_ctype=" + CharSet);
  db.open();
  std::vector<std::string> values;
  {
    FbTransaction tr(&db);
    for (const char* sql : kTexts) {
      FbQuery q(&db, &tr);
      q.setSQL(sql);
      q.open();
      values.push_back(q.eof() ? "<no row>" : q.field(0).isNull() ? "<null>" : q.field(0).asString());
      q.close();
    }
    tr.commit();
  }
  db.close();
  return values;
}

struct Scenario {
  const char* Name;
  const char* MasterCharSet;  // database default; "" NONE
  const char* MasterNames;    // SET NAMES the master's DDL ran under
  bool MasterScript;          // the master is the DDL as a .sql file (SET NAMES, no dialect)
  const char* TargetCharSet;
  const char* TargetNames;
  const char* Charset;        // --charset; "" none
  const char* ReadIn;         // the character set the texts are compared in
  bool Outside;               // the master holds a description outside WIN1252
};

const Scenario kScenarios[] = {
    {"win1252", "WIN1252", "WIN1252", false, "WIN1252", "WIN1252", "", "WIN1252", false},
    {"none_under_win1252", "", "WIN1252", false, "", "WIN1252", "WIN1252", "WIN1252", false},
    {"utf8_script", "WIN1252", "UTF8", true, "WIN1252", "WIN1252", "", "WIN1252", false},
    {"win1252_beyond", "WIN1252", "UTF8", false, "WIN1252", "UTF8", "UTF8", "UTF8", true},
};

class AccentsTest : public testing::TestWithParam<Scenario> {
 protected:
  // The DDL in the character set its SET NAMES names.
  static std::string In(const std::string& Names, const std::string& Ddl) {
    return Names == "UTF8" ? Ddl : Convert(Ddl, "UTF-8", "CP1252");
  }

  void SetUp() override {
    const Scenario& s = GetParam();
    const std::string master = kMasterDdl + (s.Outside ? kOutsideWin1252 : "");
    // A script master is compared through its isql-fb replay: what the master's bytes are.
    MakeDatabase(folder_, reference_, s.MasterCharSet, s.MasterNames, In(s.MasterNames, master));
    if (s.MasterScript) {
      masterArg_ = folder_.file("master.sql");
      WriteFile(masterArg_, "SET NAMES " + std::string(s.MasterNames) + ";\n" +
                                In(s.MasterNames, master));
    } else {
      masterArg_ = reference_;
    }
    for (const std::string& t : {applied_, scripted_})
      MakeDatabase(folder_, t, s.TargetCharSet, s.TargetNames, In(s.TargetNames, kTargetDdl));
    // The row both sides are compared by: inserted on the master's replay as on the targets.
    FbDatabase db;
    db.setDatabaseName(reference_);
    db.params().add("user_name=SYSDBA");
    db.params().add(std::string("lc_ctype=") + s.MasterNames);
    db.open();
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL(In(s.MasterNames, "INSERT INTO CLIENTE (ID, NOME, OBS) VALUES (1, 'João', 'primeiro')"));
    q.execute();
    tr.commit();
    db.close();
  }

  std::vector<std::string> Extra() const {
    const Scenario& s = GetParam();
    if (*s.Charset == '\0') return {};
    return {"--charset", s.Charset};
  }

  void ExpectTextsOfMaster(const std::string& Target) {
    const Scenario& s = GetParam();
    auto expected = ReadTexts(reference_, s.ReadIn);
    // A message is stored in the bytes of the connection that made it: the replay of a UTF8
    // script leaves UTF-8 in a WIN1252 database, where the script's text, taken into the
    // target's character set, is meant.
    if (s.MasterScript) expected[kMessageText] = Convert(kMessage, "UTF-8", "CP1252");
    const auto got = ReadTexts(Target, s.ReadIn);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(kTexts[i]);
      EXPECT_EQ(testing::PrintToString(got[i]), testing::PrintToString(expected[i]));
    }
  }

  TempFolder folder_{"accents"};
  std::string reference_ = folder_.file("master.fdb");
  std::string applied_ = folder_.file("applied.fdb");
  std::string scripted_ = folder_.file("scripted.fdb");
  std::string masterArg_;
};

TEST_P(AccentsTest, OneApplyCarriesEveryTextByteForByte) {
  // plan reads every master compare and apply read, a script as well.
  std::vector<std::string> args = {"plan", masterArg_, applied_};
  for (const auto& e : Extra()) args.push_back(e);
  const RunResult plan = RunFbschema(args);
  EXPECT_EQ(plan.Status, 1) << Describe(plan);
  EXPECT_NE(plan.Out.find("alter"), std::string::npos) << Describe(plan);
  args[0] = "apply";
  const RunResult apply = RunFbschema(args);
  ASSERT_EQ(apply.Status, 0) << Describe(apply);
  args[0] = "compare";
  const RunResult again = RunFbschema(args);
  EXPECT_EQ(again.Status, 0) << Describe(again);
  ExpectTextsOfMaster(applied_);
}

TEST_P(AccentsTest, WrittenScriptRunByIsqlCarriesTheSameBytes) {
  const std::string script = folder_.file("upgrade.sql");
  std::vector<std::string> args = {"compare", "-o", script, masterArg_, scripted_};
  for (const auto& e : Extra()) args.push_back(e);
  const RunResult written = RunFbschema(args);
  ASSERT_EQ(written.Status, 1) << Describe(written);
  const RunResult isql = RunProgram("isql-fb", {"-b", "-q", "-i", script}, {"ISC_USER=SYSDBA"});
  ASSERT_EQ(isql.Status, 0) << Describe(isql) << "\n--- script\n" << ReadAll(script);
  args = {"compare", masterArg_, scripted_};
  for (const auto& e : Extra()) args.push_back(e);
  const RunResult again = RunFbschema(args);
  EXPECT_EQ(again.Status, 0) << Describe(again) << "\n--- script\n" << ReadAll(script);
  ExpectTextsOfMaster(scripted_);
}

// Strings that differ only in their line breaks differ: CR LF, LF and CR inside a string are
// its bytes. One apply makes the target's the master's, and the written script carries them.
TEST(LiteralLineBreaks, BreaksInsideStringsAreDataAndArriveAsTheyAre) {
  const auto schema = [](const std::string& Nl) {
    return "CREATE EXCEPTION E_MSG 'first" + Nl + "second';\n"
           "CREATE TABLE T (A VARCHAR(20) DEFAULT 'x" + Nl + "y');\n"
           "COMMENT ON TABLE T IS 'one" + Nl + "two';\n"
           "SET TERM ^ ;\n"
           "CREATE PROCEDURE P RETURNS (R VARCHAR(20)) AS\n"
           "BEGIN\n  R = 'p" + Nl + "q';\n  SUSPEND;\nEND^\n"
           "SET TERM ; ^\n";
  };
  const char* const texts[] = {
      "select rdb$message from rdb$exceptions where rdb$exception_name = 'E_MSG'",
      "select rdb$default_source from rdb$relation_fields where rdb$relation_name = 'T'",
      "select rdb$description from rdb$relations where rdb$relation_name = 'T'",
      "select r from p",
  };
  const auto read = [&texts](const std::string& Path) {
    FbDatabase db;
    db.setDatabaseName(Path);
    db.params().add("user_name=SYSDBA");
    db.open();
    std::vector<std::string> values;
    {
      FbTransaction tr(&db);
      for (const char* sql : texts) {
        FbQuery q(&db, &tr);
        q.setSQL(sql);
        q.open();
        values.push_back(testing::PrintToString(q.eof() ? std::string() : q.field(0).asString()));
        q.close();
      }
      tr.commit();
    }
    db.close();
    return values;
  };
  const struct {
    const char* Master;
    const char* Target;
  } cases[] = {{"\r\n", "\n"}, {"\n", "\r\n"}, {"\r", "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Master)));
    TempDatabase master(TempDatabase::Options{"WIN1252"});
    master.execute(schema(c.Master));
    master.detach();
    TempDatabase target(TempDatabase::Options{"WIN1252"});
    target.execute(schema(c.Target));
    target.detach();
    const std::string script = target.folder().file("upgrade.sql");
    const RunResult written = RunFbschema({"compare", "-o", script, master.path(), target.path()});
    EXPECT_EQ(written.Status, 1) << Describe(written);
    EXPECT_NE(ReadAll(script).find("'first" + std::string(c.Master) + "second'"),
              std::string::npos)
        << ReadAll(script);
    EXPECT_TRUE(ApplyConverges(master.path(), target.path()));
    EXPECT_EQ(read(target.path()), read(master.path()));
  }
}

// Master UTF8, target WIN1252: one apply moves the default and every column, domain and
// parameter that took the old default, keeping the rows; the next compare finds nothing.
TEST(DefaultCharSetChange, OneApplyMovesWhatTookTheOldDefault) {
  TempFolder folder{"charset_move"};
  const std::string ddl =
      "CREATE DOMAIN D_NOME AS VARCHAR(30);\n"
      "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, NOME D_NOME, OBS VARCHAR(40),\n"
      "  TXT BLOB SUB_TYPE TEXT);\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P (A VARCHAR(10)) RETURNS (R VARCHAR(20)) AS BEGIN R = A; SUSPEND; END^\n"
      "SET TERM ; ^\n";
  const std::string master = folder.file("master.fdb"), target = folder.file("target.fdb");
  MakeDatabase(folder, master, "UTF8", "UTF8", ddl);
  MakeDatabase(folder, target, "WIN1252", "UTF8",
               ddl + "INSERT INTO C VALUES (1, 'João', 'ação', 'pão');\n");
  EXPECT_TRUE(ApplyConverges(master, target));

  const std::string field =
      "select trim(s.rdb$character_set_name) from rdb$fields f join rdb$character_sets s "
      "on s.rdb$character_set_id = f.rdb$character_set_id where f.rdb$field_name = ";
  const std::string column =
      "(select rdb$field_source from rdb$relation_fields where rdb$relation_name = 'C' and "
      "rdb$field_name = ";
  const std::string parameter =
      "(select rdb$field_source from rdb$procedure_parameters where rdb$procedure_name = 'P' "
      "and rdb$parameter_name = ";
  const std::pair<const char*, std::string> checks[] = {
      {"database", "select trim(rdb$character_set_name) from rdb$database"},
      {"domain", field + "'D_NOME'"},
      {"column", field + column + "'OBS')"},
      {"text blob", field + column + "'TXT')"},
      {"input parameter", field + parameter + "'A')"},
      {"output parameter", field + parameter + "'R')"},
  };
  FbDatabase db;
  db.setDatabaseName(target);
  db.params().add("user_name=SYSDBA");
  db.params().add("lc_ctype=UTF8");
  db.open();
  {
    FbTransaction tr(&db);
    for (const auto& [what, sql] : checks) {
      SCOPED_TRACE(what);
      FbQuery q(&db, &tr);
      q.setSQL(sql);
      q.open();
      ASSERT_FALSE(q.eof());
      EXPECT_EQ(q.field(0).asString(), "UTF8");
      q.close();
    }
    FbQuery rows(&db, &tr);
    rows.setSQL("select nome || '|' || obs || '|' || txt from c");
    rows.open();
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.field(0).asString(), "João|ação|pão");
    rows.close();
    tr.commit();
  }
  db.close();
}

// A NONE database read without --charset is read and written in NONE, where the server stores
// an accented letter of a source or description as "?": apply says so; with --charset it
// does not, and the text arrives.
TEST(NoneWithoutCharset, ApplyWarnsBeforeAccentsTurnIntoQuestionMarks) {
  TempFolder folder{"none_warning"};
  const std::string master = folder.file("master.fdb");
  MakeDatabase(folder, master, "", "WIN1252",
               Convert("CREATE TABLE T (A INTEGER);\nCOMMENT ON TABLE T IS 'Descrição';\n",
                       "UTF-8", "CP1252"));
  const std::string warning = "accented names, sources and descriptions are stored as \"?\"";
  for (const bool charset : {false, true}) {
    SCOPED_TRACE(charset ? "with --charset WIN1252" : "without --charset");
    const std::string target = folder.file(charset ? "with.fdb" : "without.fdb");
    MakeDatabase(folder, target, "", "WIN1252", "CREATE TABLE T (A INTEGER);\n");
    std::vector<std::string> args = {"apply", master, target};
    if (charset) args.insert(args.end(), {"--charset", "WIN1252"});
    const RunResult apply = RunFbschema(args);
    EXPECT_EQ(apply.Err.find(warning) != std::string::npos, !charset) << Describe(apply);
    if (charset) {
      EXPECT_EQ(apply.Status, 0) << Describe(apply);
      args[0] = "compare";
      EXPECT_EQ(RunFbschema(args).Status, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, AccentsTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& I) { return I.param.Name; });

}  // namespace
