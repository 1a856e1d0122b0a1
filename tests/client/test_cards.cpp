// Card issue, the card register and the card password check against a real server, with the
// simulated IC card in a file.
#include <QtTest>

#include <QLabel>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

#include "client/cards/cardrules.h"
#include "client/cards/tform_card_edit.h"
#include "client/cards/tform_card_gl.h"
#include "client/cards/tform_card_kl.h"
#include "client/core/datamodule.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "common/password.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"
#include "tests/support/modaldriver.h"

using namespace client;
using testsupport::ModalDriver;

// Registers CardAction with Qt's meta-type system; QTest::addColumn<CardAction> and QFETCH need
// this to store the enum in the data tables of actionChecks and stateChanges.
Q_DECLARE_METATYPE(client::CardAction)

namespace {

// Looks up a line edit on a form by its object name. Callers use the result directly, so the name
// must match the widget's object name exactly.
QLineEdit* edit(QWidget* form, const char* name)
{
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Same lookup as edit, for combo boxes such as type_ComboBox and state_ComboBox.
QComboBox* list(QWidget* form, const char* name)
{
    return form->findChild<QComboBox*>(QString::fromLatin1(name));
}

// Accepts a modal dialog through its ok_Button. The ModalDriver callbacks call it after filling
// the dialog's fields.
void pressOk(QDialog* dialog)
{
    dialog->findChild<QPushButton*>(QStringLiteral("ok_Button"))->click();
}

}  // namespace

// One ClientFixture and one admin connection serve every test. initTestCase seeds members, card
// types, goods and the operator k1 once. init clears the cards, the card log and the simulated IC
// card before each test, and cleanup checks the ledger after each one. Tests therefore create only
// the cards they need and can rely on an empty s_card at the start.
class TestCards : public QObject {
    Q_OBJECT

