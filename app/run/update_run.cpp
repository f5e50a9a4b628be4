#include "app/run/update_run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/platform/batch_runner.h"
#include "app/platform/file_ops.h"
#include "app/platform/http_download.h"
#include "app/platform/process_launch.h"
#include "app/platform/sntp_client.h"
#include "app/run/alias_file.h"
#include "app/run/backups.h"
#include "app/run/batch_file.h"
#include "app/run/compatibilizacao.h"
#include "app/run/date_time.h"
#include "app/run/download_check.h"
#include "app/run/liberacao.h"
#include "app/run/state_files.h"
#include "app/run/station_sync.h"
#include "app/run/version_record.h"

namespace orbelo::run {

namespace {

constexpr const char* kConcluida = "Atualização Concluída!";
constexpr const char* kNaoConcluida = "Atualização não Concluída!";
constexpr const char* kNaoCompatibilizou = "Não compatibilizou Bancos!";

class Indisponivel : public ICompatibilizacao {
 public:
  explicit Indisponivel(EstadoAtualizacao& estado) { estado.Status(kNaoConcluida); }
  bool ExtrairBancos() override { return false; }
  bool CompararBancos() override { return false; }
  bool ExecutarScript() override { return false; }
};

std::string Maiusculas(std::string texto) {
  std::transform(texto.begin(), texto.end(), texto.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return texto;
}

// Folder texts keep their trailing separator, so a file name is simply appended; the
// result is in the platform's spelling for the file helpers.
std::string Em(const std::string& pasta, const std::string& nome) {
  return platform::NativePath(pasta + nome);
}

bool Existe(const std::string& caminho) {
  return platform::FileExists(platform::NativePath(caminho));
}

bool PastaExiste(const std::string& pasta) {
  return platform::DirectoryExists(platform::NativePath(pasta));
}

void Apagar(const std::string& caminho) {
  const std::string local = platform::NativePath(caminho);
  if (platform::FileExists(local)) platform::DeleteFile(local);
}

std::string HoraAtual() {
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  char texto[16];
  std::strftime(texto, sizeof texto, "%H:%M:%S", &local);
  return texto;
}

// "host" or "host:port" of the time server setting; the port defaults to 123.
platform::SntpConfig ConfiguracaoHora(const std::string& servidor) {
  platform::SntpConfig config;
  config.host = servidor;
  const auto doisPontos = servidor.rfind(':');
  if (doisPontos != std::string::npos && doisPontos + 1 < servidor.size() &&
      servidor.find(':') == doisPontos &&
      std::all_of(servidor.begin() + static_cast<long>(doisPontos) + 1, servidor.end(),
                  [](unsigned char c) { return std::isdigit(c) != 0; })) {
    const unsigned long porta = std::stoul(servidor.substr(doisPontos + 1));
    if (porta > 0 && porta < 65536) {
      config.host = servidor.substr(0, doisPontos);
      config.port = static_cast<std::uint16_t>(porta);
    }
  }
  return config;
}

}  // namespace

std::unique_ptr<ICompatibilizacao> CompatibilizacaoIndisponivel(EstadoAtualizacao& estado) {
  return std::make_unique<Indisponivel>(estado);
}

ExecucaoAtualizacao::ExecucaoAtualizacao(IJanelaAtualizacao& janela, OpcoesExecucao opcoes)
    : janela_(janela), opcoes_(std::move(opcoes)) {}

std::string ExecucaoAtualizacao::ArquivoAtualizacao(const std::string& nome) const {
  return Em(estado_.PastaAtualizacao, nome);
}

void ExecucaoAtualizacao::LigarEstado() {
  estado_.AoMudarStatus = [this](const std::string& texto) { janela_.MostrarStatus(texto); };
  estado_.ProcessarMensagens = [this] { janela_.ProcessarMensagens(); };
  // Pauses wait in short slices so the window keeps repainting and answering meanwhile.
  estado_.Esperar = [this](int ms) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      janela_.ProcessarMensagens();
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
                             fim - std::chrono::steady_clock::now())
                             .count();
      if (falta <= 0) break;
      platform::Sleep(static_cast<unsigned>(falta < 50 ? falta : 50));
    }
  };
  estado_.Avisar = [this](const std::string& texto) { janela_.Avisar(texto); };
  estado_.Progresso = [this](std::int64_t recebidos, std::int64_t total) {
    return janela_.Transferindo(recebidos, total);
  };
}

