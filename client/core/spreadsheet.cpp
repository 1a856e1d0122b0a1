/*
 * Reads the first worksheet of a workbook into a Sheet of texts, choosing the reader by the file's
 * leading bytes. For a zip workbook, ZipFile pulls whole members under a size limit and
 * firstSheetPart follows the workbook's first sheet entry through its relationships to a part
 * name. sharedStrings builds the table that string cells index into, and the sheet XML is then
 * walked row by row and cell by cell. For a BIFF workbook, freexl gives each cell's value by
 * position. Both paths turn numbers into text with NumberCellText, store only non-empty texts with
 * setCell and cap rows at kMaxRows.
 */
#include "client/core/spreadsheet.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>

#include <freexl.h>
#include <unzip.h>

namespace client {

QString Sheet::cell(int row, int column) const
{
    // A row past the last stored one, or a column past that row's stored end, reads as empty,
    // since each row is kept only as long as its last set cell.
    if (row < 1 || column < 1 || row > m_rows.size()) return {};
    const QStringList& r = m_rows[row - 1];
    return column <= r.size() ? r[column - 1] : QString();
}

void Sheet::setCell(int row, int column, const QString& text)
{
    // Grows the sheet on demand: missing rows become empty lists and a short row is padded with
    // empty texts, so setCell(3, 2, x) on an empty sheet leaves rows 1 and 2 empty and row 3 as
    // ["", x].
    if (row < 1 || column < 1) return;
    while (m_rows.size() < row) m_rows.append(QStringList());
    QStringList& r = m_rows[row - 1];
    while (r.size() < column) r.append(QString());
    r[column - 1] = text;
}

bool ParseCellReference(const QString& reference, int* row, int* column)
{
    int col = 0, i = 0;
    const QString ref = reference.trimmed().toUpper();
    // Letters build the column in base 26 with A=1: "XFD" gives 24·676 + 6·26 + 4 = 16384.
    // Stopping once past 16384 keeps a long run of letters from overflowing the sum.
    while (i < ref.size() && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z')) {
        col = col * 26 + (ref[i].unicode() - 'A' + 1);
        if (col > 16384) return false;
        ++i;
    }
    // Refuses a reference without letters ("12") or without a row ("B").
    if (i == 0 || i == ref.size()) return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // The first character after the letters must be a digit, so "B+12" is refused even though
    // toInt would take it; row 0 is refused too.
    if (!ok || r < 1 || !ref[i].isDigit()) return false;
    *row = r;
    *column = col;
    return true;
}

QString NumberCellText(double value)
{
    if (!std::isfinite(value)) return {};
    // Whole values below 1e15 in magnitude print through qint64 as integers (3.0 gives "3", -42.0
    // gives "-42"), and the bound keeps that conversion in range. Other values use 15 significant
    // digits (12.5 gives "12.5"). Infinity and NaN give an empty text, so such a cell is not
    // stored.
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

namespace {

// Limits: a workbook part larger than this is refused rather than unpacked.
constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
// Bounds on row and column numbers: a cell outside them is dropped, and the xlsx walk stops at the
// first row element beyond kMaxRows.
constexpr int kMaxRows = 1'048'576;
constexpr int kMaxColumns = 16384;

class ZipFile {
public:
    // Opens the archive at construction; a null handle marks failure, which isOpen reports and the
    // destructor skips.
    explicit ZipFile(const QString& path) : m_zip(unzOpen64(QFile::encodeName(path).constData())) {}
    ~ZipFile()
    {
        if (m_zip) unzClose(m_zip);
    }
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // The whole of one member; nothing when it is missing, too large or damaged.
    std::optional<QByteArray> read(const QString& name)
    {
        // Mode 2 finds the member with names compared without regard to case.
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK) return std::nullopt;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return std::nullopt;
        // The declared size is checked before unpacking and the running size again in the loop, so
        // a member whose header understates its size is still refused once it passes
        // kMaxPartBytes.
        if (info.uncompressed_size > quint64(kMaxPartBytes)) return std::nullopt;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) return std::nullopt;
        QByteArray out;
        char buffer[16384];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
            out.append(buffer, n);
            if (out.size() > kMaxPartBytes) {
                n = -1;
                break;
            }
        }
        // The member is closed on every path, including after an overflow or a read error. A
        // failing close, such as a checksum mismatch after reading to the end, also refuses the
        // data.
        const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
        if (n < 0 || !crcOk) return std::nullopt;
        return out;
    }

private:
    unzFile m_zip;
};

