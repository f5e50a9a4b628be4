#include <gtest/gtest.h>

#include "app/run/download_check.h"
#include "tests/app/run/apprun_signing.h"
#include "tests/support/net/loopback_http_server.h"

using namespace orbelo::run;
using namespace apprun_test;

class AppRunDownloadCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    web = Criar(Pasta(raiz), "web");
    local = Criar(Pasta(raiz), "local");
    servidor = std::make_unique<testnet::LoopbackHttpServer>(web);
    servidor->Start();
    EstadoDeTeste(e, local);
    e.Config.URLBase = servidor->BaseUrl();
    e.Config.ChavePublica = chave.ChavePublica();
    e.Log.Ativar(local);
    Escrever(web + "Versao.txt", "novo updater");
    Escrever(local + "Versao trc 05-03-2026.exe", "updater anterior");
  }

  TempFolder raiz{"apprun"};
  std::string web, local;
  std::unique_ptr<testnet::LoopbackHttpServer> servidor;
  Assinador chave;
  EstadoAtualizacao e;
};

TEST_F(AppRunDownloadCheck, GenuineFileIsKeptAndItsSignatureRemoved) {
  chave.Assinar(web + "Versao.txt");
  EXPECT_TRUE(BaixarConferido(e, e.Config.URLBase + "Versao.txt", local + "Versao.exe",
                              local + "Versao trc 05-03-2026.exe"));
  EXPECT_EQ(Ler(local + "Versao.exe"), "novo updater");
  EXPECT_FALSE(Existe(local + "Versao.exe.minisig"));
  EXPECT_TRUE(Existe(local + "Versao trc 05-03-2026.exe"));
}

TEST_F(AppRunDownloadCheck, RejectedFileIsDeletedAndTheBackupRestored) {
  Assinador outra("outra");
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
  };
  const Caso casos[] = {
      {"no signature on the server", [] {}},
      {"signed by another key", [&] { outra.Assinar(web + "Versao.txt"); }},
      {"file changed after signing",
       [&] {
         chave.Assinar(web + "Versao.txt");
         Escrever(web + "Versao.txt", "novo updater alterado");
       }},
      {"no public key configured",
       [&] {
         chave.Assinar(web + "Versao.txt");
         e.Config.ChavePublica.clear();
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Escrever(web + "Versao.txt", "novo updater");
    std::filesystem::remove(web + "Versao.txt.minisig");
    Escrever(local + "Versao trc 05-03-2026.exe", "updater anterior");
    e.Config.ChavePublica = chave.ChavePublica();
    c.preparar();
    EXPECT_FALSE(BaixarConferido(e, e.Config.URLBase + "Versao.txt", local + "Versao.exe",
                                 local + "Versao trc 05-03-2026.exe"));
    EXPECT_EQ(Ler(local + "Versao.exe"), "updater anterior");
    EXPECT_FALSE(Existe(local + "Versao trc 05-03-2026.exe"));
    EXPECT_FALSE(Existe(local + "Versao.exe.minisig"));
    EXPECT_EQ(e.lbStatus, "Assinatura inválida: Versao.exe");
    EXPECT_NE(e.Log.Linhas().back().find("Assinatura inválida: " + local + "Versao.exe"),
              std::string::npos);
    std::filesystem::remove(local + "Versao.exe");
  }
}

TEST_F(AppRunDownloadCheck, RejectedFileWithoutBackupIsGone) {
  EXPECT_FALSE(BaixarConferido(e, e.Config.URLBase + "Versao.txt", local + "Versao.exe", ""));
  EXPECT_FALSE(Existe(local + "Versao.exe"));
}

TEST_F(AppRunDownloadCheck, FailedDownloadPutsTheBackupBack) {
  EXPECT_FALSE(BaixarConferido(e, e.Config.URLBase + "Falta.txt", local + "Versao.exe",
                               local + "Versao trc 05-03-2026.exe"));
  EXPECT_EQ(Ler(local + "Versao.exe"), "updater anterior");

  // With the file still in place a failed download changes nothing.
  EXPECT_FALSE(BaixarConferido(e, e.Config.URLBase + "Falta.txt", local + "Versao.exe",
                               local + "Outro backup.exe"));
  EXPECT_EQ(Ler(local + "Versao.exe"), "updater anterior");
}

TEST_F(AppRunDownloadCheck, NoSecretReachesStatusOrLog) {
  e.Config.SenhaBanco = "segredo-do-teste";
  BaixarConferido(e, e.Config.URLBase + "Versao.txt", local + "Versao.exe", "");
  for (const auto& linha : e.Log.Linhas()) EXPECT_EQ(linha.find("segredo"), std::string::npos);
  EXPECT_EQ(e.lbStatus.find("segredo"), std::string::npos);
}
