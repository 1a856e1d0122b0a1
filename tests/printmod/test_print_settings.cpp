// The print settings window: checks in order, storing, the style switch, and the stored values
// the engine reads.

#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "common/dialogs.h"
#include "common/localsettings.h"
#include "printmod/engine/settings.h"
#include "printmod/engine/settingsform.h"

using namespace printmod;

class TestPrintSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checks_data();
    void checks();
    void storesAndReloads();
    void specialStyleLocksRowsAndOrientation();
    void listOnlyForcesOneDocument();
    void paperChoiceFillsSize();
    void pageRange();

private:
    // Its path is exported as VMHYGL_SETTINGS_DIR before the dialog recorder is created.
    QTemporaryDir m_dir;
    // Records the message boxes raised during confirm, with their texts and captions, in place of
    // showing them.
    std::unique_ptr<common::DialogRecorder> m_dialogs;
};

void TestPrintSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("VMHYGL_SETTINGS_DIR", m_dir.path().toLocal8Bit());
    m_dialogs = std::make_unique<common::DialogRecorder>();
}

void TestPrintSettings::init()
{
    // Each test starts with no recorded dialogs and an empty Tarnwell key, so forms load their
    // defaults.
    m_dialogs->clear();
    common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->clear();
}

void TestPrintSettings::checks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const int grid = int(SettingsKind::Grid);
    QTest::newRow("documents zero") << grid << "djhshEdit"
                                    << "0"
                                    << "单据数不能为零或不能为空！"
                                    << "djhshEdit";
    QTest::newRow("rows empty") << grid << "hshEdit"
                                << ""
                                << "行数不能为零或不能为空！"
                                << "hshEdit";
    QTest::newRow("scale not a number") << grid << "xblEdit"
                                        << "1..2"
                                        << "输入的长宽度缩放系数不合理！"
                                        << "xblEdit";
    // A zero in yblEdit shows the shared scale message, and focus goes to xblEdit rather than to
    // the edited field.
    QTest::newRow("scale zero") << grid << "yblEdit"
                                << "0"
                                << "输入的长宽度缩放系数不合理！"
                                << "xblEdit";
    QTest::newRow("width empty") << grid << "Edit_width"
                                 << ""
                                 << "纸张大小必须填！"
                                 << "Edit_width";
    // A zero length is reported against the size fields, and focus goes to Edit_width.
    QTest::newRow("length zero") << grid << "Edit_length"
                                 << "0.00"
                                 << "纸张不能为零！"
                                 << "Edit_width";
    QTest::newRow("width not a number") << grid << "Edit_width"
                                        << "2.1.0"
                                        << "输入纸张不合理！"
                                        << "Edit_width";
    QTest::newRow("label columns zero") << int(SettingsKind::Label) << "djhshEdit"
                                        << "0"
                                        << "列数数不能为零或不能为空！"
                                        << "djhshEdit";
    // Receipt forms do not check hshEdit, so an empty value passes and confirm succeeds.
    QTest::newRow("receipt ignores rows") << int(SettingsKind::Receipt) << "hshEdit"
                                          << ""
                                          << ""
                                          << "";
}

void TestPrintSettings::checks()
{
    QFETCH(int, kind);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Tpublicdyfrm form(SettingsKind(kind), QStringLiteral("TForm_test"));
    // The form is shown and exposed so that focus can move to the offending field, which
    // focusWidget then reports.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QLineEdit*>(control)->setText(value);
    const bool ok = form.confirm();
    // Confirm must succeed exactly when the row expects no message.
    QCOMPARE(ok, message.isEmpty());
    if (ok) return;
    QCOMPARE(m_dialogs->texts(), QStringList{message});
    QCOMPARE(m_dialogs->requests().last().caption, QStringLiteral("提示"));
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // Nothing was stored.
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    // A failed check must leave no window group in the key.
    QVERIFY(key->childGroups().isEmpty());
}

