#pragma once
// Compatibilization window "Compatibilizando...": through the engine's upgrade operation it
// reads the customer's ("target") and the reference ("master") catalogs, compares them, shows
// the script and runs it on the target, with the engine's log, the script and a progress bar
// on screen. The engine runs on this thread and lets the window repaint after each extracted
// object, each executed statement and each progress step (at most every 200 ms), so the window
// never freezes and no engine object is shared between threads.
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/run/permissoes.h"
#include "app/run/update_run.h"
#include "app/ui/frm_atualizacao.h"
#include "engine/upgrade/schema_upgrade.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;

namespace orbelo::ui {

class TDataMdIbx;

class TForm1 : public QWidget, public run::ICompatibilizacao {
  Q_OBJECT

 public:
  // FormCreate runs here: the main status line reads "Atualização não Concluída!", the edits
  // get the customer's and the reference database's strings, and bancoMaster is completed.
  TForm1(run::EstadoAtualizacao& estado, std::string& bancoMaster, TDataMdIbx& dados,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // Both catalogs, target first (the master is not opened when the target cannot be read);
  // false when either could not be opened or read.
  bool ExtrairBancos() override;
  // Builds the script into MemoResult; an error is shown in a box and written after "Erro: ".
  bool CompararBancos() override;
  // Backs the target up (unless turned off) and runs the script; then reads and compares
  // again. False when the backup failed, a statement failed, or the target still differs
  // from the master afterwards; the log names the failed statements and the backup.
  bool ExecutarScript() override;
  // Why the steps did not all succeed (Portuguese, one line).
  std::string Causa() const override;

  // Engine events. The engine's own lines are English: the log box shows those the run has
  // always shown in Portuguese ("Database: ... aberto.", "< Extração Encerrada. >"); the others
  // are kept for the technician (RegistroTecnico, and the file saved after a failure).
  void LogNextLine(void* sender, const std::string& texto);
  // A step of the engine, worded in Portuguese in the log box (the backup's growth on the bar).
  void EtapaMotor(TUpgradeStep etapa, std::int64_t quantidade);
  const QStringList& RegistroTecnico() const { return registro_; }
  void ProgressUpdate(void* sender, int valor, int maximo);

  // The backup written before the script; empty when none was made.
  const std::string& ArquivoBackup() const { return Upgrade.Result().BackupFile; }
  // Statements of the last execution that failed.
  const std::vector<TUpgradeFailure>& Falhas() const { return Upgrade.Result().Failures; }

  QLabel* Label5 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* fnDatabaseMaster = nullptr;
  QLineEdit* fnDatabaseTarget = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPlainTextEdit* MemoExtr = nullptr;
  QSplitter* Splitter1 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QPlainTextEdit* MemoResult = nullptr;
  QProgressBar* Gauge1 = nullptr;

  // The engine's upgrade operation on the data module's two databases: it holds the two
  // connections, the two structures, the two extractors, the comparer and the executor.
  TSchemaUpgrade Upgrade;

  // Least time between two repaints while the engine works (200 ms by default).
  static void DefinirIntervaloPintura(int ms);

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  void FormCreate(std::string& bancoMaster);
  std::string PastaBackup() const;
  void Linha(const std::string& texto);
  // Appends the lines logged since the last repaint to the log box.
  void Descarregar();
  void ProcessarMensagens(bool agora = false);
  // Saves the log box beside the program after a failed run: the window is gone right after.
  void GuardarLog();
  // The outcome on the window: its heading, the cause in the box, a picture when asked.
  void Concluir(bool ok);

  run::EstadoAtualizacao& estado_;
  TDataMdIbx& dados_;
  QElapsedTimer desdePintura_;
  QStringList pendentes_;
  QStringList registro_;
  std::vector<TUpgradeHazard> recusados_;
  std::string falhaEtapa_;  // the step that failed before the script could run
};

// Builds, shows and returns the compatibilization window of a post-update run.
FabricaCompatibilizacao FabricaTForm1(TDataMdIbx& dados);

}  // namespace orbelo::ui
