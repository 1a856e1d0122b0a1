/*
 * Keeps one TCP connection to an SMS gateway and turns its newline-separated lines into signals.
 * initSmsSocket opens the connection under a connect timer. The HELLO line carries the nonce, and
 * sendLogin answers it with a digest of the password once login has been asked for. Each sendSms
 * gets a sequence number and a single-shot timer held in m_pending; either the gateway's SUBMIT
 * answer or the timer ends the submission. A disconnect ends every waiting submission.
 * m_offlineSent lets kOffline be emitted only once per connection.
 */
#include "client/sms/lib/smsclient.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#include "client/sms/lib/smsprotocol.h"

namespace sms {

SmsClient::SmsClient(QObject* parent) : QObject(parent)
{
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        // A timeout after the connection succeeded, or with no socket, is ignored.
        if (!m_socket || m_socket->state() == QAbstractSocket::ConnectedState) return;
        m_socket->abort();
        emit loginState(kSocketError, error::kUnreachable);
    });
    m_loginTimer = new QTimer(this);
    m_loginTimer->setSingleShot(true);
    // When the login times out, the password is dropped and a later LOGIN answer is ignored,
    // because the timer is no longer active.
    connect(m_loginTimer, &QTimer::timeout, this, [this] {
        m_loginWanted = false;
        m_digestKey.clear();
        emit loginState(kLoginAnswer, error::kNoAnswer);
    });
}

SmsClient::~SmsClient()
{
    // A window closing ends its session quietly: no signal reaches anybody from here on.
    blockSignals(true);
    if (m_socket) {
        m_socket->flush();  // a LOGOUT just written still leaves
        m_socket->abort();
    }
}

void SmsClient::initSmsSocket(const QString& server, const QString& port)
{
    if (m_socket) {
        // The old socket is detached first, so its abort does not run onDisconnected or
        // onSocketError for the new session.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Every submission still waiting gets submitted(…, kDisconnected) before the new connection
    // starts.
    failAllPending(error::kDisconnected);
    m_buffer.clear();
    m_nonce.clear();
    m_loggedIn = false;
    // Clearing this allows the new session to report kOffline once.
    m_offlineSent = false;
    bool ok = false;
    const uint portNumber = port.trimmed().toUInt(&ok);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SmsClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmsClient::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SmsClient::onSocketError);
    connect(m_socket, &QTcpSocket::connected, m_connectTimer, &QTimer::stop);
    // The socket is still created and wired for a bad port or an empty server, but no connection
    // is tried.
    if (!ok || portNumber == 0 || portNumber > 65535 || server.trimmed().isEmpty()) {
        // Reported from the event loop, as a failed connection would be.
        QTimer::singleShot(0, this, [this] { emit loginState(kSocketError, error::kUnreachable); });
        return;
    }
    // The timer starts before connectToHost, so a connection that fails at once still finds it
    // active in onSocketError.
    m_connectTimer->start(m_timeoutMs);
    m_socket->connectToHost(server.trimmed(), quint16(portNumber));
}

void SmsClient::login(const QString& user, const QString& password)
{
    m_user = user;
    m_digestKey = password;
    m_loginWanted = true;
    m_loggedIn = false;
    startLoginTimer();
    // If HELLO has already given the nonce, the login line goes out now; otherwise the HELLO
    // handler sends it. The login timer covers both paths.
    if (!m_nonce.isEmpty()) sendLogin();
}

void SmsClient::startLoginTimer()
{
    m_loginTimer->start(m_timeoutMs);
}

void SmsClient::sendLogin()
{
    // The flag makes each login call send at most one LOGIN line, even if HELLO arrives again.
    if (!m_loginWanted) return;
    m_loginWanted = false;
    sendLine(QString::fromLatin1(cmd::kLogin), {m_user, LoginDigest(m_digestKey, m_nonce)});
    m_digestKey.clear();
}

void SmsClient::logOut()
{
    m_loginWanted = false;
    m_digestKey.clear();
    m_loginTimer->stop();
    // When connected, kOffline comes later from BYE or onDisconnected; when offline it is emitted
    // here, at most once.
    if (isConnected()) {
        sendLine(QString::fromLatin1(cmd::kLogout));
        m_socket->disconnectFromHost();
    } else if (!m_offlineSent) {
        m_offlineSent = true;
        m_loggedIn = false;
        emit loginState(kOffline, 0);
    }
}

void SmsClient::enableSendSms()
{
    if (isConnected()) sendLine(QString::fromLatin1(cmd::kEnable));
}

