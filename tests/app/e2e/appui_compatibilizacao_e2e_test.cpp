// An accepted update on loopback, unattended, from the check run to the recorded version: the
// customer's embedded database with rows of the previous version ends in the reference schema.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run/cp1252.h"
#include "app/run/date_time.h"
#include "app/run/update_run.h"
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
using orbelo::run::FimExecucao;
using orbelo::ui::TFrmAtualizacao;

namespace {

// The client of the previous version: it says so when it starts.
const std::string kClienteAntigo = "#!/bin/sh\necho antigo \"$@\" > cliente_args.txt\n";

class CompatibilizacaoE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    appui_test::GarantirAplicacao("appui_compatibilizacao_e2e_test");
    appui_e2e::LimparAmbiente();
  }

  void SetUp() override {
    estacao_ = std::make_unique<appui_e2e::Estacao>(raiz_.path());
    programa_ = estacao_->programa;
    atualizacao_ = estacao_->atualizacao;
    web_ = estacao_->web;
    cliente_ = appui_test::CriarBanco("cliente");
    antes_ = appui_test::Linhas(*cliente_, appui_test::kLinhasClientes);
    // Unattended: nobody answers the notice dialog or a box.
    estacao_->Configurar("Desassistido=S\r\n");
    estacao_->Alias(cliente_->path(), "Orbelo.exe", atualizacao_ / "Orbelo.exe");
    Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
    Gravar(atualizacao_ / "Orbelo.exe", kClienteAntigo);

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

  // The release, published with the vendor's release tool: the reference database, a client
  // that records its arguments, an updater that records how the batch started it.
  void PublicarVersao(const std::string& referenciaExtra = "", const std::string& opcoes = "") {
    auto referencia = appui_test::CriarBanco("referencia", referenciaExtra);
    ASSERT_NO_FATAL_FAILURE(
        estacao_->Publicar("10.12.2026",
                           {{"Tabelas.tbl", "tabelas novas"},
                            {"Orbelo.exe", "#!/bin/sh\necho \"$@\" > cliente_args.txt\n"},
                            {"Versao.exe", "#!/bin/sh\necho \"$@\" > versao_args.txt\n"},
                            {"Orbelo30Vazio.fdb", Ler(referencia->path())}},
                           opcoes));
    referencia_ = std::move(referencia);
  }

  std::unique_ptr<TFrmAtualizacao> Executar(std::vector<std::string> argumentos) {
    return estacao_->Executar(std::move(argumentos), progresso_, orbelo::ui::FabricaTForm1(dados_));
  }

  // Check run, then the post-update run the batch would start.
  std::unique_ptr<TFrmAtualizacao> Atualizar() {
    auto verificacao = Executar({});
    EXPECT_EQ(verificacao->Execucao().Fim(), FimExecucao::Batch);
    EXPECT_EQ(verificacao->Execucao().RespostaInformativo(), 1);
    // Said until the check run ends, so the screen is not empty while the updater restarts.
    EXPECT_EQ(progresso_.lblStatus->text().toStdString(), "Reiniciando o atualizador...");
    EXPECT_EQ(progresso_.pbprogresso->value(), 100);
    EXPECT_EQ(EsperarArquivo(programa_ / "versao_args.txt"), "2 3\n");
    return Executar({"2", "3"});
  }

  std::string Carimbo() const { return orbelo::run::CarimboData(std::chrono::system_clock::now()); }

  // The update folder and the station as a release that did not complete must leave them.
  void ClienteAntigoNaPastaENaEstacao() {
    Gravar(atualizacao_ / "Tabelas.tbl", "tabelas antigas");
    Gravar(programa_ / "Orbelo.exe", kClienteAntigo);
    Gravar(programa_ / "Tabelas.tbl", "tabelas antigas");
    fs::permissions(programa_ / "Orbelo.exe", fs::perms::owner_all);
    for (const char* nome : {"Orbelo.exe", "Tabelas.tbl"}) {
      fs::last_write_time(programa_ / nome, fs::last_write_time(atualizacao_ / nome));
    }
  }

  // True when the reference and the customer's database still differ.
  bool EsquemasDiferem() {
    const fbschema_test::RunResult r = fbschema_test::RunProgram(
        fbschema_test::FbschemaPath(), {"compare", referencia_->path(), cliente_->path()},
        {"ISC_USER", "ISC_PASSWORD"});
    return r.Status != 0;
  }

  // The part of the saved window log the station's user reads (before the engine's own lines).
  std::string LogDaJanela() {
    const std::string texto = Ler(programa_ / ("Compatibilizacao " + Carimbo() + ".txt"));
    return texto.substr(0, texto.find("--- Registro do motor ---"));
  }

  TempFolder raiz_{"appui"};
  std::unique_ptr<appui_e2e::Estacao> estacao_;
  fs::path programa_, atualizacao_, web_, cwdAnterior_;
  std::unique_ptr<TempDatabase> cliente_, referencia_;
  std::vector<std::string> antes_;
  orbelo::ui::TFrmAtualizacaoProgresso progresso_;
  orbelo::ui::TDataMdIbx dados_;
  orbelo::ui::GanchoMensagem gancho_;
  std::vector<std::string> caixas_;
};

