#include "app/ui/data_md_ibx.h"

#include <QLineEdit>

namespace orbelo::ui {

namespace {

void Configurar(FbDatabase& banco, const std::string& usuario, const std::string& senha) {
  banco.params().clear();
  banco.params().add("user_name=" + usuario);
  banco.params().setValue("password", senha);
  banco.params().add("lc_ctype=WIN1252");
  banco.setLoginPrompt(false);
  banco.setSqlDialect(3);
}

}  // namespace

TDataMdIbx::TDataMdIbx(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("DataMdIbx"));
  DefinirLogin("sysdba", "quillnest");
  DBCConnection1.Name = "DBCConnection1";
  DBCConnection2.Name = "DBCConnection2";
  for (TDBCConnectionIBX* c : {&DBCConnection1, &DBCConnection2}) {
    c->SetDatabaseType(dbInterBase);
    c->SetConnectionType(1);
  }
  DBCConnection1.SetDatabase(&IBDatabase1);
  DBCConnection2.SetDatabase(&IBDatabase2);
  // The master's name is set when the window gives its edits (DefinirNomes), not by a
  // before-connect handler: a master connection without events may be read on a second thread
  // while the target is read, which the upgrade operation does only then.
  DBCConnection2.OnBeforeConnect = [this](void*) { DBCConnection2BeforeConnect(); };
}

TDataMdIbx::~TDataMdIbx() {
  DBCConnection1.SetConnected(false);
  DBCConnection2.SetConnected(false);
}

void TDataMdIbx::DefinirLogin(const std::string& usuario, const std::string& senha) {
  Configurar(IBDatabase1, usuario, senha);
  Configurar(IBDatabase2, usuario, senha);
}

void TDataMdIbx::DefinirNomes(QLineEdit* master, QLineEdit* target) {
  fnDatabaseMaster_ = master;
  fnDatabaseTarget_ = target;
  DBCConnection1BeforeConnect();
}

void TDataMdIbx::DBCConnection1BeforeConnect() {
  if (fnDatabaseMaster_) {
    IBDatabase1.setDatabaseName(fnDatabaseMaster_->text().toStdString());
  }
}

void TDataMdIbx::DBCConnection2BeforeConnect() {
  if (fnDatabaseTarget_) {
    IBDatabase2.setDatabaseName(fnDatabaseTarget_->text().toStdString());
  }
}

}  // namespace orbelo::ui
