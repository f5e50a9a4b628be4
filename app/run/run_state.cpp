/*
 * Implements the EstadoAtualizacao wrappers, each of which calls its hook when one is set and
 * otherwise does nothing or sleeps. Also does the start-of-run setup of folders, settings and the
 * date stamp.
 */
#include "app/run/run_state.h"

#include <chrono>
#include <filesystem>

#include "app/platform/file_ops.h"
#include "app/run/file_access.h"

namespace orbelo::run {

void EstadoAtualizacao::Status(const std::string& texto) {
  // Set before the hook runs, so a hook that reads estado.lbStatus sees the new line.
  lbStatus = texto;
  if (AoMudarStatus) AoMudarStatus(texto);
}

void EstadoAtualizacao::Mensagens() {
  if (ProcessarMensagens) ProcessarMensagens();
}

void EstadoAtualizacao::Pausa(int ms) {
  if (Esperar) {
    Esperar(ms);
  } else {
    platform::Sleep(static_cast<unsigned>(ms));
  }
}

void EstadoAtualizacao::Aviso(const std::string& texto) {
  if (Avisar) Avisar(texto);
}

void IniciarEstado(EstadoAtualizacao& estado, const std::string& pastaPrograma) {
  estado.PastaPrograma = pastaPrograma;
  if (!estado.PastaPrograma.empty() && estado.PastaPrograma.back() != '/' &&
      estado.PastaPrograma.back() != '\\') {
    estado.PastaPrograma += '/';
  }
  // Loaded after the separator is added, because the settings file name is appended straight to
  // the folder.
  estado.Config = CarregarConfiguracao(estado.PastaPrograma);
  std::error_code erro;
  // When current_path fails it returns an empty path, so PastaCorrente stays empty and gets no
  // separator.
  estado.PastaCorrente = std::filesystem::current_path(erro).string();
  if (!estado.PastaCorrente.empty() && estado.PastaCorrente.back() != '/') {
    estado.PastaCorrente += '/';
  }
  estado.CarimboData = CarimboData(std::chrono::system_clock::now());
}

}  // namespace orbelo::run
