// Prepaid packages against a real server: the usability rule (in the client and in the
// database), the purchase windows, the balances the database keeps, and the payment-kind and
// swipe windows of the checkout.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/packages/tform_spxs.h"
#include "client/packages/tform_spxs_xzh.h"
#include "client/packages/tform_xcsp.h"
#include "client/packages/tfrm_xzhskxm.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/packagerules.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Dates are built relative to the run day, so the rows stay valid whenever the suite runs. An
// offset of 0 is today, -1 is yesterday and 30 is a month ahead, written as date text by
// common::DateText.
QString day(int offset)
{
    return common::DateText(QDate::currentDate().addDays(offset));
}

// The edit is found by object name. A failed QVERIFY2 returns from this helper only, so the
// calling test is already failed but keeps running until its own checks stop it.
void setText(QWidget* window, const char* name, const QString& text)
{
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(edit, name);
    edit->setText(text);
}

}  // namespace

// Most tests make their own card through card100, so rows left behind never share a card number
// with a later test. Tests that change parameter 20, 34 or 35 write 0 back as their last step.
class TestPackages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // start fills this text, and it is shown as the failure message if the fixture cannot
        // start.
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // The admin connection carries the test's own statements, run through exec and value.
        m_conn = &m_client.admin();
        QVERIFY(m_conn);
        // Three goods priced 30, 50 and 80; the tests price rows against them, and cardCash pays
        // for G3 at 80 with card cash.
        exec("insert into s_goods (bh, mch, dj) values ('G1', '游泳', 30), ('G2', '健身', 50), ('G3', '桑拿', 80)");
        // A single clerk row, which swipeOffers expects as the first salesperson entry.
        exec("insert into s_czy (bh, mch, zjm, flag) values ('y1', '店员', 'y1DY', 0)");
    }

    // The signed-in operator is reset before each test, so rows written by the windows carry admin
    // as their operator, as countPurchaseIsAllOrNothing checks in the czy column.
    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }
    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    // --- The usability rule

    void usability_data()
    {
        QTest::addColumn<bool>("count");  // limited-count (else limited-time)
        QTest::addColumn<int>("sl");
        // The end date is given as text; an empty string means none, and 1900-01-01 must be read
        // the same way.
        QTest::addColumn<QString>("endrq");
        QTest::addColumn<bool>("usable");
        QTest::newRow("count: no end date") << true << 3 << QString() << true;
        QTest::newRow("count: 1900-01-01 is no end date") << true << 3 << QStringLiteral("1900-01-01") << true;
        QTest::newRow("count: ends today") << true << 3 << day(0) << true;
        // One day past the end makes a count package unusable even with uses left.
        QTest::newRow("count: ended yesterday") << true << 3 << day(-1) << false;
        // Zero uses left is unusable whatever the date.
        QTest::newRow("count: no uses left") << true << 0 << QString() << false;
        // Limited-time rows pass sl 0 because only the end date decides them.
        QTest::newRow("time: ends today") << false << 0 << day(0) << true;
        QTest::newRow("time: ended yesterday") << false << 0 << day(-1) << false;
        QTest::newRow("time: ends tomorrow") << false << 0 << day(1) << true;
    }
    void usability()
    {
        QFETCH(bool, count);
        QFETCH(int, sl);
        QFETCH(QString, endrq);
        QFETCH(bool, usable);
        // Each case is checked at 23:59:30 as well as now, which shows that the whole final day
        // counts and not only the time up to the current moment.
        const QDateTime lateToday(QDate::currentDate(), QTime(23, 59, 30));
        const QDateTime now = QDateTime::currentDateTime();
        if (count) {
            QCOMPARE(common::CountPackageUsable(sl, endrq, lateToday), usable);
            QCOMPARE(common::CountPackageUsable(sl, endrq, now), usable);
        } else {
            QCOMPARE(common::TimePackageUsable(endrq, lateToday), usable);
            QCOMPARE(common::TimePackageUsable(endrq, now), usable);
        }
        // The views answer by the same rule.
        const QString date = endrq.isEmpty() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(endrq);
        // The balances are written on the file to try the rule: no client text writes them.
        QVERIFY(m_client.maintain("delete from t_spxc where bh='U'; delete from t_spxs where bh='U'"));
        if (count) {
            // The count balance row is written straight into t_spxc, with no purchase row behind
            // it.
            QVERIFY(m_client.maintain(QStringLiteral("insert into t_spxc (bh, spbh, sl, endrq) values ('U', 'G1', %1, %2)")
                                          .arg(sl)
                                          .arg(date)));
            // ky is read as text, "1" or "0", and must match the client's answer for the same uses
            // and date.
            QCOMPARE(value("select ky from V_sk_spxc where bh='U'"),
                     usable ? QStringLiteral("1") : QStringLiteral("0"));
        } else {
            // The time row needs card U. The insert is skipped when an earlier data row has
            // already made that card.
            exec(
                QStringLiteral("insert into s_card (bh, state) select 'U', '启用' where not exists (select 1 from "
                               "s_card where bh='U')"));
            // The time row goes through the test's own connection, unlike the count row, which is
            // written through maintain.
            exec(QStringLiteral("insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('U', 'G1', 10, '现金', %1)")
                     .arg(date));
            QCOMPARE(value("select ky from V_sk_spxs where bh='U'"),
                     usable ? QStringLiteral("1") : QStringLiteral("0"));
            // The days left are shown to two places: in the last minutes of the final day they
            // read 0.00 while the package is still usable.
            const auto left = common::DaysLeft(endrq, QDateTime::currentDateTime());
            // ysl > 0 must agree with DaysLeft being present and above zero; a missing value
            // counts as not above zero.
            QCOMPARE(value("select ysl > 0 from V_sk_spxs where bh='U'"),
                     left && *left > common::Money() ? QStringLiteral("1") : QStringLiteral("0"));
            // A usable package never shows negative days left.
            QVERIFY(!usable || (left && *left >= common::Money()));
        }
        // The balance was written by hand to try the rule: it goes again.
        QVERIFY(m_client.maintain("delete from t_spxc where bh='U'"));
    }

    // --- Balances the database keeps

    void countBalance_data()
    {
        QTest::addColumn<QString>("accumulate");  // parameter 20
        QTest::addColumn<QString>("oldEnd");      // end date of the balance held ("-": none held)
        QTest::addColumn<QString>("newEnd");
        QTest::addColumn<QString>("expected");  // sl|endrq, or the refusal
        // A first purchase gives 4 uses with the new end date.
        QTest::newRow("first purchase") << "0"
                                        << "-" << day(30) << QStringLiteral("4|%1").arg(day(30));
        // With accumulation off, an old balance that is still usable (its end is day 60) refuses
        // the new purchase, so expected holds the refusal text.
        QTest::newRow("not accumulating: refused while the paid uses are usable")
            << "0" << day(60) << day(30) << QStringLiteral("该项目还有未用完的次数，用完或到期后才能再次购置");
        QTest::newRow("not accumulating: a run-out balance starts anew")
            << "0" << day(-2) << day(30) << QStringLiteral("4|%1").arg(day(30));
        // With accumulation on, 5 + 4 = 9 uses, and the later of day(60) and day(30) stays.
        QTest::newRow("accumulating: uses added, later end date")
            << "1" << day(60) << day(30) << QStringLiteral("9|%1").arg(day(60));
        // An empty new end date is written as null and ranks as the latest end, so the balance
        // becomes 9 with no end date.
        QTest::newRow("accumulating: no end date is the latest") << "1" << day(60) << ""
                                                                 << "9|";
        // A balance whose end has passed is replaced, not added to, even when accumulation is on.
        QTest::newRow("accumulating: a run-out balance starts anew")
            << "1" << day(-2) << day(30) << QStringLiteral("4|%1").arg(day(30));
    }
    void countBalance()
    {
        QFETCH(QString, accumulate);
        QFETCH(QString, oldEnd);
        QFETCH(QString, newEnd);
        QFETCH(QString, expected);
        const QString card = card100();
        // Both purchases use this statement with id 1 and the same time; only the uses, amount and
        // end date differ.
        const QString purchase = QStringLiteral(
            "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq, rq) values "
            "(1, '%1', 'G1', '游泳', 30, %2, %3, '现金', %4, '2026-01-01 10:00')");
        // The old balance: an earlier purchase (stamped in the same minute: timing does not matter).
        if (oldEnd != QLatin1String("-"))
            exec(purchase.arg(card).arg(5).arg(150).arg(QStringLiteral("'%1'").arg(oldEnd)));
        // Parameter 20 is set before the second purchase, which is the one each case tests.
        exec(QStringLiteral("update s_system_param set paramvalue='%1' where sn=20").arg(accumulate));
        // execute is called directly rather than through exec, so a refusal comes back as false
        // instead of failing the test.
        const bool saved = m_conn->execute(CommandText(
            purchase.arg(card).arg(4).arg(120).arg(newEnd.isEmpty() ? QStringLiteral("null")
                                                                    : QStringLiteral("'%1'").arg(newEnd))));
        // The balance is read as sl|endrq with a null end shown empty; for example, "9|" means 9
        // uses and no end date.
        const QString balance =
            value(QStringLiteral("select sl || '|' || ifnull(endrq, '') from t_spxc where bh='%1' and spbh='G1'")
                      .arg(card));
        // An expected value containing a bar is a balance; any other value is a refusal text.
        if (expected.contains(QLatin1Char('|'))) {
            QVERIFY2(saved, qPrintable(m_conn->lastError()));
            QCOMPARE(balance, expected);
        } else {
            QVERIFY(!saved);
            QVERIFY2(m_conn->lastError().contains(expected), qPrintable(m_conn->lastError()));
            // After a refusal, the old 5 uses and the old end date are unchanged.
            QCOMPARE(balance, QStringLiteral("5|%1").arg(oldEnd));
        }
        // Accumulation is turned back off for the next data row.
        exec("update s_system_param set paramvalue='0' where sn=20");
    }

    // --- Purchase windows

    void countPurchaseIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("state");
        // When set, the second row's amount becomes -5 after addRow has accepted it, so the
        // refusal can only come at save.
        QTest::addColumn<bool>("negativeSecond");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("reason");
        QTest::newRow("two rows saved") << QStringLiteral("启用") << false << true << QString();
        QTest::newRow("second row refused: nothing written")
            << QStringLiteral("启用") << true << false << QStringLiteral("金额不能为负数");
        QTest::newRow("card not enabled: refused")
            << QStringLiteral("停用") << false << false << QStringLiteral("该卡没有启用");
    }
    void countPurchaseIsAllOrNothing()
    {
        QFETCH(QString, state);
        QFETCH(bool, negativeSecond);
        QFETCH(bool, saved);
        QFETCH(QString, reason);
        // The card gets a stored value of 100 in the state the case names; a card that is not
        // enabled must be refused by the save.
        const QString card = card100(state);
        // rec collects the message texts the window raises; they are read back through texts() and
        // lastText().
        common::DialogRecorder rec;
        // The window is opened on the card with a shown balance of 100.00, and the R1 given here
        // comes back in each row's xxbh.
        TForm_xcsp window(
            {card, QStringLiteral("R1"), QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("100.00")});
        QCOMPARE(window.windowTitle(), QStringLiteral("购置限次卡 会员卡号：") + card);
        QVERIFY(common::Guarded([&] { window.load(); }));
        // G1 gives 3 × 30 = 90.00 and G2 gives 2 × 50 = 100.00.
        addCountRow(window, "G1", "30", "3");
        addCountRow(window, "G2", "50", "2");
        QCOMPARE(window.rows().recordCount(), 2);
        QCOMPARE(window.rows().text(0, window.rows().fieldIndex(u"je")), QStringLiteral("90.00"));
        QCOMPARE(window.rows().text(0, window.rows().fieldIndex(u"czy")), QStringLiteral("admin"));
        QCOMPARE(window.rows().text(0, window.rows().fieldIndex(u"xxbh")), QStringLiteral("R1"));
        // The edit goes straight into the window's rows, past addRow's own checks.
        if (negativeSecond) {
            window.rows().moveTo(1);
            window.rows().edit();
            window.rows().setValue(u"je", -5);
            window.rows().post();
        }
        // The save's outcome must match the case, and so must the dialog result.
        QCOMPARE(common::Guarded([&] { window.save(); }), saved);
        QCOMPARE(window.result() == QDialog::Accepted, saved);
        // Both rows or neither appear, in the detail table and in the balance table alike; a
        // refused second row leaves the first unwritten too.
        QCOMPARE(value(QStringLiteral("select count(*) from t_spxc_mx where bh='%1'").arg(card)),
                 saved ? QStringLiteral("2") : QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("select count(*) from t_spxc where bh='%1'").arg(card)),
                 saved ? QStringLiteral("2") : QStringLiteral("0"));
        if (saved) {
            // Saved rows get ids 1 and 2 in the order they were added, cash as payment, and no end
            // date.
            QCOMPARE(value(QStringLiteral("select group_concat(id || ':' || fkfsh || ':' || sl || ':' || ifnull(endrq, "
                                          "'-')) from t_spxc_mx where bh='%1'")
                               .arg(card)),
                     QStringLiteral("1:现金:3:-,2:现金:2:-"));
            QVERIFY(rec.texts().isEmpty());
        } else {
            // On refusal the first message is the general save failure and the last one is the
            // specific reason.
            QCOMPARE(rec.texts().value(0), QStringLiteral("保存数据失败"));
            QCOMPARE(rec.lastText(), reason);
        }
    }

    // addRow's checks are walked in order: empty quantity, missing goods, quantity not above zero,
    // empty amount, negative amount. Each step supplies what the previous check asked for, so the
    // next check is reached. An empty save is refused first.
    void countPurchaseRefusals()
    {
        const QString card = card100();
        common::DialogRecorder rec;
        TForm_xcsp window({card, {}, {}, {}, QStringLiteral("100.00")});
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(!common::Guarded([&] { window.save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("没有添加商品，不能保存!"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("数量不能为空！"));
        setText(&window, "sl_edit", QStringLiteral("2"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("项目不能为空！"));
        window.setGoods(QStringLiteral("G1"), QStringLiteral("游泳"), QStringLiteral("30.00"));
        setText(&window, "sl_edit", QStringLiteral("0"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("数量必须大于0！"));
        setText(&window, "sl_edit", QStringLiteral("2"));
        setText(&window, "je_edit", QString());
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("金额不能为空"));
        setText(&window, "je_edit", QStringLiteral("-1"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("金额不能为负数！"));
        // None of the refused calls left a row in the window.
        QVERIFY(window.rows().isEmpty());
    }

    void keysAndCaptionBar()
    {
        const QString card = card100();
        common::DialogRecorder rec;
        TForm_xcsp window({card, {}, {}, {}, QStringLiteral("100.00")});
        QVERIFY(common::Guarded([&] { window.load(); }));
        window.setGoods(QStringLiteral("G1"), QStringLiteral("游泳"), QStringLiteral("30.00"));
        auto* quantity = window.findChild<QLineEdit*>(QStringLiteral("sl_edit"));
        // Typing 2 for goods priced 30.00 fills the amount with 2 × 30 = 60.00.
        QTest::keyClicks(quantity, QStringLiteral("2"));
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("je_edit"))->text(), QStringLiteral("60.00"));
        // The numeric pad's "+" adds the row and is not typed.
        QTest::keyClick(quantity, Qt::Key_Plus, Qt::KeypadModifier);
        // The row is added and the quantity edit is cleared, ready for the next entry.
        QCOMPARE(window.rows().recordCount(), 1);
        QCOMPARE(quantity->text(), QString());
        // The amount footer shows 60.00 for the single row.
        QCOMPARE(window.rowGrid()->footerText(2), QStringLiteral("60.00"));
        // A right click on the caption bar closes the window.
        auto* caption = window.findChild<QWidget*>(QStringLiteral("title_Panel"));
        QVERIFY(caption);
        window.show();
        QVERIFY(window.isVisible());
        // The right click needs the window shown, which is why it is shown first.
        QTest::mouseClick(caption, Qt::RightButton);
        QVERIFY(!window.isVisible());
        // Closing this way rejects the dialog, and no purchase is written for the card.
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QCOMPARE(value(QStringLiteral("select count(*) from t_spxc_mx where bh='%1'").arg(card)), QStringLiteral("0"));
    }

    void cardCash_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shownBalance");
        QTest::addColumn<QString>("message");  // empty: saved
        QTest::addColumn<QString>("balanceAfter");
        // Paying the whole stored value of 100 is allowed and leaves 0.00.
        QTest::newRow("100 of 100 accepted") << "100"
                                             << "100.00" << QString() << "0.00";
        // One cent over the stored value is refused, and the value stays 100.00.
        QTest::newRow("100.01 of 100 refused")
            << "100.01"
            << "100.00" << QStringLiteral("卡现金不足！，请选择其他付款方式") << "100.00";
        // Another counter spent the stored value after this window showed it: the server refuses.
        QTest::newRow("balance gone meanwhile: refused by the server")
            << "150"
            << "200.00" << QStringLiteral("卡现金不足！，请选择其他付款方式") << "100.00";
    }
    void cardCash()
    {
        QFETCH(QString, amount);
        QFETCH(QString, shownBalance);
        QFETCH(QString, message);
        QFETCH(QString, balanceAfter);
        const QString card = card100();
        common::DialogRecorder rec;
        // shownBalance is what the window is told. The card really holds 100, so in the last row
        // the window lets 150 through and the save must still be refused.
        TForm_spxs window({card, {}, {}, {}, shownBalance});
        QVERIFY(common::Guarded([&] { window.load(); }));
        window.setGoods(QStringLiteral("G3"), QStringLiteral("桑拿"), QStringLiteral("80.00"));
        setText(&window, "je_edit", amount);
        QVERIFY(common::Guarded([&] { window.addRow(); }));
        // The payment kind is picked by its text in the form's combo box.
        window.form()->findChild<QComboBox*>(QStringLiteral("fkfsh_edit"))->setCurrentText(QStringLiteral("卡现金"));
        QCOMPARE(common::Guarded([&] { window.save(); }), message.isEmpty());
        if (!message.isEmpty()) QCOMPARE(rec.lastText(), message);
        // ye is formatted to two places, so it compares with texts such as "0.00".
        QCOMPARE(value(QStringLiteral("select printf('%.2f', ye) from s_card where bh='%1'").arg(card)), balanceAfter);
        // A refused payment leaves no time row for the card.
        QCOMPARE(value(QStringLiteral("select count(*) from t_spxs where bh='%1'").arg(card)),
                 message.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void timeRowsGetConsecutiveIds()
    {
        const QString card = card100();
        // A row with id 41 on card U shows that ids continue from the whole table, not just from
        // this card's rows.
        exec("insert into t_spxs (id, bh, spbh, je, fkfsh, endrq) values (41, 'U', 'G2', 1, '现金', '2020-01-01')");
        common::DialogRecorder rec;
        TForm_spxs window({card, {}, {}, {}, QStringLiteral("100.00")});
        QVERIFY(common::Guarded([&] { window.load(); }));
        // Two different goods are added; a third addRow with G1 again is refused below.
        for (const char* goods : {"G1", "G2"}) {
            window.setGoods(QString::fromLatin1(goods), QStringLiteral("项目"), QStringLiteral("30.00"));
            QVERIFY(common::Guarded([&] { window.addRow(); }));
        }
        // The same goods twice in one purchase.
        window.setGoods(QStringLiteral("G1"), QStringLiteral("游泳"), QStringLiteral("30.00"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("该项目已经添加！"));
        QVERIFY(common::Guarded([&] { window.save(); }));
        // This is the largest id held by any other card. If it is 41, the new rows must be 42 and
        // 43.
        const QString largest = value("select max(id) from t_spxs where bh<>'" + card + "'");
        // Both saved rows hold sl 0 and xsflag 0.
        QCOMPARE(value(QStringLiteral("select group_concat(id || ':' || spbh || ':' || sl || ':' || xsflag, ',') from "
                                      "t_spxs where bh='%1'")
                           .arg(card)),
                 QStringLiteral("%1:G1:0:0,%2:G2:0:0").arg(largest.toInt() + 1).arg(largest.toInt() + 2));
    }

    // A time package held for the goods, even one that ended 30 days ago, blocks another purchase
    // of it. The refusal asks for an extension instead.
    void timePackageHeldIsRefused()
    {
        const QString card = card100();
        exec(QStringLiteral("insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('%1', 'G1', 10, '现金', '%2')")
                 .arg(card, day(-30)));
        common::DialogRecorder rec;
        TForm_spxs window({card, {}, {}, {}, QStringLiteral("100.00")});
        QVERIFY(common::Guarded([&] { window.load(); }));
        window.setGoods(QStringLiteral("G1"), QStringLiteral("游泳"), QStringLiteral("30.00"));
        QVERIFY(!common::Guarded([&] { window.addRow(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("该项目已经存在,请进行延时操作!"));
        // The database refuses it too (and the unique index stands behind that).
        QVERIFY(!m_conn->execute(CommandText(
            QStringLiteral("insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('%1', 'G1', 10, '现金', '%2')")
                .arg(card, day(30)))));
    }

    // --- Payment-kind window

    void paymentKindDefault_data()
    {
        QTest::addColumn<QString>("setup");  // statements with %1 for the card
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("countShown");
        QTest::addColumn<QString>("timeShown");
        // The wallet holds 100, tied to G1 through t_dzqb_sp_tmp.
        const QString wallet = QStringLiteral(
            "insert into t_dzqb_sp_tmp (bh, spbh, czy) values ('%1', 'G1', 'admin');"
            "insert into t_dzqb (bh, je, czy) values ('%1', 100, 'admin');");
        // When both a count package and the wallet can pay, the count package is chosen, and its 5
        // uses are shown.
        QTest::newRow("count package and wallet: count chosen")
            << wallet + QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', "
                                       "'G1', '游泳', 0, 5, 0, '现金')")
            << "jck_rb"
            << "5"
            << "0";
        // A count package ending today is still usable, so its 3 uses show and it is chosen.
        QTest::newRow("count ending today: usable")
            << QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq) values (1, '%1', "
                              "'G1', '游泳', 0, 3, 0, '现金', '%2')")
                   .arg(QStringLiteral("%1"), day(0))
            << "jck_rb"
            << "3"
            << "0";
        // The count package ended yesterday and shows 0, so the time package ending today is
        // chosen and shows its 80.00.
        QTest::newRow("count run out, time current: time chosen")
            << QStringLiteral(
                   "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq) values (1, '%1', 'G1', '游泳', "
                   "0, 3, 0, '现金', '%2');"
                   "insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('%1', 'G1', 80, '现金', '%3')")
                   .arg(QStringLiteral("%1"), day(-1), day(0))
            << "xsk_rb"
            << "0"
            << "80.00";
        QTest::newRow("wallet only") << wallet << "dzje_rb"
                                     << "0"
                                     << "0";
        // Wallet money tied only to G3 gives G1 no default: no button is checked, so chosen is
        // empty.
        QTest::newRow("wallet money but not for this goods: nothing")
            << QStringLiteral("insert into t_dzqb_sp_tmp (bh, spbh, czy) values ('%1', 'G3', 'admin');"
                              "insert into t_dzqb (bh, je, czy) values ('%1', 100, 'admin')")
            << ""
            << "0"
            << "0";
    }
    void paymentKindDefault()
    {
        QFETCH(QString, setup);
        QFETCH(QString, chosen);
        QFETCH(QString, countShown);
        QFETCH(QString, timeShown);
        const QString card = card100();
        // setup still holds %1 for the card; any dates were already filled in by the data
        // function.
        exec(setup.arg(card));
        common::DialogRecorder rec;
        // The window is opened for G1 at a price of 30.
        TForm_spxs_xzh window({card, QStringLiteral("G1"), common::Money(30)});
        QVERIFY(common::Guarded([&] { window.load(); }));
        QString checked;
        // checked stays empty when none of the three buttons is on.
        for (QRadioButton* b : {window.walletChoice(), window.timeChoice(), window.countChoice()})
            if (b->isChecked()) checked = b->objectName();
        QCOMPARE(checked, chosen);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("y_jck_Edit"))->text(), countShown);
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("y_jsk_Edit"))->text(), timeShown);
        QCOMPARE(window.amountText(), QStringLiteral("30.00"));
        QVERIFY(!window.walletDiscount());
        QVERIFY(rec.texts().isEmpty());
    }

    void paymentKindSave_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        // The line kind the window reports: 0 after a refusal, and otherwise 1 for count, 2 for
        // time and 3 for wallet, as the rows expect.
        QTest::addColumn<int>("kind");
        // With the wallet at 50 and a price of 20, 3 × 20 = 60 is short while 2 × 20 = 40 fits.
        QTest::newRow("wallet 50, 3 x 20: short") << "dzje_rb"
                                                  << "3" << QStringLiteral("电子钱包金额不足！") << 0;
        QTest::newRow("wallet 50, 2 x 20") << "dzje_rb"
                                           << "2" << QString() << 3;
        // Five uses are held: 6 is short and 5 is exactly enough.
        QTest::newRow("count 5, quantity 6: short") << "jck_rb"
                                                    << "6" << QStringLiteral("计次卡数量不足！") << 0;
        QTest::newRow("count 5, quantity 5") << "jck_rb"
                                             << "5" << QString() << 1;
        // The time entitlement runs ten days ahead and accepts a quantity of 4.
        QTest::newRow("time entitlement") << "xsk_rb"
                                          << "4" << QString() << 2;
        QTest::newRow("no quantity") << "jck_rb"
                                     << "" << QStringLiteral("消费数量不能为空！") << 0;
    }
    void paymentKindSave()
    {
        QFETCH(QString, choice);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        QFETCH(int, kind);
        const QString card = card100();
        // The card gets all three ways to pay for G2: a wallet of 50, five counted uses, and a
        // time entitlement ending in ten days.
        exec(QStringLiteral("insert into t_dzqb_sp_tmp (bh, spbh, czy) values ('%1', 'G2', 'admin');"
                            "insert into t_dzqb (bh, je, czy) values ('%1', 50, 'admin');"
                            "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', 'G2', '健身', "
                            "0, 5, 0, '现金');"
                            "insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('%1', 'G2', 80, '现金', '%2')")
                 .arg(card, day(10)));
        common::DialogRecorder rec;
        TForm_spxs_xzh window({card, QStringLiteral("G2"), common::Money(20)});
        QVERIFY(common::Guarded([&] { window.load(); }));
        // choice picks the radio button by its object name.
        window.findChild<QRadioButton*>(choice)->setChecked(true);
        window.quantityEdit()->setText(quantity);
        QCOMPARE(common::Guarded([&] { window.save(); }), message.isEmpty());
        // lastText is compared on success as well, where it must be empty.
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(window.lineKind(), kind);
        QCOMPARE(window.result() == QDialog::Accepted, message.isEmpty());
        // After a save, the window reports the quantity that was typed.
        if (message.isEmpty()) QCOMPARE(window.quantity(), quantity.toInt());
    }

    // --- Swipe window

    void swipeOffers_data()
    {
        // quickCount and quickTime are the values written to parameters 34 and 35.
        QTest::addColumn<QString>("quickCount");
        QTest::addColumn<QString>("quickTime");
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("countItems");
        QTest::addColumn<QString>("timeItems");
        // The index of the tab expected in front.
        QTest::addColumn<int>("front");
        // Only the usable G1 count package and the current G3 entitlement are listed; each is the
        // only row of its kind and comes ticked.
        QTest::newRow("both on: both kinds, single rows ticked, counts in front") << "1"
                                                                                  << "1" << 2 << "G1:1"
                                                                                  << "G3:1" << 0;
        // With counts off, only the time tab is offered and index 1 comes to the front.
        QTest::newRow("limited time only") << "0"
                                           << "1" << 1 << ""
                                           << "G3:1" << 1;
        QTest::newRow("both off") << "0"
                                  << "0" << 0 << ""
                                  << "" << 0;
    }
    void swipeOffers()
    {
        QFETCH(QString, quickCount);
        QFETCH(QString, quickTime);
        QFETCH(int, offered);
        QFETCH(QString, countItems);
        QFETCH(QString, timeItems);
        QFETCH(int, front);
        const QString card = card100();
        // One usable count package, one run out; one current entitlement, one run out.
        exec(QStringLiteral(
                 "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq) values (1, '%1', 'G1', '游泳', 0, 4, "
                 "0, '现金', null), (2, '%1', 'G2', '健身', 0, 4, 0, '现金', '%2');"
                 "insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('%1', 'G3', 80, '现金', '%3'), ('%1', 'G2', "
                 "80, '现金', '%2');"
                 "update s_system_param set paramvalue='%4' where sn=34;"
                 "update s_system_param set paramvalue='%5' where sn=35")
                 .arg(card, day(-1), day(0), quickCount, quickTime));
        common::DialogRecorder rec;
        // The swipe window is opened on the card alone.
        Tfrm_xzhskxm window(card);
        QVERIFY(common::Guarded([&] { window.load(); }));
        QCOMPARE(window.offeredKinds(), offered);
        // items renders a row set as spbh:flag pairs joined by commas, for example "G1:1".
        auto items = [](common::DataSet& rows) {
            QStringList out;
            for (int r = 0; r < rows.recordCount(); ++r)
                out << rows.text(r, rows.fieldIndex(u"spbh")) + QLatin1Char(':') +
                           (rows.value(r, rows.fieldIndex(u"flag")).toBool() ? "1" : "0");
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(items(window.countItems()), countItems);
        QCOMPARE(items(window.timeItems()), timeItems);
        QCOMPARE(window.tabs()->currentIndex(), front);
        // The clerk from initTestCase is the first entry, shown as code and name joined by a dash,
        // and no salesperson is preselected.
        QCOMPARE(window.salespersonList()->itemText(0), QStringLiteral("y1-店员"));
        QCOMPARE(window.salespersonCode(), QString());
        // Both quick-offer parameters go back to 0.
        exec("update s_system_param set paramvalue='0' where sn in (34, 35)");
    }

    // With four uses remaining, the row starts at 1 use. Asking for 5 is refused and leaves 1,
    // while asking for 4 is kept through the save.
    void swipeUsesNotAboveRemaining()
    {
        const QString card = card100();
        // Parameter 34 is turned on so the count package is offered.
        exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', 'G1', '游泳', 0, 4, 0, '现金'); update s_system_param set "
                            "paramvalue='1' where sn=34")
                 .arg(card));
        common::DialogRecorder rec;
        Tfrm_xzhskxm window(card);
        QVERIFY(common::Guarded([&] { window.load(); }));
        QCOMPARE(window.countItems().text(0, window.countItems().fieldIndex(u"xsl")), QStringLiteral("1"));
        QVERIFY(!window.setUses(0, 5));
        QCOMPARE(rec.lastText(), QStringLiteral("本次消费数量不能大于剩余数量"));
        QCOMPARE(window.countItems().text(0, window.countItems().fieldIndex(u"xsl")), QStringLiteral("1"));
        QVERIFY(window.setUses(0, 4));
        QVERIFY(common::Guarded([&] { window.save(); }));
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(window.countItems().text(0, window.countItems().fieldIndex(u"xsl")), QStringLiteral("4"));
        exec("update s_system_param set paramvalue='0' where sn=34");
    }

