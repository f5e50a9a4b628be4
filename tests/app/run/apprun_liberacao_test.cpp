/*
 * Tests the staged release: PosicaoNaLiberacao maps a station id to a fixed place from 0 to 99,
 * LiberadaPara decides from that place and a percentage, and LerLiberacao reads that percentage
 * from the version description. Raising the percentage never drops a station already released.
 */
#include <gtest/gtest.h>

#include "app/run/liberacao.h"
#include "tests/app/run/apprun_helpers.h"

using namespace orbelo::run;

namespace {

// The place must not change between platforms, builds or runs: FNV-1a of the bytes.
TEST(AppRunLiberacao, PosicaoEhEstavelEVaiDeZeroANoventaENove) {
  EXPECT_EQ(PosicaoNaLiberacao(""), 37);   // 14695981039346656037 % 100
  EXPECT_EQ(PosicaoNaLiberacao("a"), 96);  // 0xaf63dc4c8601ec8c % 100
  for (int n = 0; n < 1000; ++n) {
    const std::string id = "estacao-" + std::to_string(n);
    const int p = PosicaoNaLiberacao(id);
    ASSERT_GE(p, 0);
    ASSERT_LT(p, 100);
    ASSERT_EQ(p, PosicaoNaLiberacao(id));
    // Raising the percentage never drops a customer already in.
    ASSERT_TRUE(!LiberadaPara(id, 30) || LiberadaPara(id, 60));
  }
  // For this id, zero releases nothing and 100 releases it.
  EXPECT_FALSE(LiberadaPara("a", 0));
  EXPECT_TRUE(LiberadaPara("a", 100));
}

TEST(AppRunLiberacao, PercentualDaDescricao) {
  TempFolder raiz("apprun");
  const std::string arquivo = apprun_test::Pasta(raiz) + "AtualizacaoTemp.ini";
  struct Caso {
    const char* linha;
    int percentual;
  };
  // The Liberacao key is read in any letter case with blanks trimmed; a missing, empty,
  // non-numeric or out-of-range value gives 100.
  for (const Caso& c :
       {Caso{"Liberacao=30", 30}, Caso{"liberacao= 0 ", 0}, Caso{"", 100}, Caso{"Liberacao=", 100},
        Caso{"Liberacao=101", 100}, Caso{"Liberacao=-5", 100}, Caso{"Liberacao=trinta", 100}}) {
    SCOPED_TRACE(c.linha);
    apprun_test::Escrever(arquivo,
                          std::string("[Atualiza]\r\nVersao=10.12.2026\r\n") + c.linha + "\r\n");
    EXPECT_EQ(LerLiberacao(arquivo), c.percentual);
  }
}

}  // namespace
