#include "app/run/state_files.h"

#include "app/run/file_access.h"
#include "app/run/ini_file.h"

namespace orbelo::run {

std::string LerVersaoIni(const std::string& arquivo, const std::string& padrao) {
  if (!arquivos::Existe(arquivo)) return padrao;
  return IniFile(arquivo).ReadString(kSecaoVersao, kChaveVersao, padrao);
}

bool TravaRecente(const std::string& arquivo, std::chrono::system_clock::time_point agora) {
  auto data = arquivos::Data(arquivo);
  if (!data) return false;
  return !(*data + std::chrono::minutes(30) < agora);
}

}  // namespace orbelo::run
