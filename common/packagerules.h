#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "common/export.h"
#include "common/money.h"

namespace common {

// When a member's prepaid packages may be used. The one rule for the purchase windows, the
// checkout and the database (whose views and triggers call it through SQL functions).
//
// An end date is a text "yyyy-MM-dd" (a time after it is ignored). A package may be used through
// the whole of its end date: until the midnight that starts the next day.

// A limited-count package's end date is "none" when empty (or NULL) or "1900-01-01".
VMCOMMON_EXPORT bool IsNoEndDate(const QString& endrq);
// True while `now` is before the midnight after the end date; false for a text that is no date.
VMCOMMON_EXPORT bool WithinEndDate(const QString& endrq, const QDateTime& now);
// A limited-count package: uses left (`sl` > 0) and no end date, or within it.
VMCOMMON_EXPORT bool CountPackageUsable(Money sl, const QString& endrq, const QDateTime& now);
// A limited-time entitlement: within its end date, however often it was used.
VMCOMMON_EXPORT bool TimePackageUsable(const QString& endrq, const QDateTime& now);
// Days left of a limited-time entitlement: end date + 1 day − now, in days with two decimals
// (negative once it has run out); nothing for a text that is no date.
VMCOMMON_EXPORT std::optional<Money> DaysLeft(const QString& endrq, const QDateTime& now);

}  // namespace common
