/*
 * Runs a loopback TCP server that plays the gateway side of the SMS line protocol for one account.
 * Each accepted socket gets a Client entry, keyed by the socket pointer, that holds a random
 * nonce, an input buffer and the login and enable flags. Incoming bytes are buffered until a
 * newline, decoded into fields and dispatched by command in onLine, and SEND goes on to onSend.
 * onSend picks a result code from the current Mode and the client's state, and every message,
 * answered or not, passes through record. A Client entry is removed when its socket disconnects.
 */
#include "tools/smsgateway/fakegateway.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "client/sms/lib/smsprotocol.h"

namespace smsgateway {

bool ParseMode(const QString& word, Mode* mode)
{
    // "timeout" maps to Mode::Silent. For any other word the function returns false and leaves
    // *mode untouched.
    static const QHash<QString, Mode> modes{{QStringLiteral("accept"), Mode::Accept},
                                            {QStringLiteral("refuse"), Mode::Refuse},
                                            {QStringLiteral("timeout"), Mode::Silent},
                                            {QStringLiteral("drop"), Mode::Drop}};
    if (!modes.contains(word)) return false;
    *mode = modes.value(word);
    return true;
}

FakeGateway::FakeGateway(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeGateway::onConnection);
}

FakeGateway::~FakeGateway()
{
    // Cuts each socket's connections to this object, so signals a socket emits while it is torn
    // down no longer reach the lambdas that use m_clients.
    for (QTcpSocket* s : m_clients.keys()) s->disconnect(this);
}

bool FakeGateway::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeGateway::port() const
{
    return m_server->serverPort();
}

void FakeGateway::setAccount(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

QStringList FakeGateway::receivedNumbers() const
{
    QStringList out;
    for (const Received& r : m_received) out += r.numbers;
    return out;
}

void FakeGateway::onConnection()
{
    // Drains every pending socket, since one newConnection signal can stand for several
    // connections.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        Client client;
        // A random 64-bit value written in hex, sent in HELLO. LOGIN must then carry LoginDigest
        // of the password and this nonce.
        client.nonce = QString::number(QRandomGenerator::system()->generate64(), 16);
        m_clients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_clients.remove(socket);
            socket->deleteLater();
        });
        write(socket, QString::fromLatin1(sms::cmd::kHello), {client.nonce});
    }
}

void FakeGateway::onReadyRead(QTcpSocket* socket)
{
    if (!m_clients.contains(socket)) return;
    m_clients[socket].buffer += socket->readAll();
    qsizetype end;
    // The entry is looked up again on each pass because onLine can abort or disconnect the socket
    // (LOGOUT, Drop mode), which may remove it from m_clients and invalidate the reference.
    while (m_clients.contains(socket) && (end = m_clients[socket].buffer.indexOf('\n')) >= 0) {
        Client& client = m_clients[socket];
        const QByteArray line = client.buffer.left(end);
        // With the buffer "A\nB", end is 1, the line is "A", and "B" stays buffered until its
        // newline arrives.
        client.buffer.remove(0, end + 1);
        // The raw line is kept before decoding, so lines that decode to nothing are listed too.
        m_lines << line;
        const QStringList fields = sms::DecodeLine(line);
        if (!fields.isEmpty()) onLine(socket, client, fields);
    }
    // Only the unterminated remainder is measured. A partial line longer than kMaxLineBytes closes
    // the connection at once.
    if (m_clients.contains(socket) && m_clients[socket].buffer.size() > sms::kMaxLineBytes) socket->abort();
}

void FakeGateway::onLine(QTcpSocket* socket, Client& client, const QStringList& f)
{
    using namespace sms;
    const QString& command = f.first();
    if (command == QLatin1String(cmd::kLogin)) {
        // QStringList::value yields an empty string for a missing field, so a short LOGIN line
        // does not match the digest.
        const bool ok = f.value(1) == m_user && f.value(2) == LoginDigest(m_password, client.nonce);
        client.loggedIn = ok;
        if (ok) {
            ++m_logins;
            writeUser(socket);
            // On success the client sees USER, then LOGIN with code 0, then the refused words
            // joined by tabs.
            write(socket, QString::fromLatin1(cmd::kLogin), {QStringLiteral("0"), QString()});
            write(socket, QString::fromLatin1(cmd::kWords), {m_words.join(QLatin1Char('\t'))});
        } else {
            write(socket, QString::fromLatin1(cmd::kLogin),
                  {QString::number(error::kBadLogin), ErrorText(error::kBadLogin)});
        }
        emit loginAnswered(ok);
    } else if (command == QLatin1String(cmd::kEnable)) {
        // ENABLE has effect only after a successful login and gets no answer.
        client.enabled = client.loggedIn;
    } else if (command == QLatin1String(cmd::kSend)) {
        onSend(socket, client, f);
    } else if (command == QLatin1String(cmd::kLogout)) {
        client.loggedIn = false;
        client.enabled = false;
        write(socket, QString::fromLatin1(cmd::kBye));
        socket->disconnectFromHost();
    } else {
        // An unknown command is answered with a SUBMIT line whose sequence and message id are both
        // 0.
        write(
            socket, QString::fromLatin1(cmd::kSubmit),
            {QStringLiteral("0"), QStringLiteral("0"), QString::number(error::kProtocol), ErrorText(error::kProtocol)});
    }
}

