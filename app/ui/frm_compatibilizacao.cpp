#include "app/ui/frm_compatibilizacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>
#include <fstream>

#include "app/platform/file_ops.h"
#include "app/run/compatibilizacao.h"
#include "app/run/cp1252.h"
#include "app/run/textos_compatibilizacao.h"
#include "app/ui/captura.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/mensagem.h"

namespace orbelo::ui {

namespace {

// Repaints at most this often while the engine works: often enough to look alive and answer
// the window system, rarely enough that painting costs next to nothing beside the catalog
// reads (a repaint of the log box is milliseconds; at 40 ms it added a quarter to the run).
qint64 gIntervaloPinturaMs = 200;

std::string SemFimDeLinha(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

bool Utf8Valido(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The engine's own texts are UTF-8; names and server messages come in the connection's
// code page (WIN1252). A text that is not valid UTF-8 is taken as the latter.
QString Texto(const std::string& texto) {
  return QString::fromStdString(Utf8Valido(texto) ? texto : run::Cp1252ParaUtf8(texto));
}

// The lines of the engine's log the station's user reads: those the run has always shown
// in Portuguese. Everything else the engine says is English, for the technician.
bool LinhaDoUsuario(const QString& linha) {
  return (linha.startsWith(QStringLiteral("Database: ")) &&
          linha.endsWith(QStringLiteral(" aberto."))) ||
         (linha.startsWith(QStringLiteral("Script: ")) &&
          linha.endsWith(QStringLiteral(" lido."))) ||
         linha == QStringLiteral("< Extração Encerrada. >") ||
         linha == QStringLiteral("< Comparação Encerrada. >");
}

}  // namespace

void TForm1::DefinirIntervaloPintura(int ms) {
  gIntervaloPinturaMs = ms;
}

TForm1::TForm1(run::EstadoAtualizacao& estado, std::string& bancoMaster, TDataMdIbx& dados,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint),
      estado_(estado),
      dados_(dados) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Compatibilizando..."));
  setFixedSize(792, 532);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  auto* Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* painel = new QHBoxLayout(Panel1);
  Label5 = new QLabel(QStringLiteral("Aguarde, compatibilizando Banco de Dados..."), Panel1);
  Label5->setObjectName(QStringLiteral("Label5"));
  QFont verdana(QStringLiteral("Verdana"));
  verdana.setPixelSize(16);
  verdana.setBold(true);
  Label5->setFont(verdana);
  painel->addWidget(Label5);
  layout->addWidget(Panel1);

  GroupBox1 = new QGroupBox(QStringLiteral("DataBases..."), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* bancos = new QGridLayout(GroupBox1);
  fnDatabaseMaster = new QLineEdit(GroupBox1);
  fnDatabaseMaster->setObjectName(QStringLiteral("fnDatabaseMaster"));
  fnDatabaseMaster->setEnabled(false);
  fnDatabaseTarget = new QLineEdit(GroupBox1);
  fnDatabaseTarget->setObjectName(QStringLiteral("fnDatabaseTarget"));
  fnDatabaseTarget->setEnabled(false);
  bancos->addWidget(new QLabel(QStringLiteral("Banco Master"), GroupBox1), 0, 0);
  bancos->addWidget(fnDatabaseMaster, 0, 1);
  bancos->addWidget(new QLabel(QStringLiteral("Banco Target"), GroupBox1), 1, 0);
  bancos->addWidget(fnDatabaseTarget, 1, 1);
  layout->addWidget(GroupBox1);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  GroupBox2 = new QGroupBox(QStringLiteral("Log..."), Splitter1);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  MemoExtr = new QPlainTextEdit(GroupBox2);
  MemoExtr->setObjectName(QStringLiteral("MemoExtr"));
  MemoExtr->setReadOnly(true);
  MemoExtr->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoExtr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(GroupBox2))->addWidget(MemoExtr);
  GroupBox3 = new QGroupBox(QStringLiteral("Script Resultado..."), Splitter1);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  MemoResult = new QPlainTextEdit(GroupBox3);
  MemoResult->setObjectName(QStringLiteral("MemoResult"));
  MemoResult->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(GroupBox3))->addWidget(MemoResult);
  Splitter1->addWidget(GroupBox2);
  Splitter1->addWidget(GroupBox3);
  layout->addWidget(Splitter1, 1);

  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setTextVisible(false);
  layout->addWidget(Gauge1);

