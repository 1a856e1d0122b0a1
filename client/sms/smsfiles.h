#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace client {

// The SMS feature's files, settings and clock, shared by the settings page, the broadcast window
// and the main window's greetings. Every file lives in the settings folder (never beside the
// program, which a shop may install read-only); texts are stored as GBK.

inline constexpr char kHolidayTextFile[] = "jnrday_memo.txt";    // the timed message's text
inline constexpr char kHolidayNumbersFile[] = "dshsj_memo.txt";  // its numbers, one a line
inline constexpr char kBirthTextFile[] = "birth_memo.txt";       // the birthday greeting
inline constexpr char kAnniversaryTextFile[] = "jnr_memo.txt";   // the anniversary greeting
inline constexpr char kSmsLogFile[] = "sms.log";                 // notices of the SMS service

QString SmsFilePath(const QString& name);
// The file's text; empty with *exists false when it cannot be read.
QString ReadSmsFile(const QString& name, bool* exists = nullptr);
bool WriteSmsFile(const QString& name, const QString& text);
// Appends "yyyy-MM-dd HH:mm:ss <line>" to the log. Callers never pass a password.
void AppendSmsLog(const QString& line);

// Today for the greetings and the timed message; tests set a fake clock (empty: the real one).
QDate SmsToday();
void SetSmsToday(std::function<QDate()> today);

// The gateway account of this computer, the password unscrambled for the login only.
struct SmsAccount {
    QString server;
    QString port;
    QString user;
    QString password;
};
SmsAccount ReadSmsAccount();
// The service is in use: a login test succeeded here ("dxfwqdl") and a server is set.
bool SmsInUse();

}  // namespace client
