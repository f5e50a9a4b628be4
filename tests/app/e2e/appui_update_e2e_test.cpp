// Whole runs of the updater window against real peers on loopback: an HTTP server with
// signed files, an SNTP responder, an embedded customer database, a stub client application.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/file_ops.h"
#include "app/run/cp1252.h"
#include "app/run/date_time.h"
#include "app/run/liberacao.h"
#include "app/run/update_run.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_informativo.h"
#include "app/ui/mensagem.h"
#include "engine/access/client/fb_client.h"
#include "tests/app/e2e/appui_estacao.h"
#include "tests/app/ui/appui_offscreen.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using appui_e2e::EsperarArquivo;
using appui_e2e::Gravar;
using appui_e2e::Ler;
using orbelo::run::FimExecucao;
using orbelo::ui::TFrmAtualizacao;
using orbelo::ui::TFrmInformativo;

namespace {

// Moves the file's modification time back by idade from now, so age rules in the run (the
// 30-minute lock, the pruning of old backups) see an older file. A failed ASSERT_TRUE here returns
// only from this helper; the calling test records the failure and keeps going.
void Envelhecer(const fs::path& arquivo, std::chrono::minutes idade) {
  ASSERT_TRUE(platform::FileSetDate(arquivo.string(), std::chrono::system_clock::now() - idade));
}

// Writes the script, then sets its permissions to owner read/write/execute and read-only for
// everyone else. Without the execute bit the run could not start the stub client (cliente.sh).
void Executavel(const fs::path& arquivo, const std::string& script) {
  Gravar(arquivo, script);
  fs::permissions(arquivo, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Every file below a folder with its content, to prove a run touched nothing.
std::map<std::string, std::string> Retrato(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  // Keys are paths relative to pasta, so two snapshots of the same folder compare equal whatever
  // the temp root is. Only regular files are read, so a new empty folder leaves the snapshot
  // unchanged.
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    if (e.is_regular_file()) r[fs::relative(e.path(), pasta).string()] = Ler(e.path());
  }
  return r;
}

// Title and text of a message box that the hook set in SetUp caught instead of showing.
struct Mensagem {
  std::string titulo;
  std::string texto;
};

// A compatibilization that succeeds, recording the reference database it was given.
class CompatibilizacaoAceita : public orbelo::run::ICompatibilizacao {
 public:
  // visto is not owned and must outlive the object. The tests pass the address of a local string
  // declared before Executar.
  explicit CompatibilizacaoAceita(std::string* visto, std::string master)
      : visto_(visto), master_(std::move(master)) {}
  // Hands the reference database path the run gave the factory back to the test, which asserts
  // which generation (Orbelo30 or Orbelo21) the run picked.
  bool ExtrairBancos() override {
    *visto_ = master_;
    return true;
  }
  // Both remaining steps report success with no work, so the whole compatibilization counts as
  // accepted.
  bool CompararBancos() override { return true; }
  bool ExecutarScript() override { return true; }

 private:
  // Non-owning pointer into the test's local string.
  std::string* visto_;
  std::string master_;
};

// Each test gets a fresh temp root, station layout, customer database and captured UI hooks. The
// process working directory and the message hook are global, so SetUp and TearDown set and restore
// them in mirror order.
class AtualizacaoE2E : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the application object the windows need exists
  // before any TFrmAtualizacao is built.
  static void SetUpTestSuite() {
    appui_test::GarantirAplicacao("appui_update_e2e_test");
    appui_e2e::LimparAmbiente();
  }

  // The station folders (program, update, web, secret key) come from Estacao and are copied into
  // members as shorthand. servidor_ is the server folder whose Orbelo.exe the alias points to and
  // where the other-station lock is placed.
  void SetUp() override {
    raiz_ = std::make_unique<TempFolder>("appui");
    estacao_ = std::make_unique<appui_e2e::Estacao>(raiz_->path());
    programa_ = estacao_->programa;
    atualizacao_ = estacao_->atualizacao;
    web_ = estacao_->web;
    secreta_ = estacao_->secreta;
    servidor_ = raiz_->path() / "srv";
    fs::create_directories(servidor_);

    // WIN1252 matches the Windows-1252 text the run writes, such as the version notes with the
    // byte \xE3 that come back unchanged from the description column.
    TempDatabase::Options opcoes;
    opcoes.charSet = "WIN1252";
    banco_ = std::make_unique<TempDatabase>(opcoes);
    // One Configuracoes row at version 01.12.2026 and an empty atualizacoesvianet table. The tests
    // read these back to see whether a run recorded a version.
    banco_->execute(
        "CREATE TABLE Configuracoes (id INTEGER, versao VARCHAR(20), "
        "DTUltimaAtualizacao DATE);\n"
        "CREATE TABLE atualizacoesvianet (id_versao VARCHAR(20) NOT NULL PRIMARY KEY, "
        "descricao BLOB SUB_TYPE TEXT);\n"
        "INSERT INTO Configuracoes (id, versao) VALUES (1, '01.12.2026');\n");
    // Drops the fixture's connection before any run opens the database. Consultar detaches again
    // after each query for the same reason.
    banco_->detach();

    // Writes Atualizador.ini with the vendor key and a TempoStatusSeg of 0. Tests that append keys
    // (SenhaBanco, IdEstacao, ChavePublica2) append to this file.
    Configurar();

    // The client application: records its arguments in the program folder.
    Executavel(programa_ / "cliente.sh",
               "#!/bin/sh\necho \"$@\" > '" + (programa_ / "cliente_args.txt").string() + "'\n");

    // The stub updater in PrepararAtualizacao writes versao_args.txt by a relative name, so the
    // run must execute with the program folder as working directory. The old directory is restored
    // in TearDown because it is process-wide.
    cwdAnterior_ = fs::current_path();
    fs::current_path(programa_);

    // Every message box is recorded instead of shown modally, so a run never waits for a click.
    // The previous hook is kept so TearDown can reinstall it.
    ganchoAnterior_ = orbelo::ui::DefinirGanchoMensagem(
        [this](QWidget*, const QString& titulo, const QString& texto) {
          mensagens_.push_back({titulo.toStdString(), texto.toStdString()});
        });
    // The information dialog answers itself: it is counted, its memo text is kept, then Sim or Não
    // is clicked per respostaDialogo_. respostaDialogo_ defaults to false, which clicks Não.
    TFrmInformativo::AoMostrar() = [this](TFrmInformativo& d) {
      ++dialogos_;
      memoDialogo_ = d.mnInformacao->toPlainText().toStdString();
      (respostaDialogo_ ? d.btSim : d.btNao)->click();
    };
  }

  // Restores global state in the reverse order of SetUp. estacao_ is released while raiz_ still
  // exists; the remaining members then go in reverse declaration order, banco_ before raiz_.
  void TearDown() override {
    TFrmInformativo::AoMostrar() = nullptr;
    orbelo::ui::DefinirGanchoMensagem(ganchoAnterior_);
    fs::current_path(cwdAnterior_);
    estacao_.reset();
  }

  // The run's own settings: loopback peers, the vendor's key (unless comChave is false), small
  // download bounds, no pause on the final status.
  void Configurar(bool comChave = true, int tempoStatusSeg = 0) {
    // Entries are CRLF-separated. LimiteProgramaMB=1 caps a download at 1 MB, which the endless
    // and 2 MiB cases exceed. TempoParadoSeg=1 lets a stalled transfer be declared after one
    // second. TempoStatusSeg is the pause on the final status, 0 unless a test asks.
    estacao_->Configurar("LimiteProgramaMB=1\r\nTempoParadoSeg=1\r\nTempoStatusSeg=" +
                             std::to_string(tempoStatusSeg) + "\r\n",
                         comChave);
  }

  // The alias names the customer database, cliente.sh as the client, and the server copy
  // srv/Orbelo.exe. comAtualizacao=false is the setup of the no-update-folder test, where no HTTP
  // or SNTP request is expected.
  void Alias(const std::string& extra = "", bool comAtualizacao = true) {
    estacao_->Alias(banco_->path(), "cliente.sh", servidor_ / "Orbelo.exe", extra, comAtualizacao);
  }

 public:
  // Public and static so the INSTANTIATE lambdas, which are outside the class, can build
  // descriptions as AtualizacaoE2E::Descricao.
  static std::string Descricao(const std::string& versao) { return appui_e2e::Descricao(versao); }

 protected:
  // Publishes a file on the update server together with its signature, bound to its name
  // and a version as the release tool binds it: a description's own version, else versao.
  void Publicar(const std::string& nome, const std::string& conteudo,
                std::string versao = "10.12.2026", const std::string& assinadoComo = "") {
    // The file is written into the web folder first, because minisign signs the bytes on disk.
    Gravar(web_ / nome, conteudo);
    // "\nVersao=" is 8 characters, so the version runs from p+8 to the next '\r'. For
    // "[Atualiza]\r\nVersao=10.12.2026\r\nLiberacao=30\r\n" this gives "10.12.2026". If no '\r'
    // follows, find yields npos and substr takes the rest of the text.
    const auto p = conteudo.find("\nVersao=");
    if (p != std::string::npos) versao = conteudo.substr(p + 8, conteudo.find('\r', p) - p - 8);
    // A literal tab inside the single quotes separates the two fields.
    const std::string comentario =
        "arquivo:" + (assinadoComo.empty() ? nome : assinadoComo) + "\tversao:" + versao;
    // Signs with the station's secret key and a trusted comment binding the name (or assinadoComo,
    // to sign a file under another name) and the version. A nonzero exit from minisign fails the
    // test here.
    ASSERT_EQ(0, std::system(("minisign -S -s '" + secreta_.string() + "' -m '" +
                              (web_ / nome).string() + "' -t '" + comentario + "' >/dev/null 2>&1")
                                 .c_str()));
  }

  // The vendor's release tool publishes a whole version on the update server.
  void PublicarComFerramenta(const std::string& versao, const std::string& notas,
                             const std::map<std::string, std::string>& arquivos) {
    estacao_->Publicar(versao, arquivos, "", notas);
  }

  // The log is Windows-1252 text.
  std::string LogDaEstacao() {
    // Converted to UTF-8 so searches can use UTF-8 literals such as "pós-atualização" and
    // "relógio".
    return orbelo::run::Cp1252ParaUtf8(Ler(programa_ / "VersaoURL_LOG.txt"));
  }

  // Runs the window as the program does, until it asks to end.
  std::unique_ptr<TFrmAtualizacao> Executar(std::vector<std::string> argumentos,
                                            orbelo::ui::FabricaCompatibilizacao fabrica = {}) {
    // Each run shares the fixture's progress window, so its bar can be read afterwards. The
    // factory defaults to empty, which makes a post-update compatibilization fail; 60s is the
    // limit handed to the station helper.
    return estacao_->Executar(std::move(argumentos), progresso_, std::move(fabrica), 60s);
  }

  // Waits up to 15 s for the stub client's record. echo writes the arguments plus a newline, so a
  // client started with the single argument 1 reads back as "1\n".
  std::string ArgsCliente() { return EsperarArquivo(programa_ / "cliente_args.txt", 15s); }

  // Returns the first column of the first row as a string, or "<vazio>" when there is no row. An
  // aggregate such as count(*) always yields a row, so an empty table reads "0".
  std::string Consultar(const std::string& sql) {
    FbDatabase& db = banco_->db();
    FbTransaction t(&db);
    FbQuery q(&db, &t);
    t.start();
    q.setSQL(sql);
    q.open();
    std::string r = q.eof() ? "<vazio>" : q.field(0).asString();
    q.close();
    t.commit();
    // Detaches after committing so the next run or query opens the database afresh.
    banco_->detach();
    return r;
  }

  // Today's date stamp, the same stamp the run puts in backup and reference database names such as
  // "Orbelo trc <stamp>.exe".
  std::string Carimbo() const { return orbelo::run::CarimboData(std::chrono::system_clock::now()); }

  std::unique_ptr<TempFolder> raiz_;
  std::unique_ptr<appui_e2e::Estacao> estacao_;
  fs::path programa_, atualizacao_, servidor_, web_, secreta_, cwdAnterior_;
  std::unique_ptr<TempDatabase> banco_;
  // Outlives each run, so its bar value is still readable after Executar returns.
  orbelo::ui::TFrmAtualizacaoProgresso progresso_;
  orbelo::ui::GanchoMensagem ganchoAnterior_;
  std::vector<Mensagem> mensagens_;
  // Counts across every run of a test. Multi-run tests compare against a value taken just before
  // each run.
  int dialogos_ = 0;
  // false clicks Não, true clicks Sim on the information dialog.
  bool respostaDialogo_ = false;
  std::string memoDialogo_;
};

// With no Alias.ini the run only warns. It makes no request to either peer and leaves every file
// under the root as it was.
TEST_F(AtualizacaoE2E, SemAliasAvisaUmaVezENaoTocaEmNada) {
  Gravar(atualizacao_ / "Orbelo.exe", "cliente antigo");
  const auto antes = Retrato(raiz_->path());

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::SemAlias);
  ASSERT_EQ(mensagens_.size(), 1u);
  EXPECT_EQ(mensagens_[0].titulo, "Atenção");
  EXPECT_EQ(mensagens_[0].texto, "Arquivo \"Alias.ini\" nao encontrado!");
  EXPECT_TRUE(estacao_->http.Requests().empty());
  EXPECT_EQ(estacao_->sntp.Requests(), 0);
  // Gives anything the run might have started time to write before the second snapshot. A client
  // start would appear as cliente_args.txt.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Retrato(raiz_->path()), antes);
}

