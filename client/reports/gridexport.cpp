/*
 * Exports a report grid as .xlsx through libxlsxwriter, as HTML or as fixed-width text.
 * SheetFromView and SheetFromGrid capture the shown columns in on-screen order. They either copy
 * every row or, for a paged data set, keep a rowSource that scans it from the server, and
 * forEachRow hides that difference from the three writers. HeaderRows splits "|"-separated
 * captions into header levels, and HeaderMerges finds runs of equal captions to span. WriteExport
 * picks the writer by format; each writer reports failure through the optional error text and
 * passes progress the count of rows written so far.
 */
#include "client/reports/gridexport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTextStream>

#include <xlsxwriter.h>

#include "client/core/datagrid.h"
#include "common/datasetmodel.h"

namespace client {

namespace {

// Sheet layout: the title row and the first header row (0-based rows), the first column.
constexpr int kTitleRow = 2;
// The title sits on sheet row 2 (B3 in Excel), headers start on row 3, and column 0 is left empty.
constexpr int kHeaderRow = 3;
constexpr int kFirstColumn = 1;

// These three types are written as numbers in xlsx, right-aligned in HTML and right-padded in
// text.
bool isNumber(common::FieldType type)
{
    return type == common::FieldType::Integer || type == common::FieldType::Decimal || type == common::FieldType::Float;
}

// Characters as wide as they show in a fixed-width font: CJK counts two.
int displayWidth(const QString& text)
{
    // Every non-ASCII character counts two, not only CJK. "ab中" measures 4.
    int width = 0;
    for (const QChar c : text) width += c.unicode() < 0x80 ? 1 : 2;
    return width;
}

// A list read from the server as it is written could not be read to its end.
const QString kReadFailed = QStringLiteral("网络异常不能提取数据！");

bool fail(QString* error, const QString& why)
{
    // The error text is set only when the caller passed one; the false result lets writers end
    // with return fail(...).
    if (error) *error = why;
    return false;
}

}  // namespace

ExportSheet SheetFromView(const QTableView& view, const common::DataSet& dataSet, const QString& title)
{
    ExportSheet sheet;
    sheet.title = title;
    const QHeaderView* header = view.horizontalHeader();
    const QAbstractItemModel* model = view.model();
    QList<int> fields;
    // Columns follow the visual order; hidden or zero-width sections are skipped. The logical
    // index serves both as the model column and as the data-set field, so the two must line up.
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0) continue;
        const common::FieldDef def = dataSet.field(logical);
        sheet.columns.append({model->headerData(logical, Qt::Horizontal).toString(), def.name,
                              header->sectionSize(logical), def.type, def.scale});
        // The recorded logical indexes make every row's values follow the order of sheet.columns.
        fields.append(logical);
    }
    if (dataSet.isPaged()) {
        // The whole list, read from the server as it is written.
        const common::DataSet* source = &dataSet;
        // The lambda keeps a pointer to dataSet, so the data set must outlive the sheet; rows
        // stays empty and sourceCount carries the server total.
        sheet.sourceCount = dataSet.totalCount();
        sheet.rowSource = [source, fields](const ExportSheet::RowVisitor& visit) {
            return source->scan([&](const common::DataSet& page, int r) {
                QVariantList row;
                row.reserve(fields.size());
                for (const int f : fields) row.append(page.value(r, f));
                visit(row);
                // The visitor returns true for every row.
                return true;
            });
        };
        return sheet;
    }
    // A data set that is not paged is copied whole into the sheet.
    sheet.rows.reserve(dataSet.recordCount());
    for (int r = 0; r < dataSet.recordCount(); ++r) {
        QVariantList row;
        row.reserve(fields.size());
        for (const int f : fields) row.append(dataSet.value(r, f));
        sheet.rows.append(row);
    }
    return sheet;
}

bool ExportSheet::forEachRow(const RowVisitor& visit) const
{
    // A streamed source reports false when its scan fails; copied rows always succeed.
    if (rowSource) return rowSource(visit);
    for (const QVariantList& row : rows) visit(row);
    return true;
}

ExportSheet SheetFromGrid(const DataGrid& grid, const QString& title)
{
    // A grid without a data set exports only the title, with no columns or rows.
    if (!grid.dataSet()) return ExportSheet{title, {}, {}};
    return SheetFromView(*grid.view(), *grid.dataSet(), title);
}

