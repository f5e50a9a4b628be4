// The one QApplication of a window test program, on the offscreen platform unless the developer
// chose another.
#pragma once

#include <QApplication>
#include <QtGlobal>
#include <string>

namespace appui_test {

// Creates the application object once per program; later calls do nothing. programName is
// argv[0] of the application.
inline void GarantirAplicacao(const char* programName) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QApplication::instance()) return;
  static int argc = 1;
  static std::string nome = programName;
  static char* argv[] = {nome.data(), nullptr};
  new QApplication(argc, argv);
}

}  // namespace appui_test
