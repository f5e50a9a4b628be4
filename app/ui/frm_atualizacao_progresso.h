#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace orbelo::ui {

// Progress window of the downloads: created hidden at program start, shown by the check run
// before each transfer with the file name in pnArquivo.
class TFrmAtualizacaoProgresso : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmAtualizacaoProgresso(QWidget* parent = nullptr);

  // Shows the window with `arquivo` in pnArquivo and repaints it at once.
  void MostrarArquivo(const QString& arquivo);
  // Adds 20 to the bar (capped at 100) before a transfer and remembers where the step began,
  // so the transfer's own progress can fill the step.
  void IniciarPasso();
  // Moves the bar inside the current step by the share of bytes received; repaints.
  void Transferindo(long long recebidos, long long total);
  // Ends the step: the bar stands at the mark set by IniciarPasso.
  void EncerrarPasso();
  // The downloads are done and the updater restarts: says so over a full bar, repainted now.
  void MostrarReinicio();

  QLabel* Label1 = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblPercentual = nullptr;
  QLabel* pnArquivo = nullptr;
  QProgressBar* pbprogresso = nullptr;
  QTimer* Timer1 = nullptr;

 private:
  int inicioPasso_ = 0;
  int fimPasso_ = 0;
};

}  // namespace orbelo::ui
