#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/run/update_run.h"

class QLabel;
class QTimer;

namespace orbelo::ui {

class TFrmAtualizacaoProgresso;

// Builds the compatibilization of the post-update run; empty: not available.
using FabricaCompatibilizacao = std::function<std::unique_ptr<run::ICompatibilizacao>(
    run::EstadoAtualizacao& estado, std::string& bancoMaster, QWidget* principal)>;

// Main window "Orbelo": its creation runs the whole decision sequence; Timer1 runs the
// closing steps one second after the window is shown. Emits encerrado() when the program
// is to end; Encerrado() is already true after the constructor when the run stopped early.
class TFrmAtualizacao : public QWidget, public run::IJanelaAtualizacao {
  Q_OBJECT

 public:
  // `progresso` is the program's progress window (created hidden at start); when null the
  // window makes its own.
  TFrmAtualizacao(run::OpcoesExecucao opcoes, TFrmAtualizacaoProgresso* progresso = nullptr,
                  FabricaCompatibilizacao fabrica = {}, QWidget* parent = nullptr);
  ~TFrmAtualizacao() override;

  bool Encerrado() const { return encerrado_; }
  run::ExecucaoAtualizacao& Execucao() { return *execucao_; }
  TFrmAtualizacaoProgresso* Progresso() const { return progresso_; }

  QLabel* lbStatus = nullptr;
  QLabel* lbVersaoAtual = nullptr;
  QLabel* lbVersaoBaixada = nullptr;
  QTimer* Timer1 = nullptr;

  // run::IJanelaAtualizacao
  void MostrarStatus(const std::string& texto) override;
  void MostrarVersoes(const std::string& atual, const std::string& baixada) override;
  void ProcessarMensagens() override;
  void Avisar(const std::string& texto) override;
  void MostrarErro(const std::string& texto) override;
  int MostrarInformativo(run::EstadoAtualizacao& estado) override;
  void ZerarProgresso() override;
  void MostrarProgresso(const std::string& arquivo) override;
  void IniciarPassoProgresso() override;
  bool Transferindo(std::int64_t recebidos, std::int64_t total) override;
  void EncerrarPassoProgresso() override;
  void FecharProgresso() override;
  void MostrarReinicio() override;
  std::unique_ptr<run::ICompatibilizacao> CriarCompatibilizacao(run::EstadoAtualizacao& estado,
                                                                std::string& bancoMaster) override;
  void IniciarTimer() override;
  void Encerrar() override;
  void ConfiguracaoLida(const run::ConfiguracaoAtualizador& config) override;

 signals:
  void encerrado();

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  void Timer1Timer();
  // The status text as it fits the label.
  QString TextoStatus(const QString& texto) const;
  // Stops the timer and runs one step of the run; an exception the step lets out is shown and
  // ends the program.
  void ExecutarPasso(void (run::ExecucaoAtualizacao::*passo)());

  std::unique_ptr<TFrmAtualizacaoProgresso> progressoProprio_;
  TFrmAtualizacaoProgresso* progresso_ = nullptr;
  FabricaCompatibilizacao fabrica_;
  std::unique_ptr<run::ExecucaoAtualizacao> execucao_;
  bool encerrado_ = false;
};

}  // namespace orbelo::ui
