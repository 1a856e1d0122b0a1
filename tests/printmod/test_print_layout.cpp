// Layouts that need no printer: cell codes, mode switches, paging and sums, column headers,
// receipts, vouchers, labels, Code 39 and ESC/POS.

#include <QtTest>

#include "common/gbk.h"
#include "fixtures.h"
#include "printmod/engine/gridlayout.h"
#include "printmod/engine/labels.h"
#include "printmod/engine/receipt.h"

using namespace printmod;

// Registers ModeSwitches with the meta-type system, which QTest needs in order to hold it in a
// data column.
Q_DECLARE_METATYPE(printmod::ModeSwitches)

namespace {

// The texts drawn after the first text step equal to `label`, up to the next label-like step.
QStringList TextsAfter(const Page& page, const QString& label, int count)
{
    const QStringList texts = page.texts();
    // Only the first exact match counts, and up to `count` texts follow it without stopping at
    // another label. A missing label gives an empty list, which fails any comparison with expected
    // sums.
    const qsizetype at = texts.indexOf(label);
    if (at < 0) return {};
    return texts.mid(at + 1, count);
}

// Returns the first text step whose text equals `text` exactly, or null. Callers check the result
// with QVERIFY before using it.
const DrawStep* TextStep(const Page& page, const QString& text)
{
    for (const DrawStep& s : page.steps)
        if (s.kind == DrawStep::Kind::Text && s.text == text) return &s;
    return nullptr;
}

// Layout coordinates are sums of converted pixel widths, so positions are compared within 1e-9 mm
// rather than exactly.
bool Near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// A line step keeps its start in the rect's top-left and its end in the bottom-right. The thick
// flag must match too, so a thin line never satisfies a search for a thick one.
bool HasLine(const Page& page, QPointF from, QPointF to, bool thick)
{
    for (const DrawStep& s : page.steps)
        if (s.kind == DrawStep::Kind::Line && s.thick == thick && Near(s.rect.topLeft(), from) &&
            Near(s.rect.bottomRight(), to))
            return true;
    return false;
}

}  // namespace

// Each slot with a _data partner runs once for every row that partner adds, and reads the row
// through QFETCH or QTEST.
class TestPrintLayout : public QObject {
    Q_OBJECT
private slots:
    void cellCodes_data();
    void cellCodes();
    void modeSwitches_data();
    void modeSwitches();
    void sumList_data();
    void sumList();
    void pagingEndsWithSubtotalsAndTotal();
    void previewTotalsEachPage();
    void generalStyleFillsPageAndSumsListedColumns();
    void specialStyleIsOnePage();
    void twoLevelHeadersShareGroupBand();
    void receiptLength_data();
    void receiptLength();
    void receiptSkipsEmptyTailItems();
    void receiptReportsMissingField_data();
    void receiptReportsMissingField();
    void quickChannelReceipt();
    void voucherRows();
    void labelsPaging();
    void labelsRefuseOutsideCode39();
    void code39Pattern();
    void code39Refuses_data();
    void code39Refuses();
    void escPosReceipt();
};

void TestPrintLayout::cellCodes_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("filled");

    // Codes are 1-based and the result is 0-based, so "12供应商：B" lands in row 0, column 1.
    QTest::newRow("row of four") << QStringLiteral("11单据：A#12供应商：B#13日期：C#14经办人：D#") << 0 << 1
                                 << QStringLiteral("供应商：B") << 4;
    QTest::newRow("no hash sets nothing") << QStringLiteral("11单据：A") << 0 << 0 << QString() << 0;
    QTest::newRow("later item wins") << QStringLiteral("23甲#23乙#") << 1 << 2 << QStringLiteral("乙") << 1;
    // Row 5 is dropped, while "44末" lands in the last cell, [3][3].
    QTest::newRow("row 5 ignored") << QStringLiteral("51五#44末#") << 3 << 3 << QStringLiteral("末") << 1;
    QTest::newRow("column 0 ignored") << QStringLiteral("10零#") << 0 << 0 << QString() << 0;
    QTest::newRow("letters ignored") << QStringLiteral("ab文#12二#") << 0 << 1 << QStringLiteral("二") << 1;
    // "1#" is too short to hold both digits. It is skipped without hiding the item after it.
    QTest::newRow("too short item") << QStringLiteral("1#21x#") << 1 << 0 << QStringLiteral("x") << 1;
    // An item with no text leaves its cell empty, so nothing counts as filled.
    QTest::newRow("empty text") << QStringLiteral("11#") << 0 << 0 << QString() << 0;
}

