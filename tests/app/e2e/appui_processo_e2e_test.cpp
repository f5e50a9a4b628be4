// The updater as a scheduler starts it: the real program in a child process, against loopback
// peers, with its exit status, its usage text and a memory limit of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/run/cp1252.h"
#include "tests/app/e2e/appui_estacao.h"
#include "tests/support/fb_server.h"
#include "tests/support/fb_temp_database.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using appui_e2e::Gravar;
using appui_e2e::Ler;

namespace {

int Rodar(const std::string& comando) {
  return std::system((comando + " >/dev/null 2>&1").c_str());
}

// The program as built, beside this test's folder of the build tree.
fs::path VersaoExe() {
  const auto self = fs::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path() / "app" / "Versao.exe";
}

struct Filho {
  int status = -1;    // exit status, or -1 when it did not exit normally
  long picoKb = 0;    // peak resident memory
  std::string saida;  // standard output
};

// Runs programa with args in pasta; limiteDados (bytes) caps its heap and private mappings.
Filho Executar(const fs::path& programa, const std::vector<std::string>& args,
               const fs::path& pasta, rlim_t limiteDados = RLIM_INFINITY) {
  const fs::path arquivoSaida = pasta / "saida.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    ::chdir(pasta.c_str());
    const int saida = ::open(arquivoSaida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nada = ::open("/dev/null", O_RDWR);
    ::dup2(nada, 0);
    ::dup2(saida, 1);
    ::dup2(nada, 2);
    if (limiteDados != RLIM_INFINITY) {
      const rlimit limite{limiteDados, limiteDados};
      ::setrlimit(RLIMIT_DATA, &limite);
      // Thread stacks count as data: the usual 8 MiB each would use the limit up unread.
      const rlimit pilha{1 << 20, 1 << 20};
      ::setrlimit(RLIMIT_STACK, &pilha);
    }
    std::vector<char*> argv;
    std::string nome = programa.string();
    argv.push_back(nome.data());
    std::vector<std::string> copia = args;
    for (std::string& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(nome.c_str(), argv.data());
    ::_exit(127);
  }
  Filho f;
  int estado = 0;
  rusage uso{};
  ::wait4(pid, &estado, 0, &uso);
  if (WIFEXITED(estado)) f.status = WEXITSTATUS(estado);
  f.picoKb = uso.ru_maxrss;
  f.saida = Ler(arquivoSaida);
  return f;
}

TEST(ProcessoE2E, AjudaMostraOUsoSemExecutarNada) {
  TempFolder pasta("appui");
  fs::copy_file(VersaoExe(), pasta.path() / "Versao.exe");
  for (const char* opcao : {"--help", "-h"}) {
    SCOPED_TRACE(opcao);
    const Filho f = Executar(pasta.path() / "Versao.exe", {opcao}, pasta.path());
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.saida.rfind("uso: Versao.exe", 0), 0u) << f.saida;
    EXPECT_NE(f.saida.find("Saída: 0"), std::string::npos) << f.saida;
  }
  // Nothing ran: a run would have written its log beside the program.
  EXPECT_FALSE(fs::exists(pasta.path() / "VersaoURL_LOG.txt"));
}

class ProcessoAtualizacaoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FbServerAvailable());
    estacao_ = std::make_unique<appui_e2e::Estacao>(raiz_.path());
    programa_ = estacao_->programa;
    atualizacao_ = estacao_->atualizacao;
    web_ = estacao_->web;
    // The updater reads its settings beside its own executable.
    fs::copy_file(VersaoExe(), programa_ / "Versao.exe");

    // The customer database through the loopback server: the updater holds no engine of its
    // own, as on a station.
    TempDatabase::Options opcoes;
    opcoes.serverReachable = true;
    opcoes.charSet = "WIN1252";
    banco_ = std::make_unique<TempDatabase>(opcoes);
    banco_->execute("CREATE TABLE Configuracoes (id INTEGER, versao VARCHAR(20));");
    banco_->detach();

    estacao_->Configurar("SenhaBanco=" + fbSysdbaPassword() +
                         "\r\nDesassistido=S\r\nLimiteProgramaMB=300\r\nTempoStatusSeg=0\r\n");
    estacao_->Alias(fbServerName(banco_->path()), "true", {});
    Gravar(atualizacao_ / "Atualizacao.ini", "[Atualiza]\r\nVersao=01.12.2026\r\n");
    Gravar(atualizacao_ / "Orbelo.exe", "cliente antigo");
  }

  void TearDown() override { estacao_.reset(); }

  void Assinar(const std::string& nome, bool legado = false,
               const std::string& versao = "10.12.2026") {
    const std::string arquivo = (web_ / nome).string();
    ASSERT_EQ(0, Rodar("minisign -S -W " + std::string(legado ? "-l " : "") + "-s '" +
                       estacao_->secreta.string() + "' -m '" + arquivo +
                       "' -t \"$(printf 'arquivo:" + nome + "\\tversao:" + versao + "')\""));
  }

  void Publicar(const std::string& nome, const std::string& conteudo,
                const std::string& versao = "10.12.2026") {
    Gravar(web_ / nome, conteudo);
    Assinar(nome, false, versao);
  }

  std::string Log() const { return Ler(programa_ / "VersaoURL_LOG.txt"); }

  TempFolder raiz_{"appui"};
  std::unique_ptr<appui_e2e::Estacao> estacao_;
  fs::path programa_, atualizacao_, web_;
  std::unique_ptr<TempDatabase> banco_;
};

