// The real plug-ins loaded from dll/ through the client's host helper: printing to PDF, the
// receipt device, the failure path and the preview window.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibrary>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "client/core/printmodule.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/gbk.h"
#include "common/localsettings.h"
#include "fixtures.h"
#include "printmod/engine/gridlayout.h"
#include "printmod/engine/previewform.h"

namespace {

// The single dialog text the host shows when a module call fails.
const QString kModuleMessage = QStringLiteral("运行该模块缺少必要的文件，请重新安装");

// Extracts text with pdftotext in layout mode to stdout ("-"). A positive page limits extraction
// to that page, and a timeout or a non-zero exit gives an empty string.
QString PdfText(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    // The CJK fonts share glyphs between some ideographs and radicals, so the extracted text may
    // hold a radical ("⼊" for "入", "⻚" for "页"): compatibility forms fold the first kind, the
    // radicals supplement has no such forms and is folded here.
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QStringLiteral("页"));
    return text;
}

// Whether extracted PDF text shows `expected`, both compared in compatibility form.
bool Shows(const QString& pdfText, const QString& expected)
{
    return pdfText.contains(expected.normalized(QString::NormalizationForm_KC));
}

// Reads the page count from pdfinfo's "Pages:" line, or returns -1 when there is none.
int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void SetTarnwell(const QString& name, const QString& value, const QString& group = QString())
{
    // Settings live under the directory that initTestCase redirects and init wipes, so a value set
    // here lasts for one test only.
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    if (!group.isEmpty()) key->beginGroup(group);
    key->setValue(name, value);
}

// Keeps a copy of an output for a person to look at, when asked to.
void Keep(const QString& file)
{
    const QString dir = qEnvironmentVariable("VMHYGL_PRINT_OUTPUT_DIR");
    if (dir.isEmpty()) return;
    const QString target = QDir(dir).filePath(QFileInfo(file).fileName());
    // QFile::copy does not overwrite, so an older copy is removed first.
    QFile::remove(target);
    QFile::copy(file, target);
}

bool Loaded(const QString& module)
{
    // A new QLibrary on the module path, never loaded here. Tests read isLoaded() after a call to
    // see whether the module is still held.
    QLibrary probe(QDir(client::PrintModuleDir()).filePath(module + ".so"));
    return probe.isLoaded();
}

// The grid call of a stock document over `table`; columns as the document grid shows them.
struct GridCall {
    // call holds pointers into table and columns, so the object must stay in place while a call
    // runs.
    client::PrintTable table;
    std::vector<VmPrintColumn> columns;
    VmGridCall call{};

    explicit GridCall(int rows)
    {
        const printmod::GridJob job = DocumentJob(rows);
        QList<QStringList> data;
        for (int r = 0; r < job.data.rowCount(); ++r) {
            QStringList row;
            for (const QString& f : job.data.fields()) row << job.data.text(r, f);
            data << row;
        }
        table = client::PrintTable(job.data.fields(), data);
        // The fifth column is hidden (first member 0) with caption 隐藏, which the PDF must not
        // show.
        columns = {{1, 90, "物品编号", "bh", 0, 1},
                   {1, 160, "物品名称", "mch", 0, 1},
                   {1, 70, "数量", "sl", 1, 0},
                   {1, 90, "金额", "je", 1, 0},
                   {0, 80, "隐藏", "bh", 0, 1}};
        // The rows copied above reach the module only through this table.
        call.data = table.table();
        call.columnCount = int(columns.size());
        call.columns = columns.data();
        call.title = "采购入库单";
        call.bottomRight = "制单：张三";
        call.bottomLeft = "备注：无";
        call.sumList = "";
        call.settingsKey = "TForm_cgsh";
        call.mode = "0";
        call.headerCells = "11单据：CG0001#12供应商：华联#13日期：2024-05-01#14经办人：李四#";
        call.footerCells = "";
        call.headerColumns = 4;
        call.headerRows = 1;
    }
};

