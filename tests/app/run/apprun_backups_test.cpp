#include <gtest/gtest.h>

#include <algorithm>

#include "app/run/backups.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;
using namespace apprun_test;

namespace {

struct Arquivo {
  std::string nome;
  int ano, mes, dia;
};

std::vector<std::string> Nomes(const std::string& pasta) {
  std::vector<std::string> n = platform::ListFiles(pasta);
  std::sort(n.begin(), n.end());
  return n;
}

}  // namespace

TEST(AppRunBackups, PruneKeepsTheTwoLatestDaysPerPrefix) {
  struct Caso {
    const char* nome;
    std::vector<Arquivo> arquivos;
    std::vector<std::string> restam;
  };
  const Caso casos[] = {
      {"three dated backups: the oldest goes",
       {{"Tabelas trc 10-01-2026.tbl", 2026, 1, 10},
        {"Tabelas trc 02-03-2026.tbl", 2026, 3, 2},
        {"Tabelas trc 05-02-2026.tbl", 2026, 2, 5}},
       {"Tabelas trc 02-03-2026.tbl", "Tabelas trc 05-02-2026.tbl"}},
      {"same day: the first two in name order stay",
       {{"Tabelas trc c.tbl", 2026, 3, 1},
        {"Tabelas trc a.tbl", 2026, 3, 1},
        {"Tabelas trc B.tbl", 2026, 3, 1}},
       {"Tabelas trc B.tbl", "Tabelas trc a.tbl"}},
      {"two backups: nothing deleted",
       {{"Tabelas trc 1.tbl", 2020, 1, 1}, {"Tabelas trc 2.tbl", 2026, 1, 1}},
       {"Tabelas trc 1.tbl", "Tabelas trc 2.tbl"}},
      {"any name with the prefix counts; other case and other prefixes do not",
       {{"Tabelas trcX", 2026, 1, 1},
        {"Tabelas trc velho.bak", 2025, 1, 1},
        {"Tabelas trc novo", 2026, 2, 1},
        {"tabelas trc minusculo.tbl", 2000, 1, 1},
        {"Orbelo trc 01-01-2000.exe", 2000, 1, 1}},
       {"Orbelo trc 01-01-2000.exe", "Tabelas trc novo", "Tabelas trcX",
        "tabelas trc minusculo.tbl"}},
      {"a later best pushes the old best to second",
       {{"Tabelas trc 1", 2026, 1, 1},
        {"Tabelas trc 2", 2026, 1, 2},
        {"Tabelas trc 3", 2026, 1, 3},
        {"Tabelas trc 4", 2026, 1, 4}},
       {"Tabelas trc 3", "Tabelas trc 4"}},
      {"times within one day compare equal",
       {{"Tabelas trc 1", 2026, 1, 5},
        {"Tabelas trc 2", 2026, 1, 5},
        {"Tabelas trc 3", 2026, 1, 5}},
       {"Tabelas trc 1", "Tabelas trc 2"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TempFolder t("apprun");
    int hora = 1;
    for (const auto& a : c.arquivos) {
      Escrever(t.file(a.nome), a.nome);
      // Different hours on the same day must not break ties.
      Datar(t.file(a.nome), DataLocal(a.ano, a.mes, a.dia, hora++ % 24));
    }
    LimparBackupsPrefixo(Pasta(t), "Tabelas trc");
    std::vector<std::string> esperado = c.restam;
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(Nomes(Pasta(t)), esperado);
  }
}

TEST(AppRunBackups, LimparBackupsCoversBothFoldersAndAllPrefixes) {
  TempFolder t("apprun");
  const std::string programa = Criar(Pasta(t), "programa");
  const std::string atualizacao = Criar(Pasta(t), "atualizacao");
  const char* prefixosAtualizacao[] = {"Orbelo trc ", "Tabelas trc ", "Versao trc "};
  const char* prefixosPrograma[] = {"Orbelo21 ", "Orbelo30 ", "Versao trc "};
  for (int dia = 1; dia <= 3; ++dia) {
    std::string sufixo = "0" + std::to_string(dia) + "-01-2026";
    for (const char* p : prefixosAtualizacao) {
      Escrever(atualizacao + p + sufixo, "x");
      Datar(atualizacao + p + sufixo, DataLocal(2026, 1, dia));
    }
    for (const char* p : prefixosPrograma) {
      Escrever(programa + p + sufixo, "x");
      Datar(programa + p + sufixo, DataLocal(2026, 1, dia));
    }
  }
  Escrever(atualizacao + "Orbelo.exe", "exe");

  EstadoAtualizacao e;
  EstadoDeTeste(e, programa);
  e.PastaAtualizacao = atualizacao.substr(0, atualizacao.size() - 1);  // no trailing separator
  LimparBackups(e);
  EXPECT_EQ(e.PastaAtualizacao.back(), '\\');

  for (const char* p : prefixosAtualizacao) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(Existe(atualizacao + p + "01-01-2026"));
    EXPECT_TRUE(Existe(atualizacao + p + "02-01-2026"));
    EXPECT_TRUE(Existe(atualizacao + p + "03-01-2026"));
  }
  for (const char* p : prefixosPrograma) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(Existe(programa + p + "01-01-2026"));
    EXPECT_TRUE(Existe(programa + p + "03-01-2026"));
  }
  EXPECT_TRUE(Existe(atualizacao + "Orbelo.exe"));
}

