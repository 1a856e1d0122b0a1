#pragma once

#include <QDate>
#include <QObject>
#include <QString>

namespace sms {
class SmsClient;
}

namespace client {

class Tfrm_main;

// The members greeted on a day: birthdays ("birth") or anniversaries ("jnr").
struct GreetingKind {
    const char* type;         // t_dxfs.lx
    const char* dateColumn;   // birth / jnrq
    const char* flagColumn;   // birthflag / jnrqflag: 1 = kept by the lunar calendar
    const char* monthColumn;  // birthm / jnrqm: stored lunar month name
    const char* dayColumn;    // birthd / jnrqd: stored lunar day name
};
inline constexpr GreetingKind kBirthdayGreeting{"birth", "birth", "birthflag", "birthm", "birthd"};
inline constexpr GreetingKind kAnniversaryGreeting{"jnr", "jnrq", "jnrqflag", "jnrqm", "jnrqd"};

// The condition on V_hy_ren of the members with a mobile number whose date of `kind` falls on
// `target`: solar dates by month and day, lunar ones by the stored lunar month and day names
// (a member born in a leap month is greeted in the ordinary month of that number). `branch`
// empty: every branch. Served by the month-day and lunar-name indexes of s_hy_ren.
QString GreetingCondition(const GreetingKind& kind, const QDate& target, const QString& branch);

// The automatic greetings after the main window's SMS login: the timed message on its day,
// then the birthday and anniversary greetings of the members whose day it is. Each member is
// greeted once per kind and day, however often the client starts and on however many
// computers: the greeted members are claimed in t_dxfs before sending, and the claims of
// numbers the gateway refused are given back.
class SmsGreetings : public QObject {
    Q_OBJECT
public:
    SmsGreetings(sms::SmsClient* client, QObject* parent = nullptr);

    // Runs the greetings once; server failures abandon (the caller guards).
    void run();

signals:
    void logLine(const QString& line);

private:
    bool holiday();
    bool greet(const GreetingKind& kind, const char* enabledKey, const char* sentKey, const char* textFile);

    sms::SmsClient* m_client;
};

// Starts the SMS service with the main window when this computer uses it ("dxfwqdl"): connects,
// logs in, and on success enables sending and runs the greetings. Notices go to the SMS log; a
// refused login is shown.
void StartSmsService(Tfrm_main& window);

}  // namespace client
