#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "common/export.h"
#include "common/frame.h"

class QTcpSocket;

namespace common {

// How the server answered a login.
enum class LoginOutcome { Ok, NoUser, BadPassword, Failed };

// The client's one connection to the data server: synchronous calls over the command channel
// with a time-out, and `connectionLost` when the connection breaks without the client having
// closed it.
class VMCOMMON_EXPORT RemoteConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kCallTimeoutMs = 70000;  // the database's own time-out is 60 s

    explicit RemoteConnection(QObject* parent = nullptr);
    ~RemoteConnection() override;

    bool connectTo(const QString& host, quint16 port, int timeoutMs = kConnectTimeoutMs);
    // Closes on purpose: no `connectionLost`.
    void disconnectFromServer();
    bool isConnected() const;
    QString lastError() const { return m_lastError; }

    // Sends one request and waits for its answer. Transport failures answer
    // {ok: false, error: ...}; a broken connection also emits `connectionLost` once.
    QCborMap call(QCborMap request, int timeoutMs = kCallTimeoutMs);

    // Called about every 50 ms while an answer is awaited, with the bytes of it received so far.
    // Answering false gives up waiting: the call fails with lastError() kCancelled and the
    // connection stays usable (the late answer is skipped). Cleared with an empty handler.
    using WaitHandler = std::function<bool(qint64 received)>;
    void setWaitHandler(WaitHandler handler) { m_waitHandler = std::move(handler); }
    static constexpr char kCancelled[] = "已取消";
    // For a wait handler: the beginning of the answer under way, as far as its pieces have come
    // whole (for DataSet::loadResultPrefix); empty for an answer that comes in one piece.
    // A late answer to an earlier, abandoned call is never offered.
    QByteArray answerSoFar() const;

    LoginOutcome login(const QString& user, const QString& password);
    // open: the answer's `fields` and `rows`; false with lastError() on failure.
    bool open(const QString& commandText, QCborMap* result);
    // open, keeping the answer encoded (for DataSet::loadResultBody): large results are not
    // turned into a tree first.
    bool openBody(const QString& commandText, QByteArray* body);
    bool execute(const QString& commandText, qint64* affected = nullptr);
    bool apply(const QCborArray& fieldNames, const QCborArray& changes, qint64* applied = nullptr);
    bool getmaxcount(QString* version, qint64* count);
    // The server's backup: `flag` whether it was written, `file` its name in the server's back
    // folder, `reason` why it failed.
    bool backSj(bool* flag, QString* file = nullptr, QString* reason = nullptr);
    bool sockDel(const QString& host);

signals:
    void connectionLost();

private:
    // Sends a request and returns the encoded answer with its id checked; `ok` and `error`
    // are read from it without decoding the rest.
    QByteArray callRaw(QCborMap request, int timeoutMs, bool* ok);
    bool okOrRemember(const QCborMap& answer);
    void markLost(const QString& why);

    std::unique_ptr<QTcpSocket> m_socket;
    FrameReader m_reader{kMaxAnswerFrame, true};
    qint64 m_nextId = 1;
    qint64 m_awaitedId = 0;
    bool m_closing = false;
    bool m_lostSignalled = false;
    QString m_lastError;
    WaitHandler m_waitHandler;
    bool m_inCall = false;
};

}  // namespace common
