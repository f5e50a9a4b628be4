/*
 * Download progress window whose bar is split into steps of up to 20 points each. IniciarPasso
 * marks a step starting at the bar's current value, and Transferindo fills that step in proportion
 * to the bytes received. EncerrarPasso puts the bar at the step's end, so the next step starts
 * there. MostrarArquivo and MostrarReinicio show the window, then force a repaint and process
 * events, so the change is visible at once.
 */
#include "app/ui/frm_atualizacao_progresso.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace orbelo::ui {

namespace {
QFont Verdana(int pixels) {
  QFont fonte(QStringLiteral("Verdana"));
  fonte.setPixelSize(pixels);
  fonte.setBold(true);
  return fonte;
}
}  // namespace

TFrmAtualizacaoProgresso::TFrmAtualizacaoProgresso(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FrmAtualizacaoProgresso"));
  setWindowTitle(QStringLiteral("Aguarde"));
  setFixedSize(452, 197);

  Label1 = new QLabel(QStringLiteral("Aguarde, verificando/baixando atualização ..."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Verdana(16));
  Label1->setAlignment(Qt::AlignCenter);

  lblStatus = new QLabel(QStringLiteral("Baixando o arquivo"), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setAlignment(Qt::AlignCenter);

  lblPercentual = new QLabel(this);
  lblPercentual->setObjectName(QStringLiteral("lblPercentual"));
  lblPercentual->hide();

  pbprogresso = new QProgressBar(this);
  pbprogresso->setObjectName(QStringLiteral("pbprogresso"));
  pbprogresso->setRange(0, 100);
  pbprogresso->setValue(0);
  pbprogresso->setTextVisible(false);
  pbprogresso->setEnabled(false);

  pnArquivo = new QLabel(this);
  pnArquivo->setObjectName(QStringLiteral("pnArquivo"));
  pnArquivo->setFont(Verdana(15));
  pnArquivo->setAlignment(Qt::AlignCenter);
  pnArquivo->setFrameShape(QFrame::Panel);
  pnArquivo->setFrameShadow(QFrame::Raised);
  pnArquivo->setMinimumHeight(41);
  QPalette paleta = pnArquivo->palette();
  paleta.setColor(QPalette::WindowText, QColor(0, 0, 128));
  pnArquivo->setPalette(paleta);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  layout->addWidget(Label1);
  layout->addWidget(lblStatus);
  layout->addWidget(lblPercentual);
  layout->addWidget(pbprogresso);
  layout->addStretch();
  layout->addWidget(pnArquivo);

  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }
}

void TFrmAtualizacaoProgresso::MostrarArquivo(const QString& arquivo) {
  lblStatus->setText(QStringLiteral("Baixando o arquivo"));
  pnArquivo->setText(arquivo);
  show();
  repaint();
  QApplication::processEvents();
}

void TFrmAtualizacaoProgresso::IniciarPasso() {
  inicioPasso_ = pbprogresso->value();
  // A step from 60 ends at 80, but a step from 90 ends at 100. Once the bar is full, later steps
  // have zero width and the bar stays at 100.
  fimPasso_ = std::min(100, inicioPasso_ + 20);
  pbprogresso->setValue(inicioPasso_);
}

void TFrmAtualizacaoProgresso::Transferindo(long long recebidos, long long total) {
  // An unknown total (zero or less) or a negative count leaves the bar where it is, but the window
  // is still repainted and events processed.
  if (total > 0 && recebidos >= 0) {
    // The bytes are capped at the total, and the product is taken in long long before dividing.
    // For a step from 40 to 60 with 3 of 4 MB received, 3*20/4 is 15, so the bar reads 55.
    const long long parte = std::min(recebidos, total) * (fimPasso_ - inicioPasso_) / total;
    pbprogresso->setValue(inicioPasso_ + static_cast<int>(parte));
  }
  if (isVisible()) repaint();
  QApplication::processEvents();
}

void TFrmAtualizacaoProgresso::EncerrarPasso() {
  // The step is closed at its end mark even when the transfer reported fewer bytes than the total.
  pbprogresso->setValue(fimPasso_);
  // The next IniciarPasso reads the bar's value, which now equals this mark.
  inicioPasso_ = fimPasso_;
}

void TFrmAtualizacaoProgresso::MostrarReinicio() {
  lblStatus->setText(QStringLiteral("Reiniciando o atualizador..."));
  pnArquivo->setText(QStringLiteral("Versao.exe"));
  // The bar is shown full here, whatever step it had reached.
  pbprogresso->setValue(100);
  show();
  repaint();
  QApplication::processEvents();
}

}  // namespace orbelo::ui
