#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace orbelo::ui {

// Every message box of the updater goes through here.
// Tests replace the hook to read and answer the boxes; with no hook a modal QMessageBox shows.
using GanchoMensagem =
    std::function<void(QWidget* pai, const QString& titulo, const QString& texto)>;

// Installs a hook (an empty function restores the real message box); returns the previous one.
GanchoMensagem DefinirGanchoMensagem(GanchoMensagem gancho);

// Unattended runs have nobody to click a box: with no hook installed, boxes are written to
// standard error as "titulo: texto" and the run goes on.
void DefinirDesassistido(bool ligado);
bool Desassistido();

// Shows the warning box "Atenção" with `texto`, or hands it to the installed hook.
void MostrarAviso(QWidget* pai, const QString& texto);

// Error box of an unexpected error, titled with the application's name; same hook.
void MostrarErro(QWidget* pai, const QString& texto);

}  // namespace orbelo::ui