// The text of the current element and all its descendants' text, leaving out phonetic runs.
QString collectText(QXmlStreamReader& xml)
{
    QString text;
    // depth counts open elements, starting at 1 for the current one. skipDepth holds the depth of
    // an open rPh or phoneticPr element; while it is set, text is ignored until that element's end
    // brings depth back to it.
    int depth = 1;
    int skipDepth = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (!skipDepth && (xml.name() == u"rPh" || xml.name() == u"phoneticPr")) skipDepth = depth;
        } else if (xml.isEndElement()) {
            if (skipDepth == depth) skipDepth = 0;
            --depth;
        } else if (xml.isCharacters() && !skipDepth) {
            text += xml.text();
        }
    }
    return text;
}

// Gives one text per si element in document order, so a string cell's index picks the text at that
// position. An si with no t gives an empty text, which keeps later indices aligned.
QStringList sharedStrings(const QByteArray& data)
{
    QStringList out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            // The element's own text, or the runs' texts joined.
            QString text;
            int depth = 1;
            while (depth > 0 && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == u"t") {
                        // readElementText leaves the reader on the t's end element, so depth is
                        // untouched; several t runs in one si are joined.
                        text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        continue;
                    }
                    if (xml.name() == u"rPh") {
                        // Phonetic runs are skipped whole, so their t elements do not join the
                        // text.
                        xml.skipCurrentElement();
                        continue;
                    }
                    ++depth;
                } else if (xml.isEndElement()) {
                    --depth;
                }
            }
            out.append(text);
        }
    }
    return out;
}