// Without an update folder the run copies the server's client into the program folder and starts
// it, touching neither peer.
TEST_F(AtualizacaoE2E, SemPastaDeAtualizacaoSincronizaEIniciaOClienteSemRede) {
  Alias("", /*comAtualizacao=*/false);
  Gravar(servidor_ / "Orbelo.exe", "cliente do servidor");

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_TRUE(estacao_->http.Requests().empty());
  EXPECT_EQ(estacao_->sntp.Requests(), 0);
  EXPECT_TRUE(mensagens_.empty());
  EXPECT_EQ(Ler(programa_ / "Orbelo.exe"), "cliente do servidor");
  EXPECT_EQ(ArgsCliente(), "1\n");
}

// The final status stays on screen for TempoStatusSeg seconds, and the window keeps answering
// meanwhile: events queued after the client application started are still handled.
TEST_F(AtualizacaoE2E, PausaDoStatusFinalMantemAJanelaViva) {
  Alias("", /*comAtualizacao=*/false);
  Gravar(servidor_ / "Orbelo.exe", "cliente do servidor");
  Configurar(true, /*tempoStatusSeg=*/1);
  // A zero-interval timer fires on every pass of the event loop Executar spins. Counting the
  // passes after cliente_args.txt appears shows the loop kept turning through the 1 s status
  // pause.
  int depoisDoCliente = 0;
  QTimer relogio;
  relogio.setInterval(0);
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (fs::exists(programa_ / "cliente_args.txt")) ++depoisDoCliente;
  });
  relogio.start();

  auto janela = Executar({});

  // Stopped before the assertions, so only passes made during the run count.
  relogio.stop();
  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(ArgsCliente(), "1\n");
  EXPECT_GT(depoisDoCliente, 5) << "the pause must not block the event loop";
}

