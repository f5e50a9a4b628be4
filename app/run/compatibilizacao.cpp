#include "app/run/compatibilizacao.h"

#include <algorithm>
#include <cctype>

#include "app/platform/file_ops.h"

namespace orbelo::run {

std::string CompletarBancoMaster(const std::string& bancoDados, const std::string& bancoMaster) {
  std::string master = bancoMaster;
  const auto porta = bancoDados.find("305");
  const bool comPorta = porta != std::string::npos;
  if (comPorta) master = "/" + bancoDados.substr(porta, 4) + ":" + master;
  std::string minusculas = bancoDados;
  std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (minusculas.find("localhost") != std::string::npos ||
      minusculas.find("192.168") != std::string::npos) {
    master = (comPorta ? "localhost" : "localhost:") + master;
  }
  return master;
}

std::string PrefixoBackupBanco(const std::string& bancoDados) {
  std::string nome = bancoDados;
  // "host/porta:C:\Dados\BASE.FDB": the file's own name is after the last separator.
  if (const auto barra = nome.find_last_of("\\/"); barra != std::string::npos) {
    nome = nome.substr(barra + 1);
  }
  if (const auto doisPontos = nome.find_last_of(':'); doisPontos != std::string::npos) {
    nome = nome.substr(doisPontos + 1);
  }
  if (const auto ponto = nome.find_last_of('.'); ponto != std::string::npos && ponto > 0) {
    nome.resize(ponto);
  }
  if (nome.empty()) nome = "Banco";
  return nome + " trc";
}

std::string NomeBackupBanco(const std::string& pasta, const std::string& bancoDados,
                            const std::string& carimbo) {
  const std::string base = pasta + PrefixoBackupBanco(bancoDados) + " " + carimbo;
  std::string caminho = base + ".fbk";
  for (int n = 2; platform::FileExists(platform::NativePath(caminho)); ++n) {
    caminho = base + " (" + std::to_string(n) + ").fbk";
  }
  return caminho;
}

}  // namespace orbelo::run
