/*
 * Reads the rollout percentage of the version description and maps a station id to a fixed place
 * from 0 to 99, which is then compared with that percentage.
 */
#include "app/run/liberacao.h"

#include <cstdint>
#include <exception>

#include "app/run/ini_file.h"
#include "app/run/state_files.h"

namespace orbelo::run {

int LerLiberacao(const std::string& arquivoIni) {
  const std::string texto = IniFile(arquivoIni).ReadString(kSecaoVersao, "Liberacao", "");
  if (texto.empty() || texto.size() > 3) return 100;
  for (char c : texto) {
    if (c < '0' || c > '9') return 100;
  }
  const int valor = std::stoi(texto);
  return valor <= 100 ? valor : 100;
}

int PosicaoNaLiberacao(const std::string& id) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return static_cast<int>(hash % 100);
}

bool LiberadaPara(const std::string& id, int percentual) {
  // Places run from 0 to 99, so 100 admits every id and 0 admits none.
  return PosicaoNaLiberacao(id) < percentual;
}

}  // namespace orbelo::run
