/*
 * Builds and runs the modal notice of a new version: it shows the pending update's description and
 * the updater's date, then waits for an answer. "Sim" runs the injected connection check and, once
 * the database answers with no other user attached, presses "Prosseguir" itself; "Não" and
 * "Prosseguir" set the answer and end the dialog. The flag fechando_ is set only by those two
 * handlers and is the one thing that lets a close through. In unattended mode the dialog answers
 * itself once it is on screen; otherwise the test hook AoMostrar may act on it.
 */
#include "app/ui/frm_informativo.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/platform/file_ops.h"
#include "app/run/date_time.h"
#include "app/run/notice_check.h"
#include "app/run/text_file.h"
#include "app/ui/captura.h"
#include "app/ui/mensagem.h"

namespace orbelo::ui {

namespace {
QFont Verdana12() {
  QFont fonte(QStringLiteral("Verdana"));
  fonte.setPixelSize(12);
  fonte.setBold(true);
  return fonte;
}

void Colorir(QWidget* w, QPalette::ColorRole papel, const QColor& cor) {
  QPalette paleta = w->palette();
  paleta.setColor(papel, cor);
  w->setPalette(paleta);
}
}  // namespace

// A function-local static, so the hook exists before first use and is shared by every dialog;
// empty until a test assigns it.
std::function<void(TFrmInformativo&)>& TFrmInformativo::AoMostrar() {
  static std::function<void(TFrmInformativo&)> gancho;
  return gancho;
}

TFrmInformativo::TFrmInformativo(std::string pastaAtualizacao, std::string executavel,
                                 Verificador verificar, QWidget* parent, std::string formatoData)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      pastaAtualizacao_(std::move(pastaAtualizacao)),
      executavel_(std::move(executavel)),
      verificar_(std::move(verificar)),
      formatoData_(std::move(formatoData)) {
  setObjectName(QStringLiteral("FrmInformativo"));
  setWindowTitle(QStringLiteral("Atualizar o Orbelo"));
  setFixedSize(421, 416);
  setModal(true);

  Label1 = new QLabel(QStringLiteral("Uma nova versão do Orbelo está disponível!"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Verdana12());
  Colorir(Label1, QPalette::WindowText, Qt::red);

  mnInformacao = new QPlainTextEdit(this);
  mnInformacao->setObjectName(QStringLiteral("mnInformacao"));
  mnInformacao->setReadOnly(true);
  mnInformacao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mnInformacao->setFont(Verdana12());
  Colorir(mnInformacao, QPalette::Text, Qt::gray);

  Label3 =
      new QLabel(QStringLiteral("Antes de continuar feche o sistema em todas as estações."), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  QFont negrito = Label3->font();
  negrito.setBold(true);
  Label3->setFont(negrito);
  Colorir(Label3, QPalette::WindowText, Qt::red);

  btSim = new QPushButton(QStringLiteral("&Sim"), this);
  btSim->setObjectName(QStringLiteral("btSim"));
  btNao = new QPushButton(QStringLiteral("&Não"), this);
  btNao->setObjectName(QStringLiteral("btNao"));
  btProsseguir = new QPushButton(QStringLiteral("Prosseguir"), this);
  btProsseguir->setObjectName(QStringLiteral("btProsseguir"));
  // Stays disabled until a check in btSimClick succeeds.
  btProsseguir->setEnabled(false);
  for (QPushButton* botao : {btSim, btNao, btProsseguir}) {
    botao->setFont(Verdana12());
    // With autoDefault off, no button becomes the default on focus, so Enter does not answer the
    // dialog.
    botao->setAutoDefault(false);
  }
  btSim->setCursor(Qt::PointingHandCursor);
  btNao->setCursor(Qt::PointingHandCursor);

  lbVersao = new QLabel(QStringLiteral("Versão:"), this);
  lbVersao->setObjectName(QStringLiteral("lbVersao"));
  lbVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btSim);
  botoes->addWidget(btNao);
  botoes->addWidget(btProsseguir);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(mnInformacao, 1);
  layout->addWidget(Label3);
  layout->addLayout(botoes);
  layout->addWidget(lbVersao);

  connect(btSim, &QPushButton::clicked, this, [this] { btSimClick(); });
  connect(btNao, &QPushButton::clicked, this, [this] { btNaoClick(); });
  connect(btProsseguir, &QPushButton::clicked, this, [this] { btProsseguirClick(); });

  // Centres the fixed-size dialog on the primary screen when there is one; otherwise the default
  // placement stays.
  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }
}

void TFrmInformativo::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  FormShow();
  Capturar(this, "informativo");
  if (desassistido_) {
    // Deferred to the event loop so the dialog is fully shown before answering. If "Sim" did not
    // end the dialog (failed check), fechando_ is still false and "Não" answers 0, so an
    // unattended run never waits.
    QTimer::singleShot(0, this, [this] {
      btSim->click();
      if (!fechando_) btNao->click();
    });
    // In unattended mode the test hook is skipped.
    return;
  }
  if (AoMostrar()) {
    QTimer::singleShot(0, this, [this] {
      // Checked again: the hook may have been cleared between scheduling and running.
      if (AoMostrar()) AoMostrar()(*this);
    });
  }
}

