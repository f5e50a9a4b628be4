#pragma once
// The one table of what the compatibilization window and the status line say, in Portuguese,
// about what the schema engine reports as data (its steps, hazards and outcome). The engine's
// own log lines are English and go to the technician's file only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/upgrade/schema_upgrade.h"

namespace orbelo::run {

// A step of the engine as the window's log shows it ("Lendo os bancos...").
std::string TextoEtapa(TUpgradeStep etapa, std::int64_t quantidade);

// An object as the engine names it ("COLUMN PRODUTOS.PRECO") in Portuguese ("coluna
// PRODUTOS.PRECO"); kinds without a word of their own keep the engine's.
std::string TextoObjeto(const std::string& objeto);

// A hazard in one line: what would happen to which object, with the rows when counted.
std::string TextoRisco(const TUpgradeHazard& risco);

// A refusal the engine reports only as its own (English) text, not as a hazard: another
// upgrade holds the lock, the target is in use or read-only, a column left by an interrupted
// upgrade keeps values. In Portuguese, without the "Recusado: " before it; a text not known
// here is kept as the engine wrote it.
std::string TextoRecusa(const std::string& erro);

// Why a compatibilization did not complete, in one line: the hazards that refused it, the
// failed statement with the server's message, what still differs, or the error. Empty for a
// result that converged.
std::string CausaCompatibilizacao(const TUpgradeResult& resultado,
                                  const std::vector<TUpgradeHazard>& recusados);

}  // namespace orbelo::run