// An AtualizacaoTemp.ini in the server folder is another station's update lock. At 29 minutes it
// holds the run; at 31 minutes it is treated as stale, removed, and the run goes on.
TEST_F(AtualizacaoE2E, TravaDeOutraEstacaoDetemAteTrintaMinutos) {
  struct Caso {
    int minutos;
    bool detem;
  };
  for (const Caso& caso : {Caso{29, true}, Caso{31, false}}) {
    SCOPED_TRACE(caso.minutos);
    // The fixture is not rebuilt between loop cases, so messages and the previous client record
    // are cleared. Otherwise the 31-minute case could see the 29-minute case's leftovers.
    mensagens_.clear();
    fs::remove(programa_ / "cliente_args.txt");
    Alias();
    Gravar(atualizacao_ / "Atualizacao.ini", Descricao("10.12.2026"));
    Publicar("Atualizacao.ini", Descricao("10.12.2026"));
    const fs::path trava = servidor_ / "AtualizacaoTemp.ini";
    Gravar(trava, Descricao("10.12.2026"));
    // The age is set after writing, because Gravar gives the file the current time.
    Envelhecer(trava, std::chrono::minutes(caso.minutos));

    auto janela = Executar({});

    if (caso.detem) {
      EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Travado);
      ASSERT_EQ(mensagens_.size(), 1u);
      EXPECT_EQ(mensagens_[0].texto,
                "O Sistema está sendo atualizado em outra estação!\rAguarde 1 minuto e abra o "
                "sistema novamente.");
      EXPECT_TRUE(fs::exists(trava));
      // Waits so a client started late would still show up before the absence check.
      std::this_thread::sleep_for(300ms);
      EXPECT_FALSE(fs::exists(programa_ / "cliente_args.txt"));
    } else {
      EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
      EXPECT_TRUE(mensagens_.empty());
      EXPECT_FALSE(fs::exists(trava));
      EXPECT_EQ(ArgsCliente(), "1\n");
    }
  }
}

TEST_F(AtualizacaoE2E, VersoesIguaisNaoPerguntamEApagamODownload) {
  Alias();
  Gravar(servidor_ / "Atualizacao.ini", Descricao("10.12.2026"));
  Gravar(atualizacao_ / "Atualizacao.ini", Descricao("10.12.2026"));
  Publicar("Atualizacao.ini", Descricao("10.12.2026"));

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(dialogos_, 0);
  EXPECT_EQ(estacao_->sntp.Requests(), 1);
  EXPECT_EQ(janela->lbVersaoAtual->text().toStdString(), "10.12.2026");
  EXPECT_EQ(janela->lbVersaoBaixada->text().toStdString(), "10.12.2026");
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_EQ(ArgsCliente(), "1\n");
}

// With no installed description the current-version label reports it, and the published version is
// offered. Declining (answer 0) leaves no pending version and still opens the client.
TEST_F(AtualizacaoE2E, SemVersaoInstaladaOfereceAVersaoBaixadaERecusaLimpa) {
  Alias();
  Publicar("Atualizacao.ini", Descricao("10.12.2026"));
  respostaDialogo_ = false;

  auto janela = Executar({});

  EXPECT_EQ(janela->lbVersaoAtual->text().toStdString(),
            "Atualizacao.ini não existe no servidor local.");
  EXPECT_EQ(dialogos_, 1);
  EXPECT_NE(memoDialogo_.find("Novidades desta versão"), std::string::npos);
  EXPECT_EQ(janela->Execucao().RespostaInformativo(), 0);
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_EQ(ArgsCliente(), "1\n");
}

// The lowercase "teste" argument turns on test mode. The log header names a post-update test run,
// and no time query is made.
TEST_F(AtualizacaoE2E, TesteEmMinusculasEAPosAtualizacaoComLog) {
  Alias();

  auto janela = Executar({"teste"});

  EXPECT_TRUE(janela->Execucao().Estado().ModoTeste);
  const std::string log = LogDaEstacao();
  // rfind with start 0 is the starts-with test used throughout: it matches only at position 0.
  EXPECT_EQ(log.rfind("=== ", 0), 0u) << log;
  EXPECT_NE(log.find(" pós-atualização teste ===\r\nPasso 1 - Aguarde...\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Entrou no timer\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Vai chamar Orbelo.exe\r\n"), std::string::npos) << log;
  EXPECT_EQ(estacao_->sntp.Requests(), 0);
  EXPECT_EQ(ArgsCliente(), "1\n");
}

// "2" and "3" make this a post-update run. No factory is given, so compatibilization fails. The
// pending AtualizacaoTemp.ini and Atualizacao.ini are gone, today's backup replaces Orbelo.exe,
// and the database keeps 01.12.2026 with no version row.
TEST_F(AtualizacaoE2E, CompatibilizacaoQueFalhaSemErroRestauraENaoGrava) {
  Alias();
  Gravar(atualizacao_ / "AtualizacaoTemp.ini", Descricao("10.12.2026"));
  Gravar(atualizacao_ / ("Orbelo trc " + Carimbo() + ".exe"), "cliente antigo");

  auto janela = Executar({"2", "3"});

  EXPECT_EQ(janela->Execucao().StatusPosAtualizacao(), "Não compatibilizou Bancos!");
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_FALSE(fs::exists(atualizacao_ / "Atualizacao.ini"));
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), "cliente antigo");
  EXPECT_EQ(Consultar("select versao from Configuracoes"), "01.12.2026");
  EXPECT_EQ(Consultar("select count(*) from atualizacoesvianet"), "0");
  EXPECT_EQ(ArgsCliente(), "1\n");
}

TEST_F(AtualizacaoE2E, BancoInacessivelAoGravarAVersaoVoltaAosBackupsDoDia) {
  Alias();
  // The customer database is gone by the time the version is recorded.
  Gravar(programa_ / "Alias.ini",
         Ler(programa_ / "Alias.ini")
             .replace(3, banco_->path().size(), (raiz_->path() / "sumiu.fdb").string()));
  Gravar(atualizacao_ / "AtualizacaoTemp.ini", Descricao("10.12.2026"));
  Gravar(atualizacao_ / "Orbelo.exe", "cliente novo");
  Gravar(atualizacao_ / ("Orbelo trc " + Carimbo() + ".exe"), "cliente antigo");
  Gravar(atualizacao_ / ("Tabelas trc " + Carimbo() + ".tbl"), "tabelas antigas");
  std::string master;

  // Only "2" is passed, without the "3" of the full post-update run, so the reference database
  // expected is Orbelo21 rather than Orbelo30.
  auto janela = Executar({"2"}, [&](orbelo::run::EstadoAtualizacao&, std::string& m, QWidget*) {
    return std::make_unique<CompatibilizacaoAceita>(&master, m);
  });

  EXPECT_EQ(janela->Execucao().StatusPosAtualizacao(), "Atualização não Concluída!");
  // Without the Firebird digit the reference database is the older generation's.
  EXPECT_EQ(janela->Execucao().BancoMaster(),
            (programa_ / ("Orbelo21 " + Carimbo() + ".fdb")).string());
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_FALSE(fs::exists(atualizacao_ / "Atualizacao.ini"));
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), "cliente antigo");
  EXPECT_EQ(Ler(atualizacao_ / "Tabelas.tbl"), "tabelas antigas");
  EXPECT_EQ(ArgsCliente(), "1\n");
}

