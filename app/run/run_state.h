#pragma once
// State of one update run, shared by the run sequence, the windows and the steps in this
// folder. Folder texts keep the settings file's spelling ("\" separators allowed) and end
// in a separator once set. Hooks left empty fall back to quiet defaults so that the
// steps run without a window (tests, command line).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run/date_time.h"
#include "app/run/settings.h"
#include "app/run/update_log.h"

namespace orbelo::run {

struct EstadoAtualizacao {
  ConfiguracaoAtualizador Config;

  std::string PastaPrograma;           // updater's folder, with trailing separator
  std::string PastaAtualizacao;        // ATUALIZACAO= plus "\" when missing; empty when absent
  std::string PastaServidor;           // folder part of the first Pri_tsAux entry
  std::string PastaCorrente;           // process's current directory: where unqualified files land
  std::string Aplicacao;               // APLICACAO=
  std::string BancoDados;              // DB=
  std::vector<std::string> Pri_tsAux;  // VERSAO= / VERSAO2= in file order
  bool ModoTeste = false;
  std::string VersaoFirebird;  // "3" for Firebird 3; empty when unknown
  std::string CarimboData;     // dd-mm-yyyy of the run's start
  std::string lbVersaoAtual;
  std::string lbVersaoBaixada;
  std::string lbStatus;  // last status line shown
  LogAtualizacao Log;

  // Shows a status line (lbStatus is updated first).
  std::function<void(const std::string&)> AoMudarStatus;
  // Lets pending window messages be processed.
  std::function<void()> ProcessarMensagens;
  // Pauses so the user can read the status line; default sleeps.
  std::function<void(int ms)> Esperar;
  // Warning box (title "Atenção"); default does nothing.
  std::function<void(const std::string& texto)> Avisar;
  // Progress of a file download (bytes so far, total or -1); false cancels it. The UI sets
  // it to move its progress bar.
  std::function<bool(std::int64_t recebidos, std::int64_t total)> Progresso;

  void Status(const std::string& texto);
  void Mensagens();
  void Pausa(int ms);
  void Aviso(const std::string& texto);
};

// A1/A7 for code that does not read the command line: PastaPrograma, Config (from
// PastaPrograma), PastaCorrente (the current directory) and CarimboData (today).
void IniciarEstado(EstadoAtualizacao& estado, const std::string& pastaPrograma);

}  // namespace orbelo::run