  if (const QScreen* tela = QGuiApplication::primaryScreen()) {
    move(tela->availableGeometry().center() - rect().center());
  }

  // The engine's events reach the window: log and error lines to the log box, progress to
  // the bar, and a repaint now and then while it works.
  Upgrade.OnLogNextLine = [this](void* s, const std::string& t) { LogNextLine(s, t); };
  Upgrade.OnErrorMessage = [this](void* s, const std::string& t) { LogNextLine(s, t); };
  Upgrade.OnProgressUpdate = [this](void* s, int v, int m) { ProgressUpdate(s, v, m); };
  Upgrade.OnProcessMessages = [this] { ProcessarMensagens(); };
  Upgrade.OnStep = [this](TUpgradeStep e, std::int64_t q) { EtapaMotor(e, q); };
  // The engine's debug lines go to the log box too.
  Upgrade.OnDebugLine = [this](const std::string& t) { LogNextLine(nullptr, t); };
  // A customer's values are removed or rounded only when the release says so (ExecutarScript).
  Upgrade.Options.AllowDrop = false;
  Upgrade.Options.AllowLossy = false;
  // The objects the station's settings leave alone, as fbschema's filters do.
  Upgrade.Options.Filter = run::FiltroCompatibilizacao(estado_.Config);

  dados_.DefinirLogin(estado_.Config.UsuarioBanco, estado_.Config.SenhaBanco);
  desdePintura_.start();
  FormCreate(bancoMaster);
  dados_.DefinirNomes(fnDatabaseMaster, fnDatabaseTarget);
  // The upgrade attaches to the data module's two databases, master and target.
  Upgrade.SetDatabases(dados_.IBDatabase1, dados_.IBDatabase2);
}

TForm1::~TForm1() {
  // The next window's edits name the databases anew.
  dados_.DefinirNomes(nullptr, nullptr);
}

void TForm1::FormCreate(std::string& bancoMaster) {
  estado_.Status("Atualização não Concluída!");
  MemoExtr->clear();
  MemoResult->clear();
  fnDatabaseTarget->setText(QString::fromStdString(estado_.BancoDados));
  bancoMaster = run::CompletarBancoMaster(estado_.BancoDados, bancoMaster);
  fnDatabaseMaster->setText(QString::fromStdString(bancoMaster));
}

void TForm1::closeEvent(QCloseEvent* evento) {
  // The run closes it when the steps are done.
  evento->ignore();
}

void TForm1::Linha(const std::string& texto) {
  pendentes_ << QString::fromStdString(texto);
  Descarregar();
  ProcessarMensagens();
}

// Lines wait for the next repaint: one append of many lines costs what one line costs, and
// the extraction of a large catalog logs thousands.
void TForm1::LogNextLine(void*, const std::string& texto) {
  const QString linha = Texto(SemFimDeLinha(texto));
  registro_ << linha;
  if (LinhaDoUsuario(linha)) pendentes_ << linha;
}

void TForm1::EtapaMotor(TUpgradeStep etapa, std::int64_t quantidade) {
  const QString texto = QString::fromStdString(run::TextoEtapa(etapa, quantidade));
  if (etapa == TUpgradeStep::BackingUp) {
    // The bar moves while the size of the copy grows on the box's last line (a busy bar draws
    // no text).
    Gauge1->setRange(0, 0);
    if (quantidade == 0) {
      pendentes_ << texto;
    } else if (desdePintura_.elapsed() >= gIntervaloPinturaMs) {
      Descarregar();
      QTextCursor ultima(MemoExtr->document()->lastBlock());
      ultima.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      ultima.insertText(texto);
    }
    ProcessarMensagens();
    return;
  }
  if (Gauge1->maximum() == 0) Gauge1->setRange(0, 100);
  Linha(texto.toStdString());
}

void TForm1::Descarregar() {
  if (pendentes_.isEmpty()) return;
  MemoExtr->appendPlainText(pendentes_.join(QLatin1Char('\n')));
  pendentes_.clear();
  MemoExtr->verticalScrollBar()->setValue(MemoExtr->verticalScrollBar()->maximum());
}

void TForm1::ProgressUpdate(void*, int valor, int maximo) {
  Gauge1->setMaximum(maximo);
  Gauge1->setValue(valor);
  ProcessarMensagens();
}

void TForm1::ProcessarMensagens(bool agora) {
  if (!agora && desdePintura_.elapsed() < gIntervaloPinturaMs) return;
  Descarregar();
  QApplication::processEvents();
  desdePintura_.restart();
}

bool TForm1::ExtrairBancos() {
  Gauge1->setValue(0);
  bool ok = false;
  try {
    ok = Upgrade.Extract();
  } catch (const std::exception& erro) {
    LogNextLine(nullptr, erro.what());
  }
  if (!ok) {
    // A refusal (the lock held, a damaged target) is worded as the others are; anything else
    // is a side that could not be read.
    if (Upgrade.Result().Outcome != TUpgradeOutcome::Refused)
      falhaEtapa_ = "Não foi possível ler os bancos: ";
    Concluir(false);
  }
  Descarregar();
  return ok;
}

bool TForm1::CompararBancos() {
  Gauge1->setValue(0);
  MemoResult->clear();
  bool ok = false;
  try {
    ok = Upgrade.Compare();
  } catch (const std::exception& erro) {
    LogNextLine(nullptr, erro.what());
  }
  if (ok) {
    QString texto;
    for (const std::string& l : Upgrade.ScriptLines(true)) {
      texto += Texto(SemFimDeLinha(l));
      texto += QLatin1Char('\n');
    }
    MemoResult->setUpdatesEnabled(false);
    MemoResult->setPlainText(texto);
    MemoResult->setUpdatesEnabled(true);
    // The comparer reports no progress of its own: the bar shows the step done.
    Gauge1->setValue(Gauge1->maximum());
  } else {
    const QString mensagem = Texto(Upgrade.Result().Error);
    MostrarAviso(this, mensagem);
    MemoResult->appendPlainText(QStringLiteral("Erro: ") + mensagem);
    falhaEtapa_ = "Não foi possível comparar os bancos: ";
  }
  Linha("< Comparação Encerrada. >");
  if (!ok) Concluir(false);
  return ok;
}

std::string TForm1::PastaBackup() const {
  const std::string& pasta =
      estado_.PastaAtualizacao.empty() ? estado_.PastaPrograma : estado_.PastaAtualizacao;
  if (!pasta.empty() && pasta.back() != '\\' && pasta.back() != '/') return pasta + "\\";
  return pasta;
}

bool TForm1::ExecutarScript() {
  Upgrade.Options.BackupFile = estado_.Config.BackupBanco
                                   ? platform::NativePath(run::NomeBackupBanco(
                                         PastaBackup(), estado_.BancoDados, estado_.CarimboData))
                                   : std::string();
  // Removals and losses the signed version description allows, object by object; whatever
  // it does not allow is refused before anything runs.
  const std::string descricao = estado_.PastaAtualizacao + "AtualizacaoTemp.ini";
  const run::PermissoesVersao permissoes = run::LerPermissoes(platform::NativePath(descricao));
  recusados_ = run::RiscosRecusados(permissoes, Upgrade.Result().Hazards);
  for (const TUpgradeHazard& h : Upgrade.Result().Hazards) {
    const bool perda =
        h.Kind == TUpgradeHazardKind::DataRemoved || h.Kind == TUpgradeHazardKind::Lossy;
    if (perda && run::RiscoPermitido(permissoes, h)) {
      Linha("Permitido pela versão: " + run::TextoRisco(h));
    }
  }
  bool ok = false;
  if (!recusados_.empty()) {
    // Refused here, before the lock, the backup or any statement.
    for (const TUpgradeHazard& h : recusados_) Linha("Recusado: " + run::TextoRisco(h));
  } else {
    Upgrade.Options.AllowDrop = Upgrade.Options.AllowLossy = true;
    try {
      ok = Upgrade.Execute();
    } catch (const std::exception& erro) {
      LogNextLine(nullptr, erro.what());
    }
    Upgrade.Options.AllowDrop = Upgrade.Options.AllowLossy = false;
    recusados_.clear();
  }
  const TUpgradeResult& r = Upgrade.Result();
  if (r.Outcome == TUpgradeOutcome::NothingToDo) Linha("O banco já está compatível.");
  if (r.Outcome == TUpgradeOutcome::Converged) Linha("O banco está compatível com a nova versão.");
  if (!ok && recusados_.empty()) {
    for (const TUpgradeFailure& f : r.Failures) Linha("Falhou: " + f.Statement + ": " + f.Error);
    for (const std::string& d : r.Remaining) Linha("Ainda diferente: " + d);
    if (r.Outcome == TUpgradeOutcome::Refused && r.Failures.empty()) {
      Linha(Causa());
    } else if (!r.Error.empty() && r.Failures.empty()) {
      Linha("Erro: " + r.Error);
    }
  }
  if (!ok) {
    if (!r.BackupFile.empty()) Linha("Backup do banco mantido em: " + r.BackupFile);
    GuardarLog();
  }
  Concluir(ok);
  return ok;
}

std::string TForm1::Causa() const {
  if (!falhaEtapa_.empty()) return falhaEtapa_ + Upgrade.Result().Error;
  return run::CausaCompatibilizacao(Upgrade.Result(), recusados_);
}

void TForm1::Concluir(bool ok) {
  Label5->setText(ok ? QStringLiteral("Banco de Dados compatibilizado.")
                     : QStringLiteral("Não compatibilizou Bancos!"));
  Gauge1->setTextVisible(false);
  if (Gauge1->maximum() == 0) Gauge1->setRange(0, 100);
  if (!ok) {
    Linha("Não compatibilizou Bancos!");
    Linha(Causa());
  }
  ProcessarMensagens(true);
  Capturar(this, ok ? "compatibilizacao" : "compatibilizacao-falha");
}

void TForm1::GuardarLog() {
  Descarregar();
  const std::string arquivo = platform::NativePath(estado_.PastaPrograma + "Compatibilizacao " +
                                                   estado_.CarimboData + ".txt");
  std::ofstream f(arquivo, std::ios::binary | std::ios::app);
  const QStringList linhas = MemoExtr->toPlainText().split(QLatin1Char('\n'));
  for (const QString& l : linhas) f << run::Utf8ParaCp1252(l.toStdString()) << "\r\n";
  // What the engine itself said, for the technician.
  f << "\r\n--- Registro do motor ---\r\n";
  for (const QString& l : registro_) f << run::Utf8ParaCp1252(l.toStdString()) << "\r\n";
  if (f) Linha("Log gravado em: " + arquivo);
}

FabricaCompatibilizacao FabricaTForm1(TDataMdIbx& dados) {
  return [&dados](run::EstadoAtualizacao& estado, std::string& bancoMaster, QWidget* principal) {
    auto janela = std::make_unique<TForm1>(estado, bancoMaster, dados, principal);
    janela->show();
    QApplication::processEvents();
    return std::unique_ptr<run::ICompatibilizacao>(std::move(janela));
  };
}

}  // namespace orbelo::ui
