#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

#include "common/export.h"

namespace common {

// The texts in which dates and times travel, show and are stored ("yyyy-MM-dd",
// "HH:mm:ss"); comparing two such texts compares the times.
inline constexpr char kDateFormat[] = "yyyy-MM-dd";
inline constexpr char kTimeFormat[] = "HH:mm:ss";
inline constexpr char kDateTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

VMCOMMON_EXPORT QString DateText(const QDate& date);
VMCOMMON_EXPORT QString TimeText(const QTime& time);
VMCOMMON_EXPORT QString DateTimeText(const QDateTime& dateTime);
VMCOMMON_EXPORT QString NowText();    // local date and time
VMCOMMON_EXPORT QString TodayText();  // local date

// A date text "yyyy-MM-dd" (a time part after it is ignored); nothing for an invalid date.
VMCOMMON_EXPORT std::optional<QDate> ParseDateText(const QString& text);
// "yyyy-MM-dd HH:mm:ss", or a date alone meaning its midnight.
VMCOMMON_EXPORT std::optional<QDateTime> ParseDateTimeText(const QString& text);

}  // namespace common
