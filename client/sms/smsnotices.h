#pragma once

#include <QString>
#include <QStringList>

namespace client {

// The texts the settings window shows for the SMS service's notifications: the login state,
// a submitted message and a reply received.

// Login state: -1 a socket error, 1 logged in (error 0) or refused (other errors), 2 offline.
// Empty for a state without a text.
QString SmsLoginStateText(int state, int error, const QString& errorText);
// Whether the state means a successful login (then the service is marked as in use).
bool SmsLoggedIn(int state, int error);

// A message submitted: the lines shown, in order.
QStringList SmsSubmitTexts(int error, const QString& errorText, qint64 sequence, quint64 messageId);

// A reply received: sender, text and service extension code.
QStringList SmsReplyTexts(const QString& sender, const QString& text, const QString& extension);

}  // namespace client

namespace client {

// Why SendSMS submitted nothing, as the broadcast window logs it (GetLastExceptionID's codes
// 1001 to 1004); other codes: a general text.
QString SmsExceptionText(int exceptionId);

// The numbers of a recipients list, one a line: blank lines are not recipients, each number
// counts once (first place kept), and lines that are no mobile number are set apart.
struct SmsRecipients {
    QStringList numbers;
    QStringList invalid;
};
SmsRecipients ParseRecipients(const QString& lines);

}  // namespace client
