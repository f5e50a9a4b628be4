#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/run/run_state.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orbelo::ui {

// What the connection check of "Sim" found out.
struct ResultadoVerificacao {
  bool conectou = false;       // false: the database could not be opened or queried
  std::string versaoFirebird;  // first character of the engine version, when connected
  bool liberado = false;       // no more attachments than allowed
};

// Notice dialog of a new version: shows the pending version description and lets the update
// go on only after a connection check finds no other user attached. Shown modally by the run.
class TFrmInformativo : public QDialog {
  Q_OBJECT

 public:
  using Verificador = std::function<ResultadoVerificacao()>;

  // `pastaAtualizacao` is the update folder (its "AtualizacaoTemp.ini" is shown), `executavel`
  // the updater's own file (its date goes to lbVersao, in the station's `formatoData`),
  // `verificar` the connection check.
  TFrmInformativo(std::string pastaAtualizacao, std::string executavel, Verificador verificar,
                  QWidget* parent = nullptr, std::string formatoData = "dd/mm/yyyy");

  // 1 when the user went on through "Prosseguir", 0 otherwise.
  int RespostaInformativo() const { return resposta_; }
  // The Firebird digit found by the last successful check; empty before.
  const std::string& VersaoFirebird() const { return versaoFirebird_; }

  // Unattended: once shown, the dialog presses "Sim" itself; when the check does not let the
  // update go on, it answers "Não" instead of waiting.
  void DefinirDesassistido(bool ligado) { desassistido_ = ligado; }

  // Called once the dialog is on screen; tests use it to press its buttons.
  static std::function<void(TFrmInformativo&)>& AoMostrar();

  QLabel* Label1 = nullptr;
  QPlainTextEdit* mnInformacao = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* btSim = nullptr;
  QPushButton* btNao = nullptr;
  QPushButton* btProsseguir = nullptr;
  QLabel* lbVersao = nullptr;

 protected:
  void showEvent(QShowEvent* evento) override;
  void reject() override;                         // Escape does not close it: only its buttons do
  void closeEvent(QCloseEvent* evento) override;  // nor does the window manager

 private:
  void FormShow();
  void btSimClick();
  void btNaoClick();
  void btProsseguirClick();

  std::string pastaAtualizacao_;
  std::string executavel_;
  Verificador verificar_;
  std::string formatoData_;
  int resposta_ = 0;
  std::string versaoFirebird_;
  bool fechando_ = false;
  bool desassistido_ = false;
};

// The check of "Sim" on the customer database named by the state (engine digit,
// attachments); it also sets estado.VersaoFirebird.
TFrmInformativo::Verificador VerificadorBanco(run::EstadoAtualizacao& estado);

}  // namespace orbelo::ui
