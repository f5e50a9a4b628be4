/*
 * Main window of the update run. It builds its widgets, then creates the ExecucaoAtualizacao that
 * drives the run and runs its FormCreate step from inside the constructor. The run calls back
 * through the IJanelaAtualizacao methods to show status, versions, dialogs and download progress.
 * Progress goes to a progress window that is either passed in or owned here. Both the creation
 * step and the timer step go through ExecutarPasso. Encerrar acts once, and until it does the
 * window refuses to close.
 */
#include "app/ui/frm_atualizacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "app/ui/captura.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_informativo.h"
#include "app/ui/mensagem.h"

namespace orbelo::ui {

TFrmAtualizacao::TFrmAtualizacao(run::OpcoesExecucao opcoes, TFrmAtualizacaoProgresso* progresso,
                                 FabricaCompatibilizacao fabrica, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      progresso_(progresso),
      fabrica_(std::move(fabrica)) {
  setObjectName(QStringLiteral("FrmAtualizacao"));
  setWindowTitle(QStringLiteral("Orbelo"));
  setFixedSize(346, 134);

  lbStatus = new QLabel(QStringLiteral("Aguarde...."), this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setAlignment(Qt::AlignCenter);
  // Several lines: an outcome with its cause, or a long file name, must be read whole.
  lbStatus->setWordWrap(true);
  lbStatus->setGeometry(8, 8, 330, 118);
  QFont negrito = lbStatus->font();
  negrito.setBold(true);
  lbStatus->setFont(negrito);
  QPalette paleta = lbStatus->palette();
  paleta.setColor(QPalette::WindowText, Qt::red);
  lbStatus->setPalette(paleta);

  // The version labels are the run's version variables, kept outside the visible area.
  auto* rotuloAtual = new QLabel(QStringLiteral("Versão Atual"), this);
  rotuloAtual->setGeometry(360, 10, 120, 16);
  lbVersaoAtual = new QLabel(this);
  lbVersaoAtual->setObjectName(QStringLiteral("lbVersaoAtual"));
  lbVersaoAtual->setGeometry(360, 30, 300, 16);
  auto* rotuloBaixada = new QLabel(QStringLiteral("Versão Disponível"), this);
  rotuloBaixada->setGeometry(360, 60, 120, 16);
  lbVersaoBaixada = new QLabel(this);
  lbVersaoBaixada->setObjectName(QStringLiteral("lbVersaoBaixada"));
  lbVersaoBaixada->setGeometry(360, 80, 300, 16);

  // A single shot with a one-second delay: each IniciarTimer gives at most one Timer1Timer step.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Without a shared progress window one is made and owned here, so progresso_ is never null
  // afterwards.
  if (!progresso_) {
    progressoProprio_ = std::make_unique<TFrmAtualizacaoProgresso>();
    progresso_ = progressoProprio_.get();
  }

  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }

  execucao_ = std::make_unique<run::ExecucaoAtualizacao>(*this, std::move(opcoes));
  // FormCreate runs inside the constructor, so if it ends the run, encerrado() is emitted before
  // any caller could connect to it; Encerrado() lets the caller check that afterwards.
  ExecutarPasso(&run::ExecucaoAtualizacao::FormCreate);
}

TFrmAtualizacao::~TFrmAtualizacao() = default;

// Wrapped over the label's lines; a text still too long loses its middle, so its start (what
// happened) and its end (which file) stay readable. The whole text is in the run's log.
QString TFrmAtualizacao::TextoStatus(const QString& texto) const {
  const QFontMetrics medida(lbStatus->font());
  const QRect area = lbStatus->contentsRect();
  // A word longer than a line (a path) is not broken by the wrap: it must fit too.
  const auto cabe = [&](const QString& t) {
    const QRect usado = medida.boundingRect(area, Qt::TextWordWrap | Qt::AlignCenter, t);
    return usado.height() <= area.height() && usado.width() <= area.width();
  };
  if (cabe(texto)) return texto;
  // The first line, up to and including its newline, is kept whole. The rest is joined into one
  // line, because elidedText shortens a single line.
  const qsizetype quebra = texto.indexOf(QLatin1Char('\n'));
  const QString primeira = quebra < 0 ? QString() : texto.left(quebra + 1);
  QString resto = quebra < 0 ? texto : texto.mid(quebra + 1);
  resto.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // Both max calls keep the division and the line count from reaching zero. For a 330 by 118 area
  // with 16-pixel spacing, linhas is 7, so widths from 2310 down in steps of 82 are tried until
  // one fits or the width reaches 165.
  const int linhas = std::max(1, area.height() / std::max(1, medida.lineSpacing()));
  for (int largura = area.width() * linhas; largura > area.width() / 2;
       largura -= area.width() / 4) {
    const QString curto = primeira + medida.elidedText(resto, Qt::ElideMiddle, largura);
    if (cabe(curto)) return curto;
  }
  // If no width fits, the rest is cut to a single line.
  return primeira + medida.elidedText(resto, Qt::ElideMiddle, area.width());
}

void TFrmAtualizacao::MostrarStatus(const std::string& texto) {
  const QString completo = QString::fromStdString(texto);
  lbStatus->setText(TextoStatus(completo));
  // The tooltip keeps the full text when the label shows a shortened one.
  lbStatus->setToolTip(completo);
}

void TFrmAtualizacao::MostrarVersoes(const std::string& atual, const std::string& baixada) {
  lbVersaoAtual->setText(QString::fromStdString(atual));
  lbVersaoBaixada->setText(QString::fromStdString(baixada));
}

void TFrmAtualizacao::ProcessarMensagens() {
  QApplication::processEvents();
}

void TFrmAtualizacao::Avisar(const std::string& texto) {
  MostrarAviso(this, QString::fromStdString(texto));
}

void TFrmAtualizacao::MostrarErro(const std::string& texto) {
  ui::MostrarErro(this, QString::fromStdString(texto));
}

int TFrmAtualizacao::MostrarInformativo(run::EstadoAtualizacao& estado) {
  TFrmInformativo dialogo(estado.PastaAtualizacao, Execucao().Opcoes().executavel,
                          VerificadorBanco(estado), this, estado.Config.FormatoData);
  dialogo.DefinirDesassistido(estado.Config.Desassistido);
  dialogo.exec();
  // An empty Firebird version from the dialog leaves the state's value as it was.
  if (!dialogo.VersaoFirebird().empty()) estado.VersaoFirebird = dialogo.VersaoFirebird();
  return dialogo.RespostaInformativo();
}

void TFrmAtualizacao::ZerarProgresso() {
  progresso_->pbprogresso->setValue(0);
}

void TFrmAtualizacao::MostrarProgresso(const std::string& arquivo) {
  progresso_->MostrarArquivo(QString::fromStdString(arquivo));
}

void TFrmAtualizacao::IniciarPassoProgresso() {
  progresso_->IniciarPasso();
  // The last download, with the earlier ones done on the bar.
  if (progresso_->isVisible() && progresso_->pbprogresso->value() > 0) {
    Capturar(progresso_, "progresso");
  }
}

bool TFrmAtualizacao::Transferindo(std::int64_t recebidos, std::int64_t total) {
  progresso_->Transferindo(recebidos, total);
  return true;
}

void TFrmAtualizacao::EncerrarPassoProgresso() {
  progresso_->EncerrarPasso();
}

void TFrmAtualizacao::FecharProgresso() {
  progresso_->hide();
}

void TFrmAtualizacao::MostrarReinicio() {
  progresso_->MostrarReinicio();
}

std::unique_ptr<run::ICompatibilizacao> TFrmAtualizacao::CriarCompatibilizacao(
    run::EstadoAtualizacao& estado, std::string& bancoMaster) {
  if (fabrica_) return fabrica_(estado, bancoMaster, this);
  // Without a factory the run gets the unavailable compatibilization built from its state.
  return run::CompatibilizacaoIndisponivel(estado);
}

void TFrmAtualizacao::IniciarTimer() {
  Timer1->start();
}

void TFrmAtualizacao::Encerrar() {
  // A second call does nothing, for example from ExecutarPasso after a step already ended the run,
  // so encerrado() is emitted once.
  if (encerrado_) return;
  encerrado_ = true;
  Timer1->stop();
  progresso_->hide();
  hide();
  emit encerrado();
}

void TFrmAtualizacao::ConfiguracaoLida(const run::ConfiguracaoAtualizador& config) {
  DefinirDesassistido(config.Desassistido);
}

void TFrmAtualizacao::closeEvent(QCloseEvent* evento) {
  // The user cannot close the window; the run ends it.
  if (encerrado_) {
    // After Encerrar the default handling accepts the close.
    QWidget::closeEvent(evento);
  } else {
    evento->ignore();
  }
}

void TFrmAtualizacao::Timer1Timer() {
  ExecutarPasso(&run::ExecucaoAtualizacao::Timer1Timer);
}

void TFrmAtualizacao::ExecutarPasso(void (run::ExecucaoAtualizacao::*passo)()) {
  // A timeout still pending from an earlier IniciarTimer cannot start a second step while this one
  // processes events.
  Timer1->stop();
  try {
    (execucao_.get()->*passo)();
  } catch (const std::exception& erro) {
    // The run handles its own failures; anything left must still end the program, since
    // the user cannot close this window.
    execucao_->ErroInesperado();
    // The run is told first, then the message is shown, then Encerrar hides both windows, even if
    // the step left them open.
    MostrarErro(erro.what());
    Encerrar();
  }
}

}  // namespace orbelo::ui
