/*
 * Opens one connection to the customer database, reads the engine's major version digit, then
 * counts every attachment and compares the count with the number that engine allows. Any exception
 * along the way turns the result into SemConexao.
 */
#include "app/run/notice_check.h"

#include "app/run/cp1252.h"
#include "app/run/db_connection.h"

namespace orbelo::run {

long ConexoesPermitidas(const std::string& versaoFirebird) {
  // Only "3" allows 3; any other digit, or an empty text, allows 1.
  return versaoFirebird == "3" ? 3 : 1;
}

ResultadoConexoes VerificarConexoes(EstadoAtualizacao& estado) {
  ResultadoConexoes r;
  ConexaoVersao c;
  try {
    ConfigurarConexao(c, estado);
    c.banco.open();
    c.transacao.start();
    c.consulta.setSQL(
        "SELECT rdb$get_context('SYSTEM', 'ENGINE_VERSION') AS VERSAO_FIREBIRD FROM "
        "rdb$database;");
    c.consulta.open();
    std::string versao = c.consulta.eof() ? std::string() : c.consulta.field(0).asString();
    r.versaoFirebird = versao.substr(0, 1);
    estado.VersaoFirebird = r.versaoFirebird;
    r.permitidas = ConexoesPermitidas(r.versaoFirebird);
    c.consulta.close();
    c.consulta.setSQL("select Count(mon$attachment_id) from mon$attachments");
    c.consulta.open();
    r.conexoes = c.consulta.eof() ? 0 : static_cast<long>(c.consulta.field(0).asInt64());
    c.consulta.close();
    // The count includes this check's own attachment. On Firebird 3, 3 attachments give Liberado
    // and 4 give UsuariosConectados.
    r.situacao = r.conexoes > r.permitidas ? ResultadoConexoes::Situacao::UsuariosConectados
                                           : ResultadoConexoes::Situacao::Liberado;
    if (c.transacao.active()) c.transacao.commit();
  } catch (const std::exception&) {
    r.situacao = ResultadoConexoes::Situacao::SemConexao;
  }
  // Runs on both paths, so the query and the connection are closed after a failure too. Fields set
  // before the failure, such as versaoFirebird, are kept.
  c.consulta.close();
  c.banco.close();
  return r;
}

}  // namespace orbelo::run
