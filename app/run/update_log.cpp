/*
 * Keeps log lines in memory and, on Salvar, appends the ones not yet written to the log file in
 * Windows-1252 with CR LF endings. Add and Salvar do nothing while the log is inactive. Ativar
 * activates it and starts a new set of lines. On the first save after Ativar, a log over
 * kTamanhoMaximoLog is renamed to the previous-log name.
 */
#include "app/run/update_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/platform/file_ops.h"
#include "app/run/cp1252.h"

namespace orbelo::run {

void LogAtualizacao::Ativar(const std::string& pasta, const std::string& cabecalho) {
  ativo_ = true;
  rodou_ = false;
  std::string base = pasta;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  arquivo_ = base + kArquivoLog;
  anterior_ = base + kArquivoLogAnterior;
  linhas_.clear();
  gravadas_ = 0;
  if (!cabecalho.empty()) linhas_.push_back(cabecalho);
  linhas_.push_back("Passo 1 - Aguarde...");
}

void LogAtualizacao::Ocultar(const std::string& segredo) {
  // Secrets shorter than four characters are ignored and stay visible.
  if (segredo.size() >= 4) segredos_.push_back(segredo);
}

void LogAtualizacao::Add(const std::string& linha) {
  if (!ativo_) return;
  std::string limpa = linha;
  for (const std::string& segredo : segredos_) {
    // The search resumes three characters past the replacement's start, just after the "***", so a
    // mask is never searched again.
    for (auto p = limpa.find(segredo); p != std::string::npos; p = limpa.find(segredo, p + 3))
      limpa.replace(p, segredo.size(), "***");
  }
  linhas_.push_back(limpa);
}

void LogAtualizacao::AddSalvar(const std::string& linha) {
  Add(linha);
  Salvar();
}

void LogAtualizacao::Salvar() {
  if (!ativo_ || gravadas_ >= linhas_.size()) return;
  const std::string arquivo = platform::NativePath(arquivo_);
  if (!rodou_) {
    rodou_ = true;
    const auto tamanho = platform::FileSize(arquivo);
    if (tamanho && *tamanho > kTamanhoMaximoLog) {
      std::error_code erro;
      std::filesystem::rename(arquivo, platform::NativePath(anterior_), erro);
    }
  }
  std::string bruto;
  for (std::size_t i = gravadas_; i < linhas_.size(); ++i) {
    bruto += Utf8ParaCp1252(linhas_[i]);
    bruto += "\r\n";
  }
  // A log that cannot be written must not disturb the run.
  std::ofstream saida(arquivo, std::ios::binary | std::ios::app);
  if (!saida) return;
  saida.write(bruto.data(), static_cast<std::streamsize>(bruto.size()));
  saida.close();
  // gravadas_ moves on only after a successful close, so the lines of a failed write are tried
  // again at the next Salvar.
  if (saida) gravadas_ = linhas_.size();
}

}  // namespace orbelo::run
