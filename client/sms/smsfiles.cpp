/*
 * Reads and writes the SMS text files as GBK in the settings folder and appends the service log.
 * Also supplies the date the greetings go by and reads the gateway account from local settings.
 */
#include "client/sms/smsfiles.h"

#include <QFile>
#include <QSaveFile>

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "common/datetext.h"
#include "common/gbk.h"
#include "common/localsettings.h"
#include "common/scrambler.h"

namespace client {
namespace {

// A function-local static, so the override exists before its first use. An empty function means
// the real date is used.
std::function<QDate()>& clock()
{
    static std::function<QDate()> today;
    return today;
}

QString local(const char* name)
{
    return ReadLocal(QString::fromLatin1(name));
}

}  // namespace

QString SmsFilePath(const QString& name)
{
    return common::SettingsDir() + QLatin1Char('/') + name;
}

QString ReadSmsFile(const QString& name, bool* exists)
{
    QFile file(SmsFilePath(name));
    const bool ok = file.open(QIODevice::ReadOnly);
    if (exists) *exists = ok;
    return ok ? common::FromGbk(file.readAll()) : QString();
}

bool WriteSmsFile(const QString& name, const QString& text)
{
    QSaveFile file(SmsFilePath(name));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    return file.open(QIODevice::WriteOnly) && file.write(common::ToGbk(text)) >= 0 && file.commit();
}

void AppendSmsLog(const QString& line)
{
    // The log is written as UTF-8, not GBK. When the log cannot be opened, the line is dropped.
    QFile file(SmsFilePath(QString::fromLatin1(kSmsLogFile)));
    if (!file.open(QIODevice::Append)) return;
    file.write((common::NowText() + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

QDate SmsToday()
{
    return clock() ? clock()() : QDate::currentDate();
}

void SetSmsToday(std::function<QDate()> today)
{
    clock() = std::move(today);
}

SmsAccount ReadSmsAccount()
{
    return {local(localkeys::kDxfwqmch), local(localkeys::kDxfwqdkh), local(localkeys::kDxfwqyhm),
            common::UnscrambleString(local(localkeys::kDxfwqmm), common::kSmsPasswordKey)};
}

bool SmsInUse()
{
    // Both conditions are needed: the login flag must be "1" and the server name must not be
    // empty.
    return local(localkeys::kDxfwqdl) == QLatin1String("1") && !local(localkeys::kDxfwqmch).isEmpty();
}

}  // namespace client
