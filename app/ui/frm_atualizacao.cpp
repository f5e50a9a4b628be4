#include "app/ui/frm_atualizacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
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
  lbStatus->setGeometry(0, 50, 346, 24);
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

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  if (!progresso_) {
    progressoProprio_ = std::make_unique<TFrmAtualizacaoProgresso>();
    progresso_ = progressoProprio_.get();
  }

  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }

  execucao_ = std::make_unique<run::ExecucaoAtualizacao>(*this, std::move(opcoes));
  ExecutarPasso(&run::ExecucaoAtualizacao::FormCreate);
}

TFrmAtualizacao::~TFrmAtualizacao() = default;

void TFrmAtualizacao::MostrarStatus(const std::string& texto) {
  lbStatus->setText(QString::fromStdString(texto));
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

std::unique_ptr<run::ICompatibilizacao> TFrmAtualizacao::CriarCompatibilizacao(
    run::EstadoAtualizacao& estado, std::string& bancoMaster) {
  if (fabrica_) return fabrica_(estado, bancoMaster, this);
  return run::CompatibilizacaoIndisponivel(estado);
}

void TFrmAtualizacao::IniciarTimer() {
  Timer1->start();
}

void TFrmAtualizacao::Encerrar() {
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
    QWidget::closeEvent(evento);
  } else {
    evento->ignore();
  }
}

void TFrmAtualizacao::Timer1Timer() {
  ExecutarPasso(&run::ExecucaoAtualizacao::Timer1Timer);
}

void TFrmAtualizacao::ExecutarPasso(void (run::ExecucaoAtualizacao::*passo)()) {
  Timer1->stop();
  try {
    (execucao_.get()->*passo)();
  } catch (const std::exception& erro) {
    // The run handles its own failures; anything left must still end the program, since
    // the user cannot close this window.
    MostrarErro(erro.what());
    Encerrar();
  }
}

}  // namespace orbelo::ui
