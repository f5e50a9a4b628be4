#include "app/run/download_check.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/platform/minisign_verify.h"
#include "app/run/alias_file.h"
#include "app/run/file_access.h"
#include "app/run/state_files.h"

namespace orbelo::run {

namespace {

constexpr const char* kCampoArquivo = "arquivo:";
constexpr const char* kCampoVersao = "versao:";

// Last part of a URL's path: the name the file has on the server.
std::string NomeNaUrl(const std::string& url) {
  std::string caminho = url.substr(0, url.find_first_of("?#"));
  const auto barra = caminho.rfind('/');
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// URLs may carry a login ("http://user:pass@host/"); the log never shows it.
std::string SemCredenciais(const std::string& url) {
  const std::string login = LoginDaUrl(url);
  if (login.empty()) return url;
  const auto inicio = url.find("://") + 3;
  return url.substr(0, inicio) + "***" + url.substr(inicio + login.size());
}

void ApagarLocal(const std::string& caminhoNativo) {
  std::error_code erro;
  std::filesystem::remove(caminhoNativo, erro);
}

}  // namespace

std::string LoginDaUrl(const std::string& url) {
  const auto esquema = url.find("://");
  if (esquema == std::string::npos) return {};
  const auto inicio = esquema + 3;
  const auto fimHost = url.find_first_of("/?#", inicio);
  const auto arroba = url.rfind('@', fimHost == std::string::npos ? url.size() : fimHost);
  if (arroba == std::string::npos || arroba < inicio) return {};
  return url.substr(inicio, arroba - inicio);
}

platform::HttpOptions LimitesDownload(const ConfiguracaoAtualizador& config, TipoArquivo tipo) {
  platform::HttpOptions opcoes;
  opcoes.lowSpeedTimeSec = config.TempoParadoSeg;
  opcoes.totalTimeoutMs = static_cast<long>(config.TempoDownloadSeg) * 1000L;
  opcoes.attempts = config.Tentativas;
  opcoes.proxy = config.Proxy;
  opcoes.maxBytesPerSec = static_cast<std::int64_t>(config.LimiteKBps) * 1024;
  constexpr std::int64_t kMega = 1024 * 1024;
  switch (tipo) {
    case TipoArquivo::Descricao:
      opcoes.maxBytes = kTamanhoMaximoDescricao;
      opcoes.totalTimeoutMs = std::min(opcoes.totalTimeoutMs, kTempoMaximoTextoMs);
      break;
    case TipoArquivo::Programa:
      opcoes.maxBytes = config.LimiteProgramaMB * kMega;
      break;
    case TipoArquivo::Banco:
      opcoes.maxBytes = config.LimiteBancoMB * kMega;
      break;
  }
  return opcoes;
}

platform::HttpOptions LimitesAssinatura(const ConfiguracaoAtualizador& config) {
  platform::HttpOptions opcoes = LimitesDownload(config, TipoArquivo::Descricao);
  opcoes.maxBytes = static_cast<std::int64_t>(platform::kMaxSignatureBytes);
  return opcoes;
}

std::string ComentarioConfiavel(const std::string& nome, const std::string& versao) {
  return kCampoArquivo + nome + "\t" + kCampoVersao + versao;
}

bool ComentarioConfere(const std::string& comentario, const std::string& nome,
                       const std::string& versao) {
  int arquivos = 0;
  int versoes = 0;
  bool confere = true;
  std::istringstream campos(comentario);
  std::string campo;
  while (std::getline(campos, campo, '\t')) {
    if (campo.rfind(kCampoArquivo, 0) == 0) {
      ++arquivos;
      confere = confere && campo.substr(std::char_traits<char>::length(kCampoArquivo)) == nome;
    } else if (campo.rfind(kCampoVersao, 0) == 0) {
      ++versoes;
      confere = confere && campo.substr(std::char_traits<char>::length(kCampoVersao)) == versao;
    }
  }
  return confere && arquivos == 1 && versoes == 1;
}

std::string StatusFalhaDownload(const platform::DownloadResult& resultado,
                                const std::string& nome) {
  using platform::DownloadFailure;
  switch (resultado.failure) {
    case DownloadFailure::Status:
      if (resultado.status == 404) return "Arquivo não encontrado no servidor: " + nome;
      return "Servidor de atualização respondeu " + std::to_string(resultado.status) + ": " + nome;
    case DownloadFailure::TooLarge:
      return "Arquivo grande demais: " + nome;
    case DownloadFailure::TimeLimit:
      return "Tempo de download esgotado: " + nome;
    case DownloadFailure::Stalled:
      return "Download interrompido: " + nome;
    case DownloadFailure::Write:
      return "Não foi possível gravar: " + nome;
    case DownloadFailure::Cancelled:
      return "Download cancelado: " + nome;
    case DownloadFailure::None:
    case DownloadFailure::Connection:
    case DownloadFailure::Other:
      break;
  }
  return "Servidor de atualização inacessível";
}

bool BaixarConferido(EstadoAtualizacao& estado, const std::string& url, const std::string& arquivo,
                     const std::string& backup, TipoArquivo tipo) {
  const std::string nomeServidor = NomeNaUrl(url);
  // The description and the reference database are shown by their server names: their local
  // names (a temporary or dated file) mean nothing to the user or the vendor.
  const std::string nome = tipo == TipoArquivo::Programa ? NomeDe(arquivo) : nomeServidor;
  const std::string urlLog = SemCredenciais(url);
  std::string status;
  std::string motivo;
  std::string temporario;

  std::vector<std::string> chaves;
  for (const std::string* c : {&estado.Config.ChavePublica, &estado.Config.ChavePublica2}) {
    if (!c->empty()) chaves.push_back(*c);
  }
  if (chaves.empty()) {
    // Nothing is fetched: an unverifiable file must not even land in the update folder.
    status = "Chave pública não configurada";
    motivo = "chave pública não configurada";
  } else {
    const platform::DownloadResult baixado = platform::DownloadToTemp(
        url, arquivos::Nativo(arquivo), estado.Progresso, LimitesDownload(estado.Config, tipo));
    if (!baixado.ok) {
      status = StatusFalhaDownload(baixado, nome);
      motivo = "falha no download: " + baixado.error;
    } else {
      temporario = baixado.tempFile;
      std::string assinatura;
      const platform::DownloadResult baixouAssinatura =
          platform::DownloadText(url + ".minisig", assinatura, LimitesAssinatura(estado.Config));
      const std::string versao =
          tipo == TipoArquivo::Descricao ? LerVersaoIni(temporario, "") : estado.lbVersaoBaixada;
      if (!baixouAssinatura.ok) {
        const bool semAssinatura = baixouAssinatura.failure == platform::DownloadFailure::Status ||
                                   baixouAssinatura.failure == platform::DownloadFailure::TooLarge;
        status = semAssinatura ? "Assinatura inválida: " + nome
                               : StatusFalhaDownload(baixouAssinatura, nome);
        motivo = "assinatura não obtida: " + baixouAssinatura.error;
      } else if (versao.empty()) {
        status = "Assinatura inválida: " + nome;
        motivo = "versão não informada";
      } else {
        // The key whose id the signature names; a signature of any other key is refused.
        platform::SignatureCheck conferencia;
        for (const std::string& chave : chaves) {
          conferencia = platform::VerifyMinisign(temporario, assinatura, chave);
          if (conferencia.ok || conferencia.reason != "signature made with another key") break;
        }
        if (!conferencia.ok) {
          status = "Assinatura inválida: " + nome;
          motivo = "assinatura não confere: " + conferencia.reason;
        } else if (!ComentarioConfere(conferencia.trustedComment, nomeServidor, versao)) {
          status = "Assinatura inválida: " + nome;
          motivo = "assinatura de outro arquivo ou versão: \"" + conferencia.trustedComment +
                   "\", esperado " + nomeServidor + " versão " + versao;
        } else {
          std::error_code erro;
          std::filesystem::rename(temporario, arquivos::Nativo(arquivo), erro);
          if (!erro) {
            if (baixado.attempts > 1) {
              estado.Log.AddSalvar(
                  "Baixou " + nome + " em " + std::to_string(baixado.attempts) + " tentativas" +
                  (baixado.resumedFrom > 0
                       ? ", retomado do byte " + std::to_string(baixado.resumedFrom)
                       : std::string()));
            }
            return true;
          }
          status = "Não foi possível gravar: " + nome;
          motivo = "não renomeou " + temporario + ": " + erro.message();
        }
      }
    }
  }

  if (!temporario.empty()) ApagarLocal(temporario);
  const bool restaurou = !backup.empty() && !arquivos::Existe(arquivo) &&
                         arquivos::Existe(backup) && arquivos::Renomear(backup, arquivo);
  estado.Status(status);
  estado.Log.AddSalvar(status + " - " + urlLog + " para " + arquivo + " (" + motivo + ")" +
                       (restaurou ? ", backup restaurado" : ""));
  return false;
}

int RemoverTemporarios(const std::string& pasta, std::chrono::seconds idadeMinima) {
  if (pasta.empty()) return 0;
  std::string base = pasta;
  if (base.back() != '/' && base.back() != '\\') base += '/';
  const auto agora = std::chrono::system_clock::now();
  int removidos = 0;
  for (const std::string& nome : arquivos::Listar(base)) {
    if (nome.find(platform::kTempMarker) == std::string::npos) continue;
    const std::string caminho = base + nome;
    if (idadeMinima.count() > 0) {
      const auto data = arquivos::Data(caminho);
      if (!data || agora - *data < idadeMinima) continue;
    }
    if (arquivos::Apagar(caminho)) ++removidos;
  }
  return removidos;
}

}  // namespace orbelo::run
