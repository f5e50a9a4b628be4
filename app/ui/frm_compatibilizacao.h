#pragma once
// Compatibilization window "Compatibilizando...": reads the customer's ("target") and the
// reference ("master") catalogs, compares them, shows the script and runs it on the target,
// with the engine's log, the script and a progress bar on screen. The engine runs on this
// thread and lets the window repaint after each extracted object, each executed statement and
// each progress step, so the window never freezes and no engine object is shared between
// threads.
#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/run/update_run.h"
#include "app/ui/frm_atualizacao.h"
#include "engine/access/dbc_connection_ibx.h"
#include "engine/compare/db_comparer.h"
#include "engine/extract/ib_database_extract.h"
#include "engine/model/db_structure.h"
#include "engine/script/ib_sql_exec.h"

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

  // Both catalogs, target first; false when either could not be opened or read.
  bool ExtrairBancos() override;
  // Builds the script into MemoResult; an error is shown in a box and written after "Erro: ".
  bool CompararBancos() override;
  // Backs the target up (unless turned off) and runs the script. False when the backup
  // failed, a statement failed, or the target still differs from the master afterwards.
  bool ExecutarScript() override;

  // Engine events.
  void LogNextLine(void* sender, const std::string& texto);
  void ProgressUpdate(void* sender, int valor, int maximo);

  // The backup written before the script; empty when none was made.
  const std::string& ArquivoBackup() const { return arquivoBackup_; }
  // Statements of the last execution that failed, as "statement: error".
  const std::vector<std::string>& Falhas() const { return falhas_; }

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

  TDBStructure DBStructure1;
  TDBStructure DBStructure2;
  TIBDBExtract IBDBExtract1;
  TIBDBExtract IBDBExtract2;
  TIBSQLExec IBSQLExec;
  TDBComparer DBComparer1;

  // The window shown while the engine works: the one DebugLineProc writes to.
  static TForm1* Atual();
  // Least time between two repaints while the engine works (40 ms by default).
  static void DefinirIntervaloPintura(int ms);

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  void FormCreate(std::string& bancoMaster);
  bool ExtrairTarget();
  bool ExtrairMaster();
  bool Extrair(TDBCConnectionIBX& conexao, FbDatabase& banco, TDBStructure& estrutura,
               TIBDBExtract& extrator);
  bool FazerBackup();
  bool Verificar();
  void Linha(const std::string& texto);
  void ProcessarMensagens(bool agora = false);
  // Saves the log box beside the program after a failed run: the window is gone right after.
  void GuardarLog();

  run::EstadoAtualizacao& estado_;
  TDataMdIbx& dados_;
  QElapsedTimer desdePintura_;
  std::vector<std::string> errosExtracao_;
  std::vector<std::string> falhas_;
  std::string arquivoBackup_;
  TForm1* anterior_ = nullptr;
};

// Builds, shows and returns the compatibilization window of a post-update run.
FabricaCompatibilizacao FabricaTForm1(TDataMdIbx& dados);

}  // namespace orbelo::ui
