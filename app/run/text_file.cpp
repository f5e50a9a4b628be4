/*
 * Converts whole files between Windows-1252 bytes on disk and UTF-8 lines in memory. Reading
 * splits on LF and drops a CR just before it; writing ends every line in CR LF. Both directions
 * report failure with ErroArquivo.
 */
#include "app/run/text_file.h"

#include <fstream>
#include <iterator>

#include "app/platform/file_ops.h"
#include "app/run/cp1252.h"

namespace orbelo::run {

ErroArquivo::ErroArquivo(const std::string& mensagem, std::string caminho)
    : std::runtime_error(mensagem + ": " + caminho), caminho_(std::move(caminho)) {}

std::vector<std::string> LerLinhas(const std::string& caminho) {
  std::ifstream entrada(platform::NativePath(caminho), std::ios::binary);
  if (!entrada) throw ErroArquivo("Não foi possível ler o arquivo", caminho);
  std::string bruto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  if (entrada.bad()) throw ErroArquivo("Não foi possível ler o arquivo", caminho);
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < bruto.size()) {
    size_t fim = bruto.find('\n', inicio);
    // Example: "a\r\nb" gives "a" and "b", while "a\n" gives only "a", since the loop stops once
    // inicio reaches the end.
    size_t proximo = fim == std::string::npos ? bruto.size() : fim + 1;
    if (fim == std::string::npos) fim = bruto.size();
    size_t corte = fim;
    // Only a CR right before the line's end is cut; a CR elsewhere in the line is kept.
    if (corte > inicio && bruto[corte - 1] == '\r') --corte;
    linhas.push_back(Cp1252ParaUtf8(std::string_view(bruto).substr(inicio, corte - inicio)));
    inicio = proximo;
  }
  return linhas;
}

void GravarLinhas(const std::string& caminho, const std::vector<std::string>& linhas) {
  std::string bruto;
  for (const auto& linha : linhas) {
    bruto += Utf8ParaCp1252(linha);
    bruto += "\r\n";
  }
  std::ofstream saida(platform::NativePath(caminho), std::ios::binary | std::ios::trunc);
  if (!saida) throw ErroArquivo("Não foi possível gravar o arquivo", caminho);
  saida.write(bruto.data(), static_cast<std::streamsize>(bruto.size()));
  saida.close();
  // Checked after close, so a write that fails only while flushing still throws.
  if (!saida) throw ErroArquivo("Não foi possível gravar o arquivo", caminho);
}

}  // namespace orbelo::run
