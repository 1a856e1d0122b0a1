// Settlement at the checkout against a real server: the payment splits and their outcomes, the
// signed bill, the daily limit, what a posting leaves on the devices (customer display on a
// pseudo-terminal, cash drawer in a file, receipt calls recorded by a stand-in module, the
// simulated IC card), reprinting, and a whole sale from the main window printed to PDF.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "client/checkout/settlement.h"
#include "client/checkout/tform_xfjzh.h"
#include "client/core/datamodule.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/lookupwindow.h"
#include "client/core/mainwindow.h"
#include "client/core/printmodule.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/packages/tform_spxs_xzh.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/password.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Drives the checkout window's settlement against a live server that the fixture starts. It runs
// the pure CheckSettlement rules first, then checkouts at the counter that check card balances,
// sale documents and leftover unposted lines, then device output, receipts, reprinting and a whole
// sale from the main window. initTestCase points settings and the print log at a temporary
// directory, starts the client and seeds the card type, member, operator and goods. init resets
// cards, parameters and the print log before each test, and cleanup checks the ledger after it.
// Most tests build a window through counter(), fill its payment fields and call checkout inside
// common::Guarded, then read the results through sql/value on the test's own connection.
const QString kCardPassword = QStringLiteral("A1B2C3");

// The window's modal choices: the payment-kind window takes its default (the package).
int AnswerChoices(QDialog& dialog)
{
    auto* choice = qobject_cast<TForm_spxs_xzh*>(&dialog);
    // Any other modal dialog is rejected, so a dialog the tests do not expect ends at once instead
    // of blocking the run.
    if (!choice) return QDialog::Rejected;
    // The payment-kind window is saved as it stands, and its own result is returned, so whatever
    // save() settles on becomes the answer.
    common::Guarded([&] { choice->save(); });
    return choice->result();
}

// A pseudo-terminal standing in for the customer display's serial line; the test holds its slave
// side open so that the line stays up between the display's own opens and closes.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty()
    {
        // The master is non-blocking, so the read in collect never stalls; O_NOCTTY keeps the
        // pseudo-terminal from becoming the test process's controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // On any failure the slave stays -1, so ok() reports false and the test stops before it
        // hands a dead path to the window; the destructor closes whatever did open.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty()
    {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    bool ok() const { return master >= 0 && slave >= 0; }
    // Handed to the window as the customer display's device path through m_devices.
    QString slavePath() const { return QString::fromLocal8Bit(ptsname(master)); }
    // What the line passed on so far; it passes bytes on in its own time, so this reads until
    // `expected` is among them or the line stays quiet.
    QByteArray collect(const QByteArray& expected = {})
    {
        // With a pattern, each empty poll waits up to 100 ms and counts one quiet round, so after
        // 20 such rounds in total (about two seconds of silence) it gives up. The loop ends as
        // soon as the gathered bytes contain the pattern. Without a pattern, the first empty poll
        // (timeout 0) ends the loop, so it only drains what is already waiting.
        for (int quiet = 0; quiet < 20 && (expected.isEmpty() || !m_got.contains(expected));) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, expected.isEmpty() ? 0 : 100) <= 0) {
                ++quiet;
                if (expected.isEmpty()) break;
                continue;
            }
            char buffer[256];
            const auto n = ::read(master, buffer, sizeof buffer);
            // A failed or empty read appends nothing and the loop polls again.
            if (n > 0) m_got.append(buffer, int(n));
        }
        // Returns everything gathered since the last clear(), not only the bytes read in this
        // call.
        return m_got;
    }
    void clear()
    {
        // Drains what the line already holds before discarding it, so output sent before this
        // point cannot satisfy a later collect().
        collect();
        m_got.clear();
    }

private:
    QByteArray m_got;
};

}  // namespace

