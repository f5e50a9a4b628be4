/*
 * Walks the Pri_tsAux list and copies each server file into the program folder when the station
 * copy is missing or differs from it by whole-second modification time or by size, moving the
 * previous copy to an "X" name first. For the Orbelo.exe entry a second stage fetches the
 * executable and the table file from the update server, but only once the customer database
 * carries the downloaded version. The Medida filled in the first stage carries the sizes into the
 * second, and a false return from the second stage ends the whole pass.
 */
#include "app/run/station_sync.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/run/alias_file.h"
#include "app/run/download_check.h"
#include "app/run/file_access.h"
#include "app/run/state_files.h"
#include "app/run/version_record.h"

namespace orbelo::run {

namespace {

// File times compare by whole seconds: copies across shares may lose the fraction.
bool DatasDiferentes(DataHora a, DataHora b) {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Example: 10:00:00.9 and 10:00:00.1 both floor to 10:00:00 and count as equal, while 10:00:00.9
  // and 10:00:01.0 differ.
  return floor<seconds>(a) != floor<seconds>(b);
}

std::string Maiusculas(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::int64_t Tamanho(const std::string& arquivo) {
  auto t = arquivos::Tamanho(arquivo);
  // Throwing instead of returning a size ends the whole pass, so a file that cannot be measured
  // never compares as size zero.
  if (!t) throw std::runtime_error("Não foi possível medir o arquivo: " + arquivo);
  return *t;
}

// A failed download or a rejected file puts the "X" backup back so that the station keeps
// a working copy; only a verified file gets the version's date.
void BaixarParaEstacao(EstadoAtualizacao& estado, const std::string& url,
                       const std::string& arquivo, const std::string& backup, DataHora data) {
  if (BaixarConferido(estado, url, arquivo, backup)) arquivos::DefinirData(arquivo, data);
}

// Program files copied or fetched into the program folder must keep the permission to start:
// the client application and every ".exe".
bool Programa(const EstadoAtualizacao& estado, const std::string& nome) {
  const std::string n = Maiusculas(nome);
  // The ".exe" test needs at least one character before the extension. Both names are trimmed and
  // upper-cased, so the match ignores case.
  return (n.size() > 4 && n.ends_with(".EXE")) || n == Maiusculas(Aparar(NomeDe(estado.Aplicacao)));
}

void Copiar(const EstadoAtualizacao& estado, const std::string& de, const std::string& para,
            const std::string& nome) {
  if (arquivos::Copiar(de, para) && Programa(estado, nome)) {
    platform::MakeExecutable(arquivos::Nativo(para));
  }
}

// Sizes taken in the first stage. When medido is false there is nothing to compare: the file was
// new to the station, or it was just replaced.
struct Medida {
  bool medido = false;
  std::int64_t novo = 0;
  std::int64_t antigo = 0;
};

// S1 to S7. False when the whole pass must end.
bool SegundoEstagio(EstadoAtualizacao& estado, const std::string& entrada,
                    const std::string& servidor, const std::string& copia,
                    const std::string& backup, const Medida& medida) {
  auto& log = estado.Log;
  const std::string& fmt = estado.Config.FormatoData;
  log.Add("Entrou para baixar o Orbelo.exe.");
  log.Add("ArqNOVO: " + entrada + " ArqANTIGO: " + copia);
  estado.PastaPrograma = Aparar(estado.PastaPrograma);

  // The new date comes from the server file's time. When that fails it comes from the downloaded
  // version text, and when that also fails, from a version description fetched again from the
  // update server.
  std::optional<DataHora> novaData = arquivos::Data(servidor);
  if (!novaData) novaData = VersaoParaData(estado.lbVersaoBaixada, fmt);
  if (!novaData) {
    const std::string local = estado.PastaPrograma + kAtualizacaoT;
    // The stale local copy is removed first, so the existence check below only sees a file that
    // this download kept.
    arquivos::Apagar(local);
    const std::string url = estado.Config.URLBase + kAtualizacaoIni;
    // An unverified description never takes its name and counts as not downloaded.
    if (BaixarConferido(estado, url, local, "", TipoArquivo::Descricao)) {
      estado.Status("Verificando atualização!");
    }
    if (!arquivos::Existe(local)) {
      log.AddSalvar(
          "Não conseguiu baixar Atualizacao.ini nesta estação. Não vai tentar atualizar.");
      return false;
    }
    estado.lbVersaoBaixada = LerVersaoIni(local, "");
    novaData = VersaoParaData(estado.lbVersaoBaixada, fmt);
    if (!novaData) {
      throw std::runtime_error("Versão sem data: " + estado.lbVersaoBaixada);
    }
  }

  const std::string versaoBanco = LerVersaoBanco(estado);
  // The stage goes on only when the database's version equals the downloaded one; otherwise the
  // station's executable is left as it is.
  if (versaoBanco != estado.lbVersaoBaixada) {
    log.AddSalvar("Banco de dados não foi atualizado com a versão Baixada. Versão do Banco: " +
                  versaoBanco);
    return false;
  }

  std::optional<DataHora> antigaData = arquivos::Data(copia);
  // When there is no station copy to date, a day before the new date makes DatasDiferentes report
  // a difference.
  if (!antigaData) antigaData = *novaData - std::chrono::hours(24);
  const std::string datas = "DtArqNOVO: " + FormatarData(*novaData, fmt) +
                            " DtArqANTIGO: " + FormatarData(*antigaData, fmt);
  log.Add(datas);

  if (DatasDiferentes(*novaData, *antigaData) || (medida.medido && medida.novo != medida.antigo)) {
    arquivos::Apagar(backup);
    arquivos::Renomear(copia, backup);
    // If the rename left the copy in place, the download is skipped.
    if (arquivos::Existe(copia)) {
      log.Add("Nao conseguiu renomear o Arquivo antigo. Não adianta baixar.");
    } else {
      log.Add("Conseguiu renomear o Arquivo antigo. Vai baixar da web.");
      log.AddSalvar("Vai baixar Orbelo.exe");
      estado.Status("Baixando Orbelo.exe... ");
      BaixarParaEstacao(estado, estado.Config.URLBase + "Orbelo.txt", copia, backup, *novaData);
      // Set here because the downloaded file does not pass through Copiar.
      if (arquivos::Existe(copia)) platform::MakeExecutable(arquivos::Nativo(copia));

      const std::string tabelas = estado.PastaPrograma + "Tabelas.tbl";
      const std::string tabelasX = estado.PastaPrograma + "X" + "Tabelas.tbl";
      log.AddSalvar("Vai baixar Tabelas.tbl: " + tabelas);
      arquivos::Apagar(tabelasX);
      // The table file gets the same rename-then-download steps, so a failed fetch can fall back
      // to its "X" copy.
      arquivos::Renomear(tabelas, tabelasX);
      BaixarParaEstacao(estado, estado.Config.URLBase + "Tabelas.tbl", tabelas, tabelasX,
                        *novaData);
    }
  } else {
    log.Add("Nem data nem tamanho diferentes. " + datas);
  }
  // Writes the lines added with Add, which does not write by itself.
  log.Salvar();
  return true;
}

}  // namespace

void CopiarArquivos(EstadoAtualizacao& estado) {
  auto& log = estado.Log;
  log.AddSalvar("CopiarArquivos -> Pri_tsAux.Count: " + std::to_string(estado.Pri_tsAux.size()));

  for (size_t i = 0; i < estado.Pri_tsAux.size(); ++i) {
    estado.Mensagens();
    const std::string entrada = estado.Pri_tsAux[i];
    const std::string servidor = Aparar(entrada);
    const std::string nome = Aparar(NomeDe(servidor));
    // Trimmed on every entry because PastaPrograma is only trimmed for good inside the second
    // stage.
    const std::string copia = Aparar(estado.PastaPrograma) + nome;
    const std::string backup = Aparar(estado.PastaPrograma) + "X" + nome;
    Medida medida;

    if (!arquivos::Existe(servidor)) {
      estado.Status(nome + " não encontrado!");
      estado.Pausa(2000);
      log.AddSalvar("não encontrou: " + entrada);
    } else if (!arquivos::Existe(copia)) {
      log.AddSalvar("Arquivo nao existe na estacao, copiando");
      Copiar(estado, servidor, copia, nome);
      estado.Status("Atualizando esta estação...");
    } else {
      auto novaData = arquivos::Data(servidor);
      auto antigaData = arquivos::Data(copia);
      medida.novo = Tamanho(servidor);
      medida.antigo = Tamanho(copia);
      medida.medido = true;
      log.AddSalvar("Testa data e tamanho do executavel local: " + estado.PastaPrograma + nome);
      // A time that cannot be read on either side counts as a difference, so the copy is
      // refreshed.
      bool datasDiferem = !novaData || !antigaData || DatasDiferentes(*novaData, *antigaData);
      if (datasDiferem || medida.novo != medida.antigo) {
        log.Add("Arquivo da estacao diferente do servidor:");
        log.AddSalvar("  Renomeando " + copia);
        arquivos::Apagar(backup);
        arquivos::Renomear(copia, backup);
        Copiar(estado, servidor, copia, nome);
        estado.Status("Atualizando esta estação...");
        // The station copy is now the server's: the sizes measured before the copy no longer
        // say anything, and taking them would move this fresh copy over the "X" backup (losing
        // the previous client) and fetch the same files from the web again.
        medida.medido = false;
      } else {
        log.Add("Arquivo da estacao NAO esta diferente do servidor, nao vai copiar");
        log.AddSalvar("  ArqAnt: " + estado.PastaPrograma + nome + " = ArqNov: " + entrada);
      }
    }

    // The upper-cased comparison lets any spelling of Orbelo.exe reach the second stage. A false
    // return leaves the later entries unprocessed.
    if (Maiusculas(nome) == "ORBELO.EXE" &&
        !SegundoEstagio(estado, entrada, servidor, copia, backup, medida)) {
      return;
    }
  }
}

}  // namespace orbelo::run
