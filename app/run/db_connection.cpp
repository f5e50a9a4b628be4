#include "app/run/db_connection.h"

#include "app/run/cp1252.h"

namespace orbelo::run {

void ConfigurarConexao(ConexaoVersao& c, const EstadoAtualizacao& estado) {
  c.banco.setLoginPrompt(false);
  c.banco.setSqlDialect(3);
  c.banco.params().clear();
  c.banco.params().add("user_name=" + estado.Config.UsuarioBanco);
  c.banco.params().add("password=" + estado.Config.SenhaBanco);
  c.banco.params().add("lc_ctype=WIN1252");
  c.banco.setDatabaseName(estado.BancoDados);
  c.transacao.params().clear();
  c.transacao.params().add("read_committed");
  c.transacao.params().add("rec_version");
  c.transacao.params().add("nowait");
}

}  // namespace orbelo::run