TEST_F(AtualizacaoE2E, SenhaDoBancoNaoApareceEmLogStatusCaixasOuArquivos) {
  // Appended to the settings written in SetUp. The ASSERT below proves the run read it, so the
  // absence checks are not vacuous.
  const std::string senha = "senha-secreta-e2e";
  Gravar(programa_ / "Atualizador.ini",
         Ler(programa_ / "Atualizador.ini") + "SenhaBanco=" + senha + "\r\n");
  // The database is gone: recording the version fails, and so does the station's reading of
  // it, each on a path that reports or logs.
  Alias();
  // The replace assumes the database path starts at offset 3 of Alias.ini. It points the alias at
  // a file that does not exist under the root.
  Gravar(programa_ / "Alias.ini",
         Ler(programa_ / "Alias.ini")
             .replace(3, banco_->path().size(), (raiz_->path() / "sumiu.fdb").string()));
  Gravar(atualizacao_ / "AtualizacaoTemp.ini", Descricao("10.12.2026"));
  Gravar(servidor_ / "Orbelo.exe", "cliente do servidor");
  std::string master;

  auto janela =
      Executar({"TESTE", "3"}, [&](orbelo::run::EstadoAtualizacao&, std::string& m, QWidget*) {
        return std::make_unique<CompatibilizacaoAceita>(&master, m);
      });

  // Fatal if unmet: without the password loaded, every later "not found" would pass trivially.
  ASSERT_EQ(janela->Execucao().Estado().Config.SenhaBanco, senha);
  EXPECT_EQ(janela->Execucao().StatusPosAtualizacao(), "Atualização não Concluída!");
  // Read raw rather than through LogDaEstacao; the marker searched is plain ASCII.
  const std::string log = Ler(programa_ / "VersaoURL_LOG.txt");
  EXPECT_NE(log.find("do Banco: erro"), std::string::npos) << log;
  EXPECT_EQ(janela->lbStatus->text().toStdString().find(senha), std::string::npos);
  for (const Mensagem& m : mensagens_) EXPECT_EQ(m.texto.find(senha), std::string::npos);
  EXPECT_EQ(ArgsCliente(), "1\n");
  // Scans every file under the root except the settings file that legitimately holds the password,
  // prog/Atualizador.ini.
  for (const auto& [arquivo, conteudo] : Retrato(raiz_->path())) {
    if (arquivo == fs::path("prog") / "Atualizador.ini") continue;
    EXPECT_EQ(conteudo.find(senha), std::string::npos) << arquivo;
  }
}

class AtualizacaoAceitaE2E : public AtualizacaoE2E {
 protected:
  // Installs 01.12.2026 with old client, tables and updater files, plus two table backups aged 40
  // and 30 days. The release tool then publishes 10.12.2026 with new files and a reference
  // database, and the dialog is set to accept.
  void PrepararAtualizacao() {
    Alias();
    Gravar(servidor_ / "Orbelo.exe", "cliente antigo");
    Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
    Gravar(atualizacao_ / "Orbelo.exe", "cliente antigo");
    Gravar(atualizacao_ / "Tabelas.tbl", "tabelas antigas");
    Gravar(atualizacao_ / "Versao.exe", "atualizador antigo");
    // Two older backups of the table file: with today's one only the two latest stay.
    for (const auto& [nome, dias] : {std::pair{"Tabelas trc 01-01-2026.tbl", 40},
                                     std::pair{"Tabelas trc 02-01-2026.tbl", 30}}) {
      Gravar(atualizacao_ / nome, "velho");
      Envelhecer(atualizacao_ / nome, std::chrono::hours(24 * dias));
    }
    // The notes are Windows-1252 bytes (\xE3), matching the database's WIN1252 charset. Versao.exe
    // is a script that writes its arguments to versao_args.txt in its working directory.
    PublicarComFerramenta("10.12.2026", "Novidades desta vers\xE3o\n",
                          {{"Tabelas.tbl", "tabelas novas"},
                           {"Orbelo.exe", "cliente novo"},
                           {"Versao.exe", "#!/bin/sh\necho \"$@\" > versao_args.txt\n"},
                           {"Orbelo30Vazio.fdb", "banco de referencia"}});
    respostaDialogo_ = true;
  }

  // The station copy equals the server's, so the closing steps leave the status line alone.
  void EstacaoEmDia() {
    Gravar(programa_ / "Orbelo.exe", Ler(servidor_ / "Orbelo.exe"));
    ASSERT_TRUE(platform::FileSetDate((programa_ / "Orbelo.exe").string(),
                                      *platform::FileAge((servidor_ / "Orbelo.exe").string())));
  }
};

TEST_F(AtualizacaoAceitaE2E, AtualizacaoCompletaDoDownloadAoRegistroNoBanco) {
  PrepararAtualizacao();

  // Check run: the dialog's check passes, backups, signed downloads, the batch.
  auto verificacao = Executar({});
  // A check run that accepts an update ends in Batch, not Fechamento, and starts no client.
  EXPECT_EQ(verificacao->Execucao().Fim(), FimExecucao::Batch);
  EXPECT_EQ(dialogos_, 1);
  EXPECT_TRUE(mensagens_.empty()) << mensagens_[0].texto;
  EXPECT_EQ(verificacao->Execucao().Estado().VersaoFirebird, "3");
  // The shared progress window shows the check run reached 100.
  EXPECT_EQ(progresso_.pbprogresso->value(), 100);
  const std::string c = Carimbo();
  EXPECT_EQ(Ler(atualizacao_ / ("Orbelo trc " + c + ".exe")), "cliente antigo");
  EXPECT_EQ(Ler(atualizacao_ / ("Tabelas trc " + c + ".tbl")), "tabelas antigas");
  EXPECT_EQ(Ler(atualizacao_ / ("Versao trc " + c + ".exe")), "atualizador antigo");
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), "cliente novo");
  EXPECT_EQ(Ler(atualizacao_ / "Tabelas.tbl"), "tabelas novas");
  // The reference database published as Orbelo30Vazio.fdb is kept in the program folder as
  // "Orbelo30 <stamp>.fdb". The post-update run later passes that path to the factory.
  EXPECT_EQ(Ler(programa_ / ("Orbelo30 " + c + ".fdb")), "banco de referencia");
  EXPECT_FALSE(fs::exists(atualizacao_ / "Orbelo.exe.minisig"));
  // The installed client's date is the release date 10.12.2026, not the download time.
  const auto dataVersao = platform::FileAge((atualizacao_ / "Orbelo.exe").string());
  ASSERT_TRUE(dataVersao.has_value());
  EXPECT_TRUE(orbelo::run::MesmoDia(*dataVersao, orbelo::run::DataLocal(2026, 12, 10)));
  // The pending description stays for the post-update run, which removes it.
  EXPECT_TRUE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  // The batch waits 2 s via choice, copies the new Versao.exe from the update folder over the
  // program folder's, and starts it with "2 3".
  EXPECT_EQ(Ler(programa_ / "VersaoAux.bat"),
            "echo off\r\nmode con cols=62 lines=22\r\nsetlocal enabledelayedexpansion\r\n"
            "title Aguarde...\r\nset espera=2\r\n@choice /T %espera% /C y /CS /D y\r\n"
            "Copy " +
                atualizacao_.string() +
                "\\Versao.exe/v/y\r\n"
                "rem vai executar o versao.exe sem baixar novamente os arquivos\r\n"
                "Start versao.exe 2 3\r\nExit\r\n");

  // The batch copies the new updater beside the old one and starts it with "2" and "3".
  EXPECT_EQ(EsperarArquivo(programa_ / "versao_args.txt"), "2 3\n");
  // The served file Versao.txt is what lands as Versao.exe; executables are published under .txt
  // names on the update server.
  EXPECT_EQ(Ler(programa_ / "Versao.exe"), Ler(web_ / "Versao.txt"));
  EXPECT_FALSE(fs::exists(programa_ / "cliente_args.txt"));

  // Post-update run, as the copied updater would run it.
  std::string masterVisto;
  // Runs as the copied updater would, with an accepting compatibilization that records the master
  // path.
  auto posAtualizacao =
      Executar({"2", "3"}, [&](orbelo::run::EstadoAtualizacao&, std::string& master, QWidget*) {
        return std::make_unique<CompatibilizacaoAceita>(&masterVisto, master);
      });
  EXPECT_EQ(masterVisto, (programa_ / ("Orbelo30 " + c + ".fdb")).string());
  EXPECT_EQ(posAtualizacao->Execucao().StatusPosAtualizacao(), "Atualização Concluída!");
  EXPECT_TRUE(mensagens_.empty()) << mensagens_[0].texto;
  // Version, date (day 10, month 12) and one description row are written only after
  // compatibilization succeeds.
  EXPECT_EQ(Consultar("select versao from Configuracoes"), "10.12.2026");
  EXPECT_EQ(Consultar("select extract(day from DTUltimaAtualizacao) || '/' || "
                      "extract(month from DTUltimaAtualizacao) from Configuracoes"),
            "10/12");
  EXPECT_EQ(Consultar("select id_versao from atualizacoesvianet"), "10.12.2026");
  EXPECT_EQ(Consultar("select descricao from atualizacoesvianet"),
            "Versao=10.12.2026\r\nNovidades desta vers\xE3o\r\n");
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Descricao("10.12.2026"));
  EXPECT_FALSE(fs::exists(programa_ / "VersaoAux.bat"));
  EXPECT_EQ(ArgsCliente(), "1\n");
  // With today's backup present, the 40-day-old one is the oldest of three table backups and the
  // only one removed.
  EXPECT_FALSE(fs::exists(atualizacao_ / "Tabelas trc 01-01-2026.tbl"));
  EXPECT_TRUE(fs::exists(atualizacao_ / "Tabelas trc 02-01-2026.tbl"));
  EXPECT_TRUE(fs::exists(atualizacao_ / ("Tabelas trc " + c + ".tbl")));
}

