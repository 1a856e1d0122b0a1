/*
 * Decides whether a member's package can still be used, working from its end-date text. A valid
 * end date lasts through the whole of that day, up to the following midnight. Count packages also
 * need a positive remaining quantity and accept having no end date at all; time packages need an
 * end date that parses and still lies ahead.
 */
#include "common/packagerules.h"

#include "common/datetext.h"

namespace common {
namespace {

// The midnight that ends the end date's day.
std::optional<QDateTime> endOfEndDate(const QString& endrq)
{
    const auto d = ParseDateText(endrq.trimmed());
    if (!d) return std::nullopt;
    // Example: an end date of the 5th means use ends at 00:00 on the 6th.
    return QDateTime(d->addDays(1), QTime(0, 0));
}

}  // namespace

bool IsNoEndDate(const QString& endrq)
{
    const QString t = endrq.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1String("1900-01-01"));
}

bool WithinEndDate(const QString& endrq, const QDateTime& now)
{
    const auto end = endOfEndDate(endrq);
    // A text that does not parse counts as expired.
    return end && now < *end;
}

bool CountPackageUsable(Money sl, const QString& endrq, const QDateTime& now)
{
    return sl > Money(0) && (IsNoEndDate(endrq) || WithinEndDate(endrq, now));
}

bool TimePackageUsable(const QString& endrq, const QDateTime& now)
{
    return WithinEndDate(endrq, now);
}

std::optional<Money> DaysLeft(const QString& endrq, const QDateTime& now)
{
    const auto end = endOfEndDate(endrq);
    if (!end) return std::nullopt;
    const qint64 ms = now.msecsTo(*end);
    // The millisecond ratio is divided as Money units. Example: 129,600,000 ms left gives 1.5,
    // returned as 1.50; once the end has passed, the result is negative.
    return (Money::fromUnits(ms) / Money::fromUnits(qint64(86'400'000))).rounded(2);
}

}  // namespace common