void TestPrintLayout::cellCodes()
{
    QFETCH(QString, encoded);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, filled);
    const Cells cells = ParseCells(encoded);
    QCOMPARE(cells[row][column], text);
    int count = 0;
    // Counts the non-empty cells over the whole grid, so stray items parsed into other cells would
    // change the total.
    for (const auto& r : cells)
        for (const QString& c : r) count += c.isEmpty() ? 0 : 1;
    QCOMPARE(count, filled);
}

void TestPrintLayout::modeSwitches_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<ModeSwitches>("previous");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<bool>("listOnly");
    QTest::addColumn<bool>("total");
    // The order is twoLevelHeaders, listOnly, totalRow: each flag is the reverse of what mode "0"
    // yields.
    const ModeSwitches list{false, true, false};
    QTest::newRow("0") << QStringLiteral("0") << list << true << false << true;
    QTest::newRow("1") << QStringLiteral("1") << ModeSwitches{} << false << true << false;
    QTest::newRow("3") << QStringLiteral("3") << list << true << true << true;
    QTest::newRow("unknown keeps previous") << QStringLiteral("2") << list << false << true << false;
    // A default ModeSwitches reads like mode "0": two-level headers and a total row, without
    // listOnly.
    QTest::newRow("empty keeps previous") << QString() << ModeSwitches{} << true << false << true;
}

void TestPrintLayout::modeSwitches()
{
    QFETCH(QString, mode);
    QFETCH(ModeSwitches, previous);
    const ModeSwitches s = SwitchesForMode(mode, previous);
    QTEST(s.twoLevelHeaders, "twoLevel");
    QTEST(s.listOnly, "listOnly");
    QTEST(s.totalRow, "total");
}

void TestPrintLayout::sumList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("empty") << QString() << QList<int>{};
    // Entries are zero-based column positions: the general-style test's "3" picks je, the fourth
    // column.
    QTest::newRow("commas") << QStringLiteral("1,3") << QList<int>{1, 3};
    QTest::newRow("ten is not one") << QStringLiteral("10") << QList<int>{10};
    QTest::newRow("blanks and semicolons") << QStringLiteral(" 2; 11 ") << QList<int>{2, 11};
}

void TestPrintLayout::sumList()
{
    QFETCH(QString, text);
    QTEST(ParseSumList(text), "indexes");
}

