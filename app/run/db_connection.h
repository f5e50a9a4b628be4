#pragma once
// The short-lived connection of the version record and the notice dialog: the configured
// login, lc_ctype WIN1252, dialect 3, no login prompt; a read committed, rec_version,
// nowait transaction. Texts travel to and from it in Windows-1252.
#include "app/run/run_state.h"
#include "engine/access/client/fb_client.h"

namespace orbelo::run {

struct ConexaoVersao {
  FbDatabase banco;
  FbTransaction transacao{&banco};
  FbQuery consulta{&banco, &transacao};
};

// Sets the parameters and the database name; does not connect.
void ConfigurarConexao(ConexaoVersao& c, const EstadoAtualizacao& estado);

}  // namespace orbelo::run
