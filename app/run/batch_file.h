#pragma once
// The self-replacement batch "VersaoAux.bat": waits 2 s, copies the new updater from the
// update folder into the current directory and starts it as a post-update run.
#include <string>
#include <vector>

#include "app/run/run_state.h"

namespace orbelo::run {

// The ten lines, without line ends.
std::vector<std::string> TextoVersaoAux(const std::string& pastaAtualizacao,
                                        const std::string& versaoFirebird);

// Writes (or replaces) PastaCorrente + "VersaoAux.bat" with CR LF line ends and logs
// "Vai criar VersaoAux.bat". Returns its path. Throws ErroArquivo when it cannot be written.
std::string GravarVersaoAux(EstadoAtualizacao& estado);

}  // namespace orbelo::run
