// The card service dialogs against a real server, driven by keys as an operator would: loss
// report, its cancellation and the password change; reissue from the register with the old number
// refused at the checkout; transfer; leave and extension with the end of leave; batch issue; cash
// withdrawal with its slip and the IC card written with the balance read back.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <functional>

#include "client/cards/cardwindows.h"
#include "client/cards/tform_card_bf.h"
#include "client/cards/tform_card_gh.h"
#include "client/cards/tform_card_gl.h"
#include "client/cards/tform_card_gs.h"
#include "client/cards/tform_card_pl.h"
#include "client/cards/tform_card_qxj.h"
#include "client/cards/tform_card_ysh.h"
#include "client/checkout/tform_xfjzh.h"
#include "client/core/datagrid.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/printmodule.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/password.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"
#include "tests/support/modaldriver.h"

using namespace client;
using testsupport::ModalDriver;

namespace {

// Looks a line edit up by object name among all descendants of the form; it returns null when no
// such field exists, which the tests use to check whether a dialog built a field at all.
QLineEdit* edit(QWidget* form, const char* name)
{
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Types into a field as the operator would.
void type(QWidget* form, const char* name, const QString& text)
{
    // A failed QVERIFY2 here returns from this helper only. QtTest records the failure and the
    // calling test function keeps running.
    QLineEdit* field = edit(form, name);
    QVERIFY2(field, name);
    // Focus is set first so that the following F2 press, which goes to the focused widget, travels
    // through the field the operator last typed into.
    field->setFocus();
    // The field is cleared so the keystrokes replace any prefilled text rather than append to it.
    // Typing an empty string therefore leaves the field empty.
    field->clear();
    QTest::keyClicks(field, text);
}

void pressF2(QWidget* form)
{
    // F2 is sent to the focused widget when there is one and to the form otherwise. The tests
    // treat it as the confirm key and check succeeded() or the recorded messages right after it.
    QWidget* focus = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(focus, Qt::Key_F2);
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    // With -layout and "-" as the output file, pdftotext writes the page text to standard output,
    // keeping column positions as runs of spaces.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits up to sixty seconds. If the tool is missing or fails, nothing is read and the result
    // is an empty string, so every later contains() check fails.
    p.waitForFinished(60000);
    // NFKC folds compatibility characters, for example a full-width colon into an ASCII colon. The
    // expected texts are normalized the same way before comparing, so both sides match in either
    // form.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

}  // namespace

// Drives each card service dialog against the server that the fixture starts once for the whole
// case. init() resets the cards, log and IC card before every test function and data row.
// cleanup() checks the ledger after each one. Messages the dialogs show are captured by a
// DialogRecorder and compared as text.
class TestCardServices : public QObject {
    Q_OBJECT

    bool sql(const QString& text) { return m_client.sql(text); }
    // Returns the first field of the query's result as text. Decimals come back formatted, for
    // example "80.00".
    QString value(const QString& text) { return m_client.value(text); }
    // The simulated IC card lives as card.ini in the client's settings directory. initTestCase
    // points the client's IC card file setting at this path.
    QString cardFile() const { return QDir(m_client.settingsPath()).filePath(QStringLiteral("card.ini")); }
    // A card of member M1 with a password (empty: none), a validity date (empty: none) and a
    // stored value recharged through its row.
    void card(const QString& bh, const QString& state = QStringLiteral("启用"), const QString& password = QString(),
              const QString& endrq = QString(), int balance = 0)
    {
        // The row is always inserted in use, and the requested state is set only by the update
        // below, after the recharge. Only a digest of the password is stored. An empty endrq
        // becomes SQL null instead of an empty date.
        QVERIFY(
            sql(QStringLiteral("insert into s_card (bh, xxbh, mch, mm, type, state, endrq, cardzjm, hyzjm) values "
                               "('%1', 'M1', '张三', '%2', '金卡', '启用', %3, '%1ZS', 'M1ZS')")
                    .arg(bh, password.isEmpty() ? QString() : common::PasswordDigest(password),
                         endrq.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + endrq + QLatin1Char('\''))));
        // A positive balance is a cash recharge whose paid amount and credited amount are equal
        // with ratio 1. The tests later read s_card.ye as the same amount, for example 80 as
        // "80.00". Zero or a negative balance adds no recharge row.
        if (balance > 0)
            QVERIFY(sql(QStringLiteral("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('%1', %2, '现金', %2, 1)")
                            .arg(bh)
                            .arg(balance)));
        // qjflag is 1 only for the leave state and 0 for every other state. The leave test later
        // expects "启用0" once leave has ended.
        QVERIFY(sql(QStringLiteral("update s_card set state='%1', qjflag=%2 where bh='%3'")
                        .arg(state, state == QLatin1String("请假") ? "1" : "0", bh)));
    }
    void icManagement(bool on)
    {
        // The row with sn=1 is always deleted first, so repeated calls leave at most one row and
        // calling with false switches IC management off.
        QVERIFY(sql(QStringLiteral("delete from s_system_param where sn=1")));
        // When on, the parameter holds the card key scrambled with kCardPasswordKey. It is the
        // same key the tests pass to IcCipher and to insertBlankCard.
        if (on)
            QVERIFY(sql(QStringLiteral("insert into s_system_param (sn,paramvalue) values (1,'%1')")
                            .arg(common::ScrambleString(QStringLiteral("A1B2C3"), common::kCardPasswordKey))));
    }
    void logIn(const QString& code) { QVERIFY(m_client.logIn(code)); }
    int logRows(const QString& flag)
    {
        // Counts card log rows whose flag names the operation, such as "挂失", "解挂", "修改密码" or "请假".
        // The log is emptied in init(), so each count covers the current test only.
        return value(QStringLiteral("select count(*) from t_card_jl where flag='%1'").arg(flag)).toInt();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The fixture's error text is shown when the server cannot be started, and the whole case
        // stops there.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // The print module directory comes from VMHYGL_TEST_BINARY_DIR. The withdrawal slip test
        // relies on that module to produce its PDF.
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        // Stores the card.ini path in the client's local settings under the IC card file key, so
        // the client's IC code reads and writes the simulated card.
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), cardFile());
        // Registers the card service windows. The register then opens them as modal dialogs whose
        // object names ModalDriver reports in seen().
        RegisterCardServiceWindows();
        // Two members exist: M1 owns every test card, and M2 is the transfer target.
        QVERIFY(sql("insert into s_hy_ren (bh, mch, zjm) values ('M1', '张三', 'M1ZS'), ('M2', '李四', 'M2LS')"));
        // Two card types with their discount rates. 银卡 is the type chosen in the batch issue test.
        QVERIFY(sql("insert into s_card_type (mch, zhl) values ('金卡', 0.9), ('银卡', 0.95)"));
        QVERIFY(sql("insert into s_goods (bh, mch, dj) values ('G1', '洗发', 30)"));
        // A front-desk operator holding just the register and its card services.
        QVERIFY(sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '前台', '001', 1, '')"));
        // The captions grant the operator the register and seven card services. No withdrawal
        // right is among them, which the "not the administrator" withdrawal row depends on.
        QVERIFY(
            sql("insert into s_czy_qx (bh, mch) values ('k1', '会  员  卡'), ('k1', '会员卡挂失'), "
                "('k1', '会员卡解挂'), ('k1', '修改卡密码'), ('k1', '会员卡补卡'), ('k1', '会员卡过户'), "
                "('k1', '延时/请假'), ('k1', '批量发卡')"));
    }

