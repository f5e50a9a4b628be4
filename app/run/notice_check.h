#pragma once
// The notice dialog's connection check: the engine's major version digit and whether
// other users are attached to the customer database.
#include <string>

#include "app/run/run_state.h"

namespace orbelo::run {

struct ResultadoConexoes {
  enum class Situacao {
    Liberado,            // attachments within the limit: the update may go on
    UsuariosConectados,  // "Existe algum usuário conectado ao sistema!"
    SemConexao,          // "Não foi possível conectar o banco de dados!"
  };
  Situacao situacao = Situacao::SemConexao;
  std::string versaoFirebird;  // first character of ENGINE_VERSION; empty when unknown
  long conexoes = 0;           // attachments counted, this check's own included
  long permitidas = 0;         // 3 for Firebird 3, otherwise 1
};

inline constexpr const char* kMsgUsuariosConectados = "Existe algum usuário conectado ao sistema!";
inline constexpr const char* kMsgSemConexao = "Não foi possível conectar o banco de dados!";

// Allowed attachments for an engine digit.
long ConexoesPermitidas(const std::string& versaoFirebird);

// Connects to BancoDados, reads the engine version and counts the attachments. Never
// throws; the error text of a failure is not kept (it may hold connection details).
// Sets estado.VersaoFirebird when the version was read.
ResultadoConexoes VerificarConexoes(EstadoAtualizacao& estado);

}  // namespace orbelo::run
