/*
 * Writes a small .xlsx workbook for tests. WriteXlsx builds the sheet XML cell by cell and
 * collects plain texts into a shared-string table as it goes. WriteZip then packs that sheet, the
 * shared strings and fixed workbook, relationship and decoy parts into one zip. In the workbook
 * the sheet "商品" is listed first under relationship rId7, which points at sheet2.xml. A reader
 * that picks sheets by file name rather than by relationship therefore lands on the decoy row in
 * sheet1.xml.
 */
#include "tests/support/workbookfiles.h"

#include <QFile>

#include <utility>

#include <zip.h>

namespace testsupport {
namespace {

// A workbook of the given parts, written with minizip's zip API.
bool WriteZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& parts)
{
    // APPEND_STATUS_CREATE starts a new archive at `path` rather than adding to an existing one.
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const auto& [name, data] : parts) {
        // Each step is chained on `ok`, so after the first failing call no later part is opened or
        // written; the loop still runs to the end without touching the archive.
        ok = ok && zipOpenNewFileInZip(zf, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, data.constData(), unsigned(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose comes first in the expression, so the archive is closed even when a part failed;
    // the result is true only when every part and the close succeeded.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

QByteArray XmlEscape(const QString& s)
{
    // toHtmlEscaped turns <, >, & and " into entities, which is enough for text inside an element.
    return s.toHtmlEscaped().toUtf8();
}

}  // namespace

bool WriteXlsx(const QString& path, const QList<QStringList>& rows)
{
    QStringList shared;
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString v = rows[r][c];
            if (v.isEmpty()) continue;
            // The reference is the column letter plus the 1-based row, e.g. r = 0, c = 2 gives
            // "C1". Skipped empty cells leave gaps, so readers must place cells by this reference.
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
            bool number = false;
            // Texts that parse as a double, such as "12.5" or "1e3", are written unchanged as
            // number cells; "=1" does not parse and falls through to the inline branch.
            v.toDouble(&number);
            if (number) {
                sheet += "<c r=\"" + ref + "\"><v>" + v.toUtf8() + "</v></c>";
            } else if (v.startsWith(QLatin1Char('='))) {
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + XmlEscape(v.mid(1)) + "</t></is></c>";
            } else {
                // The index is taken before appending, so the first shared text is 0, the second
                // 1, and so on, matching the order of the <si> entries written below.
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(shared.size()) + "</v></c>";
                shared.append(v);
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    QByteArray sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // xml:space="preserve" keeps leading and trailing spaces of a text.
    for (const QString& s : shared) sst += "<si><t xml:space=\"preserve\">" + XmlEscape(s) + "</t></si>";
    sst += "</sst>";
    return WriteZip(
        path,
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"xl/workbook.xml",
          "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
          "<sheet name=\"商品\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"other\" sheetId=\"2\" "
          "r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId7\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml", sst},
         {"xl/worksheets/sheet1.xml",
          "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<sheetData><row r=\"2\"><c r=\"A2\" "
          "t=\"inlineStr\"><is><t>decoy</t></is></c></row></sheetData></worksheet>"},
         {"xl/worksheets/sheet2.xml", sheet}});
}

}  // namespace testsupport
