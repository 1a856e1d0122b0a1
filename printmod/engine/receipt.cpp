/*
 * Turns receipt data into ReceiptLine records and then into output. BuildReceipt checks the
 * tables' fields and assembles the lines in print order. LayoutReceipt turns those lines into
 * millimetre drawing steps on a Page, and EscPosReceipt turns the same lines into printer bytes,
 * using FitGbk to size each cell to a byte budget. SendToDevice writes such bytes to a device
 * path, and LayoutVoucher lays out a separate voucher page from plain string lists. Both receipt
 * renderers switch over the same line kinds, so a new kind has to be handled in each.
 */
#include "printmod/engine/receipt.h"

#include <QFile>

#include "common/gbk.h"

namespace printmod {

namespace {

const QString kSong = QStringLiteral("宋体");
// Row height in millimetres for title, cell and text lines.
constexpr double kRow = 8;
// Always the last line of any receipt BuildReceipt completes.
const QString kLastLine = QStringLiteral("※※※※※※沃莫软件※※※※※※");

QString Missing(const QString& table, const QString& field)
{
    return QStringLiteral("%1缺少字段：%2").arg(table, field);
}

}  // namespace

ReceiptContent BuildReceipt(const ReceiptJob& job)
{
    ReceiptContent out;
    // Records only the first missing field. Once out.error is set, every later check returns false
    // without overwriting it, so checks can be chained and stop at the first failure.
    const auto need = [&](const Table& t, const QString& name, const QString& field) {
        if (out.ok() && !t.hasField(field)) out.error = Missing(name, field);
        return out.ok();
    };
    // The titles, tail and footer tables are checked only when they have rows; the columns table
    // is always checked for zd, mch and wd, even when it is empty.
    if (job.titles.rowCount() > 0) need(job.titles, QStringLiteral("票头"), QStringLiteral("mch"));
    for (const char* f : {"zd", "mch", "wd"}) need(job.columns, QStringLiteral("明细内容"), QLatin1String(f));
    if (job.tail.rowCount() > 0)
        for (const char* f : {"zd", "mch"}) need(job.tail, QStringLiteral("票尾内容"), QLatin1String(f));
    if (job.footer.rowCount() > 0) need(job.footer, QStringLiteral("脚注"), QStringLiteral("mch"));
    if (!out.ok()) return out;

    QStringList fields, captions;
    QList<int> widths;
    for (int c = 0; c < job.columns.rowCount(); ++c) {
        const QString caption = job.columns.text(c, QStringLiteral("mch")).trimmed();
        // On the quick channel, only the columns captioned 名称 and 金额 are kept; any other column is
        // dropped before its field is checked.
        if (job.quickChannel && caption != QStringLiteral("名称") && caption != QStringLiteral("金额")) continue;
        const QString field = job.columns.text(c, QStringLiteral("zd")).trimmed();
        // A column's field must exist in the sale lines only when there are lines; with no lines,
        // an unknown field passes and the caption row still prints.
        if (job.lines.rowCount() > 0 && !need(job.lines, QStringLiteral("销售明细"), field)) return out;
        fields << field;
        captions << caption;
        // A width that is not a number becomes 0, which gives that cell no width on the page and
        // no proportional share of an ESC/POS line.
        widths << job.columns.text(c, QStringLiteral("wd")).trimmed().toInt();
    }
    QList<QPair<QString, QString>> tailItems;
    for (int t = 0; t < job.tail.rowCount(); ++t) {
        const QString field = job.tail.text(t, QStringLiteral("zd")).trimmed();
        // Each tail field must exist in the sale header even if its item is then skipped. Values
        // are read from row 0 of the header.
        if (!need(job.saleHeader, QStringLiteral("单据表头"), field)) return out;
        const QString value = job.saleHeader.text(0, field).trimmed();
        // Empty values and "0" are left out, so such an item prints no tail line.
        if (value.isEmpty() || value == QLatin1String("0")) continue;
        tailItems << qMakePair(job.tail.text(t, QStringLiteral("mch")), value);
    }

    const auto add = [&](ReceiptLine::Kind kind, const QString& text = QString()) {
        ReceiptLine line;
        line.kind = kind;
        line.text = text;
        out.lines << line;
    };
    if (!job.shopName.isEmpty()) add(ReceiptLine::Kind::Shop, job.shopName);
    for (int r = 0; r < job.titles.rowCount(); ++r)
        add(ReceiptLine::Kind::Title, job.titles.text(r, QStringLiteral("mch")));
    add(ReceiptLine::Kind::Rule);
    // The caption row carries the widths that each data row copies from it, so cells line up under
    // their captions.
    ReceiptLine head;
    head.kind = ReceiptLine::Kind::Cells;
    head.cells = captions;
    head.widths = widths;
    out.lines << head;
    for (int r = 0; r < job.lines.rowCount(); ++r) {
        // Copying head keeps the kind and widths; only the cells are replaced, with this row's
        // values in column order.
        ReceiptLine line = head;
        line.cells.clear();
        for (const QString& f : fields) line.cells << job.lines.text(r, f);
        out.lines << line;
    }
    add(ReceiptLine::Kind::Rule);
    for (const auto& [caption, value] : tailItems) add(ReceiptLine::Kind::Text, caption + QStringLiteral(":") + value);
    if (!job.text.isEmpty()) {
        // Off the quick channel, a text that mentions 剩余次数 prints as it stands. Any other text is
        // prefixed as the reprinting operator's name.
        const bool remaining = !job.quickChannel && job.text.contains(QStringLiteral("剩余次数"));
        add(ReceiptLine::Kind::Text, remaining ? job.text : QStringLiteral("票据重打人员：") + job.text);
    }
    add(ReceiptLine::Kind::Gap);
    for (int r = 0; r < job.footer.rowCount(); ++r)
        add(ReceiptLine::Kind::Text, job.footer.text(r, QStringLiteral("mch")));
    add(ReceiptLine::Kind::End, kLastLine);
    return out;
}

// Lines are stacked from y 0 in millimetres. A Shop line is always placed at the top in a 20 mm
// box and sets y to 20, so it only works as the first line, which is where BuildReceipt puts it.
// Rules take no height: after 40 mm of content a rule is drawn at 40⅐ mm, and the next row also
// starts at 40.
Page LayoutReceipt(const ReceiptContent& content, const PrintSettings& settings)
{
    Page page;
    page.paperWidthMm = settings.widthMm();
    page.landscape = settings.landscape;
    const double W = settings.widthMm();
    double y = 0;
    for (const ReceiptLine& line : content.lines) {
        switch (line.kind) {
            case ReceiptLine::Kind::Shop:
                page.steps << DrawStep::textStep(QRectF(0, 0, W, 20), line.text, kSong, 12, Align::Centre);
                y = 20;
                break;
            case ReceiptLine::Kind::Title:
                page.steps << DrawStep::textStep(QRectF(0, y, W, kRow), line.text, kSong, 9, Align::Centre);
                y += kRow;
                break;
            case ReceiptLine::Kind::Rule:
                page.steps << DrawStep::line(QPointF(0, y + 1.0 / 7), QPointF(W, y + 1.0 / 7), false);
                break;
            case ReceiptLine::Kind::Cells: {
                double x = 0;
                for (int i = 0; i < line.cells.size(); ++i) {
                    // Each width is divided by 2.834 and used as millimetres; for example, 85
                    // gives a cell about 30 mm wide. A missing width reads as 0.
                    const double w = line.widths.value(i) / 2.834;
                    page.steps << DrawStep::textStep(QRectF(x, y, w, kRow), line.cells[i], kSong, 9, Align::Left);
                    x += w;
                }
                y += kRow;
                break;
            }
            case ReceiptLine::Kind::Text:
            case ReceiptLine::Kind::End:
                page.steps << DrawStep::textStep(QRectF(0, y, W, kRow), line.text, kSong, 9, Align::Left);
                y += kRow;
                break;
            case ReceiptLine::Kind::Gap:
                y += 5;
                break;
        }
    }
    // For example, a shop line (20), two titles (16), a caption row and three data rows (32), one
    // tail line (8), the gap (5) and the End line (8) give y 89 and a length of 93 mm.
    page.paperLengthMm = y + 4;
    return page;
}

// Walks the text character by character, taking a surrogate pair as one character, and stops
// before the first one whose GBK bytes would overflow. For example, "a名称" with 4 bytes keeps "a名"
// (3 bytes) and pads one blank. A budget of zero or less gives an empty result.
QByteArray FitGbk(const QString& text, int bytes)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        const int n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray piece = common::ToGbk(text.mid(i, n));
        if (out.size() + piece.size() > bytes) break;
        out += piece;
        i += n - 1;
    }
    return out + QByteArray(std::max<qsizetype>(0, bytes - out.size()), ' ');
}