TEST_F(CompatibilizacaoE2E, AtualizacaoAceitaLevaOBancoAoEsquemaNovoEGuardaAsLinhas) {
  ClienteAntigoNaPastaENaEstacao();
  PublicarVersao();

  auto pos = Atualizar();

  EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Atualização Concluída!");
  EXPECT_EQ(pos->Execucao().Saida(), orbelo::run::CodigoSaida::Sucesso);
  // The outcome is the last thing on screen and in the log; the station took the new client
  // from the update folder, not once more from the web.
  EXPECT_EQ(pos->lbStatus->text().toStdString(), "Atualização Concluída!");
  const std::string registro = Ler(programa_ / "VersaoURL_LOG.txt");
  EXPECT_NE(registro.find(orbelo::run::Utf8ParaCp1252(
                "\r\nResultado da versão 10.12.2026: Atualização Concluída!\r\n")),
            std::string::npos)
      << registro;
  const std::vector<std::string> pedidos = estacao_->http.Requests();
  EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/Orbelo.txt"), 1) << registro;
  EXPECT_EQ(Ler(programa_ / "Orbelo.exe"), Ler(web_ / "Orbelo.txt"));
  EXPECT_EQ(Ler(programa_ / "XOrbelo.exe"), kClienteAntigo);
  EXPECT_TRUE(caixas_.empty()) << caixas_[0];
  const fbschema_test::RunResult r = fbschema_test::RunProgram(
      fbschema_test::FbschemaPath(), {"compare", referencia_->path(), cliente_->path()},
      {"ISC_USER", "ISC_PASSWORD"});
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
  EXPECT_EQ(appui_test::Linhas(*cliente_,
                               "select versao, extract(day from DTUltimaAtualizacao) "
                               "|| '/' || extract(month from DTUltimaAtualizacao) "
                               "from Configuracoes"),
            std::vector<std::string>{"10.12.2026|10/12"});
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select id_versao from atualizacoesvianet"),
            std::vector<std::string>{"10.12.2026"});
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Ler(web_ / "Atualizacao.ini"));
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  // The client copied into the program folder starts.
  EXPECT_EQ(EsperarArquivo(programa_ / "cliente_args.txt"), "1\n");

  // The next check run finds nothing to do.
  fs::remove(programa_ / "versao_args.txt");
  auto proxima = Executar({});
  EXPECT_EQ(proxima->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(proxima->Execucao().RespostaInformativo(), 0);
  EXPECT_EQ(proxima->lbVersaoAtual->text().toStdString(), "10.12.2026");
  EXPECT_FALSE(fs::exists(programa_ / "versao_args.txt"));
}

