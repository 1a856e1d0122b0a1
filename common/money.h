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

}  // namespace common
