/*
 * Holds the two database descriptions the upgrade attaches to, and gives both the same login, the
 * WIN1252 character set and dialect 3. The constructor applies the updater's default login, and
 * DefinirLogin can replace it later. DefinirNomes copies the file names from the window's edits
 * into the descriptions right away. A null edit leaves an empty name.
 */
#include "app/ui/data_md_ibx.h"

#include <QLineEdit>

#include "app/run/settings.h"

namespace orbelo::ui {

namespace {

void Configurar(TUpgradeConnection& banco, const std::string& usuario, const std::string& senha) {
  banco.User = usuario;
  banco.Password = senha;
  banco.CharSet = "WIN1252";
  banco.SQLDialect = 3;
}

}  // namespace

TDataMdIbx::TDataMdIbx(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DataMdIbx"));
  const run::ConfiguracaoAtualizador padrao;
  DefinirLogin(padrao.UsuarioBanco, padrao.SenhaBanco);
}

TDataMdIbx::~TDataMdIbx() = default;

void TDataMdIbx::DefinirLogin(const std::string& usuario, const std::string& senha) {
  Configurar(IBDatabase1, usuario, senha);
  Configurar(IBDatabase2, usuario, senha);
}

void TDataMdIbx::DefinirNomes(QLineEdit* master, QLineEdit* target) {
  fnDatabaseMaster_ = master;
  fnDatabaseTarget_ = target;
  DBCConnection1BeforeConnect();
  DBCConnection2BeforeConnect();
}

void TDataMdIbx::DBCConnection1BeforeConnect() {
  IBDatabase1.Database = fnDatabaseMaster_ ? fnDatabaseMaster_->text().toStdString() : "";
}

void TDataMdIbx::DBCConnection2BeforeConnect() {
  IBDatabase2.Database = fnDatabaseTarget_ ? fnDatabaseTarget_->text().toStdString() : "";
}

}  // namespace orbelo::ui
