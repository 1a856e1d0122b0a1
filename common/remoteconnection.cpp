/*
 * Keeps one TCP or TLS socket to the data server and runs request/answer calls synchronously over
 * it. connectTo replaces any earlier socket and frame reader. callRaw tags each request with a
 * rising id, writes one frame, and feeds the socket into the FrameReader until the frame with that
 * id arrives, skipping any others. call, open, execute and the method wrappers decode that answer,
 * copy out its fields and remember its error text. m_closing and m_lostSignalled let markLost emit
 * connectionLost at most once per connection and never during a deliberate close, while m_inCall
 * allows only one call at a time.
 */
#include "common/remoteconnection.h"

#include <QCborStreamReader>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "common/channeltls.h"

namespace common {
namespace {

// Builds a transport failure with the same ok and error keys a server answer has, so callers read
// both kinds the same way.
QCborMap failure(const QString& error)
{
    QCborMap m;
    m[QLatin1String("ok")] = false;
    m[QLatin1String("error")] = error;
    return m;
}

// A connection over TLS (ClientChannelTls), trusting only the certificate it names; null with
// the reason when the handshake fails.
std::unique_ptr<QTcpSocket> connectEncrypted(const QString& host, quint16 port, int timeoutMs, QString* error)
{
    const ChannelTls& tls = ClientChannelTls();
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("本机不支持加密连接（TLS）");
        return nullptr;
    }
    // Only the certificates read from the configured path become the CA list, which replaces the
    // defaults. The server's chain must therefore lead to one of them, and the name it is checked
    // against is peerName, or the host when peerName is empty.
    const QList<QSslCertificate> trusted = QSslCertificate::fromPath(tls.trustedCertificate, QSsl::Pem);
    if (trusted.isEmpty()) {
        *error = QStringLiteral("加密连接（TLS）的信任证书无法读取：%1").arg(tls.trustedCertificate);
        return nullptr;
    }
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = socket->sslConfiguration();
    config.setCaCertificates(trusted);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    socket->connectToHostEncrypted(host, port, tls.peerName.isEmpty() ? host : tls.peerName);
    // Waits up to timeoutMs for both the connection and the handshake. The reason lists the
    // handshake errors, or the socket's own error when there are none.
    if (!socket->waitForEncrypted(timeoutMs)) {
        QStringList why;
        for (const QSslError& e : socket->sslHandshakeErrors()) why << e.errorString();
        if (why.isEmpty()) why << socket->errorString();
        *error = QStringLiteral("无法建立加密连接（TLS）：%1。请确认服务器已启用 TLS，且 TlsCa 是服务器的证书或其 CA")
                     .arg(why.join(QStringLiteral("；")));
        socket->abort();
        return nullptr;
    }
    return socket;
}

}  // namespace

RemoteConnection::RemoteConnection(QObject* parent) : QObject(parent) {}

RemoteConnection::~RemoteConnection()
{
    // m_closing is set first, so the disconnected signal raised by abort does not emit
    // connectionLost.
    m_closing = true;
    if (m_socket) m_socket->abort();
}

bool RemoteConnection::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    // Marking the connection as closing before aborting the old socket keeps its disconnected
    // signal from reporting a loss. The reader is rebuilt so leftover bytes from the old
    // connection cannot start an answer on the new one, and only then are the flags reset.
    m_closing = true;
    if (m_socket) m_socket->abort();
    m_reader = FrameReader(kMaxAnswerFrame, true);
    m_closing = false;
    m_lostSignalled = false;
    const ChannelTls& tls = ClientChannelTls();
    if (tls.enabled) {
        // On failure, connectEncrypted has already written the reason into m_lastError and
        // m_socket stays null.
        m_socket = connectEncrypted(host, port, timeoutMs, &m_lastError);
        if (!m_socket) return false;
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(host, port);
        if (!m_socket->waitForConnected(timeoutMs)) {
            m_lastError = m_socket->errorString();
            m_socket.reset();
            return false;
        }
    }
    // LowDelay turns off send coalescing, so each small request frame goes out at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A break noticed while idle (in the event loop) is reported too.
    connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] { markLost(QStringLiteral("连接已断开")); });
    return true;
}

void RemoteConnection::disconnectFromServer()
{
    // m_closing stays true until the next connectTo, so any later markLost only records the error.
    // The socket gets up to one second to close before it is destroyed.
    m_closing = true;
    if (m_socket) {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->waitForDisconnected(1000);
        m_socket.reset();
    }
}

bool RemoteConnection::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// The reason is always recorded, even when the signal is suppressed because of a deliberate close
// or an earlier report.
void RemoteConnection::markLost(const QString& why)
{
    m_lastError = why;
    if (m_closing || m_lostSignalled) return;
    m_lostSignalled = true;
    emit connectionLost();
}

