// The station settings that carry the upgrade's filter to the compatibilization.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/run/settings.h"
#include "tests/support/temp_folder.h"

namespace {

// Excludes come from the station file split at commas with blanks trimmed, and includes from the
// environment; PularTipos=grants turns on SkipGrants and leaves SkipDescriptions off.
TEST(UpgradeFilterSettings, StationSettingsGiveTheFilter) {
  TempFolder folder("filter-settings");
  std::ofstream(folder.file("Atualizador.ini"))
      << "[Atualizador]\nExcluirObjetos=CLI_*, table:TMP_%\nPularTipos=grants\n";
  // Unsetting the exclude variable keeps the file's list as the only source.
  unsetenv("ORBELO_EXCLUIR_OBJETOS");
  setenv("ORBELO_INCLUIR_OBJETOS", "V_*", 1);
  const auto config = orbelo::run::CarregarConfiguracao(folder.path().string() + "/");
  // The variable is cleared right after loading, so no value is left for other tests.
  unsetenv("ORBELO_INCLUIR_OBJETOS");
  const TUpgradeFilter f = orbelo::run::FiltroCompatibilizacao(config);
  EXPECT_EQ(f.Exclude, (std::vector<std::string>{"CLI_*", "table:TMP_%"}));
  EXPECT_EQ(f.Include, (std::vector<std::string>{"V_*"}));
  EXPECT_TRUE(f.SkipGrants);
  EXPECT_FALSE(f.SkipDescriptions);
}

}  // namespace
