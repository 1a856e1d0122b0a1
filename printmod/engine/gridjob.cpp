/*
 * Parses the strings a grid print call passes in: header and footer cell lists, mode codes and sum
 * lists.
 */
#include "printmod/engine/gridjob.h"

#include <QRegularExpression>

namespace printmod {

Cells ParseCells(const QString& encoded)
{
    Cells cells{};
    QString rest = encoded;
    while (rest.contains(QLatin1Char('#'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('#'));
        const QString item = rest.left(end);
        rest.remove(0, end + 1);
        // Items of fewer than two characters are dropped. Text after the last "#" is never read,
        // so "11A#2" sets only cell [0][0] to "A".
        if (item.size() < 2) continue;
        const int row = item[0].digitValue();
        const int column = item[1].digitValue();
        if (row < 1 || row > 4 || column < 1 || column > 4) continue;
        cells[row - 1][column - 1] = item.mid(2);
    }
    return cells;
}

ModeSwitches SwitchesForMode(const QString& mode, const ModeSwitches& previous)
{
    // Codes are compared as whole strings, so "00" or " 0" keeps `previous`.
    if (mode == QLatin1String("0")) return {true, false, true};
    if (mode == QLatin1String("1")) return {false, true, false};
    if (mode == QLatin1String("3")) return {true, true, true};
    return previous;
}

QList<int> ParseSumList(const QString& text)
{
    QList<int> indexes;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto it = number.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const int n = it.next().captured().toInt(&ok);
        // Each index is kept once, in the order it first appears ("1,3,1" gives [1,3]); a number
        // too large for int fails toInt and is skipped.
        if (ok && !indexes.contains(n)) indexes << n;
    }
    return indexes;
}

}  // namespace printmod
