#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "common/dataset.h"

class QTableView;

namespace client {

class DataGrid;

// What an export writes: a title, the grid's visible columns (caption, possibly two-level as
// "group|sub", width in screen pixels, field type) and the rows as held values, in grid order.
struct ExportSheet {
    struct Column {
        QString caption;
        QString field;
        int width = 80;
        common::FieldType type = common::FieldType::Text;
        int scale = 0;
    };
    QString title;
    QList<Column> columns;
    QList<QVariantList> rows;
    // For a list fetched as shown: its rows read page by page as they are written, instead of
    // `rows` (visits each row in order; false when reading failed), and how many there are.
    using RowVisitor = std::function<void(const QVariantList&)>;
    std::function<bool(const RowVisitor&)> rowSource;
    qint64 sourceCount = 0;

    qint64 rowCount() const { return rowSource ? sourceCount : rows.size(); }
    bool forEachRow(const RowVisitor& visit) const;
};

// The columns the grid shows (hidden ones left out, so a column hidden for lack of a right never
// leaves the window), in display order, with every row of its data set in the shown order.
ExportSheet SheetFromGrid(const DataGrid& grid, const QString& title);
ExportSheet SheetFromView(const QTableView& view, const common::DataSet& dataSet, const QString& title);

// The caption block: one row per caption level (the deepest caption decides how many); a
// column's parts fill successive rows with its last part in the last row.
QList<QStringList> HeaderRows(const QList<ExportSheet::Column>& columns);
// A run of neighbouring cells with the same text in one header row (columns counted from 0).
struct HeaderMerge {
    int row;
    int first;
    int last;
};
QList<HeaderMerge> HeaderMerges(const QList<QStringList>& headerRows);

enum class ExportFormat { Xlsx, Html, Text };
// The file extension of a format, with its dot.
QString ExportExtension(ExportFormat format);

// Called with the number of rows written so far.
using ExportProgress = std::function<void(int row)>;

// A workbook: the title in row 3 from column B merged across the columns, the caption block
// from row 4 with equal neighbours merged, both with borders; the rows below it: numbers as
// numbers, dates and date-times as dates, booleans as "1"/"0", the rest as texts; column widths
// from the grid. False with `error` when the file cannot be written.
bool WriteXlsx(const ExportSheet& sheet, const QString& path, QString* error = nullptr,
               const ExportProgress& progress = {});
// An HTML document (UTF-8) with the same layout as a table, every text escaped.
bool WriteHtml(const ExportSheet& sheet, const QString& path, QString* error = nullptr,
               const ExportProgress& progress = {});
// Text columns separated by blanks, each padded to its widest cell.
bool WriteText(const ExportSheet& sheet, const QString& path, QString* error = nullptr,
               const ExportProgress& progress = {});
bool WriteExport(ExportFormat format, const ExportSheet& sheet, const QString& path, QString* error = nullptr,
                 const ExportProgress& progress = {});

// A cell's text as the text and HTML files show it.
QString ExportCellText(const ExportSheet::Column& column, const QVariant& value);

}  // namespace client
