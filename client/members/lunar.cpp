/*
 * Converts solar dates to the Chinese lunar calendar from one table row per year; Convert does the
 * arithmetic, and every exported function calls it and treats month 0 as no lunar date.
 */
#include "client/members/lunar.h"

#include <QDate>
#include <QStringList>

#include <cstdlib>

#include "client/members/lunartable.h"

namespace client {

namespace {

using lunar_detail::kLunarFirstYear;
using lunar_detail::kLunarLastYear;
using lunar_detail::kLunarTable;

// Signed month (negative = leap) and day of a date inside the table; {0, 0} outside.
struct LunarDay {
    int month = 0;
    int day = 0;
};

LunarDay Convert(const QDate& date)
{
    if (!date.isValid()) return {};
    const int year = date.year();
    if (year < kLunarFirstYear || year > kLunarLastYear) return {};
    const auto& entry = kLunarTable[static_cast<std::size_t>(year - kLunarFirstYear)];
    // Sixteen month lengths, read from the top bit down: a set bit means a 30-day month, a clear
    // one a 29-day month.
    const unsigned bits = (static_cast<unsigned>(entry[1]) << 8) | entry[2];
    const int leapAfter = entry[3];
    int length[16];
    int number[16];
    for (int k = 0; k < 16; ++k) length[k] = (bits >> (15 - k)) & 1U ? 30 : 29;
    // The month running on 1 January is numbered 12 when entry 0's top bit is set, otherwise 11;
    // the month after the one numbered leapAfter is its leap repeat, so leapAfter 4 gives the run
    // 4, -4, 5.
    number[0] = (entry[0] & 0x80) ? 12 : 11;
    for (int k = 0; k < 15; ++k) {
        if (leapAfter != 0 && number[k] == leapAfter)
            number[k + 1] = -leapAfter;
        else
            number[k + 1] = std::abs(number[k]) % 12 + 1;
    }
    const int d = date.dayOfYear() - 1;
    const int s = entry[0] & 0x7F;
    // d counts from 0 on 1 January and s is the lunar day of 1 January, so up to d = length[0]-s
    // the date stays in the first month, on day s+d.
    if (d <= length[0] - s) {
        int month = number[0];
        // A first month that continues the previous year's leap month is leap too; that 31
        // December lies far past its own year's first month, so the call takes the loop below and
        // recurses no further.
        if (year > kLunarFirstYear && Convert(QDate(year - 1, 12, 31)).month < 0) month = -month;
        return {month, s + d};
    }
    int boundary = length[0] - s;
    int k = 1;
    while (k < 15 && d > boundary + length[k]) {
        boundary += length[k];
        ++k;
    }
    return {number[k], d - boundary};
}

}  // namespace

QString LunarMonthWord(int month)
{
    static const char* const kNames[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "蜡"};
    if (month < 1 || month > 12) return {};
    return QString::fromUtf8(kNames[month - 1]);
}

QString LunarDayWord(int day)
{
    static const char* const kUnits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (day < 1 || day > 30) return {};
    if (day <= 10) return QStringLiteral("初") + QString::fromUtf8(kUnits[day - 1]);
    if (day < 20) return QStringLiteral("十") + QString::fromUtf8(kUnits[day - 11]);
    if (day == 20) return QStringLiteral("二十");
    // Days 21 to 29 take 廿 and the unit, so 25 gives 廿五.
    if (day < 30) return QStringLiteral("廿") + QString::fromUtf8(kUnits[day - 21]);
    return QStringLiteral("三十");
}

int LunarCode(const QDate& date)
{
    const LunarDay l = Convert(date);
    if (l.month == 0) return 0;
    // The fifth day of a leap fourth month gives -405.
    const int code = std::abs(l.month) * 100 + l.day;
    return l.month < 0 ? -code : code;
}

QString LunarMonthName(const QDate& date)
{
    const LunarDay l = Convert(date);
    if (l.month == 0) return {};
    if (l.month < 0) return QStringLiteral("闰") + LunarMonthWord(-l.month);
    return LunarMonthWord(l.month) + QStringLiteral("月");
}

QString LunarDayName(const QDate& date)
{
    const LunarDay l = Convert(date);
    if (l.month == 0) return {};
    return LunarDayWord(l.day);
}

QString LunarJoinedName(const QDate& date)
{
    return LunarMonthName(date) + LunarDayName(date);
}

QString LunarNumeric(const QDate& date)
{
    const LunarDay l = Convert(date);
    if (l.month == 0) return {};
    return QStringLiteral("%1-%2").arg(std::abs(l.month), 2, 10, QLatin1Char('0')).arg(l.day, 2, 10, QLatin1Char('0'));
}

}  // namespace client
