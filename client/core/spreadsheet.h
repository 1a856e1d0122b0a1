#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace client {

// The cells of one worksheet as texts. Numbers come as their shortest text ("12.5", "3"),
// booleans as "1" / "0", empty cells as empty texts.
class Sheet {
public:
    // The text of a cell, rows and columns counted from 1; empty outside the sheet.
    QString cell(int row, int column) const;
    // The last row that holds a cell.
    int rowCount() const { return int(m_rows.size()); }

    void setCell(int row, int column, const QString& text);

private:
    QList<QStringList> m_rows;
};

// Reads the first worksheet of a workbook: ".xlsx" (a zip of XML parts) or ".xls" (BIFF),
// told apart by the file's first bytes, not by its name. Nothing when the file cannot be read
// as either; `error` then says why (for the log, not for the operator).
std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error = nullptr);

// The parts of the reader, for tests.
// "B12" → row 12, column 2; false for anything else.
bool ParseCellReference(const QString& reference, int* row, int* column);
// A number cell's value as the shortest text that reads back as the same number.
QString NumberCellText(double value);

}  // namespace client
