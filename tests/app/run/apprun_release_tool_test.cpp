// The vendor's release tool (scripts/publicar) run for real. The key has no password: deriving
// a protected key costs seconds of memory-hard work per file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/platform/minisign_verify.h"
#include "app/run/download_check.h"
#include "app/run/state_files.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;
using namespace apprun_test;

namespace {

// Runs a command through the shell and decodes the wait status that std::system returns: the
// child's exit code when it ended normally, otherwise -1 (for example when a signal killed it).
int Rodar(const std::string& comando) {
  const int r = std::system(comando.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

}  // namespace

// Each test gets a fresh temporary root holding an unprotected key pair, a folder with the four
// builds the tool takes, and UTF-8 release notes. Publicar runs the script on them into saida/ and
// captures its report in saida.txt.
class AppRunReleaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    compilados = Criar(Pasta(raiz), "compilados");
    saida = Pasta(raiz) + "saida/";
    // -W makes the secret key passwordless so the script can sign without a prompt. -f lets a
    // second SetUp overwrite the existing pair, which RefusesWhatStationsCouldNotInstall relies on
    // when it calls SetUp once per case.
    ASSERT_EQ(Rodar("minisign -G -W -f -p '" + Pasta(raiz) + "chave.pub' -s '" + Pasta(raiz) +
                    "chave.key' >/dev/null 2>&1"),
              0);
    // Each build holds text that contains its own name, so a content comparison fails if the tool
    // publishes one build under another build's name.
    for (const char* nome : {"Orbelo.exe", "Versao.exe", "Tabelas.tbl", "Orbelo30Vazio.fdb"})
      Escrever(compilados + nome, std::string("conteudo de ") + nome);
    // Notes as a vendor writes them: UTF-8, LF line ends.
    Escrever(Pasta(raiz) + "notas.txt", "Novidades da versão\nCorreções\n");
  }

  // Runs the tool without a terminal; the exit status.
  int Publicar(const std::string& versao, const std::string& opcoes = "") {
    // Paths are single-quoted so the shell keeps them whole, but opcoes goes in verbatim, so
    // callers quote their own values (as the refusal list does). Stdin comes from /dev/null so a
    // prompt cannot block, and stdout and stderr both land in saida.txt for the assertions and
    // failure messages.
    return Rodar("'" + std::string(ORBELO_SOURCE_DIR) + "/scripts/publicar' -s '" + Pasta(raiz) +
                 "chave.key' -v '" + versao + "' -n '" + Pasta(raiz) + "notas.txt' " + opcoes +
                 " '" + compilados + "' '" + saida + "' >'" + Pasta(raiz) +
                 "saida.txt' 2>&1 </dev/null");
  }

  std::vector<std::string> Assinaturas() const {
    std::vector<std::string> r;
    // With no output folder there are no signatures, so a run refused before creating saida/ still
    // counts as leaving none.
    if (!std::filesystem::exists(saida)) return r;
    for (const auto& e : std::filesystem::directory_iterator(saida))
      if (e.path().extension() == ".minisig") r.push_back(e.path().filename().string());
    return r;
  }

  TempFolder raiz{"apprun"};
  std::string compilados, saida;
};

// Executables are published under .txt server names while data files keep theirs. The description
// has no build behind it, so its empty compilado skips the content comparison.
TEST_F(AppRunReleaseTool, EveryFileIsSignedForItsServerNameAndTheVersion) {
  ASSERT_EQ(Publicar("10.12.2026 08:30"), 0) << Ler(Pasta(raiz) + "saida.txt");
  const std::string chave = Ler(Pasta(raiz) + "chave.pub");

  struct Publicado {
    const char* servidor;
    const char* compilado;
  };
  for (const Publicado& p :
       {Publicado{"Orbelo.txt", "Orbelo.exe"}, Publicado{"Versao.txt", "Versao.exe"},
        Publicado{"Tabelas.tbl", "Tabelas.tbl"},
        Publicado{"Orbelo30Vazio.fdb", "Orbelo30Vazio.fdb"}, Publicado{"Atualizacao.ini", ""}}) {
    SCOPED_TRACE(p.servidor);
    const std::string arquivo = saida + p.servidor;
    if (*p.compilado) {
      EXPECT_EQ(Ler(arquivo), Ler(compilados + p.compilado));
    }
    // The check uses the public key text, not its path. Its trusted comment must then match the
    // server name and version passed to ComentarioConfere, so a signature moved onto another file
    // or version fails.
    const auto conferencia = platform::VerifyMinisignFile(arquivo, arquivo + ".minisig", chave);
    ASSERT_TRUE(conferencia.ok) << conferencia.reason;
    EXPECT_TRUE(ComentarioConfere(conferencia.trustedComment, p.servidor, "10.12.2026 08:30"))
        << conferencia.trustedComment;
  }
  // The older reference database is not published. The tool only warns about it in the report, as
  // checked further down.
  EXPECT_FALSE(Existe(saida + "Orbelo21Vazio.fdb"));

  // The description: Windows-1252, CR LF, the version on its second line, then the notes.
  EXPECT_EQ(Ler(saida + "Atualizacao.ini"),
            "[Atualiza]\r\nVersao=10.12.2026 08:30\r\nNovidades da vers\xE3o\r\nCorre\xE7\xF5"
            "es\r\n");
  EXPECT_EQ(LerVersaoIni(saida + "Atualizacao.ini", ""), "10.12.2026 08:30");

  // What to upload, with the description last.
  const std::string relatorio = Ler(Pasta(raiz) + "saida.txt");
  EXPECT_NE(relatorio.find("Orbelo21Vazio.fdb"), std::string::npos) << relatorio;  // warned
  // find takes the first mention of the tables' signature and rfind the last mention of the
  // description's signature. So the description must be listed after everything else, not merely
  // appear somewhere.
  const auto tabelas = relatorio.find("Tabelas.tbl.minisig");
  const auto descricao = relatorio.rfind("Atualizacao.ini.minisig");
  ASSERT_NE(tabelas, std::string::npos) << relatorio;
  ASSERT_NE(descricao, std::string::npos) << relatorio;
  EXPECT_LT(tabelas, descricao);
}