// A version the station must not take is not offered: nothing is asked, backed up or
// downloaded beyond the description, and the status line and the log say why.
TEST_F(AtualizacaoAceitaE2E, VersaoMaisAntigaOuInvalidaNaoEhOferecida) {
  // Each case publishes a properly signed description the station must refuse: 20.11.2026 predates
  // the installed 01.12.2026, and "v5" has no date.
  struct Caso {
    const char* nome;
    const char* versao;
    const char* status;
  };
  for (const Caso& caso :
       {Caso{"older, properly signed", "20.11.2026", "Versão mais antiga que a instalada"},
        Caso{"no date", "v5", "Versão inválida no servidor"}}) {
    SCOPED_TRACE(caso.nome);
    // The setup is redone for each case, and the release tool's description is then overwritten by
    // the case's.
    PrepararAtualizacao();
    EstacaoEmDia();
    Publicar("Atualizacao.ini", Descricao(caso.versao));
    dialogos_ = 0;
    fs::remove(programa_ / "cliente_args.txt");
    // Only this run's requests are checked. The prefix test also admits /Atualizacao.ini.minisig,
    // so only the description and its signature may be fetched.
    const size_t pedidosAntes = estacao_->http.Requests().size();
    const auto antes = Retrato(atualizacao_);

    auto janela = Executar({});

    EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
    EXPECT_EQ(dialogos_, 0);
    EXPECT_TRUE(mensagens_.empty());
    EXPECT_EQ(janela->lbStatus->text().toStdString(), caso.status);
    // The log line is the status, ": ", then the refused version text.
    EXPECT_NE(LogDaEstacao().find(std::string("\r\n") + caso.status + ": " + caso.versao),
              std::string::npos)
        << LogDaEstacao();
    EXPECT_EQ(Retrato(atualizacao_), antes);
    const auto pedidos = estacao_->http.Requests();
    for (size_t i = pedidosAntes; i < pedidos.size(); ++i)
      EXPECT_EQ(pedidos[i].rfind("/Atualizacao.ini", 0), 0u) << pedidos[i];
    EXPECT_EQ(ArgsCliente(), "1\n");
  }
}

// Why a check run stopped early is on the status line and in the log.
struct FalhaVerificacao {
  const char* nome;
  // Takes the base fixture because the INSTANTIATE lambdas are written outside the derived class.
  // They cast to FalhaVerificacaoE2E to reach the stop helpers.
  std::function<void(AtualizacaoE2E&)> preparar;
  const char* status;
};

// gtest prints the parameter by its name instead of dumping bytes of a struct holding a
// std::function.
void PrintTo(const FalhaVerificacao& caso, std::ostream* os) {
  *os << caso.nome;
}

class FalhaVerificacaoE2E : public AtualizacaoE2E,
                            public ::testing::WithParamInterface<FalhaVerificacao> {
 public:
  // Public so the case lambdas can stop a peer before the run.
  void PararHttp() { estacao_->http.Stop(); }
  void PararHora() { estacao_->sntp.Stop(); }
};

