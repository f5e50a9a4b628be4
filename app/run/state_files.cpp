/*
 * Reads the installed version from a version description, decides whether a downloaded version may
 * be offered by comparing the dates the versions convert to, and tells whether a lock file is
 * still fresh from its modification time.
 */
#include "app/run/state_files.h"

#include "app/run/date_time.h"
#include "app/run/file_access.h"
#include "app/run/ini_file.h"

namespace orbelo::run {

std::string LerVersaoIni(const std::string& arquivo, const std::string& padrao) {
  if (!arquivos::Existe(arquivo)) return padrao;
  const auto tamanho = arquivos::Tamanho(arquivo);
  // A size that cannot be measured counts like an oversized file: the default comes back and the
  // file is not read.
  if (!tamanho || *tamanho > kTamanhoMaximoDescricao) return padrao;
  return IniFile(arquivo).ReadString(kSecaoVersao, kChaveVersao, padrao);
}

std::string RecusaVersao(const std::string& baixada, const std::string& instalada,
                         const std::string& formatoData) {
  const auto dataBaixada = VersaoParaData(baixada, formatoData);
  if (!dataBaixada) return "Versão inválida no servidor";
  const auto dataInstalada = VersaoParaData(instalada, formatoData);
  if (dataInstalada && *dataBaixada < *dataInstalada) return "Versão mais antiga que a instalada";
  return {};
}

bool TravaRecente(const std::string& arquivo, std::chrono::system_clock::time_point agora) {
  auto data = arquivos::Data(arquivo);
  if (!data) return false;
  return !(*data + std::chrono::minutes(30) < agora);
}

}  // namespace orbelo::run