// init is sent once. Each Shop, Title and End line switches to centre (Shop also to big) and back,
// so the next line starts at left alignment and normal size.
QByteArray EscPosReceipt(const ReceiptContent& content, int lineBytes)
{
    static const QByteArray init("\x1b\x40\x1c\x26", 4);  // reset; Chinese character mode
    static const QByteArray left("\x1b\x61\x00", 3);
    static const QByteArray centre("\x1b\x61\x01", 3);
    static const QByteArray big("\x1d\x21\x11", 3);
    static const QByteArray normal("\x1d\x21\x00", 3);
    QByteArray out = init;
    for (const ReceiptLine& line : content.lines) {
        switch (line.kind) {
            case ReceiptLine::Kind::Shop:
                out += centre + big + common::ToGbk(line.text) + '\n' + normal + left;
                break;
            case ReceiptLine::Kind::Title:
            case ReceiptLine::Kind::End:
                out += centre + common::ToGbk(line.text) + '\n' + left;
                break;
            case ReceiptLine::Kind::Rule:
                // A rule is a full line of lineBytes dashes.
                out += QByteArray(lineBytes, '-') + '\n';
                break;
            case ReceiptLine::Kind::Cells: {
                int total = 0;
                for (int w : line.widths) total += std::max(0, w);
                QByteArray row;
                int used = 0;
                for (int i = 0; i < line.cells.size(); ++i) {
                    const bool last = i == line.cells.size() - 1;
                    // Each cell gets a share of lineBytes in proportion to its width, rounded
                    // down, and the last cell takes whatever remains. For example, widths 100, 60
                    // and 40 on 32 bytes give 16, 9 and 7. When all widths are zero or negative,
                    // the line is split evenly.
                    const int w = total > 0 ? std::max(0, line.widths.value(i)) * lineBytes / total
                                            : lineBytes / int(line.cells.size());
                    const int bytes = last ? lineBytes - used : w;
                    row += FitGbk(line.cells[i], bytes);
                    used += bytes;
                }
                while (row.endsWith(' ')) row.chop(1);
                out += row + '\n';
                break;
            }
            case ReceiptLine::Kind::Text:
                out += common::ToGbk(line.text) + '\n';
                break;
            case ReceiptLine::Kind::Gap:
                out += '\n';
                break;
        }
    }
    out += QByteArray("\x1b\x64\x04\x1d\x56\x42\x00", 7);  // feed four lines, cut
    return out;
}

