#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/run/download_check.h"
#include "tests/app/run/apprun_signing.h"
#include "tests/support/net/loopback_http_server.h"

using namespace orbelo::run;
using namespace apprun_test;
using Mode = testnet::LoopbackHttpServer::Mode;

namespace {

// Temporary download files left in a folder.
int Temporarios(const std::string& pasta) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(pasta))
    if (e.path().filename().string().find(".baixando") != std::string::npos) ++n;
  return n;
}

}  // namespace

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
    e.Config.TempoParadoSeg = 1;
    e.Config.TempoDownloadSeg = 3;
    e.Config.LimiteProgramaMB = 1;
    e.lbVersaoBaixada = "10.12.2026";
    e.Log.Ativar(local);
    Escrever(web + "Versao.txt", "novo updater");
    Escrever(local + "Versao trc 05-03-2026.exe", "updater anterior");
  }

  bool Baixar(const std::string& url = "Versao.txt",
              const std::string& backup = "Versao trc 05-03-2026.exe") {
    return BaixarConferido(e, e.Config.URLBase + url, local + "Versao.exe",
                           backup.empty() ? "" : local + backup);
  }

  TempFolder raiz{"apprun"};
  std::string web, local;
  std::unique_ptr<testnet::LoopbackHttpServer> servidor;
  Assinador chave;
  EstadoAtualizacao e;
};

TEST_F(AppRunDownloadCheck, GenuineFileIsKeptAndNothingElseLands) {
  chave.Assinar(web + "Versao.txt");
  EXPECT_TRUE(Baixar());
  EXPECT_EQ(Ler(local + "Versao.exe"), "novo updater");
  EXPECT_FALSE(Existe(local + "Versao.exe.minisig"));
  EXPECT_EQ(Temporarios(local), 0);
  EXPECT_TRUE(Existe(local + "Versao trc 05-03-2026.exe"));
}

// Every refusal: the file never takes its name, the temporary file goes, the backup returns,
// and the status line says why.
TEST_F(AppRunDownloadCheck, RefusedFileNeverTakesItsNameAndTheBackupReturns) {
  Assinador outra("outra");
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::string status;
  };
  const Caso casos[] = {
      {"no signature on the server", [] {}, "Assinatura inválida: Versao.exe"},
      {"signed by another key", [&] { outra.Assinar(web + "Versao.txt"); },
       "Assinatura inválida: Versao.exe"},
      {"file changed after signing",
       [&] {
         chave.Assinar(web + "Versao.txt");
         Escrever(web + "Versao.txt", "novo updater alterado");
       },
       "Assinatura inválida: Versao.exe"},
      {"genuine table file and its signature served as the updater",
       [&] {
         Escrever(web + "Versao.txt", "tabelas");
         chave.Assinar(web + "Versao.txt", "10.12.2026", "Tabelas.tbl");
       },
       "Assinatura inválida: Versao.exe"},
      {"genuine updater of an older release",
       [&] { chave.Assinar(web + "Versao.txt", "01.12.2026"); }, "Assinatura inválida: Versao.exe"},
      {"signature without the binding (plain trusted comment)",
       [&] {
         ASSERT_EQ(std::system(("cd '" + web + "' && minisign -S -W -s '" + chave.Secreta() +
                                "' -m Versao.txt >/dev/null 2>&1")
                                   .c_str()),
                   0);
       },
       "Assinatura inválida: Versao.exe"},
      {"signature file of 1 MB",
       [&] { Escrever(web + "Versao.txt.minisig", std::string(1 << 20, 'A')); },
       "Assinatura inválida: Versao.exe"},
      {"no public key configured",
       [&] {
         chave.Assinar(web + "Versao.txt");
         e.Config.ChavePublica.clear();
       },
       "Chave pública não configurada"},
      {"file larger than its bound",
       [&] {
         Escrever(web + "Versao.txt", std::string(2 << 20, 'x'));
         chave.Assinar(web + "Versao.txt");
       },
       "Arquivo grande demais: Versao.exe"},
      {"endless body", [&] { servidor->SetPathMode("/Versao.txt", Mode::Endless); },
       "Arquivo grande demais: Versao.exe"},
      {"body that stops arriving",
       [&] {
         // Far from the overall limit, so only the stall limit can end it.
         e.Config.TempoDownloadSeg = 60;
         Escrever(web + "Versao.txt", "xxxx");
         servidor->SetPathMode("/Versao.txt", Mode::StallMidBody);
       },
       "Download interrompido: Versao.exe"},
      {"signature trickled past the overall limit",
       [&] {
         chave.Assinar(web + "Versao.txt");
         servidor->SetPathMode("/Versao.txt.minisig", Mode::Trickle);
       },
       "Tempo de download esgotado: Versao.exe"},
      {"missing on the server", [&] { std::filesystem::remove(web + "Versao.txt"); },
       "Arquivo não encontrado no servidor: Versao.exe"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh server: path modes of the case before must not carry over.
    servidor = std::make_unique<testnet::LoopbackHttpServer>(web);
    servidor->Start();
    e.Config.URLBase = servidor->BaseUrl();
    e.Config.ChavePublica = chave.ChavePublica();
    e.Config.TempoDownloadSeg = 3;
    Escrever(web + "Versao.txt", "novo updater");
    std::filesystem::remove(web + "Versao.txt.minisig");
    std::filesystem::remove(local + "Versao.exe");
    Escrever(local + "Versao trc 05-03-2026.exe", "updater anterior");
    c.preparar();

    EXPECT_FALSE(Baixar());
    servidor->Stop();

    EXPECT_EQ(Ler(local + "Versao.exe"), "updater anterior");
    EXPECT_FALSE(Existe(local + "Versao trc 05-03-2026.exe"));
    EXPECT_FALSE(Existe(local + "Versao.exe.minisig"));
    EXPECT_EQ(Temporarios(local), 0);
    EXPECT_EQ(e.lbStatus, c.status);
    EXPECT_EQ(e.Log.Linhas().back().rfind(c.status + " - " + e.Config.URLBase + "Versao.txt", 0),
              0u)
        << e.Log.Linhas().back();
  }
}

