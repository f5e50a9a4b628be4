#include "app/run/alias_file.h"

#include "app/run/text_file.h"

namespace orbelo::run {

namespace {

// Value of key at the line's start (exact case): at most comprimento characters, trimmed.
bool ValorChave(const std::string& linha, const char* chave, size_t comprimento,
                std::string& valor) {
  std::string_view k(chave);
  if (linha.compare(0, k.size(), k) != 0) return false;
  valor = Aparar(linha.substr(k.size(), comprimento));
  return true;
}

}  // namespace

std::string Aparar(const std::string& texto) {
  size_t a = texto.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = texto.find_last_not_of(" \t");
  return texto.substr(a, b - a + 1);
}

std::string PastaDe(const std::string& caminho) {
  size_t p = caminho.find_last_of("\\/");
  return p == std::string::npos ? std::string() : caminho.substr(0, p);
}

std::string NomeDe(const std::string& caminho) {
  size_t p = caminho.find_last_of("\\/");
  return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

Alias InterpretarAlias(const std::vector<std::string>& linhas) {
  Alias a;
  bool temBanco = false;
  for (const auto& linha : linhas) {
    if (!linha.empty() && (linha[0] == ' ' || linha[0] == '*')) continue;
    std::string valor;
    if (!temBanco && ValorChave(linha, "DB=", 100, valor)) {
      a.BancoDados = valor;
      temBanco = true;
    }
    if (ValorChave(linha, "ATUALIZACAO=", 100, valor)) a.PastaAtualizacao = valor;
    if (ValorChave(linha, "APLICACAO=", 50, valor)) a.Aplicacao = valor;
    if (ValorChave(linha, "VERSAO2=", 100, valor)) a.Pri_tsAux.push_back(valor);
    if (ValorChave(linha, "VERSAO=", 100, valor)) a.Pri_tsAux.push_back(valor);
  }
  return a;
}

Alias LerAlias(const std::string& arquivo) {
  return InterpretarAlias(LerLinhas(arquivo));
}

void CarregarAlias(EstadoAtualizacao& estado) {
  Alias a = LerAlias(estado.PastaPrograma + kArquivoAlias);
  estado.BancoDados = a.BancoDados;
  estado.PastaAtualizacao = a.PastaAtualizacao;
  estado.Aplicacao = a.Aplicacao;
  estado.Pri_tsAux = a.Pri_tsAux;
  if (!estado.PastaAtualizacao.empty() && estado.PastaAtualizacao.back() != '\\' &&
      estado.PastaAtualizacao.back() != '/') {
    estado.PastaAtualizacao += '\\';
  }
}

void PrepararListaServidor(EstadoAtualizacao& estado) {
  if (estado.Pri_tsAux.empty()) estado.Pri_tsAux.push_back("Vazio");
  estado.PastaServidor = PastaDe(estado.Pri_tsAux.front());
}

}  // namespace orbelo::run