void TestPrintLayout::pagingEndsWithSubtotalsAndTotal()
{
    PrintSettings settings;
    settings.rowsPerPage = 22;
    // 22 rows per page over 45 rows gives pages of 22, 22 and 1 rows.
    const GridRun run = LayoutGrid(DocumentJob(45), settings, false);
    QCOMPARE(run.pages.size(), 3);
    // Rows 1–22: sl 22, je 253 + 22 × 0.10; rows 23–44: je 737 + 2.2; all 45: je 1035 + 4.5.
    QCOMPARE(TextsAfter(run.pages[0], QStringLiteral("小  计"), 2), (QStringList{"22", "255.2"}));
    QCOMPARE(TextsAfter(run.pages[1], QStringLiteral("小  计"), 2), (QStringList{"22", "739.2"}));
    QCOMPARE(TextsAfter(run.pages[2], QStringLiteral("合  计"), 2), (QStringList{"45", "1039.5"}));
    QVERIFY(!run.pages[2].texts().contains(QStringLiteral("小  计")));
    // Row 45 alone reaches the last page; 44.10 must stay on page two.
    QVERIFY(run.pages[2].texts().contains(QStringLiteral("45.10")));
    QVERIFY(!run.pages[2].texts().contains(QStringLiteral("44.10")));
    // The bottom-right text is padded and followed by the page number and the page count.
    QVERIFY(run.pages[1].texts().contains(QStringLiteral("制单：张三        第2页/共3页   ")));
    QCOMPARE(run.pages[0].texts().first(), QStringLiteral("采购入库单"));
    // The columns add up to 14.47 cm but the table is 14 cm wide: the last sum stays inside it.
    const QList<DrawStep>& steps = run.pages[0].steps;
    const auto sum = std::find_if(steps.begin(), steps.end(), [](const DrawStep& s) { return s.text == "255.2"; });
    QVERIFY(sum != steps.end());
    // 140 mm is the table's right edge. The sum cell is cut there although its column would run
    // past it.
    QCOMPARE(sum->rect.right(), 140.0);
    QVERIFY(run.pages[0].texts().contains(QStringLiteral("供应商：华联")));
}

void TestPrintLayout::previewTotalsEachPage()
{
    PrintSettings settings;
    // Preview mode (last argument true) labels each page's own sums 本页合计.
    const GridRun run = LayoutGrid(DocumentJob(45), settings, true);
    // With default settings, row 45 sits alone on the third page: sl is 1 and je 45.10 prints as
    // "45.1".
    QCOMPARE(TextsAfter(run.pages[2], QStringLiteral("本页合计"), 2), (QStringList{"1", "45.1"}));
}

void TestPrintLayout::generalStyleFillsPageAndSumsListedColumns()
{
    PrintSettings settings;
    settings.style = Style::General;
    settings.rowsPerPage = 10;
    GridJob job = DocumentJob(3);
    job.sumList = QStringLiteral("3");  // je only, although sl is a sum column of the grid
    const GridRun run = LayoutGrid(job, settings, false);
    // je over three rows: 1.10 + 2.10 + 3.10 = 6.3.
    QCOMPARE(TextsAfter(run.pages[0], QStringLiteral("合  计"), 1), QStringList{"6.3"});
    // The total row sits after ten row slots: band top 30 mm, band 15 mm, ten rows of 10 mm.
    const DrawStep* total = TextStep(run.pages[0], QStringLiteral("合  计"));
    QVERIFY(total);
    QCOMPARE(total->rect.top(), 30.0 + 15 + 100);

    // With serial numbers the table moves 10 mm right and each row's number is repeated right
    // of the table.
    settings.serial = true;
    const Page serial = LayoutGrid(job, settings, false).pages[0];
    QVERIFY(serial.texts().contains(QStringLiteral("序号")));
    QVERIFY(std::any_of(serial.steps.begin(), serial.steps.end(), [](const DrawStep& s) {
        // Row 3's repeated number is right-aligned from 150 mm, because the 140 mm table now spans
        // 10 to 150 mm.
        return s.text == QStringLiteral("3") && s.rect.left() == 150.0 && s.align == Align::Right;
    }));
    // The total label moves with the table, to 10 mm.
    QCOMPARE(TextStep(serial, QStringLiteral("合  计"))->rect.left(), 10.0);
    settings.serial = false;

    // With no sum list nothing is summed, so at most the bottom-left remark follows the total
    // label.
    job.sumList.clear();
    const GridRun none = LayoutGrid(job, settings, false);
    const QStringList after = TextsAfter(none.pages[0], QStringLiteral("合  计"), 1);
    QVERIFY(after.isEmpty() || after.first().startsWith(QStringLiteral("备注")));
}