class TestSettlement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both variables are set before the client starts, so its settings and the receipts
        // printed through the recording module land in the temporary directory.
        qputenv("VMHYGL_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toUtf8());
        qputenv("VMHYGL_PRINT_LOG", printLog().toUtf8());
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        QVERIFY(m_conn);
        // The recording module writes one line per receipt call to the print log, which printCalls
        // reads back; completeSaleFromTheMainWindow swaps in the real module and then restores
        // this one.
        SetPrintModuleDir(QStringLiteral(VMHYGL_RECORDING_DLL_DIR));
        // Points the IC card code at the file that cardBalance and
        // SimulatedIcCard::insertBlankCard use.
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), cardFile());
        sql("insert into s_card_type (mch, zhl) values ('普通', 1)");
        sql("insert into s_hy_ren (bh, mch) values ('H1', '张三')");
        // Operator q1 has password "pw" and qdje 50; signedBill relies on 50 being the most q1 may
        // sign, so 50 signs and 50.01 is refused.
        sql(QStringLiteral(
                "insert into s_czy (bh, mch, gsbh, flag, mm, qdje) values ('q1', '店长', '001', 0, '%1', 50)")
                .arg(common::PasswordDigest(QStringLiteral("pw"))));
        // Prices 100, 60, 50 and 30 are the sums the split and limit tests work with; GC at 10 is
        // sold to C1 from the counts C1 holds, at no charge.
        sql("insert into s_goods (bh, mch, dw, dj, zhl, zjm) values ('G100', '烫发', '次', 100, 0, 'TF'), "
            "('G60', '染发', '次', 60, 0, 'RF'), ('G50', '洗发', '次', 50, 0, 'XF'), ('G30', '剪发', '次', 30, 0, "
            "'JF'), "
            "('GC', '按摩', '次', 10, 0, 'AM')");
    }

    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    void init()
    {
        // Reset on every test because completeSaleFromTheMainWindow signs in as another operator.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        QVERIFY(m_client.maintain(testsupport::ClearCardSql()));
        // C1 holds 100 in stored value and 20 in its wallet. C5 holds nothing but has maxje 500,
        // which dailyLimit uses as the day's ceiling.
        sql("insert into s_card (bh, xxbh, mch, type, state, ye, dzye, maxje) values "
            "('C1', 'H1', '张三', '普通', '启用', 100, 20, 0), ('C5', 'H1', '张三', '普通', '启用', 0, 0, 500)");
        // Five uses of GC held by C1 at price 0. Selling one leaves 4, which paymentSplits reads
        // from t_spxc and afterPosting expects on the receipt.
        sql("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, 'C1', 'GC', '按摩', 0, 5, 0, '现金')");
        // afterPosting switches sn 10 back on and sets sn 11 to 3, expecting the display, the
        // drawer and three printed copies; the other tests run with sn 10 and 18 at 0.
        sql("update s_system_param set paramvalue='0' where sn in (10, 18)");
        sql("update s_system_param set paramvalue='1' where sn=25");
        // The IC card tests insert sn 1 with the scrambled card password; deleting it here lets
        // the next insert succeed and keeps other tests without it.
        sql("delete from s_system_param where sn=1");
        // "2" leaves "结账打印" unticked, so ordinary checkouts print nothing; afterPosting and the
        // main-window sale set it to "1".
        WriteLocal(QString::fromLatin1(localkeys::kJzhdy), QStringLiteral("2"));
        // Removed so that printCalls sees only this test's receipt calls.
        QFile::remove(printLog());
        // Empty devices for every test but afterPosting, which fills in a drawer file and a
        // display line.
        m_devices = {};
    }

    // --- The checks of checkout, without the server

    void checksInTheirOrder_data()
    {
        QTest::addColumn<QString>("receivable");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("wallet");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("countsShort");
        QTest::addColumn<QString>("message");
        // The card holds 100 of stored value and 20 in its wallet.
        QTest::newRow("fits") << "100"
                              << "20"
                              << "60"
                              << "20" << true << false << "";
        // Receivable 200 with 150 in stored value against a balance of 100: the stored-value
        // refusal wins, even though the counts would also be short.
        QTest::newRow("stored value beyond the balance comes first")
            << "200"
            << "0"
            << "150"
            << "50" << true << true << QString::fromUtf8(kStoredValueShort);
        // Stored value of 60 alone exceeds the receivable of 50, so it is refused although the
        // balance of 100 would cover it.
        QTest::newRow("stored value alone beyond the receivable")
            << "50"
            << "0"
            << "60"
            << "0" << true << false << QString::fromUtf8(kStoredBeyondReceivable);
        // Cash 70 plus wallet 30 make the 100, but 30 exceeds the wallet's 20, and that is
        // reported ahead of the short counts.
        QTest::newRow("wallet short before counts short") << "100"
                                                          << "70"
                                                          << "0"
                                                          << "30" << true << true << QString::fromUtf8(kWalletShort);
        // 80 plus 20 fit and the wallet is exactly used up, so only the callback's short counts
        // are left to refuse it.
        QTest::newRow("counts short") << "100"
                                      << "80"
                                      << "0"
                                      << "20" << true << true << QString::fromUtf8(kCountsShort);
        // Not a card: the callback would report short counts, yet nothing is refused, and it must
        // not even be asked.
        QTest::newRow("walk-in: no wallet or counts to check") << "100"
                                                               << "100"
                                                               << "0"
                                                               << "0" << false << true << "";
        // 80.005 plus 20 would cover 100; the fraction of a cent alone makes it a wrong payment.
        QTest::newRow("cash with a fraction of a cent") << "100"
                                                        << "80.005"
                                                        << "0"
                                                        << "20" << true << false << QString::fromUtf8(kPaymentWrong);
        QTest::newRow("cash beyond the bound") << "100"
                                               << "100000000"
                                               << "0"
                                               << "20" << true << false << QString::fromUtf8(kPaymentWrong);
        // 50 plus 20 is 70 against 100: a wrong payment, not one of the card's own refusals.
        QTest::newRow("payment short") << "100"
                                       << "50"
                                       << "0"
                                       << "20" << true << false << QString::fromUtf8(kPaymentWrong);
    }
    void checksInTheirOrder()
    {
        QFETCH(QString, receivable);
        QFETCH(QString, cash);
        QFETCH(QString, stored);
        QFETCH(QString, wallet);
        QFETCH(bool, card);
        QFETCH(bool, countsShort);
        QFETCH(QString, message);
        SettlementInput in;
        // Every row's strings must parse, so the fraction-of-a-cent and the oversized cash are
        // refused by CheckSettlement, not here.
        in.pay.receivable = *common::Money::parse(receivable);
        in.pay.cash = *common::Money::parse(cash);
        in.pay.storedValue = *common::Money::parse(stored);
        in.pay.wallet = *common::Money::parse(wallet);
        // Change comes from ComputeChange on the same payment, so the check sees what the window
        // would pass it.
        in.change = ComputeChange(in.pay);
        in.storedEntered = true;
        in.card = card;
        // Fixed to match the data rows: 100 in stored value and 20 in the wallet.
        in.balance = 100;
        in.walletBalance = 20;
        int asked = 0;
        // The callback answers whether the reserved counts fall short; counting the calls shows
        // when CheckSettlement consults it.
        const SettlementRefusal refusal = CheckSettlement(in, [&] {
            ++asked;
            return countsShort;
        });
        QCOMPARE(refusal.message, message);
        // The stored-value field gets the focus exactly when the message is one of those starting
        // "储值卡".
        QCOMPARE(refusal.focus == SettlementFocus::StoredValue, message.startsWith(QStringLiteral("储值卡")));
        QVERIFY(card || asked == 0);  // the reserved counts are read only for a card
    }

    // --- At the counter

    void paymentSplits_data()
    {
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("unionPay");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");    // empty: posted
        QTest::addColumn<QString>("balance");    // the card's stored value afterwards
        QTest::addColumn<QString>("meanwhile");  // done on the server before checkout
        QTest::newRow("stored value pays it all") << "G100"
                                                  << "100"
                                                  << "0"
                                                  << "0"
                                                  << "0.00"
                                                  << ""
                                                  << "0.00" << QString();
        // 60 of stored value plus 50 cash make 110 against 100, so 10 is given back from the cash
        // and the card keeps 100 - 60 = 40.
        QTest::newRow("stored value and cash, change from the cash") << "G100"
                                                                     << "60"
                                                                     << "50"
                                                                     << "0"
                                                                     << "10.00"
                                                                     << ""
                                                                     << "40.00" << QString();
        // 120 against 100 shows -20.00 as change and is refused; the card keeps its 100.
        QTest::newRow("UnionPay beyond the receivable")
            << "G100"
            << "0"
            << "0"
            << "120"
            << "-20.00" << QString::fromUtf8(kPaymentWrong) << "100.00" << QString();
        QTest::newRow("cash short") << "G100"
                                    << "0"
                                    << "80"
                                    << "0"
                                    << "-20.00" << QString::fromUtf8(kPaymentWrong) << "100.00" << QString();
        // Pasted past the key filter: refused by itself, not as a sum that happens not to fit.
        QTest::newRow("negative cash") << "G100"
                                       << "0"
                                       << "-10"
                                       << "110"
                                       << "-10.00" << QStringLiteral("金额不能为负数！") << "100.00" << QString();
        // G100 plus G50 come to 150, all asked of a balance of 100.
        QTest::newRow("stored value beyond the balance")
            << "G100,G50"
            << "150"
            << "0"
            << "0"
            << "0.00" << QString::fromUtf8(kStoredValueShort) << "100.00" << QString();
        // G50 comes to 50 and 60 of stored value alone exceeds it, so change shows -10.00.
        QTest::newRow("stored value alone beyond the receivable")
            << "G50"
            << "60"
            << "0"
            << "0"
            << "-10.00" << QString::fromUtf8(kStoredBeyondReceivable) << "100.00" << QString();
        // GC is priced 0 and drawn from C1's held uses: nothing is paid, the sale still posts, and
        // the held count drops from 5 to 4.
        QTest::newRow("only limited-count lines, nothing to pay") << "GC"
                                                                  << "0"
                                                                  << "0"
                                                                  << "0"
                                                                  << "0.00"
                                                                  << ""
                                                                  << "100.00" << QString();
        // The card is stopped after the window has identified it, so the window's own checks pass
        // and the server refuses the posting.
        QTest::newRow("card stopped at another counter meanwhile")
            << "G100"
            << "100"
            << "0"
            << "0"
            << "0.00" << QString::fromUtf8(kPostingFailed) << "100.00"
            << "update s_card set state='停用' where bh='C1'";
    }

    void paymentSplits()
    {
        QFETCH(QString, goods);
        QFETCH(QString, stored);
        QFETCH(QString, cash);
        QFETCH(QString, unionPay);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(QString, balance);
        QFETCH(QString, meanwhile);
        common::DialogRecorder rec;
        // The window and its lines exist before `meanwhile` runs, so that change is invisible to
        // the window until it posts.
        auto window = counter(QStringLiteral("C1"), goods.split(QLatin1Char(',')));
        QVERIFY(window);
        if (!meanwhile.isEmpty()) sql(meanwhile);
        window->field(QStringLiteral("chzh_Edit"))->setText(stored);
        window->field(QStringLiteral("xj_Edit"))->setText(cash);
        window->field(QStringLiteral("yinlian_Edit"))->setText(unionPay);
        // Guarded reports false when a refusal was raised, so a posting must raise nothing.
        QCOMPARE(common::Guarded([&] { window->checkout(); }), message.isEmpty());
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(value("select ye from s_card where bh='C1'"), balance);
        // A refused checkout writes no document.
        QCOMPARE(value("select count(*) from t_sale_hz"),
                 message.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
        // Lines not yet posted (jzh=0) stay behind one per goods code on refusal, and none stay
        // after a posting.
        QCOMPARE(value("select count(*) from t_sale_mx_tmp where jzh=0"),
                 message.isEmpty() ? QStringLiteral("0") : QString::number(goods.count(QLatin1Char(',')) + 1));
        if (message.isEmpty()) {
            // Posted: the window is reset for the next customer, the card field has the focus.
            QVERIFY(!window->card().identified());
            QCOMPARE(window->field(QStringLiteral("zhl_Edit"))->text(), QStringLiteral("0.00"));
            QVERIFY(window->lines().isEmpty());
        } else {
            // After a refusal the window keeps its state: the change shown and the card still
            // identified.
            QCOMPARE(window->field(QStringLiteral("zhl_Edit"))->text(), change);
            QVERIFY(window->card().identified());
        }
        if (goods == QStringLiteral("GC")) QCOMPARE(value("select sl from t_spxc where bh='C1'"), QStringLiteral("4"));
    }

    void keysAndFields()
    {
        common::DialogRecorder rec;
        auto window = counter(QStringLiteral("C1"), {QStringLiteral("G50")});
        QVERIFY(window);
        // The lookup is accepted only if its rows contain C5, so F5 takes C5 as the introducer.
        window->setModalRunner([](QDialog& dialog) {
            auto* lookup = qobject_cast<TForm_help*>(&dialog);
            if (!lookup) return int(QDialog::Rejected);
            lookup->load();
            return lookup->rows().locate(QStringLiteral("bh"), QStringLiteral("C5")) ? int(QDialog::Accepted)
                                                                                     : int(QDialog::Rejected);
        });
        window->show();
        // Keys go to whatever has the focus, so the window must be active before the first
        // keyClick.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const auto key = [&](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        const auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        QLineEdit* cash = window->field(QStringLiteral("xj_Edit"));
        // F9 goes to the cash, which takes no "-".
        key(Qt::Key_F9);
        QCOMPARE(focused(), QStringLiteral("xj_Edit"));
        cash->clear();
        // Typing "-5-0" leaves "50": each minus is refused and the digits are kept.
        QTest::keyClicks(cash, QStringLiteral("-5-0"));
        QCOMPARE(cash->text(), QStringLiteral("50"));
        // Each minus sign is refused aloud, never dropped in silence.
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("金额不能为负数！"), QStringLiteral("金额不能为负数！")}));
        rec.clear();
        // One PageDown, one run: a payment that does not fit is refused once.
        cash->setText(QStringLiteral("1"));
        key(Qt::Key_PageDown);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("收款金额不对，不能结帐")});
        rec.clear();
        cash->setText(QStringLiteral("50"));
        cash->setFocus();
        // An empty payment field left becomes "0".
        window->field(QStringLiteral("yinlian_Edit"))->clear();
        key(Qt::Key_F10);
        key(Qt::Key_F12);
        QCOMPARE(focused(), QStringLiteral("yhq_Edit"));
        QCOMPARE(window->field(QStringLiteral("yinlian_Edit"))->text(), QStringLiteral("0"));
        // Stored value beyond the card's balance is refused as the field is left; it keeps the focus.
        key(Qt::Key_F11);
        window->field(QStringLiteral("chzh_Edit"))->setText(QStringLiteral("150"));
        // Leaving the stored-value field with F9 triggers the check: 150 against C1's 100.
        key(Qt::Key_F9);
        QCOMPARE(rec.texts(), QStringList{QString::fromUtf8(kStoredValueShort)});
        QCOMPARE(focused(), QStringLiteral("chzh_Edit"));
        window->field(QStringLiteral("chzh_Edit"))->setText(QStringLiteral("0"));
        // F4 opens the signed-bill panel at the user code; F5 takes the introducer from the lookup.
        key(Qt::Key_F4);
        QVERIFY(window->signedBillPanel()->isVisible());
        QCOMPARE(focused(), QStringLiteral("qdyh_Edit"));
        key(Qt::Key_F5);
        // The lookup's choice is shown as code and name.
        QCOMPARE(window->field(QStringLiteral("jsr_ButtonEdit"))->text(), QStringLiteral("C5-张三"));
        // PageDown checks out; the document keeps the introducer.
        key(Qt::Key_PageDown);
        // The recorder still holds only the stored-value message from before, so this PageDown
        // posted without a new message.
        QCOMPARE(rec.texts().size(), 1);
        // Only the code is stored, not the "C5-张三" shown in the field.
        QCOMPARE(value("select jsr from t_sale_hz"), QStringLiteral("C5"));
        QCOMPARE(focused(), QStringLiteral("cardbh_Edit"));
        // The window says what the posting did until the next sale starts.
        const QString status = window->label(QStringLiteral("jzjg_Label"))->text();
        QVERIFY2(status.contains(QStringLiteral("单号：") + window->lastDocument()) &&
                     status.contains(QStringLiteral("金额：")) && status.contains(QStringLiteral("找零：")),
                 qPrintable(status));
        // Identifying the next card starts a new sale and clears the status label.
        QVERIFY(common::Guarded([&] { window->identifyNumber(QStringLiteral("C1"), true); }));
        QVERIFY(window->label(QStringLiteral("jzjg_Label"))->text().isEmpty());
    }

    void dailyLimit_data()
    {
        QTest::addColumn<QString>("goods");
        QTest::addColumn<bool>("posted");
        QTest::newRow("450 sold, 60 more: beyond 500") << "G60" << false;
        QTest::newRow("450 sold, 50 more: within") << "G50" << true;
    }
    void dailyLimit()
    {
        QFETCH(QString, goods);
        QFETCH(bool, posted);
        // C5 has already been sold 450 today against its maxje of 500.
        sql("insert into t_sale_hz (dh, cardbh, xxrq, ysje) values ('D0', 'C5', getdate(), 450)");
        common::DialogRecorder rec;
        auto window = counter(QStringLiteral("C5"), {goods});
        QVERIFY(window);
        // The cash is the price taken from the code, so "G60" pays 60 and "G50" pays 50; 450 + 50
        // = 500 posts, showing the ceiling itself is allowed.
        window->field(QStringLiteral("xj_Edit"))->setText(goods.mid(1));
        QCOMPARE(common::Guarded([&] { window->checkout(); }), posted);
        QCOMPARE(rec.texts(), posted ? QStringList{} : QStringList{QString::fromUtf8(kDailyLimitReached)});
        // The document inserted above counts as one, so a posting makes two.
        QCOMPARE(value("select count(*) from t_sale_hz"), posted ? QStringLiteral("2") : QStringLiteral("1"));
    }

    void signedBill_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        // The stored digest is of "pw"; " pw " still signs, so the spaces around the password are
        // ignored.
        QTest::newRow("signs") << "q1"
                               << " pw "
                               << "50"
                               << "";
        QTest::newRow("no such user") << "zz"
                                      << "pw"
                                      << "10"
                                      << "输入用户编号不存在";
        QTest::newRow("wrong password") << "q1"
                                        << "px"
                                        << "10"
                                        << "密码不对！";
        // One cent over q1's qdje of 50.
        QTest::newRow("beyond the signer's limit") << "q1"
                                                   << "pw"
                                                   << "50.01"
                                                   << "签单金额超出允许的最大值";
    }
    void signedBill()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        common::DialogRecorder rec;
        // A walk-in sale of G100 at 100, so a signed 50 leaves 50 to be paid in cash.
        auto window = counter(QString(), {QStringLiteral("G100")});
        QVERIFY(window);
        QVERIFY(common::Guarded([&] { window->openSignedBill(); }));
        QVERIFY(window->signedBillPanel()->isVisibleTo(window.get()));
        // The password is masked in the panel.
        QCOMPARE(window->field(QStringLiteral("qdkl_Edit"))->echoMode(), QLineEdit::Password);
        QCOMPARE(common::Guarded([&] { window->confirmSignedBill(user, password, amount); }), message.isEmpty());
        QCOMPARE(rec.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty()) return;
        QCOMPARE(window->signer(), user);
        QVERIFY(!window->signedBillPanel()->isVisibleTo(window.get()));
        // Signed 50 and cash 50 settle 100; the document names its signer.
        window->field(QStringLiteral("xj_Edit"))->setText(QStringLiteral("50"));
        QVERIFY(common::Guarded([&] { window->checkout(); }));
        // The amount signed and the signer are joined in one string to compare them in one step.
        QCOMPARE(value("select qd || '|' || qdr from t_sale_hz"), QStringLiteral("50|q1"));
    }

    // --- What a posting leaves on the devices and the receipt

    void afterPosting_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::newRow("three copies printed") << false;
        QTest::newRow("previewed once, nothing printed") << true;
    }
    void afterPosting()
    {
        QFETCH(bool, preview);
        // sn 10 on and sn 11 at 3 give the display, the drawer and three printed copies expected
        // below.
        sql("update s_system_param set paramvalue='1' where sn=10");
        sql("update s_system_param set paramvalue='3' where sn=11");
        WriteLocal(QString::fromLatin1(localkeys::kJzhdy), QStringLiteral("1"));
        Pty display;
        QVERIFY(display.ok());
        // The drawer is a plain file in the temporary directory, and the display writes to the
        // pseudo-terminal's slave side.
        m_devices = {true, m_dir.filePath(QStringLiteral("lp0")), display.slavePath()};
        // Removed first, so the bytes read back come only from this posting.
        QFile::remove(m_devices.drawerDevice);
        common::DialogRecorder rec;
        auto window = counter(QStringLiteral("C1"), {QStringLiteral("G50"), QStringLiteral("GC")});
        QVERIFY(window);
        QVERIFY(window->box(QStringLiteral("jzhdy_CheckBox"))->isChecked());
        window->box(QStringLiteral("dyyl_CheckBox"))->setChecked(preview);
        // G50 plus GC (price 0) make 50. 20 of stored value and 40 cash give 10 in change from the
        // cash; the card keeps 100 - 20 = 80 and one of its five uses is gone.
        window->field(QStringLiteral("chzh_Edit"))->setText(QStringLiteral("20"));
        window->field(QStringLiteral("xj_Edit"))->setText(QStringLiteral("40"));
        // Discards what the display sent before checkout, so only what this posting sent is
        // collected.
        display.clear();
        QVERIFY(common::Guarded([&] { window->checkout(); }));
        QVERIFY(rec.texts().isEmpty());
        const QString dh = window->lastDocument();
        // The display shows the change under lamp 4; the drawer got its pulse.
        const QByteArray change("\x1bs4\x1bQA10.00\r");
        // Waits up to about two seconds for the change sequence to arrive on the line.
        QVERIFY(display.collect(change).contains(change));
        QFile drawer(m_devices.drawerDevice);
        QVERIFY(drawer.open(QIODevice::ReadOnly));
        // The file holds exactly these five bytes and nothing else.
        QCOMPARE(drawer.readAll(), QByteArray("\x1b\x70\x00\x3c\xe1", 5));
        // Each receipt call carries the remaining uses, the two lines and the new document with the
        // card's balance read after posting.
        const QString call = QStringLiteral("%1|剩余次数:4|2|").arg(preview ? "Showdyyl_pos" : "Showdy_pos");
        const QStringList calls = printCalls();
        // A preview is made once; printing makes the three copies set by sn 11.
        QCOMPARE(calls.size(), preview ? 1 : 3);
        for (const QString& c : calls) {
            QVERIFY2(c.startsWith(call), qPrintable(c));
            QVERIFY2(c.contains(QStringLiteral("dh=") + dh) && c.contains(QStringLiteral("ye=80.00")), qPrintable(c));
        }
        // Unticking the box is remembered as "2".
        window->box(QStringLiteral("jzhdy_CheckBox"))->setChecked(false);
        // The local setting follows the box as it changes, without a further checkout.
        QCOMPARE(ReadLocal(QString::fromLatin1(localkeys::kJzhdy)), QStringLiteral("2"));
    }

    void icCardTakesTheDatabaseBalance()
    {
        // The card password, scrambled with kCardPasswordKey, is kept in sn 1; init deletes the
        // row again.
        sql(QStringLiteral("insert into s_system_param (sn, paramvalue) values (1, '%1')")
                .arg(common::ScrambleString(kCardPassword, common::kCardPasswordKey)));
        // A blank card, so any balance read back was written by these checkouts.
        SimulatedIcCard::insertBlankCard(cardFile(), kCardPassword);
        SetIcReader(nullptr);
        common::DialogRecorder rec;
        // A walk-in sale writes no card.
        auto walkIn = counter(QString(), {QStringLiteral("G30")});
        QVERIFY(walkIn);
        walkIn->field(QStringLiteral("xj_Edit"))->setText(QStringLiteral("30"));
        QVERIFY(common::Guarded([&] { walkIn->checkout(); }));
        // An empty balance means the walk-in sale wrote nothing to the card.
        QCOMPARE(cardBalance(), QString());
        // Meanwhile another counter recharged the card by 50: the card gets 150 - 30, not 100 - 30.
        auto window = counter(QStringLiteral("C1"), {QStringLiteral("G30")});
        QVERIFY(window);
        // The recharge is inserted after the window has identified C1 at 100, so the card's 120
        // proves the balance was read from the database when posting: 150 - 30.
        sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq) values ('C1', 50, '现金', 50, 1, getdate())");
        window->field(QStringLiteral("chzh_Edit"))->setText(QStringLiteral("30"));
        QVERIFY(common::Guarded([&] { window->checkout(); }));
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(cardBalance(), QStringLiteral("120"));
    }

    void reprintNamesTheOperator()
    {
        common::DialogRecorder rec;
        auto window = counter(QString(), {QStringLiteral("G30"), QStringLiteral("G50")});
        QVERIFY(window);
        window->field(QStringLiteral("xj_Edit"))->setText(QStringLiteral("80"));
        QVERIFY(common::Guarded([&] { window->checkout(); }));
        QVERIFY(printCalls().isEmpty());  // "结账打印" not ticked
        // The reprint panel lists this one document with its two lines.
        QVERIFY(common::Guarded([&] { window->showReprint(); }));
        QVERIFY(window->reprintPanel()->isVisibleTo(window.get()));
        QCOMPARE(window->reprintDocuments().recordCount(), 1);
        QCOMPARE(window->reprintLines().recordCount(), 2);
        QVERIFY(common::Guarded([&] { window->reprint(); }));
        const QStringList calls = printCalls();
        QCOMPARE(calls.size(), 1);
        // The reprint call names the operator and carries the two lines; a normal receipt call
        // carries the remaining uses in that place instead.
        QVERIFY2(calls.first().startsWith(QStringLiteral("Showdy_pos|系统管理员|2|")), qPrintable(calls.first()));
        // The reprint writes the operator's name onto the document.
        QCOMPARE(value("select cdczy from t_sale_hz"), QStringLiteral("系统管理员"));
        QVERIFY(!window->reprintPanel()->isVisibleTo(window.get()));
        QVERIFY(rec.texts().isEmpty());
    }

    // --- A whole sale from the main window, the receipt printed to PDF by the real module

    // As admin and as a cashier holding nothing but "消费结帐", with a password.
    void completeSaleFromTheMainWindow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("admin") << "admin";
        QTest::newRow("cashier") << "k9";
    }
    void completeSaleFromTheMainWindow()
    {
        QFETCH(QString, code);
        // admin signs in without a password, the cashier k9 with "k9pw".
        const QString password = code == QLatin1String("admin") ? QString() : QStringLiteral("k9pw");
        // The cashier's rows are inserted only if they are missing, so running the test again
        // cannot insert them twice.
        if (!password.isEmpty() && value("select count(*) from s_czy where bh='k9'") == QLatin1String("0")) {
            sql(QStringLiteral("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k9', '收银员', '001', 1, '%1')")
                    .arg(common::PasswordDigest(password)));
            // "消费结帐" is k9's only right, which must be enough to open checkout from the main
            // window.
            sql("insert into s_czy_qx (bh, mch) values ('k9', '消费结帐')");
        }
        // Set to the operator signing in and set back to admin once the main window has closed.
        Sysinfo() = {code, code == QLatin1String("admin") ? QStringLiteral("系统管理员") : QStringLiteral("收银员"),
                     QStringLiteral("001")};
        sql(QStringLiteral("insert into s_system_param (sn, paramvalue) values (1, '%1')")
                .arg(common::ScrambleString(kCardPassword, common::kCardPasswordKey)));
        SimulatedIcCard::insertBlankCard(cardFile(), kCardPassword);
        SetIcReader(nullptr);
        WriteLocal(QString::fromLatin1(localkeys::kJzhdy), QStringLiteral("1"));
        const QString pdf = m_dir.filePath(QStringLiteral("receipt.pdf"));
        // The printer is named by the PDF's path, so the real module prints the receipt into that
        // file, which pdftotext reads below.
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        SetPrintModuleDir(QStringLiteral(VMHYGL_DLL_DIR));
        common::DialogRecorder rec;
        // The main window opens checkout through this registration.
        RegisterWindow(QStringLiteral("消费结帐"), CreateCheckoutWindow);
        // The main window closes its connection when it goes: it gets one of its own.
        auto connection = m_client.server().connect(code, password);
        QVERIFY(connection);
        // The windows' data module is built on that connection and dropped after the main window
        // closes, before m_dm is rebuilt on the test's own connection.
        auto dm = std::make_unique<Tfrom_DM>(connection.get());
        bool sold = false;
        // The checkout window runs modally under the main window and blocks this code, so a timer
        // polls every 10 ms, drives the sale once the window is up, and then stops.
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            auto* checkout = qobject_cast<TForm_xfjzh*>(QApplication::activeModalWidget());
            if (!checkout) return;
            watch.stop();
            sold = common::Guarded([&] {
                checkout->identifyNumber(QStringLiteral("C1"), true);
                for (const char* goods : {"G50", "G30"}) {
                    checkout->goods().locate(QStringLiteral("bh"), QString::fromLatin1(goods));
                    checkout->addLine();
                }
                checkout->field(QStringLiteral("chzh_Edit"))->setText(QStringLiteral("50"));
                checkout->field(QStringLiteral("xj_Edit"))->setText(QStringLiteral("40"));
                // PageDown in the cash field checks out, as in keysAndFields.
                QTest::keyClick(checkout->field(QStringLiteral("xj_Edit")), Qt::Key_PageDown);
            });
            // Rejected whether or not the sale went through, so the modal loop returns and the
            // test cannot hang.
            checkout->reject();
        });
        watch.start();
        {
            Tfrm_main main(nullptr);
            main.show();
            // PageDown on the main window opens the registered checkout window; the block ends
            // only after the timer has closed it, and then the main window is destroyed.
            QTest::keyClick(&main, Qt::Key_PageDown);
        }
        SetPrintModuleDir(QStringLiteral(VMHYGL_RECORDING_DLL_DIR));
        dm.reset();
        m_dm = std::make_unique<Tfrom_DM>(m_conn);
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        QVERIFY(sold);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(value("select count(*) from t_sale_mx"), QStringLiteral("2"));
        // 100 - 50 of stored value leaves 50 on the server, and the same 50 is written to the
        // card.
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("50.00"));
        QCOMPARE(cardBalance(), QStringLiteral("50"));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000) && text.exitCode() == 0);
        // NFKC turns full-width characters such as the colon into their plain forms, and removing
        // all whitespace makes the layout of the PDF irrelevant.
        const QString shown = QString::fromUtf8(text.readAllStandardOutput())
                                  .normalized(QString::NormalizationForm_KC)
                                  .remove(QRegularExpression(QStringLiteral("\\s")));
        // G50 plus G30 make 80 to pay; 50 of stored value plus 40 cash leave 10 in change, and the
        // card keeps 50.
        for (const QString& expected : {QStringLiteral("洗发"), QStringLiteral("剪发"), QStringLiteral("应付金额:80"),
                                        QStringLiteral("找零:10"), QStringLiteral("卡余额:50")})
            QVERIFY2(shown.contains(expected), qPrintable(expected + QLatin1Char('\n') + shown));
    }

