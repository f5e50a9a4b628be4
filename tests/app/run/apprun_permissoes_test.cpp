#include <gtest/gtest.h>

#include "app/run/permissoes.h"
#include "app/run/textos_compatibilizacao.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;

namespace {

TUpgradeHazard Risco(TUpgradeHazardKind tipo, const std::string& objeto, bool bloqueia = false) {
  TUpgradeHazard h;
  h.Kind = tipo;
  h.Object = objeto;
  h.Blocking = bloqueia;
  return h;
}

TEST(AppRunPermissoes, SoOQueAVersaoPermiteDeixaPerderDados) {
  using K = TUpgradeHazardKind;
  struct Caso {
    const char* nome;
    std::string remover, perda;
    TUpgradeHazard risco;
    bool permitido;
  };
  const Caso casos[] = {
      {"no permission, lossy", "", "", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), false},
      {"no permission, drop", "N", "", Risco(K::DataRemoved, "TABLE ITENS"), false},
      {"every loss", "", "S", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), true},
      {"Sim in any case", "", "sim", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), true},
      {"loss of that column", "", "PRODUTOS.PRECO", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), true},
      {"loss of its table", "", " ITENS ; PRODUTOS ", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"),
       true},
      {"loss of another column", "", "PRODUTOS.CUSTO", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"),
       false},
      {"names are exact", "", "produtos.preco", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), false},
      {"a table prefix is no table", "", "PROD", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), false},
      {"removal does not allow loss", "S", "", Risco(K::Lossy, "COLUMN PRODUTOS.PRECO"), false},
      {"loss does not allow removal", "", "S", Risco(K::DataRemoved, "TABLE ITENS"), false},
      {"removal of that table", "ITENS", "", Risco(K::DataRemoved, "TABLE ITENS"), true},
      {"removal of a column of it", "ITENS", "", Risco(K::DataRemoved, "COLUMN ITENS.OBS"), true},
      {"violated key, whatever is said", "S", "S", Risco(K::Violation, "CONSTRAINT UQ_X"), false},
      {"NOT NULL over empty rows", "S", "S", Risco(K::NotNull, "COLUMN T.C"), false},
      {"blocking loss", "", "S", Risco(K::Lossy, "COLUMN T.C", true), false},
      {"rebuild is no loss", "", "", Risco(K::Rebuild, "COLUMN T.C"), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PermissoesVersao p;
    p.remover = LerPermissao(c.remover);
    p.perda = LerPermissao(c.perda);
    EXPECT_EQ(RiscoPermitido(p, c.risco), c.permitido);
    EXPECT_EQ(RiscosRecusados(p, {c.risco}).size(), c.permitido ? 0u : 1u);
  }
}

TEST(AppRunPermissoes, LidasDaDescricaoDaVersao) {
  TempFolder raiz("apprun");
  const std::string arquivo = apprun_test::Pasta(raiz) + "AtualizacaoTemp.ini";
  apprun_test::Escrever(arquivo,
                        "[Atualiza]\r\nVersao=10.12.2026\r\npermiteperda=PRODUTOS.PRECO,ITENS\r\n"
                        "Novidades\r\n");
  const PermissoesVersao p = LerPermissoes(arquivo);
  EXPECT_FALSE(p.remover.todos);
  EXPECT_TRUE(p.remover.objetos.empty());
  EXPECT_FALSE(p.perda.todos);
  EXPECT_EQ(p.perda.objetos, (std::vector<std::string>{"PRODUTOS.PRECO", "ITENS"}));
  const PermissoesVersao nada = LerPermissoes(apprun_test::Pasta(raiz) + "nao_existe.ini");
  EXPECT_FALSE(nada.remover.todos || nada.perda.todos);
}