void TFrmInformativo::reject() {}

void TFrmInformativo::closeEvent(QCloseEvent* evento) {
  if (fechando_) {
    QDialog::closeEvent(evento);
  } else {
    evento->ignore();
  }
}

void TFrmInformativo::FormShow() {
  mnInformacao->clear();
  const std::string pendente =
      platform::NativePath(pastaAtualizacao_ + "\\" + "AtualizacaoTemp.ini");
  // A missing file or a read error leaves the box empty; no error is shown.
  if (platform::FileExists(pendente)) {
    try {
      QStringList linhas;
      for (const std::string& linha : run::LerLinhas(pendente)) {
        linhas << QString::fromStdString(linha);
      }
      mnInformacao->setPlainText(linhas.join(QLatin1Char('\n')));
    } catch (const run::ErroArquivo&) {
      mnInformacao->clear();
    }
  }
  // Without a file date the label keeps its initial "Versão:".
  if (const auto data = platform::FileAge(platform::NativePath(executavel_))) {
    lbVersao->setText(QStringLiteral("V: ") +
                      QString::fromStdString(run::FormatarData(*data, formatoData_)));
  }
}

void TFrmInformativo::btNaoClick() {
  resposta_ = 0;
  fechando_ = true;
  done(0);
}

void TFrmInformativo::btProsseguirClick() {
  resposta_ = 1;
  fechando_ = true;
  done(1);
}

void TFrmInformativo::btSimClick() {
  // With no verifier the default result has conectou false, so "Sim" only warns that the database
  // could not be reached.
  const ResultadoVerificacao resultado = verificar_ ? verificar_() : ResultadoVerificacao{};
  if (!resultado.conectou) {
    MostrarAviso(this, QStringLiteral("Não foi possível conectar o banco de dados!"));
    return;
  }
  // Kept even when other users block the update, so VersaoFirebird reflects the last connecting
  // check.
  versaoFirebird_ = resultado.versaoFirebird;
  if (!resultado.liberado) {
    MostrarAviso(this, QStringLiteral("Existe algum usuário conectado ao sistema!"));
    return;
  }
  btProsseguir->setEnabled(true);
  // A successful check ends the dialog at once with answer 1, as though the user pressed
  // "Prosseguir".
  btProsseguirClick();
}

TFrmInformativo::Verificador VerificadorBanco(run::EstadoAtualizacao& estado) {
  // The state is captured by reference, so it must outlive the returned verifier. SemConexao means
  // not connected, Liberado means free; any other situation is connected but blocked.
  return [&estado]() {
    const run::ResultadoConexoes r = run::VerificarConexoes(estado);
    ResultadoVerificacao resultado;
    resultado.conectou = r.situacao != run::ResultadoConexoes::Situacao::SemConexao;
    resultado.versaoFirebird = r.versaoFirebird;
    resultado.liberado = r.situacao == run::ResultadoConexoes::Situacao::Liberado;
    return resultado;
  };
}

}  // namespace orbelo::ui