void ExecucaoAtualizacao::AtualizarVersoes() {
  janela_.MostrarVersoes(estado_.lbVersaoAtual, estado_.lbVersaoBaixada);
}

void ExecucaoAtualizacao::Encerrar(FimExecucao fim) {
  fim_ = fim;
  EnviarRelatorio(fim);
  janela_.Encerrar();
}

std::string RelatorioJson(const RelatorioExecucao& r) {
  const auto texto = [](const std::string& valor) {
    std::string out = "\"";
    for (unsigned char c : valor) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  return "{\"cliente\":" + texto(r.cliente) + ",\"estacao\":" + texto(r.estacao) +
         ",\"instalada\":" + texto(r.instalada) + ",\"oferecida\":" + texto(r.oferecida) +
         ",\"execucao\":" + texto(r.execucao) + ",\"resultado\":" + texto(r.resultado) +
         ",\"causa\":" + texto(r.causa) + ",\"duracao_s\":" + std::to_string(r.duracaoSeg) + "}";
}

void ExecucaoAtualizacao::EnviarRelatorio(FimExecucao fim) {
  const ConfiguracaoAtualizador& c = estado_.Config;
  if (c.URLRelatorio.empty()) return;
  const bool posAtualizacao = !opcoes_.argumentos.empty() && !opcoes_.argumentos[0].empty();
  RelatorioExecucao r;
  // The database file's name only: a connection string carries host and folders.
  r.cliente = PrefixoBackupBanco(estado_.BancoDados);
  r.cliente.resize(r.cliente.size() - 4);
  if (!c.IdEstacao.empty()) {
    r.estacao = c.IdEstacao;
  } else {
    char nome[256] = {};
    if (gethostname(nome, sizeof nome - 1) == 0) r.estacao = nome;
  }
  r.instalada = estado_.lbVersaoAtual == kSemVersaoLocal ? "" : estado_.lbVersaoAtual;
  r.oferecida = estado_.lbVersaoBaixada;
  r.execucao = posAtualizacao ? "pos-atualizacao" : "verificacao";
  if (posAtualizacao) {
    r.resultado = statusPosAtualizacao_ == kConcluida ? "atualizada" : "falhou";
    r.causa = causaPosAtualizacao_;
  } else if (fim == FimExecucao::Batch) {
    r.resultado = "baixada";
  } else if (saida_ == CodigoSaida::Falhou) {
    r.resultado = "falhou";
    r.causa = estado_.lbStatus;
  } else if (saida_ == CodigoSaida::SemVerificar) {
    r.resultado = "sem_verificar";
    r.causa = estado_.lbStatus;
  } else {
    r.resultado = "sem_atualizacao";
  }
  // A cause may quote a server's text: the secrets never leave the station.
  for (const std::string& segredo : {c.SenhaBanco, LoginDaUrl(c.URLBase)}) {
    if (segredo.size() < 4) continue;
    for (auto p = r.causa.find(segredo); p != std::string::npos; p = r.causa.find(segredo))
      r.causa.replace(p, segredo.size(), "***");
  }
  r.duracaoSeg =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio_)
          .count();
  platform::HttpOptions opcoes;
  opcoes.connectTimeoutMs = 5000;
  opcoes.totalTimeoutMs = 10000;
  opcoes.proxy = c.Proxy;
  const platform::DownloadResult enviado =
      platform::PostJson(c.URLRelatorio, RelatorioJson(r), opcoes);
  if (!enviado.ok) estado_.Log.AddSalvar("Relatório não enviado: " + enviado.error);
}

void ExecucaoAtualizacao::IniciarFechamento() {
  janela_.IniciarTimer();
}