TEST_F(CompatibilizacaoE2E, InstrucaoQueFalhaNaoRegistraAVersaoEDeixaOBackup) {
  // The new version indexes cities as numbers; the customer's "Recife" is no number.
  PublicarVersao(
      "CREATE INDEX IX_CLIENTES_CIDADE ON CLIENTES COMPUTED BY (CAST(CIDADE AS INTEGER));");

  auto pos = Atualizar();

  EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Não compatibilizou Bancos!");
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Descricao("01.12.2026"));
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select versao from Configuracoes"),
            std::vector<std::string>{"01.12.2026"});
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
  const std::string log = Ler(programa_ / ("Compatibilizacao " + Carimbo() + ".txt"));
  EXPECT_NE(log.find("Falhou: "), std::string::npos) << log;
  EXPECT_NE(log.find("IX_CLIENTES_CIDADE"), std::string::npos) << log;
  // The customer's database as it was before the script, where the log says.
  const fs::path backup = atualizacao_ / ("cliente trc " + Carimbo() + ".fbk");
  EXPECT_TRUE(fs::exists(backup));
  EXPECT_NE(log.find("Backup do banco mantido em: " + backup.string()), std::string::npos) << log;
  // The old client, put back in the update folder, is what the station starts.
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), kClienteAntigo);
  EXPECT_EQ(EsperarArquivo(programa_ / "cliente_args.txt"), "antigo 1\n");
}

// A release whose new UNIQUE two customer rows violate: refused before anything runs, and every
// station keeps the old client on the old schema until the next attempt.
TEST_F(CompatibilizacaoE2E, RecusaDeixaClienteAntigoEsquemaAntigoEOfereceDeNovo) {
  ClienteAntigoNaPastaENaEstacao();
  PublicarVersao("ALTER TABLE CLIENTES ADD CONSTRAINT UQ_CLIENTES_CIDADE UNIQUE (CIDADE);");

  auto pos = Atualizar();

  EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Não compatibilizou Bancos!");
  EXPECT_EQ(pos->Execucao().Saida(), orbelo::run::CodigoSaida::Falhou);
  const std::string causa = pos->Execucao().CausaPosAtualizacao();
  EXPECT_NE(causa.find("UQ_CLIENTES_CIDADE"), std::string::npos) << causa;
  EXPECT_NE(causa.find("violam"), std::string::npos) << causa;
  // The outcome with its cause is the last thing on screen, after the synchronisation.
  EXPECT_EQ(pos->lbStatus->toolTip().toStdString(), "Não compatibilizou Bancos!\n" + causa);
  EXPECT_EQ(pos->lbStatus->text().toStdString().rfind("Não compatibilizou Bancos!\n", 0), 0u);
  const std::string log = Ler(programa_ / "VersaoURL_LOG.txt");
  // The log file is Windows-1252 text.
  EXPECT_NE(
      log.find(orbelo::run::Utf8ParaCp1252(
          "\r\nResultado da versão 10.12.2026: Não compatibilizou Bancos! " + causa + "\r\n")),
      std::string::npos)
      << log;

  // Old client files in the update folder and on the station; no new client started.
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), kClienteAntigo);
  EXPECT_EQ(Ler(atualizacao_ / "Tabelas.tbl"), "tabelas antigas");
  EXPECT_EQ(Ler(programa_ / "Orbelo.exe"), kClienteAntigo);
  EXPECT_EQ(Ler(programa_ / "Tabelas.tbl"), "tabelas antigas");
  EXPECT_FALSE(fs::exists(programa_ / "XOrbelo.exe"));
  // Old schema, old rows, version not recorded; refused before the backup.
  EXPECT_TRUE(EsquemasDiferem());
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select versao from Configuracoes"),
            std::vector<std::string>{"01.12.2026"});
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Descricao("01.12.2026"));
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_FALSE(fs::exists(atualizacao_ / ("cliente trc " + Carimbo() + ".fbk")));
  // The window's log is Portuguese; the engine's own lines follow for the technician.
  const std::string janela = LogDaJanela();
  EXPECT_NE(janela.find("Recusado: os dados do cliente violam"), std::string::npos) << janela;
  for (const char* ingles : {"Extracting", "Parsing", "Comparing", "refused", "hazard", "target"}) {
    EXPECT_EQ(janela.find(ingles), std::string::npos) << ingles << "\n" << janela;
  }
  EXPECT_EQ(EsperarArquivo(programa_ / "cliente_args.txt"), "antigo 1\n");

  // The next check run offers the update again.
  fs::remove(programa_ / "versao_args.txt");
  auto proxima = Executar({});
  EXPECT_EQ(proxima->Execucao().Fim(), FimExecucao::Batch);
  EXPECT_EQ(proxima->Execucao().RespostaInformativo(), 1);
  EXPECT_EQ(EsperarArquivo(programa_ / "versao_args.txt"), "2 3\n");
}

