#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sms {

// The line protocol between the SMS client and its gateway (docs/sms.md). One message is one
// line of UTF-8 text ending in "\n": a command word and its fields separated by tab characters.
// Inside a field a backslash, a tab, a line feed and a carriage return are written "\\", "\t",
// "\n" and "\r", so a field may hold any text.

// Longest line either side accepts (the refused-word list is the largest message); a longer
// line ends the connection.
inline constexpr int kMaxLineBytes = 2 * 1024 * 1024;

// Command words.
namespace cmd {
inline constexpr char kHello[] = "HELLO";    // gateway: nonce for the login digest
inline constexpr char kLogin[] = "LOGIN";    // client: user, digest; gateway: error, text
inline constexpr char kEnable[] = "ENABLE";  // client: allow sending in this session
inline constexpr char kSend[] = "SEND";      // client: seq, separator, count, length, numbers, text, ...
inline constexpr char kSubmit[] = "SUBMIT";  // gateway: seq, message id, error, text
inline constexpr char kUser[] = "USER";      // gateway: the account record
inline constexpr char kWords[] = "WORDS";    // gateway: the refused words, tab separated
inline constexpr char kReply[] = "REPLY";    // gateway: sender, text, extension code
inline constexpr char kLogout[] = "LOGOUT";  // client: end the session
inline constexpr char kBye[] = "BYE";        // gateway: the session ended
}  // namespace cmd

// One line (without its "\n") from a command word and its fields.
QByteArray EncodeLine(const QString& command, const QStringList& fields = {});
// The command word followed by the fields; empty for an empty line.
QStringList DecodeLine(const QByteArray& line);

// The login digest: HMAC-SHA256 of the gateway's nonce keyed with the password, in lower-case
// hexadecimal. The password itself never travels.
QString LoginDigest(const QString& password, const QString& nonce);

// Error numbers of the gateway's answers and of the client's own failures (0 = success), and
// their texts.
namespace error {
inline constexpr int kNone = 0;
inline constexpr int kBadLogin = 1;      // user or password refused
inline constexpr int kNotLoggedIn = 2;   // SEND before a successful login
inline constexpr int kNotEnabled = 3;    // SEND before ENABLE
inline constexpr int kRefusedWord = 4;   // the text holds a refused word
inline constexpr int kNoBalance = 5;     // the account cannot pay for the message
inline constexpr int kBadNumber = 6;     // a number the gateway cannot deliver to
inline constexpr int kRefused = 7;       // the gateway refused the message
inline constexpr int kNoAnswer = 8;      // client: no answer within the waiting time
inline constexpr int kDisconnected = 9;  // client: the connection ended before the answer
inline constexpr int kProtocol = 10;     // a line the other side could not read
inline constexpr int kUnreachable = 11;  // client: the gateway could not be reached
}  // namespace error

// The fixed text of an error number; "错误 <n>" for an unknown one.
QString ErrorText(int code);

// Reasons of a SendSMS call that submitted nothing (GetLastExceptionID).
namespace exception {
inline constexpr int kNone = 0;
inline constexpr int kDisconnected = 1001;     // not connected
inline constexpr int kBadLength = 1002;        // the length does not match the text, or is out of range
inline constexpr int kBadCount = 1003;         // the count does not match the numbers, or is out of range
inline constexpr int kBadScheduleTime = 1004;  // the schedule time is not "yyyy-MM-dd HH:mm:ss"
}  // namespace exception

// Most numbers one SEND may carry, and the longest text in UTF-16 code units.
inline constexpr int kMaxRecipientsPerSend = 100;
inline constexpr int kMaxTextLength = 1000;

// A mobile number the system sends to: 11 digits beginning with "1".
bool IsMobileNumber(const QString& number);

}  // namespace sms