QList<QStringList> HeaderRows(const QList<ExportSheet::Column>& columns)
{
    int levels = 1;
    // The deepest caption sets the number of header rows. "Sales|Qty", "Sales|Amount" and "Note"
    // give two levels.
    for (const auto& c : columns) levels = std::max<int>(levels, int(c.caption.split(QLatin1Char('|')).size()));
    QList<QStringList> rows(levels, QStringList());
    for (auto& row : rows) row.resize(columns.size());
    for (int c = 0; c < columns.size(); ++c) {
        const QStringList parts = columns.at(c).caption.split(QLatin1Char('|'));
        for (int p = 0; p + 1 < parts.size(); ++p) rows[p][c] = parts.at(p);
        // The last part always goes to the bottom row, and shorter captions leave the upper cells
        // empty. The example gives row 0 = Sales, Sales, "" and row 1 = Qty, Amount, Note.
        rows[levels - 1][c] = parts.last();
    }
    return rows;
}

QList<HeaderMerge> HeaderMerges(const QList<QStringList>& headerRows)
{
    QList<HeaderMerge> merges;
    for (int r = 0; r < headerRows.size(); ++r) {
        const QStringList& row = headerRows.at(r);
        int first = 0;
        // The loop runs one past the end so the final run is closed. Runs of equal non-empty texts
        // longer than one cell become merges, and only across a row. Row 0 of the example gives
        // {0, 0, 1}.
        for (int c = 1; c <= row.size(); ++c) {
            if (c < row.size() && row.at(c) == row.at(first) && !row.at(first).isEmpty()) continue;
            if (c - 1 > first) merges.append({r, first, c - 1});
            first = c;
        }
    }
    return merges;
}

QString ExportExtension(ExportFormat format)
{
    switch (format) {
        case ExportFormat::Xlsx:
            return QStringLiteral(".xlsx");
        case ExportFormat::Html:
            return QStringLiteral(".htm");
        case ExportFormat::Text:
            return QStringLiteral(".txt");
    }
    // A value outside the listed formats gives an empty extension.
    return {};
}

QString ExportCellText(const ExportSheet::Column& column, const QVariant& value)
{
    // Invalid and null values become empty texts. Booleans become 1 or 0, floats keep 15
    // significant digits, and binary fields show a placeholder.
    if (!value.isValid() || value.isNull()) return {};
    switch (column.type) {
        case common::FieldType::Boolean:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case common::FieldType::Float:
            return QString::number(value.toDouble(), 'g', 15);
        case common::FieldType::Integer:
            return QString::number(value.toLongLong());
        case common::FieldType::Binary:
            return QStringLiteral("(BLOB)");
        default:
            return value.toString();
    }
}