private:
    QString printLog() const { return m_dir.filePath(QStringLiteral("print.log")); }
    QString cardFile() const { return m_dir.filePath(QStringLiteral("iccard.ini")); }
    QStringList printCalls() const
    {
        QFile log(printLog());
        // No log means no receipt call since init removed it, which gives an empty list.
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The balance on the simulated IC card, empty when nothing was written.
    QString cardBalance() const
    {
        QByteArray raw;
        SimulatedIcCard card(cardFile());
        // A failed read gives "unreadable", which differs from the empty string of a card that was
        // never written.
        if (card.read(1, 32, 32, raw) != 0) return QStringLiteral("unreadable");
        // The raw bytes are deciphered with the card password before the balance is taken from
        // their text.
        return IcCardBalanceFromText(IcCipher(kCardPassword, raw));
    }
    // A checkout window opened for `card` (none: walk-in) with one line per goods code.
    std::unique_ptr<TForm_xfjzh> counter(const QString& card, const QStringList& goods)
    {
        auto window = std::make_unique<TForm_xfjzh>();
        // Modal choices get AnswerChoices and devices come from m_devices, so only afterPosting's
        // window reaches a display and a drawer.
        window->setModalRunner(AnswerChoices);
        window->setDevices(m_devices);
        const bool ok = common::Guarded([&] {
            window->load();
            if (!card.isEmpty()) window->identifyNumber(card, true);
            for (const QString& code : goods) {
                // The goods dataset is positioned on the code and addLine adds that row as a sale
                // line.
                window->goods().locate(QStringLiteral("bh"), code);
                window->addLine();
            }
        });
        // Any refusal while loading, identifying or adding lines gives nullptr, which each test
        // checks with QVERIFY before use.
        return ok ? std::move(window) : nullptr;
    }
    // Each statement goes through the test's own connection with the same prefix as value(); a
    // failed statement fails the test and names the SQL.
    void sql(const QString& text) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(text)); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }
    QString value(const char* text)
    {
        QCborMap r;
        // On failure the error text is returned in place of the value, so the comparison that
        // follows shows it.
        if (!m_conn->open(QStringLiteral("my@sql@% ") + QString::fromUtf8(text), &r)) return m_conn->lastError();
        // Only the first column of the first row is read.
        const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
        // Values that arrive as doubles print without trailing zeros, giving "1" or "4"; balances
        // compared as "40.00" arrive in another form and keep their text.
        return v.isDouble() ? QString::number(v.toDouble()) : v.toVariant().toString();
    }

    QTemporaryDir m_dir;
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
    // Rebuilt on m_conn after completeSaleFromTheMainWindow drops the module it used.
    std::unique_ptr<Tfrom_DM> m_dm;  // the windows' connection when a test changes it
    // Reset to empty in init; afterPosting is the only test that fills it in.
    TForm_xfjzh::Devices m_devices;
};

QTEST_MAIN(TestSettlement)
#include "test_settlement.moc"
