/*
 * Sends the timed message, then the birthday greetings, then the anniversary greetings after
 * login. For each greeting kind, members are first claimed in t_dxfs under a fresh batch id. Only
 * the rows of that batch are read back and sent through an SmsBroadcast. When the broadcast
 * finishes, the claims of failed numbers are deleted. Local settings record the day each kind ran.
 * StartSmsService wires the client, the greetings and the SMS log together so the greetings run
 * after the first successful login.
 */
#include "client/sms/smsgreetings.h"

#include <QUuid>

#include <memory>

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/members/lunar.h"
#include "client/sms/lib/smsclient.h"
#include "client/sms/lib/smsprotocol.h"
#include "client/sms/smsbroadcast.h"
#include "client/sms/smsfiles.h"
#include "client/sms/smsnotices.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

QString local(const char* name)
{
    return ReadLocal(QString::fromLatin1(name));
}

void setLocal(const char* name, const QString& value)
{
    WriteLocal(QString::fromLatin1(name), value);
}

QString column(const char* name)
{
    return QString::fromLatin1(name);
}

}  // namespace

QString GreetingCondition(const GreetingKind& kind, const QDate& target, const QString& branch)
{
    // Only 11-character numbers starting with "1" are chosen, matching what IsMobileNumber
    // accepts.
    QString where = QStringLiteral("length(sjtel)=11 and substr(sjtel,1,1)='1'");
    if (!branch.isEmpty()) where += QStringLiteral(" and gsbh=") + common::QuoteSql(branch);
    // Solar dates match on the last six characters. A target of 2024-03-05 compares them with
    // "-03-05", so a stored date of any year matches.
    const QString solar = QStringLiteral("(%1=0 and substr(%2,-6)=%3)")
                              .arg(column(kind.flagColumn), column(kind.dateColumn),
                                   common::QuoteSql(target.toString(QStringLiteral("-MM-dd"))));
    const int code = LunarCode(target);
    if (code <= 0) return where + QStringLiteral(" and ") + solar;  // no lunar date, or a leap month
    const QString month = LunarMonthName(target);
    // code / 100 is the month number passed to LunarMonthWord. The lunar condition accepts either
    // the target's stored month name or the leap form of that number, so a member with a
    // leap-month date is matched in the ordinary month.
    const QString leapMonth = QStringLiteral("闰") + LunarMonthWord(code / 100);
    const QString lunar =
        QStringLiteral("(%1=1 and %2=%3 and %4 in (%5,%6))")
            .arg(column(kind.flagColumn), column(kind.dayColumn), common::QuoteSql(LunarDayName(target)),
                 column(kind.monthColumn), common::QuoteSql(month), common::QuoteSql(leapMonth));
    return where + QStringLiteral(" and (") + solar + QStringLiteral(" or ") + lunar + QLatin1Char(')');
}

SmsGreetings::SmsGreetings(sms::SmsClient* client, QObject* parent) : QObject(parent), m_client(client) {}

void SmsGreetings::run()
{
    // A false answer means a text or number file could not be read, and every later greeting is
    // skipped for this run. Likewise, the anniversary greeting runs only when the birthday
    // greeting did not report an unreadable text file.
    if (!holiday()) return;
    if (!greet(kBirthdayGreeting, localkeys::kDxbirth, localkeys::kBirthFsdate1, kBirthTextFile)) return;
    greet(kAnniversaryGreeting, localkeys::kDxjnr, localkeys::kJnrFsdate2, kAnniversaryTextFile);
}

bool SmsGreetings::holiday()
{
    const QString today = common::DateText(SmsToday());
    // Nothing is due unless the timed message is flagged pending and dated today. Returning true
    // lets the greetings continue.
    if (local(localkeys::kDxdayFsbs) != QLatin1String("1") || local(localkeys::kDxdayDate) != today) return true;
    bool hasText = false;
    bool hasNumbers = false;
    const QString text = ReadSmsFile(QString::fromLatin1(kHolidayTextFile), &hasText);
    const QString numbers = ReadSmsFile(QString::fromLatin1(kHolidayNumbersFile), &hasNumbers);
    // An unreadable file stops here with the flag still set, so a later start may try again.
    if (!hasText || !hasNumbers) return false;
    // Marked sent before sending, so a restart never sends it twice.
    setLocal(localkeys::kDxdayFsbs, QStringLiteral("0"));
    const SmsRecipients recipients = ParseRecipients(numbers);
    for (const QString& bad : recipients.invalid) emit logLine(QStringLiteral("号码不正确，未发送：") + bad);
    if (recipients.numbers.isEmpty() || text.isEmpty()) return true;
    // Parented to this object, so the broadcast lives as long as the greetings; nothing here waits
    // for it to end.
    auto* broadcast = new SmsBroadcast(m_client, this);
    connect(broadcast, &SmsBroadcast::logLine, this, &SmsGreetings::logLine);
    broadcast->start(recipients.numbers, text);
    return true;
}

