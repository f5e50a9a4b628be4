#include <QApplication>
#include <QDir>
#include <QMetaObject>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run/update_run.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_compatibilizacao.h"
#include "engine/upgrade/upgrade_connection.h"

namespace {

constexpr const char* kUso =
    "uso: Versao.exe [2|TESTE [DIGITO_FIREBIRD]]\n"
    "\n"
    "  sem argumentos     verifica se há versão nova no servidor de atualização e, aceita,\n"
    "                     baixa os arquivos e reinicia o atualizador para compatibilizar\n"
    "  2 D                compatibiliza o banco com a versão baixada (D: dígito da versão do\n"
    "                     Firebird, 3 para Firebird 3); é como o atualizador se reinicia\n"
    "  TESTE D            o mesmo que 2\n"
    "  -h, --help         mostra este texto\n"
    "\n"
    "Configuração em Atualizador.ini ao lado do programa (veja app/README.md).\n"
    "Saída: 0 sucesso ou nada a fazer; 1 a atualização aceita não foi concluída;\n"
    "2 não foi possível verificar (Alias.ini, servidor de hora ou de atualização).\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Asked before any window: no display is needed to read it.
  for (int i = 1; i < argc; ++i) {
    const std::string argumento = argv[i];
    if (argumento == "-h" || argumento == "--help") {
      std::fputs(kUso, stdout);
      return 0;
    }
  }
  QApplication aplicacao(argc, argv);
  // Database and backup file names pass the client library in UTF-8.
  UpgradeUseUtf8FileNames();

  // Created first and hidden: the check run shows it for its downloads.
  orbelo::ui::TFrmAtualizacaoProgresso progresso;
  // No display name: the platform would append it to every window title, and the windows
  // carry their own exact titles.
  QApplication::setApplicationName(QStringLiteral("Atualiza Orbelo"));

  orbelo::run::OpcoesExecucao opcoes;
  const QStringList argumentos = QApplication::arguments();
  for (qsizetype i = 1; i < argumentos.size(); ++i) {
    opcoes.argumentos.push_back(argumentos[i].toStdString());
  }
  opcoes.pastaPrograma =
      QDir::toNativeSeparators(QApplication::applicationDirPath() + QLatin1Char('/')).toStdString();
  opcoes.executavel = QApplication::applicationFilePath().toStdString();

  // The data module comes before the main window, whose creation runs the whole sequence.
  orbelo::ui::TDataMdIbx dados;
  orbelo::ui::TFrmAtualizacao janela(std::move(opcoes), &progresso,
                                     orbelo::ui::FabricaTForm1(dados));
  progresso.hide();
  // Scheduled unattended runs learn from the exit status whether the run failed.
  const auto saida = [&janela] { return static_cast<int>(janela.Execucao().Saida()); };
  if (janela.Encerrado()) return saida();
  QObject::connect(&janela, &orbelo::ui::TFrmAtualizacao::encerrado, &aplicacao, [] {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  janela.show();
  const int laco = QApplication::exec();
  return laco != 0 ? laco : saida();
}