// Holds copies of a receipt job's tables and its UTF-8 text, so the pointers stored in call stay
// valid as long as the object does.
struct ReceiptCall {
    client::PrintTable titles, columns, lines, tail, header, footer;
    VmReceiptCall call{};
    QByteArray text;

    explicit ReceiptCall(const printmod::ReceiptJob& job)
    {
        // Flattens a printmod table into a PrintTable, row by row, in the table's field order.
        const auto copy = [](const printmod::Table& t) {
            QList<QStringList> rows;
            for (int r = 0; r < t.rowCount(); ++r) {
                QStringList row;
                for (const QString& f : t.fields()) row << t.text(r, f);
                rows << row;
            }
            return client::PrintTable(t.fields(), rows);
        };
        titles = copy(job.titles);
        columns = copy(job.columns);
        lines = copy(job.lines);
        tail = copy(job.tail);
        header = copy(job.saleHeader);
        footer = copy(job.footer);
        // Kept in a member because call.text points into this buffer.
        text = job.text.toUtf8();
        call.titles = titles.table();
        call.columns = columns.table();
        call.lines = lines.table();
        call.tail = tail.table();
        call.saleHeader = header.table();
        call.footer = footer.table();
        call.text = text.constData();
    }
};

}  // namespace

class TestPrintModules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void gridPrintsToPdf();
    void emptyGridIsRefused();
    void receiptPrintsToPdf();
    void receiptGoesToDevice();
    void missingFieldFailsAndUnloads();
    void unknownCallIsRefused();
    void missingEntryDoesNothing();
    void voucherPrintsToPdf();
    void labelsPrintToPdf();
    void labelOutsideCode39IsRefused();
    void hostDescribesGrid();
    void previewPagesAndZoom();
    void secondPreviewReturnsAtOnce();

private:
    // Holds the redirected settings and every output file, and is removed along with the test
    // object.
    QTemporaryDir m_dir;
    // Records dialog requests, which tests read back through texts(), lastText() and requests()
    // instead of seeing a window.
    std::unique_ptr<common::DialogRecorder> m_dialogs;
};

void TestPrintModules::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the settings at the temporary directory before any test reads them.
    qputenv("VMHYGL_SETTINGS_DIR", m_dir.filePath("settings").toLocal8Bit());
    const QString binary = qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR");
    QVERIFY2(!binary.isEmpty(), "run through ctest");
    // Modules are looked up under the build's dll directory.
    client::SetPrintModuleDir(QDir(binary).filePath("dll"));
    m_dialogs = std::make_unique<common::DialogRecorder>();
}

void TestPrintModules::init()
{
    m_dialogs->clear();
    // Settings written by one test would otherwise steer the next.
    QDir(m_dir.filePath("settings")).removeRecursively();
}

void TestPrintModules::gridPrintsToPdf()
{
    const QString pdf = m_dir.filePath("grid.pdf");
    // With a file path as the printer, the module writes a PDF at that path.
    SetTarnwell("dyprinter", pdf);
    GridCall grid(45);
    QCOMPARE(client::CallPrintModule("printmod", "Showdy", &grid.call), client::PrintCallResult::Done);
    Keep(pdf);
    QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join('\n')));
    // Same paging as the layout test: 45 rows over three pages.
    QCOMPARE(PdfPages(pdf), 3);
    const QString first = PdfText(pdf, 1);
    QVERIFY2(Shows(first, QStringLiteral("采购入库单")), qPrintable(first));
    QVERIFY(Shows(first, QStringLiteral("供应商：华联")));
    QVERIFY(Shows(first, QStringLiteral("255.2")));
    QVERIFY2(Shows(first, QStringLiteral("第1页/共3页")), qPrintable(first));
    // The hidden fifth column is left out of the print.
    QVERIFY(!Shows(first, QStringLiteral("隐藏")));
    const QString last = PdfText(pdf, 3);
    QVERIFY(Shows(last, QStringLiteral("1039.5")));
    QVERIFY(Shows(last, QStringLiteral("45.10")));
    // A successful call leaves the module loaded.
    QVERIFY(Loaded("printmod"));
}