// The customer database's backups are whole copies: pruned like the others, and as their own
// kind even when the database is named like the client program.
TEST(AppRunBackups, DatabaseBackupsArePrunedAsTheirOwnKind) {
  TempFolder t("apprun");
  const std::string programa = Criar(Pasta(t), "programa");
  const std::string atualizacao = Criar(Pasta(t), "atualizacao");
  for (int dia = 1; dia <= 4; ++dia) {
    const std::string data = "2026010" + std::to_string(dia);
    // The program's backups are older than every database backup.
    Escrever(atualizacao + "Orbelo trc " + data + ".exe", "x");
    Datar(atualizacao + "Orbelo trc " + data + ".exe", DataLocal(2025, 12, dia));
    Escrever(atualizacao + "Orbelo trc " + data + ".fbk", "x");
    Datar(atualizacao + "Orbelo trc " + data + ".fbk", DataLocal(2026, 1, dia));
  }
  Escrever(atualizacao + "Orbelo.exe", "exe");

  EstadoAtualizacao e;
  EstadoDeTeste(e, programa);
  e.PastaAtualizacao = atualizacao;
  e.BancoDados = "localhost/3050:C:\\Dados\\Orbelo.fdb";
  LimparBackups(e);

  EXPECT_EQ(Nomes(atualizacao),
            (std::vector<std::string>{"Orbelo trc 20260103.exe", "Orbelo trc 20260103.fbk",
                                      "Orbelo trc 20260104.exe", "Orbelo trc 20260104.fbk",
                                      "Orbelo.exe"}));
}

class AppRunDatedBackups : public ::testing::Test {
 protected:
  void SetUp() override {
    EstadoDeTeste(e, Pasta(t));
    e.PastaAtualizacao = Pasta(t);
    e.CarimboData = "05-03-2026";
  }
  std::string Em(const std::string& nome) const { return Pasta(t) + nome; }
  TempFolder t{"apprun"};
  EstadoAtualizacao e;
};

TEST_F(AppRunDatedBackups, NamesUseTheRunsStamp) {
  EXPECT_EQ(NomeBackup("Orbelo.exe", "05-03-2026"), "Orbelo trc 05-03-2026.exe");
  EXPECT_EQ(NomeBackup("Tabelas.tbl", "05-03-2026"), "Tabelas trc 05-03-2026.tbl");
  EXPECT_EQ(NomeBackup("Versao.exe", "05-03-2026"), "Versao trc 05-03-2026.exe");
  EXPECT_EQ(NomeBackup("Outro.exe", "05-03-2026"), "");
}

TEST_F(AppRunDatedBackups, PresentFilesAreCopiedButASameDayBackupIsKept) {
  // A second accepted update the same day: the first backup holds the files of before the
  // first update and must survive.
  Escrever(Em("Orbelo.exe"), "orbelo da primeira atualizacao");
  Escrever(Em("Versao.exe"), "versao atual");
  Escrever(Em("Orbelo trc 05-03-2026.exe"), "orbelo original");
  Datar(Em("Versao.exe"), DataLocal(2026, 3, 1, 10, 0));
  FazerBackupsDatados(e);
  EXPECT_EQ(Ler(Em("Orbelo trc 05-03-2026.exe")), "orbelo original");
  // The files stations copy from stay in place until verified ones replace them.
  EXPECT_EQ(Ler(Em("Orbelo.exe")), "orbelo da primeira atualizacao");
  EXPECT_EQ(Ler(Em("Versao.exe")), "versao atual");
  EXPECT_EQ(Ler(Em("Versao trc 05-03-2026.exe")), "versao atual");
  EXPECT_EQ(*platform::FileAge(Em("Versao trc 05-03-2026.exe")), DataLocal(2026, 3, 1, 10, 0));
  EXPECT_FALSE(Existe(Em("Tabelas trc 05-03-2026.tbl")));
  // Running it again changes nothing.
  Escrever(Em("Versao.exe"), "versao baixada");
  FazerBackupsDatados(e);
  EXPECT_EQ(Ler(Em("Orbelo trc 05-03-2026.exe")), "orbelo original");
  EXPECT_EQ(Ler(Em("Versao trc 05-03-2026.exe")), "versao atual");
}

TEST_F(AppRunDatedBackups, MissingFilesComeBackAfterTheUpdateRun) {
  Escrever(Em("Orbelo trc 05-03-2026.exe"), "orbelo velho");
  Escrever(Em("Tabelas trc 05-03-2026.tbl"), "tabelas velho");
  Escrever(Em("Tabelas.tbl"), "tabelas novo");
  RestaurarBackupsAusentes(e);
  EXPECT_EQ(Ler(Em("Orbelo.exe")), "orbelo velho");
  EXPECT_EQ(Ler(Em("Tabelas.tbl")), "tabelas novo");
  EXPECT_TRUE(Existe(Em("Tabelas trc 05-03-2026.tbl")));
}

TEST_F(AppRunDatedBackups, AfterAnErrorTheExecutableBackupReplacesTheNewOne) {
  Escrever(Em("Orbelo.exe"), "orbelo novo");
  Escrever(Em("Orbelo trc 05-03-2026.exe"), "orbelo velho");
  Escrever(Em("Tabelas trc 05-03-2026.tbl"), "tabelas velho");
  RestaurarBackupsErro(e);
  EXPECT_EQ(Ler(Em("Orbelo.exe")), "orbelo velho");
  EXPECT_EQ(Ler(Em("Tabelas.tbl")), "tabelas velho");
  EXPECT_FALSE(Existe(Em("Orbelo trc 05-03-2026.exe")));

  // Another day's backup is not the fallback.
  e.CarimboData = "06-03-2026";
  EXPECT_FALSE(RestaurarBackup(e, "Orbelo.exe"));
  EXPECT_EQ(Ler(Em("Orbelo.exe")), "orbelo velho");
}