// A customer's table that has lived through years of updates is near the server's 255 record
// formats, and the release alters, widens and drops its columns: refused before anything runs,
// with the cause in Portuguese on the status line and in the log, and the station as after any
// failed compatibilization.
TEST_F(CompatibilizacaoE2E, TabelaNoLimiteDeFormatosRecusadaAntesDeQualquerAlteracao) {
  std::string historia =
      "CREATE TABLE ITENS_VENDA (ID INTEGER NOT NULL PRIMARY KEY, QTD NUMERIC(15,2),\n"
      "  NUM_LOTE VARCHAR(20), OBS VARCHAR(100), VELHO INTEGER);\n"
      "CREATE VIEW V_LOTES (ID, NUM_LOTE) AS SELECT ID, NUM_LOTE FROM ITENS_VENDA;\n"
      "SET TERM ^ ;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
      "  WHILE (I < 2000) DO BEGIN\n"
      "    INSERT INTO ITENS_VENDA VALUES (:I, :I / 4.0, 'L' || :I, 'obs', :I);\n"
      "    I = I + 1;\n"
      "  END\n"
      "END^\n"
      "SET TERM ; ^\n";
  for (int i = 0; i < 126; ++i)
    historia += "ALTER TABLE ITENS_VENDA ADD X INTEGER;\nALTER TABLE ITENS_VENDA DROP X;\n";
  cliente_->execute(historia);
  cliente_->detach();
  const char* formatos =
      "select rdb$format from rdb$relations where rdb$relation_name = 'ITENS_VENDA'";
  const char* linhas = "select count(*), sum(QTD), min(NUM_LOTE), sum(VELHO) from ITENS_VENDA";
  const char* colunas =
      "select trim(rdb$relation_name) || '.' || trim(rdb$field_name) from rdb$relation_fields "
      "where rdb$relation_name in ('ITENS_VENDA', 'V_LOTES') "
      "order by rdb$relation_name, rdb$field_position";
  const auto formatosAntes = appui_test::Linhas(*cliente_, formatos);
  ASSERT_EQ(formatosAntes.size(), 1u);
  ASSERT_GE(std::stoi(formatosAntes[0]), 250);
  const auto linhasAntes = appui_test::Linhas(*cliente_, linhas);
  const auto colunasAntes = appui_test::Linhas(*cliente_, colunas);
  ClienteAntigoNaPastaENaEstacao();
  // Even the release's signed permission to remove and round does not let it through.
  PublicarVersao(
      "CREATE TABLE ITENS_VENDA (ID INTEGER NOT NULL PRIMARY KEY, QTD NUMERIC(15,3),\n"
      "  NUM_LOTE VARCHAR(30), OBS VARCHAR(200));\n"
      "CREATE VIEW V_LOTES (ID, NUM_LOTE) AS SELECT ID, NUM_LOTE FROM ITENS_VENDA;\n",
      "-r S -p S");

  auto pos = Atualizar();

  EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Não compatibilizou Bancos!");
  EXPECT_EQ(pos->Execucao().Saida(), orbelo::run::CodigoSaida::Falhou);
  const std::string causa = pos->Execucao().CausaPosAtualizacao();
  EXPECT_EQ(causa.rfind("Recusado: tabela ITENS_VENDA já tem " + formatosAntes[0] +
                            " formatos de registro e a atualização acrescentaria até ",
                        0),
            0u)
      << causa;
  EXPECT_NE(causa.find("além dos 255 que o Firebird permite; um backup e uma restauração do "
                       "banco (gbak) zeram a contagem"),
            std::string::npos)
      << causa;
  EXPECT_EQ(pos->lbStatus->toolTip().toStdString(), "Não compatibilizou Bancos!\n" + causa);
  EXPECT_NE(Ler(programa_ / "VersaoURL_LOG.txt")
                .find(orbelo::run::Utf8ParaCp1252("\r\nResultado da versão 10.12.2026: Não "
                                                  "compatibilizou Bancos! " +
                                                  causa + "\r\n")),
            std::string::npos);
  // The technician's file: the refusal in Portuguese, the engine's own line with the commands.
  const std::string janela = LogDaJanela();
  EXPECT_NE(janela.find(orbelo::run::Utf8ParaCp1252("Recusado: tabela ITENS_VENDA já tem ")),
            std::string::npos)
      << janela;
  const std::string tecnico = Ler(programa_ / ("Compatibilizacao " + Carimbo() + ".txt"));
  EXPECT_NE(tecnico.find("record formats"), std::string::npos) << tecnico;
  EXPECT_NE(tecnico.find("gbak -b "), std::string::npos) << tecnico;

  // Nothing ran: formats, columns, views and rows as before, no backup, version not recorded.
  EXPECT_EQ(appui_test::Linhas(*cliente_, formatos), formatosAntes);
  EXPECT_EQ(appui_test::Linhas(*cliente_, colunas), colunasAntes);
  EXPECT_EQ(appui_test::Linhas(*cliente_, linhas), linhasAntes);
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select count(*) from V_LOTES"),
            std::vector<std::string>{"2000"});
  EXPECT_FALSE(fs::exists(atualizacao_ / ("cliente trc " + Carimbo() + ".fbk")));
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select versao from Configuracoes"),
            std::vector<std::string>{"01.12.2026"});
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Descricao("01.12.2026"));
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  // The old client files in the update folder and on the station, and the old client starts.
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), kClienteAntigo);
  EXPECT_EQ(Ler(atualizacao_ / "Tabelas.tbl"), "tabelas antigas");
  EXPECT_EQ(Ler(programa_ / "Orbelo.exe"), kClienteAntigo);
  EXPECT_EQ(Ler(programa_ / "Tabelas.tbl"), "tabelas antigas");
  EXPECT_EQ(EsperarArquivo(programa_ / "cliente_args.txt"), "antigo 1\n");
}

