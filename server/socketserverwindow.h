#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace server {

class ConnectionRegistry;

// The socket server window "服务器": the listening port, its settings (kept in the "Socket
// Server" settings key, used from the next start) and the list of open connections.
class SocketServerWindow : public QWidget {
    Q_OBJECT
public:
    SocketServerWindow(const QString& port, ConnectionRegistry* registry, QWidget* parent = nullptr);

    void refreshConnections();
    void applySettings();  // writes the settings

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_port;
    ConnectionRegistry* m_registry;
    QSpinBox* m_threadCache;
    QLineEdit* m_intercept;
    QSpinBox* m_timeout;
    QCheckBox* m_showHost;
    QCheckBox* m_registeredOnly;
    QTableWidget* m_connections;
    QLabel* m_connectionCount;
};

}  // namespace server
