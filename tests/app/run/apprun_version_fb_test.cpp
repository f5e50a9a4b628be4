/*
 * Tests how a downloaded version is recorded in the database and read back, and the check of how
 * many users are attached before an update may proceed. The fixture uses a WIN1252 database with
 * two Configuracoes rows, one with a null version, and an empty atualizacoesvianet table.
 * Descricao writes the AtualizacaoTemp.ini that GravarVersaoBanco reads, converted from UTF-8 to
 * Windows-1252. Warnings go to avisos through the Avisar hook. Linhas reads results over a
 * separate WIN1252 connection, so stored bytes come back as written.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/run/cp1252.h"
#include "app/run/notice_check.h"
#include "app/run/version_record.h"
#include "engine/access/client/fb_client.h"
#include "tests/app/run/apprun_helpers.h"
#include "tests/support/fb_temp_database.h"

using namespace orbelo::run;
using namespace apprun_test;

namespace {

// versao holds at most 20 characters, which the truncation test depends on. id_versao is the
// primary key, so recording a version twice must update the row rather than insert a second one.
const char* kTabelas = R"(
create table Configuracoes (
  id integer not null primary key,
  versao varchar(20),
  DTUltimaAtualizacao date);
create table atualizacoesvianet (
  id_versao varchar(20) not null primary key,
  descricao blob sub_type text);
)";

// The WIN1252 character set lets Windows-1252 notes round-trip through the text blob byte for
// byte.
TempDatabase::Options Win1252() {
  TempDatabase::Options o;
  o.charSet = "WIN1252";
  return o;
}

}  // namespace

class AppRunVersionRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    banco.execute(kTabelas);
    banco.execute(
        "insert into Configuracoes (id, versao) values (1, '01.01.2026');"
        "insert into Configuracoes (id, versao) values (2, null);");
    banco.detach();
    EstadoDeTeste(e, Pasta(pasta));
    e.PastaAtualizacao = Pasta(pasta);
    e.BancoDados = banco.path();
    e.Avisar = [this](const std::string& texto) { avisos.push_back(texto); };
  }

  // The description file is header, Versao line, then the notes, with CR LF line ends as the tool
  // publishes it.
  void Descricao(const std::string& versao, const std::string& notas) {
    Escrever(pasta.file("AtualizacaoTemp.ini"),
             Utf8ParaCp1252("[Atualiza]\r\nVersao=" + versao + "\r\n" + notas));
  }

  // Rows of a query as "a|b" texts, through a connection of the test's own.
  std::vector<std::string> Linhas(const std::string& sql) {
    FbDatabase db;
    db.setDatabaseName(banco.path());
    db.params().add("user_name=SYSDBA");
    db.params().add("lc_ctype=WIN1252");
    db.open();
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL(sql);
    std::vector<std::string> linhas;
    // Fields are joined with "|", the first without a prefix. Dates come back in year-month-day
    // form, which is what the expectations use.
    for (q.open(); !q.eof(); q.next()) {
      std::string l;
      for (int i = 0; i < q.fieldCount(); ++i) l += (i ? "|" : "") + q.field(i).asString();
      linhas.push_back(l);
    }
    q.close();
    tr.commit();
    return linhas;
  }

  TempDatabase banco{Win1252()};
  TempFolder pasta{"apprun"};
  EstadoAtualizacao e;
  std::vector<std::string> avisos;
};

// The row with a null version is updated too, and the description stores every line after the
// [Atualiza] header, including the Versao line.
TEST_F(AppRunVersionRecord, BothTablesReceiveTheVersionAndEveryConfigurationRowIsUpdated) {
  Descricao("10.12.2026", "Correções de caixa\r\nNovo relatório\r\n");
  GravarVersaoBanco(e, DataLocal(2026, 12, 10, 8, 30));
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(Linhas("select id, versao, DTUltimaAtualizacao from Configuracoes order by id"),
            (std::vector<std::string>{"1|10.12.2026|2026-12-10", "2|10.12.2026|2026-12-10"}));
  // The description keeps every line after the header, CR LF ended, in Windows-1252.
  EXPECT_EQ(Linhas("select id_versao, descricao from atualizacoesvianet"),
            (std::vector<std::string>{"10.12.2026|Versao=10.12.2026\r\nCorre\xE7\xF5"
                                      "es de caixa\r\nNovo relat\xF3rio\r\n"}));
  EXPECT_EQ(LerVersaoBanco(e), "10.12.2026");
}

// The date column takes day, month and year from the DataHora passed in, so a day-first version
// does not swap day and month.
TEST_F(AppRunVersionRecord, DayBeforeMonthStaysSoInTheDateColumn) {
  Descricao("05.03.2026", "");
  GravarVersaoBanco(e, DataLocal(2026, 3, 5));
  EXPECT_EQ(Linhas("select distinct DTUltimaAtualizacao from Configuracoes"),
            std::vector<std::string>{"2026-03-05"});
}

// A 31-character version keeps its first 20 characters in both tables. A version containing a
// quote and an SQL comment marker is stored and read back unchanged, with no warning.
TEST_F(AppRunVersionRecord, LongVersionIsCutToTwentyCharactersAndQuotesStayData) {
  Descricao("10.12.2026 08:30 build 77 extra", "");
  GravarVersaoBanco(e, DataLocal(2026, 12, 10));
  EXPECT_EQ(Linhas("select distinct versao from Configuracoes"),
            std::vector<std::string>{"10.12.2026 08:30 bui"});
  EXPECT_EQ(Linhas("select id_versao from atualizacoesvianet"),
            std::vector<std::string>{"10.12.2026 08:30 bui"});

  // A quote in the version is stored as text, never read as SQL.
  Descricao("11.12.2026' --", "");
  GravarVersaoBanco(e, DataLocal(2026, 12, 11));
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(LerVersaoBanco(e), "11.12.2026' --");
}

// Recording a version a second time replaces its description, leaving one row.
TEST_F(AppRunVersionRecord, SecondRecordOfTheSameVersionUpdatesItsRow) {
  Descricao("10.12.2026", "primeira nota\r\n");
  GravarVersaoBanco(e, DataLocal(2026, 12, 10));
  Descricao("10.12.2026", "nota corrigida\r\n");
  GravarVersaoBanco(e, DataLocal(2026, 12, 10));
  EXPECT_EQ(Linhas("select id_versao, descricao from atualizacoesvianet"),
            std::vector<std::string>{"10.12.2026|Versao=10.12.2026\r\nnota corrigida\r\n"});
}

// Without a description file the only effect is Versao_erro.txt, a CR LF ended Windows-1252
// message; the stored version stays the original one.
TEST_F(AppRunVersionRecord, MissingDescriptionWritesTheErrorFileAndTouchesNothing) {
  GravarVersaoBanco(e, DataLocal(2026, 12, 10));
  EXPECT_EQ(Ler(pasta.file("Versao_erro.txt")),
            "N\xE3o encontado o arquivo AtualizacaoTemp.ini para lan\xE7"
            "ar na tabela do banco.\r\n");
  EXPECT_EQ(LerVersaoBanco(e), "01.01.2026");
}

// Configuracoes is dropped over a connection of the test's own. The failure produces exactly one
// warning, atualizacoesvianet still receives its row, and reading the version answers "erro".
TEST_F(AppRunVersionRecord, FailedStatementIsReportedAndTheOtherStillRuns) {
  FbDatabase db;
  db.setDatabaseName(banco.path());
  db.params().add("user_name=SYSDBA");
  db.open();
  {
    FbTransaction tr(&db);
    FbQuery q(&db, &tr);
    q.setSQL("drop table Configuracoes");
    q.execute();
    tr.commit();
  }
  db.close();
  Descricao("10.12.2026", "");
  GravarVersaoBanco(e, DataLocal(2026, 12, 10));
  EXPECT_EQ(avisos, std::vector<std::string>{"Erro ao atualizar Tabela Configurações!"});
  EXPECT_EQ(Linhas("select id_versao from atualizacoesvianet"),
            std::vector<std::string>{"10.12.2026"});
  EXPECT_EQ(LerVersaoBanco(e), "erro");
}

// A database that cannot be opened reaches the caller as an exception whose text leaves out the
// password. The file is not created by the attempt.
TEST_F(AppRunVersionRecord, ConnectionFailureReachesTheCallerWithoutThePassword) {
  Descricao("10.12.2026", "");
  e.BancoDados = pasta.file("nao_existe.fdb");
  e.Config.SenhaBanco = "segredo-do-teste";
  try {
    GravarVersaoBanco(e, DataLocal(2026, 12, 10));
    FAIL() << "no error";
  } catch (const std::exception& erro) {
    EXPECT_EQ(std::string(erro.what()).find("segredo-do-teste"), std::string::npos);
  }
  EXPECT_FALSE(Existe(pasta.file("nao_existe.fdb")));
}

// LerVersaoBanco answers the stored version, "erro" when the database cannot be read, and an empty
// string when Configuracoes has no rows.
TEST_F(AppRunVersionRecord, ReadingAnswersErroOrEmpty) {
  EXPECT_EQ(LerVersaoBanco(e), "01.01.2026");
  e.BancoDados = pasta.file("nao_existe.fdb");
  EXPECT_EQ(LerVersaoBanco(e), "erro");
  e.BancoDados = banco.path();
  banco.execute("delete from Configuracoes;");
  banco.detach();
  EXPECT_EQ(LerVersaoBanco(e), "");
}

// The digit "3" allows three attachments; any other digit, or none, allows one.
TEST(AppRunNoticeCheck, AllowedAttachmentsByEngineDigit) {
  const std::pair<const char*, long> casos[] = {{"3", 3}, {"2", 1}, {"4", 1}, {"", 1}};
  for (const auto& [digito, permitidas] : casos) {
    SCOPED_TRACE(digito);
    EXPECT_EQ(ConexoesPermitidas(digito), permitidas);
  }
}

TEST(AppRunNoticeCheck, OtherAttachmentsBeyondTheLimitHoldTheUpdate) {
  TempDatabase banco;
  banco.detach();
  TempFolder pasta("apprun");
  EstadoAtualizacao e;
  EstadoDeTeste(e, Pasta(pasta));
  e.BancoDados = banco.path();

  // Counts include the check's own attachment, so a lone caller sees between one and three. The
  // engine digit is both returned and stored in e.VersaoFirebird.
  ResultadoConexoes sozinho = VerificarConexoes(e);
  ASSERT_EQ(sozinho.situacao, ResultadoConexoes::Situacao::Liberado);
  EXPECT_EQ(sozinho.versaoFirebird, "3");
  EXPECT_EQ(e.VersaoFirebird, "3");
  EXPECT_EQ(sozinho.permitidas, 3);
  ASSERT_GE(sozinho.conexoes, 1);
  ASSERT_LE(sozinho.conexoes, 3);

  // Other users attach until the count passes the limit.
  std::vector<std::unique_ptr<FbDatabase>> outros;
  // Each round first checks that the count equals n and the update is still allowed, then opens
  // one more connection. For example, starting alone at 1 it opens three, so the final count is 4,
  // past the 3 allowed.
  for (long n = sozinho.conexoes; n < 4; ++n) {
    ResultadoConexoes r = VerificarConexoes(e);
    EXPECT_EQ(r.conexoes, n);
    EXPECT_EQ(r.situacao, ResultadoConexoes::Situacao::Liberado);
    auto db = std::make_unique<FbDatabase>();
    db->setDatabaseName(banco.path());
    db->params().add("user_name=SYSDBA");
    db->open();
    outros.push_back(std::move(db));
  }
  ResultadoConexoes cheio = VerificarConexoes(e);
  EXPECT_EQ(cheio.conexoes, 4);
  EXPECT_EQ(cheio.situacao, ResultadoConexoes::Situacao::UsuariosConectados);

  // Destroying the last extra connection lowers the count below the limit again, and the update is
  // released.
  outros.pop_back();
  EXPECT_EQ(VerificarConexoes(e).situacao, ResultadoConexoes::Situacao::Liberado);
}

// An unreachable database gives SemConexao and leaves VersaoFirebird empty.
TEST(AppRunNoticeCheck, FailedConnectionIsReported) {
  TempFolder pasta("apprun");
  EstadoAtualizacao e;
  EstadoDeTeste(e, Pasta(pasta));
  e.BancoDados = pasta.file("nao_existe.fdb");
  ResultadoConexoes r = VerificarConexoes(e);
  EXPECT_EQ(r.situacao, ResultadoConexoes::Situacao::SemConexao);
  EXPECT_EQ(e.VersaoFirebird, "");
}