void TestPrintLayout::specialStyleIsOnePage()
{
    PrintSettings settings;
    settings.style = Style::Special;
    settings.landscape = true;
    // Special style ignores landscape and puts all 45 rows on one page, whose length grows with
    // the rows.
    const GridRun run = LayoutGrid(DocumentJob(45), settings, false);
    QCOMPARE(run.pages.size(), 1);
    QVERIFY(!run.pages[0].landscape);
    // (1 header row + 3.5) + 45 rows + 0 footer rows + 1 total row + 1.5, in 10 mm rows.
    QCOMPARE(run.pages[0].paperLengthMm, (1 + 3.5 + 45 + 0 + 1 + 1.5) * 10);
    QVERIFY(run.pages[0].texts().contains(QStringLiteral("合  计")));
}

void TestPrintLayout::twoLevelHeadersShareGroupBand()
{
    GridJob job = DocumentJob(2);
    // A '|' splits a caption into a group text above and the column's own caption below.
    // Neighbouring columns with the same group share one cell.
    job.columns[2].caption = QStringLiteral("本期|数量");
    job.columns[3].caption = QStringLiteral("本期|金额");
    const Page page = LayoutGrid(job, PrintSettings{}, false).pages[0];
    // The shared group text is drawn once, not once per column.
    QCOMPARE(page.texts().count(QStringLiteral("本期")), 1);
    const DrawStep* group = TextStep(page, QStringLiteral("本期"));
    QVERIFY(group);
    // The group starts after bh and mch: 90 + 160 pixels converted to mm.
    const double x = PixelsToMm(90) + PixelsToMm(160);
    QCOMPARE(group->rect.left(), x);
    // The group spans both columns, cut at the table's right edge (14 cm, narrower than the
    // columns' 14.47 cm).
    QCOMPARE(group->rect.width(), 140.0 - x);
    QCOMPARE(group->rect.height(), 7.0);
    const double bandTop = 30;
    // The band's upper 7 mm holds the group, and a thin line closes it from x to the table edge.
    QVERIFY(HasLine(page, {x, bandTop + 7}, {140.0, bandTop + 7}, false));
    // The line between the two grouped columns starts under the group band.
    const double between = x + PixelsToMm(70);
    // Three 10 mm rows below the 15 mm band put the bottom of the grid at 30 + 15 + 30 = 75 mm.
    QVERIFY(HasLine(page, {between, bandTop + 7}, {between, bandTop + 15 + 3 * 10}, false));
    // Unlike the group's left edge, checked next, this inner line never reaches the band top.
    QVERIFY(!HasLine(page, {between, bandTop}, {between, bandTop + 15 + 3 * 10}, false));
    QVERIFY(HasLine(page, {x, bandTop}, {x, bandTop + 15 + 3 * 10}, false));
}

void TestPrintLayout::receiptLength_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("firstTop");
    // 2 titles + captions + 2 lines + 1 tail item + text line (8 mm each) + 5 gap + 1 footer
    // + last line (8 mm each) + 4 mm; 20 mm more with a shop name.
    QTest::newRow("with shop") << QStringLiteral("沃莫美容店") << 20.0 + 7 * 8 + 5 + 2 * 8 + 4 << 0.0;
    // 81 mm without a shop name, 101 mm with one.
    QTest::newRow("without shop") << QString() << 7.0 * 8 + 5 + 2 * 8 + 4 << 0.0;
}

void TestPrintLayout::receiptLength()
{
    QFETCH(QString, shop);
    QFETCH(double, length);
    PrintSettings settings;
    // On a 7 cm roll the page width must come out as 70 mm.
    settings.widthCm = 7;
    const ReceiptContent content = BuildReceipt(SmallReceipt(shop));
    QVERIFY2(content.ok(), qPrintable(content.error));
    const Page page = LayoutReceipt(content, settings);
    QCOMPARE(page.paperLengthMm, length);
    QCOMPARE(page.paperWidthMm, 70.0);
    QCOMPARE(page.steps.first().rect.top(), 0.0);
    const DrawStep* title = TextStep(page, QStringLiteral("欢迎光临"));
    QVERIFY(title);
    // The shop name takes the first 20 mm and pushes the titles down.
    QCOMPARE(title->rect.top(), shop.isEmpty() ? 0.0 : 20.0);
    // Both rows end on the same closing line, which the job itself does not contain.
    QCOMPARE(page.texts().last(), QStringLiteral("※※※※※※沃莫软件※※※※※※"));
}

