#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace smsgateway {

// What the gateway does with a message it is sent.
enum class Mode {
    Accept,  // checks it and answers (accepted, or refused for a reason of its own)
    Refuse,  // refuses every message
    Silent,  // never answers, so the client's waiting time runs out
    Drop,    // closes the connection instead of answering
};
// "accept", "refuse", "timeout", "drop"; nothing for another word.
bool ParseMode(const QString& word, Mode* mode);

// One message the gateway was sent, with the answer it gave (error -1: none).
struct Received {
    int sequence = 0;
    QStringList numbers;
    QString text;
    QString scheduleTime;
    quint64 messageId = 0;
    int error = -1;
};

// An SMS gateway for tests and demonstrations: speaks the client's line protocol on loopback,
// knows one account, records every message it is sent (in memory and, when asked, appended to a
// file) and can be told to refuse, stay silent or drop the connection.
class FakeGateway : public QObject {
    Q_OBJECT
public:
    explicit FakeGateway(QObject* parent = nullptr);
    ~FakeGateway() override;

    // Listens on 127.0.0.1 (`port` 0: a free one). False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;

    void setAccount(const QString& user, const QString& password);
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    void setRefusedWords(const QStringList& words) { m_words = words; }
    // Every message is also appended to this file, one protocol line each.
    void setRecordFile(const QString& path) { m_recordFile = path; }

    const QList<Received>& received() const { return m_received; }
    // Every number of every message, in order.
    QStringList receivedNumbers() const;
    // Every line any client sent, as received.
    const QList<QByteArray>& lines() const { return m_lines; }
    int logins() const { return m_logins; }
    int connections() const { return int(m_clients.size()); }

    // Sends a member's reply to every logged-in client.
    void sendReply(const QString& sender, const QString& text, const QString& extension = {});
    // Closes every connection.
    void dropAll();

signals:
    void messageReceived(const smsgateway::Received& message);
    void loginAnswered(bool accepted);

private:
    struct Client {
        QByteArray buffer;
        QString nonce;
        bool loggedIn = false;
        bool enabled = false;
    };
    void onConnection();
    void onReadyRead(QTcpSocket* socket);
    void onLine(QTcpSocket* socket, Client& client, const QStringList& fields);
    void onSend(QTcpSocket* socket, Client& client, const QStringList& fields);
    void write(QTcpSocket* socket, const QString& command, const QStringList& fields = {});
    void writeUser(QTcpSocket* socket);
    void record(const Received& message);

    QTcpServer* m_server;
    QHash<QTcpSocket*, Client> m_clients;
    QString m_user = QStringLiteral("demo");
    QString m_password = QStringLiteral("demo");
    Mode m_mode = Mode::Accept;
    QStringList m_words;
    QString m_recordFile;
    QList<Received> m_received;
    QList<QByteArray> m_lines;
    int m_logins = 0;
    quint64 m_nextMessageId = 7000000000001ULL;
    qint64 m_sentCount = 0;
};

}  // namespace smsgateway
