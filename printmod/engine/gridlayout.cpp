/*
 * Turns a GridJob into pages of drawing steps for a ruled table. PlanColumns places every visible
 * column in millimetres once. LayoutGrid then emits, page by page, the title, header cells,
 * heading band, record rows, an optional total row, the rules and the footer. Column sums build up
 * in GridSums as rows are drawn: the page list restarts on each page and the grand list runs
 * across the whole run, so pages are produced in order. Special style puts every record on one
 * page sized to fit, and General pads each page to its full row count and repeats the serial
 * number at the right.
 */
#include "printmod/engine/gridlayout.h"

#include <cmath>

namespace printmod {

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");
constexpr double kRow = 10;  // a row slot, mm

double Round2(double v)
{
    return std::round(v * 100) / 100;
}

// A visible column placed on the page.
struct Placed {
    int gridIndex = 0;
    const GridColumn* column = nullptr;
    double x = 0;
    double width = 0;
    bool twoLevel = false;
    QString group;
    QString sub;
    bool groupStart = true;
    double groupWidth = 0;
    double sumLeft = 0;
    double sumRight = 0;
    bool summed = false;
};

struct Plan {
    QList<Placed> columns;
    double serial = 0;  // width of the serial column
    double tableWidth = 0;
    double right = 0;  // E
};

Plan PlanColumns(const GridJob& job, const PrintSettings& settings)
{
    Plan plan;
    plan.serial = settings.serial ? 10 : 0;
    const QList<int> sumList = ParseSumList(job.sumList);
    QList<int> visible;
    int totalPixels = 0;
    for (int i = 0; i < job.columns.size(); ++i) {
        if (!job.columns[i].visible) continue;
        visible << i;
        totalPixels += job.columns[i].width;
    }
    // The table is a whole number of centimetres wide: 850 pixels gives 850/28.34 = 29.99, rounded
    // to 30, which is 300 mm.
    plan.tableWidth = std::round(totalPixels / 28.34) * 10;
    plan.right = plan.tableWidth + plan.serial;
    double x = plan.serial;
    int runningPixels = 0;
    for (int v = 0; v < visible.size(); ++v) {
        const GridColumn& c = job.columns[visible[v]];
        Placed p;
        p.gridIndex = visible[v];
        p.column = &c;
        p.x = x;
        p.width = PixelsToMm(c.width);
        const qsizetype bar = c.caption.indexOf(QLatin1Char('|'));
        p.twoLevel = job.switches.twoLevelHeaders && bar >= 0;
        p.group = bar >= 0 ? c.caption.left(bar) : QString();
        p.sub = bar >= 0 ? c.caption.mid(bar + 1) : c.caption;
        if (p.twoLevel) {
            const Placed* prev = plan.columns.isEmpty() ? nullptr : &plan.columns.last();
            // A two-level column starts a group unless the column placed just before it is
            // two-level with the same group text.
            p.groupStart = !(prev && prev->twoLevel && prev->group == p.group);
            int groupPixels = 0;
            // Sums the widths of the run of consecutive visible columns, starting here, that share
            // this caption's group; for "金额|借", "金额|贷", "备注" the first column's groupWidth covers
            // two columns. Only a group-starting column's width is drawn.
            for (int w = v; w < visible.size(); ++w) {
                const QString& cap = job.columns[visible[w]].caption;
                const qsizetype b = cap.indexOf(QLatin1Char('|'));
                if (b < 0 || cap.left(b) != p.group) break;
                groupPixels += job.columns[visible[w]].width;
            }
            p.groupWidth = PixelsToMm(groupPixels);
        }
        // The sum edges are rounded from running pixel totals rather than by adding rounded
        // widths, so rounding errors do not accumulate across columns.
        p.sumLeft = plan.serial + PixelsToMm(runningPixels);
        runningPixels += c.width;
        p.sumRight = plan.serial + PixelsToMm(runningPixels);
        // General style takes its summed columns from the sum list, by grid index (hidden columns
        // keep their numbers); other styles use the column's own sum flag.
        if (settings.style == Style::General)
            p.summed = sumList.contains(p.gridIndex);
        else
            p.summed = c.sum;
        plan.columns << p;
        x += p.width;
    }
    if (!plan.columns.isEmpty()) {
        // The last column ends at the table's right edge; the table is a whole number of
        // centimetres wide, so group bands and the running edges of the total row are kept
        // inside it too.
        plan.columns.last().width = plan.right - plan.columns.last().x;
        for (Placed& p : plan.columns) {
            p.groupWidth = std::min(p.groupWidth, plan.right - p.x);
            p.sumRight = std::min(p.sumRight, plan.right);
            p.sumLeft = std::min(p.sumLeft, p.sumRight);
        }
        plan.columns.last().sumRight = plan.right;
    }
    return plan;
}

void Text(Page& page, double x, double y, double w, double h, const QString& text, double points, Align align,
          const QString& face = kSong)
{
    page.steps << DrawStep::textStep(QRectF(x, y, w, h), text, face, points, align);
}

void Line(Page& page, double x1, double y1, double x2, double y2, bool thick)
{
    page.steps << DrawStep::line(QPointF(x1, y1), QPointF(x2, y2), thick);
}

}  // namespace

