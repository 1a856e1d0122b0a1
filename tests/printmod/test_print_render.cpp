// Geometry, text fitting and replay onto a recording paint device.

#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "common/localsettings.h"
#include "fixtures.h"
#include "printmod/engine/geometry.h"
#include "printmod/engine/gridlayout.h"
#include "printmod/engine/render.h"
#include "printmod/engine/textfit.h"
#include "recordingdevice.h"

using namespace printmod;

namespace {

// Sheet gives an 800×800 image whose dots-per-metre match the requested dpi, so font metrics
// measured against it behave as on a device of that resolution; one inch is 0.0254 m, so 96 dpi
// gives 96/0.0254 ≈ 3779.53, and adding 0.5 before truncation gives 3780.
QImage Sheet(int dpi)
{
    QImage image(800, 800, QImage::Format_RGB32);
    const int dpm = int(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

// The endpoints must match in the given order together with the pen width, so a rule recorded from
// `to` back to `from`, or drawn at another width, is not found.
bool HasDeviceLine(const RecordingDevice& d, QPointF from, QPointF to, double width)
{
    for (const auto& l : d.lines)
        if (l.line.p1() == from && l.line.p2() == to && l.width == width) return true;
    return false;
}

}  // namespace

class TestPrintRender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void geometry_data();
    void geometry();
    void resolution_data();
    void resolution();
    void resolutionOverrideFromSettings();
    void headerBandOnDevice_data();
    void headerBandOnDevice();
    void fontShrinks_data();
    void fontShrinks();
    void shrinkStopsAtMinimum();
    void leftTextSplitsIntoTwoLines();
    void splitPointKeepsSurrogatePairs();

private:
    // Its path is exported as VMHYGL_SETTINGS_DIR, so the settings written in
    // resolutionOverrideFromSettings land in a throwaway directory.
    QTemporaryDir m_settings;
};

void TestPrintRender::initTestCase()
{
    QVERIFY(m_settings.isValid());
    // Set in initTestCase so the variable is already in place before any test opens a settings
    // key.
    qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toLocal8Bit());
}

void TestPrintRender::geometry_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QPoint>("device");
    QTest::newRow("origin at 180 dpi") << 0.0 << 0.0 << 1.0 << 1.0 << 180 << 0.0 << 0.0 << QPoint(0, 0);
    // Each margin unit and each scaled coordinate unit is worth 7: x = 7·1 + 7·1·10 = 77 and y =
    // 7·4 + 7·1·20 = 168, and at 180 dpi one unit is one device pixel.
    QTest::newRow("default margins") << 1.0 << 4.0 << 1.0 << 1.0 << 180 << 10.0 << 20.0 << QPoint(77, 168);
    // The same units at twice the resolution: 77·360/180 = 154 and 168·360/180 = 336.
    QTest::newRow("360 dpi doubles") << 1.0 << 4.0 << 1.0 << 1.0 << 360 << 10.0 << 20.0 << QPoint(154, 336);
    // The scale applies to the coordinate but not to the margin: x = 7·2 + 7·0.5·10 = 49 and y =
    // 7·0 + 7·2·10 = 140.
    QTest::newRow("scales") << 2.0 << 0.0 << 0.5 << 2.0 << 180 << 10.0 << 10.0 << QPoint(49, 140);
    // round(7·1 + 7·1.1·3) = round(30.1) = 30 units; at 600 dpi round(30·600/180) = 100.
    QTest::newRow("rounding per unit") << 1.0 << 0.0 << 1.1 << 1.0 << 600 << 3.0 << 0.0 << QPoint(100, 0);
    // Negative margins simply cancel the offsets: 7·(−2) + 7·2 = 0 and 7·(−1) + 7·1 = 0.
    QTest::newRow("negative margin") << -2.0 << -1.0 << 1.0 << 1.0 << 180 << 2.0 << 1.0 << QPoint(0, 0);
}

void TestPrintRender::geometry()
{
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(int, dpi);
    QFETCH(double, x);
    QFETCH(double, y);
    // Aggregate order is left, top, sx, sy, then the horizontal and vertical resolution; both
    // resolutions get the row's dpi.
    Geometry g{left, top, sx, sy, double(dpi), double(dpi)};
    QTEST(g.toDevice(x, y), "device");
}

void TestPrintRender::resolution_data()
{
    QTest::addColumn<int>("overrideDpi");
    QTest::addColumn<int>("deviceDpi");
    QTest::addColumn<int>("used");
    // A positive override takes precedence; without one the device's own dpi is used, and 180 is
    // the fallback when the device reports 0, even when the override is negative.
    QTest::newRow("device's own") << 0 << 600 << 600;
    QTest::newRow("override wins") << 300 << 600 << 300;
    QTest::newRow("device reports nothing") << 0 << 0 << 180;
    QTest::newRow("negative override ignored") << -5 << 0 << 180;
}

