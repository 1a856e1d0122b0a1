// The counter's other daily windows against a real server: the quick channel (items, lines,
// posting as window kind 1, its receipt printed to PDF), gift exchange (points taken, refusals,
// pending gift rows kept in step with the list) and the shift handover (the figures of exactly
// the documents shown, the voucher printed to PDF). Each window is also opened from the main
// window by its key, by an operator holding just that window's right.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "client/cards/tform_card_kl.h"
#include "client/checkout/quickitems.h"
#include "client/checkout/tform_xfjzh_td.h"
#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainwindow.h"
#include "client/core/printmodule.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/frontdesk/giftexchange.h"
#include "client/frontdesk/handover.h"
#include "client/frontdesk/tform_jbgl.h"
#include "client/frontdesk/tform_thsp.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/password.h"
#include "tests/support/serverfixture.h"

using namespace client;
using common::Money;

namespace {

// The text of a PDF, without blanks, in compatibility form (full-width colons become ':').
QString PdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(text.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .remove(QRegularExpression(QStringLiteral("\\s")));
}

// Types `text` into `widget` key by key, as an input method delivers it (any characters).
void TypeText(QWidget* widget, const QString& text)
{
    // Each character goes as a press and a release that carry only its text, with key code 0, so
    // the widget takes it as typed input the way an input method would deliver it; the quick sale
    // relies on this to type a Chinese item name into the item field.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace

// Runs against one server for the whole run: m_conn sets up rows and reads them back through sql()
// and rows(), m_cashier is the cashier's own login behind m_dm, and m_dir holds the settings, the
// printed PDFs and the empty print-module folder. initTestCase runs once and init before every
// test, so each test starts from the same cards, parameters and empty document tables. Tests that
// change rows init does not reset (operators, goods, gift points) undo those changes themselves at
// their end.
class TestFrontDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings folder is redirected into the temporary directory before anything opens
        // settings, so the dyprinter paths written by the printing tests stay inside it and go
        // with it.
        qputenv("VMHYGL_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toUtf8());
        QString error;
        // The error text from a failed start becomes the failure message.
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        // handoverWithoutDocuments points this elsewhere for one click and then restores it to
        // this folder.
        SetPrintModuleDir(QStringLiteral(VMHYGL_DLL_DIR));
        sql("insert into s_card_type (mch, zhl) values ('普通', 1)");
        // The member H1 owns both cards that init creates, which is why saved gift rows carry hybh
        // H1.
        sql("insert into s_hy_ren (bh, mch) values ('H1', '张三')");
        // The cashier holds the three windows' rights and nothing else.
        sql(QStringLiteral(
                "insert into s_czy (bh, mch, gsbh, flag, mm, qdje) values ('c1', '收银员', '001', 0, '%1', 0)")
                .arg(common::PasswordDigest(QStringLiteral("pw"))));
        // One right per window under test, so opening each window from the main window also shows
        // that its own right is enough.
        sql("insert into s_czy_qx (bh, mch) values ('c1', '快速通道'), ('c1', '兑换礼品'), ('c1', '交班管理')");
        // Catalogue points are L20 = 20, L40 = 40 and L01 = 1, with short codes SB, YS and TZ; the
        // refusal table combines them so that 60 + 40 = 100 exactly spends C1's points and adding
        // L01 makes 101.
        sql("insert into s_lp_goods (bh, mch, jf, zjm) values ('L20', '水杯', 20, 'SB'), ('L40', '雨伞', 40, 'YS'), "
            "('L01', '贴纸', 1, 'TZ')");
        // Logging in with "pw" against the stored digest also shows that the cashier row is usable
        // before any window test depends on it.
        m_cashier = m_server.connect(QStringLiteral("c1"), QStringLiteral("pw"));
        QVERIFY(m_cashier);
        // m_dm stays on the cashier's connection for the whole run; fromMainWindow replaces it
        // after each main window.
        m_dm = std::make_unique<Tfrom_DM>(m_cashier.get());
    }

    void init()
    {
        // Every test runs as operator c1 of branch 001, whatever a previous test or main window
        // left behind.
        Sysinfo() = {QStringLiteral("c1"), QStringLiteral("收银员"), QStringLiteral("001")};
        // Documents and money rows are no client's to delete: cleared on the file.
        QVERIFY(m_server.maintain(testsupport::ClearCardSql() +
                                  QStringLiteral(";delete from t_kstd_sp;delete from t_th_lp;delete from t_th_lp_tmp;"
                                                 "delete from t_jbgl")));
        sql("update s_czy set sbrq=null");
        // C1 is active with balance 100, points 100 and accumulated points 300; C2 is stopped and
        // has 500 points. Expected balances and points in the tests start from these numbers, e.g.
        // 100 − 30 = 70 after the quick sale.
        sql("insert into s_card (bh, xxbh, mch, type, state, ye, jf, ljjf) values "
            "('C1', 'H1', '张三', '普通', '启用', 100, 100, 300), ('C2', 'H1', '张三', '普通', '停用', 0, 500, 500)");
        // The parameters the tests switch are reset here on every run. Tests that change sn 12,
        // 25, 33 or 36 can therefore rely on this reset, and sn 36 starts out empty, which is the
        // "no rounding switch" row of quickLines.
        sql("update s_system_param set paramvalue='0' where sn in (3, 12, 18, 19, 33)");
        sql("update s_system_param set paramvalue='1' where sn in (38, 39, 40, 41)");
        sql("update s_system_param set paramvalue='' where sn=36");
        sql("update s_system_param set paramvalue='0' where sn=25");
    }

    // --- Shift handover from the main window (End)

    void handoverFromTheMainWindow()
    {
        common::DialogRecorder rec;
        // The operator label must show the cashier's name. Pressing F2 in the handed-in field
        // books the handover; with no documents, a single row is all the test expects.
        const bool opened = fromMainWindow<TForm_jbgl>(Qt::Key_End, [&](TForm_jbgl& w) {
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("czy_label"))->text(), QStringLiteral("收银员"));
            QTest::keyClick(w.field(QStringLiteral("sjje_Edit")), Qt::Key_F2);
        });
        // A false result means no TForm_jbgl ever became the modal window, for example because the
        // right was refused; the recorded dialog texts explain why.
        QVERIFY2(opened, qPrintable(rec.texts().join('\n')));
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(rows("select count(*) from t_jbgl where czy='c1'"), QStringList{"1"});
    }

    // --- Quick channel

    void quickLines_data()
    {
        // The first column holds "truncate" to switch sn 12 on, otherwise the text written into sn
        // 36; the empty value matches init's reset.
        QTest::addColumn<QString>("rounding");  // "truncate", a position, or ""
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("je");
        // Traced: 25.25 with no switch keeps one decimal and gives 25.3, truncation gives 25, "个位"
        // rounds to 25, and "十分位" rounds 2.25 up to 2.3.
        QTest::newRow("no rounding switch: one decimal") << ""
                                                         << "25.25"
                                                         << "25.3";
        QTest::newRow("truncate") << "truncate"
                                  << "25.25"
                                  << "25";
        QTest::newRow("whole numbers") << "个位"
                                       << "25.25"
                                       << "25";
        QTest::newRow("tenths") << "十分位"
                                << "2.25"
                                << "2.3";
    }
    void quickLines()
    {
        QFETCH(QString, rounding);
        QFETCH(QString, amount);
        QFETCH(QString, je);
        // Only one switch is set per row; init has cleared both before each run.
        if (rounding == QLatin1String("truncate"))
            sql("update s_system_param set paramvalue='1' where sn=12");
        else
            sql(QStringLiteral("update s_system_param set paramvalue='%1' where sn=36").arg(rounding));
        common::DialogRecorder rec;
        TForm_xfjzh_td window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        // The name is typed and has no code, so the stored line has an empty bh column.
        QTest::keyClicks(window.field(QStringLiteral("spbh_Edit")), QStringLiteral("Spa"));
        window.field(QStringLiteral("je_edit"))->setText(amount);
        // The keypad plus, not the main-keyboard plus, adds the line from the amount field.
        QTest::keyClick(window.field(QStringLiteral("je_edit")), Qt::Key_Plus, Qt::KeypadModifier);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // The unit price keeps the typed amount while je holds the rounded value; bs 1 marks the
        // line as the quick window's and flag is 0.
        QCOMPARE(rows("select bh, mch, sl, dj, zhl, je, bs, flag from t_sale_mx_tmp"),
                 QStringList{QStringLiteral("|Spa|1|%1|1|%2|1|0").arg(amount, je)});
        // The payable total shows je with two decimals, e.g. "25.3" becomes "25.30".
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), Money::parseOrZero(je).toString(2));
    }

    void quickItemsCountAndMatchWithoutCase()
    {
        common::DialogRecorder rec;
        TForm_xfjzh_td window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        // Returns false when addLine is refused; the refusal text then lands in rec.
        auto add = [&](const QString& typed) {
            window.field(QStringLiteral("spbh_Edit"))->setText(typed);
            window.field(QStringLiteral("je_edit"))->setText(QStringLiteral("10"));
            return common::Guarded([&] { window.addLine(); });
        };
        // A new name becomes an item; a quote in it is stored as typed.
        QVERIFY(add(QStringLiteral("Foot Spa")));
        QVERIFY(add(QStringLiteral("O'Neil 按摩")));
        // Differs from the previous name only in case, so it raises that item's count to 2 instead
        // of creating an item, and the stored name keeps the first spelling.
        QVERIFY(add(QStringLiteral("o'neil 按摩")));  // the same item, whatever the case
        // Sorting by count and then by name gives a fixed expected order: O'Neil 2, Foot Spa 1.
        QCOMPARE(rows("select mch, cs from t_kstd_sp order by cs desc, mch"),
                 (QStringList{QStringLiteral("O'Neil 按摩|2"), QStringLiteral("Foot Spa|1")}));
        // Part of a name adds the first listed (most-used) match.
        QVERIFY(add(QStringLiteral("neil")));
        // "neil" matches O'Neil only, so the new line carries the stored spelling.
        QCOMPARE(rows("select mch from t_sale_mx_tmp order by id desc limit 1"),
                 QStringList{QStringLiteral("O'Neil 按摩")});
        // The doubled quote is SQL escaping; the count is now 3 after two lines plus this partial
        // match.
        QCOMPARE(rows("select cs from t_kstd_sp where mch='O''Neil 按摩'"), QStringList{QStringLiteral("3")});
        // The list shows the items most-used first.
        QVERIFY(common::Guarded([&] { window.searchGoods(QString()); }));
        QCOMPARE(window.goods().text(0, window.goods().fieldIndex(u"mch")), QStringLiteral("O'Neil 按摩"));
        // Empty item and a wrong amount are refused, nothing written.
        window.field(QStringLiteral("spbh_Edit"))->clear();
        QVERIFY(!common::Guarded([&] { window.addLine(); }));
        window.field(QStringLiteral("spbh_Edit"))->setText(QStringLiteral("Foot"));
        window.field(QStringLiteral("je_edit"))->setText(QStringLiteral("."));
        QVERIFY(!common::Guarded([&] { window.addLine(); }));
        // Each refusal shows exactly one message, in this order: empty item first, then the amount
        // ".".
        QCOMPARE(rec.texts(), (QStringList{QString::fromUtf8(kItemEmpty), QString::fromUtf8(kAmountWrong)}));
        // Four lines remain from the four successful adds: Foot Spa, O'Neil, o'neil and neil.
        QCOMPARE(rows("select count(*) from t_sale_mx_tmp"), QStringList{QStringLiteral("4")});
    }

    void quickLinesStayApartFromTheCheckout()
    {
        common::DialogRecorder rec;
        sql("insert into s_goods (bh, mch, dw, dj, zhl, zjm) values ('G1', '洗发', '次', 30, 0, 'XF')");
        {
            // The checkout window is destroyed at the end of this block, before the quick window
            // loads, so its line is left only in t_sale_mx_tmp with bs 0.
            TForm_xfjzh checkout;
            QVERIFY(common::Guarded([&] {
                checkout.load();
                checkout.goods().locate(QStringLiteral("bh"), QStringLiteral("G1"));
                checkout.addLine();
            }));
        }
        TForm_xfjzh_td window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        // The checkout's line is not loaded into the quick window; lines are kept apart by bs.
        QVERIFY(window.lines().isEmpty());
        window.field(QStringLiteral("spbh_Edit"))->setText(QStringLiteral("修眉"));
        window.field(QStringLiteral("je_edit"))->setText(QStringLiteral("15"));
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        // Both lines are number 1 of their window; deleting the quick one leaves the checkout's.
        QCOMPARE(rows("select bs, id from t_sale_mx_tmp order by bs"), (QStringList{"0|1", "1|1"}));
        window.lines().moveTo(0);
        // Delete removes only the current quick line; the expected row shows the checkout's G1
        // line with bs 0 is still there.
        QTest::keyClick(window.linesGrid()->view(), Qt::Key_Delete);
        QCOMPARE(rows("select bs, bh from t_sale_mx_tmp"), QStringList{"0|G1"});
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("0.00"));
        QVERIFY(rec.texts().isEmpty());
        // G1 is removed here; giftExchangeOfStockGoods inserts its own goods and removes them the
        // same way.
        sql("delete from s_goods");
    }

    void quickSaleFromTheMainWindowPostedAndPrinted()
    {
        // sn 25 is set back to 0 at the end of this test as well as by init.
        sql("update s_system_param set paramvalue='1' where sn=25");
        // The quick receipt prints the columns captioned "名称" and "金额".
        sql("update s_print_mx set mch='名称' where zd='mch'");
        // Together with dyprinter below pointing to a PDF path, this local key is set so that
        // posting writes the receipt into quick.pdf, which is read back after the window closes.
        WriteLocal(QString::fromLatin1(localkeys::kJzhdyTd), QStringLiteral("1"));
        const QString pdf = m_dir.filePath(QStringLiteral("quick.pdf"));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        common::DialogRecorder rec;
        QString posted;
        // PageUp in the main window opens the quick window; everything inside runs while it is the
        // modal window.
        const bool opened = fromMainWindow<TForm_xfjzh_td>(Qt::Key_PageUp, [&](TForm_xfjzh_td& w) {
            // An empty device list is passed before any card is entered.
            w.setDevices({});
            QLineEdit* card = w.field(QStringLiteral("cardbh_Edit"));
            QTest::keyClicks(card, QStringLiteral("C1"));
            QTest::keyClick(card, Qt::Key_Return);
            QLineEdit* item = w.field(QStringLiteral("spbh_Edit"));
            // TypeText is used for the Chinese name, sending each character as text.
            TypeText(item, QStringLiteral("足疗"));
            QLineEdit* amount = w.field(QStringLiteral("je_edit"));
            amount->selectAll();
            QTest::keyClicks(amount, QStringLiteral("45"));
            QTest::keyClick(amount, Qt::Key_Plus, Qt::KeypadModifier);
            // F11 from the item field leads to the payment fields, where stored value 30 is
            // entered and F9 pressed.
            QTest::keyClick(w.field(QStringLiteral("spbh_Edit")), Qt::Key_F11);
            QLineEdit* stored = w.field(QStringLiteral("chzh_Edit"));
            stored->selectAll();
            QTest::keyClicks(stored, QStringLiteral("30"));
            QTest::keyClick(stored, Qt::Key_F9);
            QLineEdit* cash = w.field(QStringLiteral("xj_Edit"));
            cash->selectAll();
            QTest::keyClicks(cash, QStringLiteral("20"));
            // Change is 30 stored value + 20 cash − 45 due = 5.00.
            QCOMPARE(w.field(QStringLiteral("zhl_Edit"))->text(), QStringLiteral("5.00"));
            // PageDown posts the sale. Afterwards the card is no longer identified, so the next
            // sale has to read a card again.
            QTest::keyClick(cash, Qt::Key_PageDown);
            posted = w.lastDocument();
            QVERIFY(!w.card().identified());
        });
        QVERIFY(opened);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QVERIFY(!posted.isEmpty());
        // Header of window kind 1 with card C1: cash 20, stored value 30, change 5, due 45.
        QCOMPARE(rows("select bs, cardbh, xj, chzh, zhl, ysje from t_sale_hz"), QStringList{"1|C1|20|30|5|45"});
        QCOMPARE(rows("select bh, mch, je from t_sale_mx"), QStringList{"|足疗|45"});
        // Only the stored-value part comes off the balance: 100 − 30 = 70.
        QCOMPARE(rows("select ye from s_card where bh='C1'"), QStringList{"70"});
        // The receipt text is checked for the item name and the amount.
        const QString shown = PdfText(pdf);
        for (const QString& expected : {QStringLiteral("足疗"), QStringLiteral("45")})
            QVERIFY2(shown.contains(expected), qPrintable(expected + QLatin1Char('\n') + shown));
        sql("update s_system_param set paramvalue='0' where sn=25");
    }

    void quickChannelSignsOnlyWithAPassword()
    {
        // np has an empty password and a signing limit of 100; c1's limit is raised to 100 for
        // this test and lowered again at its end.
        sql("insert into s_czy (bh, mch, gsbh, flag, mm, qdje) values ('np', '无密码', '001', 0, '', 100)");
        sql(QStringLiteral("update s_czy set qdje=100 where bh='c1'"));
        common::DialogRecorder rec;
        TForm_xfjzh_td window;
        QVERIFY(common::Guarded([&] { window.openSignedBill(); }));
        // An operator without a password cannot sign, even with an empty password typed.
        QVERIFY(
            !common::Guarded([&] { window.confirmSignedBill(QStringLiteral("np"), QString(), QStringLiteral("10")); }));
        QVERIFY(!common::Guarded(
            [&] { window.confirmSignedBill(QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("10")); }));
        QVERIFY(common::Guarded(
            [&] { window.confirmSignedBill(QStringLiteral("c1"), QStringLiteral("pw"), QStringLiteral("10")); }));
        // Both refusals, the empty password and the unknown operator, show the same text.
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("密码不对！"), QStringLiteral("密码不对！")}));
        QCOMPARE(window.signer(), QStringLiteral("c1"));
        // The signed amount 10 is shown with two decimals, and the panel stays open after a
        // successful signature.
        QCOMPARE(window.field(QStringLiteral("qd_Edit"))->text(), QStringLiteral("10.00"));
        QVERIFY(window.signedBillPanel()->isVisibleTo(&window));  // stays open
        sql("delete from s_czy where bh='np'");
        sql("update s_czy set qdje=0 where bh='c1'");
    }

    // --- Gift exchange

    void giftExchangeByKeys()
    {
        common::DialogRecorder rec;
        // Home in the main window opens it; the cashier works in it by keys.
        const bool opened = fromMainWindow<TForm_thsp>(Qt::Key_Home, [&](TForm_thsp& w) {
            QLineEdit* card = w.field(QStringLiteral("cardbh_Edit"));
            QTest::keyClicks(card, QStringLiteral("C1"));
            QTest::keyClick(card, Qt::Key_Return);
            // Return in the card field identifies C1 and shows its 100 points.
            QCOMPARE(w.label(QStringLiteral("jf_Label"))->text(), QStringLiteral("100"));
            // Three cups of 20 points: one line of 60 at 20 a piece.
            QLineEdit* code = w.field(QStringLiteral("spbh_Edit"));
            QTest::keyClicks(code, QStringLiteral("SB"));
            // The code SB and Return select the cup in the gift list.
            QTest::keyClick(code, Qt::Key_Return);
            QLineEdit* quantity = w.field(QStringLiteral("sl_edit"));
            quantity->selectAll();
            QTest::keyClicks(quantity, QStringLiteral("3"));
            // Keypad plus adds the cup three times as one line: 3 × 20 = 60.
            QTest::keyClick(quantity, Qt::Key_Plus, Qt::KeypadModifier);
            QCOMPARE(w.total(), Money(60));
            QTest::keyClicks(code, QStringLiteral("YS"));
            // The umbrella goes in with quantity 1, as the saved row shows, bringing the total to
            // 60 + 40 = 100.
            QTest::keyClick(code, Qt::Key_Plus, Qt::KeypadModifier);
            QCOMPARE(w.total(), Money(100));
            // PageDown confirms the exchange; its only dialog is the saved message.
            QTest::keyClick(code, Qt::Key_PageDown);
        });
        QVERIFY2(opened, qPrintable(rec.texts().join('\n')));
        QCOMPARE(rec.texts(), QStringList{QString::fromUtf8(kExchangeSaved)});
        // Each line keeps quantity, unit points (dgjf) and line points (jf), together with the
        // card and its member.
        QCOMPARE(rows("select bh, sl, dgjf, jf, cardbh, hybh from t_th_lp order by bh"),
                 (QStringList{"L20|3|20|60|C1|H1", "L40|1|40|40|C1|H1"}));
        // Both lines share one document number.
        QCOMPARE(rows("select count(distinct dh) from t_th_lp"), QStringList{"1"});
        // Points taken, never the accumulated points; no gift lines left.
        QCOMPARE(rows("select jf, ljjf from s_card where bh='C1'"), QStringList{"0|300"});
        QCOMPARE(rows("select count(*) from t_th_lp_tmp"), QStringList{"0"});
    }

    void giftLinesFollowTheList()
    {
        common::DialogRecorder rec;
        TForm_thsp window;
        QVERIFY(common::Guarded([&] {
            window.load();
            // Identifies C1 before lines are added, as the keyboard path does.
            window.identifyNumber(QStringLiteral("C1"), true);
        }));
        auto add = [&](const char* gift, const char* quantity) {
            window.gifts().locate(QStringLiteral("bh"), QString::fromLatin1(gift));
            window.field(QStringLiteral("sl_edit"))->setText(QString::fromLatin1(quantity));
            return common::Guarded([&] { window.addLine(); });
        };
        QVERIFY(add("L20", "2"));
        QVERIFY(add("L40", "1"));
        // Quantity 0 is refused; the refusal text comes once and the total stays at 80 (2 × 20 +
        // 40).
        QVERIFY(!add("L40", "0"));  // checked before anything is written or counted
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("数量不对！")});
        QCOMPARE(window.total(), Money(80));
        // Deleting a line removes its own row.
        window.lines().locate(QStringLiteral("bh"), QStringLiteral("L20"));
        QTest::keyClick(window.linesGrid()->view(), Qt::Key_Delete);
        // Only L40's row is left in the pending table, and the total drops to 40.
        QCOMPARE(rows("select bh, sl, jf from t_th_lp_tmp"), QStringList{"L40|1|40"});
        QCOMPARE(window.total(), Money(40));
        // The lines wait for the operator; voiding removes them.
        {
            // A second window loads the pending row of this operator; End in its item field voids
            // the lines, and the window is destroyed at the end of the block.
            TForm_thsp again;
            QVERIFY(common::Guarded([&] { again.load(); }));
            QCOMPARE(again.lines().recordCount(), 1);
            QTest::keyClick(again.field(QStringLiteral("spbh_Edit")), Qt::Key_End);
        }
        QCOMPARE(rows("select count(*) from t_th_lp_tmp"), QStringList{"0"});
    }

    void giftExchangeRefusals_data()
    {
        QTest::addColumn<QString>("card");
        // Lines are written as code:quantity pairs separated by commas; an empty value adds no
        // line.
        QTest::addColumn<QString>("gifts");      // code:quantity
        QTest::addColumn<QString>("meanwhile");  // done on the server before confirming
        QTest::addColumn<QString>("message");
        // Expected C1 points after the confirm, starting from init's 100.
        QTest::addColumn<QString>("points");  // C1's points afterwards
        const QString saved = QString::fromUtf8(kExchangeSaved);
        const QString failed = QString::fromUtf8(kExchangeFailed);
        QTest::newRow("100 points for 100") << "C1"
                                            << "L20:3,L40:1"
                                            << "" << saved << "0";
        // L20:3, L40:1 and L01:1 need 60 + 40 + 1 = 101 points, one more than C1 holds.
        QTest::newRow("101 refused") << "C1"
                                     << "L20:3,L40:1,L01:1"
                                     << "" << QString::fromUtf8(kPointsShort) << "100";
        // Without a card, a single cup is already refused for points before the missing card is
        // mentioned.
        QTest::newRow("points short come before the missing card") << ""
                                                                   << "L20:1"
                                                                   << "" << QString::fromUtf8(kPointsShort) << "100";
        QTest::newRow("no card, nothing to exchange") << ""
                                                      << ""
                                                      << "" << QString::fromUtf8(kEnterCard) << "100";
        QTest::newRow("the gift's points rose behind the window")
            << "C1"
            << "L20:3,L40:1"
            << "update s_lp_goods set jf=21 where bh='L20'" << failed << "100";
        // The −40 row in t_jjf lowers C1 from 100 to 60, so 2 × 40 = 80 no longer fits and the
        // points stay at 60.
        QTest::newRow("points spent at another counter meanwhile")
            << "C1"
            << "L40:2"
            << "insert into t_jjf (bh, jf) values ('C1', -40)" << failed << "60";
        QTest::newRow("card stopped meanwhile") << "C1"
                                                << "L20:1"
                                                << "update s_card set state='停用' where bh='C1'" << failed << "100";
        // The pending rows are set to 0 points, yet the save counts catalogue points: 2 × 40 = 80,
        // leaving 100 − 80 = 20.
        QTest::newRow("booked rows lowered behind the window: the catalogue's points count")
            << "C1"
            << "L40:2"
            << "update t_th_lp_tmp set jf=0, dgjf=0" << saved << "20";
        QTest::newRow("no lines") << "C1"
                                  << ""
                                  << "" << failed << "100";
    }
    void giftExchangeRefusals()
    {
        QFETCH(QString, card);
        QFETCH(QString, gifts);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QString, points);
        common::DialogRecorder rec;
        TForm_thsp window;
        QVERIFY(common::Guarded([&] {
            window.load();
            if (!card.isEmpty()) window.identifyNumber(card, true);
            // Splitting on commas with SkipEmptyParts gives no lines for an empty value; each
            // pair's code selects the gift and the rest becomes the quantity.
            for (const QString& g : gifts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                window.gifts().locate(QStringLiteral("bh"), g.section(QLatin1Char(':'), 0, 0));
                window.field(QStringLiteral("sl_edit"))->setText(g.section(QLatin1Char(':'), 1));
                window.addLine();
            }
        }));
        // Runs on the server after the lines are booked and before PageDown confirms, as another
        // counter would.
        if (!meanwhile.isEmpty()) sql(meanwhile);
        QTest::keyClick(window.field(QStringLiteral("spbh_Edit")), Qt::Key_PageDown);
        // The joined texts must equal one message exactly, so a second dialog also fails the row.
        QCOMPARE(rec.texts().join('\n'), message);
        const bool saved = message == QString::fromUtf8(kExchangeSaved);
        QCOMPARE(rows("select count(distinct dh) from t_th_lp"), QStringList{saved ? "1" : "0"});
        QCOMPARE(rows("select jf from s_card where bh='C1'"), QStringList{points});
        // On refusal every booked line stays pending; their number is the count of ':' in the
        // gifts value, e.g. 3 for "L20:3,L40:1,L01:1".
        QCOMPARE(rows("select count(*) from t_th_lp_tmp"),
                 QStringList{saved ? "0" : QString::number(gifts.count(':'))});
        // Undoes the raised L20 price from the row that changed it, since init does not reset gift
        // points.
        sql("update s_lp_goods set jf=20 where bh='L20'");
    }

    void giftExchangeOfStockGoods()
    {
        // sn 33 is set to 1 for the first exchange and to 0 below while the window stays open.
        sql("update s_system_param set paramvalue='1' where sn=33");
        sql("insert into s_goods (bh, mch, dw, dj, zhl, zjm, jf) values ('G7', '毛巾', '条', 5, 0, 'MJ', 25), "
            "('G8', '洗发水', '瓶', 30, 0, 'XFS', 0)");
        sql("insert into s_jxc_gys (bh, mch) values ('S9', '供应')");
        // Receives stock of G7 for branch 001 from supplier S9; the later 6 = 10 − 4 shows the
        // quantity received was 10. The returned document number must start with "CG".
        QVERIFY(testsupport::ReceiveStock(*m_conn, QStringLiteral("G7"), QStringLiteral("001"), QStringLiteral("10"),
                                          QStringLiteral("2"), QStringLiteral("S9"))
                    .startsWith(QStringLiteral("CG")));
        common::DialogRecorder rec;
        TForm_thsp window;
        QVERIFY(common::Guarded([&] {
            window.load();
            window.identifyNumber(QStringLiteral("C1"), true);
        }));
        QCOMPARE(window.gifts().recordCount(), 1);  // goods that carry points only
        // 4 × 25 = 100 uses up C1's points, and stock falls from 10 to 6.
        window.field(QStringLiteral("sl_edit"))->setText(QStringLiteral("4"));
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        QVERIFY(common::Guarded([&] { window.confirm(); }));
        QCOMPARE(rows("select sl from t_jxc_spye where bh='G7'"), QStringList{"6"});
        QCOMPARE(rows("select jf from s_card where bh='C1'"), QStringList{"0"});
        // The parameter changed behind an open window: refused, nothing moves.
        sql("update s_system_param set paramvalue='0' where sn=33");
        // 100 points are added back through t_jjf so the second attempt is not stopped by missing
        // points, only by the changed parameter.
        sql("insert into t_jjf (bh, jf) values ('C1', 100)");
        window.gifts().first();
        QVERIFY(common::Guarded([&] {
            // Identifies C1 again so the window sees the restored points before the second line is
            // added.
            window.identifyNumber(QStringLiteral("C1"), true);
            window.addLine();
        }));
        // The refused confirm moves no stock: G7 stays at 6.
        QVERIFY(!common::Guarded([&] { window.confirm(); }));
        QCOMPARE(rows("select sl from t_jxc_spye where bh='G7'"), QStringList{"6"});
        VERIFY_LEDGER_CLEAN(*m_conn);
        // Stock and supplier rows are cleared on the server side, like the documents in init, and
        // the goods are then deleted.
        QVERIFY(m_server.maintain(testsupport::ClearStockSql() + QStringLiteral(";delete from s_jxc_gys")));
        sql("delete from s_goods");
    }

    // --- Shift handover

    void handoverCoversTheDocumentsShown()
    {
        // Known documents of the cashier: cash 100 with change 10, UnionPay 50, coupon 10, stored
        // value 200; one of another cashier and one already handed over do not count.
        sql("insert into t_sale_hz (dh, czy, xj, zhl, yinlian, yhq, chzh, jck, xsk, qd, jbflag, xxrq) values "
            "('D1', 'c1', 100, 10, 0, 0, 0, 2, 0, 0, 0, '2026-01-01 09:00:00'),"
            "('D2', 'c1', 0, 0, 50, 10, 200, 0, 30, 15, 0, '2026-01-01 10:00:00'),"
            "('D3', 'x9', 999, 0, 0, 0, 0, 0, 0, 0, 0, '2026-01-01 10:00:00'),"
            "('D4', 'c1', 500, 0, 0, 0, 0, 0, 0, 0, 1, '2025-12-31 10:00:00')");
        // An earlier handover on the same computer by another operator left 88 of cash, which the
        // window should show as carried over.
        sql("insert into t_jbgl (IP, czy, gsbh, endrq, xfje) values ('till-1', 'c0', '001', '2025-12-31 20:00:00', "
            "88)");
        const QString pdf = m_dir.filePath(QStringLiteral("handover.pdf"));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        common::DialogRecorder rec;
        TForm_jbgl window;
        // The computer name ties this window to the till-1 handover row above.
        window.setComputerName(QStringLiteral("till-1"));
        window.show();
        // The figures are loaded when the window is shown, so they are read only after it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList shown{"xj_Edit",  "yinlian_Edit", "chzh_Edit", "yhq_Edit", "jck_Edit",
                                "xsk_Edit", "qd_Edit",      "zje_Edit",  "qbjj_Edit"};
        QStringList figures;
        for (const QString& name : shown) figures << window.field(name)->text();
        // Cash is 100 − 10 change = 90. Only D1 and D2 count: D3 belongs to x9 and D4 is already
        // handed over. The total 150 equals 90 + 50 + 10, the cash, UnionPay and coupon figures.
        // The carried-over 88 comes from the till-1 row.
        QCOMPARE(figures,
                 (QStringList{"90.00", "50.00", "200.00", "10.00", "2.00", "30.00", "15.00", "150.00", "88.00"}));
        // A sale posted now belongs to the next shift.
        sql("insert into t_sale_hz (dh, czy, xj, zhl, jbflag, xxrq) values ('D5', 'c1', 70, 0, 0, '2026-01-01 "
            "11:00:00')");
        // Both fields are cleared before typing so keyClicks does not append to text already in
        // them.
        window.field(QStringLiteral("sjje_Edit"))->clear();
        window.field(QStringLiteral("xfje_Edit"))->clear();
        QTest::keyClicks(window.field(QStringLiteral("sjje_Edit")), QStringLiteral("140"));
        QTest::keyClick(window.field(QStringLiteral("sjje_Edit")), Qt::Key_Return);
        QTest::keyClicks(window.field(QStringLiteral("xfje_Edit")), QStringLiteral("38"));
        // Return moves on from the handed-in amount, and F2 in the next field books the handover.
        QTest::keyClick(window.field(QStringLiteral("xfje_Edit")), Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(
            rows("select IP, czy, xj, yinlian, chzh, yhq, jck, xsk, qd, zje, sjje, xfje from t_jbgl where czy='c1'"),
            QStringList{"till-1|c1|90|50|200|10|2|30|15|150|140|38"});
        // D1 and D2 are marked handed over; D3, which belongs to another cashier, and D5, posted
        // after the window loaded, stay open.
        QCOMPARE(rows("select dh from t_sale_hz where jbflag=0 order by dh"), (QStringList{"D3", "D5"}));
        // Booked once: the button is off, F2 does nothing more.
        QVERIFY(!window.button(QStringLiteral("qd_Button"))->isEnabled());
        // A second F2 adds no row because the confirm button is disabled.
        QTest::keyClick(window.field(QStringLiteral("xfje_Edit")), Qt::Key_F2);
        QCOMPARE(rows("select count(*) from t_jbgl where czy='c1'"), QStringList{"1"});
        QVERIFY(window.button(QStringLiteral("dy_Button"))->isEnabled());
        // F5 prints the voucher to handover.pdf and closes the window.
        QTest::keyClick(window.field(QStringLiteral("xfje_Edit")), Qt::Key_F5);
        QVERIFY(!window.isVisible());
        const QString voucher = PdfText(pdf);
        // The expected texts use plain colons because PdfText folds full-width ones.
        for (const QString& expected : {QStringLiteral("交班票据"), QStringLiteral("前班交接:88.00"),
                                        QStringLiteral("现金收入:90.00"), QStringLiteral("营业款总额:150.00"),
                                        QStringLiteral("上交营业款:140.00"), QStringLiteral("交班按员工:收银员")})
            QVERIFY2(voucher.contains(expected), qPrintable(expected + QLatin1Char('\n') + voucher));

        // The next shift on this computer: the sale posted meanwhile, and the cash left over.
        TForm_jbgl next;
        next.setComputerName(QStringLiteral("till-1"));
        // The next shift on till-1 picks up D5's 70 of cash, and the cash left over, 38, becomes
        // its carried-over amount.
        QVERIFY(common::Guarded([&] { next.load(); }));
        QCOMPARE(next.field(QStringLiteral("xj_Edit"))->text(), QStringLiteral("70.00"));
        QCOMPARE(next.field(QStringLiteral("qbjj_Edit"))->text(), QStringLiteral("38.00"));
    }

    void handoverWithoutDocuments()
    {
        common::DialogRecorder rec;
        {
            // Previewing first closes the window and books nothing.
            TForm_jbgl window;
            window.setComputerName(QStringLiteral("till-9"));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The folder does not exist, so nothing can be previewed; the click still closes the
            // window as accepted and books nothing.
            SetPrintModuleDir(m_dir.filePath(QStringLiteral("nodll")));  // nothing to preview with
            QTest::mouseClick(window.button(QStringLiteral("yl_Button")), Qt::LeftButton);
            SetPrintModuleDir(QStringLiteral(VMHYGL_DLL_DIR));
            // The result is checked while the window still exists, before the block ends.
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QCOMPARE(rows("select count(*) from t_jbgl"), QStringList{"0"});
        }
        TForm_jbgl window;
        window.setComputerName(QStringLiteral("till-9"));
        // till-9 has no earlier handover, so every figure, the carried-over amount included, loads
        // as 0.00, and printing is disabled.
        QVERIFY(common::Guarded([&] { window.load(); }));
        for (const char* name : {"xj_Edit", "zje_Edit", "qbjj_Edit", "qd_Edit"})
            QCOMPARE(window.field(QString::fromLatin1(name))->text(), QStringLiteral("0.00"));
        QVERIFY(!window.button(QStringLiteral("dy_Button"))->isEnabled());
        // An empty handed-in field is booked as 0.
        window.field(QStringLiteral("sjje_Edit"))->clear();
        QVERIFY(common::Guarded([&] { window.confirm(); }));
        QCOMPARE(rows("select xj, zje, sjje, xfje, IP from t_jbgl"), QStringList{"0|0|0|0|till-9"});
        QVERIFY(rec.texts().isEmpty());
        // History: the branch's handovers up to the chosen time.
        window.historyDate()->setDateTime(QDateTime::currentDateTime().addSecs(5));
        window.tabs()->setCurrentIndex(1);
        QCOMPARE(window.history().recordCount(), 1);
    }

    void handoverProcedureRefuses_data()
    {
        QTest::addColumn<QString>("args");
        // The arguments go to the procedure by position; in these rows the eleventh value is the
        // handed-in amount.
        QTest::newRow("handed in below 0") << "'c1','001',0,0,0,0,0,0,0,0,-1,0,'','till',0";
        QTest::newRow("not a number") << "'c1','001',0,0,0,0,0,0,0,0,'x',0,'','till',0";
        // The call leaves out the last argument.
        QTest::newRow("no last row") << "'c1','001',0,0,0,0,0,0,0,0,0,0,'','till'";
        QTest::newRow("no operator") << "'','001',0,0,0,0,0,0,0,0,0,0,'','till',0";
    }
    void handoverProcedureRefuses()
    {
        QFETCH(QString, args);
        // The procedure answers 0 for a refusal, and no handover row is written.
        QCOMPARE(rows(QStringLiteral("exec p_save_jbgl ") + args), QStringList{"0"});
        QCOMPARE(rows("select count(*) from t_jbgl"), QStringList{"0"});
    }