void TestPrintModules::emptyGridIsRefused()
{
    const QString pdf = m_dir.filePath("empty.pdf");
    SetTarnwell("dyprinter", pdf);
    GridCall grid(0);
    // An empty grid is still Done for the host; the refusal shows as a dialog and no file.
    QCOMPARE(client::CallPrintModule("printmod", "Showdy", &grid.call), client::PrintCallResult::Done);
    QCOMPARE(m_dialogs->lastText(), QStringLiteral("数据库空，没有数据可打印！"));
    QVERIFY(!QFile::exists(pdf));
}

void TestPrintModules::receiptPrintsToPdf()
{
    const QString pdf = m_dir.filePath("receipt.pdf");
    SetTarnwell("dyprinter", pdf);
    // 7 cm custom paper, as in the layout receipt test.
    SetTarnwell("dywidth", "7.00");
    SetTarnwell("dypagexh", QStringLiteral("自定义纸张"));
    // The shop name comes from local settings, not from the job, which has none.
    common::WriteLocal("fdmch", QStringLiteral("沃莫美容店"));
    ReceiptCall receipt(SmallReceipt(QString()));
    QCOMPARE(client::CallPrintModule("printmod_pos", "Showdy_pos", &receipt.call), client::PrintCallResult::Done);
    Keep(pdf);
    QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join('\n')));
    QCOMPARE(PdfPages(pdf), 1);
    const QString text = PdfText(pdf);
    for (const QString& expected :
         {QStringLiteral("沃莫美容店"), QStringLiteral("欢迎光临"), QStringLiteral("按摩"), QStringLiteral("现金:110"),
          QStringLiteral("剩余次数：3"), QStringLiteral("谢谢惠顾"), QStringLiteral("沃莫软件")})
        QVERIFY2(Shows(text, expected), qPrintable(expected + "\n" + text));
    // Its value is "0", so the item is skipped.
    QVERIFY(!Shows(text, QStringLiteral("储值")));
}

void TestPrintModules::receiptGoesToDevice()
{
    const QString device = m_dir.filePath("lp0");
    // An empty regular file stands in for the receipt device.
    QFile(device).open(QIODevice::WriteOnly);
    SetTarnwell("dyposdev", device);
    ReceiptCall receipt(SmallReceipt(QString()));
    // This module writes raw printer bytes to the dyposdev path instead of drawing a page.
    QCOMPARE(client::CallPrintModule("printmod_pos_td", "Showdy_pos_td", &receipt.call), client::PrintCallResult::Done);
    QFile out(device);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QVERIFY(bytes.startsWith("\x1b\x40"));
    // The text appears after the reprint label, encoded in GBK.
    QVERIFY(bytes.contains(common::ToGbk(QStringLiteral("票据重打人员：剩余次数：3"))));
    out.close();

    VmPrintHeader drawer{};
    QCOMPARE(client::CallPrintModule("printmod_pos", "Kaiqx_pos", &drawer), client::PrintCallResult::Done);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The drawer call replaces the file's content with exactly the DrawerPulse bytes.
    QCOMPARE(out.readAll(), QByteArray("\x1b\x70\x00\x3c\xe1", 5));
}

void TestPrintModules::missingFieldFailsAndUnloads()
{
    SetTarnwell("dyprinter", m_dir.filePath("never.pdf"));
    printmod::ReceiptJob job = SmallReceipt(QString());
    job.columns = printmod::Table({"zd", "mch", "wd"}, {{"dj", "单价", "40"}});
    ReceiptCall receipt(job);
    VmPrintHeader probe{};
    // With no device set, the drawer call fails. This call also loads printmod_pos, so the later
    // unload check is not trivially true.
    QCOMPARE(client::CallPrintModule("printmod_pos", "Kaiqx_pos", &probe), client::PrintCallResult::Failed);
    m_dialogs->clear();
    QCOMPARE(client::CallPrintModule("printmod_pos", "Showdy_pos", &receipt.call), client::PrintCallResult::Failed);
    // Exactly one dialog, the generic module message, since the list was cleared above.
    QCOMPARE(m_dialogs->texts(), QStringList{kModuleMessage});
    // The module writes its error text into the call header's error buffer, and that text names
    // the missing field.
    QVERIFY(QString::fromUtf8(receipt.call.header.error).contains(QStringLiteral("dj")));
    // A failed call leaves the module unloaded.
    QVERIFY(!Loaded("printmod_pos"));
    QVERIFY(!QFile::exists(m_dir.filePath("never.pdf")));
}

