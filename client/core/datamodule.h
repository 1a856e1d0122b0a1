#pragma once

#include <QObject>

namespace common {
class RemoteConnection;
}

namespace client {

// The connection holder: every window sends its commands through `SocketCon`, the launcher's
// connection handed over by the module entry. The module never opens a connection of its own.
class Tfrom_DM : public QObject {
    Q_OBJECT
public:
    explicit Tfrom_DM(common::RemoteConnection* connection, QObject* parent = nullptr);

    common::RemoteConnection* SocketCon() const { return m_connection; }

    // The one instance of this run (null before the entry ran).
    static Tfrom_DM* instance();

private:
    common::RemoteConnection* m_connection;
};

// Shorthand for Tfrom_DM::instance()->SocketCon().
common::RemoteConnection& SocketCon();

}  // namespace client
