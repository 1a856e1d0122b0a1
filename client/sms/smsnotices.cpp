/*
 * Builds the display and log texts for the SMS service's login states, submit answers, replies and
 * SendSMS exceptions. It also splits a recipients list into unique mobile numbers and rejected
 * lines. The functions keep no state.
 */
#include "client/sms/smsnotices.h"

namespace client {

QString SmsLoginStateText(int state, int error, const QString& errorText)
{
    switch (state) {
        // State -1 is a socket error, 1 is a login answer and 2 is offline; any other state gives
        // an empty text.
        case -1:
            return QStringLiteral("socket错误: ") + errorText;
        case 1:
            return error == 0 ? QStringLiteral("登录成功!") : QStringLiteral("登录失败: ") + errorText;
        case 2:
            return QStringLiteral("已离线");
        default:
            return {};
    }
}

bool SmsLoggedIn(int state, int error)
{
    return state == 1 && error == 0;
}

QStringList SmsSubmitTexts(int error, const QString& errorText, qint64 sequence, quint64 messageId)
{
    // A failed submit gives one line. A successful one gives two: the sequence with the gateway's
    // text, then the message id.
    if (error != 0) return {QStringLiteral("短信未能提交给神州快信服务器: ") + errorText};
    return {QStringLiteral("序号为：") + QString::number(sequence) + QStringLiteral(" 的短信已提交至神州快信服务器: ") +
                errorText,
            QStringLiteral("生成的MSGID：") + QString::number(messageId)};
}

QStringList SmsReplyTexts(const QString& sender, const QString& text, const QString& extension)
{
    QStringList out{QStringLiteral("收到 ") + sender + QStringLiteral(" 的回复:") + text};
    // The extension line is added only when the extension holds more than blanks.
    if (!extension.trimmed().isEmpty()) out << QStringLiteral("目的特服扩展码为：") + extension;
    return out;
}

}  // namespace client

#include <QSet>

#include "client/sms/lib/smsprotocol.h"

namespace client {

QString SmsExceptionText(int exceptionId)
{
    switch (exceptionId) {
        case sms::exception::kDisconnected:
            return QStringLiteral("发生异常:连接断开");
        case sms::exception::kBadLength:
            return QStringLiteral("发生异常: 短消息内容长度参数异常");
        case sms::exception::kBadCount:
            return QStringLiteral("发生异常:接收号码个数异常");
        case sms::exception::kBadScheduleTime:
            return QStringLiteral("发生异常:定时时间串长度不正确");
        default:
            // Any other code, including 0, gives the general text.
            return QStringLiteral("发生异常:短信未能提交");
    }
}

SmsRecipients ParseRecipients(const QString& lines)
{
    SmsRecipients out;
    QSet<QString> seen;
    for (const QString& raw : lines.split(QLatin1Char('\n'))) {
        const QString number = raw.trimmed();
        // Lines are trimmed before the duplicate check, so "13800138000" and " 13800138000 " count
        // once. For "13800138000\n\nabc\n13800138000", numbers holds one number and invalid holds
        // "abc".
        if (number.isEmpty() || seen.contains(number)) continue;
        seen.insert(number);
        (sms::IsMobileNumber(number) ? out.numbers : out.invalid) << number;
    }
    return out;
}

}  // namespace client
