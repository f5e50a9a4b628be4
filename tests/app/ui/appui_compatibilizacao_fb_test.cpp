// The compatibilization window under the offscreen platform, on embedded databases made from
// the fixtures: a customer database with rows and the empty reference database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run/run_state.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/frm_compatibilizacao.h"
#include "app/ui/mensagem.h"
#include "tests/app/ui/appui_bancos.h"
#include "tests/app/ui/appui_offscreen.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using orbelo::ui::TForm1;

namespace {

// Each test gets a fresh temporary folder with "prog" and "upd" subfolders and a customer database
// built from the "cliente" fixture. The customer's rows are snapshotted before any window runs, so
// every test can compare them after the window is gone.
class Compatibilizacao : public ::testing::Test {
 protected:
  // The one QApplication is created here, once for the whole program. The offscreen platform is
  // chosen unless QT_QPA_PLATFORM was already set.
  static void SetUpTestSuite() { appui_test::GarantirAplicacao("appui_compatibilizacao_fb_test"); }

  // The customer database comes back from CriarBanco already detached, so the window can open it
  // itself. The snapshot in antes_ is read through Linhas, which detaches again afterwards.
  void SetUp() override {
    programa_ = raiz_.path() / "prog";
    atualizacao_ = raiz_.path() / "upd";
    fs::create_directories(programa_);
    fs::create_directories(atualizacao_);
    cliente_ = appui_test::CriarBanco("cliente");
    antes_ = appui_test::Linhas(*cliente_, appui_test::kLinhasClientes);
    // Both folders are given with a trailing "/". The expected backup and saved-log paths are
    // built from these folders with fs::path.
    estado_.PastaPrograma = programa_.string() + "/";
    estado_.PastaAtualizacao = atualizacao_.string() + "/";
    // The date stamp is fixed so the file names the tests expect do not depend on the clock: the
    // backup "cliente trc 05-03-2026.fbk" and the log "Compatibilizacao 05-03-2026.txt".
    estado_.CarimboData = "05-03-2026";
    estado_.BancoDados = cliente_->path();
    // Status changes are collected in order. The first test expects exactly one, "Atualização não
    // Concluída!", right after the window is built.
    estado_.AoMudarStatus = [this](const std::string& s) { status_.push_back(s); };
    // The paint interval is set to 0 for these tests. TearDown puts back 200.
    TForm1::DefinirIntervaloPintura(0);
    // The hook returned here is kept so TearDown can reinstall it. Each message box is recorded as
    // "title: text", which lets a test check the "Atenção: " prefix.
    gancho_ = orbelo::ui::DefinirGanchoMensagem(
        [this](QWidget*, const QString& titulo, const QString& texto) {
          caixas_.push_back(titulo.toStdString() + ": " + texto.toStdString());
        });
  }

  // The hook and interval are restored in every case, so later tests in the same program see the
  // values they started with.
  void TearDown() override {
    orbelo::ui::DefinirGanchoMensagem(gancho_);
    TForm1::DefinirIntervaloPintura(200);
  }

  // Stores the master path in master_ and builds the window on that member, sharing estado_ and
  // dados_. Each call overwrites master_, so only one window from this helper should be alive at a
  // time.
  std::unique_ptr<TForm1> Janela(const std::string& master) {
    master_ = master;
    auto f = std::make_unique<TForm1>(estado_, master_, dados_);
    f->show();
    return f;
  }

  // Used as the failure message of most assertions, so a failed step prints the whole log box.
  std::string Log(TForm1& f) { return f.MemoExtr->toPlainText().toStdString(); }