void FakeGateway::onSend(QTcpSocket* socket, Client& client, const QStringList& f)
{
    using namespace sms;
    Received message;
    // SEND fields: 1 sequence, 2 numbers joined by ';', 3 their count, 4 text, 5 text length, 6
    // schedule time.
    message.sequence = f.value(1).toInt();
    message.numbers = f.value(2).split(QLatin1Char(';'));
    message.text = f.value(4);
    message.scheduleTime = f.value(6);
    int code = error::kNone;
    // The first matching branch wins. Inside the last branch, a bad number overrides a refused
    // word because it is checked later: a text with a refused word sent to one bad number gets
    // kBadNumber.
    if (m_mode == Mode::Silent || m_mode == Mode::Drop) {
        message.error = -1;
    } else if (m_mode == Mode::Refuse) {
        code = error::kRefused;
    } else if (!client.loggedIn) {
        code = error::kNotLoggedIn;
    } else if (!client.enabled) {
        code = error::kNotEnabled;
    } else if (message.numbers.size() != f.value(3).toInt() || f.value(5).toInt() != message.text.size()) {
        code = error::kProtocol;
    } else {
        for (const QString& word : m_words)
            if (!word.isEmpty() && message.text.contains(word)) code = error::kRefusedWord;
        for (const QString& number : message.numbers)
            if (!IsMobileNumber(number)) code = error::kBadNumber;
    }
    // Only Accept and Refuse write a SUBMIT answer, and a Silent or Drop message keeps error -1.
    if (m_mode == Mode::Accept || m_mode == Mode::Refuse) {
        message.error = code;
        if (code == error::kNone) {
            // Only an accepted message takes an id; a refused one keeps 0.
            message.messageId = m_nextMessageId++;
            // Counts recipients rather than messages, and writeUser derives the balance from this
            // count.
            m_sentCount += message.numbers.size();
            writeUser(socket);
        }
        write(socket, QString::fromLatin1(cmd::kSubmit),
              {QString::number(message.sequence), QString::number(message.messageId), QString::number(code),
               code == error::kNone ? QString() : ErrorText(code)});
    }
    record(message);
    // The connection is closed only after the message has been recorded and signalled.
    if (m_mode == Mode::Drop) socket->abort();
}

void FakeGateway::record(const Received& message)
{
    m_received << message;
    if (!m_recordFile.isEmpty()) {
        // The file is reopened in append mode for each message; if it cannot be opened, only the
        // file line is skipped.
        QFile file(m_recordFile);
        if (file.open(QIODevice::Append))
            file.write(sms::EncodeLine(QString::fromLatin1(sms::cmd::kSend),
                                       {QString::number(message.messageId), QString::number(message.error),
                                        message.numbers.join(QLatin1Char(';')), message.text}) +
                       '\n');
    }
    emit messageReceived(message);
}

void FakeGateway::write(QTcpSocket* socket, const QString& command, const QStringList& fields)
{
    // Every line is newline-terminated, the same framing onReadyRead expects.
    socket->write(sms::EncodeLine(command, fields) + '\n');
}

void FakeGateway::writeUser(QTcpSocket* socket)
{
    // The balance is 100000 minus the recipients sent so far: after 3 recipients it reads 99997
    // and 3.
    write(socket, QString::fromLatin1(sms::cmd::kUser),
          {m_user, QStringLiteral("测试账户"), QStringLiteral("loopback"), QString(),
           QString::number(100000 - m_sentCount), QString::number(m_sentCount), QStringLiteral("0"),
           QStringLiteral("0")});
}

void FakeGateway::sendReply(const QString& sender, const QString& text, const QString& extension)
{
    // Goes to logged-in clients whether or not they sent ENABLE.
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it.value().loggedIn) write(it.key(), QString::fromLatin1(sms::cmd::kReply), {sender, text, extension});
}

void FakeGateway::dropAll()
{
    // Iterates over a copy of the keys, since each abort can remove its entry from m_clients.
    for (QTcpSocket* socket : m_clients.keys()) socket->abort();
}

}  // namespace smsgateway
