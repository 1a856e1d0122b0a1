/*
 * Keeps the shared list of client connections under one mutex, hands out increasing ids and closes
 * duplicate connections of one host name. A connection adds itself with a closer object, touches
 * its row on activity and removes it at the end. sockDel picks rows through SockDelWalk, drops
 * them at once and asks each closer, queued, to close its socket. changed is emitted only after
 * the lock is released, so a slot that calls entries() does not wait on the mutex.
 */
#include "server/connectionregistry.h"

#include <QMetaObject>

#include <algorithm>

namespace server {

// Example: hosts {A, a, B, A}, bh "a", alsoCounted 0 gives count 3; index 0 is removed (rows {a,
// B, A}, count 2), i becomes 1 so old index 1 is skipped, B does not match, then old index 3 is
// removed and count reaches 1: the result is {0, 3}.
QList<int> SockDelWalk(const QStringList& hosts, const QString& bh, int alsoCounted)
{
    QList<int> original;  // original index of each row still in the list
    for (int i = 0; i < hosts.size(); ++i) original << i;
    QStringList rows = hosts;
    int count = alsoCounted;
    for (const QString& h : rows)
        if (h.compare(bh, Qt::CaseInsensitive) == 0) ++count;
    QList<int> closed;
    if (count <= 1) return closed;
    int i = 0;
    while (i < rows.size() && count > 1) {
        if (rows[i].compare(bh, Qt::CaseInsensitive) == 0) {
            closed << original[i];
            rows.removeAt(i);
            original.removeAt(i);
            --count;
        }
        ++i;  // the row that moved into place i is not examined
    }
    return closed;
}

ConnectionRegistry::ConnectionRegistry(QObject* parent) : QObject(parent) {}

quint64 ConnectionRegistry::add(const ConnectionEntry& entry, QObject* closer)
{
    quint64 id;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextId++;
        Row row{entry, closer};
        row.entry.id = id;
        row.entry.lastActivity = QDateTime::currentDateTime();
        m_rows.append(row);
    }
    emit changed();
    return id;
}

void ConnectionRegistry::remove(quint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        m_rows.removeIf([id](const Row& r) { return r.entry.id == id; });
    }
    emit changed();
}

void ConnectionRegistry::touch(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (Row& r : m_rows)
        if (r.entry.id == id) r.entry.lastActivity = QDateTime::currentDateTime();
}

QList<ConnectionEntry> ConnectionRegistry::entries() const
{
    QMutexLocker lock(&m_mutex);
    QList<ConnectionEntry> out;
    for (const Row& r : m_rows) out << r.entry;
    return out;
}

int ConnectionRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_rows.size());
}

void ConnectionRegistry::sockDel(quint64 caller, const QString& bh)
{
    // An empty bh would match every row blanked below for another address, so it is refused first.
    if (bh.isEmpty()) return;
    {
        QMutexLocker lock(&m_mutex);
        const qsizetype at = std::find_if(m_rows.cbegin(), m_rows.cend(), [caller](const Row& r) { return r.entry.id == caller; }) -
                             m_rows.cbegin();
        if (at >= m_rows.size()) return;
        const ConnectionEntry& self = m_rows[at].entry;
        // The rows before the caller; another address never matches.
        QStringList hosts;
        for (qsizetype i = 0; i < at; ++i) hosts << (m_rows[i].entry.ip == self.ip ? m_rows[i].entry.host : QString());
        const int selfCounted = self.host.compare(bh, Qt::CaseInsensitive) == 0 ? 1 : 0;
        // hosts has one entry per row before the caller, so the indices the walk returns are also
        // indices into m_rows.
        const QList<int> walk = SockDelWalk(hosts, bh, selfCounted);
        QList<quint64> ids;
        for (int index : walk) {
            const Row& r = m_rows[index];
            ids << r.entry.id;
            if (r.closer) QMetaObject::invokeMethod(r.closer, "closeConnection", Qt::QueuedConnection);
        }
        // The rows go now, so a later remove of the same id changes nothing.
        m_rows.removeIf([&ids](const Row& r) { return ids.contains(r.entry.id); });
    }
    emit changed();
}

}  // namespace server
