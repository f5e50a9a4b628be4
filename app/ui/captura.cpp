/*
 * Saves a PNG of a window into the ORBELO_CAPTURAS folder, only when that variable is set.
 */
#include "app/ui/captura.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace orbelo::ui {

void Capturar(QWidget* janela, const char* nome) {
  const QString pasta = qEnvironmentVariable("ORBELO_CAPTURAS");
  if (pasta.isEmpty() || !janela) return;
  // Pending events run first, so the picture shows the latest paint.
  QApplication::processEvents();
  janela->grab().save(QDir(pasta).filePath(QString::fromLatin1(nome) + QStringLiteral(".png")));
}

}  // namespace orbelo::ui
