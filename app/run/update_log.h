#pragma once
// The diagnostic log "VersaoURL_LOG.txt": an in-memory list of lines written whole to the
// file at each save. It exists only in test mode (first argument "TESTE"); while inactive
// every call does nothing and no file is created.
#include <string>
#include <vector>

namespace orbelo::run {

inline constexpr const char* kArquivoLog = "VersaoURL_LOG.txt";

class LogAtualizacao {
 public:
  // Turns the log on: the file goes into pasta (the process's current directory) and
  // the first line is "Passo 1 - Aguarde...". Nothing is written before the first save.
  void Ativar(const std::string& pasta);
  bool Ativo() const { return ativo_; }

  // Appends one line (no time stamp) when active.
  void Add(const std::string& linha);
  // Appends and saves.
  void AddSalvar(const std::string& linha);
  // Rewrites the file with every line so far; a write failure is ignored.
  void Salvar() const;

  const std::vector<std::string>& Linhas() const { return linhas_; }
  const std::string& Arquivo() const { return arquivo_; }

 private:
  bool ativo_ = false;
  std::string arquivo_;
  std::vector<std::string> linhas_;
};

}  // namespace orbelo::run
