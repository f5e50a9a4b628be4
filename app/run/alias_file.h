#pragma once
// The settings file "Alias.ini" shared with the client application (read only).
#include <string>
#include <vector>

#include "app/run/run_state.h"

namespace orbelo::run {

inline constexpr const char* kArquivoAlias = "Alias.ini";

struct Alias {
  std::string BancoDados;              // DB=, 100 characters, first occurrence wins
  std::string PastaAtualizacao;        // ATUALIZACAO=, 100 characters, last wins
  std::string Aplicacao;               // APLICACAO=, 50 characters, last wins
  std::vector<std::string> Pri_tsAux;  // VERSAO2= and VERSAO=, 100 characters, every one
};

// Parses the lines: a line starting with a blank or "*" is a comment; keys match at the
// line's start with exact letter case; the value is the given number of characters after
// the key, blanks around it removed. Does not append the folder separator.
Alias InterpretarAlias(const std::vector<std::string>& linhas);

// Reads and parses the file. Throws ErroArquivo when it cannot be read.
Alias LerAlias(const std::string& arquivo);

// A5: reads PastaPrograma + "Alias.ini" into the state, appending "\" to a non-empty
// PastaAtualizacao that ends in neither "\" nor "/". Throws ErroArquivo when it cannot be read.
void CarregarAlias(EstadoAtualizacao& estado);

// C1/C2: "Vazio" when Pri_tsAux is empty, then PastaServidor from its first entry.
void PrepararListaServidor(EstadoAtualizacao& estado);

// Folder part of a path: up to, and without, its last "\" or "/"; empty when none.
std::string PastaDe(const std::string& caminho);
// Name part: after the last "\" or "/"; the whole text when none.
std::string NomeDe(const std::string& caminho);
// Blanks (spaces, tabs) removed from both ends.
std::string Aparar(const std::string& texto);

}  // namespace orbelo::run