void ExecucaoAtualizacao::PararVerificacao() {
  causaVerificacao_ = estado_.lbStatus;
  IniciarFechamento();
}

void ExecucaoAtualizacao::FormCreate() {
  // Fresh state: bar at zero, folders and settings.
  janela_.ZerarProgresso();
  IniciarEstado(estado_, opcoes_.pastaPrograma);
  estado_.Pri_tsAux.clear();
  estado_.PastaAtualizacao.clear();
  LigarEstado();
  janela_.ConfiguracaoLida(estado_.Config);

  const std::string arg1 = opcoes_.argumentos.empty() ? std::string() : opcoes_.argumentos[0];

  // Every run leaves its lines in the log beside the program; "TESTE" keeps its meaning.
  estado_.ModoTeste = Maiusculas(arg1) == "TESTE";
  estado_.Log.Ocultar(estado_.Config.SenhaBanco);
  estado_.Log.Ocultar(LoginDaUrl(estado_.Config.URLBase));
  estado_.Log.Ativar(estado_.PastaPrograma,
                     "=== " + FormatarData(std::chrono::system_clock::now(), "dd/mm/yyyy") + " " +
                         HoraAtual() +
                         (arg1.empty() ? " verificação" : " pós-atualização " + arg1) + " ===");

  estado_.Status("Aguarde...");
  estado_.Mensagens();

  // Without the settings file nothing can run.
  if (!Existe(Em(estado_.PastaPrograma, kArquivoAlias))) {
    estado_.Aviso(std::string("Arquivo ") + "\"" + kArquivoAlias + "\"" + " nao encontrado!");
    saida_ = CodigoSaida::SemVerificar;
    Encerrar(FimExecucao::SemAlias);
    return;
  }

  try {
    CarregarAlias(estado_);
  } catch (const std::exception& erro) {
    // An unreadable settings file stops the run like a missing one: nothing is known yet.
    janela_.MostrarErro(erro.what());
    saida_ = CodigoSaida::SemVerificar;
    Encerrar(FimExecucao::SemAlias);
    return;
  }

  if (estado_.Log.Ativo()) {
    estado_.Log.Add("Leu Alias.ini ");
    estado_.Log.AddSalvar("Atualizacao = " + estado_.PastaAtualizacao);
  }

  // Temporary downloads a killed run of this station left beside the program.
  RemoverTemporarios(estado_.PastaPrograma, std::chrono::seconds(0));

  // The date stamp of this run's backups and reference database.
  estado_.CarimboData = CarimboData(std::chrono::system_clock::now());

  // Any first argument means the batch restarted us after an update.
  if (!arg1.empty()) {
    PosAtualizacao();
  } else {
    try {
      Verificacao();
    } catch (const std::exception& erro) {
      // Files back in place before the box: a box left open, or a killed process, must not
      // leave the update folder without its program files.
      CancelarVerificacao(erro.what(), false, false);
      janela_.MostrarErro(erro.what());
      IniciarFechamento();
    }
  }
}

