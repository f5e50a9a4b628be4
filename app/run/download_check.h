#pragma once
// Signature check of every download from the update server: the version description, the
// executables, the table file and the reference database. The signature lives
// beside each file on the update server as its URL + ".minisig" and is verified with the
// configured public key before the file is kept.
#include <string>

#include "app/run/run_state.h"

namespace orbelo::run {

// Fetches url + ".minisig" beside arquivo, verifies arquivo with it and removes the
// signature file. On a missing signature, a missing public key or a failed check: deletes
// arquivo, renames backup (when given and present) back to arquivo, sets the status line
// to "Assinatura inválida: " + file name, logs the path and the reason, and returns false.
// False without touching anything when arquivo does not exist. True when it is genuine.
bool ConferirDownload(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                      const std::string& backup);

// Downloads url into arquivo, then ConferirDownload. A failed download leaves arquivo as
// it was (the platform never writes a partial target); when arquivo is then missing and
// backup exists, the backup is put back. False when either step failed.
bool BaixarConferido(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                     const std::string& backup);

}  // namespace orbelo::run
