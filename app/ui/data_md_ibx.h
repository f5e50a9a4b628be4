#pragma once
// Data module of the compatibilization: the two database components and the two engine
// connections over them. Connection 1 is the reference database ("master"), connection 2 the
// customer's ("target"); they take their database names from the compatibilization window's
// edits.
#include <QObject>
#include <string>

#include "engine/access/client/fb_database.h"
#include "engine/access/client/fb_transaction.h"
#include "engine/access/dbc_connection_ibx.h"

class QLineEdit;

namespace orbelo::ui {

class TDataMdIbx : public QObject {
  Q_OBJECT

 public:
  explicit TDataMdIbx(QObject* parent = nullptr);
  ~TDataMdIbx() override;

  // Login of both databases (the updater's database settings); the password is not logged.
  void DefinirLogin(const std::string& usuario, const std::string& senha);
  // Edits the names come from: the master's name is taken at once (the edit does not change
  // while the window lives), the target's by its connection's before-connect handler.
  void DefinirNomes(QLineEdit* master, QLineEdit* target);

  FbDatabase IBDatabase1;
  FbDatabase IBDatabase2;
  TDBCConnectionIBX DBCConnection1;
  TDBCConnectionIBX DBCConnection2;
  FbTransaction IBTransaction1;

 private:
  void DBCConnection1BeforeConnect();
  void DBCConnection2BeforeConnect();

  QLineEdit* fnDatabaseMaster_ = nullptr;
  QLineEdit* fnDatabaseTarget_ = nullptr;
};

}  // namespace orbelo::ui
