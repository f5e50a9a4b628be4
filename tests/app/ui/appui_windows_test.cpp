// The updater's windows: their fixed texts and shapes, the download progress bar driven by a
// real transfer, and the notice dialog's connection check on a real embedded database.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/file_ops.h"
#include "app/platform/http_download.h"
#include "app/run/date_time.h"
#include "app/run/run_state.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_informativo.h"
#include "app/ui/mensagem.h"
#include "engine/access/client/fb_client.h"
#include "tests/app/ui/appui_offscreen.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using orbelo::ui::TFrmAtualizacao;
using orbelo::ui::TFrmAtualizacaoProgresso;
using orbelo::ui::TFrmInformativo;

namespace {

// Writes the content as raw bytes, replacing any existing file.
void Gravar(const fs::path& arquivo, const std::string& conteudo) {
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f << conteudo;
}

// Every message box of a test is recorded as "title|text" in mensagens_ instead of being shown.
class JanelasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { appui_test::GarantirAplicacao("appui_windows_test"); }

  void SetUp() override {
    anterior_ = orbelo::ui::DefinirGanchoMensagem(
        [this](QWidget*, const QString& titulo, const QString& texto) {
          mensagens_.push_back((titulo + QStringLiteral("|") + texto).toStdString());
        });
  }
  void TearDown() override {
    orbelo::ui::DefinirGanchoMensagem(anterior_);
    // The show hook is static, and the lambda set by Mostrar refers to that function's locals.
    // Clearing it keeps a later dialog from calling a lambda whose references are gone.
    TFrmInformativo::AoMostrar() = nullptr;
  }

  orbelo::ui::GanchoMensagem anterior_;
  std::vector<std::string> mensagens_;
};