private:
    // Opens the main window as the cashier (on a connection of its own: the main window closes it
    // when it goes), presses `key` and runs `work` on the modal window of type W once it is up,
    // then closes it. Whether the window came up.
    template <typename W>
    bool fromMainWindow(int key, const std::function<void(W&)>& work)
    {
        // The previous main window's session may still be closing on the server.
        std::unique_ptr<common::RemoteConnection> connection;
        // A login can fail while the previous main window's session is still closing, so it is
        // retried up to 20 times, 250 ms apart (about 5 seconds).
        for (int attempt = 0; attempt < 20 && !connection; ++attempt) {
            connection = m_server.connect(QStringLiteral("c1"), QStringLiteral("pw"));
            if (!connection) QTest::qWait(250);
        }
        if (!connection) {
            qWarning("the cashier could not log in");
            return false;
        }
        // While the main window runs, a data module on this fresh connection is current; m_dm is
        // recreated on the cashier connection when it is done.
        auto dm = std::make_unique<Tfrom_DM>(connection.get());
        bool opened = false;
        // The modal window runs its own event loop inside the key press, so a 10 ms timer polls
        // for it instead of code after keyClick.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Windows of any other type are ignored, and the timer keeps polling.
            auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!window) return;
            watch.stop();
            opened = true;
            // Guarded keeps an exception thrown by the work from escaping the modal loop; failed
            // QCOMPAREs are still recorded.
            common::Guarded([&] { work(*window); });
            // The work may already have closed the window, e.g. by printing with F5; otherwise
            // rejecting it ends the modal loop so keyClick can return.
            if (window->isVisible()) window->reject();
        });
        watch.start();
        {
            // The main window is destroyed at the end of this block, which closes its connection
            // as described above.
            Tfrm_main main(nullptr);
            main.show();
            QApplication::setActiveWindow(&main);
            QTest::keyClick(&main, Qt::Key(key));
        }
        // A main window that goes ends the program with a queued exit, which would end the next
        // window's modal loop at once: run it out in an application loop of its own (exec clears
        // the exit when it returns).
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // quit is queued first, so this exec takes the main window's queued exit and then returns.
        QCoreApplication::exec();
        dm.reset();
        m_dm = std::make_unique<Tfrom_DM>(m_cashier.get());
        return opened;
    }
    // Statements go to the server with the "my@sql@% " prefix; a failure marks the test failed
    // with the statement as its message.
    void sql(const QString& text) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(text)); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }
    QStringList rows(const QString& text)
    {
        QCborMap r;
        // On failure the error text is returned as the only row, so the QCOMPARE that follows
        // prints it.
        if (!m_conn->open(QStringLiteral("my@sql@% ") + text, &r)) return {m_conn->lastError()};
        QStringList out;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
            QStringList cells;
            for (const QCborValue& cell : row.toArray()) {
                // Numbers in their shortest form, whether stored as numbers or decimal texts.
                const QString text = cell.isDouble() ? QString::number(cell.toDouble()) : cell.toVariant().toString();
                const auto number = Money::parse(text);
                // Codes with a leading zero followed by a digit stay text, so "001" is not turned
                // into 1, while "0.5" is still read as a number.
                const bool code = text.size() > 1 && text.startsWith(QLatin1Char('0')) && text.at(1).isDigit();
                // Numbers compare in one form, e.g. a stored 45.00 reads as 45, matching the
                // expected strings.
                cells << (number && !code ? number->toPlainString() : text);
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList rows(const char* text) { return rows(QString::fromUtf8(text)); }

    // Holds the settings folder, the PDFs and the nodll path, and removes them when the test
    // object goes.
    QTemporaryDir m_dir;
    testsupport::ServerFixture m_server;
    // Default connection of the fixture; all setup SQL, checks and stock helpers run through it.
    std::unique_ptr<common::RemoteConnection> m_conn;
    // The cashier's login for the whole run; m_dm is built on it.
    std::unique_ptr<common::RemoteConnection> m_cashier;
    std::unique_ptr<Tfrom_DM> m_dm;
};

// QTEST_MAIN sets up the application the widgets need and runs every private slot in order.
QTEST_MAIN(TestFrontDesk)
#include "test_frontdesk.moc"
