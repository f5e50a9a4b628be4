#include <gtest/gtest.h>

#include "app/run/batch_file.h"
#include "app/run/text_file.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;
using namespace apprun_test;

TEST(AppRunBatch, TenLinesWithFolderAndDigit) {
  struct Caso {
    const char* pasta;
    const char* digito;
    const char* linha7;
    const char* linha9;
  };
  const Caso casos[] = {
      {"\\\\srv\\dados\\", "3", "Copy \\\\srv\\dados\\Versao.exe/v/y", "Start versao.exe 2 3"},
      {"  C:\\Orbelo\\", "2", "Copy C:\\Orbelo\\Versao.exe/v/y", "Start versao.exe 2 2"},
      {"\\\\srv\\dados\\", "", "Copy \\\\srv\\dados\\Versao.exe/v/y", "Start versao.exe 2 "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pasta);
    const std::vector<std::string> esperado = {
        "echo off",
        "mode con cols=62 lines=22",
        "setlocal enabledelayedexpansion",
        "title Aguarde...",
        "set espera=2",
        "@choice /T %espera% /C y /CS /D y",
        c.linha7,
        "rem vai executar o versao.exe sem baixar novamente os arquivos",
        c.linha9,
        "Exit",
    };
    EXPECT_EQ(TextoVersaoAux(c.pasta, c.digito), esperado);
  }
}

TEST(AppRunBatch, FileReplacedInTheCurrentFolderWithCrLf) {
  TempFolder t("apprun");
  Escrever(t.file("VersaoAux.bat"), "conteudo antigo que era mais longo que tudo\r\n");
  EstadoAtualizacao e;
  EstadoDeTeste(e, Pasta(t));
  e.PastaAtualizacao = "\\\\srv\\dados\\";
  e.VersaoFirebird = "3";
  EXPECT_EQ(GravarVersaoAux(e), t.file("VersaoAux.bat"));
  EXPECT_EQ(Ler(t.file("VersaoAux.bat")),
            "echo off\r\n"
            "mode con cols=62 lines=22\r\n"
            "setlocal enabledelayedexpansion\r\n"
            "title Aguarde...\r\n"
            "set espera=2\r\n"
            "@choice /T %espera% /C y /CS /D y\r\n"
            "Copy \\\\srv\\dados\\Versao.exe/v/y\r\n"
            "rem vai executar o versao.exe sem baixar novamente os arquivos\r\n"
            "Start versao.exe 2 3\r\n"
            "Exit\r\n");

  e.PastaCorrente = Pasta(t) + "nao/existe/";
  EXPECT_THROW(GravarVersaoAux(e), ErroArquivo);
}