// A reference with NUMERIC(15,0) where the customer keeps cents: without the release's signed
// permission every price stays; with it the change runs and the backup keeps the cents.
TEST_F(CompatibilizacaoE2E, ArredondamentoSoComPermissaoAssinadaDaVersao) {
  struct Caso {
    const char* nome;
    std::string opcoes;
    bool aplicado;
  };
  const Caso casos[] = {
      {"sem permissao", "", false},
      {"permissao de outra coluna", "-p PRODUTOS.CUSTO", false},
      {"permissao de remover apenas", "-r S", false},
      {"permissao da coluna", "-p PRODUTOS.PRECO", true},
  };
  const std::vector<std::string> precos = {"1|21.49", "2|3.50"};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TearDown();
    fs::remove_all(raiz_.path());
    SetUp();
    cliente_->execute(
        "CREATE TABLE PRODUTOS (ID INTEGER NOT NULL PRIMARY KEY, PRECO NUMERIC(15,2));\n"
        "INSERT INTO PRODUTOS VALUES (1, 21.49);\nINSERT INTO PRODUTOS VALUES (2, 3.50);\n");
    cliente_->detach();
    PublicarVersao("CREATE TABLE PRODUTOS (ID INTEGER NOT NULL PRIMARY KEY, PRECO NUMERIC(15,0));",
                   caso.opcoes);

    auto pos = Atualizar();

    const std::string sql = "select ID, PRECO from PRODUTOS order by ID";
    const fs::path backup = atualizacao_ / ("cliente trc " + Carimbo() + ".fbk");
    if (!caso.aplicado) {
      EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Não compatibilizou Bancos!");
      const std::string causa = pos->Execucao().CausaPosAtualizacao();
      EXPECT_NE(causa.find("perderia valores de coluna PRODUTOS.PRECO"), std::string::npos)
          << causa;
      EXPECT_EQ(appui_test::Linhas(*cliente_, sql), precos);
      EXPECT_EQ(appui_test::Linhas(*cliente_, "select versao from Configuracoes"),
                std::vector<std::string>{"01.12.2026"});
      EXPECT_FALSE(fs::exists(backup));
      continue;
    }
    EXPECT_EQ(pos->Execucao().StatusPosAtualizacao(), "Atualização Concluída!");
    EXPECT_EQ(pos->Execucao().Saida(), orbelo::run::CodigoSaida::Sucesso);
    EXPECT_EQ(pos->lbStatus->text().toStdString(), "Atualização Concluída!");
    EXPECT_FALSE(EsquemasDiferem());
    EXPECT_EQ(appui_test::Linhas(*cliente_, sql), (std::vector<std::string>{"1|21", "2|4"}));
    // The backup made before the script holds the cents.
    ASSERT_TRUE(fs::exists(backup));
    TempDatabase::Options opcoes;
    opcoes.fileName = "restaurado.fdb";
    TempDatabase restaurada(opcoes);
    restaurada.detach();
    ASSERT_EQ(0, std::system(("gbak -rep -user SYSDBA '" + backup.string() + "' '" +
                              restaurada.path() + "' >/dev/null 2>&1")
                                 .c_str()));
    EXPECT_EQ(appui_test::Linhas(restaurada, sql), precos);
  }
}

