#pragma once
// Station file synchronisation: every Pri_tsAux entry is copied from the server folder
// into PastaPrograma when the station copy differs in modification time or size, the old
// copy kept as "X" + name. For "Orbelo.exe" a second stage fetches the executable and the
// table file from the update server once the customer database carries the downloaded
// version; those downloads, and the version description fetched when the version is not
// known, are signature-checked before they are kept.
#include "app/run/run_state.h"

namespace orbelo::run {

// Runs the whole pass. Errors (a file whose size cannot be measured, a version text that
// is no date even after a fresh download) end the pass by throwing; the closing steps
// catch and ignore them. Trims PastaPrograma for the rest of the run; may change
// lbVersaoBaixada and the status line.
void CopiarArquivos(EstadoAtualizacao& estado);

}  // namespace orbelo::run
