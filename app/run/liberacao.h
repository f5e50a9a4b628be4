#pragma once
// Staged rollout of a release. The signed version description may carry a percentage:
//
//   [Atualiza]
//   Versao=10.12.2026
//   Liberacao=30
//
// A station takes the version only when its customer's place in the rollout, a stable number
// from 0 to 99 made from the station id of the settings ("IdEstacao") or, when that is empty,
// the customer database's connection string, is below the percentage. Raising the percentage
// (a new signed description of the same version) reaches more customers; those already in stay
// in. Absent or not a number from 0 to 100: 100, every station.
#include <string>

namespace orbelo::run {

// The percentage of the description file; 100 when absent or invalid.
int LerLiberacao(const std::string& arquivoIni);

// The place of a customer in every rollout: FNV-1a (64 bits) of the id's bytes, modulo 100.
// The same id gives the same place on every platform and in every run.
int PosicaoNaLiberacao(const std::string& id);

// True when the id's place is below the percentage.
bool LiberadaPara(const std::string& id, int percentual);

}  // namespace orbelo::run
