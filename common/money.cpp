/*
 * Implements the fixed-point Money type, counting millionths in a qint64. Intermediate products
 * and quotients are computed in __int128 and rounded back half away from zero. Results that could
 * overflow are clamped to ±kLimit, or, in the parse and conversion functions, refused.
 */
#include "common/money.h"

#include <cmath>

namespace common {
namespace {

// That is 9×10^18 units, just under the qint64 maximum of about 9.22×10^18.
constexpr qint64 kLimit = 9'000'000'000'000LL * Money::kOne;

constexpr qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// a / b rounded half away from zero (b > 0).
__int128 divRound(__int128 a, __int128 b)
{
    const __int128 q = a / b;
    const __int128 r = a % b;
    if (r == 0) return q;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // Example: -7/2 gives q=-3 and r=-1; twice the remainder equals b, so the result is -4.
    if (twice >= b) return a < 0 ? q - 1 : q + 1;
    return q;
}

qint64 clampUnits(__int128 v)
{
    if (v > kLimit) return kLimit;
    if (v < -kLimit) return -kLimit;
    return static_cast<qint64>(v);
}

}  // namespace

std::optional<Money> Money::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    __int128 whole = 0;
    __int128 frac = 0;
    int fracDigits = 0;
    int roundDigit = -1;  // the seventh decimal, deciding the rounding
    bool anyDigit = false;
    bool dot = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (dot) return std::nullopt;
            dot = true;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        anyDigit = true;
        const int d = c.unicode() - u'0';
        if (!dot) {
            whole = whole * 10 + d;
            // Checked digit by digit, so a long run of digits is refused before it can grow
            // without bound.
            if (whole > 9'000'000'000'000LL) return std::nullopt;
        } else if (fracDigits < kDecimals) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (roundDigit < 0) {
            // Only the seventh decimal decides the rounding; any digits after it are ignored.
            roundDigit = d;
        }
    }
    // A text holding only a sign or a point is refused.
    if (!anyDigit) return std::nullopt;
    // Example: "12.3" gives whole 12, frac 3 and fracDigits 1, so 12×10^6 + 3×10^5 = 12,300,000
    // units.
    __int128 units = whole * kOne + frac * pow10(kDecimals - fracDigits);
    // The sign is applied afterwards, so a negative value also rounds away from zero.
    if (roundDigit >= 5) ++units;
    if (units > kLimit) return std::nullopt;
    return fromUnits(static_cast<qint64>(negative ? -units : units));
}

Money Money::parseOrZero(QStringView text)
{
    return parse(text).value_or(Money());
}

std::optional<Money> Money::fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 9e12) return std::nullopt;
    // Rounding to whole units removes binary error: 0.1 becomes exactly 100,000 units.
    const double units = std::round(value * double(kOne));
    if (std::fabs(units) > double(kLimit)) return std::nullopt;
    return fromUnits(static_cast<qint64>(units));
}

std::optional<Money> Money::fromInteger(qint64 value)
{
    if (value > 9'000'000'000'000LL || value < -9'000'000'000'000LL) return std::nullopt;
    return fromUnits(value * kOne);
}

Money Money::rounded(int decimals) const
{
    // Example: two decimals give a step of 10^4; 12,345,000 units / 10^4 is 1234.5, which rounds
    // to 1235, giving 12.35.
    const qint64 step = pow10(kDecimals - std::clamp(decimals, 0, kDecimals));
    return fromUnits(static_cast<qint64>(divRound(m_units, step) * step));
}

Money Money::truncated(int decimals) const
{
    const qint64 step = pow10(kDecimals - std::clamp(decimals, 0, kDecimals));
    // Integer division truncates toward zero for negative values too.
    return fromUnits(m_units / step * step);
}

Money Money::apply(Rounding mode) const
{
    switch (mode) {
    case Rounding::None: return *this;
    case Rounding::Truncate: return truncated(0);
    case Rounding::Units: return rounded(0);
    case Rounding::Tenths: return rounded(1);
    }
    return *this;
}

Money Money::operator*(Money o) const
{
    // Example: 1.5 × 2.25 gives 1,500,000 × 2,250,000 / 10^6 = 3,375,000 units, which is 3.375.
    return fromUnits(clampUnits(divRound(__int128(m_units) * o.m_units, kOne)));
}

Money Money::operator/(Money o) const
{
    if (o.m_units == 0) return {};
    __int128 num = __int128(m_units) * kOne;
    __int128 den = o.m_units;
    // Moves the sign to the numerator so that divRound's divisor is positive.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromUnits(clampUnits(divRound(num, den)));
}

qsizetype Money::toChars(int decimals, char* buf) const
{
    decimals = std::clamp(decimals, 0, kDecimals);
    const qint64 v = rounded(decimals).m_units;
    // Digits from the right: the fraction's places, the point, then the whole part.
    quint64 a = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    // Example: 12.35 with two decimals gives a frac of 350,000 / 10^4 = 35; the digits 5, 3, ".",
    // 2, 1 are then reversed into "12.35".
    quint64 frac = (a % quint64(kOne)) / quint64(pow10(kDecimals - decimals));
    quint64 whole = a / quint64(kOne);
    char digits[kMaxChars];
    int n = 0;
    for (int i = 0; i < decimals; ++i, frac /= 10) digits[n++] = char('0' + frac % 10);
    if (decimals > 0) digits[n++] = '.';
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (v < 0) digits[n++] = '-';
    for (int i = 0; i < n; ++i) buf[i] = digits[n - 1 - i];
    return n;
}

QString Money::toString(int decimals) const
{
    char buf[kMaxChars];
    return QString::fromLatin1(buf, toChars(decimals, buf));
}

QString Money::toPlainString() const
{
    QString s = toString(kDecimals);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

Rounding CounterRounding(bool truncate, const QString& position)
{
    if (truncate) return Rounding::Truncate;
    const QString p = position.trimmed();
    // An empty position, or "十分位", gives one decimal; any other set text gives whole numbers.
    if (!p.isEmpty() && p != QStringLiteral("十分位")) return Rounding::Units;
    return Rounding::Tenths;
}

}  // namespace common
