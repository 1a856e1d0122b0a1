#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

#include "common/export.h"

namespace common {

// How the checkout cuts an amount (sale lines, receivable, quick channel).
enum class Rounding {
    None,      // keep the amount as it is
    Truncate,  // drop the fraction, toward zero
    Units,     // half away from zero to a whole number
    Tenths,    // half away from zero to one decimal
};

// A fixed-point decimal for amounts, prices, quantities and rates: six decimals held in a
// 64-bit integer, so sums and comparisons are exact. Products are rounded half away from zero
// to six decimals; amounts are stored rounded to two (`rounded(2)`).
class VMCOMMON_EXPORT Money {
public:
    static constexpr int kDecimals = 6;
    static constexpr qint64 kOne = 1'000'000;

    constexpr Money() = default;
    constexpr Money(int whole) : m_units(qint64(whole) * kOne) {}

    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    static constexpr Money fromCents(qint64 cents) { return fromUnits(cents * (kOne / 100)); }

    // Parses what an operator typed or a database column holds: optional blanks, an optional
    // sign, digits with at most one "." (".5" and "5." allowed). Anything else, an empty text
    // or a value beyond ±9,000,000,000,000 is refused. Digits past the sixth decimal are
    // rounded half away from zero.
    static std::optional<Money> parse(QStringView text);
    // Like parse, but a refused text counts as zero (for database columns that may be NULL).
    static Money parseOrZero(QStringView text);
    // A number the database stored as a REAL, taken to six decimals (which undoes the binary
    // approximation of any amount stored with two); nothing for NaN, infinities or values beyond
    // the range parse accepts.
    static std::optional<Money> fromDouble(double value);
    // A whole number the database stored as an INTEGER; nothing beyond the range.
    static std::optional<Money> fromInteger(qint64 value);

    // True when the value has no fraction of a cent: what every stored amount must be.
    constexpr bool isWholeCents() const { return m_units % (kOne / 100) == 0; }

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Half away from zero to `decimals` (0..6) places, and toward zero.
    Money rounded(int decimals) const;
    Money truncated(int decimals) const;
    Money apply(Rounding mode) const;
    Money abs() const { return m_units < 0 ? fromUnits(-m_units) : *this; }

    // Fixed decimals, rounded half away from zero: Money::parse("12.3")->toString() == "12.30".
    QString toString(int decimals = 2) const;
    // The same text written into buf, which holds at least kMaxChars, without allocating; returns
    // its length. (Answers write thousands of amounts.)
    static constexpr int kMaxChars = 32;
    qsizetype toChars(int decimals, char* buf) const;
    // The shortest exact text: "12.3", "5", "-0.05"; for command texts and canonical numbers.
    QString toPlainString() const;
    // Nearest double, for displays that need one (charts); never for sums or comparisons.
    double toDouble() const { return double(m_units) / double(kOne); }

    Money operator-() const { return fromUnits(-m_units); }
    Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money operator*(Money o) const;
    // Quotient rounded half away from zero to six decimals; divisor zero gives zero.
    Money operator/(Money o) const;
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    Money& operator*=(Money o) { return *this = *this * o; }

    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool operator==(const Money&) const = default;

private:
    qint64 m_units = 0;
};

// The largest amount a window may type or a procedure accept for one movement of money (a
// recharge, a converted amount, a gift, a payment): below one hundred million.
inline constexpr Money kMaxTypedAmount = Money::fromCents(99'999'999'99LL);
// The largest amount a money column may hold (a balance, a sum on a document): below ten
// thousand million, far inside the fixed-point range, so no sum of stored amounts overflows.
inline constexpr Money kMaxStoredAmount = Money::fromCents(999'999'999'999LL);

// How the counter rounds a line and the receivable, from parameter 12 (truncate, "1") and
// parameter 36 (the rounding position, "个位" or "十分位"): truncate; else whole numbers when a
// position other than "十分位" is set; else one decimal. The server recomputes a sale's
// receivable with the same rule.
VMCOMMON_EXPORT Rounding CounterRounding(bool truncate, const QString& position);

}  // namespace common
