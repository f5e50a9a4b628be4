#include "app/run/update_log.h"

#include "app/run/text_file.h"

namespace orbelo::run {

void LogAtualizacao::Ativar(const std::string& pasta) {
  ativo_ = true;
  arquivo_ = pasta;
  if (!arquivo_.empty() && arquivo_.back() != '/' && arquivo_.back() != '\\') arquivo_ += '/';
  arquivo_ += kArquivoLog;
  linhas_ = {"Passo 1 - Aguarde..."};
}

void LogAtualizacao::Add(const std::string& linha) {
  if (ativo_) linhas_.push_back(linha);
}

void LogAtualizacao::AddSalvar(const std::string& linha) {
  Add(linha);
  Salvar();
}

void LogAtualizacao::Salvar() const {
  if (!ativo_) return;
  try {
    GravarLinhas(arquivo_, linhas_);
  } catch (const ErroArquivo&) {
    // A log that cannot be written must not disturb the run.
  }
}

}  // namespace orbelo::run
