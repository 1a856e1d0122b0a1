#pragma once

#include <QCborMap>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

#include "common/frame.h"
#include "server/clientauthorizer.h"
#include "server/commandtext.h"
#include "server/database.h"
#include "server/pgdatabase.h"
#include "server/statementwatch.h"

class QTcpSocket;

namespace server {

struct ServerContext;

// Serves one client connection on its own thread: reads request frames, answers them in
// order, owns the connection's database connection. Each request is checked whole before it
// runs; a client's statements run under the client rules and the statement watch; answers
// leave in pieces and at most kMaxPendingAnswer bytes wait for a slow reader.
class ConnectionHandler : public QObject {
    Q_OBJECT
public:
    // Bytes of answers that may wait for the client to read them; beyond this the connection
    // waits for the client, and drops it when it reads nothing for FrameTimeout seconds.
    static constexpr qint64 kMaxPendingAnswer = 4 << 20;

    ConnectionHandler(qintptr descriptor, const ServerContext* context, const std::atomic<bool>* stopping);
    ~ConnectionHandler() override;

public slots:
    void start();            // on the handler's thread
    void closeConnection();  // from any thread, queued

signals:
    void finished();

private:
    void onReadyRead();
    void handle(const QCborMap& request);
    // An answer as a map, or (an open's result set) already sent.
    struct Answer {
        Answer() = default;
        Answer(QCborMap m) : map(std::move(m)) {}
        static Answer alreadySent()
        {
            Answer a;
            a.sent = true;
            return a;
        }
        QCborMap map;
        bool sent = false;
    };
    Answer dispatch(const QCborMap& request, bool* closeAfter);
    QCborMap login(const QCborMap& request);
    Answer open(const QCborMap& request);
    QCborMap execute(const QCborMap& request);
    QCborMap apply(const QCborMap& request);
    QCborMap method(const QCborMap& request, bool* closeAfter);
    Database& database();  // opens on first use; throws DbError
    // A procedure call of the client, as its operator; password checks slowed like logins.
    QCborMap runCall(Database& db, ExecCall& call);
    // A report procedure: on the standby when ReportHost names one and it answers, otherwise
    // (with a log line) on the primary `db`.
    QCborMap runReport(Database& db, const ExecCall& call);
    // The report connection to the standby, opened on first use; null when reports run on the
    // primary (none configured, or it failed less than a minute ago).
    PgDatabase* reportDatabase();
    void reportStandbyFailed(const QString& why);
    // Before a client's writing request: the operator's rights and the database's own names.
    void readClientRules(Database& db);
    // The checks around each statement of a client's text.
    Database::Hooks clientHooks(ClientRules& rules);
    void send(const QByteArray& body);
    bool sendPiece(const QByteArray& piece, bool last);
    // Writes and waits while too much is unread; false (connection dropped) when the client
    // reads nothing for FrameTimeout seconds, is gone, or the server stops.
    bool writeBounded(const QByteArray& bytes);

    qintptr m_descriptor;
    const ServerContext* m_context;
    const std::atomic<bool>* m_stopping;
    std::unique_ptr<QTcpSocket> m_socket;
    common::FrameReader m_reader{common::kMaxRequestFrame};
    QTimer m_frameTimer{this};  // children, so they move to the handler's thread with it
    QTimer m_idleTimer{this};
    quint64 m_registryId = 0;
    StatementWatch m_watch;  // outlives the database connection it is attached to
    ClientContext m_client;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<PgDatabase> m_reportDb;
    QDeadlineTimer m_reportRetry;  // not before it expires is the standby tried again
    bool m_busy = false;  // a request is being answered
    bool m_counted = false;
    bool m_loggedIn = false;
    QString m_lastOpenSql;
    qint64 m_schemaVersion = -1;
    QString m_peerAddress;
    bool m_awaitingFirstByte = false;  // TLS: whether the client speaks TLS is not known yet
    bool m_plainRefused = false;       // TLS: a plain client, answered once and closed
    bool m_finished = false;
};

}  // namespace server
