#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

namespace sms {

// The account record the gateway sends after a login and after each submitted message: four
// texts and four numbers, passed on unchanged (their meaning is the gateway's).
struct UserInfo {
    QStringList texts;
    QList<qint64> numbers;
};

// A message the gateway answered: the sequence number SendSMS gave and the gateway's message id.
struct SubmitRecord {
    int sequence = 0;
    quint64 messageId = 0;
};

// A reply a member sent to a message.
struct ReplyRecord {
    QString sender;
    QString text;
    QString extension;  // the service's extension code, empty when none
};

// The SMS client: one connection to an SMS gateway speaking the line protocol of
// smsprotocol.h. The calls follow the service's contract: connect (initSmsSocket), login,
// enable sending, send, logout; the answers arrive later as the signals below, so a window that
// owns the client (or connects with itself as context) never gets a notice after it is gone.
//
// Nothing here logs or shows anything; the password is used for the login digest and dropped.
class SmsClient : public QObject {
    Q_OBJECT
public:
    // The first parameter of loginState.
    enum LoginState { kSocketError = -1, kLoginAnswer = 1, kOffline = 2, kWordsReady = 5 };

    explicit SmsClient(QObject* parent = nullptr);
    ~SmsClient() override;

    // Opens the connection to `server`:`port`. A bad port or an unreachable gateway later gives
    // loginState(kSocketError, error::kUnreachable).
    void initSmsSocket(const QString& server, const QString& port);
    // Asks for a login; the answer is loginState(kLoginAnswer, error). Waits for the connection
    // when it is still being opened.
    void login(const QString& user, const QString& password);
    // Ends the session; loginState(kOffline, 0) follows.
    void logOut();
    // Allows sending in this session (after a successful login).
    void enableSendSms();

    // Submits one text to `count` numbers joined by the character `separator`. Answers the
    // sequence number of the message (its outcome arrives as `submitted`), or 0 when nothing was
    // submitted, the reason then in lastExceptionId(). `length` must be the text's length in
    // UTF-16 code units; `scheduleTime` is empty or "yyyy-MM-dd HH:mm:ss"; `extension` and
    // `flag` are passed to the gateway unchanged.
    int sendSms(const QString& numbers, int separator, int count, const QString& text, int length,
                const QString& scheduleTime, const QString& extension, int flag);
    int lastExceptionId() const { return m_lastException; }

    // The text of an error number: the gateway's own when it sent one, else the fixed text.
    QString smsErrorText(int code) const;
    // The last account record, and the refused words separated by tab characters.
    UserInfo smsUserInfo() const { return m_userInfo; }
    QString filterString() const { return m_words; }

    bool isConnected() const;
    bool isLoggedIn() const { return m_loggedIn; }
    // How long a connection, a login or a message waits for the gateway (default 15 s).
    void setAnswerTimeout(int ms) { m_timeoutMs = ms; }
    int answerTimeout() const { return m_timeoutMs; }

signals:
    void loginState(int state, int error);
    void submitted(const sms::SubmitRecord& record, int error);
    void replyReceived(const sms::ReplyRecord& reply);

private:
    void onReadyRead();
    void onLine(const QStringList& fields);
    void onDisconnected();
    void onSocketError();
    void sendLine(const QString& command, const QStringList& fields = {});
    void sendLogin();
    void finishSubmission(int sequence, quint64 messageId, int error);
    void failAllPending(int error);
    void startLoginTimer();

    QTcpSocket* m_socket = nullptr;
    QTimer* m_connectTimer = nullptr;
    QTimer* m_loginTimer = nullptr;
    QByteArray m_buffer;
    QString m_nonce;
    QString m_user;
    QString m_digestKey;  // the password until the login line is sent, then cleared
    bool m_loginWanted = false;
    bool m_loggedIn = false;
    bool m_offlineSent = false;
    int m_nextSequence = 1;
    int m_lastException = 0;
    int m_timeoutMs = 15000;
    QHash<int, QTimer*> m_pending;  // sequence -> its waiting timer
    QHash<int, QString> m_errorTexts;
    UserInfo m_userInfo;
    QString m_words;
};

}  // namespace sms