int SmsClient::sendSms(const QString& numbers, int separator, int count, const QString& text, int length,
                       const QString& scheduleTime, const QString& extension, int flag)
{
    m_lastException = exception::kNone;
    if (!isConnected()) {
        m_lastException = exception::kDisconnected;
        return 0;
    }
    // The checks run in order and the first failure sets lastExceptionId. For example, "你好" needs
    // length 2.
    if (length != text.size() || length <= 0 || length > kMaxTextLength) {
        m_lastException = exception::kBadLength;
        return 0;
    }
    // count must equal the number of pieces: "a,b" split on ',' needs count 2. The pieces go to
    // the gateway joined by ';'.
    const QStringList list = numbers.split(QChar(separator));
    if (count <= 0 || count > kMaxRecipientsPerSend || count != list.size()) {
        m_lastException = exception::kBadCount;
        return 0;
    }
    if (!scheduleTime.isEmpty() &&
        !QDateTime::fromString(scheduleTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) {
        m_lastException = exception::kBadScheduleTime;
        return 0;
    }
    const int sequence = m_nextSequence++;
    // 0 is kept for "nothing submitted", so the counter returns to 1 when it is no longer
    // positive.
    if (m_nextSequence <= 0) m_nextSequence = 1;
    sendLine(QString::fromLatin1(cmd::kSend),
             {QString::number(sequence), list.join(QLatin1Char(';')), QString::number(count), text,
              QString::number(length), scheduleTime, extension, QString::number(flag)});
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // If the gateway does not answer in time, the message ends with kNoAnswer; a later SUBMIT for
    // it finds no entry and is ignored.
    connect(timer, &QTimer::timeout, this, [this, sequence] { finishSubmission(sequence, 0, error::kNoAnswer); });
    timer->start(m_timeoutMs);
    m_pending.insert(sequence, timer);
    return sequence;
}

QString SmsClient::smsErrorText(int code) const
{
    // A text the gateway sent for this code, in a LOGIN or SUBMIT answer, wins over the fixed
    // text.
    const QString own = m_errorTexts.value(code);
    return own.isEmpty() ? ErrorText(code) : own;
}

bool SmsClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SmsClient::sendLine(const QString& command, const QStringList& fields)
{
    // Lines written while not connected are dropped without notice.
    if (!isConnected()) return;
    m_socket->write(EncodeLine(command, fields) + '\n');
}

void SmsClient::onReadyRead()
{
    // Bytes are collected until a '\n' ends a line. A partial line stays in m_buffer for the next
    // read.
    m_buffer += m_socket->readAll();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QStringList fields = DecodeLine(line);
        if (!fields.isEmpty()) onLine(fields);
        // A handler may have run code that left no socket, so reading stops here.
        if (!m_socket) return;
    }
    // An unfinished line longer than kMaxLineBytes ends the connection instead of growing the
    // buffer.
    if (m_buffer.size() > kMaxLineBytes) m_socket->abort();
}

void SmsClient::onLine(const QStringList& f)
{
    const QString& command = f.first();
    // Missing fields read as empty, so a short line gives empty texts and zero numbers.
    auto field = [&f](int i) { return i < f.size() ? f.at(i) : QString(); };
    if (command == QLatin1String(cmd::kHello)) {
        m_nonce = field(1);
        sendLogin();
    } else if (command == QLatin1String(cmd::kLogin)) {
        if (!m_loginTimer->isActive()) return;  // answered too late: the login already failed
        m_loginTimer->stop();
        const int code = field(1).toInt();
        if (!field(2).isEmpty()) m_errorTexts.insert(code, field(2));
        m_loggedIn = code == error::kNone;
        emit loginState(kLoginAnswer, code);
    } else if (command == QLatin1String(cmd::kUser)) {
        UserInfo info;
        // Fields 1 to 4 are texts and 5 to 8 are numbers; a field that is not a number becomes 0.
        for (int i = 1; i <= 4; ++i) info.texts << field(i);
        for (int i = 5; i <= 8; ++i) info.numbers << field(i).toLongLong();
        m_userInfo = info;
    } else if (command == QLatin1String(cmd::kWords)) {
        m_words = field(1);
        emit loginState(kWordsReady, 0);
    } else if (command == QLatin1String(cmd::kSubmit)) {
        // The SUBMIT layout is 1 sequence, 2 message id, 3 error code, 4 optional error text.
        const int code = field(3).toInt();
        if (!field(4).isEmpty()) m_errorTexts.insert(code, field(4));
        finishSubmission(field(1).toInt(), field(2).toULongLong(), code);
    } else if (command == QLatin1String(cmd::kReply)) {
        emit replyReceived(ReplyRecord{field(1), field(2), field(3)});
    } else if (command == QLatin1String(cmd::kBye)) {
        m_loggedIn = false;
        if (!m_offlineSent) {
            m_offlineSent = true;
            emit loginState(kOffline, 0);
        }
    }
}

void SmsClient::finishSubmission(int sequence, quint64 messageId, int error)
{
    QTimer* timer = m_pending.take(sequence);
    if (!timer) return;  // unknown, or already given up
    timer->stop();
    // deleteLater is used because this may run inside that timer's own timeout.
    timer->deleteLater();
    emit submitted(SubmitRecord{sequence, messageId}, error);
}

void SmsClient::failAllPending(int error)
{
    // The keys are copied first, because finishSubmission removes entries from m_pending during
    // the loop.
    const QList<int> sequences = m_pending.keys();
    for (int sequence : sequences) finishSubmission(sequence, 0, error);
}

void SmsClient::onDisconnected()
{
    m_loginTimer->stop();
    m_loginWanted = false;
    m_digestKey.clear();
    failAllPending(error::kDisconnected);
    m_loggedIn = false;
    if (!m_offlineSent) {
        m_offlineSent = true;
        emit loginState(kOffline, 0);
    }
}

void SmsClient::onSocketError()
{
    if (!m_socket) return;
    // A failed connection; a connection that ends is reported by onDisconnected.
    if (m_socket->state() != QAbstractSocket::ConnectedState && m_connectTimer->isActive()) {
        m_connectTimer->stop();
        m_loginTimer->stop();
        m_loginWanted = false;
        m_digestKey.clear();
        emit loginState(kSocketError, error::kUnreachable);
    }
}

}  // namespace sms
