#pragma once

#include <QCborMap>
#include <QObject>
#include <QTimer>

#include <memory>

#include "common/frame.h"

class QTcpSocket;

namespace server {

struct ServerContext;
class Database;

// Serves one client connection on its own thread: reads request frames, answers them in
// order, owns the connection's database connection.
class ConnectionHandler : public QObject {
    Q_OBJECT
public:
    ConnectionHandler(qintptr descriptor, const ServerContext* context);
    ~ConnectionHandler() override;

public slots:
    void start();            // on the handler's thread
    void closeConnection();  // from any thread, queued

signals:
    void finished();

private:
    void onReadyRead();
    void handle(const QCborMap& request);
    // An answer as a map, or (an open's result set) already encoded with its id.
    struct Answer {
        Answer() = default;
        Answer(QCborMap m) : map(std::move(m)) {}
        Answer(QByteArray encoded) : body(std::move(encoded)) {}
        QCborMap map;
        QByteArray body;
    };
    Answer dispatch(const QCborMap& request, bool* closeAfter);
    QCborMap login(const QCborMap& request);
    Answer open(const QCborMap& request);
    QCborMap execute(const QCborMap& request);
    QCborMap apply(const QCborMap& request);
    QCborMap method(const QCborMap& request, bool* closeAfter);
    Database& database();  // opens on first use; throws DbError
    void send(const QByteArray& body);

    qintptr m_descriptor;
    const ServerContext* m_context;
    std::unique_ptr<QTcpSocket> m_socket;
    common::FrameReader m_reader{common::kMaxRequestFrame};
    QTimer m_frameTimer{this};  // children, so they move to the handler's thread with it
    QTimer m_idleTimer{this};
    quint64 m_registryId = 0;
    std::unique_ptr<Database> m_db;
    bool m_counted = false;
    bool m_loggedIn = false;
    QString m_operator;
    QString m_lastOpenSql;
    bool m_finished = false;
};

}  // namespace server
