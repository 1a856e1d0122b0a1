#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <atomic>

#include "server/serverconfig.h"

namespace server {

class ServerState;
class ConnectionRegistry;
class LoginThrottle;

// Socket-server settings ("Socket Server" key, section "Settings").
struct ChannelSettings {
    bool showHost = false;     // ShowHost: resolve the peers' host names (sock_del needs them)
    int frameTimeoutSec = 60;  // FrameTimeout: a started frame must arrive within this
    int idleTimeoutMin = 0;    // Timeout: close a client idle this long; 0 = never
};
ChannelSettings ReadChannelSettings();

// Everything a connection thread reads; lives as long as the listener.
struct ServerContext {
    ServerConfig config;
    ChannelSettings settings;
    ServerState* state = nullptr;
    ConnectionRegistry* registry = nullptr;
    LoginThrottle* throttle = nullptr;  // none: logins are never slowed
    const QSslConfiguration* tls = nullptr;  // none: plain TCP
};

// The listener: each accepted client gets its own thread with its own handler and database
// connection.
class ChannelServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ChannelServer(const ServerContext* context, QObject* parent = nullptr);
    ~ChannelServer() override;

    // Stops every running statement, closes every connection and waits for their threads.
    void closeAll();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    const ServerContext* m_context;
    std::atomic<bool> m_stopping{false};  // read by the connections' statement watches
};

}  // namespace server