TEST_P(FalhaVerificacaoE2E, CausaNoStatusENoLog) {
  Alias();
  // Installed 01.12.2026 with no published description yet; each case decides what the server
  // offers.
  Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
  // The station's copy is out of date: the closing steps update it, writing their own status
  // lines, and the check run's cause is still the last one.
  Gravar(servidor_ / "Orbelo.exe", "cliente");
  // Different content, aged 60 minutes, so the closing steps replace the station copy.
  Gravar(programa_ / "Orbelo.exe", "cliente antigo");
  Envelhecer(programa_ / "Orbelo.exe", 60min);
  // Runs after the common setup, so a case can stop peers the setup did not need.
  GetParam().preparar(*this);

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(dialogos_, 0);
  EXPECT_EQ(janela->lbStatus->text().toStdString(), GetParam().status);
  const std::string log = LogDaEstacao();
  // The log shows the check run's header, the cause on a line of its own, and the same text again
  // as the final status.
  EXPECT_NE(log.find(" verificação ===\r\nPasso 1 - Aguarde...\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("\r\n") + GetParam().status), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("\r\nStatus final: ") + GetParam().status + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  // The station copy is refreshed even though the check failed.
  EXPECT_EQ(Ler(programa_ / "Orbelo.exe"), "cliente");
  EXPECT_EQ(ArgsCliente(), "1\n");
}

// With both peers stopped, the time server is named. With only HTTP stopped, the update server is
// named. With both running but nothing published, the missing description is named.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaVerificacaoE2E,
    ::testing::Values(FalhaVerificacao{"ServidoresDeHoraEDeAtualizacaoFora",
                                       [](AtualizacaoE2E& t) {
                                         static_cast<FalhaVerificacaoE2E&>(t).PararHora();
                                         static_cast<FalhaVerificacaoE2E&>(t).PararHttp();
                                       },
                                       "Servidor de hora inacessível"},
                      FalhaVerificacao{"ServidorDeAtualizacaoFora",
                                       [](AtualizacaoE2E& t) {
                                         static_cast<FalhaVerificacaoE2E&>(t).PararHttp();
                                       },
                                       "Servidor de atualização inacessível"},
                      FalhaVerificacao{"DescricaoAusente", [](AtualizacaoE2E&) {},
                                       "Arquivo não encontrado no servidor: Atualizacao.ini"}),
    [](const ::testing::TestParamInfo<FalhaVerificacao>& info) {
      // Test names come from nome, which must stay a plain identifier for gtest.
      return std::string(info.param.nome);
    });

// An accepted update that cannot be completed leaves the update folder as it was and still
// opens the client application.
struct Interrupcao {
  const char* nome;
  // Receives the AtualizacaoAceitaE2E base; the lambdas cast to AtualizacaoInterrompidaE2E for the
  // public helpers.
  std::function<void(AtualizacaoAceitaE2E&)> preparar;
  bool caixaDeErro;         // an unexpected error shows its box
  const char* statusFinal;  // the status line the run ends with (its beginning)
};

void PrintTo(const Interrupcao& caso, std::ostream* os) {
  *os << caso.nome;
}

// Publicar, estacao_ and web_ are protected, so these public wrappers let the free case lambdas
// reach them.
class AtualizacaoInterrompidaE2E : public AtualizacaoAceitaE2E,
                                   public ::testing::WithParamInterface<Interrupcao> {
 public:
  void Publicado(const std::string& nome, const std::string& conteudo,
                 const std::string& versao = "10.12.2026", const std::string& assinadoComo = "") {
    Publicar(nome, conteudo, versao, assinadoComo);
  }
  // Switches how the loopback server answers one path, for example endless or stalling mid-body.
  void Modo(const std::string& caminho, testnet::LoopbackHttpServer::Mode modo) {
    estacao_->http.SetPathMode(caminho, modo);
  }
  void Substituir(const std::string& nome, const std::string& conteudo) {
    Gravar(web_ / nome, conteudo);
  }
  void Remover(const std::string& nome) { fs::remove(web_ / nome); }
};

TEST_P(AtualizacaoInterrompidaE2E, NadaEhInstaladoBackupsVoltamEOClienteAbre) {
  PrepararAtualizacao();
  EstacaoEmDia();
  GetParam().preparar(*this);

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  // The dialog was accepted (1); the failure comes afterwards, during the downloads.
  EXPECT_EQ(janela->Execucao().RespostaInformativo(), 1);
  // Prefix match: the status may carry detail after the expected beginning.
  EXPECT_EQ(janela->lbStatus->text().toStdString().rfind(GetParam().statusFinal, 0), 0u)
      << janela->lbStatus->text().toStdString();
  // The log beside the program says the same, with the detail.
  EXPECT_NE(LogDaEstacao().find("\r\n" + std::string(GetParam().statusFinal)), std::string::npos)
      << LogDaEstacao();
  // No partially downloaded ".baixando" file may remain in the update folder.
  for (const auto& e : fs::directory_iterator(atualizacao_))
    EXPECT_EQ(e.path().filename().string().find(".baixando"), std::string::npos) << e.path();
  EXPECT_EQ(Ler(atualizacao_ / "Versao.exe"), "atualizador antigo");
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), "cliente antigo");
  EXPECT_EQ(Ler(atualizacao_ / "Tabelas.tbl"), "tabelas antigas");
  // Today's backup is gone because the old client went back into place.
  EXPECT_FALSE(fs::exists(atualizacao_ / ("Orbelo trc " + Carimbo() + ".exe")));
  EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
  EXPECT_FALSE(fs::exists(programa_ / "VersaoAux.bat"));
  EXPECT_EQ(Ler(atualizacao_ / "Atualizacao.ini"), Descricao("01.12.2026"));
  // Every case listed below sets caixaDeErro to false, so each must finish without a message box.
  if (GetParam().caixaDeErro) {
    ASSERT_EQ(mensagens_.size(), 1u);
    EXPECT_EQ(mensagens_[0].titulo, "Atualiza Orbelo");
  } else {
    EXPECT_TRUE(mensagens_.empty());
  }
  EXPECT_EQ(ArgsCliente(), "1\n");
  EXPECT_FALSE(fs::exists(programa_ / "versao_args.txt"));
  EXPECT_EQ(Consultar("select versao from Configuracoes"), "01.12.2026");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AtualizacaoInterrompidaE2E,
    ::testing::Values(
        Interrupcao{"AtualizadorAdulterado",
                    [](AtualizacaoAceitaE2E& t) {
                      // Replaced after the release tool signed it, so the served updater no longer
                      // matches its signature.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Substituir(
                          "Versao.txt", "#!/bin/sh\necho adulterado > versao_args.txt\n");
                    },
                    false, "Assinatura inválida: Versao.exe"},
        Interrupcao{"ClienteAusenteNoServidor",
                    [](AtualizacaoAceitaE2E& t) {
                      // Orbelo.txt is the server name of Orbelo.exe.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Remover("Orbelo.txt");
                    },
                    false, "Arquivo não encontrado no servidor: Orbelo.exe"},
        Interrupcao{"TabelasEAssinaturaServidasComoCliente",
                    [](AtualizacaoAceitaE2E& t) {
                      // The client's server file holds the tables' content with a valid signature
                      // bound to the name Tabelas.tbl, so the binding to Orbelo.exe fails.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Publicado(
                          "Orbelo.txt", "tabelas novas", "10.12.2026", "Tabelas.tbl");
                    },
                    false, "Assinatura inválida: Orbelo.exe"},
        Interrupcao{"ClienteDeUmaVersaoAnterior",
                    [](AtualizacaoAceitaE2E& t) {
                      // Validly signed, but bound to version 01.12.2026 instead of the release's
                      // 10.12.2026.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Publicado(
                          "Orbelo.txt", "cliente de 01.12", "01.12.2026");
                    },
                    false, "Assinatura inválida: Orbelo.exe"},
        Interrupcao{"ClienteSemFim",
                    [](AtualizacaoAceitaE2E& t) {
                      // A body with no end runs past LimiteProgramaMB=1.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Modo(
                          "/Orbelo.txt", testnet::LoopbackHttpServer::Mode::Endless);
                    },
                    false, "Arquivo grande demais: Orbelo.exe"},
        Interrupcao{"TabelasEnormes",
                    [](AtualizacaoAceitaE2E& t) {
                      // 2 << 20 is 2,097,152 bytes, over the 1 MB bound. Tables are served under
                      // their own name and re-signed, so the size is the only fault.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Publicado(
                          "Tabelas.tbl", std::string(2 << 20, 't'));
                    },
                    false, "Arquivo grande demais: Tabelas.tbl"},
        Interrupcao{"AtualizadorParado",
                    [](AtualizacaoAceitaE2E& t) {
                      // The body stops mid-transfer, and TempoParadoSeg=1 ends the wait after one
                      // second.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Modo(
                          "/Versao.txt", testnet::LoopbackHttpServer::Mode::StallMidBody);
                    },
                    false, "Download interrompido: Versao.exe"},
        Interrupcao{"BancoDeReferenciaSemAssinatura",
                    [](AtualizacaoAceitaE2E& t) {
                      // The reference database is served without its signature file.
                      static_cast<AtualizacaoInterrompidaE2E&>(t).Remover(
                          "Orbelo30Vazio.fdb.minisig");
                    },
                    false, "Assinatura inválida: Orbelo30Vazio.fdb"}),
    [](const ::testing::TestParamInfo<Interrupcao>& info) { return std::string(info.param.nome); });

// A version description that is not the vendor's must not start anything: the run goes on
// as after a failed download of it, and the client application still opens.
struct DescricaoForjada {
  const char* nome;
  std::function<void(AtualizacaoAceitaE2E&)> preparar;
  // Most cases end with this status; only the missing-key case gives its own.
  const char* status = "Assinatura inválida: Atualizacao.ini";
};

void PrintTo(const DescricaoForjada& caso, std::ostream* os) {
  *os << caso.nome;
}