void ExecucaoAtualizacao::Verificacao() {
  LogAtualizacao& log = estado_.Log;

  estado_.Mensagens();
  PrepararListaServidor(estado_);

  // Another station's lock: fresh stops us, stale is removed.
  const std::string trava = Em(estado_.PastaServidor + "\\", kAtualizacaoTemp);
  if (Existe(trava)) {
    if (TravaRecente(trava, std::chrono::system_clock::now())) {
      estado_.Aviso(std::string("O Sistema está sendo atualizado em outra estação!") + "\r" +
                    "Aguarde 1 minuto e abra o sistema novamente.");
      Encerrar(FimExecucao::Travado);
      return;
    }
    Apagar(trava);
  }

  // Installed version, first look.
  std::string versaoLida;
  if (Existe(Em(estado_.PastaServidor + "\\", kAtualizacaoIni))) {
    estado_.lbVersaoAtual = LerVersaoIni(ArquivoAtualizacao(kAtualizacaoIni), "");
    versaoLida = estado_.lbVersaoAtual;
  } else {
    estado_.lbVersaoAtual = kSemVersaoLocal;
  }
  AtualizarVersoes();

  if (estado_.PastaAtualizacao.empty() || !PastaExiste(estado_.PastaAtualizacao)) {
    IniciarFechamento();
    return;
  }

  Apagar(ArquivoAtualizacao(kAcessoInp));

  // Temporary downloads a killed run left in the shared folder; only old ones, since another
  // station may be downloading there right now.
  RemoverTemporarios(estado_.PastaAtualizacao, std::chrono::minutes(10));

  // Network check through the time server.
  log.AddSalvar("Vai testar se tem internet");
  std::optional<std::chrono::system_clock::time_point> respondida;
  const bool temInternet =
      platform::TemInternet(ConfiguracaoHora(estado_.Config.ServidorHora), &respondida);
  if (log.Ativo()) {
    // Without an answer the clock reads the zero date, 30/12/1899.
    const DataHora data = respondida ? *respondida : DataLocal(1899, 12, 30);
    log.AddSalvar("DataHoraNet: " + FormatarData(data, estado_.Config.FormatoData));
  }
  bool relogio = temInternet;
  if (temInternet) {
    log.AddSalvar("Relógio conferido pelo servidor de hora");
  } else if (!respondida) {
    // A firewall may block the time server while HTTP passes: the update server's clock
    // (its Date header) stands in for it.
    platform::HttpOptions opcoes;
    opcoes.connectTimeoutMs = 5000;
    opcoes.totalTimeoutMs = 10000;
    opcoes.proxy = estado_.Config.Proxy;
    std::chrono::system_clock::time_point data;
    if (platform::HttpDate(estado_.Config.URLBase, data, opcoes) && data > DataLocal(2022, 1, 2)) {
      relogio = true;
      log.AddSalvar(
          "Servidor de hora inacessível; relógio conferido pelo servidor de "
          "atualização (HTTP Date): " +
          FormatarData(data, estado_.Config.FormatoData));
    }
  }
  if (!relogio) {
    estado_.Status(respondida ? "Servidor de hora com data inválida"
                              : "Servidor de hora inacessível");
    log.AddSalvar(estado_.lbStatus + ": " + estado_.Config.ServidorHora);
    saida_ = CodigoSaida::SemVerificar;
    Apagar(ArquivoAtualizacao(kAtualizacaoTemp));
    PararVerificacao();
    return;
  }

  // Installed version, second look.
  if (Existe(ArquivoAtualizacao(kAtualizacaoIni))) {
    estado_.lbVersaoAtual = LerVersaoIni(ArquivoAtualizacao(kAtualizacaoIni), versaoLida);
    versaoLida = estado_.lbVersaoAtual;
  } else {
    estado_.lbVersaoAtual = kSemVersaoLocal;
  }
  AtualizarVersoes();

  // The version description: the run's lock and pending version from here on.
  const std::string urlDescricao = estado_.Config.URLBase + kAtualizacaoIni;
  const std::string pendente = ArquivoAtualizacao(kAtualizacaoTemp);
  log.Add("Vai baixar Atualizacao.ini");
  log.Add(urlDescricao);
  log.AddSalvar("para: " + pendente);
  janela_.IniciarPassoProgresso();
  // A forged, swapped or oversized description never takes the pending name, so the run
  // goes on as after a failed download; the status line says why.
  const bool baixou = BaixarConferido(estado_, urlDescricao, pendente, "", TipoArquivo::Descricao);
  janela_.EncerrarPassoProgresso();
  if (baixou) estado_.Status("Verificando atualização!");

  if (!Existe(pendente)) {
    log.AddSalvar("Não existe: " + pendente);
    saida_ = CodigoSaida::SemVerificar;
    // A failed download has said why; no description at all is no cause of its own.
    if (!baixou && estado_.lbStatus != "Aguarde...") {
      PararVerificacao();
    } else {
      IniciarFechamento();
    }
    return;
  }

  // A description without a version falls back to the installed one: no update.
  estado_.lbVersaoBaixada = LerVersaoIni(pendente, versaoLida);
  AtualizarVersoes();
  log.AddSalvar("Testa versao atual: " + estado_.lbVersaoBaixada);

  // Versions compare as exact texts.
  if (estado_.lbVersaoBaixada.empty() || estado_.lbVersaoBaixada == estado_.lbVersaoAtual) {
    log.Add("versao atual do servidor: " + estado_.lbVersaoAtual);
    log.AddSalvar("igual a versao no FTP " + estado_.lbVersaoBaixada);
    Apagar(pendente);
    IniciarFechamento();
    return;
  }
  log.Add("versao atual no servidor: " + estado_.lbVersaoAtual);
  log.AddSalvar("diferente da versao baixada do FTP: " + estado_.lbVersaoBaixada);

  // Checked before the dialog and the backups, so a refusal leaves the folder as it was.
  if (const std::string recusa =
          RecusaVersao(estado_.lbVersaoBaixada, estado_.lbVersaoAtual, estado_.Config.FormatoData);
      !recusa.empty()) {
    estado_.Status(recusa);
    log.AddSalvar(recusa + ": " + estado_.lbVersaoBaixada +
                  " (instalada: " + estado_.lbVersaoAtual + ")");
    Apagar(pendente);
    PararVerificacao();
    return;
  }

  // Staged rollout: a customer outside the release's percentage is not offered it yet.
  if (const int liberacao = LerLiberacao(pendente); liberacao < 100) {
    const std::string id =
        estado_.Config.IdEstacao.empty() ? estado_.BancoDados : estado_.Config.IdEstacao;
    const int posicao = PosicaoNaLiberacao(id);
    log.AddSalvar("Liberação gradual: " + std::to_string(liberacao) + "%, posição desta estação " +
                  std::to_string(posicao));
    if (posicao >= liberacao) {
      estado_.Status("Versão nova ainda não liberada para esta estação");
      Apagar(pendente);
      PararVerificacao();
      return;
    }
  }

  respostaInformativo_ = 0;
  respostaInformativo_ = janela_.MostrarInformativo(estado_);

  if (respostaInformativo_ != 1) {
    log.AddSalvar("Optou por não baixar atualização.");
    Apagar(pendente);
    IniciarFechamento();
    return;
  }

  // Dated backups, the fallback of the post-update run.
  estado_.Mensagens();
  log.AddSalvar("Vai renomear Orbelo.exe em " + estado_.PastaAtualizacao);
  backupsFeitos_ = true;
  FazerBackupsDatados(estado_);

  struct Download {
    const char* url;
    const char* arquivo;
  };
  for (const Download& d :
       {Download{"Tabelas.tbl", "Tabelas.tbl"}, Download{"Orbelo.txt", "Orbelo.exe"},
        Download{"Versao.txt", "Versao.exe"}}) {
    const std::string alvo = ArquivoAtualizacao(d.arquivo);
    const std::string backup = ArquivoAtualizacao(NomeBackup(d.arquivo, estado_.CarimboData));
    if (!BaixarPrograma(d.url, d.arquivo, alvo, backup, d.arquivo, TipoArquivo::Programa)) {
      CancelarVerificacao(std::string("falhou ") + d.arquivo, true);
      return;
    }
    const auto data = VersaoParaData(estado_.lbVersaoBaixada, estado_.Config.FormatoData);
    platform::FileSetDate(platform::NativePath(alvo), *data);
    // Program files must start on this platform too.
    if (std::string(d.arquivo).size() > 4 && std::string(d.arquivo).ends_with(".exe")) {
      platform::MakeExecutable(platform::NativePath(alvo));
    }
  }

  // Empty reference database of the server's Firebird generation.
  const bool firebird3 = estado_.VersaoFirebird == "3";
  const std::string vazio = firebird3 ? "Orbelo30Vazio.fdb" : "Orbelo21Vazio.fdb";
  const std::string referencia =
      Em(estado_.PastaPrograma,
         std::string(firebird3 ? "Orbelo30 " : "Orbelo21 ") + estado_.CarimboData + ".fdb");
  if (!BaixarPrograma(vazio, vazio, referencia, "", vazio, TipoArquivo::Banco)) {
    CancelarVerificacao("falhou " + vazio, true);
    return;
  }
  // Nothing else is on screen until the restarted updater shows its window.
  janela_.MostrarReinicio();

  // Hand over to the batch, which restarts the new updater as a post-update run.
  const std::string batch = GravarVersaoAux(estado_);
  log.AddSalvar("Criou VersaoAux.bat e vai executa-lo.");
  const platform::BatchResult resultado = platform::IniciarBatch(platform::NativePath(batch));
  if (!resultado.ok) {
    log.AddSalvar("Não executou VersaoAux.bat: " + resultado.error);
    CancelarVerificacao(resultado.error);
    return;
  }
  log.AddSalvar("Executou VersaoAux.bat");
  Encerrar(FimExecucao::Batch);
}

