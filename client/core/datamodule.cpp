/*
 * Keeps the last constructed holder in a self-clearing guarded pointer, so instance() turns null
 * once it is destroyed and SocketCon() asserts it exists.
 */
#include "client/core/datamodule.h"

#include <QPointer>

#include "common/remoteconnection.h"

namespace client {
namespace {
QPointer<Tfrom_DM> g_instance;
}

Tfrom_DM::Tfrom_DM(common::RemoteConnection* connection, QObject* parent) : QObject(parent), m_connection(connection)
{
    g_instance = this;
}

Tfrom_DM* Tfrom_DM::instance()
{
    return g_instance;
}

common::RemoteConnection& SocketCon()
{
    Q_ASSERT(g_instance && g_instance->SocketCon());
    return *g_instance->SocketCon();
}

}  // namespace client