void TestPrintLayout::receiptSkipsEmptyTailItems()
{
    const ReceiptContent content = BuildReceipt(SmallReceipt(QString()));
    const Page page = LayoutReceipt(content, PrintSettings{});
    const QStringList texts = page.texts();
    // Tail items print as caption:value. chzh "0" and the empty yhq are skipped, so only cash
    // remains.
    QVERIFY(texts.contains(QStringLiteral("现金:110")));
    for (const QString& t : texts) {
        QVERIFY2(!t.startsWith(QStringLiteral("储值")), qPrintable(t));
        QVERIFY2(!t.startsWith(QStringLiteral("优惠券")), qPrintable(t));
    }
    QVERIFY(texts.contains(QStringLiteral("剩余次数：3")));

    ReceiptJob reprint = SmallReceipt(QString());
    // This text is printed after the reprint label, while "剩余次数：3" above printed unchanged.
    reprint.text = QStringLiteral("王五");
    QVERIFY(
        LayoutReceipt(BuildReceipt(reprint), PrintSettings{}).texts().contains(QStringLiteral("票据重打人员：王五")));
}

void TestPrintLayout::receiptReportsMissingField_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("field");
    // Each row breaks one link: a column field absent from the lines, a tail field absent from the
    // sale header, or a columns table with no wd field.
    QTest::newRow("column field missing from lines") << 0 << QStringLiteral("dj");
    QTest::newRow("tail field missing from header") << 1 << QStringLiteral("qd");
    QTest::newRow("columns without wd") << 2 << QStringLiteral("wd");
}

void TestPrintLayout::receiptReportsMissingField()
{
    QFETCH(int, which);
    QFETCH(QString, field);
    ReceiptJob job = SmallReceipt(QString());
    if (which == 0)
        job.columns = Table({"zd", "mch", "wd"}, {{"dj", "单价", "40"}});
    else if (which == 1)
        job.tail = Table({"zd", "mch"}, {{"qd", "签单"}});
    else
        job.columns = Table({"zd", "mch"}, {{"mch", "名称"}});
    const ReceiptContent content = BuildReceipt(job);
    QVERIFY(!content.ok());
    // The error text must name the broken field.
    QVERIFY2(content.error.contains(field), qPrintable(content.error));
}

void TestPrintLayout::quickChannelReceipt()
{
    ReceiptJob job = SmallReceipt(QString());
    // The quick-channel receipt drops the quantity column and prints the text after the reprint
    // label.
    job.quickChannel = true;
    job.text = QStringLiteral("剩余次数：3");
    const Page page = LayoutReceipt(BuildReceipt(job), PrintSettings{});
    const QStringList texts = page.texts();
    QVERIFY(texts.contains(QStringLiteral("名称")));
    QVERIFY(texts.contains(QStringLiteral("金额")));
    QVERIFY(!texts.contains(QStringLiteral("数量")));
    // "2", the quantity of the second line, must be gone along with its column.
    QVERIFY(!texts.contains(QStringLiteral("2")));
    QVERIFY(texts.contains(QStringLiteral("票据重打人员：剩余次数：3")));
    // The length follows what prints, as for the checkout receipt.
    QCOMPARE(page.paperLengthMm, 7.0 * 8 + 5 + 2 * 8 + 4);
}