// One download of C16/C17 with the progress window, kept only when its signature holds.
bool ExecucaoAtualizacao::BaixarPrograma(const std::string& url, const std::string& nome,
                                         const std::string& arquivo, const std::string& backup,
                                         const std::string& exibido, TipoArquivo tipo) {
  estado_.Log.AddSalvar("Vai baixar " + nome);
  janela_.MostrarProgresso(exibido);
  janela_.IniciarPassoProgresso();
  const bool baixou = BaixarConferido(estado_, estado_.Config.URLBase + url, arquivo, backup, tipo);
  janela_.EncerrarPassoProgresso();
  return baixou;
}

// An accepted update that cannot be completed (a download missing or not genuine, the
// batch not started, an unexpected error): the update folder gets its backups back, the
// pending version goes away, and the closing steps still start the client application.
void ExecucaoAtualizacao::CancelarVerificacao(const std::string& motivo, bool manterStatus,
                                              bool fechar) {
  janela_.FecharProgresso();
  if (backupsFeitos_) {
    for (const char* arquivo : {"Orbelo.exe", "Tabelas.tbl", "Versao.exe"}) {
      if (Existe(ArquivoAtualizacao(NomeBackup(arquivo, estado_.CarimboData)))) {
        RestaurarBackup(estado_, arquivo);
      }
    }
  }
  if (!estado_.PastaAtualizacao.empty()) Apagar(ArquivoAtualizacao(kAtualizacaoTemp));
  estado_.Log.AddSalvar("Atualização cancelada: " + motivo);
  saida_ = CodigoSaida::Falhou;
  if (!manterStatus) estado_.Status(kNaoConcluida);
  if (fechar)
    PararVerificacao();
  else
    causaVerificacao_ = estado_.lbStatus;
}