class DescricaoForjadaE2E : public AtualizacaoAceitaE2E,
                            public ::testing::WithParamInterface<DescricaoForjada> {
 public:
  // Unlike the fixture's Publicar, the signed version is given explicitly and not read from the
  // content. This lets the signature claim another version than the description carries.
  void Publicado(const std::string& nome, const std::string& conteudo, const std::string& versao) {
    // Signed for another version than the one it carries (an edited description).
    Gravar(web_ / nome, conteudo);
    ASSERT_EQ(
        0, std::system(("minisign -S -s '" + secreta_.string() + "' -m '" + (web_ / nome).string() +
                        "' -t 'arquivo:" + nome + "\tversao:" + versao + "' >/dev/null 2>&1")
                           .c_str()));
  }
  void Substituir(const std::string& nome, const std::string& conteudo) {
    Gravar(web_ / nome, conteudo);
  }
  void Remover(const std::string& nome) { fs::remove(web_ / nome); }
  // Makes a fresh key pair (-W without a password, -f overwriting) unknown to the station. It
  // signs with no -t, so no arquivo/versao binding is supplied.
  void AssinarComOutraChave(const std::string& nome) {
    const fs::path pub = raiz_->path() / "outra.pub";
    const fs::path secreta = raiz_->path() / "outra.key";
    ASSERT_EQ(0, std::system(("minisign -G -W -f -p '" + pub.string() + "' -s '" +
                              secreta.string() + "' >/dev/null 2>&1")
                                 .c_str()));
    ASSERT_EQ(0, std::system(("minisign -S -s '" + secreta.string() + "' -m '" +
                              (web_ / nome).string() + "' >/dev/null 2>&1")
                                 .c_str()));
  }
  // Rewrites the settings without the vendor key, which also resets TempoStatusSeg to 0.
  void SemChavePublica() { Configurar(false); }
};

TEST_P(DescricaoForjadaE2E, NadaEhBaixadoNemGuardadoEOClienteAbre) {
  // The dialog would accept, so a zero dialog count shows the description was refused before it
  // could be offered.
  PrepararAtualizacao();  // the dialog would accept, were it shown
  EstacaoEmDia();
  GetParam().preparar(*this);
  const auto atualizacaoAntes = Retrato(atualizacao_);

  auto janela = Executar({});

  EXPECT_EQ(janela->Execucao().Fim(), FimExecucao::Fechamento);
  EXPECT_EQ(dialogos_, 0);
  EXPECT_EQ(janela->Execucao().RespostaInformativo(), 0);
  EXPECT_TRUE(mensagens_.empty());
  EXPECT_EQ(janela->lbStatus->text().toStdString(), GetParam().status);
  EXPECT_NE(LogDaEstacao().find("\r\n" + std::string(GetParam().status)), std::string::npos)
      << LogDaEstacao();
  // The downloaded-version label stays empty, since a refused description counts as not
  // downloaded.
  EXPECT_EQ(janela->lbVersaoBaixada->text().toStdString(), "");
  // No backup, no pending version, no signature file left behind.
  EXPECT_EQ(Retrato(atualizacao_), atualizacaoAntes);
  // No earlier run happened in this test, so every request must be for the description or its
  // signature.
  for (const std::string& pedido : estacao_->http.Requests()) {
    EXPECT_EQ(pedido.rfind("/Atualizacao.ini", 0), 0u) << pedido;
  }
  EXPECT_FALSE(fs::exists(programa_ / ("Orbelo30 " + Carimbo() + ".fdb")));
  EXPECT_FALSE(fs::exists(programa_ / "VersaoAux.bat"));
  EXPECT_EQ(ArgsCliente(), "1\n");
  EXPECT_FALSE(fs::exists(programa_ / "versao_args.txt"));
  EXPECT_EQ(Consultar("select versao from Configuracoes"), "01.12.2026");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DescricaoForjadaE2E,
    ::testing::Values(DescricaoForjada{"SemAssinatura",
                                       [](AtualizacaoAceitaE2E& t) {
                                         // Unsigned.
                                         static_cast<DescricaoForjadaE2E&>(t).Remover(
                                             "Atualizacao.ini.minisig");
                                       }},
                      DescricaoForjada{"AssinadaPorOutraChave",
                                       [](AtualizacaoAceitaE2E& t) {
                                         static_cast<DescricaoForjadaE2E&>(t).AssinarComOutraChave(
                                             "Atualizacao.ini");
                                       }},
                      DescricaoForjada{"AlteradaDepoisDeAssinada",
                                       [](AtualizacaoAceitaE2E& t) {
                                         // Still signed for 10.12.2026, but the content now reads
                                         // 11.12.2026.
                                         static_cast<DescricaoForjadaE2E&>(t).Substituir(
                                             "Atualizacao.ini",
                                             AtualizacaoE2E::Descricao("11.12.2026"));
                                       }},
                      DescricaoForjada{"AssinadaParaOutraVersao",
                                       [](AtualizacaoAceitaE2E& t) {
                                         // The content says 10.12.2026, while the signature binds
                                         // 11.12.2026.
                                         static_cast<DescricaoForjadaE2E&>(t).Publicado(
                                             "Atualizacao.ini",
                                             AtualizacaoE2E::Descricao("10.12.2026"), "11.12.2026");
                                       }},
                      DescricaoForjada{"SemChavePublicaConfigurada",
                                       [](AtualizacaoAceitaE2E& t) {
                                         // The status differs here: the run cannot check anything
                                         // without a key.
                                         static_cast<DescricaoForjadaE2E&>(t).SemChavePublica();
                                       },
                                       "Chave pública não configurada"}),
    [](const ::testing::TestParamInfo<DescricaoForjada>& info) {
      return std::string(info.param.nome);
    });

}  // namespace

namespace {

// A release signed for 30% of the customers: of twenty stations, those whose place falls under
// 30 are offered it, the others are not asked and keep no pending version; at 100% all are.
TEST_F(AtualizacaoE2E, LiberacaoGradualOfereceSoAsEstacoesDentroDoPercentual) {
  // Installed 01.12.2026 and the dialog declines, so each offer is counted and no update proceeds.
  Alias();
  Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
  // The station is in step with its server folder: the closing steps have nothing to wait for.
  Gravar(servidor_ / "Orbelo.exe", "cliente");
  // The copy has the server's modification time, so the closing steps have nothing to replace.
  fs::copy_file(servidor_ / "Orbelo.exe", programa_ / "Orbelo.exe");
  fs::last_write_time(programa_ / "Orbelo.exe", fs::last_write_time(servidor_ / "Orbelo.exe"));
  respostaDialogo_ = false;
  // Rewrites the settings each time before appending the id, so only one IdEstacao line is present
  // per run.
  const auto ini = [this](const std::string& id) {
    Configurar();
    std::ofstream(programa_ / "Atualizador.ini", std::ios::binary | std::ios::app)
        << "IdEstacao=" << id << "\r\n";
  };
  for (int percentual : {30, 100}) {
    SCOPED_TRACE(percentual);
    // A description signed with Liberacao set to the percentage.
    Publicar("Atualizacao.ini",
             "[Atualiza]\r\nVersao=10.12.2026\r\nLiberacao=" + std::to_string(percentual) + "\r\n");
    int oferecidas = 0;
    for (int n = 1; n <= 20; ++n) {
      const std::string id = "cliente-" + std::to_string(n);
      SCOPED_TRACE(id);
      ini(id);
      const int antes = dialogos_;
      auto janela = Executar({});
      const bool oferecida = dialogos_ > antes;
      // A station is offered the release exactly when its place for that id is below the
      // percentage.
      EXPECT_EQ(oferecida, orbelo::run::PosicaoNaLiberacao(id) < percentual);
      oferecidas += oferecida ? 1 : 0;
      // Declined or not offered, no pending version remains.
      EXPECT_FALSE(fs::exists(atualizacao_ / "AtualizacaoTemp.ini"));
      EXPECT_EQ(janela->Execucao().Saida(), orbelo::run::CodigoSaida::Sucesso);
    }
    // At 30% about 6 of 20 would be expected; the bounds 2 to 11 only require a spread, neither
    // none nor all.
    if (percentual == 30) {
      // The places spread over the range: some of the twenty, not all.
      EXPECT_GT(oferecidas, 1);
      EXPECT_LT(oferecidas, 12);
    } else {
      EXPECT_EQ(oferecidas, 20);
    }
  }
  // Without an id of its own a station takes its customer's place: that of the database.
  Configurar();
  const int antes = dialogos_;
  Publicar("Atualizacao.ini", "[Atualiza]\r\nVersao=10.12.2026\r\nLiberacao=30\r\n");
  Executar({});
  // With no IdEstacao the place is computed from the database path.
  EXPECT_EQ(dialogos_ > antes, orbelo::run::PosicaoNaLiberacao(banco_->path()) < 30);
  EXPECT_NE(LogDaEstacao().find("Liberação gradual: 30%, posição desta estação " +
                                std::to_string(orbelo::run::PosicaoNaLiberacao(banco_->path()))),
            std::string::npos);
}

}  // namespace

