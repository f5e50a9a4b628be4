#pragma once
// The update run: the decision sequence of the main window's creation (check run or
// post-update run) and the closing steps of its one-shot timer, as plain C++. A window
// drives it through IJanelaAtualizacao; tests drive it with their own implementation.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/run/download_check.h"
#include "app/run/run_state.h"

namespace orbelo::run {

// The three steps of the schema compatibilization, each true on success.
class ICompatibilizacao {
 public:
  virtual ~ICompatibilizacao() = default;
  virtual bool ExtrairBancos() = 0;
  virtual bool CompararBancos() = 0;
  virtual bool ExecutarScript() = 0;
  // Why the steps did not all succeed, in Portuguese, on one line (the hazard that refused
  // the script, the failed statement and the server's message...); empty when unknown.
  virtual std::string Causa() const { return {}; }
};

// Stand-in while no compatibilization window is built in: its creation marks the run
// "Atualização não Concluída!" and every step fails, so the run takes the path of a
// compatibilization that failed without an error.
std::unique_ptr<ICompatibilizacao> CompatibilizacaoIndisponivel(EstadoAtualizacao& estado);

// What the run needs from its window.
class IJanelaAtualizacao {
 public:
  virtual ~IJanelaAtualizacao() = default;

  // lbStatus.
  virtual void MostrarStatus(const std::string& texto) = 0;
  // lbVersaoAtual and lbVersaoBaixada.
  virtual void MostrarVersoes(const std::string& atual, const std::string& baixada) = 0;
  // Lets pending window messages be processed.
  virtual void ProcessarMensagens() = 0;
  // Warning box, title "Atenção".
  virtual void Avisar(const std::string& texto) = 0;
  // Error box for an unexpected error.
  virtual void MostrarErro(const std::string& texto) = 0;
  // Shows the notice dialog modally for the state's update folder and returns its answer
  // (1 go on, 0 not); the dialog sets estado.VersaoFirebird.
  virtual int MostrarInformativo(EstadoAtualizacao& estado) = 0;

  // Progress window: shown with a file name; a step of 20 per download, filled by the
  // transfer's progress; closed after the last download.
  virtual void ZerarProgresso() = 0;
  virtual void MostrarProgresso(const std::string& arquivo) = 0;
  virtual void IniciarPassoProgresso() = 0;
  // Bytes so far and total (-1 when unknown); false cancels the transfer.
  virtual bool Transferindo(std::int64_t recebidos, std::int64_t total) = 0;
  virtual void EncerrarPassoProgresso() = 0;
  virtual void FecharProgresso() = 0;
  // After the downloads of an accepted update: the progress window stays on screen saying the
  // updater restarts, until the program ends and the restarted one shows its own.
  virtual void MostrarReinicio() { FecharProgresso(); }

  // Creates (and shows) the compatibilization for the post-update run. bancoMaster holds
  // the reference database's local path and may be completed by it.
  virtual std::unique_ptr<ICompatibilizacao> CriarCompatibilizacao(EstadoAtualizacao& estado,
                                                                   std::string& bancoMaster) = 0;

  // Starts the closing steps: enables the one-shot 1000 ms timer whose handler calls Timer1Timer.
  virtual void IniciarTimer() = 0;
  // The program ends (no further step runs).
  virtual void Encerrar() = 0;
  // The updater's settings were read (before any box or dialog of the run).
  virtual void ConfiguracaoLida(const ConfiguracaoAtualizador& config) { (void)config; }
};

// How the run ended or where it stands.
enum class FimExecucao {
  EmAndamento,  // FormCreate has not finished, or the closing steps are pending
  SemAlias,     // no settings file
  Travado,      // another station's fresh lock
  Batch,        // the batch was started: it restarts the new updater
  Fechamento,   // closing steps done, client application started
};

// Exit status of the program, for scheduled unattended runs.
enum class CodigoSaida : int {
  Sucesso = 0,       // nothing to do, declined, handed to the batch, or the update completed
  Falhou = 1,        // the accepted update did not complete (download, compatibilization, error)
  SemVerificar = 2,  // the check could not be made (settings, time or update server, description)
};

// Where the run starts and what it was given.
struct OpcoesExecucao {
  std::vector<std::string> argumentos;  // command-line arguments after the program name
  std::string pastaPrograma;            // updater's folder, with trailing separator
  std::string executavel;               // updater's own file (date shown by the dialog)
  int esperaAplicacaoMs = 2000;         // pause before the client application starts
};

class ExecucaoAtualizacao {
 public:
  ExecucaoAtualizacao(IJanelaAtualizacao& janela, OpcoesExecucao opcoes);

