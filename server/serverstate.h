#pragma once

#include <QMutex>
#include <QObject>

namespace server {

// State shared by the connection threads and the service window: the connected-client count
// (never below 0), the service-stopped flag and the size of the session list the window last
// loaded. Every change is made under one lock; signals reach the window on its own thread.
class ServerState : public QObject {
    Q_OBJECT
public:
    explicit ServerState(QObject* parent = nullptr);

    // A client's database connection has opened: false (refused) while stopped, else the
    // count goes up.
    bool clientConnected();
    // A client's database connection has closed: the count goes down unless stopped.
    void clientDisconnected();

    int connectedCount() const;
    bool stopped() const;
    void setStopped(bool stopped);
    int sessionListCount() const;
    void setSessionListCount(int rows);

signals:
    void countChanged(int count);
    void stoppedChanged(bool stopped);

private:
    mutable QMutex m_mutex;
    int m_count = 0;
    bool m_stopped = false;
    int m_sessionRows = 0;
};

}  // namespace server