namespace {

// The id, ok flag and error of an encoded answer, read without building the rest.
struct AnswerHead {
    bool valid = false;
    qint64 id = -1;
    bool ok = false;
    QString error;
};

// Streams the top-level map and decodes only the id, ok and error values, skipping all others
// without building them. The head is valid only if every key is a string, no read error occurs,
// and the map ends exactly at the body's end. A missing or non-integer id reads as -1.
AnswerHead readHead(const QByteArray& body)
{
    AnswerHead h;
    QCborStreamReader r(body);
    if (!r.isMap() || !r.enterContainer()) return h;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isString()) return h;
        const QCborValue key = QCborValue::fromCbor(r);
        const QString k = key.toString();
        if (k == QLatin1String("id") || k == QLatin1String("ok") || k == QLatin1String("error")) {
            const QCborValue v = QCborValue::fromCbor(r);
            if (k == QLatin1String("id")) h.id = v.toInteger(-1);
            else if (k == QLatin1String("ok")) h.ok = v.toBool();
            else h.error = v.toString();
        } else {
            r.next();
        }
    }
    h.valid = r.lastError() == QCborError::NoError && r.leaveContainer() && r.currentOffset() == body.size();
    return h;
}

// The id among the entries an answer's beginning has before its fields; -1 when there is none.
qint64 idOfPrefix(const QByteArray& prefix)
{
    QCborStreamReader r(prefix);
    if (!r.isMap() || !r.enterContainer()) return -1;
    while (r.lastError() == QCborError::NoError && r.hasNext() && r.isString()) {
        const QString key = QCborValue::fromCbor(r).toString();
        if (key == QLatin1String("fields")) return -1;
        const QCborValue value = QCborValue::fromCbor(r);
        if (key == QLatin1String("id")) return value.isInteger() ? value.toInteger() : -1;
    }
    return -1;
}

}  // namespace

QByteArray RemoteConnection::answerSoFar() const
{
    const QByteArray& prefix = m_reader.messageSoFar();
    // Returns empty outside a call, or when the prefix belongs to another id. For example, while
    // id 5 is awaited, the late answer of an abandoned call with id 4 is not offered.
    return m_inCall && idOfPrefix(prefix) == m_awaitedId ? prefix : QByteArray();
}

QByteArray RemoteConnection::callRaw(QCborMap request, int timeoutMs, bool* ok)
{
    *ok = false;
    // Encodes the failure, so callRaw returns the same kind of bytes as a real answer while `ok`
    // stays false.
    auto failed = [&](const QString& why) {
        QCborMap m = failure(why);
        return QCborValue(m).toCbor();
    };
    // If the client has not closed on purpose and no loss was reported yet, this also emits
    // connectionLost.
    if (!isConnected()) {
        markLost(QStringLiteral("未连接服务器"));
        return failed(m_lastError);
    }
    // A wait handler lets events run while an answer is awaited; a call made from one of them
    // would read the awaited answer as its own, so it is refused.
    if (m_inCall) {
        m_lastError = QStringLiteral("连接正忙");
        return failed(m_lastError);
    }
    m_inCall = true;
    // The guard clears m_inCall on every return path, including the early failures below.
    const struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inCall};
    // Ids rise from 1 over the object's lifetime, and connectTo does not reset them. m_awaitedId
    // lets answerSoFar tell this call's answer from a stale one.
    const qint64 id = m_nextId++;
    m_awaitedId = id;
    request[QLatin1String("id")] = id;
    m_socket->write(EncodeFrame(request));
    m_socket->flush();

    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QByteArray body;
        // The reader may already hold whole frames, such as the late answer of a cancelled call,
        // so frames are drained before anything more is read from the socket.
        switch (m_reader.next(&body)) {
        case FrameReader::Status::Frame: {
            const AnswerHead head = readHead(body);
            if (!head.valid) {
                m_socket->abort();
                markLost(QStringLiteral("服务器应答无效"));
                return failed(m_lastError);
            }
            if (head.id != id) continue;  // a stale answer
            *ok = head.ok;
            if (!head.ok) m_lastError = head.error;
            return body;
        }
        // The reader refused the frame, so the rest of the stream cannot be kept in step and the
        // connection is dropped.
        case FrameReader::Status::TooLarge:
            m_socket->abort();
            markLost(QStringLiteral("服务器应答过大"));
            return failed(m_lastError);
        case FrameReader::Status::NeedMore: break;
        }
        if (deadline.hasExpired()) {
            // The answer may still come; the connection is out of step, so drop it.
            m_socket->abort();
            markLost(QStringLiteral("服务器应答超时"));
            return failed(m_lastError);
        }
        // The call waits only when nothing is buffered. The state check catches a disconnect that
        // has not yet been signalled through the event loop.
        if (m_socket->bytesAvailable() == 0) {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                markLost(QStringLiteral("连接已断开"));
                return failed(m_lastError);
            }
            if (m_waitHandler) {
                // With a handler, it is asked before each wait of at most 50 ms. A cancel leaves
                // the connection open, and the late answer is later skipped by its id. Without a
                // handler, each wait lasts up to one second.
                if (!m_waitHandler(m_reader.receivedBytes())) {
                    m_lastError = QString::fromUtf8(kCancelled);
                    return failed(m_lastError);
                }
                m_socket->waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
                continue;
            }
            m_socket->waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
            continue;
        }
        // A megabyte at a time, so that a wait handler sees a large answer grow piece by piece.
        m_reader.append(m_socket->read(1 << 20));
        // The handler is also asked after each chunk, so a steady stream of data cannot stop it
        // from cancelling.
        if (m_waitHandler && !m_waitHandler(m_reader.receivedBytes())) {
            m_lastError = QString::fromUtf8(kCancelled);
            return failed(m_lastError);
        }
    }
}

