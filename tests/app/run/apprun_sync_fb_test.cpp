/*
 * Exercises CopiarArquivos, the station pass that walks the server file list in e.Pri_tsAux,
 * copies changed or missing server files into the station's program folder, and keeps each
 * replaced station copy as an "X"-prefixed backup. For the client executable it also gates on the
 * database version before fetching signed files over HTTP. The fixture builds server, program and
 * web folders under a temporary root, serves web/ through a loopback HTTP server, and creates a
 * database whose version row matches lbVersaoBaixada. It also makes a signer whose public key the
 * state trusts. The Esperar and AoMudarStatus hooks record pauses and status texts instead of
 * sleeping or showing them, and the pass's log is read back from VersaoURL_LOG.txt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/run/cp1252.h"
#include "app/run/station_sync.h"
#include "app/run/text_file.h"
#include "tests/app/run/apprun_signing.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/net/loopback_http_server.h"

using namespace orbelo::run;
using namespace apprun_test;

class AppRunStationSync : public ::testing::Test {
 protected:
  void SetUp() override {
    servidor = Criar(Pasta(raiz), "servidor");
    programa = Criar(Pasta(raiz), "programa");
    web = Criar(Pasta(raiz), "web");
    http = std::make_unique<testnet::LoopbackHttpServer>(web);
    http->Start();

    // The database version equals lbVersaoBaixada, so the database gate is open until a test
    // changes either side.
    banco.execute(
        "create table Configuracoes (versao varchar(20), DTUltimaAtualizacao date);"
        "insert into Configuracoes (versao) values ('10.12.2026');");
    banco.detach();

    EstadoDeTeste(e, programa);
    e.ModoTeste = true;
    e.Log.Ativar(programa);
    e.BancoDados = banco.path();
    // Files written by Web() are served at URLBase plus their name, which is also how the log
    // names them.
    e.Config.URLBase = http->BaseUrl();
    e.Config.ChavePublica = chave.ChavePublica();
    e.lbVersaoBaixada = "10.12.2026";
    // Pauses are recorded rather than slept, so a test can assert the exact durations, such as one
    // 2000 ms pause.
    e.Esperar = [this](int ms) { pausas.push_back(ms); };
    e.AoMudarStatus = [this](const std::string& s) { status.push_back(s); };
  }

  // A file in the server folder and its station copy.
  void Par(const std::string& nome, const std::string& noServidor, DataHora dataServidor,
           const std::string& naEstacao, DataHora dataEstacao) {
    // The server file always gets its content and date. An empty station content means no station
    // copy at all, which is how the tests model a missing file.
    Escrever(servidor + nome, noServidor);
    Datar(servidor + nome, dataServidor);
    if (!naEstacao.empty()) {
      Escrever(programa + nome, naEstacao);
      Datar(programa + nome, dataEstacao);
    }
    // Par only appends, so a test that calls it repeatedly must clear Pri_tsAux between calls.
    e.Pri_tsAux.push_back(servidor + nome);
  }

  void Web(const std::string& nome, const std::string& conteudo) {
    Escrever(web + nome, conteudo);
    // With no version given, Assinar signs for the file's own Versao= line or, failing that, the
    // signer's Versao, which equals lbVersaoBaixada here.
    chave.Assinar(web + nome);
  }

  std::vector<std::string> Log() const { return LerLinhas(programa + "VersaoURL_LOG.txt"); }
  // Matches a whole log line exactly, so indentation and punctuation in the expected text matter.
  bool LogTem(const std::string& linha) const {
    auto l = Log();
    return std::find(l.begin(), l.end(), linha) != l.end();
  }

  TempFolder raiz{"apprun"};
  TempDatabase banco;
  Assinador chave;
  std::string servidor, programa, web;
  std::unique_ptr<testnet::LoopbackHttpServer> http;
  EstadoAtualizacao e;
  std::vector<int> pausas;
  std::vector<std::string> status;
  // hoje falls on the version's own day and ontem one day earlier, so an ontem station copy is
  // older than the server's.
  const DataHora ontem = DataLocal(2026, 12, 9, 10, 0);
  const DataHora hoje = DataLocal(2026, 12, 10, 8, 30);
};

TEST_F(AppRunStationSync, EqualFilesAreLeftAlone) {
  Par("Relatorios.dll", "mesmo", hoje, "mesmo", hoje);
  CopiarArquivos(e);
  EXPECT_FALSE(Existe(programa + "XRelatorios.dll"));
  EXPECT_TRUE(status.empty());
  EXPECT_TRUE(LogTem("Arquivo da estacao NAO esta diferente do servidor, nao vai copiar"));
  EXPECT_TRUE(
      LogTem("  ArqAnt: " + programa + "Relatorios.dll = ArqNov: " + servidor + "Relatorios.dll"));
  // The pass always logs the same two opening lines, the second giving the entry count.
  EXPECT_EQ(Log().front(), "Passo 1 - Aguarde...");
  EXPECT_EQ(Log()[1], "CopiarArquivos -> Pri_tsAux.Count: 1");
}

// Any difference in date or size triggers the copy, whichever side is newer, and the displaced
// station copy replaces a backup that already existed.
TEST_F(AppRunStationSync, DifferentStationCopyBecomesTheBackup) {
  struct Caso {
    const char* nome;
    std::string estacao;
    DataHora dataEstacao;
  };
  const Caso casos[] = {
      {"older copy", "versao antiga", ontem},
      {"same date, other size", "versao com outro tamanho", hoje},
      {"newer copy of the same size", "versao nova!", DataLocal(2026, 12, 11)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Clears the list so that only this case's single entry is processed.
    e.Pri_tsAux.clear();
    Escrever(programa + "XRelatorios.dll", "backup de antes");
    Par("Relatorios.dll", "versao nova", hoje, c.estacao, c.dataEstacao);
    CopiarArquivos(e);
    EXPECT_EQ(Ler(programa + "Relatorios.dll"), "versao nova");
    // FileAge returns an optional that is dereferenced here; the copy carries the server file's
    // modification time, not the time of copying.
    EXPECT_EQ(*platform::FileAge(programa + "Relatorios.dll"), hoje);
    EXPECT_EQ(Ler(programa + "XRelatorios.dll"), c.estacao);
    EXPECT_EQ(status.back(), "Atualizando esta estação...");
    EXPECT_TRUE(LogTem("  Renomeando " + programa + "Relatorios.dll"));
  }
}

TEST_F(AppRunStationSync, MissingStationCopyIsCopiedWithTheServersDate) {
  Par("Relatorios.dll", "do servidor", hoje, "", hoje);
  Escrever(servidor + "espaco.txt", "x");
  // The entry is padded with spaces, yet espaco.txt is still copied, so entries are trimmed before
  // use.
  e.Pri_tsAux.push_back("  " + servidor + "espaco.txt  ");
  CopiarArquivos(e);
  EXPECT_EQ(Ler(programa + "Relatorios.dll"), "do servidor");
  EXPECT_EQ(*platform::FileAge(programa + "Relatorios.dll"), hoje);
  EXPECT_EQ(Ler(programa + "espaco.txt"), "x");
  EXPECT_FALSE(Existe(programa + "XRelatorios.dll"));
  EXPECT_TRUE(LogTem("Arquivo nao existe na estacao, copiando"));
}

// The literal entry "Vazio" copies nothing. It produces one status text, one 2000 ms pause and a
// log line, and never reaches the web.
TEST_F(AppRunStationSync, VazioEntryOnlyReportsAndPauses) {
  e.Pri_tsAux = {"Vazio"};
  CopiarArquivos(e);
  EXPECT_EQ(status, std::vector<std::string>{"Vazio não encontrado!"});
  EXPECT_EQ(pausas, std::vector<int>{2000});
  EXPECT_TRUE(LogTem("não encontrou: Vazio"));
  EXPECT_TRUE(http->Requests().empty());
}

// The executable is copied first. Then the downloaded version differs from the database's, so the
// pass stops before the next entry, which is why Relatorios.dll never arrives. In the second half,
// an unreachable database reads as "erro" and holds the gate the same way.
TEST_F(AppRunStationSync, ExecutableStageWaitsForTheDatabaseVersion) {
  Par("Orbelo.exe", "executavel novo", hoje, "executavel velho", ontem);
  Par("Relatorios.dll", "dll", hoje, "", hoje);
  e.lbVersaoBaixada = "11.12.2026";
  e.Config.FormatoData = "dd/mm/yyyy";
  CopiarArquivos(e);
  // The first stage ran; the pass ended at the database gate, before the next entry.
  EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel novo");
  EXPECT_FALSE(Existe(programa + "Relatorios.dll"));
  EXPECT_TRUE(http->Requests().empty());
  EXPECT_TRUE(
      LogTem("Banco de dados não foi atualizado com a versão Baixada. Versão do Banco: "
             "10.12.2026"));

  e.BancoDados = programa + "nao_existe.fdb";
  e.lbVersaoBaixada = "10.12.2026";
  CopiarArquivos(e);
  EXPECT_TRUE(
      LogTem("Banco de dados não foi atualizado com a versão Baixada. Versão do Banco: erro"));
  EXPECT_TRUE(http->Requests().empty());
}

// After the first stage copies the server executable, the second stage finds the station copy
// equal to the server's. So the table file stays old, no backup of it is made, and no request is
// sent.
TEST_F(AppRunStationSync, ADifferentServerCopyIsCopiedOnceAndTheOldClientStaysTheBackup) {
  // The first stage copies the server's executable; the second finds the fresh copy equal to
  // it, so the previous client stays the "X" backup and nothing comes from the web again.
  Par("Orbelo.exe", "executavel do servidor", hoje, "velho", hoje);
  Escrever(programa + "Tabelas.tbl", "tabelas velhas");
  Web("Orbelo.txt", "executavel da web");
  Web("Tabelas.tbl", "tabelas da web");
  CopiarArquivos(e);
  EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel do servidor");
  EXPECT_EQ(Ler(programa + "XOrbelo.exe"), "velho");
  EXPECT_EQ(Ler(programa + "Tabelas.tbl"), "tabelas velhas");
  EXPECT_FALSE(Existe(programa + "XTabelas.tbl"));
  EXPECT_TRUE(http->Requests().empty());
  EXPECT_TRUE(
      LogTem("Nem data nem tamanho diferentes. DtArqNOVO: 10/12/2026 DtArqANTIGO: 10/12/2026"));
  EXPECT_EQ(status.back(), "Atualizando esta estação...");
}

// Orbelo.exe is listed but never written to the server folder, so only the web can supply it. It
// is published as Orbelo.txt and stored under the station name, with no signature file left
// behind.
TEST_F(AppRunStationSync, UpdatedDatabaseLetsTheStationFetchAVerifiedExecutable) {
  // No executable in the server folder and an older station copy: the executable and the
  // table file come from the web, dated as the version.
  e.Pri_tsAux = {servidor + "Orbelo.exe"};
  Escrever(programa + "Orbelo.exe", "velho");
  Datar(programa + "Orbelo.exe", ontem);
  Escrever(programa + "Tabelas.tbl", "tabelas velhas");
  Web("Orbelo.txt", "executavel da web");
  Web("Tabelas.tbl", "tabelas da web");
  CopiarArquivos(e);
  // Both fetched files are dated at the version's day with no time of day, not at hoje's 08:30.
  const DataHora versao = DataLocal(2026, 12, 10);
  EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel da web");
  EXPECT_EQ(*platform::FileAge(programa + "Orbelo.exe"), versao);
  EXPECT_EQ(Ler(programa + "XOrbelo.exe"), "velho");
  EXPECT_EQ(Ler(programa + "Tabelas.tbl"), "tabelas da web");
  EXPECT_EQ(*platform::FileAge(programa + "Tabelas.tbl"), versao);
  EXPECT_EQ(Ler(programa + "XTabelas.tbl"), "tabelas velhas");
  EXPECT_FALSE(Existe(programa + "Orbelo.exe.minisig"));
  EXPECT_TRUE(LogTem("Conseguiu renomear o Arquivo antigo. Vai baixar da web."));
  EXPECT_EQ(status.back(), "Baixando Orbelo.exe... ");
}

TEST_F(AppRunStationSync, SameDateAndSizeFetchNothing) {
  Par("Orbelo.exe", "igual", hoje, "igual", hoje);
  CopiarArquivos(e);
  EXPECT_TRUE(http->Requests().empty());
  EXPECT_TRUE(
      LogTem("Nem data nem tamanho diferentes. DtArqNOVO: 10/12/2026 DtArqANTIGO: 10/12/2026"));
}

// The unsigned executable is rejected before the station copy is renamed, so no backup appears and
// the old client stays. The table file is still fetched and replaced on its own, since it is
// signed.
TEST_F(AppRunStationSync, UnsignedWebExecutableIsRefusedAndTheStationKeepsItsCopy) {
  e.Pri_tsAux = {servidor + "Orbelo.exe"};
  Escrever(programa + "Orbelo.exe", "velho");
  Datar(programa + "Orbelo.exe", ontem);
  Escrever(programa + "Tabelas.tbl", "tabelas velhas");
  Escrever(web + "Orbelo.txt", "executavel sem assinatura");
  Web("Tabelas.tbl", "tabelas da web");
  CopiarArquivos(e);
  EXPECT_EQ(Ler(programa + "Orbelo.exe"), "velho");
  EXPECT_FALSE(Existe(programa + "XOrbelo.exe"));
  EXPECT_TRUE(std::find(status.begin(), status.end(), "Assinatura inválida: Orbelo.exe") !=
              status.end());
  EXPECT_EQ(Ler(programa + "Tabelas.tbl"), "tabelas da web");
}

// With no downloaded version, the pass fetches the description as AtualizacaoT.ini and takes
// lbVersaoBaixada from its Versao line. That value includes a time the database lacks, so the gate
// stays shut. In the second half the download fails, and the earlier AtualizacaoT.ini does not
// survive it.
TEST_F(AppRunStationSync, MissingServerExecutableUsesAFreshVersionDescription) {
  e.Pri_tsAux = {servidor + "Orbelo.exe"};
  e.lbVersaoBaixada = "";
  Escrever(programa + "Orbelo.exe", "igual");
  Web("Atualizacao.ini", "[Atualiza]\r\nVersao=10.12.2026 08:30\r\n");
  Datar(programa + "Orbelo.exe", hoje);
  CopiarArquivos(e);
  EXPECT_TRUE(Existe(programa + "AtualizacaoT.ini"));
  EXPECT_EQ(e.lbVersaoBaixada, "10.12.2026 08:30");
  // The database carries 10.12.2026 only: the gate holds.
  EXPECT_TRUE(
      LogTem("Banco de dados não foi atualizado com a versão Baixada. Versão do Banco: "
             "10.12.2026"));

  std::filesystem::remove(web + "Atualizacao.ini");
  e.lbVersaoBaixada = "";
  CopiarArquivos(e);
  EXPECT_FALSE(Existe(programa + "AtualizacaoT.ini"));
  EXPECT_TRUE(
      LogTem("Não conseguiu baixar Atualizacao.ini nesta estação. Não vai tentar atualizar."));
}

// The description is validly signed, but its version is not a date, so the pass throws and the
// later Relatorios.dll entry is never copied.
TEST_F(AppRunStationSync, VersionThatIsNoDateEndsThePassWithAnError) {
  e.Pri_tsAux = {servidor + "Orbelo.exe", servidor + "Relatorios.dll"};
  Escrever(servidor + "Relatorios.dll", "dll");
  Web("Atualizacao.ini", "[Atualiza]\r\nVersao=sem data\r\n");
  e.lbVersaoBaixada = "";
  EXPECT_ANY_THROW(CopiarArquivos(e));
  EXPECT_FALSE(Existe(programa + "Relatorios.dll"));
}

TEST_F(AppRunStationSync, ForgedVersionDescriptionCountsAsNotDownloaded) {
  // The description names the version the database carries, so a genuine one opens the way
  // to the web download of the executable; a forged one must stop the pass before that.
  Assinador outra("outra");
  struct Caso {
    const char* nome;
    std::function<void()> publicar;
    bool aceita;
  };
  const std::string descricao = "[Atualiza]\r\nVersao=10.12.2026\r\n";
  const Caso casos[] = {
      {"genuine", [&] { Web("Atualizacao.ini", descricao); }, true},
      {"no signature", [&] { Escrever(web + "Atualizacao.ini", descricao); }, false},
      {"signed by another key",
       [&] {
         Escrever(web + "Atualizacao.ini", descricao);
         outra.Assinar(web + "Atualizacao.ini");
       },
       false},
      {"changed after signing",
       [&] {
         // The signature covers the earlier content, and the file is then overwritten, so the two
         // no longer match.
         Web("Atualizacao.ini", "[Atualiza]\r\nVersao=01.12.2026\r\n");
         Escrever(web + "Atualizacao.ini", descricao);
       },
       false},
      {"no public key configured",
       [&] {
         Web("Atualizacao.ini", descricao);
         // Clearing the key after signing makes the status report the missing key rather than a
         // bad signature.
         e.Config.ChavePublica.clear();
       },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removing the old signature lets the unsigned cases really lack one. The backup, old
    // executable, web files and configured key are reset so each case starts the same way.
    std::filesystem::remove(web + "Atualizacao.ini.minisig");
    std::filesystem::remove(programa + "XOrbelo.exe");
    Escrever(programa + "Orbelo.exe", "executavel velho");
    Datar(programa + "Orbelo.exe", ontem);
    Web("Orbelo.txt", "executavel da web");
    Web("Tabelas.tbl", "tabelas da web");
    e.Config.ChavePublica = chave.ChavePublica();
    e.Pri_tsAux = {servidor + "Orbelo.exe"};  // not on the server: the version decides
    e.lbVersaoBaixada = "";
    status.clear();
    c.publicar();
    // Requests are counted before the pass so that only this case's requests are checked below.
    const size_t pedidosAntes = http->Requests().size();

    CopiarArquivos(e);

    EXPECT_FALSE(Existe(programa + "AtualizacaoT.ini.minisig"));
    const std::vector<std::string> todos = http->Requests();
    // The request list is cut with iterator arithmetic, hence the cast of the size_t count to a
    // signed offset.
    const std::vector<std::string> pedidos(todos.begin() + static_cast<long>(pedidosAntes),
                                           todos.end());
    if (c.aceita) {
      EXPECT_EQ(e.lbVersaoBaixada, "10.12.2026");
      EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel da web");
      continue;
    }
    EXPECT_FALSE(Existe(programa + "AtualizacaoT.ini"));
    EXPECT_EQ(e.lbVersaoBaixada, "");
    EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel velho");
    EXPECT_FALSE(Existe(programa + "XOrbelo.exe"));
    // The description is named as the server has it, not by its internal local name.
    const std::string esperado = e.Config.ChavePublica.empty()
                                     ? "Chave pública não configurada"
                                     : "Assinatura inválida: Atualizacao.ini";
    EXPECT_EQ(status.back(), esperado);
    EXPECT_EQ(Log().back(),
              "Não conseguiu baixar Atualizacao.ini nesta estação. Não vai tentar atualizar.");
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    // rfind at position 0 tests only for a prefix: status text, URL, local path, then "(" followed
    // by detail that varies and is not compared.
    EXPECT_EQ(
        log[log.size() - 2].rfind(esperado + " - " + e.Config.URLBase + "Atualizacao.ini para " +
                                      programa + "AtualizacaoT.ini (",
                                  0),
        0u)
        << log[log.size() - 2];
    // A rejected description may cause only requests for itself or its signature; nothing for the
    // executable or the tables is fetched.
    for (const auto& p : pedidos) EXPECT_EQ(p.rfind("/Atualizacao.ini", 0), 0u) << p;
  }
}

namespace {
// Only the owner's execute bit is checked, since that is the one the pass is expected to set.
bool PodeExecutar(const std::string& arquivo) {
  const auto p = std::filesystem::status(arquivo).permissions();
  return (p & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
}
}  // namespace

// The server copies lose their execute bit first. Afterwards only the configured application and
// the .EXE-named file may start, and the .dll may not.
TEST_F(AppRunStationSync, ProgramFilesCopiedOrFetchedCanStart) {
  // Server shares often drop the execute bit; the client must still start after the copy.
  e.Aplicacao = "cliente.sh";
  struct Caso {
    const char* nome;
    bool programa;
  };
  for (const Caso& c :
       {Caso{"Relatorios.dll", false}, Caso{"cliente.sh", true}, Caso{"Auxiliar.EXE", true}}) {
    SCOPED_TRACE(c.nome);
    e.Pri_tsAux.clear();
    Par(c.nome, "do servidor", hoje, "", hoje);
    std::filesystem::permissions(servidor + c.nome, std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    CopiarArquivos(e);
    EXPECT_EQ(Ler(programa + c.nome), "do servidor");
    EXPECT_EQ(PodeExecutar(programa + c.nome), c.programa);
  }

  // The client executable fetched from the web by the second stage (none in the server
  // folder, an older station copy).
  e.Pri_tsAux = {servidor + "Orbelo.exe"};
  Escrever(programa + "Orbelo.exe", "velho");
  Datar(programa + "Orbelo.exe", ontem);
  Web("Orbelo.txt", "executavel da web");
  Web("Tabelas.tbl", "tabelas da web");
  CopiarArquivos(e);
  EXPECT_EQ(Ler(programa + "Orbelo.exe"), "executavel da web");
  // A file fetched from the web must also be startable, not only a copied one.
  EXPECT_TRUE(PodeExecutar(programa + "Orbelo.exe"));
}
