/*
 * Encodes and decodes the gateway's tab-separated lines, builds the login digest, turns error
 * numbers into texts and checks mobile numbers. EncodeLine escapes each field before joining the
 * fields with tabs. DecodeLine splits on raw tabs before unescaping, so an escaped tab inside a
 * field never splits it.
 */
#include "client/sms/lib/smsprotocol.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace sms {
namespace {

// Works on UTF-8 bytes. Every byte of a multi-byte character is 0x80 or above, so none of them
// matches one of the four escaped characters. For example, the field "a<TAB>b" becomes the four
// bytes a, backslash, t, b.
QByteArray escape(const QString& field)
{
    QByteArray out;
    const QByteArray utf8 = field.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A backslash followed by t, n or r gives that control character, and a backslash followed by
// anything else gives that character, so two backslashes give one. A backslash as the last byte is
// kept as it is.
QString unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const char n = field.at(++i);
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return QString::fromUtf8(out);
}

}  // namespace

QByteArray EncodeLine(const QString& command, const QStringList& fields)
{
    QByteArray line = escape(command);
    for (const QString& f : fields) line += '\t' + escape(f);
    return line;
}

// One trailing carriage return is dropped, so lines ending in "\r\n" decode like lines ending in
// "\n". An empty line gives an empty list rather than one empty command, and "A\t" gives "A" plus
// an empty field.
QStringList DecodeLine(const QByteArray& line)
{
    QByteArray trimmed = line;
    if (trimmed.endsWith('\r')) trimmed.chop(1);
    if (trimmed.isEmpty()) return {};
    QStringList out;
    for (const QByteArray& part : trimmed.split('\t')) out << unescape(part);
    return out;
}

QString LoginDigest(const QString& password, const QString& nonce)
{
    // The nonce is the HMAC message and the password is the key. toHex yields 64 lower-case
    // hexadecimal characters.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(nonce.toUtf8(), password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ErrorText(int code)
{
    switch (code) {
        case error::kNone:
            return QStringLiteral("成功");
        case error::kBadLogin:
            return QStringLiteral("用户名或密码错误");
        case error::kNotLoggedIn:
            return QStringLiteral("尚未登录短信服务器");
        case error::kNotEnabled:
            return QStringLiteral("尚未允许发送短信");
        case error::kRefusedWord:
            return QStringLiteral("短信内容含有禁用词语");
        case error::kNoBalance:
            return QStringLiteral("短信账户余额不足");
        case error::kBadNumber:
            return QStringLiteral("手机号码不正确");
        case error::kRefused:
            return QStringLiteral("短信服务器拒绝发送");
        case error::kNoAnswer:
            return QStringLiteral("短信服务器没有应答");
        case error::kDisconnected:
            return QStringLiteral("与短信服务器的连接已断开");
        case error::kProtocol:
            return QStringLiteral("短信服务器应答无法识别");
        case error::kUnreachable:
            return QStringLiteral("无法连接短信服务");
        default:
            // Unknown codes, such as 42, give "错误 42".
            return QStringLiteral("错误 ") + QString::number(code);
    }
}

bool IsMobileNumber(const QString& number)
{
    // Length counts UTF-16 units. "13800138000" passes; "23800138000" fails here, and
    // "1380013800a" fails in the digit loop.
    if (number.size() != 11 || number.at(0) != QLatin1Char('1')) return false;
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace sms
