/*
 * Reads the socket-server settings and runs the listener, which gives each accepted descriptor a
 * ConnectionHandler on its own QThread. The threads are children of the listener, which is how
 * closeAll finds and stops them; every handler gets a pointer to the shared m_stopping flag.
 */
#include "server/channel.h"

#include <QThread>

#include "common/localsettings.h"
#include "server/connectionhandler.h"

namespace server {

ChannelSettings ReadChannelSettings()
{
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeySocketServer));
    ChannelSettings s;
    s.showHost = key->value(QStringLiteral("Settings/ShowHost"), false).toBool();
    // Clamped: a frame timeout below 1 second becomes 1, and a negative idle timeout becomes 0.
    s.frameTimeoutSec = std::max(1, key->value(QStringLiteral("Settings/FrameTimeout"), 60).toInt());
    s.idleTimeoutMin = std::max(0, key->value(QStringLiteral("Settings/Timeout"), 0).toInt());
    return s;
}

ChannelServer::ChannelServer(const ServerContext* context, QObject* parent) : QTcpServer(parent), m_context(context) {}

ChannelServer::~ChannelServer()
{
    closeAll();
}

void ChannelServer::incomingConnection(qintptr descriptor)
{
    // The handler has no parent because it is moved to this thread; deleteLater frees it when the
    // thread finishes, and the thread then deletes itself.
    auto* thread = new QThread(this);
    auto* handler = new ConnectionHandler(descriptor, m_context, &m_stopping);
    handler->moveToThread(thread);
    connect(thread, &QThread::started, handler, &ConnectionHandler::start);
    connect(handler, &ConnectionHandler::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, handler, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void ChannelServer::closeAll()
{
    // When called from another thread, the call reruns on the listener's thread and blocks until
    // it is done.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ChannelServer::closeAll, Qt::BlockingQueuedConnection);
        return;
    }
    close();
    // A statement in progress is interrupted at once; a thread waiting on a slow peer gives up.
    m_stopping = true;
    const auto threads = findChildren<QThread*>(Qt::FindDirectChildrenOnly);
    for (QThread* t : threads) t->quit();
    // Each thread gets up to 5000 ms in turn.
    for (QThread* t : threads) t->wait(5000);
}

}  // namespace server