void TestPrintLayout::voucherRows()
{
    QStringList values, labels;
    const QStringList six = {"前班交接：", "现金收入：", "银联刷卡：", "储 值 卡：", "优 惠 券：", "计 次 卡："};
    // Thirteen slots: labels for the first six, none for slots 6 to 11, and the title in slot 12.
    // Values run 0, 10, …, 120.
    for (int i = 0; i < 13; ++i) {
        labels << (i < 6 ? six[i] : QString());
        values << QString::number(i * 10);
    }
    labels[12] = QStringLiteral("交班票据");
    const Page page = LayoutVoucher(values, labels, QStringLiteral("2024-05-01 18:30"), PrintSettings{});
    const QStringList texts = page.texts();
    // Title, six labelled lines and the date. Slots without a label print nothing even though they
    // have values.
    QCOMPARE(texts.size(), 1 + 6 + 1);
    QCOMPARE(texts.first(), QStringLiteral("交班票据"));
    // texts[2] is the second labelled line: label 1 joined with value 10.
    QCOMPARE(texts[2], QStringLiteral("现金收入：10"));
    QCOMPARE(texts.last(), QStringLiteral("日期：2024-05-01 18:30"));
    // The last step sits at 20 + 6 × 10 = 80 mm.
    QCOMPARE(page.steps.last().rect.top(), 20.0 + 6 * 10);
}