    QString cardFile() const { return QDir(m_client.settingsPath()).filePath(QStringLiteral("card.ini")); }
    // Runs a query on the test's own connection and returns its value as text. Comparisons are
    // therefore textual: a money column comes back as "100.00", a count as "1".
    QString value(const QString& sql) { return testsupport::QueryValue(*m_conn, sql); }
    // Whether `typed` is exactly card `bh`'s password, asked of the server (no text reads a
    // digest): it accepts that password and refuses another.
    bool isCardPassword(const QString& bh, const QString& typed)
    {
        // Asks the server's p_card_mm whether text t is the card's password; only the answer "1"
        // counts as accepted.
        const auto check = [&](const QString& t) {
            return value(QStringLiteral("exec p_card_mm '%1','%2'").arg(bh, t)) == QLatin1String("1");
        };
        // A procedure that accepted any text would pass the first check alone; the second check,
        // with "#other" appended, must be refused. When the first check fails, the second is never
        // run.
        return check(typed) && !check(typed + QStringLiteral("#other"));
    }
    // Returns whether execute succeeded, with the text prefixed as shown. QVERIFY(sql(...)) fails
    // a test on a refused statement, and deleteByBalance relies on a false result to show the
    // database refusing a delete.
    bool sql(const QString& text) { return m_conn->execute(QStringLiteral("my@sql@% ") + text); }
    // A card in the table; `extra` sets further columns ("ye=5, mm='...'"), on the file: balances
    // are no client text's to write.
    void card(const QString& bh, const QString& state, int qjflag = 0, const QString& member = QString(),
              const QString& extra = QString())
    {
        // arg(bh, member, state) fills %1 to %3, and the chained arg(qjflag) then fills the lowest
        // remaining marker, %4. The name is looked up from s_hy_ren by member number, so with no
        // member it stays null. The type is always the card type 金卡 seeded in initTestCase.
        QVERIFY(sql(QStringLiteral("insert into s_card (bh, xxbh, mch, state, qjflag, type) values ('%1', '%2', "
                                   "(select mch from s_hy_ren where bh='%2'), '%3', %4, '金卡')")
                        .arg(bh, member, state)
                        .arg(qjflag)));
        // Further columns are set by a separate update of the same row through the fixture's
        // maintain, not through sql.
        if (!extra.isEmpty()) QVERIFY(m_client.maintain(QStringLiteral("update s_card set %1 where bh='%2'").arg(extra, bh)));
    }
    // The switch is the row sn=1 of s_system_param. It is deleted first so at most one row exists.
    // When on, the row holds the text "A1B2C3", scrambled with kCardPasswordKey; init gives the
    // simulated card the same text.
    void icManagement(bool on)
    {
        QVERIFY(sql(QStringLiteral("delete from s_system_param where sn=1")));
        if (on)
            QVERIFY(sql(QStringLiteral("insert into s_system_param (sn,paramvalue) values (1,'%1')")
                            .arg(common::ScrambleString(QStringLiteral("A1B2C3"), common::kCardPasswordKey))));
    }
    // The card number on the simulated card, or the reader's message.
    QString cardInReader()
    {
        // Guarded reports whether the read completed. When it fails, the reader's message captured
        // by the recorder is returned in place of a number, so a test compares one string either
        // way.
        common::DialogRecorder rec;
        QString number;
        if (!common::Guarded([&] { number = ReadIcCardNumber(); })) return rec.lastText();
        return number;
    }
    // A new card in the issue editor: number, member, password.
    static void fillIssue(TForm_card_edit& editor, const QString& number, const QString& member,
                          const QString& password = QString())
    {
        // Fills the issue editor the way the member picker would: a one-row DataSet with bh, mch
        // and sjtel goes to applyMember. Any member other than M1 gets the name 李四.
        edit(editor.form(), "bh_Edit")->setText(number);
        common::DataSet row;
        row.setFields({{QStringLiteral("bh")}, {QStringLiteral("mch")}, {QStringLiteral("sjtel")}});
        row.append();
        row.setValue(u"bh", member);
        row.setValue(u"mch", member == QLatin1String("M1") ? QStringLiteral("张三") : QStringLiteral("李四"));
        row.post();
        editor.applyMember(row);
        edit(editor.form(), "mm_Edit")->setText(password);
    }

private slots:
    // Runs once for the whole class. Every test shares the seeded members M1 and M2, both card
    // types, goods G1, and operator k1 with exactly the two permission rows operatorPermissions
    // and typeChangeIsLogged depend on.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        QVERIFY(m_conn);
        // Points the client's IC card reader at the simulated card file inside the fixture's
        // settings directory.
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), cardFile());
        QVERIFY(
            sql("insert into s_hy_ren (bh, mch, zjm, sjtel) values ('M1', '张三', 'M1ZS', '13800000001'),"
                " ('M2', '李四', 'M2LS', '13800000002')"));
        QVERIFY(sql("insert into s_card_type (mch, zhl) values ('金卡', 0.9), ('银卡', 0.95)"));
        QVERIFY(sql("insert into s_goods (bh, mch, dj) values ('G1', '洗发', 30)"));
        QVERIFY(sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '收银员', '001', 0, '')"));
        QVERIFY(sql("insert into s_czy_qx (bh, mch) values ('k1', '修改'), ('k1', '会员卡充值')"));
    }

    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    void init()
    {
        // Tests switch to operator k1, so each test starts again as admin at branch 001.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        // t_card_jl is cleared as well, so typeChangeIsLogged finds only the log row its own
        // change wrote.
        QVERIFY(m_client.maintain(testsupport::ClearCardSql() + QStringLiteral("; delete from t_card_jl")));
        icManagement(false);
        // A fresh blank card, so an earlier issue's number cannot be read back by a later test.
        SimulatedIcCard::insertBlankCard(cardFile(), QStringLiteral("A1B2C3"));
        SetIcReader(nullptr);
    }

    // --- The register's checks

    void actionChecks_data()
    {
        QTest::addColumn<CardAction>("action");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("onLeave");
        QTest::addColumn<QString>("refusal");
        const QString notActive = QStringLiteral("该卡没有启用");
        const QString onLeave = QStringLiteral("该卡处于请假状态");
        // An empty refusal means CardActionRefusal answers nothing, which value_or turns into "".
        QTest::newRow("recharge, active") << CardAction::Recharge << "启用" << false << "";
        QTest::newRow("recharge, stopped") << CardAction::Recharge << "停用" << false << notActive;
        QTest::newRow("recharge, active on leave") << CardAction::Recharge << "启用" << true << onLeave;
        QTest::newRow("points: the leave check first") << CardAction::Points << "请假" << true << onLeave;
        QTest::newRow("package, lost") << CardAction::CountPackage << "挂失" << false << notActive;
        QTest::newRow("loss report, stopped") << CardAction::LossReport << "停用" << false << notActive;
        QTest::newRow("cancel loss, active") << CardAction::CancelLoss << "启用" << false << "该卡没有挂失,不能解挂！";
        QTest::newRow("reissue, lost") << CardAction::Reissue << "挂失" << false << "";
        QTest::newRow("reissue, stopped") << CardAction::Reissue << "停用" << false << "该卡不能补卡";
        // In this row the card is on leave but the expected text is the not-active refusal, so for
        // a transfer the state check decides.
        QTest::newRow("transfer, on leave state") << CardAction::Transfer << "请假" << true << notActive;
        QTest::newRow("leave, already on leave") << CardAction::Leave << "请假" << true << onLeave;
    }
    void actionChecks()
    {
        QFETCH(CardAction, action);
        QFETCH(QString, state);
        QFETCH(bool, onLeave);
        QFETCH(QString, refusal);
        // value_or(QString()) maps "no refusal" to the empty string the allowed rows expect.
        QCOMPARE(CardActionRefusal(action, state, onLeave).value_or(QString()), refusal);
    }

    // Stop, enable and cancel: the state × leave flag × action table, and a card that another
    // counter changed after the register read it.
    void stateChanges_data()
    {
        QTest::addColumn<CardAction>("action");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("qjflag");
        QTest::addColumn<QString>("meanwhile");  // an update of the card after the list was read
        QTest::addColumn<QString>("message");    // "" : only the confirmation
        QTest::addColumn<QString>("after");      // the card's state on the server afterwards
        QTest::newRow("stop an active card") << CardAction::Stop << "启用" << 0 << ""
                                             << ""
                                             << "停用";
        QTest::newRow("stop a stopped card") << CardAction::Stop << "停用" << 0 << ""
                                             << "该卡已经停用"
                                             << "停用";
        // A card in the state 请假 counts as already stopped for Stop, and its state is left
        // unchanged.
        QTest::newRow("stop a card on leave") << CardAction::Stop << "请假" << 1 << ""
                                              << "该卡已经停用"
                                              << "请假";
        // With the leave flag set, an active card is refused with the leave message and stays
        // active.
        QTest::newRow("stop an active card with the leave flag") << CardAction::Stop << "启用" << 1 << ""
                                                                 << "该卡处于请假状态，请进行取消请假操作"
                                                                 << "启用";
        QTest::newRow("enable a stopped card") << CardAction::Enable << "停用" << 0 << ""
                                               << ""
                                               << "启用";
        QTest::newRow("enable a stopped card with the leave flag") << CardAction::Enable << "停用" << 1 << ""
                                                                   << "该卡处于请假状态"
                                                                   << "停用";
        QTest::newRow("enable an active card") << CardAction::Enable << "启用" << 0 << ""
                                               << "该卡没有停用"
                                               << "启用";
        QTest::newRow("cancel a lost card") << CardAction::Cancel << "挂失" << 0 << ""
                                            << ""
                                            << "注销";
        QTest::newRow("cancel an active card") << CardAction::Cancel << "启用" << 0 << ""
                                               << "该卡没有挂失,不能注销！"
                                               << "启用";
        // These rows change the card on the server after the register has read it. The register
        // must refuse with the refresh message, and the after column shows the other counter's
        // state was kept.
        QTest::newRow("stale: stop a card reported lost meanwhile") << CardAction::Stop << "启用" << 0 << "state='挂失'"
                                                                    << "该卡状态已改变，请刷新后再试"
                                                                    << "挂失";
        QTest::newRow("stale: enable a card put on leave meanwhile")
            << CardAction::Enable << "停用" << 0 << "state='请假', qjflag=1"
            << "该卡状态已改变，请刷新后再试"
            << "请假";
        QTest::newRow("stale: cancel a card whose loss was cancelled meanwhile")
            << CardAction::Cancel << "挂失" << 0 << "state='启用'"
            << "该卡状态已改变，请刷新后再试"
            << "启用";
    }
    void stateChanges()
    {
        QFETCH(CardAction, action);
        QFETCH(QString, state);
        QFETCH(int, qjflag);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QString, after);
        // The card is created before load, so the register's list holds it.
        card(QStringLiteral("S1"), state, qjflag);
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        QVERIFY(reg.cards().locate(QStringLiteral("bh"), QStringLiteral("S1")));
        // The concurrent update runs after locate, so the list still holds the state it was read
        // with.
        if (!meanwhile.isEmpty()) QVERIFY(sql(QStringLiteral("update s_card set %1 where bh='S1'").arg(meanwhile)));

        common::DialogRecorder rec;
        // Guarded is true only when changeState finished without a refusal dialog ending it.
        const bool done = common::Guarded([&] { reg.changeState(action); });
        QCOMPARE(value("select state from s_card where bh='S1'"), after);
        if (message.isEmpty()) {
            QVERIFY(done);
            // The only dialog is the confirmation, which the recorder's default answer accepts;
            // declinedConfirmationChangesNothing sets that answer to false instead.
            QCOMPARE(rec.texts().size(), 1);  // the confirmation
            QVERIFY(rec.lastText().startsWith(QStringLiteral("确实要")));
            QVERIFY(rec.lastText().endsWith(QStringLiteral("S1")));
            QCOMPARE(reg.cards().text(u"state"), after);
        } else {
            QVERIFY(!done);
            QCOMPARE(rec.lastText(), message);
            // After a refusal the list keeps the state it was read with, even in the stale rows
            // where the server now holds another state.
            QCOMPARE(reg.cards().text(u"state"), state);  // the list row as it was
        }
    }

    void declinedConfirmationChangesNothing()
    {
        card(QStringLiteral("S2"), QStringLiteral("启用"));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        rec.setDefaultAnswer(false);
        // Declining the confirmation is not a failure: Guarded still answers true, and the card
        // stays active.
        QVERIFY(common::Guarded([&] { reg.changeState(CardAction::Stop); }));
        QCOMPARE(value("select state from s_card where bh='S2'"), QStringLiteral("启用"));
    }

    // --- Issuing

    void issueRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("cardFault");  // a key=value of the simulated card
        QTest::addColumn<QString>("message");
        QTest::newRow("number taken") << "D1"
                                      << ""
                                      << "编号不能重复！";
        // Twelve characters, one more than the eleven an IC card number may have.
        QTest::newRow("too long for the IC card") << "123456789012"
                                                  << ""
                                                  << "IC卡卡号不能超过11个字符";
        QTest::newRow("card write fails") << "D2"
                                          << "card/failwrite=true"
                                          << "写卡错误!";
    }
    void issueRefusedWritesNothing()
    {
        QFETCH(QString, number);
        QFETCH(QString, cardFault);
        QFETCH(QString, message);
        // Card D1 already exists, so the "number taken" row collides with it.
        card(QStringLiteral("D1"), QStringLiteral("停用"), 0, QStringLiteral("M2"));
        icManagement(true);
        if (!cardFault.isEmpty())
            SimulatedIcCard::setValue(cardFile(), cardFault.section('=', 0, 0), cardFault.section('=', 1));
        // A snapshot of every card's number, member and state, compared after the refused save to
        // show nothing was written.
        const QString before = value("select group_concat(bh||xxbh||state, ',') from s_card");

        common::DialogRecorder rec;
        TForm_card_edit editor(1, nullptr);
        QVERIFY(editor.icManagementOn());
        fillIssue(editor, number, QStringLiteral("M1"));
        QVERIFY(!common::Guarded([&] { editor.save(); }));
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(value("select group_concat(bh||xxbh||state, ',') from s_card"), before);
        // The write fault is switched off so the read-back is not affected by it. The card then
        // still reads as blank, and the reader reports the read error.
        SimulatedIcCard::setValue(cardFile(), QStringLiteral("card/failwrite"), QStringLiteral("false"));
        QCOMPARE(cardInReader(), QStringLiteral("读卡错误!"));  // still blank
        // No card was saved, so the editor has no card for recharging.
        QVERIFY(!editor.rechargeButton()->isEnabled());
    }

    void issueOntoIcCardThenReadItBack()
    {
        icManagement(true);
        // A0 gives the register a second row: the count becomes 2 after the issue, and readCard
        // has a row to move away from.
        card(QStringLiteral("A0"), QStringLiteral("启用"));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        {
            TForm_card_edit editor(1, &reg.cards(), &reg);
            // The padded number and password are stored trimmed, as savedNumber, the row and the
            // password check below show.
            fillIssue(editor, QStringLiteral(" N100 "), QStringLiteral("M1"), QStringLiteral(" pw1 "));
            list(editor.form(), "type_ComboBox")->setCurrentText(QStringLiteral("银卡"));
            QVERIFY(common::Guarded([&] { editor.save(); }));
            QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.lastText()));
            // Cleared for the next card; the buttons act on the one just issued.
            QCOMPARE(editor.savedNumber(), QStringLiteral("N100"));
            QVERIFY(edit(editor.form(), "bh_Edit")->text().isEmpty());
            QCOMPARE(edit(editor.form(), "maxje_Edit")->text(), QStringLiteral("0"));
            QVERIFY(editor.rechargeButton()->isEnabled());
            QVERIFY(editor.countPackageButton()->isEnabled());
            // The register's count follows while the editor stays open.
            QCOMPARE(reg.findChild<QLabel*>(QStringLiteral("sl_Label"))->text(), QStringLiteral("会员卡数量：2"));
        }
        // One concatenated value checks each column at once. hyzjm is member M1's zjm seeded in
        // initTestCase, maxje is 0, and the last field is 1 because endrq stays null.
        QCOMPARE(
            value("select bh||'|'||xxbh||'|'||mch||'|'||state||'|'||type||'|'||cardzjm||'|'||hyzjm||'|'||gsbh||'|'||"
                  "maxje||'|'||dzhflag||'|'||(case when endrq is null then 1 else 0 end) from s_card where bh='N100'"),
            QStringLiteral("N100|M1|张三|启用|银卡|N100ZS|M1ZS|001|0|1|1"));
        QVERIFY(isCardPassword(QStringLiteral("N100"), QStringLiteral("pw1")));
        // Only the first ten characters are compared with today's ISO date, so the time of day is
        // ignored.
        QCOMPARE(value("select rq from s_card where bh='N100'").left(10), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(reg.countText(), QStringLiteral("会员卡数量：2"));

        // F7 reads the card and moves to it.
        QVERIFY(reg.cards().locate(QStringLiteral("bh"), QStringLiteral("A0")));
        QVERIFY(common::Guarded([&] { reg.readCard(); }));
        QCOMPARE(reg.cards().text(u"bh"), QStringLiteral("N100"));
        // A card the list does not hold.
        WriteIcCard(QStringLiteral("X9"), QStringLiteral("0"));
        QVERIFY(!common::Guarded([&] { reg.readCard(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("所限数据没有会员卡号为：X9请刷新数据后再读卡"));
    }

    void issueForMember()
    {
        common::DialogRecorder rec;
        // Opened for member M2: the member fields come from s_hy_ren, and the member field is
        // disabled.
        TForm_card_edit editor(7, nullptr, nullptr, QStringLiteral("M2"));
        QCOMPARE(edit(editor.form(), "xxbh_Edit")->text(), QStringLiteral("M2"));
        QCOMPARE(edit(editor.form(), "mch_Edit")->text(), QStringLiteral("李四"));
        QCOMPARE(edit(editor.form(), "sjtel_Edit_T")->text(), QStringLiteral("13800000002"));
        QVERIFY(!edit(editor.form(), "xxbh_Edit")->isEnabled());
        QCOMPARE(list(editor.form(), "state_ComboBox")->count(), 2);  // no "请假" when issuing
        // Two saves in one editor, only the number changed between them.
        for (const char* number : {"F1", "F2"}) {
            edit(editor.form(), "bh_Edit")->setText(QString::fromLatin1(number));
            QVERIFY(common::Guarded([&] { editor.save(); }));
        }
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.lastText()));
        // Both cards belong to the member: the editor keeps the member for the next card.
        QCOMPARE(value("select group_concat(bh||xxbh||mch||hyzjm, ',') from s_card"),
                 QStringLiteral("F1M2李四M2LS,F2M2李四M2LS"));
    }

    void referrer_data()
    {
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<bool>("refused");
        // The referrer is typed as number-name. A save stores only the number, as jsr='R2' below
        // shows, and is refused for the card's own number or for another card of the same member.
        QTest::newRow("this card's own number") << "R9-张三" << true;
        QTest::newRow("a card of the same member") << "R1-张三" << true;
        QTest::newRow("another member's card") << "R2-李四" << false;
    }
    void referrer()
    {
        QFETCH(QString, referrer);
        QFETCH(bool, refused);
        card(QStringLiteral("R1"), QStringLiteral("启用"), 0, QStringLiteral("M1"));
        card(QStringLiteral("R2"), QStringLiteral("启用"), 0, QStringLiteral("M2"));
        common::DialogRecorder rec;
        TForm_card_edit editor(1, nullptr);
        fillIssue(editor, QStringLiteral("R9"), QStringLiteral("M1"));
        edit(editor.form(), "jsr_ButtonEdit")->setText(referrer);
        QCOMPARE(common::Guarded([&] { editor.save(); }), !refused);
        QCOMPARE(value("select count(*) from s_card where bh='R9'"),
                 refused ? QStringLiteral("0") : QStringLiteral("1"));
        if (refused) {
            QCOMPARE(rec.lastText(), QStringLiteral("介绍人不能是本人"));
        } else {
            QCOMPARE(value("select jsr from s_card where bh='R9'"), QStringLiteral("R2"));
            // Being named as referrer marks the referring card with used=1.
            QCOMPARE(value("select count(*) from s_card where bh='R2' and used=1"), QStringLiteral("1"));
        }
    }

    // --- Editing

    void editKeepsStoredPasswordAndState()
    {
        // The stored password is set as a digest through extra, as the server would hold it.
        card(QStringLiteral("E1"), QStringLiteral("启用"), 0, QStringLiteral("M1"),
             QStringLiteral("mm='%1'").arg(common::PasswordDigest(QStringLiteral("old"))));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        {
            TForm_card_edit editor(2, &reg.cards(), &reg);
            QLineEdit* mm = edit(editor.form(), "mm_Edit");
            QVERIFY(mm->text().isEmpty());  // the digest is never shown
            QCOMPARE(mm->echoMode(), QLineEdit::Password);
            edit(editor.form(), "bzh_Edit")->setText(QStringLiteral("备注一"));
            // Reported lost at another counter while the editor is open.
            QVERIFY(sql("update s_card set state='挂失' where bh='E1'"));
            QVERIFY(common::Guarded([&] { editor.save(); }));
            QCOMPARE(editor.result(), int(QDialog::Accepted));
        }
        QCOMPARE(value("select bzh||'|'||state from s_card where bh='E1'"), QStringLiteral("备注一|挂失"));
        // The password field was left empty, so the stored digest stays and the old password still
        // works.
        QVERIFY(isCardPassword(QStringLiteral("E1"), QStringLiteral("old")));
        QCOMPARE(reg.cards().text(u"bzh"), QStringLiteral("备注一"));
        {
            TForm_card_edit editor(2, &reg.cards(), &reg);
            QLineEdit* mm = edit(editor.form(), "mm_Edit");
            mm->setText(QStringLiteral("new"));
            // setText does not emit textEdited, which Qt emits only for user edits, so the test
            // emits it to stand for a typed change.
            emit mm->textEdited(mm->text());
            QVERIFY(common::Guarded([&] { editor.save(); }));
        }
        QVERIFY(isCardPassword(QStringLiteral("E1"), QStringLiteral("new")));
    }

    void typeChangeIsLogged()
    {
        card(QStringLiteral("T1"), QStringLiteral("启用"), 0, QStringLiteral("M1"), QStringLiteral("bzh='原备注'"));
        // Operator k1 holds the 修改 permission seeded in initTestCase.
        Sysinfo() = {QStringLiteral("k1"), QStringLiteral("收银员"), QStringLiteral("001")};
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        TForm_card_edit editor(5, &reg.cards(), &reg);
        QVERIFY(edit(editor.form(), "bzh_Edit")->isReadOnly());
        QVERIFY(editor.form()->findChild<QCheckBox*>(QStringLiteral("dzhflag_CheckBox"))->isHidden());
        // The field is read-only for k1; text set programmatically must still not reach the
        // server, and the row below keeps 原备注.
        edit(editor.form(), "bzh_Edit")->setText(QStringLiteral("不应写入"));
        list(editor.form(), "type_ComboBox")->setCurrentText(QStringLiteral("银卡"));
        QVERIFY(sql("update s_card set state='挂失' where bh='T1'"));  // at another counter
        QVERIFY(common::Guarded([&] { editor.save(); }));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(value("select type||'|'||bzh||'|'||state from s_card where bh='T1'"),
                 QStringLiteral("银卡|原备注|挂失"));
        // One log row records the type change: the card, the operator's name from Sysinfo, the
        // change named twice in czjl and flag, and a set rq.
        QCOMPARE(value("select bh||'|'||mch||'|'||czjl||'|'||flag||'|'||(case when rq is not null then 1 else 0 end) "
                       "from t_card_jl"),
                 QStringLiteral("T1|收银员|修改类型|修改类型|1"));
        QCOMPARE(reg.cards().text(u"type"), QStringLiteral("银卡"));
    }

    // --- Recharge and points from the register and the editor

    void pointsRaiseTheRegisterRow()
    {
        // W1 is the only card, so it is the register's current row when F5 is pressed.
        card(QStringLiteral("W1"), QStringLiteral("启用"));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        // ModalDriver runs this callback for each modal dialog and counts them in answered: it
        // enters 15 points and presses OK.
        ModalDriver driver([](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("jf_Edit"))->setText(QStringLiteral("15"));
            pressOk(dialog);
        });
        // F5 must be handled by the register and open exactly one points dialog.
        QVERIFY(reg.handleKey(Qt::Key_F5, Qt::NoModifier));
        QCOMPARE(driver.answered(), 1);
        QCOMPARE(reg.cards().money(u"jf"), common::Money(15));
        QCOMPARE(value("select jf from s_card where bh='W1'").toDouble(), 15.0);
        // Only "admin" adds points: for anyone else nothing happens.
        Sysinfo() = {QStringLiteral("k1"), QStringLiteral("收银员"), QStringLiteral("001")};
        // As k1, addPoints shows no dialog, so answered stays at 1.
        QVERIFY(common::Guarded([&] { reg.addPoints(); }));
        QCOMPARE(driver.answered(), 1);
    }

    void batchCardPaymentFromTheEditor()
    {
        // A card with plflag=1 and a preset balance of 100, set through maintain because balances
        // are not written by the client's own statements.
        card(QStringLiteral("PL1"), QStringLiteral("启用"), 0, QString(), QStringLiteral("plflag=1, ye=100, qcye=100"));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        common::DialogRecorder rec;
        TForm_card_edit editor(2, &reg.cards(), &reg);
        QVERIFY(!editor.rechargeButton()->isHidden());
        // Saving without changes is what enables the recharge for the preset balance.
        QVERIFY(common::Guarded([&] { editor.save(); }));
        // Cleared for the payment of the preset balance, which the recharge takes as its amount.
        QVERIFY(editor.rechargeButton()->isEnabled());
        QString amount;
        ModalDriver driver([&](QDialog* dialog) {
            amount = dialog->findChild<QLineEdit*>(QStringLiteral("je_Edit"))->text();
            pressOk(dialog);
        });
        editor.rechargeButton()->click();
        QCOMPARE(driver.answered(), 1);
        QCOMPARE(amount, QStringLiteral("100"));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The payment is booked as one t_chzh row with plflag 2.
        QCOMPARE(value("select count(*) from t_chzh where bh='PL1' and plflag=2"), QStringLiteral("1"));
        // The preset balance is what was paid for: the row shows the database's 100, not 200.
        QCOMPARE(reg.cards().money(u"ye"), common::Money(100));
        // The value comes back as the server's text, hence "100.00" rather than "100".
        QCOMPARE(value("select ye from s_card where bh='PL1'"), QStringLiteral("100.00"));
    }

    // --- Deleting

    void deleteByBalance_data()
    {
        QTest::addColumn<QString>("listed");  // balance when the list was read
        QTest::addColumn<QString>("stored");  // balance when deleting
        QTest::addColumn<QString>("meanwhile");  // another counter's row for the card after the list was read
        QTest::addColumn<QString>("message");    // empty: deleted
        QTest::newRow("0.00") << "0.00" << "0.00" << "" << "";
        QTest::newRow("0.01") << "0.01" << "0.01" << "" << "卡有余额不能删除!";
        // The list reads 0.00, then 5.00 - 0.00 = 5.00 is recharged, so the delete must look at
        // the stored balance and not the listed one.
        QTest::newRow("recharged meanwhile") << "0.00" << "5.00" << "" << "卡有余额不能删除!";
        QTest::newRow("wallet money") << "0.00" << "0.00"
                                      << "insert into t_dzqb_sp_tmp (bh,spbh,mch,czy) values ('B1','G1','洗发','x1');"
                                         "insert into t_dzqb (bh,je,czy) values ('B1',80,'x1')"
                                      << "卡有电子钱包余额不能删除!";
        QTest::newRow("points") << "0.00" << "0.00" << "insert into t_jjf (bh,jf) values ('B1',300)"
                                << "卡有积分不能删除!";
        QTest::newRow("paid package uses") << "0.00" << "0.00"
                                           << "insert into t_spxc_mx (id,bh,spbh,mch,dj,sl,je,fkfsh) values "
                                              "(1,'B1','G1','洗发',0,10,0,'现金')"
                                           << "卡有未用完的计次项目不能删除!";
    }
    void deleteByBalance()
    {
        QFETCH(QString, listed);
        QFETCH(QString, stored);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        // %1 appears twice, and arg fills both, so je and zhdje are the same amount.
        const QString recharge =
            QStringLiteral("insert into t_chzh (bh,je,fkfsh,zhdje,bl,rq) values ('B1',%1,'现金',%1,1,getdate())");
        card(QStringLiteral("B1"), QStringLiteral("启用"));
        // A non-zero listed balance is recharged before load, so the list shows it.
        if (listed != QLatin1String("0.00")) QVERIFY(sql(recharge.arg(listed)));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        if (stored != listed)
            QVERIFY(sql(recharge.arg((*common::Money::parse(stored) - *common::Money::parse(listed)).toPlainString())));
        // The connection's last error is shown if a setup statement fails.
        if (!meanwhile.isEmpty()) QVERIFY2(sql(meanwhile), qPrintable(m_conn->lastError()));
        common::DialogRecorder rec;
        const bool deleted = message.isEmpty();
        QCOMPARE(common::Guarded([&] { reg.deleteCard(); }), deleted);
        QCOMPARE(value("select count(*) from s_card where bh='B1'"),
                 deleted ? QStringLiteral("0") : QStringLiteral("1"));
        // B1 is the only listed card, so a deletion leaves the list empty.
        QCOMPARE(reg.cards().recordCount(), deleted ? 0 : 1);
        // On success the last dialog is the confirmation; on refusal it is the refusal text.
        QCOMPARE(rec.lastText(), deleted ? QStringLiteral("确定删除会员卡号:B1吗?") : message);
        // Nothing the register can send deletes a card holding value: the database refuses it too.
        if (!deleted) QVERIFY(!sql(QStringLiteral("delete from s_card where bh='B1'")));
    }

    // --- The password check

    void passwordCheck_data()
    {
        QTest::addColumn<QString>("stored");  // the password the card was given
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        // A card with no password matches whatever is typed.
        QTest::newRow("no password") << ""
                                     << "anything" << true;
        // Typed text is trimmed before comparing, so " 8899 " matches 8899.
        QTest::newRow("right, typed with blanks") << "8899"
                                                  << " 8899 " << true;
        QTest::newRow("wrong") << "8899"
                               << "8898" << false;
        QTest::newRow("empty typed for a password") << "8899"
                                                    << "" << false;
    }
    void passwordCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        // With no password, mm is set to the empty text; otherwise to the digest of the password.
        card(QStringLiteral("P1"), QStringLiteral("启用"), 0, QString(),
             QStringLiteral("mm='%1'").arg(stored.isEmpty() ? QString() : common::PasswordDigest(stored)));
        common::DialogRecorder rec;
        // The same case is checked twice: through CardPasswordMatches directly, and through the
        // dialog's confirm with the text typed in.
        QCOMPARE(CardPasswordMatches(QStringLiteral("P1"), typed), matches);
        TForm_card_kl dialog(QStringLiteral("P1"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("会员卡口令验证"));
        QCOMPARE(dialog.passwordField()->echoMode(), QLineEdit::Password);
        dialog.passwordField()->setText(typed);
        dialog.confirm();
        QCOMPARE(dialog.result() == QDialog::Accepted, matches);
        // A match shows no dialog, so the recorder's last text stays empty.
        QCOMPARE(rec.lastText(), matches ? QString() : QStringLiteral("密码不对!"));
    }

    void cardWithoutPasswordIsConfirmedAtOnce()
    {
        // A card with no mm set, in the state 挂失.
        card(QStringLiteral("P2"), QStringLiteral("挂失"));
        // Should a dialog open, it is cancelled and the check fails.
        QTimer closer;
        // The timer rejects any modal dialog every 50 ms, so a dialog that should not appear
        // cannot block the test. Verify would then fail.
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
        });
        closer.start(50);
        // Verify must answer true without asking for a password.
        QVERIFY(TForm_card_kl::Verify(QStringLiteral("P2")));
    }

    // --- Permissions

    void operatorPermissions()
    {
        // K1 gives the register a current row for the disabled delete key below.
        card(QStringLiteral("K1"), QStringLiteral("启用"));
        Sysinfo() = {QStringLiteral("k1"), QStringLiteral("收银员"), QStringLiteral("001")};
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        // Finds a register button by its caption and reports whether it is enabled.
        auto enabled = [&](const char* caption) { return reg.button(QString::fromUtf8(caption))->isEnabled(); };
        // "修改": edit and import, and the actions whose captions contain it.
        for (const char* on : {"修改", "导入", "修改卡密码(-)", "修改卡类型(+)", "会员卡充值(F2)", "刷新", "打印"})
            QVERIFY2(enabled(on), on);
        for (const char* off : {"增加", "导出", "删除", "会员卡取现", "会员卡停用", "会员卡加分(F5)", "批量发卡"})
            QVERIFY2(!enabled(off), off);
        QVERIFY(reg.balanceHidden());
        // A disabled command's key does nothing: no question, the card stays.
        common::DialogRecorder rec;
        // The key is still reported as handled, but the disabled delete asks nothing and deletes
        // nothing.
        QVERIFY(reg.handleKey(Qt::Key_Delete, Qt::ControlModifier));
        QVERIFY(rec.texts().isEmpty());
        QCOMPARE(value("select count(*) from s_card where bh='K1'"), QStringLiteral("1"));

        // A new register is built after switching to admin, so its buttons reflect admin's rights.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        TForm_card_gl admin;
        QVERIFY(common::Guarded([&] { admin.load(); }));
        for (const char* on : {"增加", "删除", "会员卡取现", "会员卡停用", "批量发卡"})
            QVERIFY2(admin.button(QString::fromUtf8(on))->isEnabled(), on);
        QVERIFY(!admin.balanceHidden());
    }

    void searchAndList()
    {
        // hyzjm is set to each member's initials, which the name search below uses; L2 is
        // cancelled and so is not listed.
        card(QStringLiteral("L1"), QStringLiteral("启用"), 0, QStringLiteral("M1"), QStringLiteral("hyzjm='M1ZS'"));
        card(QStringLiteral("L2"), QStringLiteral("注销"), 0, QStringLiteral("M2"), QStringLiteral("hyzjm='M2LS'"));
        TForm_card_gl reg;
        QVERIFY(common::Guarded([&] { reg.load(); }));
        QCOMPARE(reg.countText(), QStringLiteral("会员卡数量：1"));  // cancelled cards are not listed
        // Columns the list must carry; names are checked as spelled, including "RQ" in upper case.
        for (const char* field : {"sjtel", "jsrmch", "RQ", "zhl", "zwflag", "dqrq", "xsymch"})
            QVERIFY2(reg.cards().fieldIndex(QString::fromLatin1(field)) >= 0, field);
        QCOMPARE(reg.cards().text(u"sjtel"), QStringLiteral("13800000001"));
        // A name is found through its initials.
        QVERIFY(common::Guarded([&] { reg.searchBy(CardSearchKind::Name, QStringLiteral("李四")); }));
        QCOMPARE(reg.cards().text(u"bh"), QStringLiteral("L2"));
        // The state search keeps only the active cards, so one remains.
        QVERIFY(common::Guarded([&] { reg.searchBy(CardSearchKind::State, QStringLiteral("启用")); }));
        QCOMPARE(reg.countText(), QStringLiteral("会员卡数量：1"));
    }

private:
    // Started once in initTestCase; it owns the admin connection m_conn points to.
    testsupport::ClientFixture m_client;
    // Set in initTestCase from m_client.admin(), so it stays valid for as long as m_client lives.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

// Generates main, which creates the application object and runs every private slot of TestCards in
// order, with init and cleanup around each test.
QTEST_MAIN(TestCards)
#include "test_cards.moc"