void TestPrintModules::unknownCallIsRefused()
{
    QLibrary library(QDir(client::PrintModuleDir()).filePath("printmod.so"));
    QVERIFY(library.load());
    // Calls the entry point directly, bypassing the host.
    const auto showdy = reinterpret_cast<VmPrintEntry>(library.resolve("Showdy"));
    QVERIFY(showdy);
    GridCall grid(3);
    grid.call.header.size = sizeof(VmGridCall);
    // A full-size call with an unknown version is refused.
    grid.call.header.version = 99;
    QCOMPARE(showdy(&grid.call), int(VMPRINT_BAD_CALL));
    grid.call.header.version = VMPRINT_API_VERSION;
    // The right version with only a header's size is refused too.
    grid.call.header.size = sizeof(VmPrintHeader);
    QCOMPARE(showdy(&grid.call), int(VMPRINT_BAD_CALL));
    QCOMPARE(showdy(nullptr), int(VMPRINT_BAD_CALL));
}

void TestPrintModules::missingEntryDoesNothing()
{
    VmPrintHeader header{};
    // An absent entry point or an absent module is reported as Missing, with no dialog.
    QCOMPARE(client::CallPrintModule("printmod", "Showdy_nothing", &header), client::PrintCallResult::Missing);
    QCOMPARE(client::CallPrintModule("printmod_none", "Showdy", &header), client::PrintCallResult::Missing);
    QVERIFY(m_dialogs->texts().isEmpty());
}

void TestPrintModules::voucherPrintsToPdf()
{
    const QString pdf = m_dir.filePath("voucher.pdf");
    SetTarnwell("dyprinter", pdf);
    VmVoucherCall voucher{};
    const char* labels[] = {"前班交接：", "现金收入：", "银联刷卡：", "储 值 卡：", "优 惠 券：", "计 次 卡："};
    const char* values[] = {"100.00", "520.50", "80.00", "300.00", "0", "2"};
    for (int i = 0; i < 6; ++i) {
        voucher.labels[i] = labels[i];
        voucher.values[i] = values[i];
    }
    // Slots 6 to 11 stay null and slot 12 holds the title, as in voucherRows.
    voucher.labels[12] = "交班票据";
    QCOMPARE(client::CallPrintModule("printmod_jbgl", "Showdy_jbgl", &voucher), client::PrintCallResult::Done);
    Keep(pdf);
    const QString text = PdfText(pdf);
    QVERIFY2(Shows(text, QStringLiteral("交班票据")), qPrintable(text));
    QVERIFY(Shows(text, QStringLiteral("现金收入：520.50")));
    QVERIFY(Shows(text, QStringLiteral("日期：")));
}