void TestPrintRender::resolution()
{
    QFETCH(int, overrideDpi);
    QFETCH(int, deviceDpi);
    QTEST(ChooseResolution(overrideDpi, deviceDpi), "used");
}

void TestPrintRender::resolutionOverrideFromSettings()
{
    {
        // The inner scope destroys this key handle before GeometryFor reads the same key.
        const auto quillan = common::OpenSettingsKey(QString::fromLatin1(common::kKeyQuillan));
        quillan->setValue(QStringLiteral("printerX"), 360);
        // A zero for printerY leaves the vertical axis on the device's own 600 dpi, while printerX
        // 360 overrides the horizontal one.
        quillan->setValue(QStringLiteral("printerY"), 0);
    }
    RecordingDevice device(600);
    const Geometry g = GeometryFor(&device, 1, 4, 1, 1);
    QCOMPARE(g.resolutionX, 360.0);
    QCOMPARE(g.resolutionY, 600.0);
    // Removing with an empty key clears what was written above, so later tests see no override.
    common::OpenSettingsKey(QString::fromLatin1(common::kKeyQuillan))->remove(QString());
}

void TestPrintRender::headerBandOnDevice_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("sx");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("band");
    QTest::newRow("no margins, mode 0") << 0.0 << 0.0 << 1.0 << 180 << "0" << 15.0;
    QTest::newRow("margins and scale, mode 0") << 10.0 << 5.0 << 2.0 << 180 << "0" << 15.0;
    QTest::newRow("360 dpi, mode 1") << 1.0 << 4.0 << 1.0 << 360 << "1" << 10.0;
}

void TestPrintRender::headerBandOnDevice()
{
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, sx);
    QFETCH(int, dpi);
    QFETCH(QString, mode);
    QFETCH(double, band);
    // Three data rows; the switches for the row's mode decide the band height and whether a total
    // row follows.
    GridJob job = DocumentJob(3);
    job.switches = SwitchesForMode(mode, {});
    const Page page = LayoutGrid(job, PrintSettings{}, false).pages[0];
    const Geometry g{left, top, sx, 1.0, double(dpi), double(dpi)};
    RecordingDevice device(dpi);
    {
        QPainter painter(&device);
        // The painter lives in its own scope so it ends before the recorded lines and texts are
        // inspected.
        RenderPage(page, painter, g);
    }
    // The four column widths sum to 410; 410/28.34 ≈ 14.47 rounds to 14, and 14·10 gives the
    // table's right edge in units.
    const double E = std::round((90 + 160 + 70 + 90) / 28.34) * 10;  // 140 mm
    const double bandTop = 30;                                       // title 20 + one header row
    // A thick rule along the band's top from 0 to E, and thin rules on each data row.
    QVERIFY(HasDeviceLine(device, g.toDevice(0, bandTop), g.toDevice(E, bandTop), 2));
    QVERIFY(HasDeviceLine(device, g.toDevice(0, bandTop + band), g.toDevice(E, bandTop + band), 1));
    QVERIFY(HasDeviceLine(device, g.toDevice(0, bandTop + band + 10), g.toDevice(E, bandTop + band + 10), 1));
    // The outer verticals are thick from the band's top to the table's bottom (3 rows, and the
    // total row where the mode has one).
    const double bottom = bandTop + band + (job.switches.totalRow ? 4 : 3) * 10;
    QVERIFY(HasDeviceLine(device, g.toDevice(0, bandTop), g.toDevice(0, bottom), 2));
    QVERIFY(HasDeviceLine(device, g.toDevice(E, bandTop), g.toDevice(E, bottom), 2));
    // The title is drawn at 20 pt within the title band.
    const auto title = std::find_if(device.texts.begin(), device.texts.end(),
                                    [](const auto& t) { return t.text == QStringLiteral("采购入库单"); });
    QVERIFY(title != device.texts.end());
    QCOMPARE(title->points, 20.0);
    // The title's baseline position must fall strictly between device y of units 0 and 20, the
    // title band's top and bottom.
    QVERIFY(title->position.y() > g.toDevice(0, 0).y() && title->position.y() < g.toDevice(0, 20).y());
    const auto amount = std::find_if(device.texts.begin(), device.texts.end(),
                                     [](const auto& t) { return t.text == QStringLiteral("3.10"); });
    QVERIFY(amount != device.texts.end());
    // Right-aligned numbers end 5 units before the table's right edge.
    QVERIFY(amount->position.x() < g.toDevice(E, 0).x() - g.unitsAcross(5) - 1);
    QVERIFY(amount->position.x() > g.toDevice(E - 31.8, 0).x());
}

