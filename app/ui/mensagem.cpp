#include "app/ui/mensagem.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace orbelo::ui {

namespace {
GanchoMensagem& Gancho() {
  static GanchoMensagem gancho;
  return gancho;
}
}  // namespace

GanchoMensagem DefinirGanchoMensagem(GanchoMensagem gancho) {
  return std::exchange(Gancho(), std::move(gancho));
}

void MostrarAviso(QWidget* pai, const QString& texto) {
  const QString titulo = QStringLiteral("Atenção");
  if (Gancho()) {
    Gancho()(pai, titulo, texto);
    return;
  }
  // Texts break lines with CR as the station's message boxes do.
  QString exibido = texto;
  exibido.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox::warning(pai, titulo, exibido);
}

void MostrarErro(QWidget* pai, const QString& texto) {
  const QString titulo = QStringLiteral("Atualiza Orbelo");
  if (Gancho()) {
    Gancho()(pai, titulo, texto);
    return;
  }
  QMessageBox::critical(pai, titulo, texto);
}

}  // namespace orbelo::ui