  // Declared first so the folder exists before the paths below are derived from it in SetUp.
  TempFolder raiz_{"appui"};
  fs::path programa_, atualizacao_;
  std::unique_ptr<TempDatabase> cliente_;
  std::vector<std::string> antes_;
  orbelo::run::EstadoAtualizacao estado_;
  orbelo::ui::TDataMdIbx dados_;
  std::string master_;
  std::vector<std::string> status_;
  std::vector<std::string> caixas_;
  orbelo::ui::GanchoMensagem gancho_;
};

// Runs the three steps on a customer database against the empty new-version reference. It checks
// that progress reaches the maximum, that the script holds the expected DDL, and that the database
// ends up changed while its rows stay the same.
TEST_F(Compatibilizacao, PassosMostramLogProgressoEScriptEConvergem) {
  auto referencia = appui_test::CriarBanco("referencia");
  auto f = Janela(referencia->path());
  EXPECT_EQ(status_, std::vector<std::string>{"Atualização não Concluída!"});
  EXPECT_EQ(f->fnDatabaseTarget->text().toStdString(), cliente_->path());
  EXPECT_EQ(f->fnDatabaseMaster->text().toStdString(), referencia->path());
  // Both path fields are shown but disabled, so the user cannot change which databases are
  // compared.
  EXPECT_FALSE(f->fnDatabaseMaster->isEnabled());
  EXPECT_FALSE(f->fnDatabaseTarget->isEnabled());

  // A timer of the window's event loop samples the log box while the engine works: the
  // window keeps processing events and the lines arrive step by step.
  std::vector<int> amostras;
  // A zero-interval timer fires only when the event loop gets control. Samples are taken only if
  // the steps keep processing events while the engine works.
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout,
                   [&] { amostras.push_back(f->MemoExtr->document()->blockCount()); });
  relogio.start(0);

  // Each step returns false on failure, and the gauge must sit at its maximum after each one. The
  // maximum must also be positive, so "value == maximum" is not passed trivially at 0 == 0.
  ASSERT_TRUE(f->ExtrairBancos()) << Log(*f);
  EXPECT_EQ(f->Gauge1->value(), f->Gauge1->maximum());
  EXPECT_GT(f->Gauge1->maximum(), 0);
  ASSERT_TRUE(f->CompararBancos()) << Log(*f);
  EXPECT_EQ(f->Gauge1->value(), f->Gauge1->maximum());
  const std::string script = f->MemoResult->toPlainText().toStdString();
  for (const char* trecho :
       {"CREATE TABLE PEDIDOS", "ALTER TABLE CLIENTES ALTER COLUMN NOME TYPE VARCHAR(40);",
        "CREATE INDEX IDX_CLIENTES_CIDADE ON CLIENTES(CIDADE);", "ALTER PROCEDURE TOTAL_CLIENTES",
        "CREATE VIEW V_CLIENTES", "SET TERM ^ ;"}) {
    EXPECT_NE(script.find(trecho), std::string::npos) << trecho << "\n" << script;
  }
  // Runs the script on the customer database. The backup into the update folder is checked below.
  ASSERT_TRUE(f->ExecutarScript()) << Log(*f);
  EXPECT_EQ(f->Gauge1->value(), f->Gauge1->maximum());
  relogio.stop();
  EXPECT_TRUE(f->Falhas().empty());
  // Besides no failed statements, the result must report that the target converged on the master.
  EXPECT_TRUE(f->Upgrade.Result().Converged());
  // The target was backed up into the update folder before the script ran.
  EXPECT_EQ(f->ArquivoBackup(), (atualizacao_ / "cliente trc 05-03-2026.fbk").string());
  EXPECT_GT(fs::file_size(f->ArquivoBackup()), 0u);
  EXPECT_TRUE(caixas_.empty());

