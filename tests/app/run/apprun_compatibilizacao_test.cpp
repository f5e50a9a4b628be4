#include <gtest/gtest.h>

#include <cstdlib>

#include "app/run/compatibilizacao.h"
#include "app/run/settings.h"
#include "tests/app/run/apprun_helpers.h"

using orbelo::run::CompletarBancoMaster;
using orbelo::run::NomeBackupBanco;

TEST(AppRunCompatibilizacao, MasterStringFollowsTheCustomersConnection) {
  const std::string ref = "C:\\Prog\\Orbelo21 05-03-2026.fdb";
  struct Caso {
    const char* banco;
    std::string master;
  };
  const Caso casos[] = {
      {"localhost:C:\\Dados\\BASE.FDB", "localhost:" + ref},
      {"LocalHost:C:\\Dados\\BASE.FDB", "localhost:" + ref},
      {"192.168.0.5/3050:D:\\Dados\\BASE.FDB", "localhost/3050:" + ref},
      {"192.168.0.5:D:\\Dados\\BASE.FDB", "localhost:" + ref},
      {"SERVIDOR:D:\\Dados\\BASE.FDB", ref},
      {"SERVIDOR/3051:D:\\Dados\\BASE.FDB", "/3051:" + ref},
      {"C:\\Dados\\BASE.FDB", ref},
      // A "305" anywhere counts as the port, as the rule is written.
      {"SERVIDOR:D:\\Dados305\\BASE.FDB", "/305\\:" + ref},
      {"localhost:/dados/3059/base.fdb", "localhost/3059:" + ref},
      // Fewer than four characters after "305": what there is.
      {"SERVIDOR:D:\\B305", "/305:" + ref},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.banco);
    EXPECT_EQ(CompletarBancoMaster(c.banco, ref), c.master);
  }
}

TEST(AppRunCompatibilizacao, BackupNamesNeverReplaceAnEarlierBackupOfTheDay) {
  TempFolder pasta("apprun");
  const std::string p = apprun_test::Pasta(pasta);
  struct Caso {
    const char* banco;
    const char* nome;
  };
  for (const Caso& c : {Caso{"C:\\Dados\\BASE.FDB", "BASE trc 05-03-2026.fbk"},
                        Caso{"servidor/3050:/dados/orbelo.fdb", "orbelo trc 05-03-2026.fbk"},
                        Caso{"/dados/sem_extensao", "sem_extensao trc 05-03-2026.fbk"},
                        Caso{"servidor:D:BASE.FDB", "BASE trc 05-03-2026.fbk"}}) {
    SCOPED_TRACE(c.banco);
    EXPECT_EQ(NomeBackupBanco(p, c.banco, "05-03-2026"), p + c.nome);
  }
  apprun_test::Escrever(p + "BASE trc 05-03-2026.fbk", "primeiro");
  EXPECT_EQ(NomeBackupBanco(p, "C:\\Dados\\BASE.FDB", "05-03-2026"),
            p + "BASE trc 05-03-2026 (2).fbk");
  apprun_test::Escrever(p + "BASE trc 05-03-2026 (2).fbk", "segundo");
  EXPECT_EQ(NomeBackupBanco(p, "C:\\Dados\\BASE.FDB", "05-03-2026"),
            p + "BASE trc 05-03-2026 (3).fbk");
}

TEST(AppRunCompatibilizacao, FlagsDeDesassistidoEBackupDoBanco) {
  unsetenv("ORBELO_DESASSISTIDO");
  unsetenv("ORBELO_BACKUP_BANCO");
  TempFolder t("apprun");
  const std::string p = apprun_test::Pasta(t);
  const auto padrao = orbelo::run::CarregarConfiguracao(p);
  EXPECT_FALSE(padrao.Desassistido);
  EXPECT_TRUE(padrao.BackupBanco);
  struct Caso {
    const char* texto;
    bool desassistido, backup;
  };
  for (const Caso& c :
       {Caso{"S", true, false}, Caso{" sim ", true, false}, Caso{"TRUE", true, false},
        Caso{"1", true, false}, Caso{"N\xE3o", false, true}, Caso{"talvez", false, true}}) {
    SCOPED_TRACE(c.texto);
    // The opposite text for the backup, so both flags move (or stay) together.
    const std::string inverso =
        std::string(c.texto) == "talvez" ? "talvez" : (c.desassistido ? "N" : "S");
    apprun_test::Escrever(p + "Atualizador.ini", std::string("[Atualizador]\r\nDesassistido=") +
                                                     c.texto + "\r\nBackupBanco=" + inverso +
                                                     "\r\n");
    const auto lida = orbelo::run::CarregarConfiguracao(p);
    EXPECT_EQ(lida.Desassistido, c.desassistido);
    EXPECT_EQ(lida.BackupBanco, c.backup);
  }
  setenv("ORBELO_BACKUP_BANCO", "nao", 1);
  EXPECT_FALSE(orbelo::run::CarregarConfiguracao(p).BackupBanco);
  unsetenv("ORBELO_BACKUP_BANCO");
}
