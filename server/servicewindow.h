#pragma once

#include <QMainWindow>

class QLabel;
class QTableWidget;
class QSystemTrayIcon;
class QAction;

namespace server {

class ServiceController;
class ConnectionRegistry;
class SocketServerWindow;

// The server's service window "沃莫会员管理服务器V…": the state, the logged-in operators, stopping
// and starting the service, backup, restore, detach and help. Created hidden; the tray icon
// brings it up. Closing it only hides it.
class Tmainfrm : public QMainWindow {
    Q_OBJECT
public:
    Tmainfrm(ServiceController* controller, ConnectionRegistry* registry, QWidget* parent = nullptr);
    ~Tmainfrm() override;

    // Menu actions, also for tests.
    void refreshSessions();
    void deleteSelectedSession();
    void stopService();
    void startService();
    void backupDialog();
    void restoreDialog();
    void detachData();
    void showHelp();
    void showSocketServer();
    void quit();

    QTableWidget* sessionGrid() const { return m_grid; }
    QString stateText() const;
    QString countText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showSessions();
    void showState(bool stopped);
    void setupTray();
    void updateTray();

    ServiceController* m_controller;
    ConnectionRegistry* m_registry;
    QLabel* m_state;
    QLabel* m_count;
    QTableWidget* m_grid;
    QLabel* m_portPanel;
    QSystemTrayIcon* m_tray = nullptr;
    SocketServerWindow* m_socketWindow = nullptr;
    bool m_quitting = false;
};

}  // namespace server
