/*
 * Keeps ServerState's count, stopped flag and session-row number behind m_mutex. Each mutator
 * reads or changes them under the lock and emits its signal only after releasing it. A directly
 * connected slot can therefore call the getters again without deadlocking.
 */
#include "server/serverstate.h"

namespace server {

ServerState::ServerState(QObject* parent) : QObject(parent) {}

bool ServerState::clientConnected()
{
    int count;
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopped) return false;
        count = ++m_count;
    }
    emit countChanged(count);
    return true;
}

void ServerState::clientDisconnected()
{
    int count;
    {
        QMutexLocker lock(&m_mutex);
        if (m_stopped) return;
        // Clamped at 0, so a disconnect without a matching connect cannot make the count negative.
        m_count = std::max(0, m_count - 1);
        count = m_count;
    }
    emit countChanged(count);
}

int ServerState::connectedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_count;
}

bool ServerState::stopped() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopped;
}

void ServerState::setStopped(bool stopped)
{
    {
        QMutexLocker lock(&m_mutex);
        // Setting the value it already has emits nothing.
        if (m_stopped == stopped) return;
        m_stopped = stopped;
    }
    emit stoppedChanged(stopped);
}

int ServerState::sessionListCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessionRows;
}

void ServerState::setSessionListCount(int rows)
{
    QMutexLocker lock(&m_mutex);
    m_sessionRows = rows;
}

}  // namespace server
