#pragma once
// Signs files with the real signing tool, keys kept in a temporary folder.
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
  // The public key file's text, as the settings take it.
  std::string ChavePublica() const { return Ler(pasta_.file(nome_ + ".pub")); }
  // Writes arquivo + ".minisig".
  void Assinar(const std::string& arquivo) const {
    EXPECT_EQ(
        Rodar("minisign -S -W -s " + Aspas(pasta_.file(nome_ + ".key")) + " -m " + Aspas(arquivo)),
        0);
  }

 private:
  static int Rodar(const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()); }
  static std::string Aspas(const std::string& s) { return "'" + s + "'"; }
  TempFolder pasta_{"apprun-chaves"};
  std::string nome_;
};

}  // namespace apprun_test