TEST_F(JanelasTest, JanelasTemTitulosTamanhosETextosFixos) {
  TempFolder pasta("appui");
  orbelo::run::OpcoesExecucao opcoes;
  opcoes.pastaPrograma = pasta.path().string() + "/";  // no Alias.ini: the run stops at once
  TFrmAtualizacaoProgresso progresso;
  TFrmAtualizacao principal(opcoes, &progresso);
  // Built with an empty executable path and an empty connection checker.
  TFrmInformativo informativo(pasta.path().string() + "/", "", {});

  struct Caso {
    QWidget* janela;
    QString titulo;
    QSize tamanho;
  };
  // Each window has equal minimum and maximum sizes, so it cannot be resized.
  for (const Caso& c :
       {Caso{&principal, "Orbelo", {346, 134}}, Caso{&progresso, "Aguarde", {452, 197}},
        Caso{&informativo, "Atualizar o Orbelo", {421, 416}}}) {
    SCOPED_TRACE(c.titulo.toStdString());
    EXPECT_EQ(c.janela->windowTitle(), c.titulo);
    EXPECT_EQ(c.janela->minimumSize(), c.tamanho);
    EXPECT_EQ(c.janela->maximumSize(), c.tamanho);
    // No close button: only the run or the dialog's buttons close them.
    EXPECT_FALSE(c.janela->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(c.janela->windowFlags().testFlag(Qt::WindowSystemMenuHint));
  }

  // Without Alias.ini the main window ends at once and shows exactly one warning.
  EXPECT_TRUE(principal.Encerrado());
  EXPECT_EQ(mensagens_, std::vector<std::string>{"Atenção|Arquivo \"Alias.ini\" nao encontrado!"});
  // The start timer is single-shot at 1000 ms. It is not running, because the run already ended.
  EXPECT_TRUE(principal.Timer1->isSingleShot());
  EXPECT_EQ(principal.Timer1->interval(), 1000);
  EXPECT_FALSE(principal.Timer1->isActive());
  EXPECT_EQ(principal.lbStatus->text(), QStringLiteral("Aguarde..."));
  EXPECT_EQ(principal.lbStatus->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_TRUE(principal.lbStatus->font().bold());
  // The version labels lie outside the visible client area.
  EXPECT_GE(principal.lbVersaoAtual->x(), principal.width());
  EXPECT_GE(principal.lbVersaoBaixada->x(), principal.width());

  EXPECT_EQ(progresso.Label1->text(),
            QStringLiteral("Aguarde, verificando/baixando atualização ..."));
  EXPECT_EQ(progresso.Label1->font().pixelSize(), 16);
  EXPECT_EQ(progresso.lblStatus->text(), QStringLiteral("Baixando o arquivo"));
  EXPECT_TRUE(progresso.lblPercentual->isHidden());
  EXPECT_EQ(progresso.pnArquivo->font().pixelSize(), 15);
  EXPECT_EQ(progresso.pbprogresso->minimum(), 0);
  EXPECT_EQ(progresso.pbprogresso->maximum(), 100);
  EXPECT_FALSE(progresso.pbprogresso->isEnabled());
  // After the downloads it says the updater restarts; a next download says it downloads again.
  progresso.MostrarReinicio();
  EXPECT_TRUE(progresso.isVisible());
  EXPECT_EQ(progresso.lblStatus->text(), QStringLiteral("Reiniciando o atualizador..."));
  EXPECT_EQ(progresso.pbprogresso->value(), 100);
  progresso.MostrarArquivo(QStringLiteral("Tabelas.tbl"));
  EXPECT_EQ(progresso.lblStatus->text(), QStringLiteral("Baixando o arquivo"));
  progresso.hide();

  EXPECT_EQ(informativo.Label1->text(),
            QStringLiteral("Uma nova versão do Orbelo está disponível!"));
  EXPECT_EQ(informativo.Label3->text(),
            QStringLiteral("Antes de continuar feche o sistema em todas as estações."));
  EXPECT_EQ(informativo.btSim->text(), QStringLiteral("&Sim"));
  EXPECT_EQ(informativo.btNao->text(), QStringLiteral("&Não"));
  EXPECT_EQ(informativo.btProsseguir->text(), QStringLiteral("Prosseguir"));
  EXPECT_FALSE(informativo.btProsseguir->isEnabled());
  EXPECT_TRUE(informativo.mnInformacao->isReadOnly());
  EXPECT_EQ(informativo.lbVersao->text(), QStringLiteral("Versão:"));
}

// The status line is read whole in the small window: wrapped over its lines, and a text too
// long even so keeps its start and its end (the file's name); the whole text is its tool tip.
TEST_F(JanelasTest, StatusLongoEhLidoInteiroOuPerdeSoOMeio) {
  // The main window is built without a progress window.
  TempFolder pasta("appui");
  orbelo::run::OpcoesExecucao opcoes;
  opcoes.pastaPrograma = pasta.path().string() + "/";
  TFrmAtualizacao principal(opcoes);
  // Measured with the label's own font inside its contents rectangle, the area the text actually
  // has.
  const QFontMetrics medida(principal.lbStatus->font());
  const QRect area = principal.lbStatus->contentsRect();
  EXPECT_GE(principal.lbStatus->geometry().left(), 0);
  EXPECT_LE(principal.lbStatus->geometry().right(), principal.width());
  EXPECT_LE(principal.lbStatus->geometry().bottom(), principal.height());

  struct Caso {
    const char* nome;
    std::string texto;
    bool inteiro;
  };
  // The first two texts fit once wrapped. The third, over 440 characters of unbroken x and y runs,
  // can only fit with its middle cut out.
  const Caso casos[] = {
      {"missing reference", "Arquivo não encontrado no servidor: Orbelo30Vazio.fdb", true},
      {"outcome and cause",
       "Não compatibilizou Bancos!\nRecusado: os dados do cliente violam restrição única "
       "UQ_CLIENTES_CIDADE em CLIENTES (2 linhas)",
       true},
      {"server message",
       "Não compatibilizou Bancos!\nFalhou: " + std::string(40, 'x') + " " + std::string(400, 'y') +
           " fim da mensagem do servidor",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    principal.MostrarStatus(c.texto);
    const QString completo = QString::fromStdString(c.texto);
    const QString mostrado = principal.lbStatus->text();
    EXPECT_EQ(principal.lbStatus->toolTip(), completo);
    // Uses the same flags as the label, word wrap and centering. The displayed text must fit the
    // area in both height and width.
    const QRect usado = medida.boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, mostrado);
    EXPECT_LE(usado.height(), area.height()) << mostrado.toStdString();
    EXPECT_LE(usado.width(), area.width()) << mostrado.toStdString();
    if (c.inteiro) {
      EXPECT_EQ(mostrado, completo);
    } else {
      EXPECT_TRUE(mostrado.startsWith(QStringLiteral("Não compatibilizou Bancos!\nFalhou: xxx")))
          << mostrado.toStdString();
      EXPECT_TRUE(mostrado.endsWith(QStringLiteral("fim da mensagem do servidor")))
          << mostrado.toStdString();
      // The font's ellipsis, or three dots where the font has none.
      EXPECT_TRUE(mostrado.contains(QChar(0x2026)) || mostrado.contains(QStringLiteral("...")))
          << mostrado.toStdString();
      // The cut text is strictly shorter than the full one, which stays available as the tool tip.
      EXPECT_LT(mostrado.size(), completo.size());
    }
  }
}

// 8 << 20 writes an 8,388,608-byte file, served over a loopback HTTP server so the transfer
// reports progress in several callbacks.
TEST_F(JanelasTest, BarraAndaDuranteATransferenciaEParaEmCem) {
  TempFolder pasta("appui");
  fs::create_directories(pasta.path() / "web");
  Gravar(pasta.path() / "web" / "Grande.fdb", std::string(8 << 20, 'x'));
  testnet::LoopbackHttpServer servidor((pasta.path() / "web").string());
  servidor.Start();

  TFrmAtualizacaoProgresso progresso;
  std::vector<int> valores;
  QObject::connect(progresso.pbprogresso, &QProgressBar::valueChanged,
                   [&](int v) { valores.push_back(v); });

  progresso.MostrarArquivo(QStringLiteral("Grande.fdb"));
  EXPECT_TRUE(progresso.isVisible());
  EXPECT_EQ(progresso.pnArquivo->text(), QStringLiteral("Grande.fdb"));
  // One step spans 20 of the bar's 0–100 range. A whole transfer inside one step ends at 20.
  progresso.IniciarPasso();
  const bool ok =
      platform::BaixarArquivo(servidor.BaseUrl() + "Grande.fdb", pasta.file("Grande.fdb"),
                              [&](std::int64_t recebidos, std::int64_t total) {
                                progresso.Transferindo(recebidos, total);
                                return true;
                              });
  progresso.EncerrarPasso();
  ASSERT_TRUE(ok);
  EXPECT_EQ(progresso.pbprogresso->value(), 20);
  // Values strictly between the step's ends show the bar moving inside the transfer.
  EXPECT_TRUE(std::any_of(valores.begin(), valores.end(), [](int v) { return v > 0 && v < 20; }))
      << valores.size();

  // Six steps (never in a real run) stop at the bar's maximum.
  for (int i = 0; i < 5; ++i) {
    progresso.IniciarPasso();
    progresso.EncerrarPasso();
  }
  EXPECT_EQ(progresso.pbprogresso->value(), 100);
  servidor.Stop();
}

// Each test gets an empty temporary database, detached so the dialog's connection check can attach
// to it, and an update folder.
class InformativoTest : public JanelasTest {
 protected:
  void SetUp() override {
    JanelasTest::SetUp();
    pasta_ = std::make_unique<TempFolder>("appui");
    banco_ = std::make_unique<TempDatabase>();
    banco_->detach();
    estado_.BancoDados = banco_->path();
    estado_.PastaAtualizacao = pasta_->path().string() + "/";
  }

  // Opens the dialog, lets `acao` press its buttons, returns the answer.
  int Mostrar(std::function<void(TFrmInformativo&)> acao) {
    // The dialog gets a checker built on estado_, so changing BancoDados before Mostrar picks the
    // database that is checked.
    TFrmInformativo dialogo(estado_.PastaAtualizacao, executavel_,
                            orbelo::ui::VerificadorBanco(estado_));
    // The hook runs while the dialog is shown inside exec. It captures acao and this call's locals
    // by reference, which are only valid until Mostrar returns.
    TFrmInformativo::AoMostrar() = [&](TFrmInformativo& d) {
      acao(d);
      // Whatever the action left open is declined, so the test never hangs.
      if (d.isVisible()) d.btNao->click();
    };
    // Blocks in the dialog's modal loop until a button closes it. The Firebird version and the
    // answer are read afterwards.
    dialogo.exec();
    versaoFirebird_ = dialogo.VersaoFirebird();
    return dialogo.RespostaInformativo();
  }

  std::unique_ptr<TempFolder> pasta_;
  std::unique_ptr<TempDatabase> banco_;
  orbelo::run::EstadoAtualizacao estado_;
  std::string executavel_;
  std::string versaoFirebird_;
};

// The pending file uses CRLF line ends and single-byte accented characters. The memo must show LF
// lines and "Correções".
TEST_F(InformativoTest, MostraADescricaoPendenteEADataDoAtualizador) {
  Gravar(pasta_->path() / "AtualizacaoTemp.ini",
         "[Atualiza]\r\nVersao=10.12.2026\r\nCorre\xE7\xF5"
         "es de notas\r\n");
  executavel_ = pasta_->file("Versao.exe");
  Gravar(executavel_, "atualizador");
  // The executable's modification time is what the version label shows, as "V: dd/mm/yyyy".
  ASSERT_TRUE(platform::FileSetDate(executavel_, orbelo::run::DataLocal(2026, 3, 5, 10, 0)));
  QString memo, versao;
  EXPECT_EQ(Mostrar([&](TFrmInformativo& d) {
              memo = d.mnInformacao->toPlainText();
              versao = d.lbVersao->text();
              d.btNao->click();
            }),
            0);
  EXPECT_EQ(memo, QStringLiteral("[Atualiza]\nVersao=10.12.2026\nCorreções de notas"));
  EXPECT_EQ(versao, QStringLiteral("V: 05/03/2026"));

  // With no pending file, the memo is empty.
  fs::remove(pasta_->path() / "AtualizacaoTemp.ini");
  EXPECT_EQ(Mostrar([&](TFrmInformativo& d) {
              memo = d.mnInformacao->toPlainText();
              d.btNao->click();
            }),
            0);
  EXPECT_TRUE(memo.isEmpty());
}

// With no other connections, Sim closes the dialog with answer 1 and no message. The Firebird
// version "3" is both returned and stored in estado_.
TEST_F(InformativoTest, SimSemOutrosUsuariosProssegueSozinho) {
  EXPECT_EQ(Mostrar([](TFrmInformativo& d) { d.btSim->click(); }), 1);
  EXPECT_TRUE(mensagens_.empty());
  EXPECT_EQ(versaoFirebird_, "3");
  EXPECT_EQ(estado_.VersaoFirebird, "3");
}

TEST_F(InformativoTest, SimRecusaEnquantoHaUsuariosOuSemBanco) {
  struct Caso {
    const char* nome;
    int outrasConexoes;
    bool semBanco;
    const char* mensagem;
  };
  for (const Caso& c :
       // Firebird 3 lists its cache writer and garbage collector among the attachments, so the
       // limit of 3 leaves room for the check's own attachment only.
       {Caso{"outro usuario conectado", 1, false,
             "Atenção|Existe algum usuário conectado ao sistema!"},
        Caso{"banco inexistente", 0, true,
             "Atenção|Não foi possível conectar o banco de dados!"}}) {
    SCOPED_TRACE(c.nome);
    mensagens_.clear();
    // Extra SYSDBA attachments are kept open in `outras` until the end of each iteration, so they
    // are live while the dialog checks.
    std::vector<std::unique_ptr<FbDatabase>> outras;
    for (int i = 0; i < c.outrasConexoes; ++i) {
      outras.push_back(std::make_unique<FbDatabase>());
      outras.back()->setDatabaseName(banco_->path());
      outras.back()->params().add("user_name=SYSDBA");
      outras.back()->open();
    }
    // A path in the update folder that was never created stands for the unreachable database.
    estado_.BancoDados = c.semBanco ? pasta_->file("nao_existe.fdb") : banco_->path();

    bool abertoAposSim = false, prosseguirAtivo = false;
    const int resposta = Mostrar([&](TFrmInformativo& d) {
      d.btSim->click();
      abertoAposSim = d.isVisible();
      prosseguirAtivo = d.btProsseguir->isEnabled();
    });

    // Sim is refused: the answer is 0, the dialog stays open with Prosseguir disabled, and exactly
    // one warning is shown. The hook then closes it with Não.
    EXPECT_EQ(resposta, 0);
    EXPECT_TRUE(abertoAposSim);
    EXPECT_FALSE(prosseguirAtivo);
    EXPECT_EQ(mensagens_, std::vector<std::string>{c.mensagem});
  }
}

}  // namespace