QCborMap RemoteConnection::call(QCborMap request, int timeoutMs)
{
    bool ok = false;
    // If the bytes cannot be decoded, the result is a failure carrying the last error text.
    return DecodeMessage(callRaw(std::move(request), timeoutMs, &ok)).value_or(failure(m_lastError));
}

// Sends the same request as open but returns the answer still encoded. `body` is left untouched on
// failure.
bool RemoteConnection::openBody(const QString& commandText, QByteArray* body)
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("open");
    r[QLatin1String("text")] = commandText;
    bool ok = false;
    const QByteArray answer = callRaw(r, kCallTimeoutMs, &ok);
    if (ok && body) *body = answer;
    return ok;
}

// A missing or non-boolean ok counts as a failure, and a missing error leaves m_lastError empty.
bool RemoteConnection::okOrRemember(const QCborMap& answer)
{
    if (answer.value(QLatin1String("ok")).toBool()) return true;
    m_lastError = answer.value(QLatin1String("error")).toString();
    return false;
}

LoginOutcome RemoteConnection::login(const QString& user, const QString& password)
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("login");
    r[QLatin1String("user")] = user;
    r[QLatin1String("password")] = password;
    const QCborMap a = call(r);
    if (okOrRemember(a)) return LoginOutcome::Ok;
    // Any other code, or none, gives Failed with the server's error text in lastError().
    const QString code = a.value(QLatin1String("code")).toString();
    if (code == QLatin1String("no_user")) return LoginOutcome::NoUser;
    if (code == QLatin1String("bad_password")) return LoginOutcome::BadPassword;
    return LoginOutcome::Failed;
}

bool RemoteConnection::open(const QString& commandText, QCborMap* result)
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("open");
    r[QLatin1String("text")] = commandText;
    const QCborMap a = call(r);
    if (!okOrRemember(a)) return false;
    if (result) *result = a;
    return true;
}

bool RemoteConnection::execute(const QString& commandText, qint64* affected)
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("execute");
    r[QLatin1String("text")] = commandText;
    const QCborMap a = call(r);
    if (!okOrRemember(a)) return false;
    // `affected` is written only on success, and a missing count reads as 0. apply's `applied`
    // works the same way.
    if (affected) *affected = a.value(QLatin1String("affected")).toInteger();
    return true;
}

bool RemoteConnection::apply(const QCborArray& fieldNames, const QCborArray& changes, qint64* applied)
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("apply");
    r[QLatin1String("fields")] = fieldNames;
    r[QLatin1String("changes")] = changes;
    const QCborMap a = call(r);
    if (!okOrRemember(a)) return false;
    if (applied) *applied = a.value(QLatin1String("applied")).toInteger();
    return true;
}

namespace {
// Wraps a named server method and its arguments, which default to an empty array, in one request.
QCborMap method(const char* name, const QCborArray& args = {})
{
    QCborMap r;
    r[QLatin1String("op")] = QLatin1String("method");
    r[QLatin1String("name")] = QLatin1String(name);
    r[QLatin1String("args")] = args;
    return r;
}
}  // namespace

bool RemoteConnection::getmaxcount(QString* version, qint64* count)
{
    const QCborMap a = call(method("getmaxcount"));
    if (!okOrRemember(a)) return false;
    if (version) *version = a.value(QLatin1String("version")).toString();
    if (count) *count = a.value(QLatin1String("count")).toInteger();
    return true;
}

bool RemoteConnection::backSj(bool* flag, QString* file, QString* reason)
{
    const QCborMap a = call(method("back_sj"));
    if (!okOrRemember(a)) return false;
    if (flag) *flag = a.value(QLatin1String("flag")).toBool();
    if (file) *file = a.value(QLatin1String("file")).toString();
    if (reason) *reason = a.value(QLatin1String("reason")).toString();
    return true;
}

bool RemoteConnection::sockDel(const QString& host)
{
    // The host is passed as the method's only argument.
    return okOrRemember(call(method("sock_del", QCborArray{host})));
}

}  // namespace common
