#include "app/run/download_check.h"

#include "app/platform/minisign_verify.h"
#include "app/run/alias_file.h"
#include "app/run/file_access.h"

namespace orbelo::run {

bool ConferirDownload(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                      const std::string& backup) {
  if (!arquivos::Existe(arquivo)) return false;
  const std::string assinatura = arquivo + ".minisig";
  arquivos::Apagar(assinatura);
  std::string motivo;
  if (estado.Config.ChavePublica.empty()) {
    motivo = "chave pública não configurada";
  } else if (!estado.BaixarArquivo(url + ".minisig", assinatura)) {
    motivo = "assinatura não encontrada";
  } else {
    auto conferencia = platform::VerifyMinisignFile(
        arquivos::Nativo(arquivo), arquivos::Nativo(assinatura), estado.Config.ChavePublica);
    if (!conferencia.ok) motivo = "assinatura não confere";
  }
  arquivos::Apagar(assinatura);
  if (motivo.empty()) return true;

  // An unverified executable or table file must never stay where it would be run or used.
  arquivos::Apagar(arquivo);
  bool restaurou =
      !backup.empty() && arquivos::Existe(backup) && arquivos::Renomear(backup, arquivo);
  const std::string nome = NomeDe(arquivo);
  estado.Status("Assinatura inválida: " + nome);
  estado.Log.AddSalvar("Assinatura inválida: " + arquivo + " (" + motivo + ")" +
                       (restaurou ? ", backup restaurado" : ", arquivo apagado"));
  return false;
}

bool BaixarConferido(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                     const std::string& backup) {
  if (!estado.BaixarArquivo(url, arquivo)) {
    if (!backup.empty() && !arquivos::Existe(arquivo) && arquivos::Existe(backup)) {
      arquivos::Renomear(backup, arquivo);
    }
    return false;
  }
  return ConferirDownload(estado, url, arquivo, backup);
}

}  // namespace orbelo::run
