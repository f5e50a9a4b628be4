#pragma once
// What a release lets the compatibilization do to the customer's data. A change that removes
// stored values (a table or column dropped) or loses them (a type that rounds or cuts) runs
// only when the vendor said so for this release, in the signed version description:
//
//   [Atualiza]
//   Versao=10.12.2026
//   PermiteRemover=S                       every removal
//   PermitePerda=PRODUTOS.PRECO, ITENS     only these objects (a table covers its columns)
//
// Absent, empty or "N": nothing of that kind. Names are compared exactly as the database
// keeps them (usually upper case).
#include <string>
#include <vector>

#include "engine/upgrade/schema_upgrade.h"

namespace orbelo::run {

struct PermissaoDados {
  bool todos = false;                // "S": every object
  std::vector<std::string> objetos;  // "TABELA" or "TABELA.COLUNA"
};

struct PermissoesVersao {
  PermissaoDados remover;  // PermiteRemover
  PermissaoDados perda;    // PermitePerda
};

// Reads PermiteRemover and PermitePerda of section Atualiza; nothing allowed when the file or
// the keys are missing.
PermissoesVersao LerPermissoes(const std::string& arquivoIni);
PermissaoDados LerPermissao(const std::string& valor);

// True when the release allows the hazard: removals and losses by the permissions above;
// rebuilds and bodies that stay different are no loss of data; everything else (NOT NULL over
// empty rows, violated keys, a damaged database) never.
bool RiscoPermitido(const PermissoesVersao& permissoes, const TUpgradeHazard& risco);

// The hazards the release does not allow (blocking ones included).
std::vector<TUpgradeHazard> RiscosRecusados(const PermissoesVersao& permissoes,
                                            const std::vector<TUpgradeHazard>& riscos);

}  // namespace orbelo::run
