#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace server {

// One row of the socket server's connection list.
struct ConnectionEntry {
    quint64 id = 0;
    quint16 port = 0;  // the peer's port
    QString ip;
    QString host;  // the peer's host name, or "(Not Shown)"
    QDateTime lastActivity;
};

inline constexpr char kHostNotShown[] = "(Not Shown)";

// The rows (indices into `hosts` as it was before the walk) that closing the duplicate
// connections of `bh` removes: nothing when at most one row matches (case-insensitively);
// otherwise matching rows are removed from the first on until one is left, and after each
// removal the walk goes on at the next position, so the row that moved up is not examined.
// `alsoCounted` matching rows after the list (the caller's own) count but are never removed.
QList<int> SockDelWalk(const QStringList& hosts, const QString& bh, int alsoCounted = 0);

// The list of open client connections, shared by every connection thread and the windows.
class ConnectionRegistry : public QObject {
    Q_OBJECT
public:
    explicit ConnectionRegistry(QObject* parent = nullptr);

    // `closer` is asked (queued, on its own thread) to close its connection by sock_del.
    quint64 add(const ConnectionEntry& entry, QObject* closer);
    void remove(quint64 id);
    void touch(quint64 id);
    QList<ConnectionEntry> entries() const;
    int count() const;

    // Closes the duplicate connections of one computer (see SockDelWalk) for the connection
    // `caller`: only connections made before it from the same address are candidates, and the
    // caller itself is never closed.
    void sockDel(quint64 caller, const QString& bh);

signals:
    void changed();

private:
    struct Row {
        ConnectionEntry entry;
        QPointer<QObject> closer;
    };
    mutable QMutex m_mutex;
    QList<Row> m_rows;
    quint64 m_nextId = 1;
};

}  // namespace server
