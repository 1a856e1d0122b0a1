#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "server/serverconfig.h"

namespace server {

class ServerState;
class ChannelServer;

// One row of the session table as the service window lists it.
struct SessionRow {
    QString loginTime;  // DengLSJ
    QString ip;         // IPDiZ
    QString code;       // YongHBM
    QString userName;   // YongHM
};

// What the service window does, apart from its widgets: the session list, stopping and starting
// the service, backup, restore and detach. Runs on the window's thread; count changes from
// connection threads arrive here queued.
class ServiceController : public QObject {
    Q_OBJECT
public:
    ServiceController(const ServerConfig& config, ServerState* state, QObject* parent = nullptr);

    // The channel, so that a detach can close every client connection.
    void setChannel(ChannelServer* channel) { m_channel = channel; }

    // Reloads the session table; the number of rows becomes the logged-in count. False with
    // the database's message on failure (the list is then left as it was).
    bool refresh(QString* error = nullptr);
    const QList<SessionRow>& sessions() const { return m_sessions; }
    int loggedInCount() const { return static_cast<int>(m_sessions.size()); }

    // Removes every session row of an operator code ("删除").
    bool deleteSession(const QString& code, QString* error = nullptr);

    enum class StopResult { Stopped, ClientsConnected };
    // Refused while the list shown holds rows ("客户端正连接，不能终止服务").
    StopResult stopService();
    void startService();
    bool stopped() const;

    // A backup of the database into `file` (a consistent snapshot while clients work).
    bool backupTo(const QString& file, QString* error = nullptr);
    // The daily backup into back/ (the clients' back_sj uses the same routine).
    bool backupToday();

    enum class RestoreResult { Restored, SessionsOpen, Failed };
    // Refused while any session row exists; a file that is not a backup of this system, or a
    // damaged one, is refused and the database stays as it was.
    RestoreResult restoreFrom(const QString& file, QString* error = nullptr);

    // Stops the service, closes every client connection, leaves the database file
    // self-contained and closed. The program ends afterwards.
    bool detach(QString* error = nullptr);

    const ServerConfig& config() const { return m_config; }

signals:
    void sessionsChanged();
    void stateChanged(bool stopped);

private:
    void onCountChanged();

    ServerConfig m_config;
    ServerState* m_state;
    ChannelServer* m_channel = nullptr;
    QList<SessionRow> m_sessions;
};

}  // namespace server