TEST_F(AppRunDownloadCheck, RefusedFileLeavesTheInstalledOneUntouched) {
  // No backup: the file in place is the one stations copy from, and must stay as it was
  // until a verified file replaces it.
  Escrever(local + "Versao.exe", "updater instalado");
  chave.Assinar(web + "Versao.txt", "01.12.2026");
  EXPECT_FALSE(Baixar("Versao.txt", ""));
  EXPECT_EQ(Ler(local + "Versao.exe"), "updater instalado");

  chave.Assinar(web + "Versao.txt");
  EXPECT_TRUE(Baixar("Versao.txt", ""));
  EXPECT_EQ(Ler(local + "Versao.exe"), "novo updater");
}

TEST_F(AppRunDownloadCheck, UnreachableServerIsNamedOnTheStatusLine) {
  e.Config.URLBase = "http://127.0.0.1:" + std::to_string(testnet::ClosedLoopbackPort()) + "/";
  EXPECT_FALSE(Baixar());
  EXPECT_EQ(e.lbStatus, "Servidor de atualização inacessível");
  EXPECT_EQ(Ler(local + "Versao.exe"), "updater anterior");
}

TEST_F(AppRunDownloadCheck, DescriptionIsBoundToItsOwnVersion) {
  const std::string pendente = local + "AtualizacaoTemp.ini";
  const std::string url = e.Config.URLBase + "Atualizacao.ini";
  e.lbVersaoBaixada.clear();
  struct Caso {
    const char* nome;
    std::string texto;
    std::string versaoAssinada;
    std::string status;  // empty: accepted
  };
  const Caso casos[] = {
      {"genuine", "[Atualiza]\r\nVersao=10.12.2026 08:30\r\nnotas\r\n", "10.12.2026 08:30", ""},
      {"signed for another version", "[Atualiza]\r\nVersao=10.12.2026\r\n", "01.12.2026",
       "Assinatura inválida: Atualizacao.ini"},
      {"no version", "[Atualiza]\r\nnotas\r\n", "10.12.2026",
       "Assinatura inválida: Atualizacao.ini"},
      {"larger than a description may be",
       "[Atualiza]\r\nVersao=10.12.2026\r\n" + std::string(70000, 'n') + "\r\n", "10.12.2026",
       "Arquivo grande demais: Atualizacao.ini"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove(pendente);
    e.lbStatus.clear();
    Escrever(web + "Atualizacao.ini", c.texto);
    chave.Assinar(web + "Atualizacao.ini", c.versaoAssinada);
    EXPECT_EQ(BaixarConferido(e, url, pendente, "", TipoArquivo::Descricao), c.status.empty());
    EXPECT_EQ(Existe(pendente), c.status.empty());
    EXPECT_EQ(e.lbStatus, c.status);
    EXPECT_EQ(Temporarios(local), 0);
  }
}

TEST_F(AppRunDownloadCheck, NoSecretReachesStatusOrLog) {
  e.Config.SenhaBanco = "segredo-do-teste";
  e.Log.Ocultar(e.Config.SenhaBanco);
  e.Config.URLBase =
      "http://usuario:segredo-do-teste@127.0.0.1:" + std::to_string(testnet::ClosedLoopbackPort()) +
      "/";
  e.Log.Ocultar(LoginDaUrl(e.Config.URLBase));
  Baixar();
  e.Log.Add("Vai baixar Atualizacao.ini");
  e.Log.Add(e.Config.URLBase + "Atualizacao.ini");
  ASSERT_FALSE(e.Log.Linhas().empty());
  for (const auto& linha : e.Log.Linhas()) EXPECT_EQ(linha.find("segredo"), std::string::npos);
  EXPECT_EQ(e.lbStatus.find("segredo"), std::string::npos);
}

TEST(AppRunDownloadBounds, TrustedCommentNamesExactlyOneFileAndVersion) {
  struct Caso {
    const char* comentario;
    bool confere;
  };
  const Caso casos[] = {
      {"arquivo:Orbelo.txt\tversao:10.12.2026 08:30", true},
      {"versao:10.12.2026 08:30\tarquivo:Orbelo.txt\ttimestamp:1", true},
      {"arquivo:Orbelo.txt\tversao:10.12.2026", false},
      {"arquivo:Tabelas.tbl\tversao:10.12.2026 08:30", false},
      {"arquivo:Orbelo.txt", false},
      {"timestamp:1\tfile:Orbelo.txt\thashed", false},
      {"arquivo:Orbelo.txt\tarquivo:Orbelo.txt\tversao:10.12.2026 08:30", false},
      {"arquivo:Orbelo.txt versao:10.12.2026 08:30", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comentario);
    EXPECT_EQ(ComentarioConfere(c.comentario, "Orbelo.txt", "10.12.2026 08:30"), c.confere);
  }
  EXPECT_TRUE(ComentarioConfere(ComentarioConfiavel("Orbelo.txt", "10.12.2026 08:30"), "Orbelo.txt",
                                "10.12.2026 08:30"));
}

TEST(AppRunDownloadBounds, LoginOfAUrl) {
  EXPECT_EQ(LoginDaUrl("http://ana:s3nha@h:80/orbelo/"), "ana:s3nha");
  EXPECT_EQ(LoginDaUrl("https://ana@h/"), "ana");
  EXPECT_EQ(LoginDaUrl("http://h/caminho@x/"), "");
  EXPECT_EQ(LoginDaUrl("http://h:80/"), "");
  EXPECT_EQ(LoginDaUrl("sem esquema"), "");
}

TEST(AppRunDownloadBounds, EachKindHasItsBound) {
  ConfiguracaoAtualizador c;
  c.LimiteProgramaMB = 3;
  c.LimiteBancoMB = 7;
  c.TempoDownloadSeg = 600;
  c.TempoParadoSeg = 20;
  EXPECT_EQ(LimitesDownload(c, TipoArquivo::Descricao).maxBytes, 64 * 1024);
  EXPECT_EQ(LimitesDownload(c, TipoArquivo::Programa).maxBytes, 3 * 1024 * 1024);
  EXPECT_EQ(LimitesDownload(c, TipoArquivo::Banco).maxBytes, 7 * 1024 * 1024);
  EXPECT_LE(LimitesAssinatura(c).maxBytes, 4096);
  EXPECT_EQ(LimitesDownload(c, TipoArquivo::Banco).totalTimeoutMs, 600000);
  EXPECT_EQ(LimitesDownload(c, TipoArquivo::Descricao).totalTimeoutMs, 60000);
  EXPECT_EQ(LimitesAssinatura(c).totalTimeoutMs, 60000);
  for (auto tipo : {TipoArquivo::Descricao, TipoArquivo::Programa, TipoArquivo::Banco})
    EXPECT_EQ(LimitesDownload(c, tipo).lowSpeedTimeSec, 20);
}

TEST(AppRunDownloadBounds, LeftOverTemporaryFilesAreRemoved) {
  TempFolder pasta{"apprun"};
  const std::string p = Pasta(pasta);
  Escrever(p + "Orbelo.exe.baixando1a2b3c4d", "resto");
  Escrever(p + "Tabelas.tbl.baixando00000001", "recente");
  Escrever(p + "Orbelo.exe", "programa");
  Datar(p + "Orbelo.exe.baixando1a2b3c4d", DataLocal(2026, 1, 1));

  // Shared folder: only what nobody can still be writing.
  EXPECT_EQ(RemoverTemporarios(p, std::chrono::minutes(10)), 1);
  EXPECT_FALSE(Existe(p + "Orbelo.exe.baixando1a2b3c4d"));
  EXPECT_TRUE(Existe(p + "Tabelas.tbl.baixando00000001"));
  // The station's own folder: everything.
  EXPECT_EQ(RemoverTemporarios(p, std::chrono::seconds(0)), 1);
  EXPECT_FALSE(Existe(p + "Tabelas.tbl.baixando00000001"));
  EXPECT_EQ(Ler(p + "Orbelo.exe"), "programa");
}
