#pragma once
// Whole-file text reading and writing in the updater's file format: Windows-1252 on
// disk, UTF-8 in memory; lines end in CR LF when written, CR LF or LF when read.
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelo::run {

// A file that could not be read or written; what() carries the path.
class ErroArquivo : public std::runtime_error {
 public:
  ErroArquivo(const std::string& mensagem, std::string caminho);
  const std::string& Caminho() const { return caminho_; }

 private:
  std::string caminho_;
};

// Lines of the file, converted to UTF-8; a final line without terminator counts,
// an empty final line after the last terminator does not. Throws ErroArquivo.
std::vector<std::string> LerLinhas(const std::string& caminho);

// Replaces the file with the lines, each followed by CR LF. Throws ErroArquivo.
void GravarLinhas(const std::string& caminho, const std::vector<std::string>& linhas);

}  // namespace orbelo::run
