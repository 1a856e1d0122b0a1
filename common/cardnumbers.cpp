/*
 * Validates a batch card numbering and expands it into card numbers. BatchCardNumbers first asks
 * BatchNumberingProblem and returns an empty list on any problem. It then counts from start to
 * end, pads each number to the start's width, drops the numbers that a skip group matches, and
 * wraps the rest in the prefix and suffix.
 */
#include "common/cardnumbers.h"

#include <QRegularExpression>

namespace common {

namespace {

bool AllDigits(const QString& text)
{
    // The pattern is anchored at both ends, so an empty text, or one with any non-digit, fails. It
    // is static, so it is compiled once.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

QStringList SkipGroups(const QString& skip)
{
    QStringList groups;
    // Empty and blank groups are dropped, so "12,,7" gives the groups 12 and 7, and an empty skip
    // text gives none.
    for (const QString& g : skip.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!g.trimmed().isEmpty()) groups << g.trimmed();
    return groups;
}

}  // namespace

std::optional<QString> BatchNumberingProblem(const BatchNumbering& n)
{
    const QString start = n.start.trimmed();
    const QString end = n.end.trimmed();
    if (start.isEmpty() || end.isEmpty()) return QStringLiteral("起始卡号和终止卡号不能为空！");
    if (!AllDigits(start) || !AllDigits(end)) return QStringLiteral("卡号只能是数字！");
    // Equal lengths are what let every number in the range be padded to the one width of the
    // start.
    if (start.size() != end.size()) return QStringLiteral("起始卡号和终止卡号位数不一致！");
    // More than 18 digits would not fit a 64-bit integer.
    if (start.size() > 18) return QStringLiteral("卡号位数太多！");
    static const QRegularExpression skipText(QStringLiteral("^[0-9,]*$"));
    if (!skipText.match(n.skip.trimmed()).hasMatch()) return QStringLiteral("跳号只能是数字和逗号！");
    // The count of numbers is end - start + 1, so start 0 with end 99999 gives exactly
    // kMaxBatchCards and passes, while end 100000 is refused. A start above the end gives a
    // negative difference and passes, and the loop then yields no numbers.
    if (end.toLongLong() - start.toLongLong() >= kMaxBatchCards)
        return QStringLiteral("一次最多发卡%1张！").arg(kMaxBatchCards);
    return std::nullopt;
}

QStringList BatchCardNumbers(const BatchNumbering& n)
{
    if (BatchNumberingProblem(n)) return {};
    const QString start = n.start.trimmed();
    const qint64 first = start.toLongLong();
    const qint64 last = n.end.trimmed().toLongLong();
    const QStringList groups = SkipGroups(n.skip);
    const QString prefix = n.prefix.trimmed();
    const QString suffix = n.suffix.trimmed();
    QStringList numbers;
    for (qint64 i = first; i <= last; ++i) {
        // The number is padded with zeros to the start's width: start "0098" and end "0102" give
        // 0098, 0099, 0100, 0101 and 0102.
        const QString digits = QStringLiteral("%1").arg(i, start.size(), 10, QLatin1Char('0'));
        bool skipped = false;
        for (const QString& g : groups) {
            // With the skip group "4" and tailOnly, 0104 is dropped and 0140 is kept. Without
            // tailOnly, both are dropped.
            if (n.tailOnly ? digits.endsWith(g) : digits.contains(g)) {
                skipped = true;
                break;
            }
        }
        if (!skipped) numbers << prefix + digits + suffix;
    }
    return numbers;
}

}  // namespace common