bool SmsGreetings::greet(const GreetingKind& kind, const char* enabledKey, const char* sentKey, const char* textFile)
{
    const QDate today = SmsToday();
    const QString todayText = common::DateText(today);
    // Skipped, with true returned, when the kind is not enabled or its sent key already holds
    // today's date.
    if (local(enabledKey) != QLatin1String("1") || local(sentKey) == todayText) return true;
    bool hasText = false;
    const QString text = ReadSmsFile(QString::fromLatin1(textFile), &hasText);
    if (!hasText) return false;

    bool daysOk = false;
    // The days setting shifts the target. With "3" on 2024-03-05, members whose date falls on
    // March 8 are greeted. An unreadable value means today.
    const int days = local(localkeys::kDxday).trimmed().toInt(&daysOk);
    const QDate target = today.addDays(daysOk ? days : 0);
    // kDxfzhjg "1" means every branch; otherwise only members of this computer's branch
    // (Sysinfo().gsbh) are chosen.
    const QString branch = local(localkeys::kDxfzhjg) == QLatin1String("1") ? QString() : Sysinfo().gsbh;
    // A fresh UUID for each run marks the rows this run inserts, so the query below reads back
    // only this run's own claims.
    const QString claim = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString type = QString::fromLatin1(kind.type);
    // Rows that conflict with an existing claim are not inserted. Members claimed earlier, on this
    // or another computer, keep their older batch id and are not read back here.
    ExecSql(QStringLiteral("insert into t_dxfs (rq, lx, hybh, sjtel, pc, fssj) select %1, %2, bh, sjtel, %3, %4 "
                           "from V_hy_ren where %5 on conflict do nothing")
                .arg(common::QuoteSql(todayText), common::QuoteSql(type), common::QuoteSql(claim),
                     common::QuoteSql(common::NowText()), GreetingCondition(kind, target, branch)));
    // Stored right after the claim and before sending, so a restart on the same day does not run
    // this kind again.
    setLocal(sentKey, todayText);

    common::DataSet claimed;
    OpenQuery(QStringLiteral("select sjtel from t_dxfs where pc=") + common::QuoteSql(claim), claimed);
    QStringList lines;
    for (int r = 0; r < claimed.recordCount(); ++r) lines << claimed.text(r, 0);
    // ParseRecipients drops duplicate numbers and sets apart any invalid ones.
    const SmsRecipients recipients = ParseRecipients(lines.join(QLatin1Char('\n')));
    if (recipients.numbers.isEmpty() || text.isEmpty()) return true;

    auto* broadcast = new SmsBroadcast(m_client, this);
    connect(broadcast, &SmsBroadcast::logLine, this, &SmsGreetings::logLine);
    // The lambda holds the claim id by value, because greet has already returned by the time the
    // broadcast finishes.
    connect(broadcast, &SmsBroadcast::finishedAll, this, [this, broadcast, claim] {
        // Members whose greeting did not go out may be greeted at the next start.
        const QStringList failed = broadcast->failedNumbers();
        if (failed.isEmpty()) return;
        QStringList quoted;
        for (const QString& n : failed) quoted << common::QuoteSql(n);
        common::Guarded([&] {
            // Only the failed numbers' rows of this batch are deleted; the numbers that were sent
            // stay claimed.
            ExecSql(QStringLiteral("delete from t_dxfs where pc=") + common::QuoteSql(claim) +
                    QStringLiteral(" and sjtel in (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
        });
        emit logLine(QStringLiteral("问候短信未能发出：") + failed.join(QLatin1Char(';')));
    });
    broadcast->start(recipients.numbers, text);
    return true;
}

void StartSmsService(Tfrm_main& window)
{
    // Nothing starts unless the login flag is "1".
    if (local(localkeys::kDxfwqdl) != QLatin1String("1")) return;
    // The client is parented to the main window and the greetings to the client, so both are
    // destroyed with the window.
    auto* client = new sms::SmsClient(&window);
    client->setObjectName(QStringLiteral("sms_Client"));
    auto* greetings = new SmsGreetings(client, client);
    QObject::connect(greetings, &SmsGreetings::logLine, client, [](const QString& line) { AppendSmsLog(line); });
    // Shared by every copy of the lambda, so the greetings run on the first successful login only
    // and not again after a later login on the same client.
    auto greeted = std::make_shared<bool>(false);
    QObject::connect(client, &sms::SmsClient::loginState, client, [client, greetings, greeted](int state, int error) {
        switch (state) {
            case sms::SmsClient::kSocketError:
                AppendSmsLog(QStringLiteral("socket错误: ") + client->smsErrorText(error).trimmed());
                break;
            case sms::SmsClient::kLoginAnswer:
                if (error != sms::error::kNone) {
                    AppendSmsLog(QStringLiteral("短信服务器登录失败: ") + client->smsErrorText(error).trimmed());
                    common::Dialogs::message(QStringLiteral("短信服务器登录失败: ") +
                                             client->smsErrorText(error).trimmed());
                    break;
                }
                AppendSmsLog(QStringLiteral("登录成功!"));
                // Sending is enabled before the greetings run, because the gateway refuses SEND
                // before ENABLE (kNotEnabled).
                client->enableSendSms();
                if (!*greeted) {
                    *greeted = true;
                    common::Guarded([greetings] { greetings->run(); });
                }
                break;
            case sms::SmsClient::kOffline:
                AppendSmsLog(QStringLiteral("已离线"));
                break;
            default:
                break;
        }
    });
    QObject::connect(client, &sms::SmsClient::replyReceived, client, [](const sms::ReplyRecord& reply) {
        for (const QString& line : SmsReplyTexts(reply.sender, reply.text, reply.extension)) AppendSmsLog(line);
    });
    // All handlers are connected before the socket opens and the login is sent.
    const SmsAccount account = ReadSmsAccount();
    client->initSmsSocket(account.server, account.port);
    client->login(account.user, account.password);
}

}  // namespace client