double PixelsToMm(int pixels)
{
    // Example: 100 pixels gives Round2(3.5285) = 3.53 cm, which is 35.3 mm, so widths come in
    // steps of 0.1 mm.
    return Round2(pixels / 28.34) * 10;
}

int PageCount(int records, int rowsPerPage)
{
    if (rowsPerPage <= 0) return 1;
    // Example: 25 records at 10 rows a page gives 2 + 1 = 3 pages, and 0 records still gives 1
    // page.
    return std::max(1, records / rowsPerPage + (records % rowsPerPage ? 1 : 0));
}

GridRun LayoutGrid(const GridJob& job, const PrintSettings& settingsIn, bool preview)
{
    PrintSettings settings = settingsIn;
    const Plan plan = PlanColumns(job, settings);
    const int records = job.data.rowCount();
    const bool special = settings.style == Style::Special;
    const bool general = settings.style == Style::General;
    // Special style puts all records on a single page. The floor of 1 keeps PageCount and the page
    // slicing meaningful when there are no records.
    const int rowsPerPage = special ? std::max(1, records) : std::max(1, settings.rowsPerPage);
    const int pages = special ? 1 : PageCount(records, rowsPerPage);
    // The paper length is shared among the documents on a sheet, and list-only mode forces one
    // document per sheet.
    const int docs = job.switches.listOnly ? 1 : std::max(1, settings.docsPerSheet);
    const double band = job.switches.twoLevelHeaders ? 15 : 10;
    const double W = plan.tableWidth;
    const double E = plan.right;

    double paperLength = settings.lengthMm() / docs;
    if (special) {
        // Special paper is sized in 10 mm slots: the title's two slots plus a band of 1.5 or 1
        // give 3.5 or 3. Example: 2 header rows, two-level headers, 5 records, 1 footer row and a
        // total row at scaleY 1 give (5.5+5+1+1+1.5)·10 = 140 mm.
        const double head = job.headerRows + (job.switches.twoLevelHeaders ? 3.5 : 3);
        paperLength =
            (head + records + job.footerRows + (job.switches.totalRow ? 1 : 0) + 1.5) * kRow * settings.scaleY;
    }

    GridRun run;
    // Sized to every grid column, hidden ones included, because sums are indexed by grid index
    // rather than by placed position.
    run.sums.grand = QList<common::Money>(job.columns.size());
    for (int p = 1; p <= pages; ++p) {
        Page page;
        page.number = p;
        page.count = pages;
        page.paperWidthMm = settings.widthMm();
        page.paperLengthMm = paperLength;
        // Special pages are always portrait, whatever the settings say.
        page.landscape = settings.landscape && !special;
        run.sums.page = QList<common::Money>(job.columns.size());

        Text(page, 0, 0, W, 20, job.title, 20, Align::Centre, kHei);
        double y = 20;
        const int hc = std::clamp(job.headerColumns, 0, 4);
        for (int r = 0; r < std::clamp(job.headerRows, 0, 4); ++r) {
            // Header cells split the table width W, without the serial column, evenly and round to
            // 0.01 mm; zero columns draw nothing.
            const double wh = hc ? Round2(W / hc) : 0;
            for (int c = 0; c < hc; ++c) Text(page, c * wh, y, wh, kRow, job.headerCells[r][c], 10, Align::Left);
            y += kRow;
        }

        const double bandTop = y;
        if (settings.serial) Text(page, 0, y, 10, band, QStringLiteral("序号"), 10, Align::Centre);
        for (const Placed& c : plan.columns) {
            if (c.twoLevel) {
                // The group caption is drawn once, across the whole group, above a thin rule 7 mm
                // down; each sub-caption fills the rest of the band.
                if (c.groupStart) {
                    Text(page, c.x, y, c.groupWidth, 7, c.group, 10, Align::Centre);
                    Line(page, c.x, y + 7, c.x + c.groupWidth, y + 7, false);
                }
                Text(page, c.x, y + 7, c.width, band - 7, c.sub, 10, Align::Centre);
            } else {
                Text(page, c.x, y, c.width, band, c.sub, 10, Align::Centre);
            }
        }
        Line(page, 0, y, E, y, true);
        y += band;

        // Example: 25 records at 10 rows a page: page 3 starts at record 20 and shows min(10, 5) =
        // 5 rows.
        const int first = (p - 1) * rowsPerPage;
        const int count = std::min(rowsPerPage, records - first);
        for (int i = 0; i < count; ++i) {
            const int record = first + i;
            const double top = y + i * kRow;
            if (settings.serial) Text(page, 0, top, 10, kRow, QString::number(record + 1), 9, Align::Left);
            for (const Placed& c : plan.columns) {
                const QString value = job.data.text(record, c.column->field);
                if (c.summed) {
                    const common::Money m = common::Money::parseOrZero(value);
                    run.sums.page[c.gridIndex] += m;
                    run.sums.grand[c.gridIndex] += m;
                }
                // Text columns are left-aligned, and every other column is right-aligned as a
                // number.
                Text(page, c.x, top, c.width, kRow, value, 9, c.column->text ? Align::Left : Align::Right);
            }
            // General style repeats the serial number just outside the right edge E.
            if (general && settings.serial) Text(page, E, top, 10, kRow, QString::number(record + 1), 9, Align::Right);
            Line(page, 0, top, E, top, false);
        }
        int used = count;
        if (general) {
            // Empty ruled rows pad a General page to its full row count, so every page's table is
            // the same height.
            for (int i = count; i < rowsPerPage; ++i) Line(page, 0, y + i * kRow, E, y + i * kRow, false);
            used = rowsPerPage;
        }

        if (job.switches.totalRow && !plan.columns.isEmpty()) {
            const double top = y + used * kRow;
            const bool last = p == pages;
            QString label = last ? QStringLiteral("合  计") : QStringLiteral("小  计");
            // Print shows page sums on every page but the last, which shows the grand sums; the
            // preview always shows page sums.
            const QList<common::Money>* sums = last ? &run.sums.grand : &run.sums.page;
            if (preview) {
                label = QStringLiteral("本页合计");
                sums = &run.sums.page;
            }
            // The label sits after the serial column, in the first column's cell.
            Text(page, plan.serial, top, plan.columns.first().width, kRow, label, 9, Align::Centre);
            for (const Placed& c : plan.columns)
                if (c.summed)
                    Text(page, c.sumLeft, top, c.sumRight - c.sumLeft, kRow, (*sums)[c.gridIndex].toPlainString(), 9,
                         Align::Right);
            // The total row counts as a used row so that the closing rules fall below it.
            ++used;
        }

        const double bottom = y + used * kRow;
        if (used > 0) Line(page, 0, bottom - kRow, E, bottom - kRow, false);
        // The bottom rule and both side rules are thick and run from the top of the heading band.
        Line(page, 0, bottom, E, bottom, true);
        Line(page, 0, bandTop, 0, bottom, true);
        Line(page, E, bandTop, E, bottom, true);
        if (settings.serial) Line(page, plan.serial, bandTop, plan.serial, bottom, false);
        for (const Placed& c : plan.columns) {
            // A column at x 0 has no rule of its own, because it only happens without a serial
            // column, where the left border is already drawn.
            if (c.x <= 0) continue;
            // A column that continues a group starts its rule below the group caption, so the
            // caption stays unbroken across the group.
            const double from = (c.twoLevel && !c.groupStart) ? bandTop + 7 : bandTop;
            Line(page, c.x, from, c.x, bottom, false);
        }

        Text(page, 0, bottom, W / 2, kRow, job.bottomLeft, 10, Align::Left);
        Text(page, W / 2, bottom, W / 2, kRow,
             job.bottomRight + QStringLiteral("        第%1页/共%2页   ").arg(p).arg(pages), 10, Align::Right);
        const int fc = std::clamp(job.footerColumns, 0, 4);
        for (int r = 0; r < std::clamp(job.footerRows, 0, 4); ++r) {
            // Footer rows start one slot below the table, under the bottom-left and page-number
            // line.
            const double wf = fc ? Round2(W / fc) : 0;
            for (int c = 0; c < fc; ++c)
                Text(page, c * wf, bottom + (r + 1) * kRow, wf, kRow, job.footerCells[r][c], 10, Align::Left);
        }
        run.pages << page;
    }
    return run;
}

}  // namespace printmod