// Each run posts one record of its outcome to the vendor's report server; the summary tool
// tells the vendor which stations took the release, which failed and why, and which were not
// seen. A report server that does not answer never stops an update.
TEST_F(CompatibilizacaoE2E, RelatoriosDeCadaExecucaoEResumoDaVersao) {
  testnet::LoopbackHttpServer relatorios(raiz_.path().string());
  relatorios.Start();
  {
    std::ofstream(programa_ / "Atualizador.ini", std::ios::binary | std::ios::app)
        << "URLRelatorio=" << relatorios.BaseUrl() << "relatorios\r\nIdEstacao=caixa-1\r\n"
        << "SenhaBanco=masterkey\r\n";
  }
  ClienteAntigoNaPastaENaEstacao();
  PublicarVersao("ALTER TABLE CLIENTES ADD CONSTRAINT UQ_CLIENTES_CIDADE UNIQUE (CIDADE);");
  auto recusada = Atualizar();
  // The customer mends the duplicate; the next attempt goes through.
  cliente_->execute("UPDATE CLIENTES SET CIDADE = 'Paulista' WHERE ID = 3;");
  cliente_->detach();
  fs::remove(programa_ / "versao_args.txt");
  auto aceita = Atualizar();
  EXPECT_EQ(aceita->Execucao().StatusPosAtualizacao(), "Atualização Concluída!")
      << aceita->Execucao().CausaPosAtualizacao();

  const std::vector<std::string> posts = relatorios.Posts();
  ASSERT_EQ(posts.size(), 4u);
  const std::string causa = recusada->Execucao().CausaPosAtualizacao();
  const std::string comum = "{\"cliente\":\"cliente\",\"estacao\":\"caixa-1\",\"instalada\":";
  const std::vector<std::pair<std::string, std::string>> esperados = {
      {"\"01.12.2026\",\"oferecida\":\"10.12.2026\",\"execucao\":\"verificacao\"",
       "\"resultado\":\"baixada\",\"causa\":\"\""},
      {"\"\",\"oferecida\":\"10.12.2026\",\"execucao\":\"pos-atualizacao\"",
       "\"resultado\":\"falhou\",\"causa\":\"" + causa + "\""},
      {"\"01.12.2026\",\"oferecida\":\"10.12.2026\",\"execucao\":\"verificacao\"",
       "\"resultado\":\"baixada\",\"causa\":\"\""},
      {"\"\",\"oferecida\":\"10.12.2026\",\"execucao\":\"pos-atualizacao\"",
       "\"resultado\":\"atualizada\",\"causa\":\"\""},
  };
  for (size_t i = 0; i < posts.size(); ++i) {
    SCOPED_TRACE(posts[i]);
    EXPECT_EQ(posts[i].rfind(
                  comum + esperados[i].first + "," + esperados[i].second + ",\"duracao_s\":", 0),
              0u);
    // No path, no address, no password.
    EXPECT_EQ(posts[i].find('/'), std::string::npos);
    EXPECT_EQ(posts[i].find("masterkey"), std::string::npos);
  }

  // The vendor's summary of the release.
  {
    std::ofstream arquivo(raiz_.path() / "relatorios.jsonl", std::ios::binary);
    for (const std::string& p : posts) arquivo << p << "\n";
    std::ofstream(raiz_.path() / "estacoes.txt") << "cliente/caixa-1\ncliente/caixa-2\n";
  }
  const auto resumo = [this](size_t registros) {
    std::ofstream arquivo(raiz_.path() / "parte.jsonl", std::ios::binary);
    std::ifstream todos(raiz_.path() / "relatorios.jsonl");
    std::string linha;
    for (size_t i = 0; i < registros && std::getline(todos, linha); ++i) arquivo << linha << "\n";
    arquivo.close();
    const std::string comando =
        std::string(ORBELO_SOURCE_DIR) + "/scripts/relatorio-versao 10.12.2026 '" +
        (raiz_.path() / "parte.jsonl").string() + "' '" + (raiz_.path() / "estacoes.txt").string() +
        "' >'" + (raiz_.path() / "resumo.txt").string() + "'";
    EXPECT_EQ(std::system(comando.c_str()), 0);
    return Ler(raiz_.path() / "resumo.txt");
  };
  EXPECT_EQ(resumo(2), "Versão 10.12.2026\nAtualizadas: 0\nFalharam: 1\n  1 " + causa +
                           "\n      cliente/caixa-1\nEm andamento: 0\nAinda não vistas: 1\n"
                           "  cliente/caixa-2\n");
  EXPECT_EQ(resumo(4),
            "Versão 10.12.2026\nAtualizadas: 1\n  cliente/caixa-1\nFalharam: 0\n"
            "Em andamento: 0\nAinda não vistas: 1\n  cliente/caixa-2\n");

  // A report server that is gone: the run goes on and only its log says so.
  relatorios.Stop();
  auto proxima = Executar({});
  EXPECT_EQ(proxima->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(proxima->Execucao().Saida(), orbelo::run::CodigoSaida::Sucesso);
  EXPECT_NE(Ler(programa_ / "VersaoURL_LOG.txt").find("\r\nRelat\xF3rio n\xE3o enviado: "),
            std::string::npos);
}

}  // namespace
