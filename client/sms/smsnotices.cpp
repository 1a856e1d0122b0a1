#include "client/sms/smsnotices.h"

namespace client {

QString SmsLoginStateText(int state, int error, const QString& errorText)
{
    switch (state) {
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
    if (error != 0) return {QStringLiteral("短信未能提交给神州快信服务器: ") + errorText};
    return {QStringLiteral("序号为：") + QString::number(sequence) + QStringLiteral(" 的短信已提交至神州快信服务器: ") +
                errorText,
            QStringLiteral("生成的MSGID：") + QString::number(messageId)};
}

QStringList SmsReplyTexts(const QString& sender, const QString& text, const QString& extension)
{
    QStringList out{QStringLiteral("收到 ") + sender + QStringLiteral(" 的回复:") + text};
    if (!extension.trimmed().isEmpty()) out << QStringLiteral("目的特服扩展码为：") + extension;
    return out;
}

}  // namespace client
