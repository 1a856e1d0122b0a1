#pragma once

#include <QString>

class QDate;

namespace client {

// The Chinese lunar calendar for solar dates from 1901-01-01 to 2050-12-31, from the built-in
// year table. Outside that range a date has no lunar date: the code is 0 and the names are empty.

// Month * 100 + day; negative in a leap month; 0 outside the table.
int LunarCode(const QDate& date);
// "八月", "冬月", "蜡月"; a leap month "闰四" (without "月").
QString LunarMonthName(const QDate& date);
// "初一" ... "三十".
QString LunarDayName(const QDate& date);
// Month name followed by day name: "八月十五", "闰四初五".
QString LunarJoinedName(const QDate& date);
// "08-15"; a leap month gives the number of the month it repeats.
QString LunarNumeric(const QDate& date);

// The plain names: month 1..12 → "一" ... "十", "冬", "蜡"; day 1..30 → "初一" ... "三十";
// empty outside the range.
QString LunarMonthWord(int month);
QString LunarDayWord(int day);

}  // namespace client
