#pragma once
// Signs files with the real signing tool, keys kept in a temporary folder. The trusted
// comment binds each signature to the file's name and a version, as the release tool does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/app/run/apprun_helpers.h"

namespace apprun_test {

class Assinador {
 public:
  explicit Assinador(const std::string& nome = "chave") : nome_(nome) {
    EXPECT_EQ(Rodar("minisign -G -W -p " + Aspas(pasta_.file(nome_ + ".pub")) + " -s " +
                    Aspas(pasta_.file(nome_ + ".key"))),
              0);
  }
  // The secret key file (no password).
  std::string Secreta() const { return pasta_.file(nome_ + ".key"); }
  // The public key file's text, as the settings take it.
  std::string ChavePublica() const { return Ler(pasta_.file(nome_ + ".pub")); }
  // Writes arquivo + ".minisig" for the file's own name and versao; an empty versao is the
  // file's own "Versao=" line when it has one (a version description), else Versao.
  void Assinar(const std::string& arquivo, std::string versao = "",
               const std::string& nome = "") const {
    if (versao.empty()) versao = VersaoDe(arquivo);
    const std::string base = nome.empty() ? arquivo.substr(arquivo.rfind('/') + 1) : nome;
    EXPECT_EQ(Rodar("minisign -S -W -s " + Aspas(pasta_.file(nome_ + ".key")) + " -m " +
                    Aspas(arquivo) + " -t " + Aspas("arquivo:" + base + "\tversao:" + versao)),
              0);
  }

  // The version files are signed for unless told otherwise.
  std::string Versao = "10.12.2026";

 private:
  static int Rodar(const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()); }
  static std::string Aspas(const std::string& s) { return "'" + s + "'"; }
  std::string VersaoDe(const std::string& arquivo) const {
    const std::string texto = Ler(arquivo);
    const auto p = texto.find("\nVersao=");
    if (p == std::string::npos) return Versao;
    const auto fim = texto.find_first_of("\r\n", p + 8);
    return texto.substr(p + 8, fim == std::string::npos ? std::string::npos : fim - p - 8);
  }
  TempFolder pasta_{"apprun-chaves"};
  std::string nome_;
};

}  // namespace apprun_test
