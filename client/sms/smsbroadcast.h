#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace sms {
class SmsClient;
struct SubmitRecord;
}  // namespace sms

namespace client {

// Sends one text to many numbers through a client, as many messages of at most
// sms::kMaxRecipientsPerSend numbers each, and follows every number to its outcome: submitted
// and answered by the gateway, or failed (not submitted, refused, unanswered, cut off) with the
// reason. The broadcast window and the greetings both send this way.
class SmsBroadcast : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Waiting, Sent, Failed };
    struct Recipient {
        QString number;
        Outcome outcome = Outcome::Waiting;
        QString detail;  // the reason of a failure, the message id of a sent message
        int sequence = 0;
    };

    SmsBroadcast(sms::SmsClient* client, QObject* parent = nullptr);

    // Submits `text` to `numbers` (already parsed: no blanks, each once). Numbers of a message
    // the client would not submit fail at once. Answers the sequence numbers submitted.
    QList<int> start(const QStringList& numbers, const QString& text);

    const QList<Recipient>& recipients() const { return m_recipients; }
    int answered() const { return m_answered; }
    int failures() const;
    bool finished() const { return m_answered == m_recipients.size(); }
    // The numbers that failed, in list order.
    QStringList failedNumbers() const;

signals:
    void recipientChanged(int index);
    void progress(int answered, int total);
    // Every number has its outcome.
    void finishedAll();
    // One line for the service log for each message submitted or answered.
    void logLine(const QString& line);

private:
    void settle(const QList<int>& indexes, Outcome outcome, const QString& detail);
    void onSubmitted(const sms::SubmitRecord& record, int error);

    sms::SmsClient* m_client;
    QList<Recipient> m_recipients;
    QHash<int, QList<int>> m_bySequence;  // sequence -> indexes of its numbers
    int m_answered = 0;
};

}  // namespace client
