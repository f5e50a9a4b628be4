#include "app/run/settings.h"

#include <cstdlib>

#include "app/run/ini_file.h"

namespace orbelo::run {

namespace {

void Sobrepor(std::string& valor, const IniFile& ini, const char* chave, const char* variavel) {
  valor = ini.ReadString("Atualizador", chave, valor);
  if (const char* env = std::getenv(variavel); env != nullptr && *env != '\0') valor = env;
}

}  // namespace

ConfiguracaoAtualizador CarregarConfiguracao(const std::string& pastaPrograma) {
  ConfiguracaoAtualizador c;
  IniFile ini(pastaPrograma + kArquivoConfiguracao);
  Sobrepor(c.URLBase, ini, "URLBase", "ORBELO_URL_BASE");
  Sobrepor(c.ServidorHora, ini, "ServidorHora", "ORBELO_SERVIDOR_HORA");
  Sobrepor(c.UsuarioBanco, ini, "UsuarioBanco", "ORBELO_USUARIO_BANCO");
  Sobrepor(c.SenhaBanco, ini, "SenhaBanco", "ORBELO_SENHA_BANCO");
  Sobrepor(c.ChavePublica, ini, "ChavePublica", "ORBELO_CHAVE_PUBLICA");
  Sobrepor(c.FormatoData, ini, "FormatoData", "ORBELO_FORMATO_DATA");
  if (!c.URLBase.empty() && c.URLBase.back() != '/') c.URLBase += '/';
  return c;
}

}  // namespace orbelo::run