  const std::string log = Log(*f);
  for (const std::string& linha :
       {"Database: " + cliente_->path() + " aberto.",
        "Database: " + referencia->path() + " aberto.", std::string("< Extração Encerrada. >"),
        std::string("< Comparação Encerrada. >")}) {
    EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
  }
  // The customer (target) database is opened and logged before the reference.
  EXPECT_LT(log.find(cliente_->path() + " aberto."), log.find(referencia->path() + " aberto."));
  // Every line of the box is Portuguese: the engine's steps worded by the window; its own
  // English lines are kept for the technician.
  for (const char* linha :
       {"Lendo a estrutura dos bancos...", "Comparando os bancos...",
        "Conferindo os dados do banco do cliente...", "Conferindo o resultado...",
        "O banco está compatível com a nova versão."}) {
    EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
  }
  // The backup's line says how much was copied: a busy bar draws no text.
  EXPECT_TRUE(
      std::regex_search(log, std::regex("\nCopiando o banco do cliente: [0-9]+,[0-9] MB\n")))
      << log;
  EXPECT_NE(log.find("\nExecutando "), std::string::npos) << log;
  // None of the engine's English words may reach the box. They are only in RegistroTecnico,
  // checked next.
  for (const char* ingles : {"Extracting", "Parsing", "Comparing", "target", "hazard", "running"}) {
    EXPECT_EQ(log.find(ingles), std::string::npos) << ingles << "\n" << log;
  }
  EXPECT_TRUE(f->RegistroTecnico().contains(QStringLiteral("target now matches the master")));
  EXPECT_EQ(f->Label5->text().toStdString(), "Banco de Dados compatibilizado.");
  // At least three samples are needed. One of them must show more than one line but fewer than the
  // final count, proving the box filled gradually.
  ASSERT_GE(amostras.size(), 3u);
  const int finais = f->MemoExtr->document()->blockCount();
  EXPECT_TRUE(std::any_of(amostras.begin(), amostras.end(), [&](int n) {
    return n > 1 && n < finais;
  })) << "no sample saw a partly filled log";

  // The window is destroyed before the database is read back. After that, the rows are unchanged,
  // NOME is widened to 40 characters, PEDIDOS exists with 0 rows and the procedure returns 2 for
  // 'Recife'.
  f.reset();
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
  EXPECT_EQ(appui_test::Comprimento(*cliente_, "CLIENTES", "NOME"), "40");
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select count(*) from PEDIDOS"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(appui_test::Linhas(*cliente_, "select TOTAL from TOTAL_CLIENTES('Recife')"),
            std::vector<std::string>{"2"});
}

// The reference is built from the same "cliente" fixture, so the structures match. ExecutarScript
// succeeds, logs that the database is already compatible, and makes no backup.
TEST_F(Compatibilizacao, BancoJaCompativelNaoExecutaNada) {
  auto referencia = appui_test::CriarBanco("cliente");
  auto f = Janela(referencia->path());
  ASSERT_TRUE(f->ExtrairBancos());
  ASSERT_TRUE(f->CompararBancos());
  EXPECT_TRUE(f->ExecutarScript());
  EXPECT_NE(Log(*f).find("O banco já está compatível."), std::string::npos);
  EXPECT_TRUE(f->ArquivoBackup().empty());
}

// A backup file already named for the day is left untouched. The new backup gets a " (2)" suffix
// instead.
TEST_F(Compatibilizacao, BackupDoDiaNaoEhSubstituidoEPodeSerDesligado) {
  auto referencia = appui_test::CriarBanco("referencia");
  // A backup of the day from an earlier run stays as it is.
  const fs::path primeiro = atualizacao_ / "cliente trc 05-03-2026.fbk";
  { std::ofstream(primeiro) << "backup da primeira tentativa"; }
  {
    auto f = Janela(referencia->path());
    ASSERT_TRUE(f->ExtrairBancos() && f->CompararBancos() && f->ExecutarScript()) << Log(*f);
    EXPECT_EQ(f->ArquivoBackup(), (atualizacao_ / "cliente trc 05-03-2026 (2).fbk").string());
    EXPECT_TRUE(fs::exists(f->ArquivoBackup()));
  }
  EXPECT_EQ(fs::file_size(primeiro), std::string("backup da primeira tentativa").size());

  // Turned off for a database too large to copy on every update.
  cliente_ = appui_test::CriarBanco("cliente");
  estado_.BancoDados = cliente_->path();
  estado_.Config.BackupBanco = false;
  auto f = Janela(referencia->path());
  ASSERT_TRUE(f->ExtrairBancos() && f->CompararBancos() && f->ExecutarScript()) << Log(*f);
  EXPECT_TRUE(f->ArquivoBackup().empty());
  EXPECT_FALSE(fs::exists(atualizacao_ / "cliente trc 05-03-2026 (3).fbk"));
}

