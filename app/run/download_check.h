#pragma once
// Every download from the update server (the version description, the executables, the
// table file and the reference database) is bounded in size and time and verified before it
// takes its name. The signature lives beside each file on the update server as its URL +
// ".minisig"; its trusted comment names the file and the version it was published for
// ("arquivo:Orbelo.txt<TAB>versao:10.12.2026 08:30", written by scripts/publicar), so a
// genuine file served under another name, or one from an older release, is refused.
#include <chrono>
#include <cstdint>
#include <string>

#include "app/platform/http_download.h"
#include "app/run/run_state.h"
#include "app/run/state_files.h"

namespace orbelo::run {

// Kinds of downloaded file, each with its own bounds.
enum class TipoArquivo {
  Descricao,  // "Atualizacao.ini": small fixed cap
  Programa,   // executables and the table file: LimiteProgramaMB
  Banco,      // empty reference databases: LimiteBancoMB
};

// Overall time limit of the small texts (descriptions, signatures), whatever the setting.
inline constexpr long kTempoMaximoTextoMs = 60000;

// The bounds of one kind of download from the settings.
platform::HttpOptions LimitesDownload(const ConfiguracaoAtualizador& config, TipoArquivo tipo);
// The bounds of a ".minisig" download.
platform::HttpOptions LimitesAssinatura(const ConfiguracaoAtualizador& config);

// The trusted comment that binds a signature to the file name on the server and the version.
std::string ComentarioConfiavel(const std::string& nome, const std::string& versao);
// True when comentario holds exactly one "arquivo:" field equal to nome and exactly one
// "versao:" field equal to versao (fields separated by tabs; other fields are ignored).
bool ComentarioConfere(const std::string& comentario, const std::string& nome,
                       const std::string& versao);

// Downloads url into a temporary file beside arquivo (bounded by tipo), fetches url +
// ".minisig" into memory (small cap), verifies the temporary file with the configured key,
// checks the trusted comment against the URL's file name and the version, and only then
// renames it over arquivo. The version is estado.lbVersaoBaixada, except for a description,
// whose own Atualiza/Versao value (which must not be empty) is the version it must name.
// On any failure the temporary file is removed and arquivo is left as it was; when arquivo is
// then missing and backup (when given) exists, the backup is renamed back. The status line
// names the cause in Portuguese ("Servidor de atualização inacessível", "Chave pública não
// configurada", "Assinatura inválida: Orbelo.exe", ...) and the log records the URL and the
// reason. The progress hook of estado follows the file (not its signature). True when the
// verified file is in place.
bool BaixarConferido(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                     const std::string& backup, TipoArquivo tipo = TipoArquivo::Programa);

// The login part ("user:password") of a URL, empty when it has none: the log masks it.
std::string LoginDaUrl(const std::string& url);

// Status line for a failed transfer of the file shown as nome.
std::string StatusFalhaDownload(const platform::DownloadResult& resultado, const std::string& nome);

// Removes the temporary download files ("*.baixando*") that a killed run left in pasta. When
// idadeMinima is not zero, only those not written for that long are removed: in a shared
// folder another station's download may be under way. Returns how many were removed.
int RemoverTemporarios(const std::string& pasta, std::chrono::seconds idadeMinima);

}  // namespace orbelo::run
