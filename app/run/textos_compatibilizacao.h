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

// Why the engine refused the compatibilization before anything ran, worded by its kind and
// particulars: another upgrade holds the lock, the target is in use, read-only or damaged, a
// column left by an interrupted upgrade keeps values, hazards that would fail. In Portuguese,
// without the "Recusado: " before it; a kind not worded here (or one without its particulars)
// keeps the engine's own text.
std::string TextoRecusa(const TUpgradeResult& resultado);

// Why a compatibilization did not complete, in one line: the hazards that refused it, the
// failed statement with the server's message, what still differs, or the error. Empty for a
// result that converged.
std::string CausaCompatibilizacao(const TUpgradeResult& resultado,
                                  const std::vector<TUpgradeHazard>& recusados);

}  // namespace orbelo::run
