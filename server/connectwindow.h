#pragma once

#include <QDialog>

#include "server/database.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace server {

// What "确定" of the connection window does, apart from the widgets: saves the engine, location
// and credentials into Config.ini, lays the database down when asked, and tests the login.
struct ConnectionSettingsInput {
    QString host;
    QString user;
    QString password;
    bool reattach = true;  // "修改本地验证方式" ticked
    Engine engine = Engine::Sqlite;
    // PostgreSQL only: the port(s) and the database. `host` may list several hosts separated by
    // commas (a primary and its standbys), `dbPort` one port for all or one per host.
    QString dbPort;
    QString database;
};
enum class ConnectionTest { Ok, Silent, TemplateCopyFailed, AttachFailed, LoginFailed };
ConnectionTest SaveAndTestConnection(const QString& folder, const ConnectionSettingsInput& input);

// What is wrong with the values typed, before anything is saved: the message, and the objectName
// of the field to correct. Empty when they can be saved.
struct ConnectionInputProblem {
    QString message;
    QString field;
};
ConnectionInputProblem CheckConnectionInput(const ConnectionSettingsInput& input);

// The window in which an administrator tells the server where its database is and with which
// login it is opened ("选择数据库服务器").
class TForm_connet_set : public QDialog {
    Q_OBJECT
public:
    explicit TForm_connet_set(const QString& serverFolder, QWidget* parent = nullptr);

private:
    void confirm();
    void cancel();
    // Enables the fields the chosen engine reads; the others stay as they are, disabled.
    void engineChosen();

    QString m_folder;
    QComboBox* m_engine;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QCheckBox* m_changeMode;
    QRadioButton* m_windows;
    QRadioButton* m_sqlServer;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_catalogue;
    QLabel* m_waitPanel;
};

}  // namespace server
