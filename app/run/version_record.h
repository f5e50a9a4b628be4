#pragma once
// The version the customer database has been made compatible with: tables Configuracoes
// (versao, DTUltimaAtualizacao) and atualizacoesvianet (id_versao, descricao). Each call
// opens its own short connection to BancoDados with the configured login, lc_ctype
// WIN1252, dialect 3, read committed / rec_version / nowait.
#include <string>
#include <vector>

#include "app/run/run_state.h"

namespace orbelo::run {

// Version text of a description's lines (header first): the 20 characters from the
// eighth character of the second line; empty when there is no second line.
std::string VersaoDaDescricao(const std::vector<std::string>& linhas);

// Records PastaAtualizacao + "AtualizacaoTemp.ini" in the database. Without that file it
// writes PastaCorrente + "Versao_erro.txt" and returns. A connection failure throws (the
// caller's error path); a failed statement is rolled back and reported through Avisar
// ("Erro ao atualizar Tabela Configurações!" / "Erro ao atualizar Atualizações via Net!"),
// and the other statement still runs. Values travel as parameters.
void GravarVersaoBanco(EstadoAtualizacao& estado, DataHora data);

// Configuracoes.versao of the first row; "" for an empty table, "erro" on any failure.
std::string LerVersaoBanco(const EstadoAtualizacao& estado);

}  // namespace orbelo::run
