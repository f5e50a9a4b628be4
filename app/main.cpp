#include <QApplication>
#include <QDir>
#include <QMetaObject>
#include <string>
#include <vector>

#include "app/run/update_run.h"
#include "app/ui/data_md_ibx.h"
#include "app/ui/frm_atualizacao.h"
#include "app/ui/frm_atualizacao_progresso.h"
#include "app/ui/frm_compatibilizacao.h"
#include "engine/access/client/fb_locale.h"

int main(int argc, char* argv[]) {
  QApplication aplicacao(argc, argv);
  // Database and backup file names pass the client library in UTF-8.
  fbUseUtf8FileNames();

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
  if (janela.Encerrado()) return 0;
  QObject::connect(&janela, &orbelo::ui::TFrmAtualizacao::encerrado, &aplicacao, [] {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  janela.show();
  return QApplication::exec();
}