void TestPrintSettings::storesAndReloads()
{
    {
        Tpublicdyfrm form(SettingsKind::Grid, QStringLiteral("TForm_cgsh"));
        form.findChild<QSpinBox*>("topSpinEdit")->setValue(12);
        form.findChild<QLineEdit*>("hshEdit")->setText("30");
        form.findChild<QRadioButton*>("hxRadioButton")->setChecked(true);
        form.findChild<QComboBox*>("dyfshComboBox")->setCurrentText(QStringLiteral("一般打印"));
        QVERIFY(form.confirm());
    }
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    QCOMPARE(key->value("TForm_cgsh/dytop").toString(), QStringLiteral("12"));
    QCOMPARE(key->value("TForm_cgsh/dyfx").toString(), QStringLiteral("横向"));
    QCOMPARE(key->value("TForm_cgsh/dyfsh").toString(), QStringLiteral("一般打印"));
    // The width is stored in centimetres with two decimals; 21.00 is the form's default here.
    QCOMPARE(key->value("TForm_cgsh/dywidth").toString(), QStringLiteral("21.00"));
    QCOMPARE(key->value("TForm_cgsh/dyxh").toString(), QStringLiteral("false"));
    const PrintSettings s = LoadSettings(QStringLiteral("TForm_cgsh"));
    QCOMPARE(s.topMm, 12);
    QCOMPARE(s.rowsPerPage, 30);
    QVERIFY(s.landscape);
    QCOMPARE(s.style, Style::General);
    // Another window keeps its own defaults.
    QCOMPARE(LoadSettings(QStringLiteral("TForm_pdd")).rowsPerPage, 22);
}

void TestPrintSettings::specialStyleLocksRowsAndOrientation()
{
    Tpublicdyfrm form(SettingsKind::Grid, QStringLiteral("TForm_cgsh"));
    form.findChild<QRadioButton*>("hxRadioButton")->setChecked(true);
    auto* style = form.findChild<QComboBox*>("dyfshComboBox");
    QCOMPARE(style->count(), 3);
    QCOMPARE(style->itemText(0), QStringLiteral("一般打印"));
    style->setCurrentText(QStringLiteral("特殊打印"));
    // Choosing 特殊打印 disables the rows field and the landscape button, and switches the form back
    // to portrait.
    QVERIFY(!form.findChild<QLineEdit*>("hshEdit")->isEnabled());
    QVERIFY(!form.findChild<QRadioButton*>("hxRadioButton")->isEnabled());
    QVERIFY(form.findChild<QRadioButton*>("zxRadioButton")->isChecked());
    style->setCurrentText(QStringLiteral("标准打印"));
    // Switching to 标准打印 enables the rows field again.
    QVERIFY(form.findChild<QLineEdit*>("hshEdit")->isEnabled());
}

void TestPrintSettings::listOnlyForcesOneDocument()
{
    // Three documents are stored beforehand to show that the ListGrid form overrides them with 1.
    common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue("TForm_hy/dydj", "3");
    Tpublicdyfrm form(SettingsKind::ListGrid, QStringLiteral("TForm_hy"));
    auto* style = form.findChild<QComboBox*>("dyfshComboBox");
    QCOMPARE(style->count(), 2);
    QCOMPARE(style->findText(QStringLiteral("一般打印")), -1);
    QCOMPARE(form.findChild<QLineEdit*>("djhshEdit")->text(), QStringLiteral("1"));
    QCOMPARE(form.settings().docsPerSheet, 1);
}

void TestPrintSettings::paperChoiceFillsSize()
{
    Tpublicdyfrm form(SettingsKind::Receipt, QString());
    auto* paper = form.findChild<QComboBox*>("CBB_size");
    QCOMPARE(paper->currentText(), QStringLiteral("A4"));
    paper->setCurrentIndex(paper->findText(QStringLiteral("宽行打印纸")));
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the handler
    // that fills the size fields.
    emit paper->activated(paper->currentIndex());
    QCOMPARE(form.findChild<QLineEdit*>("Edit_width")->text(), QStringLiteral("38.10"));
    QCOMPARE(form.findChild<QLineEdit*>("Edit_length")->text(), QStringLiteral("27.80"));
    QVERIFY(form.confirm());
    // The receipt settings sit at the top of the key and hold no grid values.
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    // With an empty window name the values sit at the top of the key, not under a group.
    QCOMPARE(key->value("dywidth").toString(), QStringLiteral("38.10"));
    QCOMPARE(key->value("dypagexh").toString(), QStringLiteral("宽行打印纸"));
    QVERIFY(!key->contains("dyjl"));
    QVERIFY(!key->contains("dyfsh"));
    // The stored 38.10 cm becomes 381 mm.
    QCOMPARE(LoadSettings(QString()).widthMm(), 381.0);
}

void TestPrintSettings::pageRange()
{
    // Empty entries between commas and a trailing comma are dropped.
    QCOMPARE(ParsePageRange(QStringLiteral("1,,3,10,")), (QList<int>{1, 3, 10}));
    QString many;
    for (int i = 1; i <= 250; ++i) many += QString::number(i) + ",";
    // 250 pages are listed, but only 200 are kept.
    QCOMPARE(ParsePageRange(many).size(), 200);
}

QTEST_MAIN(TestPrintSettings)
#include "test_print_settings.moc"
