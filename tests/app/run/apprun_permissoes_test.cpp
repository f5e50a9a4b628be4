/*
 * Tests what a version permits during database compatibilization and how each outcome is worded
 * for the station's user. LerPermissao turns a permission text into an all flag or an object list,
 * LerPermissoes reads the removal and loss permissions from the description file, and
 * RiscoPermitido and RiscosRecusados judge hazards against them. CausaCompatibilizacao turns a
 * result and its refused hazards into one Portuguese line, built from structured fields such as
 * counts, refusal kind, object and detail, and keeps the engine's English text only when those are
 * missing.
 */
#include <gtest/gtest.h>

#include "app/run/permissoes.h"
#include "app/run/textos_compatibilizacao.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;

namespace {

// Only kind, object and the blocking flag are set; every other hazard field keeps its default.
TUpgradeHazard Risco(TUpgradeHazardKind tipo, const std::string& objeto, bool bloqueia = false) {
  TUpgradeHazard h;
  h.Kind = tipo;
  h.Object = objeto;
  h.Blocking = bloqueia;
  return h;
}

// Removal permission covers only DataRemoved and loss permission only Lossy; Violation, NotNull
// and blocking hazards are refused whatever is allowed, and Rebuild needs no permission.
TEST(AppRunPermissoes, SoOQueAVersaoPermiteDeixaPerderDados) {
  using K = TUpgradeHazardKind;
  struct Caso {
    const char* nome;
    std::string remover, perda;
    TUpgradeHazard risco;
    bool permitido;
  };
  // "S" or "sim" in any case allows all; any other text is a list trimmed of blanks and matched
  // exactly, in case too, against TABLE.COLUMN or the table name, so "PRODUTOS.PRECO" allows that
  // column and "PROD" allows nothing.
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
    // The list form must agree with the single check: one hazard comes back refused exactly when
    // it is not allowed.
    EXPECT_EQ(RiscosRecusados(p, {c.risco}).size(), c.permitido ? 0u : 1u);
  }
}

TEST(AppRunPermissoes, LidasDaDescricaoDaVersao) {
  TempFolder raiz("apprun");
  const std::string arquivo = apprun_test::Pasta(raiz) + "AtualizacaoTemp.ini";
  // Only the loss key is present and its list is split at commas, so removal stays empty.
  apprun_test::Escrever(arquivo,
                        "[Atualiza]\r\nVersao=10.12.2026\r\npermiteperda=PRODUTOS.PRECO,ITENS\r\n"
                        "Novidades\r\n");
  const PermissoesVersao p = LerPermissoes(arquivo);
  EXPECT_FALSE(p.remover.todos);
  EXPECT_TRUE(p.remover.objetos.empty());
  EXPECT_FALSE(p.perda.todos);
  EXPECT_EQ(p.perda.objetos, (std::vector<std::string>{"PRODUTOS.PRECO", "ITENS"}));
  // A missing description allows nothing.
  const PermissoesVersao nada = LerPermissoes(apprun_test::Pasta(raiz) + "nao_existe.ini");
  EXPECT_FALSE(nada.remover.todos || nada.perda.todos);
}

TEST(AppRunTextosCompatibilizacao, CausaNomeiaORiscoOuAInstrucaoEmPortugues) {
  using K = TUpgradeHazardKind;
  TUpgradeHazard perda = Risco(K::Lossy, "COLUMN PRODUTOS.PRECO");
  perda.Rows = 2;
  TUpgradeResult recusado;
  recusado.Outcome = TUpgradeOutcome::NotRun;
  // A Lossy hazard refused for lack of permission names the column and its row count.
  EXPECT_EQ(CausaCompatibilizacao(recusado, {perda}),
            "Recusado sem permissão da versão: perderia valores de coluna PRODUTOS.PRECO "
            "(arredondados ou cortados) (2 linhas)");
  TUpgradeHazard unica = Risco(K::Violation, "CONSTRAINT UQ_CLIENTES_CIDADE", true);
  unica.Rows = 1;
  // A blocking violation leaves out the permission phrase, and one row takes the singular.
  EXPECT_EQ(CausaCompatibilizacao(recusado, {unica}),
            "Recusado: os dados do cliente violam restrição UQ_CLIENTES_CIDADE (1 linha)");

  TUpgradeResult falhou;
  falhou.Outcome = TUpgradeOutcome::Failed;
  falhou.Failures = {{"IX_A: create", "conversion error from string \"Recife\""},
                     {"IX_B: create", "outro"}};
  // A failure shows its first step and message and counts the remaining ones.
  EXPECT_EQ(CausaCompatibilizacao(falhou, {}),
            "Falhou: IX_A: create: conversion error from string \"Recife\" (e mais 1)");

  TUpgradeResult convergiu;
  convergiu.Outcome = TUpgradeOutcome::Converged;
  // A converged run gives an empty cause.
  EXPECT_EQ(CausaCompatibilizacao(convergiu, {}), "");
}

