// An accepted update on loopback, unattended, on a station whose customer database was restored
// from an older server's backup (EMPLOYEE with its rows, and the client's version tables), while
// the release's reference database is the same schema made fresh with one new column: the
// compatibilization completes, every row stays and the version is recorded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/run/date_time.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_compatibilizacao.h"
#include "app/ui/mensagem.h"
#include "tests/app/e2e/appui_estacao.h"
#include "tests/app/ui/appui_bancos.h"
#include "tests/app/ui/appui_offscreen.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/fbschema_runner.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using appui_e2e::Descricao;
using appui_e2e::EsperarArquivo;
using appui_e2e::Gravar;
using appui_e2e::Ler;
using fbschema_test::Describe;
using fbschema_test::RunProgram;
using fbschema_test::RunResult;
using orbelo::run::FimExecucao;
using orbelo::ui::TFrmAtualizacao;

namespace {

// The client's own tables, which the version record writes; the customer has been on 01.12.2026.
const char* const kTabelasDoCliente = R"(
CREATE TABLE Configuracoes (id INTEGER NOT NULL PRIMARY KEY, versao VARCHAR(20),
  DTUltimaAtualizacao DATE);
CREATE TABLE atualizacoesvianet (id_versao VARCHAR(20) NOT NULL PRIMARY KEY,
  descricao BLOB SUB_TYPE TEXT);
INSERT INTO Configuracoes (id, versao) VALUES (1, '01.12.2026');
)";

// The new version's one change.
const char* const kColunaNova = "ALTER TABLE EMPLOYEE ADD NICKNAME VARCHAR(20);";

// The columns of every user table (arrays left out), by table.
std::map<std::string, std::string> Colunas(TempDatabase& banco) {
  std::map<std::string, std::string> r;
  const auto tabelas =
      appui_test::Linhas(banco,
                         "select trim(rdb$relation_name) from rdb$relations "
                         "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null");
  for (const std::string& tabela : tabelas) {
    const auto colunas = appui_test::Linhas(
        banco,
        "select trim(rf.rdb$field_name) from rdb$relation_fields rf join rdb$fields f "
        "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = '" +
            tabela + "' and f.rdb$dimensions is null order by rf.rdb$field_name");
    for (const auto& c : colunas) r[tabela] += (r[tabela].empty() ? "" : ", ") + c;
  }
  return r;
}

// The rows of each table of Tabelas, in those columns, sorted.
std::map<std::string, std::vector<std::string>> Linhas(
    TempDatabase& banco, const std::map<std::string, std::string>& Tabelas) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& [tabela, colunas] : Tabelas) {
    auto linhas = appui_test::Linhas(banco, "select " + colunas + " from " + tabela);
    std::sort(linhas.begin(), linhas.end());
    r[tabela] = linhas;
  }
  return r;
}