// The reference path points to a file that does not exist. Extraction opens the customer, fails on
// the reference, never logs the end marker and writes no script. NOME stays at 20, the fixture's
// original length.
TEST_F(Compatibilizacao, ReferenciaInacessivelNaoLeMasterNemTocaNoCliente) {
  auto f = Janela((raiz_.path() / "sumiu.fdb").string());
  EXPECT_FALSE(f->ExtrairBancos());
  const std::string log = Log(*f);
  EXPECT_NE(log.find("Database: " + cliente_->path() + " aberto."), std::string::npos) << log;
  EXPECT_EQ(log.find("sumiu.fdb aberto."), std::string::npos) << log;
  EXPECT_EQ(log.find("< Extração Encerrada. >"), std::string::npos) << log;
  EXPECT_TRUE(f->MemoResult->toPlainText().isEmpty());
  f.reset();
  EXPECT_EQ(appui_test::Comprimento(*cliente_, "CLIENTES", "NOME"), "20");
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
}

// When the customer database is missing, extraction fails before the reference is opened, so its
// path never appears in the log.
TEST_F(Compatibilizacao, ClienteInacessivelNaoAbreAReferencia) {
  auto referencia = appui_test::CriarBanco("referencia");
  estado_.BancoDados = (raiz_.path() / "sumiu.fdb").string();
  auto f = Janela(referencia->path());
  EXPECT_FALSE(f->ExtrairBancos());
  EXPECT_EQ(Log(*f).find(referencia->path()), std::string::npos) << Log(*f);
}

// The log callback is wrapped so that the comparer's first line, "Comparing databases...", throws
// instead. The failure must show up as exactly one "Atenção" box and as a single-line "Erro: ..."
// script, and the comparison end marker must still be logged.
TEST_F(Compatibilizacao, ErroDaComparacaoVaiParaCaixaEScript) {
  auto referencia = appui_test::CriarBanco("referencia");
  auto f = Janela(referencia->path());
  ASSERT_TRUE(f->ExtrairBancos());
  // An error raised inside the comparison: the comparer's first log line gives way to it.
  auto log = f->Upgrade.OnLogNextLine;
  f->Upgrade.OnLogNextLine = [log](void* s, const std::string& t) {
    if (t == "Comparing databases...") throw std::runtime_error("Tabela CLIENTES sem colunas");
    log(s, t);
  };
  EXPECT_FALSE(f->CompararBancos());
  ASSERT_EQ(caixas_.size(), 1u);
  EXPECT_EQ(caixas_[0].rfind("Atenção: ", 0), 0u) << caixas_[0];
  EXPECT_NE(caixas_[0].find("Tabela CLIENTES sem colunas"), std::string::npos) << caixas_[0];
  const std::string script = f->MemoResult->toPlainText().toStdString();
  EXPECT_EQ(script.rfind("Erro: ", 0), 0u) << script;
  EXPECT_NE(script.find("Tabela CLIENTES sem colunas"), std::string::npos) << script;
  EXPECT_EQ(script.find('\n'), std::string::npos) << script;
  EXPECT_NE(Log(*f).find("< Comparação Encerrada. >"), std::string::npos);
}

