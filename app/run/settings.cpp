/*
 * Builds the updater settings in three layers: the defaults of ConfiguracaoAtualizador, then the
 * Atualizador section of the settings file in the program folder, then environment variables, so a
 * non-empty variable wins over the file. Text, whole-number and yes/no settings each have their
 * own override helper. FiltroCompatibilizacao later splits the object and type lists into the
 * upgrade filter.
 */
#include "app/run/settings.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/run/ini_file.h"

namespace orbelo::run {

namespace {

void Sobrepor(std::string& valor, const IniFile& ini, const char* chave, const char* variavel) {
  // Passing the current value as the default keeps it when the key is absent; an empty environment
  // variable counts as unset.
  valor = ini.ReadString("Atualizador", chave, valor);
  if (const char* env = std::getenv(variavel); env != nullptr && *env != '\0') valor = env;
}

// Whole numbers from minimo up; a source whose text is no such number is skipped.
void Numero(int& valor, const std::string& texto, int minimo) {
  try {
    size_t lido = 0;
    const long numero = std::stol(texto, &lido);
    // The whole text must be the number and lie between minimo and 1000000, so "12MB" is skipped,
    // and so is "0" when minimo is 1. The exceptions from stol are swallowed, so a bad value never
    // stops the loading.
    if (lido == texto.size() && numero >= minimo && numero <= 1000000)
      valor = static_cast<int>(numero);
  } catch (const std::exception&) {
  }
}

void SobreporNumero(int& valor, const IniFile& ini, const char* chave, const char* variavel,
                    int minimo) {
  Numero(valor, ini.ReadString("Atualizador", chave, ""), minimo);
  // The environment is read after the file, so a valid variable replaces the file's number and an
  // invalid one leaves it in place.
  if (const char* env = std::getenv(variavel); env != nullptr && *env != '\0')
    Numero(valor, env, minimo);
}

// A flag keeps its value unless the text is a plain yes or no.
void SobreporFlag(bool& valor, const IniFile& ini, const char* chave, const char* variavel) {
  // The current value goes in as "S" or "N", so with no key and no variable the parsed text gives
  // it back. Blanks are dropped and letters lowered, so " Sim " reads true, and any other word
  // keeps the value.
  std::string texto = valor ? "S" : "N";
  Sobrepor(texto, ini, chave, variavel);
  std::string t;
  for (char c : texto) {
    if (c != ' ' && c != '\t') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (t == "s" || t == "sim" || t == "1" || t == "true") valor = true;
  if (t == "n" || t == "nao" || t == "não" || t == "n\xe3o" || t == "0" || t == "false")
    valor = false;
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
  SobreporNumero(c.LimiteProgramaMB, ini, "LimiteProgramaMB", "ORBELO_LIMITE_PROGRAMA_MB", 1);
  SobreporNumero(c.LimiteBancoMB, ini, "LimiteBancoMB", "ORBELO_LIMITE_BANCO_MB", 1);
  SobreporNumero(c.TempoDownloadSeg, ini, "TempoDownloadSeg", "ORBELO_TEMPO_DOWNLOAD_SEG", 1);
  SobreporNumero(c.TempoParadoSeg, ini, "TempoParadoSeg", "ORBELO_TEMPO_PARADO_SEG", 1);
  SobreporNumero(c.TempoStatusSeg, ini, "TempoStatusSeg", "ORBELO_TEMPO_STATUS_SEG", 0);
  SobreporFlag(c.Desassistido, ini, "Desassistido", "ORBELO_DESASSISTIDO");
  SobreporFlag(c.BackupBanco, ini, "BackupBanco", "ORBELO_BACKUP_BANCO");
  Sobrepor(c.ExcluirObjetos, ini, "ExcluirObjetos", "ORBELO_EXCLUIR_OBJETOS");
  Sobrepor(c.IncluirObjetos, ini, "IncluirObjetos", "ORBELO_INCLUIR_OBJETOS");
  Sobrepor(c.PularTipos, ini, "PularTipos", "ORBELO_PULAR_TIPOS");
  // The trailing "/" lets file names be appended to URLBase directly.
  if (!c.URLBase.empty() && c.URLBase.back() != '/') c.URLBase += '/';
  return c;
}

namespace {

std::vector<std::string> Itens(const std::string& Texto) {
  std::vector<std::string> itens;
  std::string atual;
  // The appended comma flushes the last item. Blanks are removed everywhere, so "A B, ,C" gives
  // "AB" and "C".
  for (char c : Texto + ",") {
    if (c != ',') {
      if (c != ' ' && c != '\t') atual += c;
      continue;
    }
    if (!atual.empty()) itens.push_back(atual);
    atual.clear();
  }
  return itens;
}

}  // namespace

TUpgradeFilter FiltroCompatibilizacao(const ConfiguracaoAtualizador& Config) {
  TUpgradeFilter f;
  f.Exclude = Itens(Config.ExcluirObjetos);
  f.Include = Itens(Config.IncluirObjetos);
  for (const std::string& tipo : Itens(Config.PularTipos)) {
    // Only the exact lower-case words "grants" and "descriptions" are recognised; other entries
    // are ignored.
    if (tipo == "grants") f.SkipGrants = true;
    if (tipo == "descriptions") f.SkipDescriptions = true;
  }
  return f;
}

}  // namespace orbelo::run
