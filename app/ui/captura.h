#pragma once
// Pictures of the windows for the documentation: when ORBELO_CAPTURAS names a folder, each
// window saves an image of itself there at the moment that shows it best. Nothing otherwise.
class QWidget;

namespace orbelo::ui {

// Saves janela as ORBELO_CAPTURAS + "/" + nome + ".png" (replacing an older picture).
void Capturar(QWidget* janela, const char* nome);

}  // namespace orbelo::ui