class CompatibilizacaoRestauradoE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    appui_test::GarantirAplicacao("appui_compatibilizacao_restaurado_e2e_test");
    appui_e2e::LimparAmbiente();
  }

  void SetUp() override {
    estacao_ = std::make_unique<appui_e2e::Estacao>(raiz_.path());
    programa_ = estacao_->programa;
    atualizacao_ = estacao_->atualizacao;
    web_ = estacao_->web;

    // The customer's database: EMPLOYEE restored from the older server's backup.
    TempDatabase::Options opcoes;
    opcoes.fileName = "cliente.fdb";
    cliente_ = std::make_unique<TempDatabase>(opcoes);
    cliente_->detach();
    const RunResult gbak =
        RunProgram("gbak", {"-rep", "-user", "SYSDBA",
                            std::string(ORBELO_FIXTURES_DIR) + "/restored/employee-ods11.fbk",
                            cliente_->path()});
    ASSERT_EQ(gbak.Status, 0) << Describe(gbak);
    cliente_->execute(kTabelasDoCliente);
    cliente_->detach();
    colunas_ = Colunas(*cliente_);
    colunas_.erase("CONFIGURACOES");
    colunas_.erase("ATUALIZACOESVIANET");
    antes_ = Linhas(*cliente_, colunas_);
    ASSERT_GT(antes_["EMPLOYEE"].size(), 10u);

    // Unattended: nobody answers the notice dialog or a box.
    estacao_->Configurar("Desassistido=S\r\n");
    estacao_->Alias(cliente_->path(), "Orbelo.exe", atualizacao_ / "Orbelo.exe");
    Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
    Gravar(atualizacao_ / "Orbelo.exe", "cliente antigo");

    cwdAnterior_ = fs::current_path();
    fs::current_path(programa_);
    gancho_ =
        orbelo::ui::DefinirGanchoMensagem([this](QWidget*, const QString& t, const QString& m) {
          caixas_.push_back(t.toStdString() + ": " + m.toStdString());
        });
  }

  void TearDown() override {
    orbelo::ui::DefinirGanchoMensagem(gancho_);
    orbelo::ui::DefinirDesassistido(false);
    fs::current_path(cwdAnterior_);
    estacao_.reset();
  }

  // The reference database made fresh: the customer's schema as `isql-fb -x` writes it, replayed
  // into an empty database of the same dialect and character set, with the new column.
  void CriarReferencia() {
    const RunResult extrato = RunProgram("isql-fb", {"-user", "SYSDBA", "-x", cliente_->path()});
    ASSERT_EQ(extrato.Status, 0) << Describe(extrato);
    TempDatabase::Options opcoes;
    opcoes.fileName = "referencia.fdb";
    referencia_ = std::make_unique<TempDatabase>(opcoes);
    referencia_->detach();
    const std::string script = raiz_.path() / "referencia.sql";
    Gravar(script, extrato.Out + "\n" + kColunaNova + "\nCOMMIT;\n");
    const RunResult isql =
        RunProgram("isql-fb", {"-b", "-q", "-user", "SYSDBA", "-i", script, referencia_->path()});
    ASSERT_EQ(isql.Status, 0) << Describe(isql);
  }

  // The release, published with the vendor's release tool: the reference database, a client
  // that records its arguments, an updater that records how the batch started it.
  void PublicarVersao() {
    CriarReferencia();
    ASSERT_TRUE(referencia_);
    ASSERT_NO_FATAL_FAILURE(estacao_->Publicar(
        "10.12.2026", {{"Tabelas.tbl", "tabelas novas"},
                       {"Orbelo.exe", "#!/bin/sh\necho \"$@\" > cliente_args.txt\n"},
                       {"Versao.exe", "#!/bin/sh\necho \"$@\" > versao_args.txt\n"},
                       {"Orbelo30Vazio.fdb", Ler(referencia_->path())}}));
  }

  std::unique_ptr<TFrmAtualizacao> Executar(std::vector<std::string> argumentos) {
    return estacao_->Executar(std::move(argumentos), progresso_, orbelo::ui::FabricaTForm1(dados_));
  }

  TempFolder raiz_{"appui"};
  std::unique_ptr<appui_e2e::Estacao> estacao_;
  fs::path programa_, atualizacao_, web_, cwdAnterior_;
  std::unique_ptr<TempDatabase> cliente_, referencia_;
  std::map<std::string, std::string> colunas_;  // the customer's tables but the version's
  std::map<std::string, std::vector<std::string>> antes_;
  orbelo::ui::TFrmAtualizacaoProgresso progresso_;
  orbelo::ui::TDataMdIbx dados_;
  orbelo::ui::GanchoMensagem gancho_;
  std::vector<std::string> caixas_;
};

TEST_F(CompatibilizacaoRestauradoE2E, BancoRestauradoRecebeAColunaNovaGuardaAsLinhasEAVersao) {
  PublicarVersao();

  // Check run, then the post-update run the batch would start.
  auto verificacao = Executar({});
  EXPECT_EQ(verificacao->Execucao().Fim(), FimExecucao::Batch);
  EXPECT_EQ(EsperarArquivo(programa_ / "versao_args.txt"), "2 3\n");
  auto pos = Executar({"2", "3"});

  EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Atualização Concluída!");
  EXPECT_TRUE(caixas_.empty()) << caixas_[0];
  const RunResult r =
      RunProgram(fbschema_test::FbschemaPath(), {"compare", referencia_->path(), cliente_->path()},
                 {"ISC_USER", "ISC_PASSWORD"});
  EXPECT_EQ(r.Status, 0) << Describe(r);

  // Every row as it was, the new column empty on each employee.
  EXPECT_EQ(Linhas(*cliente_, colunas_), antes_);
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select count(*) from EMPLOYEE where NICKNAME is null"),
            std::vector<std::string>{std::to_string(antes_["EMPLOYEE"].size())});

  // The version recorded in the customer's database.
  EXPECT_EQ(appui_test::Linhas(*cliente_,
                               "select versao, extract(day from DTUltimaAtualizacao) "
                               "|| '/' || extract(month from DTUltimaAtualizacao) "
                               "from Configuracoes"),
            std::vector<std::string>{"10.12.2026|10/12"});
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select id_versao from atualizacoesvianet"),
            std::vector<std::string>{"10.12.2026"});
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Ler(web_ / "Atualizacao.ini"));
}

}  // namespace
