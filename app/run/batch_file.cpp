#include "app/run/batch_file.h"

#include "app/run/alias_file.h"
#include "app/run/state_files.h"
#include "app/run/text_file.h"

namespace orbelo::run {

std::vector<std::string> TextoVersaoAux(const std::string& pastaAtualizacao,
                                        const std::string& versaoFirebird) {
  return {
      "echo off",
      "mode con cols=62 lines=22",
      "setlocal enabledelayedexpansion",
      "title Aguarde...",
      "set espera=2",
      "@choice /T %espera% /C y /CS /D y",
      "Copy " + Aparar(pastaAtualizacao + "Versao.exe") + "/v/y",
      "rem vai executar o versao.exe sem baixar novamente os arquivos",
      "Start versao.exe 2 " + versaoFirebird,
      "Exit",
  };
}

std::string GravarVersaoAux(EstadoAtualizacao& estado) {
  estado.Log.AddSalvar("Vai criar VersaoAux.bat");
  std::string arquivo = estado.PastaCorrente + kVersaoAux;
  GravarLinhas(arquivo, TextoVersaoAux(estado.PastaAtualizacao, estado.VersaoFirebird));
  return arquivo;
}

}  // namespace orbelo::run