// Refusals the engine gives as its own text, worded in Portuguese in the box and the cause:
// another compatibilization holding the customer's database, and a read-only database.
TEST_F(Compatibilizacao, RecusasDoMotorEmPortugues) {
  // First refusal: a second window on the same estado_, so the same customer database, with its
  // own data module. It holds the lock from its extraction until it goes out of scope at the end
  // of this block.
  auto referencia = appui_test::CriarBanco("referencia");
  {
    // Another run is reading the same database: it holds the lock until its script ends.
    orbelo::ui::TDataMdIbx outros;
    std::string outroMaster = referencia->path();
    TForm1 outra(estado_, outroMaster, outros);
    ASSERT_TRUE(outra.ExtrairBancos()) << Log(outra);
    auto f = Janela(referencia->path());
    // The second window's extraction is refused. The cause starts with the Portuguese lock message
    // and is logged right after "Não compatibilizou Bancos!".
    EXPECT_FALSE(f->ExtrairBancos());
    const std::string causa = f->Causa();
    EXPECT_EQ(causa.rfind("Recusado: outra compatibilização está em andamento neste banco (", 0),
              0u)
        << causa;
    EXPECT_NE(causa.find("); tente de novo quando ela terminar"), std::string::npos) << causa;
    EXPECT_NE(Log(*f).find("Não compatibilizou Bancos!\n" + causa), std::string::npos) << Log(*f);
  }
  // The database is detached first so gfix can switch it to read-only. This needs gfix on the PATH
  // and a zero exit status.
  cliente_->detach();
  ASSERT_EQ(0, std::system(
                   ("gfix -mode read_only -user SYSDBA '" + cliente_->path() + "' >/dev/null 2>&1")
                       .c_str()));
  auto f = Janela(referencia->path());
  ASSERT_TRUE(f->ExtrairBancos()) << Log(*f);
  ASSERT_TRUE(f->CompararBancos()) << Log(*f);
  // Extraction and comparison only read, so they pass. Execution is refused with a Portuguese
  // cause, the engine's "read-only" text stays out of the box, no backup is made and NOME keeps
  // length 20.
  EXPECT_FALSE(f->ExecutarScript());
  EXPECT_EQ(f->Causa(),
            "Recusado: o banco do cliente está somente para leitura; nada foi alterado");
  const std::string log = Log(*f);
  EXPECT_NE(log.find("\nRecusado: o banco do cliente está somente para leitura"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("read-only"), std::string::npos) << log;
  EXPECT_TRUE(f->ArquivoBackup().empty());
  f.reset();
  EXPECT_EQ(appui_test::Comprimento(*cliente_, "CLIENTES", "NOME"), "20");
}

// The extra index casts CIDADE to INTEGER, so creating it fails on the customer's row "Recife".
// Exactly one failure is recorded, naming both the statement and the value.
TEST_F(Compatibilizacao, InstrucaoQueFalhaFazOScriptFalharENomeiaAInstrucao) {
  // The new version indexes cities as numbers; the customer's "Recife" is no number. No check
  // of the data foresees it: the statement fails on the server.
  auto referencia = appui_test::CriarBanco(
      "referencia",
      "CREATE INDEX IX_CLIENTES_CIDADE ON CLIENTES COMPUTED BY (CAST(CIDADE AS INTEGER));");
  auto f = Janela(referencia->path());
  ASSERT_TRUE(f->ExtrairBancos());
  ASSERT_TRUE(f->CompararBancos());
  EXPECT_FALSE(f->ExecutarScript());
  ASSERT_EQ(f->Falhas().size(), 1u);
  const std::string falha = f->Falhas()[0].Statement + ": " + f->Falhas()[0].Error;
  EXPECT_NE(falha.find("IX_CLIENTES_CIDADE"), std::string::npos) << falha;
  EXPECT_NE(falha.find("Recife"), std::string::npos) << falha;
  const std::string log = Log(*f);
  EXPECT_NE(log.find("Falhou: " + falha), std::string::npos) << log;
  // After the run the unmatched index is reported as still different, and the backup is kept and
  // its path logged.
  EXPECT_NE(log.find("Ainda diferente: IX_CLIENTES_CIDADE"), std::string::npos) << log;
  ASSERT_FALSE(f->ArquivoBackup().empty());
  EXPECT_TRUE(fs::exists(f->ArquivoBackup()));
  EXPECT_NE(log.find("Backup do banco mantido em: " + f->ArquivoBackup()), std::string::npos)
      << log;
  // The window is gone right after the run: its log stays beside the program.
  const fs::path guardado = programa_ / "Compatibilizacao 05-03-2026.txt";
  std::ifstream arquivo(guardado, std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(arquivo)),
                          std::istreambuf_iterator<char>());
  EXPECT_NE(texto.find("Falhou: " + falha), std::string::npos) << texto;
  f.reset();
  // The rest of the script ran; the rows are all there.
  EXPECT_EQ(appui_test::Comprimento(*cliente_, "CLIENTES", "NOME"), "40");
  EXPECT_EQ(appui_test::Linhas(*cliente_, appui_test::kLinhasClientes), antes_);
}

}  // namespace
