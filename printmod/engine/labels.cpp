/*
 * Lays out goods labels. Each record's barcode field becomes a Code 39 module string, drawn as a
 * bars step centred in its cell, optionally followed by the code's text and a name/price line. All
 * fields in use are checked and every code encoded before any page is built, so a failed run
 * carries an error and no pages. Labels fill each page row by row, left to right.
 */
#include "printmod/engine/labels.h"

#include <cmath>

#include "printmod/engine/gridlayout.h"

namespace printmod {

namespace {

// The nine elements (bar, space, bar, …) of each character; a set bit is a wide element,
// the first element the highest bit.
struct Code39Char {
    char c;
    unsigned short bits;
};
// Bits searches this list one entry at a time, and a character not in it has no pattern.
constexpr Code39Char kCode39[] = {
    {'0', 0x034}, {'1', 0x121}, {'2', 0x061}, {'3', 0x160}, {'4', 0x031}, {'5', 0x130}, {'6', 0x070}, {'7', 0x025},
    {'8', 0x124}, {'9', 0x064}, {'A', 0x109}, {'B', 0x049}, {'C', 0x148}, {'D', 0x019}, {'E', 0x118}, {'F', 0x058},
    {'G', 0x00D}, {'H', 0x10C}, {'I', 0x04C}, {'J', 0x01C}, {'K', 0x103}, {'L', 0x043}, {'M', 0x142}, {'N', 0x013},
    {'O', 0x112}, {'P', 0x052}, {'Q', 0x007}, {'R', 0x106}, {'S', 0x046}, {'T', 0x016}, {'U', 0x181}, {'V', 0x0C1},
    {'W', 0x1C0}, {'X', 0x091}, {'Y', 0x190}, {'Z', 0x0D0}, {'-', 0x085}, {'.', 0x184}, {' ', 0x0C4}, {'$', 0x0A8},
    {'/', 0x0A2}, {'+', 0x08A}, {'%', 0x02A}, {'*', 0x094},
};

std::optional<unsigned short> Bits(QChar c)
{
    for (const Code39Char& e : kCode39)
        if (QLatin1Char(e.c) == c) return e.bits;
    return std::nullopt;
}

const QString kSong = QStringLiteral("宋体");
constexpr double kBarHeight = 10;   // mm
constexpr double kTextLine = 4.5;   // mm, one 9 pt line
constexpr double kModuleMax = 0.3;  // mm

}  // namespace

std::optional<QString> Code39Modules(const QString& text)
{
    // "*" cannot appear inside the text because it is the start/stop frame added around it.
    if (text.isEmpty() || text.contains(QLatin1Char('*'))) return std::nullopt;
    QString out;
    const QString framed = QLatin1Char('*') + text + QLatin1Char('*');
    for (qsizetype i = 0; i < framed.size(); ++i) {
        const auto bits = Bits(framed[i]);
        if (!bits) return std::nullopt;
        // One narrow space module separates consecutive characters, but none comes before the
        // first.
        if (i > 0) out += QLatin1Char('0');
        for (int e = 0; e < 9; ++e) {
            // Bit 8 is the first element. Even-numbered elements are bars ('1') and odd ones
            // spaces ('0'); a wide element is three modules and a narrow one is one.
            const bool wide = (*bits >> (8 - e)) & 1;
            out += QString(wide ? 3 : 1, e % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
        }
    }
    return out;
}

LabelRun LayoutLabels(const LabelJob& job, const PrintSettings& settings)
{
    LabelRun run;
    for (int f = 0; f < 3; ++f) {
        // The barcode field is always required, while the name and price fields are required only
        // when their flags are set.
        const bool used = f == 0 || job.flags[f];
        if (used && !job.goods.hasField(job.fields[f])) {
            run.error = QStringLiteral("商品数据缺少字段：%1").arg(job.fields[f]);
            run.missingField = true;
            return run;
        }
    }
    const int records = job.goods.rowCount();
    QList<QString> modules;
    for (int r = 0; r < records; ++r) {
        // The code is trimmed before encoding, but the text printed under the bars comes from the
        // untrimmed field.
        const QString code = job.goods.text(r, job.fields[0]).trimmed();
        const auto m = Code39Modules(code);
        if (!m) {
            run.error = QStringLiteral("条码“%1”含有条码不能表示的字符，不能打印！").arg(code);
            return run;
        }
        modules << *m;
    }
    const int rows = std::max(1, settings.rowsPerPage);
    const int columns = std::max(1, settings.docsPerSheet);
    const int perPage = rows * columns;
    const int pages = PageCount(records, perPage);
    // Example: 100 mm paper across 3 labels gives floor(33.33) = 33 mm cells.
    const double cellWidth = std::floor(settings.widthMm() / columns);
    const bool nameOrPrice = job.flags[1] || job.flags[2];
    const double textHeight = (job.flags[0] ? kTextLine : 0) + (nameOrPrice ? kTextLine : 0);
    // With both text lines, a row is 10 + 9 + 30/2.834 ≈ 29.59 mm tall.
    const double rowHeight = kBarHeight + textHeight + 30 / 2.834;

    for (int p = 0; p < pages; ++p) {
        Page page;
        page.number = p + 1;
        page.count = pages;
        page.paperWidthMm = settings.widthMm();
        page.paperLengthMm = settings.lengthMm();
        page.landscape = settings.landscape;
        for (int i = 0; i < perPage; ++i) {
            const int record = p * perPage + i;
            if (record >= records) break;
            const double x = (i % columns) * cellWidth;
            double y = (i / columns) * rowHeight;
            const QString& m = modules[record];
            // Modules are at most 0.3 mm wide and shrink so the bars fit the cell less 4 mm: 100
            // modules in a 25 mm cell give min(0.3, 0.21) = 0.21 mm, so the bars are 21 mm wide.
            const double module = std::min(kModuleMax, (cellWidth - 4) / m.size());
            const double barWidth = module * m.size();
            page.steps << DrawStep::bars(QRectF(x + (cellWidth - barWidth) / 2, y, barWidth, kBarHeight), m);
            y += kBarHeight + 2 / 2.834;
            if (job.flags[0]) {
                page.steps << DrawStep::textStep(QRectF(x, y, cellWidth, kTextLine),
                                                 job.goods.text(record, job.fields[0]), kSong, 9, Align::Centre);
                y += kTextLine;
            }
            if (nameOrPrice) {
                QString line;
                // Name and price share one centred line when both are flagged.
                if (job.flags[1]) line += QStringLiteral("名称:") + job.goods.text(record, job.fields[1]);
                if (job.flags[2]) line += QStringLiteral("单价:") + job.goods.text(record, job.fields[2]);
                page.steps << DrawStep::textStep(QRectF(x, y, cellWidth, kTextLine), line, kSong, 9, Align::Centre);
            }
        }
        run.pages << page;
    }
    return run;
}

}  // namespace printmod