    void init()
    {
        // Each test starts as the administrator, so the clearing below runs with full rights.
        // Tests that need the operator log in as k1 afterwards.
        logIn(QStringLiteral("admin"));
        // Clears the card tables through the fixture's maintenance call and empties the card log,
        // so state and log counts do not carry over between data rows.
        QVERIFY(m_client.maintain(testsupport::ClearCardSql() + QStringLiteral("; delete from t_card_jl")));
        icManagement(false);
        // A fresh blank simulated card with the test key is written before every test, so a read
        // in one test never sees what an earlier test wrote.
        SimulatedIcCard::insertBlankCard(cardFile(), QStringLiteral("A1B2C3"));
        // The IC reader is set to null before every test, so each test starts from the same reader
        // setting.
        SetIcReader(nullptr);
    }

    // Runs after every test function and data row, and checks through the administrator connection
    // that the ledger was left clean.
    void cleanup() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

    // --- Loss report, its cancellation, password change

    void lossReportAndPassword_data()
    {
        // The mode selects the dialog: 1 reports a loss, 2 cancels it and 3 changes the password.
        // This matches the log flags chosen in the test body.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("password");  // the card's
        QTest::addColumn<QString>("typed");
        // The recorded message texts joined by newlines. Empty means the dialog must succeed and
        // write exactly one log row.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        // The administrator confirms with no password typed. Compare the row "cancel loss, admin",
        // where the card even has a password and the empty entry is still accepted.
        QTest::newRow("loss, admin, no password") << 1 << "admin"
                                                  << "启用"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "挂失";
        QTest::newRow("loss, operator, right password") << 1 << "k1"
                                                        << "启用"
                                                        << "123"
                                                        << "123"
                                                        << ""
                                                        << "挂失";
        QTest::newRow("loss, operator, wrong password") << 1 << "k1"
                                                        << "启用"
                                                        << "123"
                                                        << "12"
                                                        << "密码不对！"
                                                        << "启用";
        // An operator typing nothing on a card without a password is refused with the
        // wrong-password message, unlike the administrator in the first row.
        QTest::newRow("loss, operator, card without password") << 1 << "k1"
                                                               << "启用"
                                                               << ""
                                                               << ""
                                                               << "密码不对！"
                                                               << "启用";
        // Only an active card can be reported lost. A stopped card keeps its state and no log row
        // is written.
        QTest::newRow("loss of a stopped card") << 1 << "admin"
                                                << "停用"
                                                << ""
                                                << ""
                                                << "该卡没有启用"
                                                << "停用";
        QTest::newRow("cancel loss, admin") << 2 << "admin"
                                            << "挂失"
                                            << "123"
                                            << ""
                                            << ""
                                            << "启用";
        // The expected message is compared verbatim, including its repeated word.
        QTest::newRow("cancel loss of an active card") << 2 << "admin"
                                                       << "启用"
                                                       << ""
                                                       << ""
                                                       << "该卡没有没有挂失"
                                                       << "启用";
        // Cancelling a loss as operator on a card without a password is refused as well, and the
        // card stays reported lost.
        QTest::newRow("cancel loss, operator, card without password") << 2 << "k1"
                                                                      << "挂失"
                                                                      << ""
                                                                      << ""
                                                                      << "密码不对！"
                                                                      << "挂失";
        // The operator proves the old password 123, and the test body types 456 as the new one.
        QTest::newRow("password change, operator") << 3 << "k1"
                                                   << "启用"
                                                   << "123"
                                                   << "123"
                                                   << ""
                                                   << "启用";
        QTest::newRow("password change, operator, card without password") << 3 << "k1"
                                                                          << "启用"
                                                                          << ""
                                                                          << "x"
                                                                          << "密码不对！"
                                                                          << "启用";
    }
    void lossReportAndPassword()
    {
        QFETCH(int, mode);
        QFETCH(QString, user);
        QFETCH(QString, state);
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, after);
        card(QStringLiteral("C1"), state, password);
        logIn(user);
        common::DialogRecorder rec;
        // The card number is passed in directly, without going through the register.
        TForm_card_gs dialog(CardGsMode(mode), QStringLiteral("C1"));
        dialog.show();
        // The caption is checked against CardGsCaption for the same mode, so each mode shows its
        // own title.
        QCOMPARE(dialog.windowTitle(), CardGsCaption(CardGsMode(mode)));
        // The new-password field exists only in password change mode. In the other modes edit()
        // returns null.
        QCOMPARE(edit(&dialog, "xmm_Edit") != nullptr, mode == 3);
        type(&dialog, "mm_Edit", typed);
        if (mode == 3) type(&dialog, "xmm_Edit", QStringLiteral("456"));
        pressF2(&dialog);
        // Every message shown during the confirm is compared, so an extra dialog also fails the
        // row.
        QCOMPARE(rec.texts().join('\n'), message);
        QCOMPARE(dialog.succeeded(), message.isEmpty());
        QCOMPARE(value("select state from s_card where bh='C1'"), after);
        const QString log = mode == 1   ? QStringLiteral("挂失")
                            : mode == 2 ? QStringLiteral("解挂")
                                        : QStringLiteral("修改密码");
        // A log row is written only when the operation succeeded. Every refusal, whether local or
        // from the server, leaves the count at 0.
        QCOMPARE(logRows(log), message.isEmpty() ? 1 : 0);
        if (mode == 3 && message.isEmpty())
            QCOMPARE(value("exec p_card_mm 'C1','456'"), QStringLiteral("1"));  // no text reads a digest
    }

    // --- Reissue from the register: a lost card reported, reissued under a new number with its
    // balance, and the old number refused at the checkout.

    void lostCardReissuedFromTheRegister()
    {
        // C1 is active with password 123 and a recharged balance of 80. Its 12 points are added
        // below, and both values must follow the card to its new number.
        card(QStringLiteral("C1"), QStringLiteral("启用"), QStringLiteral("123"), QString(), 80);
        QVERIFY(sql("insert into t_jjf (bh, jf) values ('C1', 12)"));
        logIn(QStringLiteral("k1"));
        common::DialogRecorder rec;
        TForm_card_gl reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        // Selects C1's row in the register. The F10 key and the reissue button below act on the
        // selected row.
        QVERIFY(reg.cards().locate(QStringLiteral("bh"), QStringLiteral("C1")));
        {
            // ModalDriver runs the lambda on each modal dialog opened while it is alive and
            // records their object names in seen(). The check that follows proves the loss dialog
            // was the only one opened.
            ModalDriver driver(
                [](QDialog* d) {
                    type(d, "mm_Edit", QStringLiteral("123"));
                    pressF2(d);
                },
                true);
            // F10 on the grid view opens the loss report for the current row.
            QTest::keyClick(reg.grid()->view(), Qt::Key_F10);
            QCOMPARE(driver.seen(), QStringList{QStringLiteral("Form_card_gs")});
        }
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // The register's row already shows the lost state, so it was read again after the dialog
        // closed.
        QCOMPARE(reg.cards().text(u"state"), QStringLiteral("挂失"));
        {
            ModalDriver driver(
                [](QDialog* d) {
                    type(d, "mm_Edit", QStringLiteral("123"));
                    type(d, "xbh_Edit", QStringLiteral("N1"));
                    pressF2(d);
                },
                true);
            // The reissue button is found by its caption and opens the dialog for the selected
            // card. The dialog takes the old password and the new number N1.
            reg.button(QStringLiteral("会员卡补卡"))->click();
            QCOMPARE(driver.seen(), QStringList{QStringLiteral("Form_card_bf")});
        }
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // The list is read again: the new card with the balance and points, the old one gone.
        QVERIFY(!reg.cards().locate(QStringLiteral("bh"), QStringLiteral("C1")));
        QVERIFY(reg.cards().locate(QStringLiteral("bh"), QStringLiteral("N1")));
        // money() returns Money values: 80 becomes 8000 cents, and the 12 points become 1200
        // cents.
        QCOMPARE(reg.cards().money(u"ye"), common::Money::fromCents(8000));
        QCOMPARE(reg.cards().money(u"jf"), common::Money::fromCents(1200));
        QCOMPARE(reg.cards().text(u"state"), QStringLiteral("启用"));
        // The old number is not deleted. The server marks it 注销, which is why the register list no
        // longer shows it and the checkout refuses it.
        QCOMPARE(value("select state from s_card where bh='C1'"), QStringLiteral("注销"));

        logIn(QStringLiteral("admin"));
        TForm_xfjzh checkout;
        // The checkout is loaded as administrator. Guarded wraps each call, and its result is
        // checked where the call must complete.
        QVERIFY(common::Guarded([&] { checkout.load(); }));
        rec.clear();
        // Identifying the old number only has to show the refusal message, so the Guarded result
        // is not checked here.
        common::Guarded([&] { checkout.identifyNumber(QStringLiteral("C1"), true); });
        QCOMPARE(rec.lastText(), QStringLiteral("该会员卡没有正常启用，不能结帐！"));
        QVERIFY(!checkout.card().identified());
        rec.clear();
        // Any modal dialog the checkout opens while identifying N1 is answered Accepted without
        // being shown, so the identification can finish.
        checkout.setModalRunner([](QDialog&) { return int(QDialog::Accepted); });
        QVERIFY(common::Guarded([&] { checkout.identifyNumber(QStringLiteral("N1"), true); }));
        QVERIFY(checkout.card().identified());
    }

    void reissueRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("newNumber");
        QTest::addColumn<QString>("message");
        // Each row leaves C1 lost with its balance of 10, and leaves exactly the two cards that
        // existed before.
        QTest::newRow("wrong password") << "12"
                                        << "N1"
                                        << "密码不对！";
        QTest::newRow("no new number") << "123"
                                       << ""
                                       << "新卡号不能为空！";
        // C2 is created in the test body, so choosing it as the new number collides with an
        // existing card.
        QTest::newRow("new number in use") << "123"
                                           << "C2"
                                           << "新卡号已经存在！";
    }
    void reissueRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, newNumber);
        QFETCH(QString, message);
        // C1 holds a balance of 10, and the test checks it stays "10.00" after the refusal, so a
        // refused reissue moves no money.
        card(QStringLiteral("C1"), QStringLiteral("挂失"), QStringLiteral("123"), QString(), 10);
        card(QStringLiteral("C2"));
        common::DialogRecorder rec;
        TForm_card_bf dialog(QStringLiteral("C1"));
        dialog.show();
        type(&dialog, "mm_Edit", typed);
        type(&dialog, "xbh_Edit", newNumber);
        pressF2(&dialog);
        QCOMPARE(rec.texts().join('\n'), message);
        QVERIFY(!dialog.succeeded());
        QCOMPARE(value("select state from s_card where bh='C1'"), QStringLiteral("挂失"));
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("10.00"));
        // Still two cards: a refused reissue inserts no row under the new number.
        QCOMPARE(value("select count(*) from s_card"), QStringLiteral("2"));
    }

    // With IC management on, the new card is written with the balance the new number holds.
    void reissueWritesTheNewIcCard()
    {
        icManagement(true);
        // The card has no password, so nothing is typed into the password field. It is active
        // rather than lost, and the reissue still succeeds.
        card(QStringLiteral("C1"), QStringLiteral("启用"), QString(), QString(), 35);
        common::DialogRecorder rec;
        TForm_card_bf dialog(QStringLiteral("C1"));
        dialog.show();
        type(&dialog, "xbh_Edit", QStringLiteral("N7"));
        pressF2(&dialog);
        QVERIFY2(dialog.succeeded(), qPrintable(rec.texts().join('\n')));
        QByteArray raw;
        SimulatedIcCard sim(cardFile());
        // A read from the simulated card returns 0 on success and fills raw with the stored bytes.
        QCOMPARE(sim.read(1, 32, 32, raw), 0);
        // The bytes are decoded with the same key stored in the IC management parameter.
        const QByteArray plain = IcCipher(QStringLiteral("A1B2C3"), raw);
        QCOMPARE(IcCardNumberFromText(plain), QStringLiteral("N7"));
        // The balance moved to N7 is the 35 recharged on C1, written to the new card as text
        // without decimals.
        QCOMPARE(IcCardBalanceFromText(plain), QStringLiteral("35"));
    }

    // --- Transfer

    void transfer()
    {
        card(QStringLiteral("C1"), QStringLiteral("启用"), QStringLiteral("123"));
        logIn(QStringLiteral("k1"));
        common::DialogRecorder rec;
        TForm_card_gh dialog(QStringLiteral("C1"), QStringLiteral("M1"));
        dialog.show();
        // The card number cannot be changed here, and the old member number is filled in from the
        // constructor.
        QVERIFY(edit(&dialog, "bh_Edit")->isReadOnly());
        QCOMPARE(edit(&dialog, "yhybh_Edit")->text(), QStringLiteral("M1"));
        type(&dialog, "mm_Edit", QStringLiteral("123"));
        pressF2(&dialog);
        // Confirming without a new member is refused before anything is saved. The recorder is
        // cleared afterwards, so the later check sees only the second confirm's messages.
        QCOMPARE(rec.lastText(), QStringLiteral("新会员号不能为空！"));
        dialog.setNewMember(QStringLiteral("M2"), QStringLiteral("李四"));
        // The new member is shown as the number, a dash and the name.
        QCOMPARE(edit(&dialog, "xhybh_ButtonEdit")->text(), QStringLiteral("M2-李四"));
        rec.clear();
        pressF2(&dialog);
        QVERIFY2(dialog.succeeded(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(dialog.newMemberName(), QStringLiteral("李四"));
        // Both the member number and the card's name now come from M2.
        QCOMPARE(value("select xxbh || mch from s_card where bh='C1'"), QStringLiteral("M2李四"));
    }

    // --- Leave and extension

    void leaveBoxes()
    {
        // The last argument tells the dialog whether the card has a validity date. Only then can
        // the card box be ticked.
        TForm_card_ysh dialog(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("启用"), true);
        // The title includes the card number after four spaces.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("会员卡延时    会员卡号：C1"));
        QVERIFY(dialog.leaveChoice()->isChecked());
        dialog.cardBox()->click();
        // Under leave, ticking the card box ticks both goods boxes and locks them.
        for (QCheckBox* b : {dialog.countGoodsBox(), dialog.timeGoodsBox()}) QVERIFY(b->isChecked() && !b->isEnabled());
        dialog.extensionChoice()->click();
        // Choosing extension unticks both goods boxes and frees them again.
        for (QCheckBox* b : {dialog.countGoodsBox(), dialog.timeGoodsBox()}) QVERIFY(!b->isChecked() && b->isEnabled());
        dialog.countGoodsBox()->click();
        dialog.cardBox()->click();  // unticked
        // Unticking the card box also clears the goods box just ticked under extension.
        QVERIFY(!dialog.countGoodsBox()->isChecked());
        TForm_card_ysh undated(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("启用"), false);
        // Without a validity date the card box is disabled and stays unticked.
        QVERIFY(!undated.cardBox()->isEnabled() && !undated.cardBox()->isChecked());
    }

    // Leave of 5 days on a card valid until the 10th shows the 15th; the end of leave gives the
    // card back.
    void leaveFromTheRegister()
    {
        // March 10 of next year is always in the future, whatever the current date is.
        const QDate tenth(QDate::currentDate().year() + 1, 3, 10);
        card(QStringLiteral("C1"), QStringLiteral("启用"), QString(), tenth.toString(QStringLiteral("yyyy-MM-dd")));
        logIn(QStringLiteral("k1"));
        common::DialogRecorder rec;
        TForm_card_gl reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QVERIFY(reg.cards().locate(QStringLiteral("bh"), QStringLiteral("C1")));
        {
            ModalDriver driver(
                [](QDialog* d) {
                    // The register opens the leave dialog as this type, so the cast gives access
                    // to its boxes.
                    auto* dialog = static_cast<TForm_card_ysh*>(d);
                    dialog->cardBox()->click();
                    type(d, "ts_Edit", QStringLiteral("5"));
                    pressF2(d);
                },
                true);
            reg.leaveAction()->trigger();
            QCOMPARE(driver.seen(), QStringList{QStringLiteral("Form_card_ysh")});
        }
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // The date shown may carry more than the day, so only its start is compared: 10 March plus
        // 5 days gives 15 March.
        QVERIFY(reg.cards().text(u"endrq").startsWith(tenth.addDays(5).toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(reg.cards().text(u"state"), QStringLiteral("请假"));
        QCOMPARE(logRows(QStringLiteral("请假")), 1);
        // On leave: the card serves nothing until the leave ends.
        reg.button(QStringLiteral("会员卡挂失(F10)"))->click();
        // A card on leave is treated as not in use, so the loss report is refused.
        QCOMPARE(rec.lastText(), QStringLiteral("该卡没有启用"));
        // Every later confirmation is answered yes, including the question shown when ending
        // leave.
        rec.setDefaultAnswer(true);
        reg.cancelLeaveAction()->trigger();
        QCOMPARE(rec.lastText(), QStringLiteral("会员卡【C1】确实要销假吗？"));
        QCOMPARE(reg.cards().text(u"state"), QStringLiteral("启用"));
        // Ending leave restores the active state and clears qjflag.
        QCOMPARE(value("select state || qjflag from s_card where bh='C1'"), QStringLiteral("启用0"));
    }

    // The log row only follows a leave the server took; a lost card is not put on leave.
    void leaveRefused()
    {
        card(QStringLiteral("C1"), QStringLiteral("挂失"), QString(), QStringLiteral("2030-01-10"));
        common::DialogRecorder rec;
        TForm_card_ysh lost(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("挂失"), true);
        lost.show();
        // No box is ticked yet, so the first confirm fails the local check that at least one of
        // the three boxes is chosen.
        type(&lost, "ts_Edit", QStringLiteral("5"));
        pressF2(&lost);
        QCOMPARE(rec.lastText(), QStringLiteral("会员卡、会员卡限次商品、会员卡限时商品必须选择一个!"));
        lost.cardBox()->click();
        pressF2(&lost);
        // The dialog was told the card is lost, so it refuses locally with the state message.
        QCOMPARE(rec.lastText(), QStringLiteral("该卡没有启用"));
        // The register still showed the card in use: the server refuses, and nothing is logged.
        TForm_card_ysh stale(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("启用"), true);
        stale.show();
        stale.cardBox()->click();
        type(&stale, "ts_Edit", QStringLiteral("5"));
        pressF2(&stale);
        // This dialog believes the card is active, so only the server refuses, and the generic
        // save failure is shown.
        QCOMPARE(rec.lastText(), QStringLiteral("数据保存失败"));
        QCOMPARE(value("select count(*) from t_card_jl"), QStringLiteral("0"));
        // State, qjflag and validity date are concatenated to show that the row is untouched:
        // still lost, flag 0 and the original date.
        QCOMPARE(value("select state || qjflag || endrq from s_card where bh='C1'"), QStringLiteral("挂失02030-01-10"));
    }

    // --- Batch issue

    void batchIssue_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // tailOnly adds the tail radio button, so only numbers ending in the skip digit are
        // dropped.
        QTest::addColumn<QString>("skip");  // empty: "跳  号" not ticked; "-": ticked, empty list
        QTest::addColumn<bool>("tailOnly");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cards");
        // The prefix is added in front of each number, and the number keeps the four digits of the
        // start: 0098 to 0102 gives five cards.
        QTest::newRow("prefix A, 0098 to 0102") << "A"
                                                << "0098"
                                                << "0102"
                                                << "" << false << ""
                                                << "A0098,A0099,A0100,A0101,A0102";
        // Any digit 4 drops the number: 0040 to 0045 all contain a 4, so only 0038 and 0039
        // remain.
        QTest::newRow("skip 4 anywhere") << ""
                                         << "0038"
                                         << "0045"
                                         << "4" << false << ""
                                         << "0038,0039";
        // Only a final 4 drops the number: from 0038 to 0045 only 0044 is skipped, which leaves
        // seven cards.
        QTest::newRow("skip 4 at the end") << ""
                                           << "0038"
                                           << "0045"
                                           << "4" << true << ""
                                           << "0038,0039,0040,0041,0042,0043,0045";
        // 99 has two digits and 100 has three, so the range is refused.
        QTest::newRow("unequal lengths") << ""
                                         << "99"
                                         << "100"
                                         << "" << false << "起始卡号和终止卡号位数不一致！"
                                         << "";
        QTest::newRow("skip ticked, empty list") << ""
                                                 << "1"
                                                 << "5"
                                                 << "-" << false << "跳号不能为空！"
                                                 << "";
        QTest::newRow("no start") << ""
                                  << ""
                                  << "5"
                                  << "" << false << "起始卡号和终止卡号不能为空！"
                                  << "";
        // E0100 is created in the test body. The range E0099 to E0101 is refused as a whole, and
        // even E0099 is not issued.
        QTest::newRow("a number exists") << "E"
                                         << "0099"
                                         << "0101"
                                         << "" << false << "卡号E0100已经存在！"
                                         << "";
    }
    void batchIssue()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, skip);
        QFETCH(bool, tailOnly);
        QFETCH(QString, message);
        QFETCH(QString, cards);
        // This card has no batch flag, so the later query on plflag=1 lists only cards this dialog
        // issued.
        card(QStringLiteral("E0100"));
        logIn(QStringLiteral("k1"));
        common::DialogRecorder rec;
        TForm_card_pl dialog;
        dialog.show();
        type(&dialog, "qdf_Edit", prefix);
        if (!skip.isEmpty()) {
            // The skip check box is ticked first, which enables the skip list and the tail choice.
            // "-" ticks it and leaves the list empty.
            dialog.findChild<QCheckBox*>(QStringLiteral("th_CheckBox"))->click();
            if (skip != QLatin1String("-")) type(&dialog, "th_Edit", skip);
            if (tailOnly) dialog.findChild<QRadioButton*>(QStringLiteral("wh_RadioButton"))->click();
        }
        type(&dialog, "qsbh_Edit", start);
        type(&dialog, "zzbh_Edit", end);
        // Each card gets 50 of stored value, and the payment below records 45 received in cash.
        type(&dialog, "je_Edit", QStringLiteral("50"));
        dialog.findChild<QComboBox*>(QStringLiteral("type_ComboBox"))->setCurrentText(QStringLiteral("银卡"));
        dialog.setSalesperson(QStringLiteral("k1"), QStringLiteral("前台"));
        // Ticking the qy box issues the cards in use. The IC test leaves it unticked and gets
        // stopped cards.
        dialog.findChild<QCheckBox*>(QStringLiteral("qy_CheckBox"))->click();
        dialog.findChild<QComboBox*>(QStringLiteral("fkfsh_ComboBox"))->setCurrentText(QStringLiteral("现金"));
        type(&dialog, "sjje_Edit", QStringLiteral("45"));
        pressF2(&dialog);
        QCOMPARE(rec.texts().join('\n'), message);
        QCOMPARE(dialog.succeeded(), message.isEmpty());
        // The issued numbers in order, joined by commas. A refused row expects the empty string.
        QCOMPARE(m_client.column("select bh from s_card where plflag=1 order by bh").join(','), cards);
        if (cards.isEmpty()) return;
        QCOMPARE(value("select count(*) from s_card where plflag=1 and state='启用' and type='银卡' and xsy='k1' and "
                       "czy='k1' and fkfsh='现金' and sjje=45 and ye=50 and qcye=50"),
                 QString::number(cards.count(',') + 1));
    }

    void batchIssueOnIcManagementAsksFirst()
    {
        icManagement(true);
        common::DialogRecorder rec;
        // The first confirmation is answered no, so the batch must not be issued.
        rec.setDefaultAnswer(false);
        TForm_card_pl dialog;
        dialog.show();
        type(&dialog, "qsbh_Edit", QStringLiteral("1"));
        type(&dialog, "zzbh_Edit", QStringLiteral("3"));
        dialog.findChild<QComboBox*>(QStringLiteral("type_ComboBox"))->setCurrentText(QStringLiteral("金卡"));
        pressF2(&dialog);
        // The question is the only message shown. Answering no inserts nothing.
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("IC卡不能批量发卡，请确定是否发卡")});
        QCOMPARE(value("select count(*) from s_card"), QStringLiteral("0"));
        rec.setDefaultAnswer(true);
        // The same dialog is confirmed again, this time with a yes answer.
        pressF2(&dialog);
        QVERIFY(dialog.succeeded());
        // Not enabled: stopped, nothing received.
        QCOMPARE(m_client.column("select bh || state from s_card order by bh").join(','),
                 QStringLiteral("1停用,2停用,3停用"));
        // With no amount or payment typed, all three cards record 0 received and no payment
        // method.
        QCOMPARE(value("select count(*) from s_card where sjje=0 and ifnull(fkfsh, '')=''"), QStringLiteral("3"));
    }

    // --- Cash withdrawal

    void withdrawal_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("printAndPreview");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("balance");
        // Withdrawing the full balance of 80 is allowed and leaves 0.00.
        QTest::newRow("the whole balance") << "admin"
                                           << "80"
                                           << "123" << false << ""
                                           << "0.00";
        // 80.01 exceeds the balance by one cent and is refused.
        QTest::newRow("one cent more") << "admin"
                                       << "80.01"
                                       << "123" << false << "取款金额不能大于卡余额！"
                                       << "80.00";
        QTest::newRow("wrong password") << "admin"
                                        << "10"
                                        << "12" << false << "密码不对！"
                                        << "80.00";
        QTest::newRow("empty amount") << "admin"
                                      << ""
                                      << "123" << false << "取款金额不能为空"
                                      << "80.00";
        // The print and preview boxes exclude each other. Ticking both refuses the withdrawal.
        QTest::newRow("print and preview") << "admin"
                                           << "10"
                                           << "123" << true << "打印和预览不能同时选！"
                                           << "80.00";
        // The operator has no withdrawal right, so the card keeps its balance.
        QTest::newRow("not the administrator") << "k1"
                                               << "10"
                                               << "123" << false << "你无权进行取现操作！"
                                               << "80.00";
    }
    void withdrawal()
    {
        QFETCH(QString, user);
        QFETCH(QString, amount);
        QFETCH(QString, typed);
        QFETCH(bool, printAndPreview);
        QFETCH(QString, message);
        QFETCH(QString, balance);
        card(QStringLiteral("C1"), QStringLiteral("启用"), QStringLiteral("123"), QString(), 80);
        logIn(user);
        common::DialogRecorder rec;
        TForm_card_qxj dialog(QStringLiteral("C1"));
        dialog.show();
        // The dialog shows the card's current balance with two decimals before anything is typed.
        QCOMPARE(edit(&dialog, "kje_Edit")->text(), QStringLiteral("80.00"));
        type(&dialog, "mm_Edit", typed);
        type(&dialog, "je_Edit", amount);
        if (printAndPreview) {
            dialog.findChild<QCheckBox*>(QStringLiteral("dy_CheckBox"))->click();
            dialog.findChild<QCheckBox*>(QStringLiteral("yl_CheckBox"))->click();
        }
        pressF2(&dialog);
        QCOMPARE(rec.texts().join('\n'), message);
        QCOMPARE(dialog.succeeded(), message.isEmpty());
        QCOMPARE(value("select ye from s_card where bh='C1'"), balance);
        // One row in T_Card_qxj records the withdrawal, and only on success.
        QCOMPARE(value("select count(*) from T_Card_qxj"),
                 message.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The slip prints through the shift-handover module; the card gets the balance read back.
    void withdrawalSlipAndCard()
    {
        // The card has no password, so none is typed. IC management is on, so the card is written
        // after the withdrawal.
        icManagement(true);
        card(QStringLiteral("C1"), QStringLiteral("启用"), QString(), QString(), 80);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("slip.pdf"));
        // The dyprinter setting under the tarnwell key names the printer target. Pointing it at a
        // file path makes the slip land in that PDF.
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        common::DialogRecorder rec;
        TForm_card_qxj dialog(QStringLiteral("C1"));
        dialog.show();
        type(&dialog, "je_Edit", QStringLiteral("30.25"));
        dialog.findChild<QCheckBox*>(QStringLiteral("dy_CheckBox"))->click();
        pressF2(&dialog);
        QVERIFY2(dialog.succeeded() && rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // 80 minus 30.25 gives 49.75.
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("49.75"));
        QString slip = pdfText(pdf);
        // Layout mode spreads words with spaces, so all spaces are removed before searching for
        // the expected texts.
        slip.remove(QLatin1Char(' '));
        // The expected texts carry no spaces, and they are normalized like the extracted text.
        for (const char* text : {"取款单", "会员卡号：", "操作员：系统管理员", "取款金额：30.25", "分支机构001"})
            QVERIFY2(slip.contains(QString::fromUtf8(text).normalized(QString::NormalizationForm_KC)),
                     qPrintable(slip));
        QByteArray raw;
        SimulatedIcCard sim(cardFile());
        QCOMPARE(sim.read(1, 32, 32, raw), 0);
        // The balance written to the card is the server's 49.75, read back after the withdrawal.
        QCOMPARE(IcCardBalanceFromText(IcCipher(QStringLiteral("A1B2C3"), raw)), QStringLiteral("49.75"));
        // The temporary directory is removed when the test ends, so the printer setting is removed
        // too and later printing no longer targets that path.
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->remove(QStringLiteral("dyprinter"));
    }

private:
    // A single fixture serves the whole case. It is started in initTestCase and is used for SQL,
    // log-ins and maintenance.
    testsupport::ClientFixture m_client;
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot, with init
// and cleanup around every test function and data row.
QTEST_MAIN(TestCardServices)
#include "test_cardservices.moc"