void TestPrintModules::labelsPrintToPdf()
{
    const QString pdf = m_dir.filePath("labels.pdf");
    SetTarnwell("dyprinter", pdf);
    SetTarnwell("dyjl", "3", "TForm_xtsz");
    // Read under the settingsKey group; together with dyjl, they give six labels a sheet, as in
    // labelsPaging.
    SetTarnwell("dydj", "2", "TForm_xtsz");
    QList<QStringList> rows;
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{QStringLiteral("69%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                            "9.50"};
    client::PrintTable goods({"tm", "mch", "dj"}, rows);
    VmLabelCall call{};
    call.goods = goods.table();
    call.settingsKey = "TForm_xtsz";
    call.flags[0] = call.flags[1] = call.flags[2] = 1;
    call.fields[0] = "tm";
    call.fields[1] = "mch";
    call.fields[2] = "dj";
    QCOMPARE(client::CallPrintModule("printmod_tm", "Showdy_photo", &call), client::PrintCallResult::Done);
    Keep(pdf);
    QVERIFY2(m_dialogs->texts().isEmpty(), qPrintable(m_dialogs->texts().join('\n')));
    QCOMPARE(PdfPages(pdf), 2);
    const QString second = PdfText(pdf, 2);
    QVERIFY2(Shows(second, QStringLiteral("6900010")), qPrintable(second));
    // Row 6 ends the first sheet, so its barcode is absent from page two.
    QVERIFY(!Shows(second, QStringLiteral("6900006")));
}

void TestPrintModules::labelOutsideCode39IsRefused()
{
    const QString pdf = m_dir.filePath("badlabel.pdf");
    SetTarnwell("dyprinter", pdf);
    // '#' is outside Code 39.
    client::PrintTable goods({"tm", "mch", "dj"}, {{"6901", "甲", "1"}, {"69#01", "乙", "2"}});
    VmLabelCall call{};
    call.goods = goods.table();
    call.settingsKey = "TForm_xtsz";
    call.fields[0] = "tm";
    call.fields[1] = "mch";
    call.fields[2] = "dj";
    // The refusal is still Done for the host: one dialog naming the code, and no file.
    QCOMPARE(client::CallPrintModule("printmod_tm", "Showdy_photo", &call), client::PrintCallResult::Done);
    QCOMPARE(m_dialogs->texts().size(), 1);
    QVERIFY(m_dialogs->lastText().contains(QStringLiteral("69#01")));
    QVERIFY(!QFile::exists(pdf));
}

void TestPrintModules::hostDescribesGrid()
{
    common::DataSet data;
    data.setFields(
        {{"bh", common::FieldType::Text}, {"sl", common::FieldType::Decimal, 18, 2}, {"rq", common::FieldType::Date}});
    QVERIFY(data.append());
    QVERIFY(data.setValue(u"bh", "0001"));
    QVERIFY(data.setValue(u"sl", "2.5"));
    QVERIFY(data.setValue(u"rq", "2024-05-01"));
    QVERIFY(data.post());
    common::DataSetModel model(&data);
    model.setCaption("sl", QStringLiteral("数量"));
    QTableView view;
    view.setModel(&model);
    // The print column must carry over this 77-pixel width for sl.
    view.setColumnWidth(1, 77);
    view.setColumnHidden(2, true);
    view.horizontalHeader()->moveSection(2, 0);  // shown as rq, bh, sl

    // Columns follow the view's visual order, and the list names the sum fields.
    const client::PrintColumns columns(view, data, {QStringLiteral("sl")});
    QCOMPARE(columns.count(), 3);
    const VmPrintColumn& sl = columns.columns()[2];
    QCOMPARE(QString::fromUtf8(sl.caption), QStringLiteral("数量"));
    QCOMPARE(QString::fromUtf8(sl.field), QStringLiteral("sl"));
    QCOMPARE(sl.width, 77);
    QCOMPARE(sl.sum, 1);
    // text is 1 for the text field bh and 0 for the decimal sl.
    QCOMPARE(sl.text, 0);
    QCOMPARE(QString::fromUtf8(columns.columns()[0].field), QStringLiteral("rq"));
    // The hidden rq is kept but marked invisible.
    QCOMPARE(columns.columns()[0].visible, 0);
    QCOMPARE(columns.columns()[1].text, 1);

    const client::PrintTable table = client::PrintTable::fromDataSet(data);
    const printmod::Table copy = printmod::Table::fromApi(table.table());
    // The table keeps the data set's field order, not the view's.
    QCOMPARE(copy.fields(), (QStringList{"bh", "sl", "rq"}));
    // The decimal field with two decimals formats 2.5 as "2.50".
    QCOMPARE(copy.text(0, "sl"), QStringLiteral("2.50"));
    // Field names match regardless of case.
    QCOMPARE(copy.text(0, "RQ"), QStringLiteral("2024-05-01"));
}

void TestPrintModules::previewPagesAndZoom()
{
    const printmod::GridJob job = DocumentJob(45);
    printmod::PreviewSource source;
    source.settings = [] { return printmod::LoadSettings(QStringLiteral("TForm_cgsh")); };
    // Preview layout (true), so each page carries its own sums.
    source.layout = [job](const printmod::PrintSettings& s) { return printmod::LayoutGrid(job, s, true).pages; };
    printmod::Tyechxdyylform preview(source);
    QCOMPARE(preview.windowTitle(), QStringLiteral("打印预览"));
    QCOMPARE(preview.pageCount(), 3);
    auto* pageNo = preview.findChild<QLabel*>("pagenolabel");
    auto* pageCount = preview.findChild<QLabel*>("pagecountlabel");
    QVERIFY(pageNo && pageCount);
    QCOMPARE(pageCount->text(), QStringLiteral("3"));
    const QSize full = preview.sheet().size();
    // A4 at 28.34 pixels a centimetre, rounded up: 595.14 → 596 and 841.70 → 842.
    QCOMPARE(full, QSize(qCeil(21 * 28.34), qCeil(29.7 * 28.34)));
    const auto click = [&](const char* name) { preview.findChild<QToolButton*>(name)->click(); };
    click("nextSpeedButton");
    QCOMPARE(pageNo->text(), QStringLiteral("2"));
    click("lastSpeedButton");
    // Next on the last page stays on page 3.
    click("nextSpeedButton");
    QCOMPARE(preview.page(), 3);
    click("firstSpeedButton");
    // Prior on the first page stays on page 1.
    click("priorSpeedButton");
    QCOMPARE(preview.page(), 1);
    // Page 1 of the preview shows that page's own sums under "本页合计".
    QVERIFY(preview.pages()[0].texts().contains(QStringLiteral("本页合计")));
    const QString keep = qEnvironmentVariable("VMHYGL_PRINT_OUTPUT_DIR");
    if (!keep.isEmpty()) preview.sheet().save(QDir(keep).filePath("preview.png"));

    auto* zoom = preview.findChild<QComboBox*>("blComboBox");
    zoom->setCurrentText(QStringLiteral("50"));
    // At 50 percent, ceil(297.57) = 298 pixels.
    QCOMPARE(preview.sheet().width(), qCeil(21 * 28.34 * 0.5));
    zoom->setCurrentText(QStringLiteral("五十"));
    // A zoom that is not a number raises an error dialog.
    QCOMPARE(m_dialogs->lastText(), QStringLiteral("显示数字比例不对"));
    QCOMPARE(m_dialogs->requests().last().icon, common::DialogIcon::Error);
}

void TestPrintModules::secondPreviewReturnsAtOnce()
{
    GridCall grid(5);
    GridCall second(5);
    client::PrintCallResult inner = client::PrintCallResult::Missing;
    bool sawPreview = false;
    // Fires once the outer preview's modal loop is running, while the first Showdyyl call is still
    // open.
    QTimer::singleShot(0, [&] {
        // The second preview call must return Done at once while the first preview is still up.
        inner = client::CallPrintModule("printmod", "Showdyyl", &second.call);
        QWidget* modal = QApplication::activeModalWidget();
        sawPreview = modal && modal->objectName() == QStringLiteral("Tyechxdyylform");
        // Closing the preview ends the outer call that the QCOMPARE below waits on.
        if (modal) modal->close();
    });
    QCOMPARE(client::CallPrintModule("printmod", "Showdyyl", &grid.call), client::PrintCallResult::Done);
    QVERIFY(sawPreview);
    QCOMPARE(inner, client::PrintCallResult::Done);
}

QTEST_MAIN(TestPrintModules)
#include "test_print_modules.moc"
