#pragma once
// The run log "VersaoURL_LOG.txt" beside the program: every run (check and post-update)
// appends its lines to it, after a header line with the run's date, time and kind, so a
// technician can read what each run did and why it stopped. When the file has grown past
// kTamanhoMaximoLog it is renamed to "VersaoURL_LOG.1.txt" (replacing the older one) at the
// run's first save. Registered secrets are masked in every line. While inactive every call
// does nothing and no file is created.
#include <cstdint>
#include <string>
#include <vector>

namespace orbelo::run {

inline constexpr const char* kArquivoLog = "VersaoURL_LOG.txt";
inline constexpr const char* kArquivoLogAnterior = "VersaoURL_LOG.1.txt";
inline constexpr std::int64_t kTamanhoMaximoLog = 1024 * 1024;

class LogAtualizacao {
 public:
  // Turns the log on: lines go to pasta + "VersaoURL_LOG.txt"; the run's first lines are
  // cabecalho (when not empty) and "Passo 1 - Aguarde...". Nothing is written before the first
  // save.
  void Ativar(const std::string& pasta, const std::string& cabecalho = "");
  bool Ativo() const { return ativo_; }

  // Texts (of four characters or more) that must never reach the file: replaced by "***".
  void Ocultar(const std::string& segredo);

  // Appends one line (no time stamp) when active.
  void Add(const std::string& linha);
  // Appends and saves.
  void AddSalvar(const std::string& linha);
  // Appends the lines not yet written to the file; a write failure is ignored (the lines are
  // tried again at the next save).
  void Salvar();

  // This run's lines.
  const std::vector<std::string>& Linhas() const { return linhas_; }
  const std::string& Arquivo() const { return arquivo_; }

 private:
  bool ativo_ = false;
  bool rodou_ = false;  // the size check of this run is done
  std::string arquivo_;
  std::string anterior_;
  std::vector<std::string> linhas_;
  std::vector<std::string> segredos_;
  std::size_t gravadas_ = 0;
};

}  // namespace orbelo::run