bool WriteXlsx(const ExportSheet& sheet, const QString& path, QString* error, const ExportProgress& progress)
{
    const QByteArray file = QFile::encodeName(path);
    // Rows read from the server as they are written go to disk row by row.
    lxw_workbook_options options{};
    // In libxlsxwriter's constant-memory mode each row is flushed once written, so rows must
    // arrive in strictly increasing order, as the loop below does.
    options.constant_memory = sheet.rowSource ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book) return fail(error, QStringLiteral("cannot create the workbook"));
    lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
    lxw_format* boxed = workbook_add_format(book);
    format_set_border(boxed, LXW_BORDER_THIN);
    format_set_align(boxed, LXW_ALIGN_CENTER);
    format_set_align(boxed, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* titleFormat = workbook_add_format(book);
    format_set_border(titleFormat, LXW_BORDER_THIN);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    // Decimals keep their places on screen: one format per scale.
    QHash<int, lxw_format*> decimalFormats;
    // Formats are made once per scale and reused: scale 2 gives "0.00". A scale of zero or less
    // gets no format, so the default applies.
    auto decimalFormat = [&](int scale) {
        if (scale <= 0) return static_cast<lxw_format*>(nullptr);
        if (!decimalFormats.contains(scale)) {
            lxw_format* f = workbook_add_format(book);
            format_set_num_format(f, ("0." + QByteArray(scale, '0')).constData());
            decimalFormats.insert(scale, f);
        }
        return decimalFormats.value(scale);
    };

    const int columnCount = int(sheet.columns.size());
    const QByteArray title = sheet.title.toUtf8();
    // With two or more columns the title is merged across all of them; with one or none it goes
    // into a single cell.
    if (columnCount > 1)
        worksheet_merge_range(ws, kTitleRow, kFirstColumn, kTitleRow, lxw_col_t(kFirstColumn + columnCount - 1),
                              title.constData(), titleFormat);
    else
        worksheet_write_string(ws, kTitleRow, kFirstColumn, title.constData(), titleFormat);

    const QList<QStringList> header = HeaderRows(sheet.columns);
    for (int r = 0; r < header.size(); ++r)
        for (int c = 0; c < columnCount; ++c)
            worksheet_write_string(ws, lxw_row_t(kHeaderRow + r), lxw_col_t(kFirstColumn + c),
                                   header[r][c].toUtf8().constData(), boxed);
    // Every header cell is written boxed first; each run from HeaderMerges is then merged with its
    // first cell's text.
    for (const HeaderMerge& m : HeaderMerges(header))
        worksheet_merge_range(ws, lxw_row_t(kHeaderRow + m.row), lxw_col_t(kFirstColumn + m.first),
                              lxw_row_t(kHeaderRow + m.row), lxw_col_t(kFirstColumn + m.last),
                              header[m.row][m.first].toUtf8().constData(), boxed);
    for (int c = 0; c < columnCount; ++c) {
        const auto& column = sheet.columns.at(c);
        // Excel measures widths in characters of about seven pixels.
        worksheet_set_column(ws, lxw_col_t(kFirstColumn + c), lxw_col_t(kFirstColumn + c),
                             std::max(2.0, column.width / 7.0),
                             column.type == common::FieldType::Decimal ? decimalFormat(column.scale) : nullptr);
    }

    // Data starts below the last header level: one header level puts the first data row on sheet
    // row 4.
    const int firstData = kHeaderRow + int(header.size());
    int r = 0;
    const bool read = sheet.forEachRow([&](const QVariantList& row) {
        const auto sheetRow = lxw_row_t(firstData + r);
        for (int c = 0; c < columnCount; ++c) {
            const auto& column = sheet.columns.at(c);
            const QVariant value = row.value(c);
            const auto sheetColumn = lxw_col_t(kFirstColumn + c);
            // Null cells are left blank rather than written as empty strings.
            if (!value.isValid() || value.isNull()) continue;
            if (isNumber(column.type)) {
                bool ok = false;
                // Integers convert directly; decimals and floats are parsed from their text. A
                // value that fails to convert falls through and is written as text.
                const double number = column.type == common::FieldType::Integer ? double(value.toLongLong(&ok))
                                                                                : value.toString().toDouble(&ok);
                if (ok) {
                    worksheet_write_number(
                        ws, sheetRow, sheetColumn, number,
                        column.type == common::FieldType::Decimal ? decimalFormat(column.scale) : nullptr);
                    continue;
                }
            }
            if (column.type == common::FieldType::Date || column.type == common::FieldType::DateTime) {
                const QString text = value.toString();
                // Dates and date-times are parsed from fixed text formats; text that does not
                // parse is written as a string.
                const QDateTime at = column.type == common::FieldType::Date
                                         ? QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0))
                                         : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (at.isValid()) {
                    lxw_datetime dt{at.date().year(), at.date().month(),  at.date().day(),
                                    at.time().hour(), at.time().minute(), double(at.time().second())};
                    worksheet_write_datetime(ws, sheetRow, sheetColumn, &dt,
                                             column.type == common::FieldType::Date ? dateFormat : dateTimeFormat);
                    continue;
                }
            }
            worksheet_write_string(ws, sheetRow, sheetColumn, ExportCellText(column, value).toUtf8().constData(),
                                   nullptr);
        }
        ++r;
        // r counts finished rows, so progress receives 1, 2, 3 and so on.
        if (progress) progress(r);
    });
    // The book is always closed, freeing it. A failed read then removes the partial file, and that
    // failure outranks any close error.
    const lxw_error result = workbook_close(book);
    if (!read) {
        QFile::remove(path);
        return fail(error, kReadFailed);
    }
    if (result != LXW_NO_ERROR) return fail(error, QString::fromUtf8(lxw_strerror(result)));
    return true;
}

