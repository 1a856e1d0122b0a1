/*
 * Splits one text into messages of at most sms::kMaxRecipientsPerSend numbers and records which
 * recipient indexes each sequence number covers. It settles those recipients when the client's
 * submitted signal reports that sequence. Recipients accumulate across calls to start, and
 * m_answered counts each recipient once; finished and progress both go by that count.
 */
#include "client/sms/smsbroadcast.h"

#include <algorithm>

#include "client/sms/lib/smsclient.h"
#include "client/sms/lib/smsprotocol.h"
#include "client/sms/smsnotices.h"

namespace client {

SmsBroadcast::SmsBroadcast(sms::SmsClient* client, QObject* parent) : QObject(parent), m_client(client)
{
    connect(m_client, &sms::SmsClient::submitted, this, &SmsBroadcast::onSubmitted);
}

// New numbers are appended after earlier ones, and batching starts at the first new index. With
// 250 new numbers and none before, the batches are indexes 0–99, 100–199 and 200–249.
QList<int> SmsBroadcast::start(const QStringList& numbers, const QString& text)
{
    QList<int> sequences;
    const int first = int(m_recipients.size());
    for (const QString& n : numbers) m_recipients << Recipient{n, Outcome::Waiting, {}, 0};
    for (int from = first; from < m_recipients.size(); from += sms::kMaxRecipientsPerSend) {
        const int to = std::min<int>(from + sms::kMaxRecipientsPerSend, int(m_recipients.size()));
        QStringList batch;
        QList<int> indexes;
        for (int i = from; i < to; ++i) {
            batch << m_recipients.at(i).number;
            indexes << i;
        }
        const int sequence = m_client->sendSms(batch.join(QLatin1Char(';')), ';', int(batch.size()), text,
                                               int(text.size()), QString(), QString(), 1);
        // A zero sequence means the client submitted nothing. Those numbers fail at once with the
        // client's exception text and get no mapping, so no later answer can settle them again.
        if (sequence == 0) {
            const QString reason = SmsExceptionText(m_client->lastExceptionId());
            emit logLine(reason);
            settle(indexes, Outcome::Failed, reason);
            continue;
        }
        sequences << sequence;
        m_bySequence.insert(sequence, indexes);
        for (int i : indexes) m_recipients[i].sequence = sequence;
        emit logLine(QStringLiteral("序号为：") + QString::number(sequence) + QStringLiteral(" 的短信数据已送出"));
    }
    // Emitted only after all batches are handled. When every batch failed, or there are no
    // recipients at all, finishedAll is already sent from here.
    emit progress(m_answered, int(m_recipients.size()));
    if (finished()) emit finishedAll();
    return sequences;
}

int SmsBroadcast::failures() const
{
    return int(failedNumbers().size());
}

QStringList SmsBroadcast::failedNumbers() const
{
    QStringList out;
    for (const Recipient& r : m_recipients)
        if (r.outcome == Outcome::Failed) out << r.number;
    return out;
}

void SmsBroadcast::settle(const QList<int>& indexes, Outcome outcome, const QString& detail)
{
    for (int i : indexes) {
        // Only waiting recipients change, so m_answered never counts a recipient twice.
        if (m_recipients.at(i).outcome != Outcome::Waiting) continue;
        m_recipients[i].outcome = outcome;
        m_recipients[i].detail = detail;
        ++m_answered;
        emit recipientChanged(i);
    }
}

void SmsBroadcast::onSubmitted(const sms::SubmitRecord& record, int error)
{
    // take removes the mapping, so a second answer with the same sequence finds nothing and is
    // ignored.
    const QList<int> indexes = m_bySequence.take(record.sequence);
    if (indexes.isEmpty()) return;  // another sender's message on the same client
    const QStringList lines = SmsSubmitTexts(error, m_client->smsErrorText(error), record.sequence, record.messageId);
    for (const QString& line : lines) emit logLine(line);
    if (error == sms::error::kNone)
        settle(indexes, Outcome::Sent, QStringLiteral("MSGID：") + QString::number(record.messageId));
    else
        settle(indexes, Outcome::Failed, m_client->smsErrorText(error));
    emit progress(m_answered, int(m_recipients.size()));
    if (finished()) emit finishedAll();
}

}  // namespace client