// The part name of the workbook's first sheet, from the workbook and its relationships.
QString firstSheetPart(ZipFile& zip)
{
    // Used whenever the workbook or its relationships cannot be read or linked.
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const auto workbook = zip.read(QStringLiteral("xl/workbook.xml"));
    const auto rels = zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !rels) return fallback;
    QString relId;
    QXmlStreamReader wb(*workbook);
    while (!wb.atEnd() && relId.isEmpty()) {
        wb.readNext();
        // Only the first sheet element carrying an attribute whose local name is id is used; the
        // loop ends once relId is set.
        if (wb.isStartElement() && wb.name() == u"sheet")
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == u"id") relId = a.value().toString();
    }
    if (relId.isEmpty()) return fallback;
    QXmlStreamReader rx(*rels);
    while (!rx.atEnd()) {
        rx.readNext();
        if (rx.isStartElement() && rx.name() == u"Relationship" &&
            rx.attributes().value(QLatin1String("Id")) == relId) {
            QString target = rx.attributes().value(QLatin1String("Target")).toString();
            // A Target with a leading slash is taken from the archive root; otherwise it is
            // relative to xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
            if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

std::optional<Sheet> readXlsx(const QString& path, QString* error)
{
    ZipFile zip(path);
    if (!zip.isOpen()) {
        if (error) *error = QStringLiteral("not a zip archive");
        return std::nullopt;
    }
    QStringList strings;
    // A workbook without a shared-strings part is still read; its s cells then come out empty.
    if (const auto shared = zip.read(QStringLiteral("xl/sharedStrings.xml"))) strings = sharedStrings(*shared);
    const auto data = zip.read(firstSheetPart(zip));
    if (!data) {
        if (error) *error = QStringLiteral("no readable first worksheet");
        return std::nullopt;
    }
    Sheet sheet;
    QXmlStreamReader xml(*data);
    int row = 0, column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row takes its r number when that is a positive integer and otherwise follows the
            // previous row. column restarts so that cells without references count from 1.
            row = ok && r > 0 ? r : row + 1;
            column = 0;
            if (row > kMaxRows) break;
            continue;
        }
        if (xml.name() != u"c") continue;
        int r = 0, c = 0;
        if (ParseCellReference(xml.attributes().value(QLatin1String("r")).toString(), &r, &c)) {
            column = c;
            // A cell reference overrides both the current row and column; a cell without one takes
            // the next column of the current row.
            if (r != row) row = r;
        } else {
            ++column;
        }
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        QString value, inlineText;
        bool hasInline = false;
        int depth = 1;
        // Consumes the cell's children up to its end: v gives the raw value, is gives the inline
        // text, and other elements only move depth. Both v and is leave the reader on their end
        // element, so depth stays balanced.
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    continue;
                }
                if (xml.name() == u"is") {
                    inlineText = collectText(xml);
                    hasInline = true;
                    continue;
                }
                ++depth;
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        // Checked after the children are consumed, so a dropped cell does not leave the reader
        // inside it.
        if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) continue;
        QString text;
        if (type == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            // A missing or out-of-range index leaves text empty, so the cell is not stored.
            if (ok && index >= 0 && index < strings.size()) text = strings[index];
        } else if (type == u"inlineStr") {
            text = hasInline ? inlineText : value;
        } else if (type == u"str" || type == u"e" || type == u"b") {
            text = value;
        } else if (!value.isEmpty()) {
            bool ok = false;
            // Other cells are taken as numbers: " 12.50" gives "12.5", and a value that does not
            // parse as a double is kept as written.
            const double d = value.trimmed().toDouble(&ok);
            text = ok ? NumberCellText(d) : value;
        }
        // Empty results are never stored, so they do not lengthen rows or the sheet.
        if (!text.isEmpty()) sheet.setCell(row, column, text);
    }
    // A malformed part refuses the whole sheet, even when cells were read before the error.
    if (xml.hasError()) {
        if (error) *error = xml.errorString();
        return std::nullopt;
    }
    return sheet;
}

std::optional<Sheet> readXls(const QString& path, QString* error)
{
    const void* handle = nullptr;
    // The handle is closed here when freexl set it despite the failed open.
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        if (error) *error = QStringLiteral("not a readable BIFF workbook");
        return std::nullopt;
    }
    std::optional<Sheet> result;
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Worksheet 0 is selected, and its dimensions give the counts over which cells are read by
    // 0-based position.
    if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
        freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
        Sheet sheet;
        const unsigned int rowLimit = std::min<unsigned int>(rows, kMaxRows);
        for (unsigned int r = 0; r < rowLimit; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                // A cell freexl cannot give is skipped and the rest are still read.
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
                QString text;
                switch (cell.type) {
                    case FREEXL_CELL_INT:
                        text = QString::number(cell.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        text = NumberCellText(cell.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    // Dates and times are kept as the texts freexl gives for them.
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (cell.value.text_value) text = QString::fromUtf8(cell.value.text_value);
                        break;
                    default:
                        break;
                }
                // freexl's 0-based positions become the sheet's 1-based ones.
                if (!text.isEmpty()) sheet.setCell(int(r) + 1, int(c) + 1, text);
            }
        result = std::move(sheet);
    } else if (error) {
        *error = QStringLiteral("no first worksheet");
    }
    freexl_close(handle);
    return result;
}

}  // namespace

std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // Only the first 8 bytes are read, and the file is closed before a reader reopens it by path.
    const QByteArray magic = file.read(8);
    file.close();
    // The zip signature selects the xlsx reader and the second signature the BIFF reader; the
    // file's name plays no part.
    if (magic.startsWith("PK\x03\x04")) return readXlsx(path, error);
    if (magic.startsWith("\xD0\xCF\x11\xE0")) return readXls(path, error);
    if (error) *error = QStringLiteral("neither an .xlsx nor an .xls workbook");
    return std::nullopt;
}

}  // namespace client