// A 250 MB client executable whose signature is in the legacy format (which signs the whole
// file at once): refused, the update folder keeps its client, the run exits 1, and the process
// never held the download in memory: its heap is capped well below the body's size.
TEST_F(ProcessoAtualizacaoE2E, AssinaturaLegadaSobreCorpoGrandeRecusadaComPoucaMemoria) {
  Publicar("Atualizacao.ini", "[Atualiza]\r\nVersao=10.12.2026\r\n");
  Publicar("Tabelas.tbl", "tabelas novas");
  // Signed in the legacy form over a small file of the same release, then served beside a
  // large body: a forged signature that names the right file and version.
  Gravar(web_ / "Orbelo.txt", "pequeno");
  Assinar("Orbelo.txt", true);
  {
    std::ofstream corpo(web_ / "Orbelo.txt", std::ios::binary | std::ios::trunc);
    const std::string mega(1 << 20, 'o');
    for (int i = 0; i < 250; ++i) corpo << mega;
  }

  const Filho f = Executar(programa_ / "Versao.exe", {}, programa_, 64ull << 20);

  EXPECT_EQ(f.status, 1) << Log();
  EXPECT_LT(f.picoKb, 64 * 1024);
  const std::string log = Log();
  EXPECT_NE(log.find(orbelo::run::Utf8ParaCp1252("Assinatura inválida: Orbelo.exe")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("legacy signature format not accepted"), std::string::npos) << log;
  EXPECT_EQ(Ler(atualizacao_ / "Orbelo.exe"), "cliente antigo");
  for (const auto& e : fs::directory_iterator(atualizacao_)) {
    EXPECT_EQ(e.path().filename().string().find(".baixando"), std::string::npos) << e.path();
  }
}

// Exit status of each way a scheduled run can end.
TEST_F(ProcessoAtualizacaoE2E, StatusDeSaidaDizComoAExecucaoTerminou) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    int status;
  };
  const Caso casos[] = {
      {"nothing new",
       [&] { Publicar("Atualizacao.ini", "[Atualiza]\r\nVersao=01.12.2026\r\n", "01.12.2026"); },
       0},
      {"no version description on the server", [] {}, 2},
      {"time server silent, update server's clock",
       [&] {
         estacao_->sntp.Stop();
         Publicar("Atualizacao.ini", "[Atualiza]\r\nVersao=01.12.2026\r\n", "01.12.2026");
       },
       0},
      {"time and update servers silent",
       [&] {
         estacao_->sntp.Stop();
         estacao_->http.Stop();
       },
       2},
      {"no settings file", [&] { fs::remove(programa_ / "Alias.ini"); }, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    fs::remove_all(raiz_.path());
    SetUp();
    c.preparar();
    const Filho f = Executar(programa_ / "Versao.exe", {}, programa_);
    EXPECT_EQ(f.status, c.status) << Log();
  }
}

}  // namespace