QByteArray DrawerPulse()
{
    return QByteArray("\x1b\x70\x00\x3c\xe1", 5);
}

// Opens the path write-only and unbuffered, and succeeds only when a single write takes every
// byte. The error text names the path and Qt's error string.
bool SendToDevice(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile device(path);
    if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || device.write(bytes) != bytes.size()) {
        if (error) *error = QStringLiteral("不能写入打印设备%1：%2").arg(path, device.errorString());
        return false;
    }
    return true;
}

// Labels 0–11 are row captions and label 12 is the title, and rows stop at the first empty
// caption. For example, with captions at 0–2 and an empty one at 3, three rows print from y 20 and
// the date row falls at y 50. A missing value prints the caption alone. The paper length comes
// from the settings, not from the content.
Page LayoutVoucher(const QStringList& values, const QStringList& labels, const QString& dateText,
                   const PrintSettings& settings)
{
    Page page;
    page.paperWidthMm = settings.widthMm();
    page.paperLengthMm = settings.lengthMm();
    page.landscape = settings.landscape;
    const double W = settings.widthMm();
    page.steps << DrawStep::textStep(QRectF(0, 0, W, 15), labels.value(12), kSong, 12, Align::Centre);
    double y = 20;
    for (int i = 0; i < 12 && !labels.value(i).isEmpty(); ++i) {
        page.steps << DrawStep::textStep(QRectF(0, y, W, 10), labels.value(i) + values.value(i), kSong, 12,
                                         Align::Left);
        y += 10;
    }
    page.steps << DrawStep::textStep(QRectF(0, y, W, 10), QStringLiteral("日期：") + dateText, kSong, 12, Align::Left);
    return page;
}

}  // namespace printmod
