#pragma once
// Data module of the compatibilization: the two databases the upgrade attaches to, as
// descriptions. Database 1 is the reference database ("master"), database 2 the customer's
// ("target"); they take their names from the compatibilization window's edits. The upgrade
// operation builds the engine connections over them ("DBCConnection1", "DBCConnection2").
#include <QObject>
#include <string>

#include "engine/access/client/fb_transaction.h"
#include "engine/upgrade/upgrade_connection.h"

class QLineEdit;

namespace orbelo::ui {

class TDataMdIbx : public QObject {
  Q_OBJECT

 public:
  // Both databases with the login of the updater's settings as they stand by default.
  explicit TDataMdIbx(QObject* parent = nullptr);
  ~TDataMdIbx() override;

  // Login of both databases (the updater's database settings); the password is not logged.
  void DefinirLogin(const std::string& usuario, const std::string& senha);
  // Edits the names come from (null: none); both names are taken at once, since the edits do
  // not change while the window lives.
  void DefinirNomes(QLineEdit* master, QLineEdit* target);

  TUpgradeConnection IBDatabase1;
  TUpgradeConnection IBDatabase2;
  // Inactive and linked to nothing, as the data module has always held it.
  FbTransaction IBTransaction1;

 private:
  void DBCConnection1BeforeConnect();
  void DBCConnection2BeforeConnect();

  QLineEdit* fnDatabaseMaster_ = nullptr;
  QLineEdit* fnDatabaseTarget_ = nullptr;
};

}  // namespace orbelo::ui
