// The consumption checkout: line pricing and totals, card identification, the card-entry timing,
// and the pending lines with their reserved counts against a real server.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "client/cards/tform_card_kl.h"
#include "client/checkout/cardidentity.h"
#include "client/checkout/customerdisplay.h"
#include "client/checkout/pendinglines.h"
#include "client/checkout/salecalc.h"
#include "client/checkout/tform_xfjzh.h"
#include "client/core/datamodule.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainwindow.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/packages/tform_spxs_xzh.h"
#include "client/packages/tfrm_xzhskxm.h"
#include "common/dialogs.h"
#include "common/password.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"

using namespace client;
using common::Money;
using common::Rounding;

namespace {

// Turns a literal such as "12.3" into Money; every literal passed in this file parses, so the
// result is dereferenced directly.
Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Collects the display text of one field for every row, in order, for example {"G1","G3"} for two
// lines, so a whole column compares in one QCOMPARE.
QStringList Column(common::DataSet& rows, const char* field)
{
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) out << rows.text(r, rows.fieldIndex(QString::fromLatin1(field)));
    return out;
}

}  // namespace

// The server starts once with shared seed data: a card type, holders, cards in each state,
// operator p1, three goods, and a ten-use package of G2 on C1. init restores the login, pending
// lines, reservations and parameters before every slot and data row.
class TestCheckout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        QVERIFY(m_conn);
        // The end dates are computed from the run's date, so C2 always ends today and C3
        // yesterday.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        sql("insert into s_card_type (mch, zhl) values ('金卡', 0.8)");
        sql("insert into s_hy_ren (bh, mch) values ('H1', '张三'), ('H2', '李四')");
        // C1 has no end date and a balance; S1 to S4 cover each state other than 启用, all of which
        // identification refuses.
        sql(QStringLiteral("insert into s_card (bh, xxbh, mch, type, state, endrq, ye, dzye, jf, dzhflag) values "
                           "('C1', 'H1', '张三', '金卡', '启用', null, 100, 20, 5, 1),"
                           "('C2', 'H2', '李四', '金卡', '启用', '%1', 0, 0, 0, 0),"
                           "('C3', 'H2', '李四', '金卡', '启用', '%2', 0, 0, 0, 1),"
                           "('S1', 'H2', '李四', '金卡', '停用', null, 0, 0, 0, 1),"
                           "('S2', 'H2', '李四', '金卡', '挂失', null, 0, 0, 0, 1),"
                           "('S3', 'H2', '李四', '金卡', '请假', null, 0, 0, 0, 1),"
                           "('S4', 'H2', '李四', '金卡', '注销', null, 0, 0, 0, 1)")
                .arg(today, yesterday));
        // p1's password is stored as a digest of pw, which the authorisation prompts below compare
        // against.
        sql(QStringLiteral("insert into s_czy (bh, mch, gsbh, flag, mm) values ('p1', '店长', '001', 0, '%1')")
                .arg(common::PasswordDigest(QStringLiteral("pw"))));
        // G1 and G3 carry goods rates while G2 has 0, which the pricing treats as no rate of its
        // own.
        sql("insert into s_goods (bh, mch, dw, dj, zhl, zjm) values ('G1', '洗发', '次', 12.25, 0.9, 'G1XF'), "
            "('G2', '剪发', '次', 2.5, 0, 'G2JF'), ('G3', '护理', '次', 0.35, 0.7, 'G3HL')");
        // A package balance of C1: ten uses of G2.
        QVERIFY(m_client.maintain("insert into t_spxc (bh, spbh, sl, tmpsl) values ('C1', 'G2', 10, 0)"));
    }

    void init()
    {
        // Every case starts logged in as admin because repriceLine logs in as p1 for one of its
        // rows.
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        // Pending lines left by a previous case are wiped, so ids start at 1 again, which
        // checkoutAndQuickChannelLinesStayApart relies on.
        sql("delete from t_sale_mx_tmp");
        // The reserved count of C1's package starts at 0 in every case.
        QVERIFY(m_client.maintain("update t_spxc set tmpsl=0"));
        // Switches that tests turn on are turned off again; parameter 36 is deleted, so lines and
        // the receivable round to tenths unless a test inserts it.
        sql("update s_system_param set paramvalue='0' where sn in (3, 12, 18, 31, 43)");
        sql("delete from s_system_param where sn=36");
    }

    // --- Pricing without the server

    void discountRate_data()
    {
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("dzhflag");
        QTest::addColumn<QString>("goodsRate");
        QTest::addColumn<QString>("rate");
        // A walk-in always gets rate 1, whatever the goods allows.
        QTest::newRow("walk-in: no discount even for goods with a rate") << false << true << "0.9"
                                                                         << "1";
        QTest::newRow("card 0.8, goods 0.9: no deeper than the goods allows") << true << true << "0.9"
                                                                              << "0.9";
        QTest::newRow("card 0.8, goods 0.7: the card's rate") << true << true << "0.7"
                                                              << "0.8";
        QTest::newRow("card 0.8, goods without rate") << true << true << "0"
                                                      << "0.8";
        QTest::newRow("switch off, goods 0.9") << true << false << "0.9"
                                               << "0.9";
        QTest::newRow("switch off, goods without rate") << true << false << "0"
                                                        << "1";
    }
    void discountRate()
    {
        QFETCH(bool, card);
        QFETCH(bool, dzhflag);
        QFETCH(QString, goodsRate);
        QFETCH(QString, rate);
        DiscountInput in;
        in.cardIdentified = card;
        in.cardRate = M("0.8");
        in.cardDiscountOn = dzhflag;
        in.goodsLowestRate = *Money::parse(goodsRate);
        // With the card's switch on, the larger of the card's rate and the goods' lowest rate
        // wins: 0.8 and 0.9 give 0.9, and a goods rate of 0 leaves the card's 0.8. With the switch
        // off, only a goods rate applies, otherwise 1.
        QCOMPARE(DiscountRate(in).toPlainString(), rate);
    }

    void lineAmount_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("amount");
        QTest::newRow("12.25 truncated") << "12.25"
                                         << "1" << true << ""
                                         << "12";
        QTest::newRow("12.25 to units") << "12.25"
                                        << "1" << false << "个位"
                                        << "12";
        QTest::newRow("12.25 to tenths") << "12.25"
                                         << "1" << false << "十分位"
                                         << "12.3";
        // Without a position the line rounds to tenths, so 12.25 becomes 12.3.
        QTest::newRow("12.25 without position: tenths") << "12.25"
                                                        << "1" << false << ""
                                                        << "12.3";
        QTest::newRow("2.5 truncated") << "2.5"
                                       << "1" << true << ""
                                       << "2";
        QTest::newRow("2.5 to units") << "2.5"
                                      << "1" << false << "个位"
                                      << "3";
        QTest::newRow("2.5 to tenths") << "2.5"
                                       << "1" << false << "十分位"
                                       << "2.5";
        // 0.35 × 3 = 1.05, which rounds half away from zero to 1.1; a binary double product just
        // below 1.05 would give 1.0, so this row needs the product held exactly.
        QTest::newRow("0.35 x 3 to tenths, exact") << "0.35"
                                                   << "3" << false << ""
                                                   << "1.1";
        // Half away from zero: -2.5 goes to -3, not -2.
        QTest::newRow("negative, half away from zero") << "2.5"
                                                       << "-1" << false << "个位"
                                                       << "-3";
        // Truncation drops the fraction toward zero, giving -12 rather than -13.
        QTest::newRow("negative truncated toward zero") << "12.25"
                                                        << "-1" << true << ""
                                                        << "-12";
    }
    void lineAmount()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(bool, truncate);
        QFETCH(QString, position);
        QFETCH(QString, amount);
        RoundingSettings rounding{truncate, position};
        QCOMPARE(LineAmount(*Money::parse(price), 1, *Money::parse(quantity), rounding.lineMode()).toPlainString(),
                 amount);
    }

    void totalsByKind()
    {
        const QList<LineFigures> lines{{LineKind::Normal, 1, M("12.3")},
                                       {LineKind::Wallet, 2, M("5")},
                                       {LineKind::LimitedCount, 3, M("7.5")},
                                       {LineKind::LimitedTime, 1, M("20")}};
        // The limited-count line feeds its own quantity (3) and amount (7.5), and the limited-time
        // line feeds only timeAmount, so neither enters the receivable.
        const SaleTotals t = ComputeTotals(lines, Rounding::Tenths);
        QCOMPARE(t.receivable, M("17.3"));  // normal and wallet lines
        QCOMPARE(t.walletAmount, M("5"));
        QCOMPARE(t.countQuantity, M("3"));
        QCOMPARE(t.countLineAmount, M("7.5"));
        QCOMPARE(t.timeAmount, M("20"));
        QVERIFY(!t.cleared);
        // A negative sale clears every figure.
        const SaleTotals negative = ComputeTotals({{LineKind::Normal, -2, M("-10")}, lines.at(1)}, Rounding::Tenths);
        QVERIFY(negative.cleared);
        QCOMPARE(negative.receivable, Money());
        QCOMPARE(negative.walletAmount, Money());
        // Two change cases: one leaves 10 to give back, the other is 20 short and shows as a
        // negative change.
        QCOMPARE(ComputeChange({M("100"), M("50"), 0, M("60"), 0, 0, 0}), M("10"));
        QCOMPARE(ComputeChange({M("100"), 0, M("120"), 0, 0, 0, 0}), M("-20"));
    }

    // --- Card-number entry when typing by hand is forbidden

    void manualEntryTiming_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a reader's swipe") << 120 << false << true;
        QTest::newRow("exactly the limit") << 600 << false << true;
        QTest::newRow("typed by hand") << 601 << false << false;
        QTest::newRow("empty field") << 10 << true << false;
    }
    void manualEntryTiming()
    {
        QFETCH(int, elapsed);
        QFETCH(bool, empty);
        QFETCH(bool, accepted);
        qint64 now = 1000;
        // The timer reads time only through the clock lambda, so moving now steps time exactly.
        ManualEntryTimer timer([&] { return now; });
        QVERIFY(!timer.acceptEnter(false));  // Enter without any key typed
        timer.keyTyped();
        // Splitting the elapsed time around a second key shows the span runs from the first key:
        // for 601, keys at 1000 and 1300 and Enter at 1601 give 601, one over the 600 limit.
        now += elapsed / 2;
        timer.keyTyped();  // later keys do not restart it
        now += elapsed - elapsed / 2;
        // An empty field is refused even when Enter comes only 10 after the first key.
        QCOMPARE(timer.acceptEnter(empty), accepted);
        // Either way the next swipe is timed from its own first key.
        QVERIFY(!timer.started());
        timer.keyTyped();
        now += 100;
        QVERIFY(timer.acceptEnter(false));
    }

    void typedNumberWithManualEntryForbidden()
    {
        // Parameter 3 on forbids typing the card number by hand, which puts the entry timer in
        // charge of Enter.
        sql("update s_system_param set paramvalue='1' where sn=3");
        common::DialogRecorder rec;
        TForm_xfjzh window;
        qint64 now = 0;
        // The window's timer is swapped for one on the test's clock.
        window.setEntryTimer(ManualEntryTimer([&] { return now; }));
        QVERIFY(common::Guarded([&] { window.load(); }));
        QLineEdit* card = window.field(QStringLiteral("cardbh_Edit"));
        card->setText(QStringLiteral("C1"));
        window.cardKeyTyped();
        now += 900;
        // 900 is over the limit, so this Enter identifies nothing, but the field keeps C1, as the
        // next Enter shows.
        QVERIFY(common::Guarded([&] { window.cardEntered(); }));
        QVERIFY(!window.card().identified());
        // A new first key restarts the timing, and Enter 200 later is accepted.
        window.cardKeyTyped();
        now += 200;
        QVERIFY(common::Guarded([&] { window.cardEntered(); }));
        QCOMPARE(window.card().bh, QStringLiteral("C1"));
        // The lookup is refused silently.
        QVERIFY(common::Guarded([&] { window.lookupCard(); }));
        QCOMPARE(window.card().bh, QStringLiteral("C1"));
        QVERIFY(rec.texts().isEmpty());
    }

    // --- Identification

    void identification_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown card") << "NOPE"
                                      << "没有会员卡号为：NOPE";
        QTest::newRow("no end date") << "C1"
                                     << "";
        QTest::newRow("end date today: usable all day") << "C2"
                                                        << "";
        QTest::newRow("end date yesterday") << "C3"
                                            << "卡已到期！";
        QTest::newRow("stopped") << "S1"
                                 << "该会员卡没有正常启用，不能结帐！";
        QTest::newRow("lost") << "S2"
                              << "该会员卡没有正常启用，不能结帐！";
        QTest::newRow("on leave") << "S3"
                                  << "该会员卡没有正常启用，不能结帐！";
        QTest::newRow("cancelled") << "S4"
                                   << "该会员卡没有正常启用，不能结帐！";
        // The quotes are taken as part of the number: no card matches, and the message repeats the
        // text as typed.
        QTest::newRow("quote in the number") << "C1' or '1'='1"
                                             << "没有会员卡号为：C1' or '1'='1";
    }
    void identification()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        QLineEdit* card = window.field(QStringLiteral("cardbh_Edit"));
        card->setText(number);
        // The result of Guarded is not checked here; the messages and the identified state decide
        // the case.
        common::Guarded([&] { window.cardEntered(); });
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(window.card().identified(), message.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(card->text(), number);
            QCOMPARE(window.label(QStringLiteral("mch_Label"))->text(), window.card().mch);
            QVERIFY(window.verified());  // no verification asked (parameter 18 off)
        } else if (number != QLatin1String("NOPE") && !number.contains(QLatin1Char('\''))) {
            QCOMPARE(card->text(), QString());  // a refused card is cleared
        }
    }

    void holderVerification_data()
    {
        QTest::addColumn<QString>("password");  // the card's
        QTest::addColumn<QString>("typed");     // "-": the window must not open
        QTest::addColumn<bool>("identified");
        QTest::addColumn<QString>("message");
        QTest::newRow("card without password") << ""
                                               << "-" << true << "";
        // The padded " 123 " is accepted, so surrounding spaces do not count against the password.
        QTest::newRow("right password") << "123"
                                        << " 123 " << true << "";
        QTest::newRow("wrong password, then cancelled") << "123"
                                                        << "321" << false << "密码不对!";
    }
    void holderVerification()
    {
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, identified);
        QFETCH(QString, message);
        // Parameter 18 on asks for the holder's password when a card is identified.
        sql("update s_system_param set paramvalue='1' where sn=18");
        // The card gets a digest of its password, or an empty mm for the no-password row.
        sql(QStringLiteral("update s_card set mm='%1' where bh='C1'")
                .arg(password.isEmpty() ? QString() : common::PasswordDigest(password)));
        common::DialogRecorder rec;
        TForm_xfjzh window;
        // asked stays "-" unless the check window opens; it then records the typed text only when
        // the password field is masked, otherwise "shown", so a visible field fails the compare.
        QString asked = QStringLiteral("-");
        window.setModalRunner([&](QDialog& dialog) {
            auto* check = qobject_cast<TForm_card_kl*>(&dialog);
            // Any other dialog is rejected, so only the password check is answered.
            if (!check) return int(QDialog::Rejected);
            asked = check->passwordField()->echoMode() == QLineEdit::Password ? typed : QStringLiteral("shown");
            check->passwordField()->setText(typed);
            common::Guarded([&] { check->confirm(); });
            return check->result();  // a refused password leaves the window open: the operator cancels
        });
        QVERIFY(common::Guarded([&] { window.load(); }));
        common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); });
        // C1's password is cleared at once so later cases identify C1 without a prompt.
        sql("update s_card set mm='' where bh='C1'");
        QCOMPARE(asked, typed);
        QCOMPARE(window.card().identified(), identified);
        QCOMPARE(window.verified(), identified);
        // A refused check forgets the card and empties the field.
        if (!identified) QCOMPARE(window.field(QStringLiteral("cardbh_Edit"))->text(), QString());
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    void cancelFingerprintCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("user without the right") << "admin"
                                                << ""
                                                << "你无权取消指纹验证";
        QTest::newRow("wrong password") << "p1"
                                        << "x"
                                        << "密码不对！";
        QTest::newRow("allowed") << "p1"
                                 << "pw"
                                 << "";
    }
    void cancelFingerprintCheck()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // Only p1 is granted the right here; admin has no row in s_czy_qx and is refused even as
        // admin.
        sql("insert into s_czy_qx (bh, mch) values ('p1', '取消指纹验证')");
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("zw_CheckBox"));
        auto* panel = window.findChild<QWidget*>(QStringLiteral("zw_Panel"));
        box->setChecked(true);
        // Ticking the box shows the panel where the cancelling user signs in, with the password
        // masked.
        QVERIFY(!panel->isHidden());
        QCOMPARE(window.field(QStringLiteral("zwkl_Edit"))->echoMode(), QLineEdit::Password);
        window.field(QStringLiteral("zwyh_Edit"))->setText(user);
        window.field(QStringLiteral("zwkl_Edit"))->setText(password);
        window.findChild<QPushButton*>(QStringLiteral("zw_Button"))->click();
        // The right is removed after the click so other rows and tests run without it.
        sql("delete from s_czy_qx where bh='p1'");
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // A refused cancel keeps the box ticked and the panel shown; an allowed one unticks the
        // box and hides the panel.
        QCOMPARE(box->isChecked(), !message.isEmpty());
        QCOMPARE(panel->isHidden(), message.isEmpty());
    }

    void icCardReadWithF7()
    {
        // The simulated reader keeps its card in an ini file under the fixture's settings folder,
        // and the local settings name that file.
        const QString file = QDir(m_client.settingsPath()).filePath(QStringLiteral("card.ini"));
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), file);
        SimulatedIcCard::insertBlankCard(file, QStringLiteral("A1B2C3"));
        SetIcReader(nullptr);
        common::DialogRecorder rec;
        // Parameter 1 holds the blank card's password, scrambled with kCardPasswordKey, so writing
        // and reading the card succeed; deleting it later turns IC card management off.
        sql(QStringLiteral("insert into s_system_param (sn, paramvalue) values (1, '%1')")
                .arg(common::ScrambleString(QStringLiteral("A1B2C3"), common::kCardPasswordKey)));
        // The card is written with C1 before any window opens, for F7 to read.
        QVERIFY(common::Guarded([] { WriteIcCard(QStringLiteral("C1"), QStringLiteral("100")); }));
        // The managed pass must run first, because the unmanaged pass deletes parameter 1 for the
        // rest of the test.
        for (const bool management : {true, false}) {
            if (!management) sql("delete from s_system_param where sn=1");
            TForm_xfjzh window;
            QVERIFY(common::Guarded([&] { window.load(); }));
            QTest::keyClick(window.field(QStringLiteral("cardbh_Edit")), Qt::Key_F7);
            // Without IC card management F7 does nothing.
            QCOMPARE(window.card().bh, management ? QStringLiteral("C1") : QString());
        }
        QVERIFY(rec.texts().isEmpty());
    }

    void editingTheCardFieldForgetsTheCard()
    {
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
        QLineEdit* card = window.field(QStringLiteral("cardbh_Edit"));
        card->setFocus();
        // Any typed key edits the field, which drops the identified card and its verification.
        QTest::keyClick(card, Qt::Key_X);
        QVERIFY(!window.card().identified());
        QVERIFY(!window.verified());
        // A line added now is a walk-in line at full price, not one for C1.
        window.goods().locate(QStringLiteral("bh"), QStringLiteral("G1"));
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        // The line has no card, rate 1, and 12.25 rounded to tenths, which is 12.30.
        QCOMPARE(rows("select cardbh, zhl, je from t_sale_mx_tmp"), QStringList{QStringLiteral("|1.0000|12.30")});
        QVERIFY(rec.texts().isEmpty());
    }

    void historyAndBirthday()
    {
        // Two past documents of C1, with D2 the latest.
        sql("insert into t_sale_hz (dh, cardbh, rq, xxrq) values ('D1', 'C1', '2024-01-01', '2024-01-01'), "
            "('D2', 'C1', '2024-02-01', '2024-02-01')");
        sql("insert into t_sale_mx (dh, bh, mch, sl, je) values ('D1', 'G1', '洗发', 1, 9), ('D2', 'G2', '剪发', 2, "
            "5)");
        // With parameter 31 on and a birthday set to today with birthflag 0, identification shows
        // the birthday.
        sql("update s_system_param set paramvalue='1' where sn=31");
        sql(QStringLiteral("update s_hy_ren set birth='1990-%1', birthflag=0 where bh='H1'")
                .arg(QDate::currentDate().toString(QStringLiteral("MM-dd"))));
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
        // Identifying a card with history switches the left tabs to the history page, which opens
        // on the latest of the two documents.
        QCOMPARE(window.leftTabs()->currentIndex(), 1);
        QCOMPARE(window.label(QStringLiteral("jl_Label"))->text(), QStringLiteral("2/2"));
        QCOMPARE(Column(window.documentLines(), "bh"), QStringList{QStringLiteral("G2")});
        // priorDocument steps back to D1, whose only line is G1.
        QVERIFY(common::Guarded([&] { window.priorDocument(); }));
        QCOMPARE(Column(window.documentLines(), "bh"), QStringList{QStringLiteral("G1")});
        QVERIFY(window.birthdayShown());
        sql("update s_hy_ren set birth=null where bh='H1'");
        // The history is removed so later cases see C1 without documents.
        QVERIFY(m_client.maintain("delete from t_sale_mx; delete from t_sale_hz"));
        QVERIFY(rec.texts().isEmpty());
    }

    // --- Lines

    void linesPricedStoredAndShown()
    {
        // Parameter 36 set to tenths fixes the rounding position for this test.
        sql("insert into s_system_param (sn, paramvalue, remark) values (36, '十分位', '四舍五入位数')");
        common::DialogRecorder rec;
        {
            TForm_xfjzh window;
            QVERIFY(common::Guarded([&] { window.load(); }));
            QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
            window.goods().locate(QStringLiteral("bh"), QStringLiteral("G1"));
            QVERIFY(common::Guarded([&] { window.addLine(); }));  // 12.25 × 0.9 = 11.025 → 11
            window.goods().locate(QStringLiteral("bh"), QStringLiteral("G3"));
            window.field(QStringLiteral("sl_edit"))->setText(QStringLiteral("3"));
            window.field(QStringLiteral("bzh_Edit"))->setText(QStringLiteral("it's"));
            QVERIFY(common::Guarded([&] { window.addLine(); }));  // 0.35 × 0.8 × 3 = 0.84 → 0.8
            QCOMPARE(Column(window.lines(), "je"), (QStringList{QStringLiteral("11.00"), QStringLiteral("0.80")}));
            // 11.00 + 0.80 = 11.80.
            QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("11.80"));
            // The quantity field returns to 1 after each line.
            QCOMPARE(window.field(QStringLiteral("sl_edit"))->text(), QStringLiteral("1"));
        }
        // Both lines carry C1 and its holder H1, their rate, and the note with its quote kept.
        QCOMPARE(rows("select id, bh, sl, zhl, je, cardbh, hybh, bzh, dw, bs, jzh from t_sale_mx_tmp order by id"),
                 (QStringList{QStringLiteral("1|G1|1.00|0.9000|11.00|C1|H1||次|0|0"),
                              QStringLiteral("2|G3|3.00|0.8000|0.80|C1|H1|it's|次|0|0")}));
        // Reopened: the same lines, and the next line continues the numbering.
        TForm_xfjzh window;
        // Reopening loads the pending lines from t_sale_mx_tmp and recomputes the receivable from
        // them.
        QVERIFY(common::Guarded([&] { window.load(); }));
        QCOMPARE(Column(window.lines(), "bh"), (QStringList{QStringLiteral("G1"), QStringLiteral("G3")}));
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("11.80"));
        window.goods().locate(QStringLiteral("bh"), QStringLiteral("G2"));
        // No card is identified after reopening, so G2 goes in at its full 2.50, giving 11.80 +
        // 2.50 = 14.30 and id 3 after the existing 1 and 2.
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        QCOMPARE(rows("select max(id) from t_sale_mx_tmp"), QStringList{QStringLiteral("3")});
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("14.30"));
        // Removing a line lowers the receivable by its amount.
        window.lines().locate(QStringLiteral("bh"), QStringLiteral("G1"));
        QVERIFY(common::Guarded([&] { window.deleteLine(); }));
        // 14.30 − 11.00 = 3.30.
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("3.30"));
        QCOMPARE(rows("select bh from t_sale_mx_tmp order by id"),
                 (QStringList{QStringLiteral("G3"), QStringLiteral("G2")}));
        QVERIFY(rec.texts().isEmpty());
    }

    void negativeReceivableClearsTheFigures()
    {
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        window.field(QStringLiteral("sl_edit"))->setText(QStringLiteral("-2"));
        window.goods().locate(QStringLiteral("bh"), QStringLiteral("G2"));
        // -2 × 2.5 gives -5, a negative sale, so every total field shows 0.00 rather than a
        // negative figure.
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        QVERIFY(window.totals().cleared);
        for (const char* name : {"ysje_Edit", "xj_Edit", "zhl_Edit", "dzje_Edit"})
            QCOMPARE(window.field(QString::fromLatin1(name))->text(), QStringLiteral("0.00"));
        window.field(QStringLiteral("sl_edit"))->clear();
        // An empty quantity refuses the line and says why.
        QVERIFY(!common::Guarded([&] { window.addLine(); }));
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("数量不能为空")});
    }

    void repriceLine_data()
    {
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<bool>("price");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");  // dj|zhl|je
        QTest::newRow("price") << "admin" << true << "20"
                               << "p1"
                               << " pw "
                               << ""
                               << "20.00|1.0000|20.00";
        QTest::newRow("discount, not rounded to the position") << "admin" << false << "0.5"
                                                               << "p1"
                                                               << "pw"
                                                               << ""
                                                               << "12.25|0.5000|6.13";
        QTest::newRow("operator without the right") << "p1" << true << "20"
                                                    << "p1"
                                                    << "pw"
                                                    << "你无权操作"
                                                    << "12.25|1.0000|12.30";
        QTest::newRow("unknown user") << "admin" << true << "20"
                                      << "nobody"
                                      << ""
                                      << "输入用户编号不存在"
                                      << "12.25|1.0000|12.30";
        QTest::newRow("wrong password") << "admin" << true << "20"
                                        << "p1"
                                        << "px"
                                        << "密码不对！"
                                        << "12.25|1.0000|12.30";
    }
    void repriceLine()
    {
        QFETCH(QString, operatorCode);
        QFETCH(bool, price);
        QFETCH(QString, value);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // The counter's operator logged in: lines are booked for the session's operator.
        QVERIFY(m_client.logIn(operatorCode, operatorCode == QLatin1String("admin") ? QString() : QStringLiteral("pw")));
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        window.goods().locate(QStringLiteral("bh"), QStringLiteral("G1"));
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        // A refused call leaves the line as first booked, 12.25 at rate 1 for 12.30.
        common::Guarded([&] { window.repriceLine(price, value, user, password); });
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(rows("select dj, zhl, je from t_sale_mx_tmp"), QStringList{stored});
        // The receivable is rounded as ever (one decimal here).
        const Money je = *Money::parse(stored.section(QLatin1Char('|'), 2));
        // For the 6.13 line this shows 6.10.
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), je.rounded(1).toString(2));
    }

    // --- Reservations of limited-count packages and the two windows' lines

    void reservationsFollowThePendingLines()
    {
        common::DialogRecorder rec;
        CardContext c1;
        // A card context with only bh set is enough for the pending-line calls.
        c1.bh = QStringLiteral("C1");
        NewSaleLine line;
        line.kind = LineKind::LimitedCount;
        line.bh = QStringLiteral("G2");
        line.mch = QStringLiteral("剪发");
        line.dj = M("2.5");
        line.sl = 2;
        line.je = M("5");
        int first = 0;
        QVERIFY(common::Guarded(
            [&] { first = AddPendingLine(QStringLiteral("admin"), kCheckoutWindow, "001", c1, line); }));
        line.sl = 3;
        QVERIFY(common::Guarded([&] { AddPendingLine(QStringLiteral("admin"), kCheckoutWindow, "001", c1, line); }));
        // Each limited-count line adds its quantity to C1's reserved count, 2 + 3 = 5; deleting
        // the first line takes its 2 back, leaving 3.
        QCOMPARE(tmpsl(), QStringLiteral("5"));
        QVERIFY(common::Guarded([&] { DeletePendingLine(QStringLiteral("admin"), kCheckoutWindow, first, "剪发"); }));
        QCOMPARE(tmpsl(), QStringLiteral("3"));
        // Identifying the card sets the reservation to what the pending lines hold, not to 0.
        QVERIFY(m_client.maintain("update t_spxc set tmpsl=99"));
        {
            TForm_xfjzh window;
            QVERIFY(common::Guarded([&] { window.load(); }));
            // Loading counts the remaining line's 3 without a card identified, and limited-count
            // lines add nothing to the receivable.
            QCOMPARE(window.totals().countQuantity, Money(3));
            QCOMPARE(window.field(QStringLiteral("jck_Edit"))->text(), QStringLiteral("3"));
            QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), QStringLiteral("0.00"));
            QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
            QCOMPARE(tmpsl(), QStringLiteral("3"));
            // voidLines removes every pending line, releases the reservation and forgets the card.
            QVERIFY(common::Guarded([&] { window.voidLines(); }));
            QCOMPARE(tmpsl(), QStringLiteral("0"));
            QVERIFY(window.lines().isEmpty());
            QVERIFY(!window.card().identified());
        }
        // A limited-count line for a card without that package is refused before it shows.
        line.bh = QStringLiteral("G1");
        // C1 has no package of G1, so the line is refused with a failure message and nothing is
        // stored.
        QVERIFY(!common::Guarded([&] { AddPendingLine(QStringLiteral("admin"), kCheckoutWindow, "001", c1, line); }));
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("保存失败")});
        QCOMPARE(rows("select count(*) from t_sale_mx_tmp"), QStringList{QStringLiteral("0")});
    }

    void packageChoiceMakesTheLineKind_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("receivable");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("reserved");
        QTest::newRow("paid by the package") << true << 1 << "0.00"
                                             << "2"
                                             << "2";
        QTest::newRow("cancelled: a normal line") << false << 0 << "4.00"
                                                  << "0"
                                                  << "0";
    }
    void packageChoiceMakesTheLineKind()
    {
        QFETCH(bool, confirm);
        QFETCH(int, kind);
        QFETCH(QString, receivable);
        QFETCH(QString, count);
        QFETCH(QString, reserved);
        common::DialogRecorder rec;
        TForm_xfjzh window;
        QStringList shown;
        // The runner stands in for running dialogs modally: it logs each dialog's class name and,
        // for the choice window, the quantity it was given.
        window.setModalRunner([&](QDialog& dialog) {
            shown << QString::fromLatin1(dialog.metaObject()->className());
            auto* choice = qobject_cast<TForm_spxs_xzh*>(&dialog);
            // A cancelled row, or any other dialog, is answered with Rejected.
            if (!choice || !confirm) return int(QDialog::Rejected);
            shown << choice->quantityEdit()->text();
            common::Guarded([&] { choice->save(); });
            return choice->result();
        });
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
        window.goods().locate(QStringLiteral("bh"), QStringLiteral("G2"));
        window.field(QStringLiteral("sl_edit"))->setText(QStringLiteral("2"));
        // With C1 identified, G2 matches its package, so adding the line opens the choice window.
        QVERIFY(common::Guarded([&] { window.addLine(); }));
        // The choice window was given the quantity typed.
        QStringList expected{QStringLiteral("client::TForm_spxs_xzh")};
        if (confirm) expected << QStringLiteral("2");
        QCOMPARE(shown, expected);
        // Card rate 0.8 (the goods has none): 2.5 × 0.8 × 2.
        QCOMPARE(rows("select flag, sl, je from t_sale_mx_tmp"), QStringList{QStringLiteral("%1|2.00|4.00").arg(kind)});
        // A package-paid line adds nothing to the receivable but adds its 2 to the count and the
        // reservation; a cancelled choice books a normal line of 4.00 instead.
        QCOMPARE(window.field(QStringLiteral("ysje_Edit"))->text(), receivable);
        QCOMPARE(window.field(QStringLiteral("jck_Edit"))->text(), count);
        QCOMPARE(tmpsl(), reserved);
        QVERIFY(rec.texts().isEmpty());
    }

    void quickSwipeAfterIdentification()
    {
        // Parameter 34 on opens the swipe window right after identification; init does not reset
        // it, so the test turns it off again itself.
        sql("update s_system_param set paramvalue='1' where sn=34");
        common::DialogRecorder rec;
        TForm_xfjzh window;
        window.setModalRunner([&](QDialog& dialog) {
            auto* swipe = qobject_cast<Tfrm_xzhskxm*>(&dialog);
            if (!swipe) return int(QDialog::Rejected);
            common::Guarded([&] { swipe->save(); });  // the one usable package is ticked already
            return swipe->result();
        });
        QVERIFY(common::Guarded([&] { window.load(); }));
        QVERIFY(common::Guarded([&] { window.identifyNumber(QStringLiteral("C1"), true); }));
        sql("update s_system_param set paramvalue='0' where sn=34");
        // The swipe books one use of G2 as a limited-count line at rate 1 and 2.50, not at the
        // card's 0.8.
        QCOMPARE(rows("select flag, bh, sl, zhl, je from t_sale_mx_tmp"),
                 QStringList{QStringLiteral("1|G2|1.00|1.0000|2.50")});
        QCOMPARE(window.field(QStringLiteral("jck_Edit"))->text(), QStringLiteral("1"));
        QCOMPARE(tmpsl(), QStringLiteral("1"));
        QVERIFY(rec.texts().isEmpty());
    }

    void checkoutAndQuickChannelLinesStayApart()
    {
        common::DialogRecorder rec;
        CardContext none;
        NewSaleLine line;
        line.bh = QStringLiteral("G1");
        line.mch = QStringLiteral("洗发");
        line.dj = M("12.25");
        line.sl = 1;
        line.je = M("12.3");
        int checkoutId = 0;
        int quickId = 0;
        QVERIFY(common::Guarded([&] {
            // The same line booked in the checkout and in the quick channel gets id 1 in each, so
            // ids are numbered per window.
            checkoutId = AddPendingLine(QStringLiteral("admin"), kCheckoutWindow, "001", none, line);
            quickId = AddPendingLine(QStringLiteral("admin"), kQuickChannelWindow, "001", none, line);
        }));
        // Another counter's line, booked on its own connection.
        sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, gsbh, cardbh, bs, id, jzh) values "
            "('o2', 'G1', '洗发', 12.25, 1, 1, 12.3, 0, '001', '', 0, 1, 0)");
        // o2's row also has id 1 and bs 0, the same as admin's checkout line except for the
        // operator.
        QCOMPARE(checkoutId, 1);
        QCOMPARE(quickId, 1);
        TForm_xfjzh window;
        QVERIFY(common::Guarded([&] { window.load(); }));
        // The window loads only admin's checkout line, not the quick-channel line and not o2's.
        QCOMPARE(window.lines().recordCount(), 1);
        QVERIFY(common::Guarded([&] { window.deleteLine(); }));
        // What remains is admin's quick-channel line with bs 1 and o2's line with bs 0, so the
        // delete touched only this operator's checkout line.
        QCOMPARE(rows("select czy || bs from t_sale_mx_tmp order by czy"),
                 (QStringList{QStringLiteral("admin1"), QStringLiteral("o20")}));
        // A second delete of id 1 finds nothing and fails with the line's name in the message.
        QVERIFY(!common::Guarded([&] { DeletePendingLine(QStringLiteral("admin"), kCheckoutWindow, 1, "洗发"); }));
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("删除：洗发失败")});
        // With no lines of its own left, voidLines leaves both other rows in place.
        QVERIFY(common::Guarded([&] { window.voidLines(); }));
        QCOMPARE(rows("select count(*) from t_sale_mx_tmp"), QStringList{QStringLiteral("2")});
    }

    // --- The customer display on a serial line (a pseudo-terminal here)

    void customerDisplay()
    {
        QVERIFY(CustomerDisplay().initialise());  // no port: nothing to do
        QVERIFY(CustomerDisplay().lamp('2'));
        QCOMPARE(CustomerDisplay::DeviceFor(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
        // A pseudo-terminal stands in for the serial port: the display writes to the slave side,
        // and the test reads from the master.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QByteArray slavePath(ptsname(master));
        // Held open so that the line stays up between the display's own opens and closes.
        const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        CustomerDisplay display(QString::fromLocal8Bit(slavePath));
        QVERIFY(display.initialise());
        QVERIFY(display.lamp('2'));
        QVERIFY(display.amount(QStringLiteral("12.30")));
        // The line passes the bytes on in its own time: collect them until all are there.
        const QByteArray expected("\x1bs2\x1bQA12.30\r");
        QByteArray got;
        // At most 50 polls of 100 ms each, about five seconds, before comparing what arrived.
        for (int waits = 0; got.size() < expected.size() && waits < 50; ++waits) {
            pollfd p{master, POLLIN, 0};
            // A timeout or an error simply counts as one wait.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const auto n = ::read(master, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, int(n));
        }
        ::close(slave);
        ::close(master);
        QCOMPARE(got, expected);
        // A path that cannot be opened makes initialise return false.
        QCOMPARE(CustomerDisplay(QStringLiteral("/nonexistent/tty")).initialise(), false);
    }

    // --- The main window opens the checkout with PageDown

    void pageDownInTheMainWindowOpensTheCheckout()
    {
        common::DialogRecorder rec;
        QVERIFY(HasWindow(QStringLiteral("消费结帐")));  // registered by the module
        // A second connection from the fixture's server backs a data module created before the
        // main window.
        auto connection = m_client.server().connect();
        Tfrom_DM dm(connection.get());
        QString opened;
        QTimer watch;
        watch.setInterval(10);
        // The checkout runs modally inside keyClick, so this timer, firing every 10 ms in that
        // window's event loop, records its title and rejects it, which lets keyClick return.
        connect(&watch, &QTimer::timeout, [&] {
            if (auto* checkout = qobject_cast<TForm_xfjzh*>(QApplication::activeModalWidget())) {
                opened = checkout->windowTitle();
                checkout->reject();
            }
        });
        watch.start();
        {
            // The main window is scoped so it is destroyed before the title check.
            Tfrm_main main(nullptr);
            main.show();
            QTest::keyClick(&main, Qt::Key_PageDown);
        }
        QCOMPARE(opened, QString::fromUtf8(TForm_xfjzh::kCaption));
        m_dm = std::make_unique<Tfrom_DM>(m_conn);
    }

private:
    // Every statement goes out with the prefix the test's statements use, and a failure reports
    // the SQL text.
    void sql(const QString& text) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(text)); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }
    QStringList rows(const char* text)
    {
        QCborMap r;
        // A failing query returns its error as the only row, so the compare that follows shows the
        // server's message.
        if (!m_conn->open(QStringLiteral("my@sql@% ") + QString::fromUtf8(text), &r)) return {m_conn->lastError()};
        QStringList out;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
            QStringList cells;
            for (const QCborValue& cell : row.toArray())
                cells << (cell.isDouble() ? QString::number(cell.toDouble()) : cell.toVariant().toString());
            // Cells are joined with '|' to match expected strings such as "C1|H1".
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // The reserved count of C1's package of G2, as a plain number.
    QString tmpsl()
    {
        // With no row the first value is empty and reads as zero, so tmpsl returns "0".
        return Money::parseOrZero(rows("select tmpsl from t_spxc where bh='C1' and spbh='G2'").value(0))
            .toPlainString();
    }

    // Started once in initTestCase, the fixture outlives every test, and m_conn relies on that.
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
    std::unique_ptr<Tfrom_DM> m_dm;  // the windows' connection when a test changes it
};

QTEST_MAIN(TestCheckout)
#include "test_checkout.moc"