bool WriteHtml(const ExportSheet& sheet, const QString& path, QString* error, const ExportProgress& progress)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit; returning early after a failed read discards
    // the partial output.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(error, file.errorString());
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    const int columnCount = int(sheet.columns.size());
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << sheet.title.toHtmlEscaped()
        << "</title></head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";
    // The title row spans every column, and at least one.
    out << "<tr><th colspan=\"" << std::max(1, columnCount) << "\">" << sheet.title.toHtmlEscaped() << "</th></tr>\n";
    const QList<QStringList> header = HeaderRows(sheet.columns);
    const QList<HeaderMerge> merges = HeaderMerges(header);
    for (int r = 0; r < header.size(); ++r) {
        out << "<tr>";
        // c advances by the span, so the cells covered by a merge are not written again. Pixel
        // widths are set only on the first header row, with a spanned cell taking its first
        // column's width.
        for (int c = 0; c < columnCount;) {
            int span = 1;
            for (const HeaderMerge& m : merges)
                if (m.row == r && m.first == c) span = m.last - m.first + 1;
            out << "<th";
            if (span > 1) out << " colspan=\"" << span << "\"";
            if (r == 0) out << " style=\"width:" << sheet.columns.at(c).width << "px\"";
            out << ">" << header[r][c].toHtmlEscaped() << "</th>";
            c += span;
        }
        out << "</tr>\n";
    }
    int r = 0;
    const bool read = sheet.forEachRow([&](const QVariantList& row) {
        out << "<tr>";
        for (int c = 0; c < columnCount; ++c) {
            const auto& column = sheet.columns.at(c);
            // Every cell is escaped, and number types are right-aligned.
            out << (isNumber(column.type) ? "<td align=\"right\">" : "<td>")
                << ExportCellText(column, row.value(c)).toHtmlEscaped() << "</td>";
        }
        out << "</tr>\n";
        if (progress) progress(++r);
    });
    if (!read) return fail(error, kReadFailed);
    out << "</table>\n</body></html>\n";
    out.flush();
    if (!file.commit()) return fail(error, file.errorString());
    return true;
}

bool WriteText(const ExportSheet& sheet, const QString& path, QString* error, const ExportProgress& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(error, file.errorString());
    const int columnCount = int(sheet.columns.size());
    const QList<QStringList> header = HeaderRows(sheet.columns);
    // Two passes: the widths first, then the lines (a list read from the server is read twice
    // rather than held).
    QList<int> widths(columnCount, 0);
    // Widths start from the header texts and then grow to fit the data.
    for (const QStringList& row : header)
        for (int c = 0; c < columnCount; ++c) widths[c] = std::max(widths[c], displayWidth(row.at(c)));
    const auto cellsOf = [&](const QVariantList& values) {
        QStringList row;
        for (int c = 0; c < columnCount; ++c) row.append(ExportCellText(sheet.columns.at(c), values.value(c)));
        return row;
    };
    // A streamed source is scanned twice, once for widths and once for lines; a failure in either
    // pass ends the export.
    if (!sheet.forEachRow([&](const QVariantList& values) {
            const QStringList row = cellsOf(values);
            for (int c = 0; c < columnCount; ++c) widths[c] = std::max(widths[c], displayWidth(row.at(c)));
        }))
        return fail(error, kReadFailed);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    auto line = [&](const QStringList& cells) {
        QString text;
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0) text += QLatin1Char(' ');
            const bool right = isNumber(sheet.columns.at(c).type);
            // Padding uses display width. A number column 4 wide turns "12" into "  12", while
            // text is padded on the right; trailing spaces are then stripped.
            const QString pad(widths[c] - displayWidth(cells.at(c)), QLatin1Char(' '));
            text += right ? pad + cells.at(c) : cells.at(c) + pad;
        }
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out << text << "\n";
    };
    // The title is written unpadded, then the header lines, then the data; progress is reported
    // only during the second pass.
    out << sheet.title << "\n";
    for (const QStringList& row : header) line(row);
    int r = 0;
    if (!sheet.forEachRow([&](const QVariantList& values) {
            line(cellsOf(values));
            if (progress) progress(++r);
        }))
        return fail(error, kReadFailed);
    out.flush();
    if (!file.commit()) return fail(error, file.errorString());
    return true;
}

bool WriteExport(ExportFormat format, const ExportSheet& sheet, const QString& path, QString* error,
                 const ExportProgress& progress)
{
    switch (format) {
        case ExportFormat::Xlsx:
            return WriteXlsx(sheet, path, error, progress);
        case ExportFormat::Html:
            return WriteHtml(sheet, path, error, progress);
        case ExportFormat::Text:
            return WriteText(sheet, path, error, progress);
    }
    // A format outside the cases returns false without setting the error text.
    return false;
}

}  // namespace client