void TestPrintRender::fontShrinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("fits") << QStringLiteral("金额") << 200 << int(Align::Centre) << false;
    QTest::newRow("too wide centred") << QStringLiteral("会员消费明细汇总报表") << 60 << int(Align::Centre) << true;
    QTest::newRow("too wide right") << QStringLiteral("一二三四五六七八") << 50 << int(Align::Right) << true;
}

void TestPrintRender::fontShrinks()
{
    QFETCH(QString, text);
    QFETCH(int, widthPx);
    QFETCH(int, align);
    QFETCH(bool, shrinks);
    QImage sheet = Sheet(96);
    const QRect cell(0, 0, widthPx, 20);
    // Arguments are the text, the cell, the family name, 9 pt as the starting size, the alignment,
    // a padding of 2 and the device used for metrics.
    const FittedText fit = FitText(text, cell, QStringLiteral("宋体"), 9, Align(align), 2, &sheet);
    // Even when the text is too wide, none of these rows splits, so the result is the whole text
    // on one line.
    QCOMPARE(fit.lines, QStringList{text});
    QCOMPARE(fit.font.pointSizeF() < 9, shrinks);
    // At the minimum size the text may still overflow, so the width check applies only when
    // shrinking stopped above it.
    if (shrinks && fit.font.pointSizeF() > kMinimumPoints) {
        // Centred text is checked against the full width; other alignments lose the padding of 2.
        const double pad = Align(align) == Align::Centre ? 0 : 2;
        QVERIFY(QFontMetricsF(fit.font, &sheet).horizontalAdvance(text) + pad <= widthPx);
    }
}

void TestPrintRender::shrinkStopsAtMinimum()
{
    QImage sheet = Sheet(96);
    // A 3-pixel cell cannot fit even one character, so shrinking runs down to kMinimumPoints and
    // the text still stays on a single line.
    const FittedText fit = FitText(QStringLiteral("非常非常非常非常非常长的中文商品名称"), QRect(0, 0, 3, 20),
                                   QStringLiteral("宋体"), 9, Align::Right, 2, &sheet);
    QCOMPARE(fit.font.pointSizeF(), kMinimumPoints);
    QCOMPARE(fit.lines.size(), 1);
}

void TestPrintRender::leftTextSplitsIntoTwoLines()
{
    QImage sheet = Sheet(96);
    const QString text = QStringLiteral("北京市朝阳区建国路八十八号现代城");
    // Measured with the family that FamilyFor gives for the same name FitText receives, so the
    // full width matches the 9 pt size under test.
    const QFont font(FamilyFor(QStringLiteral("宋体")), 9);
    const double full = QFontMetricsF(font, &sheet).horizontalAdvance(text);
    // 60% of the full width means the text cannot fit one line at 9 pt, while a 60-pixel cell is
    // tall enough for two.
    const int width = int(full * 0.6);
    const FittedText fit = FitText(text, QRect(0, 0, width, 60), QStringLiteral("宋体"), 9, Align::Left, 2, &sheet);
    QCOMPARE(fit.font.pointSizeF(), 9.0);
    QCOMPARE(fit.lines.size(), 2);
    QCOMPARE(fit.lines.join(QString()), text);
    // The first line must fit the width less the padding of 2, and it must hold more than four
    // characters, so the cut does not fall right at the start.
    QVERIFY(QFontMetricsF(fit.font, &sheet).horizontalAdvance(fit.lines[0]) <= width - 2);
    QVERIFY(fit.lines[0].size() > 4);
    // A short cell only one line tall shrinks instead of splitting.
    const FittedText flat = FitText(text, QRect(0, 0, width, 14), QStringLiteral("宋体"), 9, Align::Left, 2, &sheet);
    QCOMPARE(flat.lines.size(), 1);
    QVERIFY(flat.font.pointSizeF() < 9);
}

void TestPrintRender::splitPointKeepsSurrogatePairs()
{
    QImage sheet = Sheet(96);
    // Each of these characters takes two UTF-16 units, so a valid cut is even; cut ≥ 2 means at
    // least one whole character is kept, even at a width of 1.
    const QString text = QStringLiteral("𠀀𠀁𠀂𠀃");  // characters outside the basic plane
    const QFont font(FamilyFor(QStringLiteral("宋体")), 9);
    for (double w : {1.0, 15.0, 25.0, 40.0}) {
        const int cut = SplitPoint(text, font, &sheet, w);
        QVERIFY(cut % 2 == 0);
        QVERIFY(cut >= 2);
    }
}

QTEST_MAIN(TestPrintRender)
#include "test_print_render.moc"