// A table at its record-format limit, worded from the counts the engine gives on the hazard.
TEST(AppRunTextosCompatibilizacao, FormatosDeRegistroPelasContagensDoRisco) {
  TUpgradeHazard formatos = Risco(TUpgradeHazardKind::Violation, "TABLE ITENS_VENDA", true);
  formatos.Detail = "has 250 record formats and the upgrade adds up to 8, past the 255";
  formatos.Formats = {250, 8, 255};
  TUpgradeResult recusado;
  // With Formats set, the text is built from its three counts: formats present, formats added and
  // the limit.
  EXPECT_EQ(CausaCompatibilizacao(recusado, {formatos}),
            "Recusado: tabela ITENS_VENDA já tem 250 formatos de registro e a atualização "
            "acrescentaria até 8, além dos 255 que o Firebird permite; um backup e uma "
            "restauração do banco (gbak) zeram a contagem");
  // The counts come from the hazard's data, never from its text.
  formatos.Formats = {251, 9, 255};
  EXPECT_NE(CausaCompatibilizacao(recusado, {formatos}).find("já tem 251 formatos"),
            std::string::npos);
  // A table hazard without counts: the engine's own words, never a rule the customer's rows
  // break, even when the text reads like the counts.
  formatos.Formats = {};
  // Without counts, the hazard is worded as "tabela NAME:" followed by its detail text.
  EXPECT_EQ(CausaCompatibilizacao(recusado, {formatos}),
            "Recusado: tabela ITENS_VENDA: has 250 record formats and the upgrade adds up to 8, "
            "past the 255");
}

// Refusals before anything ran, as the station's user reads them after "Recusado: ": worded by
// the refusal's kind and particulars, whatever the engine's English text says; a kind not
// worded here, or one missing its particulars, keeps the engine's text.
TEST(AppRunTextosCompatibilizacao, RecusasPeloTipoEmPortugues) {
  using R = TUpgradeRefusal;
  TUpgradeHazard formatos = Risco(TUpgradeHazardKind::Violation, "TABLE ITENS_VENDA", true);
  formatos.Formats = {250, 8, 255};
  TUpgradeHazard nulos = Risco(TUpgradeHazardKind::NotNull, "COLUMN CLIENTES.CPF");
  nulos.Rows = 3;
  const TUpgradeHazard refeita = Risco(TUpgradeHazardKind::Rebuild, "COLUMN CLIENTES.NOME");
  struct Caso {
    const char* nome;
    R tipo;
    std::string objeto, detalhe;
    std::vector<TUpgradeHazard> riscos;
    std::string causa;
  };
  // The engine's text is the same for every case: the wording never reads it unless it must.
  const std::string erro = "refused: something the engine says";
  // Lock, InUse, ReadOnly and Damaged quote the detail, ScratchColumn needs the table,
  // RecordFormats picks the hazard with counts, and Hazards picks the one that would fail; with
  // their particulars missing, or for Filter and None, the engine's text follows "Recusado: ".
  const Caso casos[] = {
      {"lock held", R::Lock, "", "started 2026-12-14 05:00 from 10.0.0.2, process 4242", {},
       "Recusado: outra compatibilização está em andamento neste banco (started 2026-12-14 "
       "05:00 from 10.0.0.2, process 4242); tente de novo quando ela terminar"},
      {"in use", R::InUse, "", "lock timeout", {},
       "Recusado: o banco do cliente está em uso por outro processo: lock timeout"},
      {"read-only", R::ReadOnly, "", "", {},
       "Recusado: o banco do cliente está somente para leitura; nada foi alterado"},
      {"damaged", R::Damaged, "RDB$PAGES", "pages of relation id 140 belong to no table", {},
       "Recusado: o banco do cliente está danificado (pages of relation id 140 belong to no "
       "table); nada foi alterado"},
      {"IBCTEMP", R::ScratchColumn, "ITENS", "", {},
       "Recusado: a coluna IBCTEMP da tabela ITENS, deixada por uma compatibilização "
       "interrompida, guarda valores que nenhuma outra coluna tem; foi mantida e nada foi "
       "alterado"},
      {"record formats", R::RecordFormats, "", "", {refeita, formatos},
       "Recusado: tabela ITENS_VENDA já tem 250 formatos de registro e a atualização "
       "acrescentaria até 8, além dos 255 que o Firebird permite; um backup e uma "
       "restauração do banco (gbak) zeram a contagem"},
      {"hazards that would fail", R::Hazards, "", "", {refeita, nulos},
       "Recusado: coluna CLIENTES.CPF passaria a exigir valor, mas há linhas sem valor "
       "(3 linhas)"},
      {"hazards none would fail", R::Hazards, "", "", {refeita},
       "Recusado: something the engine says"},
      {"filter", R::Filter, "", "V_X depends on T_Y, which is left out", {},
       "Recusado: something the engine says"},
      {"no kind", R::None, "", "", {}, "Recusado: something the engine says"},
      {"lock without its holder", R::Lock, "", "", {}, "Recusado: something the engine says"},
      {"IBCTEMP without its table", R::ScratchColumn, "", "", {},
       "Recusado: something the engine says"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TUpgradeResult r;
    r.Outcome = TUpgradeOutcome::Refused;
    r.Error = erro;
    r.Refusal = c.tipo;
    r.RefusalObject = c.objeto;
    r.RefusalDetail = c.detalhe;
    r.Hazards = c.riscos;
    // The hazards reach the wording through r.Hazards here, not through the second argument, which
    // stays empty.
    EXPECT_EQ(CausaCompatibilizacao(r, {}), c.causa);
  }
}

}  // namespace
