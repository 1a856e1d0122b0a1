#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "printmod/engine/table.h"

namespace printmod {

// Up to 4 × 4 header or footer texts, [row][column], 0-based.
using Cells = std::array<std::array<QString, 4>, 4>;

// Parses the cell encoding: items of a row digit, a column digit, the text and "#". Parsing
// repeats while the rest holds a "#"; a later item for the same cell wins. An item whose row or
// column is not a digit 1–4 is skipped (its text is dropped, the rest still parsed).
Cells ParseCells(const QString& encoded);

// The switches a mode code sets.
struct ModeSwitches {
    bool twoLevelHeaders = true;  // header band 15 mm, else 10 mm
    bool listOnly = false;        // only "标准打印" and "特殊打印", one document per sheet
    bool totalRow = true;
};
// "0", "1" and "3" set the switches; any other code keeps `previous`.
ModeSwitches SwitchesForMode(const QString& mode, const ModeSwitches& previous);

// The grid column indexes listed in a "一般打印" sum list: numbers separated by anything that
// is not a digit ("1,3", "1 3", "1;3"). A column is summed when its index is in the list.
QList<int> ParseSumList(const QString& text);

// Everything one grid print call hands over.
struct GridJob {
    QString title;
    QString bottomRight;
    QString bottomLeft;
    QString sumList;
    QString settingsKey;
    QString mode = QStringLiteral("0");
    ModeSwitches switches;
    Cells headerCells{};
    Cells footerCells{};
    int headerColumns = 0;
    int headerRows = 0;
    int footerColumns = 0;
    int footerRows = 0;
    Table data;
    QList<GridColumn> columns;
};

}  // namespace printmod