private:
    // A false result from execute fails the current test with the statement and the server's error
    // text; tests that expect a refusal call m_conn->execute directly instead.
    void exec(const QString& sql)
    {
        QVERIFY2(m_conn->execute(CommandText(sql)), qPrintable(sql + QLatin1Char(' ') + m_conn->lastError()));
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Query results are compared as text, such as "1" or "100.00".
    QString value(const QString& sql) { return testsupport::QueryValue(*m_conn, sql); }
    QString value(const char* sql) { return value(QString::fromUtf8(sql)); }

    // A new enabled card (or in `state`) with a stored value of 100.
    QString card100(const QString& state = QStringLiteral("启用"))
    {
        // Card numbers K1, K2 and so on count up over the whole run, so each call returns a card
        // no earlier test used.
        const QString card = QStringLiteral("K%1").arg(++m_cards);
        // Every card gets xxbh R1 and a stored value of 100.
        exec(
            QStringLiteral("insert into s_card (bh, xxbh, state, ye) values ('%1', 'R1', '%2', 100)").arg(card, state));
        return card;
    }

    // Sets the goods and quantity, then adds the row; the window fills the amount from price times
    // quantity.
    void addCountRow(TForm_xcsp& window, const char* goods, const char* price, const char* quantity)
    {
        window.setGoods(QString::fromLatin1(goods), QStringLiteral("项目"), QString::fromLatin1(price));
        setText(&window, "sl_edit", QString::fromLatin1(quantity));
        QVERIFY(common::Guarded([&] { window.addRow(); }));
    }

    // Started in initTestCase, and the source of the admin connection.
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
    // The counter behind card100's card numbers.
    int m_cards = 0;
};

QTEST_MAIN(TestPackages)
#include "test_packages.moc"
