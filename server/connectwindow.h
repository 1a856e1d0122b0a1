#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace server {

// What "确定" of the connection window does, apart from the widgets: saves the location and
// credentials into Config.ini, lays the database down when asked, and tests the login.
struct ConnectionSettingsInput {
    QString host;
    QString user;
    QString password;
    bool reattach = true;  // "修改本地验证方式" ticked
};
enum class ConnectionTest { Ok, Silent, TemplateCopyFailed, AttachFailed, LoginFailed };
ConnectionTest SaveAndTestConnection(const QString& folder, const ConnectionSettingsInput& input);

// The window in which an administrator tells the server where its database is and with which
// login it is opened ("选择数据库服务器").
class TForm_connet_set : public QDialog {
    Q_OBJECT
public:
    explicit TForm_connet_set(const QString& serverFolder, QWidget* parent = nullptr);

private:
    void confirm();
    void cancel();

    QString m_folder;
    QLineEdit* m_host;
    QCheckBox* m_changeMode;
    QRadioButton* m_windows;
    QRadioButton* m_sqlServer;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_catalogue;
    QLabel* m_waitPanel;
};

}  // namespace server