void ExecucaoAtualizacao::PosAtualizacao() {
  estado_.VersaoFirebird = opcoes_.argumentos.size() > 1 ? opcoes_.argumentos[1] : "";
  const std::string pendente = ArquivoAtualizacao(kAtualizacaoTemp);
  try {
    estado_.lbVersaoBaixada = LerVersaoIni(pendente, "");
    AtualizarVersoes();

    // Version date: its first ten characters, today when they are no date.
    const auto lida =
        VersaoParaData(estado_.lbVersaoBaixada.substr(0, 10), estado_.Config.FormatoData);
    const DataHora dataVersao = lida ? *lida : std::chrono::system_clock::now();

    estado_.Status(kConcluida);

    bancoMaster_ = Em(estado_.PastaPrograma,
                      std::string(estado_.VersaoFirebird != "3" ? "Orbelo21 " : "Orbelo30 ") +
                          estado_.CarimboData + ".fdb");
    {
      std::unique_ptr<ICompatibilizacao> compatibilizacao =
          janela_.CriarCompatibilizacao(estado_, bancoMaster_);
      const bool ok = compatibilizacao && compatibilizacao->ExtrairBancos() &&
                      compatibilizacao->CompararBancos() && compatibilizacao->ExecutarScript();
      if (!ok && compatibilizacao) causaPosAtualizacao_ = compatibilizacao->Causa();
      estado_.Status(ok ? kConcluida : kNaoCompatibilizou);
    }

    estado_.Mensagens();
    statusPosAtualizacao_ = estado_.lbStatus;
    if (estado_.lbStatus == kConcluida) {
      if (!MesmoDia(dataVersao, DataLocal(1990, 1, 1))) GravarVersaoBanco(estado_, dataVersao);
      if (Existe(pendente)) {
        Apagar(ArquivoAtualizacao(kAtualizacaoIni));
        platform::RenameFile(platform::NativePath(pendente),
                             platform::NativePath(ArquivoAtualizacao(kAtualizacaoIni)));
      }
    } else {
      Apagar(pendente);
      // The old schema stays, so the old client must too: the client files this update
      // replaced go back to the day's backups before any station copies them.
      RestaurarArquivosCliente(estado_);
    }

    // A missing client executable or table file comes back from the day's backups.
    RestaurarBackupsAusentes(estado_);
    RegistrarResultado();

    Apagar(pendente);
    Apagar(Em(estado_.PastaPrograma, kVersaoAux));
    IniciarFechamento();
  } catch (const std::exception& erro) {
    estado_.Status(kNaoConcluida);
    statusPosAtualizacao_ = estado_.lbStatus;
    causaPosAtualizacao_ = std::string("Erro: ") + erro.what();
    Apagar(pendente);
    RestaurarBackupsErro(estado_);
    RegistrarResultado();
    IniciarFechamento();
  }
}