// Every refusal must exit non-zero, leave no .minisig behind and print a message prefixed
// "publicar: ".
TEST_F(AppRunReleaseTool, RefusesWhatStationsCouldNotInstall) {
  struct Caso {
    const char* nome;
    std::string versao;
    std::function<void()> preparar;
  };
  // The lambdas capture the fixture by reference and run only after SetUp has restored the builds
  // and notes. Each case therefore removes or overwrites exactly one thing.
  const Caso casos[] = {
      {"version that is no date", "2026-12-10", [] {}},
      {"version with text", "10.12.2026 beta", [] {}},
      {"no updater", "10.12.2026", [&] { std::filesystem::remove(compilados + "Versao.exe"); }},
      {"no reference database", "10.12.2026",
       [&] { std::filesystem::remove(compilados + "Orbelo30Vazio.fdb"); }},
      {"notes too long for a description", "10.12.2026",
       [&] { Escrever(Pasta(raiz) + "notas.txt", std::string(70000, 'n') + "\n"); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The earlier case's outputs are removed, and SetUp rebuilds the keys, builds and notes.
    // Without this, a file deleted by one case would still be missing in the next.
    std::filesystem::remove_all(saida);
    SetUp();
    c.preparar();
    EXPECT_NE(Publicar(c.versao), 0) << Ler(Pasta(raiz) + "saida.txt");
    EXPECT_TRUE(Assinaturas().empty());
    EXPECT_NE(Ler(Pasta(raiz) + "saida.txt").find("publicar: "), std::string::npos);
  }
}

namespace {

// What a release lets the stations do to the customer's data travels in the signed description.
TEST_F(AppRunReleaseTool, PermissionsAndRolloutGoIntoTheSignedDescription) {
  struct Caso {
    const char* nome;
    std::string opcoes;
    std::string linhas;  // after the version line, before the notes
  };
  // The -r and -p values are S or comma-separated names, optionally dot-qualified, and each is
  // written verbatim to its own line. -g 030 shows that the rollout value is written as a plain
  // number without leading zeros.
  const Caso casos[] = {
      {"none", "", ""},
      {"every removal", "-r S", "PermiteRemover=S\r\n"},
      {"losses of named objects", "-p PRODUTOS.PRECO,ITENS",
       "PermitePerda=PRODUTOS.PRECO,ITENS\r\n"},
      {"both", "-r ITENS -p S", "PermiteRemover=ITENS\r\nPermitePerda=S\r\n"},
      {"staged rollout", "-g 030", "Liberacao=30\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(saida);
    ASSERT_EQ(Publicar("10.12.2026", c.opcoes), 0) << Ler(Pasta(raiz) + "saida.txt");
    EXPECT_EQ(Ler(saida + "Atualizacao.ini"), "[Atualiza]\r\nVersao=10.12.2026\r\n" + c.linhas +
                                                  "Novidades da vers\xe3o\r\nCorre\xe7\xf5"
                                                  "es\r\n");
    // Without -x, minisign reads the signature from the file name plus .minisig. Exit 0 proves
    // that the permission lines are inside the signed bytes.
    EXPECT_EQ(Rodar("minisign -V -q -p '" + Pasta(raiz) + "chave.pub' -m '" + saida +
                    "Atualizacao.ini' >/dev/null 2>&1"),
              0);
  }
  // Anything but S or names would reach every station's description: refused.
  for (const char* opcao :
       {"-p 'PRODUTOS;DROP'", "-p 'a b'", "-p 'PRODUTOS.'", "-g 101", "-g 'x'", "-g -5"}) {
    SCOPED_TRACE(opcao);
    std::filesystem::remove_all(saida);
    EXPECT_NE(Publicar("10.12.2026", opcao), 0);
    EXPECT_TRUE(Assinaturas().empty());
  }
}

}  // namespace
