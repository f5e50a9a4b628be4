// A station on loopback, as every end-to-end test of the updater sets it up: its program and
// update folders, the vendor's update server (HTTP) and time server (SNTP), the vendor's signing
// key, the settings files that point the updater at them, and a run of the window.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/run/update_run.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/loopback_sntp_responder.h"

namespace appui_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline void Gravar(const fs::path& arquivo, const std::string& conteudo) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
  f << conteudo;
}

inline std::string Ler(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Waits for a file written by a detached process; empty when it did not come in time.
inline std::string EsperarArquivo(const fs::path& arquivo, std::chrono::milliseconds limite = 20s) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    std::error_code erro;
    if (fs::exists(arquivo, erro)) {
      std::this_thread::sleep_for(100ms);  // let the writer finish its line
      return Ler(arquivo);
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

// A version description as the update server keeps it (Windows-1252 text).
inline std::string Descricao(const std::string& versao) {
  return "[Atualiza]\r\nVersao=" + versao + "\r\nNovidades desta vers\xE3o\r\n";
}

// A developer's own settings must not leak into the runs.
inline void LimparAmbiente() {
  for (const char* v : {"ORBELO_URL_BASE", "ORBELO_SERVIDOR_HORA", "ORBELO_USUARIO_BANCO",
                        "ORBELO_SENHA_BANCO", "ORBELO_CHAVE_PUBLICA", "ORBELO_FORMATO_DATA",
                        "ORBELO_DESASSISTIDO", "ORBELO_BACKUP_BANCO"}) {
    unsetenv(v);
  }
}

class Estacao {
 public:
  // Folders "prog" (the station's program folder), "upd" (the update folder) and "web" (what
  // the update server serves) under raiz; both servers listening; the vendor's key pair made.
  explicit Estacao(const fs::path& raiz)
      : raiz_(raiz),
        programa(raiz / "prog"),
        atualizacao(raiz / "upd"),
        web(raiz / "web"),
        secreta(raiz / "chave.key"),
        http(web.string()) {
    for (const fs::path& p : {programa, atualizacao, web}) fs::create_directories(p);
    http.Start();
    sntp.Start();
    const fs::path pub = raiz / "chave.pub";
    EXPECT_EQ(0, std::system(("minisign -G -W -f -p '" + pub.string() + "' -s '" +
                              secreta.string() + "' >/dev/null 2>&1")
                                 .c_str()));
    std::istringstream linhas(Ler(pub));
    for (std::string linha; std::getline(linhas, linha);) {
      if (!linha.empty() && linha.rfind("untrusted", 0) != 0) chavePublica = linha;
    }
  }
  ~Estacao() { Parar(); }
  Estacao(const Estacao&) = delete;
  Estacao& operator=(const Estacao&) = delete;

  void Parar() {
    http.Stop();
    sntp.Stop();
  }

  // "Atualizador.ini": the loopback servers, the vendor's key (unless comChave is false), then
  // the extra lines ("Chave=valor\r\n"...).
  void Configurar(const std::string& extra = "", bool comChave = true) const {
    Gravar(programa / "Atualizador.ini",
           "[Atualizador]\r\nURLBase=" + http.BaseUrl() +
               "\r\nServidorHora=127.0.0.1:" + std::to_string(sntp.Port()) + "\r\n" +
               (comChave ? "ChavePublica=" + chavePublica + "\r\n" : "") + extra);
  }

  // "Alias.ini": the customer database, the update folder, the client application and the
  // server copies the station keeps (VERSAO=), then the extra lines.
  void Alias(const std::string& banco, const std::string& aplicacao, const fs::path& versao,
             const std::string& extra = "", bool comAtualizacao = true) const {
    std::string texto = "DB=" + banco + "\r\n";
    if (comAtualizacao) texto += "ATUALIZACAO=" + atualizacao.string() + "\r\n";
    texto += "APLICACAO=" + aplicacao + "\r\n";
    if (!versao.empty()) texto += "VERSAO=" + versao.string() + "\r\n";
    Gravar(programa / "Alias.ini", texto + extra);
  }

  // The vendor's release tool publishes a version from the files given (name, content) with
  // the notes, and its options ("-p PRODUTOS.PRECO"...).
  void Publicar(const std::string& versao, const std::map<std::string, std::string>& arquivos,
                const std::string& opcoes = "",
                const std::string& notas = "Novidades desta vers\xE3o\r\n") const {
    const fs::path compilados = raiz_ / "compilados";
    fs::remove_all(compilados);
    for (const auto& [nome, conteudo] : arquivos) Gravar(compilados / nome, conteudo);
    Gravar(raiz_ / "notas.txt", notas);
    const std::string comando = std::string(ORBELO_SOURCE_DIR) + "/scripts/publicar -s '" +
                                secreta.string() + "' -v '" + versao + "' " + opcoes + " -n '" +
                                (raiz_ / "notas.txt").string() + "' '" + compilados.string() +
                                "' '" + web.string() + "' </dev/null >'" +
                                (raiz_ / "publicar.txt").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(comando.c_str())) << Ler(raiz_ / "publicar.txt");
  }

  // Runs the main window as the program does, in the program folder, until it asks to end.
  std::unique_ptr<orbelo::ui::TFrmAtualizacao> Executar(
      std::vector<std::string> argumentos, orbelo::ui::TFrmAtualizacaoProgresso& progresso,
      orbelo::ui::FabricaCompatibilizacao fabrica = {},
      std::chrono::milliseconds limite = 120s) const {
    orbelo::run::OpcoesExecucao opcoes;
    opcoes.argumentos = std::move(argumentos);
    opcoes.pastaPrograma = programa.string() + "/";
    opcoes.executavel = (programa / "Versao.exe").string();
    opcoes.esperaAplicacaoMs = 50;
    auto janela = std::make_unique<orbelo::ui::TFrmAtualizacao>(std::move(opcoes), &progresso,
                                                                std::move(fabrica));
    if (!janela->Encerrado()) {
      QEventLoop laco;
      QObject::connect(janela.get(), &orbelo::ui::TFrmAtualizacao::encerrado, &laco,
                       &QEventLoop::quit);
      QTimer::singleShot(static_cast<int>(limite.count()), &laco, &QEventLoop::quit);
      janela->show();
      laco.exec();
    }
    EXPECT_TRUE(janela->Encerrado());
    return janela;
  }

 private:
  fs::path raiz_;

 public:
  fs::path programa, atualizacao, web, secreta;
  std::string chavePublica;
  testnet::LoopbackHttpServer http;
  testnet::LoopbackSntpResponder sntp;
};

}  // namespace appui_e2e
