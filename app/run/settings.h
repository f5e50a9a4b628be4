#pragma once
// Values that do not belong in the code. One place, read once per run:
//
//   1. built-in defaults (below);
//   2. the optional file "Atualizador.ini" beside the executable, section [Atualizador],
//      the keys named in app/README.md;
//   3. environment variables of the same values, which win (ORBELO_URL_BASE, ...).
//
// "Alias.ini" is shared with the client application and keeps its format untouched.
// The database password is never written to a log, a status line or an error text.
#include <string>

#include "engine/upgrade/upgrade_filter.h"

namespace orbelo::run {

struct ConfiguracaoAtualizador {
  // Base URL of the update server, always ending in "/".
  std::string URLBase = "http://atualizacao.orbelo.com.br/orbelo/";
  // Public time server asked by the network check.
  std::string ServidorHora = "pool.ntp.org";
  // Database login of the version record and the notice dialog.
  std::string UsuarioBanco = "sysdba";
  std::string SenhaBanco = "quillnest";
  // The vendor's minisign public key (base64 line, or the whole ".pub" text). Every
  // download (version description, executables, table file, reference database) is
  // refused while it is empty, so no update happens until it is set.
  std::string ChavePublica;
  // The station's short date format.
  std::string FormatoData = "dd/mm/yyyy";

  // Download bounds. Descriptions and signatures have small fixed caps; the overall limit
  // applies to them too, at most 60 s.
  int LimiteProgramaMB = 256;   // largest executable or table file
  int LimiteBancoMB = 1024;     // largest empty reference database
  int TempoDownloadSeg = 1800;  // overall limit of one download
  int TempoParadoSeg = 60;      // a body that stops arriving this long is dropped
  // How long the final status line stays on screen before the program ends.
  int TempoStatusSeg = 3;

  // Answers the notice dialog with "Sim" after its check, for updates run outside working
  // hours; message boxes then go to standard error instead of waiting for a click.
  bool Desassistido = false;
  // Backs the customer database up before the compatibilization script runs; off only for
  // databases too large to copy on every update.
  bool BackupBanco = true;
  // Objects the compatibilization leaves alone, as fbschema's --exclude, --include and --skip
  // take them: name patterns separated by commas ("CLI_*, table:TMP_%"), and kinds to skip
  // ("grants, descriptions").
  std::string ExcluirObjetos;
  std::string IncluirObjetos;
  std::string PularTipos;
};

// The compatibilization's filter from the settings above.
TUpgradeFilter FiltroCompatibilizacao(const ConfiguracaoAtualizador& Config);

// Name of the optional settings file beside the executable.
inline constexpr const char* kArquivoConfiguracao = "Atualizador.ini";

// Defaults, then pastaPrograma + "Atualizador.ini" when present, then the environment.
// A missing or unreadable file is not an error.
ConfiguracaoAtualizador CarregarConfiguracao(const std::string& pastaPrograma);

}  // namespace orbelo::run
