/*
 * Routes every warning and error box through one place: an installed hook gets the title and text
 * first; failing that, unattended mode writes one line to standard error; only otherwise does a
 * modal QMessageBox show. The hook and the mode are process-wide statics.
 */
#include "app/ui/mensagem.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <utility>

namespace orbelo::ui {

namespace {
GanchoMensagem& Gancho() {
  static GanchoMensagem gancho;
  return gancho;
}
bool& ModoDesassistido() {
  static bool ligado = false;
  return ligado;
}

// Returns false when attended so the caller shows a box; CR becomes a space so each message stays
// one stderr line.
bool Escrever(const QString& titulo, const QString& texto) {
  if (!ModoDesassistido()) return false;
  QString linha = texto;
  linha.replace(QLatin1Char('\r'), QLatin1Char(' '));
  std::fprintf(stderr, "%s: %s\n", titulo.toUtf8().constData(), linha.toUtf8().constData());
  std::fflush(stderr);
  return true;
}
}  // namespace

void DefinirDesassistido(bool ligado) {
  ModoDesassistido() = ligado;
}

bool Desassistido() {
  return ModoDesassistido();
}

GanchoMensagem DefinirGanchoMensagem(GanchoMensagem gancho) {
  // Hands back the previous hook so a caller can restore it.
  return std::exchange(Gancho(), std::move(gancho));
}

void MostrarAviso(QWidget* pai, const QString& texto) {
  const QString titulo = QStringLiteral("Atenção");
  if (Gancho()) {
    Gancho()(pai, titulo, texto);
    return;
  }
  if (Escrever(titulo, texto)) return;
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
  if (Escrever(titulo, texto)) return;
  QMessageBox::critical(pai, titulo, texto);
}

}  // namespace orbelo::ui
