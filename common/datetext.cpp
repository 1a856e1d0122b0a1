/*
 * Formats dates and times with the header's fixed texts and parses them back. Parsing trims
 * surrounding spaces and reads only the leading date or date-time part.
 */
#include "common/datetext.h"

namespace common {

QString DateText(const QDate& date)
{
    return date.toString(QLatin1String(kDateFormat));
}

QString TimeText(const QTime& time)
{
    return time.toString(QLatin1String(kTimeFormat));
}

QString DateTimeText(const QDateTime& dateTime)
{
    return dateTime.toString(QLatin1String(kDateTimeFormat));
}

QString NowText()
{
    return DateTimeText(QDateTime::currentDateTime());
}

QString TodayText()
{
    return DateText(QDate::currentDate());
}

std::optional<QDate> ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    // Fewer than ten characters cannot hold "yyyy-MM-dd"; anything after the tenth, such as "
    // 12:30:00", is ignored.
    if (t.size() < 10) return std::nullopt;
    const QDate d = QDate::fromString(t.left(10), QLatin1String(kDateFormat));
    if (!d.isValid()) return std::nullopt;
    return d;
}

std::optional<QDateTime> ParseDateTimeText(const QString& text)
{
    const QString t = text.trimmed();
    // Exactly ten characters is a date alone, read as its midnight: "2024-03-05" gives 2024-03-05
    // 00:00:00. For any other length, only the first 19 characters are parsed.
    if (t.size() == 10) {
        const auto d = ParseDateText(t);
        if (!d) return std::nullopt;
        return QDateTime(*d, QTime(0, 0));
    }
    const QDateTime dt = QDateTime::fromString(t.left(19), QLatin1String(kDateTimeFormat));
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

}  // namespace common
