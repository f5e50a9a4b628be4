#include "app/ui/frm_compatibilizacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <exception>
#include <fstream>

#include "app/platform/file_ops.h"
#include "app/run/compatibilizacao.h"
#include "app/run/cp1252.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/mensagem.h"
#include "engine/model/msg.h"

namespace orbelo::ui {

namespace {

TForm1* gAtual = nullptr;

// Repaints at most this often while the engine works: often enough to look alive, rarely
// enough to cost nothing next to the catalog reads.
qint64 gIntervaloPinturaMs = 40;

std::string SemFimDeLinha(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// Server messages come one item a line; a log line holds one.
std::string UmaLinha(const std::string& texto) {
  std::string r;
  bool separar = false;
  for (char c : texto) {
    if (c == '\r' || c == '\n') {
      separar = !r.empty();
      continue;
    }
    if (separar) {
      r += "; ";
      separar = false;
    }
    r += c;
  }
  return r;
}

QString Texto(const std::string& cp1252) {
  return QString::fromStdString(run::Cp1252ParaUtf8(cp1252));
}

void ConfigurarOpcoes(TIBCompareOptions& o) {
  o.DbCharsetCompare = true;
  o.FldCharsetCompare = true;
  o.ModifySystemTables = true;
  o.AllowDataTypeConversion = true;
}

// The engine's debug lines go to the log box of the window on screen.
const bool kDebugInstalado = [] {
  DebugLineProc = [](const std::string& texto) {
    if (TForm1* f = TForm1::Atual()) f->LogNextLine(nullptr, texto);
  };
  return true;
}();

}  // namespace

TForm1* TForm1::Atual() {
  return gAtual;
}

void TForm1::DefinirIntervaloPintura(int ms) {
  gIntervaloPinturaMs = ms;
}

TForm1::TForm1(run::EstadoAtualizacao& estado, std::string& bancoMaster, TDataMdIbx& dados,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint),
      estado_(estado),
      dados_(dados) {
  (void)kDebugInstalado;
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

  // Engine components, wired as the window's design has them.
  IBDBExtract1.Name = "IBDBExtract1";
  IBDBExtract2.Name = "IBDBExtract2";
  IBDBExtract1.DBCConnection = &dados_.DBCConnection1;
  IBDBExtract1.SetDBStructure(&DBStructure1);
  IBDBExtract2.DBCConnection = &dados_.DBCConnection2;
  IBDBExtract2.SetDBStructure(&DBStructure2);

  IBSQLExec.Name = "IBSQLExec";
  IBSQLExec.SetDBCConnection(&dados_.DBCConnection2);
  IBSQLExec.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  ConfigurarOpcoes(IBSQLExec.IBServerOptions.IBCompareOptions);

  DBComparer1.Name = "DBComparer1";
  DBComparer1.DatabaseType = dbInterBase;
  DBComparer1.IBServerOptions.SQLServerVersion = st_FireBird_2x;
  ConfigurarOpcoes(DBComparer1.IBServerOptions.IBCompareOptions);
  DBComparer1.IBServerOptions.IBCompareOptions.IgnoreIBEObjects = false;
  DBComparer1.SetSQLExec(&IBSQLExec);
  DBComparer1.SetDBStructureMaster(&DBStructure1);
  DBComparer1.SetDBStructureTarget(&DBStructure2);

  auto log = [this](void* s, const std::string& t) { LogNextLine(s, t); };
  auto progresso = [this](void* s, int v, int m) { ProgressUpdate(s, v, m); };
  auto erroExtracao = [this](void* s, const std::string& t) {
    errosExtracao_.push_back(t);
    LogNextLine(s, t);
  };
  auto pintar = [this] { ProcessarMensagens(); };
  for (TIBDBExtract* e : {&IBDBExtract1, &IBDBExtract2}) {
    e->OnLogNextLine = log;
    e->OnErrorMessage = erroExtracao;
    e->OnProgressUpdate = progresso;
    e->OnProcessMessages = pintar;
  }
  DBComparer1.OnLogNextLine = log;
  DBComparer1.OnErrorMessage = log;
  DBComparer1.OnProgressUpdate = progresso;
  IBSQLExec.OnLogNextLine = log;
  IBSQLExec.OnErrorMessage = log;
  IBSQLExec.OnProgressUpdate = progresso;
  IBSQLExec.OnProcessMessages = pintar;
  for (TDBCConnectionIBX* c : {&dados_.DBCConnection1, &dados_.DBCConnection2}) {
    c->OnErrorMessage = erroExtracao;
  }

  dados_.DefinirLogin(estado_.Config.UsuarioBanco, estado_.Config.SenhaBanco);
  dados_.DefinirNomes(fnDatabaseMaster, fnDatabaseTarget);
  anterior_ = gAtual;
  gAtual = this;
  desdePintura_.start();
  FormCreate(bancoMaster);
}

TForm1::~TForm1() {
  if (gAtual == this) gAtual = anterior_;
  DBComparer1.SetSQLExec(nullptr);
  dados_.DefinirNomes(nullptr, nullptr);
  for (TDBCConnectionIBX* c : {&dados_.DBCConnection1, &dados_.DBCConnection2}) {
    c->SetConnected(false);
    c->OnErrorMessage = nullptr;
  }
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
  MemoExtr->appendPlainText(QString::fromStdString(texto));
  ProcessarMensagens();
}

void TForm1::LogNextLine(void*, const std::string& texto) {
  MemoExtr->appendPlainText(Texto(SemFimDeLinha(texto)));
  MemoExtr->verticalScrollBar()->setValue(MemoExtr->verticalScrollBar()->maximum());
}

void TForm1::ProgressUpdate(void*, int valor, int maximo) {
  Gauge1->setMaximum(maximo);
  Gauge1->setValue(valor);
  ProcessarMensagens();
}

void TForm1::ProcessarMensagens(bool agora) {
  if (!agora && desdePintura_.elapsed() < gIntervaloPinturaMs) return;
  QApplication::processEvents();
  desdePintura_.restart();
}

bool TForm1::Extrair(TDBCConnectionIBX& conexao, FbDatabase& banco, TDBStructure& estrutura,
                     TIBDBExtract& extrator) {
  conexao.SetConnected(true);
  if (!conexao.GetConnected()) return false;
  Linha("Database: " + banco.databaseName() + " aberto.");
  estrutura.Clear();
  errosExtracao_.clear();
  // A catalog read only in part would be compared as if objects were missing: the script
  // would drop them. Such an extraction fails the step.
  const bool lido = extrator.ExtractDatabase() && errosExtracao_.empty();
  conexao.SetConnected(false);
  return lido;
}

bool TForm1::ExtrairTarget() {
  try {
    return Extrair(dados_.DBCConnection2, dados_.IBDatabase2, DBStructure2, IBDBExtract2);
  } catch (const std::exception& erro) {
    LogNextLine(nullptr, erro.what());
    return false;
  }
}

bool TForm1::ExtrairMaster() {
  try {
    return Extrair(dados_.DBCConnection1, dados_.IBDatabase1, DBStructure1, IBDBExtract1);
  } catch (const std::exception& erro) {
    LogNextLine(nullptr, erro.what());
    Linha("Database: " + dados_.IBDatabase1.databaseName() + " aberto.");
    dados_.DBCConnection1.SetConnected(false);
    return false;
  }
}

bool TForm1::ExtrairBancos() {
  try {
    Gauge1->setValue(0);
    if (ExtrairTarget() && ExtrairMaster()) {
      Linha("< Extração Encerrada. >");
      return true;
    }
  } catch (const std::exception& erro) {
    LogNextLine(nullptr, erro.what());
  }
  return false;
}

bool TForm1::CompararBancos() {
  Gauge1->setValue(0);
  MemoResult->clear();
  bool ok = false;
  try {
    DBComparer1.Compare();
    std::vector<std::string> linhas;
    IBSQLExec.GetScript(linhas, true);
    QString texto;
    for (const std::string& l : linhas) {
      texto += Texto(SemFimDeLinha(l));
      texto += QLatin1Char('\n');
    }
    MemoResult->setUpdatesEnabled(false);
    MemoResult->setPlainText(texto);
    MemoResult->setUpdatesEnabled(true);
    // The comparer reports no progress of its own: the bar shows the step done.
    Gauge1->setValue(Gauge1->maximum());
    ok = true;
  } catch (const std::exception& erro) {
    const QString mensagem = Texto(erro.what());
    MostrarAviso(this, mensagem);
    MemoResult->appendPlainText(QStringLiteral("Erro: ") + mensagem);
  }
  Linha("< Comparação Encerrada. >");
  return ok;
}

bool TForm1::FazerBackup() {
  return true;
}

// Reads both catalogs again and compares: what the script did not reach is listed.
bool TForm1::Verificar() {
  if (!ExtrairBancos()) {
    Linha("Não foi possível verificar o banco depois do script.");
    return false;
  }
  try {
    DBComparer1.Compare();
  } catch (const std::exception& erro) {
    Linha(std::string("Erro na verificação: ") + erro.what());
    return false;
  }
  bool igual = true;
  for (int i = 0; i < IBSQLExec.Count(); ++i) {
    const TStatement& s = *IBSQLExec.Items(i);
    if (!run::AlteraBanco(s)) continue;
    igual = false;
    Linha("Ainda diferente: " + UmaLinha(s.DisplayText()));
  }
  return igual;
}

bool TForm1::ExecutarScript() {
  falhas_.clear();
  bool ok = false;
  try {
    if (run::ContarAlteracoes(IBSQLExec) == 0) {
      Linha("O banco já está compatível.");
      return true;
    }
    if (estado_.Config.BackupBanco && !FazerBackup()) {
      Linha("O script não foi executado sem o backup do banco.");
      GuardarLog();
      return false;
    }
    IBSQLExec.Execute();
    for (int i = 0; i < IBSQLExec.Count(); ++i) {
      const TStatement& s = *IBSQLExec.Items(i);
      if (s.ErrorText.empty()) continue;
      falhas_.push_back(UmaLinha(s.DisplayText()) + ": " + UmaLinha(s.ErrorText));
    }
    for (const std::string& f : falhas_) Linha("Falhou: " + f);
    const bool convergiu = Verificar();
    ok = falhas_.empty() && convergiu;
  } catch (const std::exception& erro) {
    Linha(std::string("Erro: ") + erro.what());
  }
  if (!ok) {
    if (!arquivoBackup_.empty()) Linha("Backup do banco mantido em: " + arquivoBackup_);
    GuardarLog();
  }
  ProcessarMensagens(true);
  return ok;
}

void TForm1::GuardarLog() {
  const std::string arquivo = platform::NativePath(estado_.PastaPrograma + "Compatibilizacao " +
                                                   estado_.CarimboData + ".txt");
  std::ofstream f(arquivo, std::ios::binary | std::ios::app);
  const QStringList linhas = MemoExtr->toPlainText().split(QLatin1Char('\n'));
  for (const QString& l : linhas) f << run::Utf8ParaCp1252(l.toStdString()) << "\r\n";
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