// The outcome of the post-update run, with its cause, as the technician's log keeps it.
void ExecucaoAtualizacao::RegistrarResultado() {
  if (statusPosAtualizacao_ != kConcluida) saida_ = CodigoSaida::Falhou;
  estado_.Log.AddSalvar("Resultado da versão " + estado_.lbVersaoBaixada + ": " +
                        statusPosAtualizacao_ +
                        (causaPosAtualizacao_.empty() ? "" : " " + causaPosAtualizacao_));
}

void ExecucaoAtualizacao::Timer1Timer() {
  LogAtualizacao& log = estado_.Log;
  log.AddSalvar("Entrou no timer");

  // No update pending anywhere: bring the station's copies up to date.
  if (!Existe(ArquivoAtualizacao(kAtualizacaoTemp))) {
    log.AddSalvar("vai em copiaArquivos: " + estado_.PastaPrograma);
    try {
      CopiarArquivos(estado_);
    } catch (const std::exception&) {
      // The synchronisation ends quietly; the client application still starts.
    }
    AtualizarVersoes();
  }

  log.Add("Vai chamar Orbelo.exe");
  log.AddSalvar(estado_.PastaPrograma + estado_.Aplicacao + " 1");

  if (opcoes_.esperaAplicacaoMs > 0) estado_.Pausa(opcoes_.esperaAplicacaoMs);
  const platform::LaunchResult inicio = platform::ShellOpen(estado_.Aplicacao, {"1"}, "");
  if (!inicio.ok) log.AddSalvar("Não iniciou " + estado_.Aplicacao + ": " + inicio.error);

  if (!estado_.PastaAtualizacao.empty() && Existe(ArquivoAtualizacao("Orbelo.exe"))) {
    try {
      LimparBackups(estado_);
    } catch (const std::exception&) {
      // Pruning is housekeeping: a failure must not keep the program open.
    }
  }

  // The post-update run's outcome is what the user must read last: the synchronisation and
  // the pruning wrote their own lines over it.
  if (!statusPosAtualizacao_.empty()) {
    estado_.Status(causaPosAtualizacao_.empty()
                       ? statusPosAtualizacao_
                       : statusPosAtualizacao_ + "\n" + causaPosAtualizacao_);
  } else if (!causaVerificacao_.empty()) {
    estado_.Status(causaVerificacao_);
  }
  // The last status line stays readable before the window goes away.
  std::string final = estado_.lbStatus;
  std::replace(final.begin(), final.end(), '\n', ' ');
  log.AddSalvar("Status final: " + final);
  if (estado_.Config.TempoStatusSeg > 0) estado_.Pausa(estado_.Config.TempoStatusSeg * 1000);

  Encerrar(FimExecucao::Fechamento);
}

}  // namespace orbelo::run