void TestPrintLayout::labelsPaging()
{
    LabelJob job;
    QList<QStringList> rows;
    // Barcodes are 69 followed by the row number padded to five digits, so row 10 gives 6900010.
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{QStringLiteral("69%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                            "9.50"};
    job.goods = Table({"tm", "mch", "dj"}, rows);
    job.fields = {QStringLiteral("tm"), QStringLiteral("mch"), QStringLiteral("dj")};
    job.flags = {true, true, true};
    PrintSettings settings;
    // Three rows of two labels make six labels a sheet, so ten goods need two sheets holding 6 and
    // 4.
    settings.rowsPerPage = 3;
    settings.docsPerSheet = 2;
    const LabelRun run = LayoutLabels(job, settings);
    QVERIFY2(run.ok(), qPrintable(run.error));
    QCOMPARE(run.pages.size(), 2);
    const auto bars = [](const Page& p) {
        return std::count_if(p.steps.begin(), p.steps.end(),
                             [](const DrawStep& s) { return s.kind == DrawStep::Kind::Bars; });
    };
    // One Bars step per label, so the bar counts equal the label counts.
    QCOMPARE(bars(run.pages[0]), 6);
    QCOMPARE(bars(run.pages[1]), 4);
    // Page two starts at the seventh goods row. Its name and price are joined with their captions
    // in one text.
    QVERIFY(run.pages[1].texts().contains(QStringLiteral("名称:商品7单价:9.50")));
    QVERIFY(run.pages[1].texts().contains(QStringLiteral("6900010")));
    // Two labels a row on A4: each 105 mm wide, the second starting at 105 mm.
    QVERIFY(std::any_of(run.pages[0].steps.begin(), run.pages[0].steps.end(), [](const DrawStep& s) {
        // The 210 mm A4 width is split in two.
        return s.kind == DrawStep::Kind::Text && s.rect.left() == 105.0 && s.rect.width() == 105.0;
    }));
}

void TestPrintLayout::labelsRefuseOutsideCode39()
{
    LabelJob job;
    // "12a" holds a lower-case letter, which Code 39 cannot encode.
    job.goods = Table({"tm", "mch", "dj"}, {{"123", "甲", "1"}, {"12a", "乙", "2"}});
    job.fields = {QStringLiteral("tm"), QStringLiteral("mch"), QStringLiteral("dj")};
    job.flags = {true, false, false};
    const LabelRun run = LayoutLabels(job, PrintSettings{});
    QVERIFY(!run.ok());
    // A bad barcode is not a missing field, and the run fails without producing any page.
    QVERIFY(!run.missingField);
    QVERIFY(run.error.contains(QStringLiteral("12a")));
    QVERIFY(run.pages.isEmpty());

    // Pointing the barcode field at a name the table lacks sets missingField instead.
    job.fields[0] = QStringLiteral("barcode");
    QVERIFY(LayoutLabels(job, PrintSettings{}).missingField);
}

void TestPrintLayout::code39Pattern()
{
    const QString star = QStringLiteral("100010111011101");
    const QString a = QStringLiteral("111010100010111");
    // Start/stop character, the letter, then start/stop again, each 15 modules, joined by single
    // "0" gaps.
    QCOMPARE(Code39Modules(QStringLiteral("A")).value_or(QString()), star + "0" + a + "0" + star);
    // Every character is nine elements, three of them wide: 15 modules, plus the gaps.
    const auto digits = Code39Modules(QStringLiteral("0123456789-. $/+%XYZ"));
    QVERIFY(digits);
    // 20 characters plus two stars make 22 symbols of 15 modules and 21 one-module gaps: 351.
    QCOMPARE(digits->size(), qsizetype(22 * 15 + 21));
}

void TestPrintLayout::code39Refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << QStringLiteral("abc");
    // '*' is Code 39's start/stop character and may not appear inside the data.
    QTest::newRow("star inside") << QStringLiteral("A*B");
    QTest::newRow("chinese") << QStringLiteral("条码");
    QTest::newRow("underscore") << QStringLiteral("A_B");
}

void TestPrintLayout::code39Refuses()
{
    QFETCH(QString, text);
    QVERIFY(!Code39Modules(text));
}

void TestPrintLayout::escPosReceipt()
{
    ReceiptJob job = SmallReceipt(QStringLiteral("沃莫店"));
    job.columns = Table({"zd", "mch", "wd"}, {{"mch", "名称", "100"}, {"je", "金额", "60"}});
    const QByteArray bytes = EscPosReceipt(BuildReceipt(job), 32);
    // The shop name is GBK-encoded and sits between a fixed byte prefix and a newline.
    const QByteArray shop = QByteArray("\x1b\x61\x01\x1d\x21\x11", 6) + common::ToGbk(QStringLiteral("沃莫店")) + "\n";
    QVERIFY(bytes.startsWith(QByteArray("\x1b\x40\x1c\x26", 4) + shop));
    // Cells: 100 and 60 of 160 → 20 and 12 bytes of a 32-byte line.
    const QByteArray captions =
        common::ToGbk(QStringLiteral("名称")) + QByteArray(16, ' ') + common::ToGbk(QStringLiteral("金额")) + "\n";
    // "按摩" is 4 GBK bytes, padded with 16 spaces to its 20-byte cell. The last cell's "80.00" is
    // not padded.
    const QByteArray line = common::ToGbk(QStringLiteral("按摩")) + QByteArray(16, ' ') + "80.00\n";
    const QByteArray rule = QByteArray(32, '-') + "\n";
    QVERIFY(bytes.contains(rule + captions));
    // The tail follows the last sale line and a rule of 32 dashes.
    QVERIFY(bytes.contains(line + rule + common::ToGbk(QStringLiteral("现金:110")) + "\n"));
    // Zero and empty tail items are left out here, as on the drawn receipt.
    QVERIFY(!bytes.contains(common::ToGbk(QStringLiteral("储值"))));
    QVERIFY(bytes.endsWith(QByteArray("\x1b\x64\x04\x1d\x56\x42\x00", 7)));
    // Each of these characters takes two GBK bytes. Three would need 6, more than 5, so two fit
    // and one space fills the last byte.
    QCOMPARE(FitGbk(QStringLiteral("中文字"), 5), common::ToGbk(QStringLiteral("中文")) + " ");
    // These are the same bytes the drawer call through printmod_pos writes in the module tests.
    QCOMPARE(DrawerPulse(), QByteArray("\x1b\x70\x00\x3c\xe1", 5));
}

QTEST_GUILESS_MAIN(TestPrintLayout)
#include "test_print_layout.moc"