  // The whole decision sequence: settings, then the check run or the post-update run.
  // Ends with the program ended (SemAlias, Travado, Batch) or with the timer started.
  void FormCreate();
  // The closing steps: station synchronisation, client application, backup pruning, end.
  void Timer1Timer();

  EstadoAtualizacao& Estado() { return estado_; }
  const EstadoAtualizacao& Estado() const { return estado_; }
  FimExecucao Fim() const { return fim_; }
  const OpcoesExecucao& Opcoes() const { return opcoes_; }
  // 1 when the user accepted the update in the notice dialog.
  int RespostaInformativo() const { return respostaInformativo_; }
  // The post-update run's outcome on the status line, as P6 found it (the closing steps
  // write their own status afterwards); empty in a check run.
  const std::string& StatusPosAtualizacao() const { return statusPosAtualizacao_; }
  // Why the post-update run did not complete (Portuguese, one line); empty otherwise.
  const std::string& CausaPosAtualizacao() const { return causaPosAtualizacao_; }
  // How the program should exit.
  CodigoSaida Saida() const { return saida_; }
  // An error the run did not handle ended the program.
  void ErroInesperado() { saida_ = CodigoSaida::Falhou; }
  // Reference database of the post-update run (as completed by the compatibilization).
  const std::string& BancoMaster() const { return bancoMaster_; }

 private:
  void LigarEstado();
  void Verificacao();
  bool BaixarPrograma(const std::string& url, const std::string& nome, const std::string& arquivo,
                      const std::string& backup, const std::string& exibido, TipoArquivo tipo);
  // manterStatus keeps the status line already set (a failed download says why); fechar
  // false leaves the closing steps to the caller.
  void CancelarVerificacao(const std::string& motivo, bool manterStatus = false,
                           bool fechar = true);
  void PosAtualizacao();
  void RegistrarResultado();
  // Posts the run's outcome to URLRelatorio when set; a failed post is only logged.
  void EnviarRelatorio(FimExecucao fim);
  void IniciarFechamento();
  // A check run that stops early for a cause: the status line names it, and it stays the
  // last status once the closing steps have written theirs.
  void PararVerificacao();
  void Encerrar(FimExecucao fim);
  void AtualizarVersoes();
  std::string ArquivoAtualizacao(const std::string& nome) const;

  IJanelaAtualizacao& janela_;
  OpcoesExecucao opcoes_;
  EstadoAtualizacao estado_;
  FimExecucao fim_ = FimExecucao::EmAndamento;
  int respostaInformativo_ = 0;
  bool backupsFeitos_ = false;
  std::string bancoMaster_;
  std::string statusPosAtualizacao_;
  std::string causaPosAtualizacao_;
  std::string causaVerificacao_;
  CodigoSaida saida_ = CodigoSaida::Sucesso;
  std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
};

// The outcome report of one run as one JSON object: customer (the database file's name), station,
// installed and offered version, kind of run, outcome ("atualizada", "baixada", "falhou",
// "sem_verificar", "sem_atualizacao"), cause and duration. No path, URL or password.
struct RelatorioExecucao {
  std::string cliente, estacao, instalada, oferecida, execucao, resultado, causa;
  long long duracaoSeg = 0;
};
std::string RelatorioJson(const RelatorioExecucao& r);

}  // namespace orbelo::run
