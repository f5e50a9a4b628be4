// The compatibilization through the updater's window (offscreen) beside "fbschema apply" of
// the same pair: the generated schema and its changed copy that bench_fbschema keeps.
//
// Usage: bench_window [folder] [runs] [--tables N]
// The master and target of bench_fbschema are used from the folder (bench_fbschema generates
// them, one run, when they are missing). Every run starts from two fresh copies of the target,
// made outside the timing; both paths run without a backup and drop what the master lacks.
// The window's time is its three steps (extraction, comparison, script with the verification)
// in this process; fbschema's is the whole program. Figures are medians of the runs (default 3).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/run/run_state.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/frm_compatibilizacao.h"
#include "bench/bench_support.h"

using namespace bench;

namespace {

// The window's three steps on a copy of the target; seconds, or a negative value when the run
// did not converge.
double Janela(const std::string& master, const std::string& target, const fs::path& folder) {
  orbelo::run::EstadoAtualizacao estado;
  estado.PastaPrograma = folder.string() + "/";
  estado.CarimboData = "bench";
  estado.BancoDados = target;
  estado.Config.UsuarioBanco = "SYSDBA";
  estado.Config.BackupBanco = false;
  orbelo::ui::TDataMdIbx dados;
  std::string bancoMaster = master;
  const auto inicio = Clock::now();
  // BENCH_PINTURA_MS: another least time between repaints, to measure what painting costs.
  if (const char* ms = std::getenv("BENCH_PINTURA_MS"))
    orbelo::ui::TForm1::DefinirIntervaloPintura(std::atoi(ms));
  orbelo::ui::TForm1 janela(estado, bancoMaster, dados);
  janela.show();
  const bool ok = janela.ExtrairBancos() && janela.CompararBancos() && janela.ExecutarScript();
  const double s = Seconds(inicio);
  return ok ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacao(argc, argv);
  const Args args = ParseArgs(argc, argv, 3);
  const fs::path folder = args.Folder;
  const int runs = args.Runs;
  const int tables = args.Tables;
  const std::string fbschema = FbschemaPath();
  const std::string master = (folder / "master.fdb").string();
  const std::string target = (folder / "target.fdb").string();
  if (!fs::exists(master) || !fs::exists(target)) {
    const std::string gerar = Quoted((BuildDir() / "bench" / "bench_fbschema").string()) + " " +
                              Quoted(folder.string()) + " 1 --tables " + std::to_string(tables);
    std::printf("generating with: %s\n", gerar.c_str());
    if (Timed(gerar).Status != 0 || !fs::exists(master) || !fs::exists(target)) {
      std::fprintf(stderr, "bench_window: cannot generate the databases\n");
      return 1;
    }
  }
  const std::string daJanela = (folder / "window-target.fdb").string();
  const std::string doFbschema = (folder / "apply-target.fdb").string();

  std::vector<double> tJanela, tFbschema;
  std::printf("load before: %s\n", Load().c_str());
  for (int i = 1; i <= runs; ++i) {
    fs::copy_file(target, daJanela, fs::copy_options::overwrite_existing);
    fs::copy_file(target, doFbschema, fs::copy_options::overwrite_existing);
    const double j = Janela(master, daJanela, folder);
    const RunResult a =
        Timed(Quoted(fbschema) + " apply " + Quoted(master) + " " + Quoted(doFbschema) +
              " --allow-drop --allow-lossy --no-backup >/dev/null 2>&1 </dev/null");
    std::printf("run %d: window %.2f s%s, fbschema apply %.2f s (exit %d), load %s\n", i, j,
                j < 0 ? " (did not converge)" : "", a.Seconds, a.Status, Load().c_str());
    if (j < 0 || a.Status != 0) {
      std::fprintf(stderr, "bench_window: both paths must converge\n");
      return 1;
    }
    tJanela.push_back(j);
    tFbschema.push_back(a.Seconds);
  }
  const double j = Median(tJanela), a = Median(tFbschema);
  std::printf(
      "median of %d (%d tables): window %.2f s, fbschema apply %.2f s, window adds %.1f%%\n", runs,
      tables, j, a, (j / a - 1) * 100);
  return 0;
}