TEST(AppRunTextosCompatibilizacao, CausaNomeiaORiscoOuAInstrucaoEmPortugues) {
  using K = TUpgradeHazardKind;
  TUpgradeHazard perda = Risco(K::Lossy, "COLUMN PRODUTOS.PRECO");
  perda.Rows = 2;
  TUpgradeResult recusado;
  recusado.Outcome = TUpgradeOutcome::NotRun;
  EXPECT_EQ(CausaCompatibilizacao(recusado, {perda}),
            "Recusado sem permissão da versão: perderia valores de coluna PRODUTOS.PRECO "
            "(arredondados ou cortados) (2 linhas)");
  TUpgradeHazard unica = Risco(K::Violation, "CONSTRAINT UQ_CLIENTES_CIDADE", true);
  unica.Rows = 1;
  EXPECT_EQ(CausaCompatibilizacao(recusado, {unica}),
            "Recusado: os dados do cliente violam restrição UQ_CLIENTES_CIDADE (1 linha)");

  TUpgradeResult falhou;
  falhou.Outcome = TUpgradeOutcome::Failed;
  falhou.Failures = {{"IX_A: create", "conversion error from string \"Recife\""},
                     {"IX_B: create", "outro"}};
  EXPECT_EQ(CausaCompatibilizacao(falhou, {}),
            "Falhou: IX_A: create: conversion error from string \"Recife\" (e mais 1)");

  TUpgradeResult convergiu;
  convergiu.Outcome = TUpgradeOutcome::Converged;
  EXPECT_EQ(CausaCompatibilizacao(convergiu, {}), "");
}

// Refusals the engine gives as its own text, and a table at its record-format limit, as the
// station's user reads them after "Recusado: ".
TEST(AppRunTextosCompatibilizacao, RecusasSemRiscoEmPortugues) {
  struct Caso {
    const char* nome;
    std::string erro;
    std::string causa;
  };
  const Caso casos[] = {
      {"lock held",
       "refused: another upgrade is running on this database (fbschema pid 4242 on caixa-2); "
       "try again when it has finished",
       "Recusado: outra compatibilização está em andamento neste banco (fbschema pid 4242 on "
       "caixa-2); tente de novo quando ela terminar"},
      {"in use",
       "refused: the target is in use by another process (another upgrade?): lock timeout",
       "Recusado: o banco do cliente está em uso por outro processo: lock timeout"},
      {"read-only",
       "refused: the target database /dados/BASE.FDB is read-only; nothing was changed",
       "Recusado: o banco do cliente está somente para leitura; nada foi alterado"},
      {"IBCTEMP",
       "refused: column IBCTEMP of table ITENS left by an interrupted upgrade holds values no "
       "other column has and matches no column of the master; it is kept, nothing was changed",
       "Recusado: a coluna IBCTEMP da tabela ITENS, deixada por uma compatibilização "
       "interrompida, guarda valores que nenhuma outra coluna tem; foi mantida e nada foi "
       "alterado"},
      {"unknown", "refused: something new", "Recusado: something new"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TUpgradeResult r;
    r.Outcome = TUpgradeOutcome::Refused;
    r.Error = c.erro;
    EXPECT_EQ(CausaCompatibilizacao(r, {}), c.causa);
  }

  TUpgradeHazard formatos = Risco(TUpgradeHazardKind::Violation, "TABLE ITENS_VENDA", true);
  formatos.Detail =
      "has 250 record formats and the upgrade adds up to 8, past the 255 a table can have; a "
      "backup and restore counts them from 1 again: gbak -b /d/b.fdb copy.fbk, then gbak -c "
      "copy.fbk and use the restored database";
  TUpgradeResult recusado;
  EXPECT_EQ(CausaCompatibilizacao(recusado, {formatos}),
            "Recusado: tabela ITENS_VENDA já tem 250 formatos de registro e a atualização "
            "acrescentaria até 8, além dos 255 que o Firebird permite; um backup e uma "
            "restauração do banco (gbak) zeram a contagem");
  // Worded otherwise by the engine: its own words, never a rule the customer's rows break.
  formatos.Detail = "would pass the record format limit";
  EXPECT_EQ(CausaCompatibilizacao(recusado, {formatos}),
            "Recusado: tabela ITENS_VENDA: would pass the record format limit");
}

}  // namespace