namespace {

// The client executable's transfer is cut at half by the server: the next try of the same run
// asks for the rest (the server saw the Range request), the whole file is verified and the
// update goes on to the batch.
TEST_F(AtualizacaoAceitaE2E, DownloadCortadoRetomaDoByteOndeParou) {
  PrepararAtualizacao();
  // 300 × 1024 = 307,200 bytes, under the 1 MB bound, filled with a repeating alphabet. A resume
  // at the wrong offset therefore yields different bytes and fails the equality check.
  std::string cliente(300 * 1024, 'c');
  for (size_t i = 0; i < cliente.size(); ++i) cliente[i] = static_cast<char>('a' + i % 26);
  Publicar("Orbelo.txt", cliente);
  // The server cuts this path's first transfer once.
  estacao_->http.SetPathMode("/Orbelo.txt", testnet::LoopbackHttpServer::Mode::CutOnce);

  auto verificacao = Executar({});

  EXPECT_EQ(verificacao->Execucao().Fim(), FimExecucao::Batch) << LogDaEstacao();
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), cliente);
  std::vector<std::string> faixas;
  const auto pedidos = estacao_->http.Requests();
  const auto ranges = estacao_->http.Ranges();
  for (size_t i = 0; i < pedidos.size(); ++i) {
    if (pedidos[i] == "/Orbelo.txt") faixas.push_back(ranges[i]);
  }
  const std::string metade = std::to_string(cliente.size() / 2);
  // The first request has no Range; the second asks from byte 153,600, half of 307,200, onward.
  EXPECT_EQ(faixas, (std::vector<std::string>{"", "bytes=" + metade + "-"}));
  EXPECT_NE(LogDaEstacao().find("Baixou Orbelo.exe em 2 tentativas, retomado do byte " + metade),
            std::string::npos)
      << LogDaEstacao();
}

}  // namespace

namespace {

// Key rotation without a flag day: stations that trust the old and the new key accept a release
// signed by either; a key they do not trust is refused, as is the new key where only the old
// one is trusted.
TEST_F(AtualizacaoE2E, SegundaChaveAceitaEChaveEstranhaRecusada) {
  Alias();
  Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
  respostaDialogo_ = false;
  // Makes a key pair and returns the public key line: the last non-empty line of the .pub file
  // that does not start with "untrusted".
  const auto par = [this](const std::string& nome) {
    const fs::path pub = raiz_->path() / (nome + ".pub");
    const fs::path key = raiz_->path() / (nome + ".key");
    EXPECT_EQ(0, std::system(("minisign -G -W -f -p '" + pub.string() + "' -s '" + key.string() +
                              "' >/dev/null 2>&1")
                                 .c_str()));
    std::istringstream linhas(Ler(pub));
    std::string linha, chave;
    while (std::getline(linhas, linha)) {
      if (!linha.empty() && linha.rfind("untrusted", 0) != 0) chave = linha;
    }
    return std::pair{chave, key};
  };
  const auto [chaveNova, secretaNova] = par("nova");
  const auto [chaveEstranha, secretaEstranha] = par("estranha");
  struct Caso {
    const char* nome;
    fs::path assinadaCom;
    std::string segunda;  // ChavePublica2
    bool aceita;
  };
  // The station always trusts its original key. ChavePublica2 adds the new one, or nothing when
  // empty.
  const Caso casos[] = {
      {"old key, both trusted", secreta_, chaveNova, true},
      {"new key, both trusted", secretaNova, chaveNova, true},
      {"new key, only the old trusted", secretaNova, "", false},
      {"unknown key, both trusted", secretaEstranha, chaveNova, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Rewrites the settings so ChavePublica2 lines do not pile up from case to case.
    Configurar();
    std::ofstream(programa_ / "Atualizador.ini", std::ios::binary | std::ios::app)
        << "ChavePublica2=" << c.segunda << "\r\n";
    Gravar(web_ / "Atualizacao.ini", Descricao("10.12.2026"));
    // Signs with the case's key, binding the correct name and version, so only the key decides
    // acceptance.
    ASSERT_EQ(0, std::system(("minisign -S -s '" + c.assinadaCom.string() + "' -m '" +
                              (web_ / "Atualizacao.ini").string() +
                              "' -t 'arquivo:Atualizacao.ini\tversao:10.12.2026' >/dev/null 2>&1")
                                 .c_str()));
    const int antes = dialogos_;
    auto janela = Executar({});
    // An offered dialog means the signature was accepted.
    EXPECT_EQ(dialogos_ > antes, c.aceita);
    if (!c.aceita) {
      EXPECT_NE(LogDaEstacao().rfind("Assinatura inválida: Atualizacao.ini"), std::string::npos);
      // A refused description ends the run with the not-verified exit code.
      EXPECT_EQ(janela->Execucao().Saida(), orbelo::run::CodigoSaida::SemVerificar);
    }
  }
}

}  // namespace

namespace {

// A firewall that blocks the time server (UDP 123) while HTTP passes: the update server's Date
// header checks the clock, the log says which clock was used, and the update is offered.
TEST_F(AtualizacaoE2E, ServidorDeHoraBloqueadoUsaORelogioDoServidorDeAtualizacao) {
  Alias();
  Gravar(atualizacao_ / "Atualizacao.ini", Descricao("01.12.2026"));
  Publicar("Atualizacao.ini", Descricao("10.12.2026"));
  respostaDialogo_ = false;
  // Only SNTP is down; HTTP still answers.
  estacao_->sntp.Stop();

  auto janela = Executar({});

  EXPECT_EQ(dialogos_, 1);
  const std::string log = LogDaEstacao();
  // The fallback line carries today's date as checked through the HTTP Date header.
  EXPECT_NE(
      log.find("\r\nServidor de hora inacessível; relógio conferido pelo servidor de "
               "atualização (HTTP Date): " +
               orbelo::run::FormatarData(std::chrono::system_clock::now(), "dd/mm/yyyy") + "\r\n"),
      std::string::npos)
      << log;
  // The time-server line must not appear, since SNTP never answered.
  EXPECT_EQ(log.find("Relógio conferido pelo servidor de hora"), std::string::npos) << log;

  // With the time server answering, the log names it.
  estacao_->sntp.Start();
  // Fresh settings for the second run, which finds SNTP answering.
  Configurar();
  Executar({});
  // The line was absent after the first run, so finding it now shows the second run wrote it.
  EXPECT_NE(LogDaEstacao().find("\r\nRelógio conferido pelo servidor de hora\r\n"),
            std::string::npos);
}

}  // namespace
