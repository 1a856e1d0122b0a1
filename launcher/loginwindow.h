#pragma once

#include <QLibrary>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace common {
class RemoteConnection;
}

namespace launcher {

// The login window "登陆": owns the connection for the whole run and starts the operations
// module after a successful login.
class Tfrm_denglu : public QWidget {
    Q_OBJECT
public:
    // `programFolder` holds Config.ini and dll/ (the launcher's own folder unless a test says).
    explicit Tfrm_denglu(const QString& programFolder = QString(), QWidget* parent = nullptr);
    ~Tfrm_denglu() override;

    // Connects to the server of Config.ini, asking for the address when it does not answer.
    // False when the operator gave up (the program ends).
    bool connectToServer();
    void login();

    common::RemoteConnection* connection() const { return m_connection.get(); }
    QComboBox* codeField() const { return m_code; }
    QLineEdit* passwordField() const { return m_password; }
    int expectedClose() const { return m_expectedClose; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool tryConnect();
    void onConnectionLost();
    bool startModule(const QString& bh, const QString& mch, const QString& gsbh);
    QString configPath() const;

    QString m_folder;
    std::unique_ptr<common::RemoteConnection> m_connection;
    QComboBox* m_code;
    QLineEdit* m_password;
    QToolButton* m_loginButton;
    QToolButton* m_closeButton;
    int m_expectedClose = 0;
    QLibrary m_module;
};

// Requests the end of the program: the event loop stops after the current handler. Tests
// install their own handler to see the request instead.
void RequestEnd(int code = 0);
void SetEndHandler(std::function<void(int)> handler);

}  // namespace launcher
