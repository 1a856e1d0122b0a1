// Recharge, manual points and wallet gifts against a real server, the simulated IC card and the
// voucher print module.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "client/cards/rechargerules.h"
#include "client/cards/tform_chzh.h"
#include "client/cards/tform_dzqb.h"
#include "client/cards/tform_jjf.h"
#include "client/cards/walletgoodspage.h"
#include "client/core/datamodule.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/printmodule.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/quoting.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"

using namespace client;
using testsupport::QueryValue;

namespace {

// findChild returns nullptr when no child has that object name, and every caller dereferences the
// result directly, so each name passed here must exist in the dialog being driven.
QLineEdit* edit(QWidget& window, const char* name)
{
    return window.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The click runs the dialog's save path at once, so the lines after it can check messages and rows
// straight away; the dialog needs a child button named ok_Button.
void clickOk(QWidget& window)
{
    window.findChild<QPushButton*>(QStringLiteral("ok_Button"))->click();
}

// The state of the card and its transaction rows, to compare before and after an action.
QString cardState(common::RemoteConnection& c, const QString& card)
{
    // The card number is quoted as an SQL literal here, so the helper also works for codes holding
    // quotes.
    const QString q = common::QuoteSql(card);
    // The first part joins the card's balance, wallet balance, points and accumulated points. The
    // second counts all rows of the five transaction tables, not only this card's, so any row
    // written anywhere changes the string and a refused action must leave both parts equal.
    return QueryValue(c, QStringLiteral("select ye||'/'||dzye||'/'||jf||'/'||ljjf from s_card where bh=") + q) +
           QLatin1Char(' ') +
           QueryValue(c, QStringLiteral("select (select count(*) from t_chzh)||'/'||(select count(*) from t_jjf)||'/'||"
                                        "(select count(*) from t_dzqb)||'/'||(select count(*) from t_dzqb_sp)||'/'||"
                                        "(select count(*) from t_card_jl)"));
}

// pdftotext runs with -layout and writes to standard output ("-"); the call waits at most 60
// seconds.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A timeout, a failed start or a non-zero exit gives an empty string, and the callers'
    // contains checks then fail with that empty text as their message.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    // Compared without blanks: the extraction keeps some letter spacing and drops other.
    return QString::fromUtf8(p.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .remove(QLatin1Char(' '));
}

}  // namespace

// Each slot runs between init, which resets the session user, the data module, the IC and
// conversion parameters and card C1, and cleanup, which checks the ledger; initTestCase runs once
// before all of them.
class TestRecharge : public QObject {
    Q_OBJECT

    void sql(const QString& text)
    {
        // Every raw statement here carries the same "my@sql@% " prefix. QVERIFY2 returns only from
        // this helper, so a failed statement is recorded while the calling slot keeps running.
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(m_conn->lastError()));
    }
    // QueryValue gives the query's result as text; the comparisons below expect amounts formatted
    // with two decimals, such as "100.00".
    QString value(const QString& query) { return QueryValue(*m_conn, query); }
    // initTestCase stores this path under the local IC card key, and the IC tests create and read
    // the simulated card at the same path.
    QString cardFile() const { return m_dir.filePath(QStringLiteral("card.ini")); }
    QString cardPoints(const QString& card)
    {
        // The card number is pasted in unquoted, so only plain codes such as C1 fit. After
        // resetCard the result is "20.00/50.00".
        return value("select jf from s_card where bh='" + card + "'") + '/' +
               value("select ljjf from s_card where bh='" + card + "'");
    }
    QString lastRecharge(const QString& column)
    {
        // The newest recharge is taken as the row with the highest id.
        return value("select " + column + " from t_chzh order by id desc limit 1");
    }

    // A card in use with balance 100, points 20, wallet 0, of a type with a points rule of 10.
    void resetCard(const QString& card, const QString& state = QStringLiteral("启用"))
    {
        // The clearing statements run through the fixture's maintenance call before the row is
        // inserted again, so each test starts from the same card.
        QVERIFY(m_client.maintain(testsupport::ClearCardSql(card)));
        // Balance 100, wallet 0, points 20 and accumulated points 50 are the starting values that
        // the data tables below count from; the state comes from the caller, so databaseRefuses
        // and rechargeRefusedForACardNotInUse can create a stopped, lost or on-leave card.
        sql(QStringLiteral("insert into s_card (bh,xxbh,mch,type,state,ye,dzye,jf,ljjf,gsbh) "
                           "values ('%1','M1','张三','金卡','%2',100,0,20,50,'001')")
                .arg(card, state));
    }
    void setParams(const QString& conversion, const QString& ratio, const QString& rechargePoints = QStringLiteral("0"),
                   const QString& formula = QStringLiteral("1"))
    {
        // Row 16 holds the conversion switch, row 17 the ratio, row 7 the recharge-points switch
        // and row 22 the points formula. The defaults leave recharge points off with formula 1.
        sql(QStringLiteral("update s_system_param set paramvalue='%1' where sn=16;"
                           "update s_system_param set paramvalue='%2' where sn=17;"
                           "update s_system_param set paramvalue='%3' where sn=7;"
                           "update s_system_param set paramvalue='%4' where sn=22")
                .arg(conversion, ratio, rechargePoints, formula));
    }
    void setIcManagement(bool on)
    {
        // Both rows are removed first, so that afterwards exactly one of them exists.
        sql(QStringLiteral("delete from s_system_param where sn=1 or sn=2"));
        // With management on, row 1 holds the password "A1B2C3" scrambled with the card password
        // key, the same password the IC tests give insertBlankCard. With management off there is
        // only row 2, holding an empty value.
        if (on)
            sql(QStringLiteral("insert into s_system_param (sn,paramvalue) values (1,'%1')")
                    .arg(common::ScrambleString(QStringLiteral("A1B2C3"), common::kCardPasswordKey)));
        else
            sql(QStringLiteral("insert into s_system_param (sn,paramvalue) values (2,'')"));
    }
    RechargeCard card(const QString& bh) const
    {
        // The balance "100.00" matches the one resetCard writes, and the value bh + "ZS" is what
        // rechargeSave later finds in the cardzjm column.
        return {bh, QStringLiteral("100.00"), QStringLiteral("M1"), bh + "ZS", "M1ZS"};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings directory variable points into the temporary directory before the client
        // starts.
        qputenv("VMHYGL_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toUtf8());
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // The fixture owns this admin connection; the pointer stays valid as long as m_client
        // lives.
        m_conn = &m_client.admin();
        // The print module is loaded from the dll directory under the test binary directory; the
        // slip in balanceReadBackOntoTheCard is printed through it.
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        // This records the simulated card file under the IC card key in the local settings.
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), cardFile());
        // The card type 金卡 gets the discount 0.9, jf 0 and a points rule of 10 per unit of money.
        // Goods G1 to G3 are priced at 10, 20 and 30 for the wallet gift tests. These rows are
        // inserted once, and nothing here removes them between tests.
        sql(QStringLiteral(
            "insert into s_card_type (mch,zhl,jf,jfje) values ('金卡',0.9,0,10);"
            "insert into s_goods (bh,mch,dj) values ('G1','洗发',10),('G2','护理',20),('G3','按摩',30)"));
    }

    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    void init()
    {
        // The operator admin, the name 系统管理员 and the branch 001 are what rechargeSave expects in
        // czy, and what the slip shows after 收银员 and 分支机构.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        // A fresh data module over the admin connection replaces any module a previous test
        // pointed at another connection.
        m_dm = std::make_unique<Tfrom_DM>(m_conn);
        setIcManagement(false);
        // Conversion is off with ratio 1 and recharge points are off, so a test that sets nothing
        // recharges one to one.
        setParams(QStringLiteral("0"), QStringLiteral("1"));
        resetCard(QStringLiteral("C1"));
    }

    // --- Recharge

    void conversion_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("converted");  // empty: left as it is
        // 100 × 1.1 must give exactly 110, with no leftover from binary floating point.
        QTest::newRow("100 at 1.1 is exactly 110") << true << "1.1"
                                                   << "100"
                                                   << "110";
        // 10.10 × 1.15 = 11.615, which rounds half up to 11.62.
        QTest::newRow("cents rounded half up") << true << "1.15"
                                               << "10.10"
                                               << "11.62";
        // With conversion off the ratio 1.2 is ignored, and 100 stays 100.
        QTest::newRow("conversion off") << false << "1.2"
                                        << "100"
                                        << "100";
        QTest::newRow("zero ratio counts as 1") << true << "0"
                                                << "8.5"
                                                << "8.5";
        QTest::newRow("no ratio counts as 1") << true << ""
                                              << "8.5"
                                              << "8.5";
        // A comma is not taken as a decimal separator, so "1,2" is not a number and the ratio
        // falls back to 1.
        QTest::newRow("ratio not a number counts as 1") << true << "1,2"
                                                        << "8.5"
                                                        << "8.5";
        // An amount that does not parse gives no converted value, and conversion() maps that to
        // the empty string.
        QTest::newRow("amount not a number") << true << "1.2"
                                             << "1-2"
                                             << "";
        QTest::newRow("amount empty") << true << "1.2"
                                      << ""
                                      << "";
    }
    void conversion()
    {
        QFETCH(bool, on);
        QFETCH(QString, ratio);
        QFETCH(QString, amount);
        QFETCH(QString, converted);
        // value_or(QString()) turns "no result" into the empty string, which is how the data rows
        // mark that case.
        QCOMPARE(ConvertedAmountText(amount, RechargeRatio(on, ratio)).value_or(QString()), converted);
    }

    void rechargeSave_data()
    {
        QTest::addColumn<QString>("ratio");   // parameter 17 with conversion on; empty: off
        QTest::addColumn<QString>("amount");  // as typed
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("converted");  // shown while typing
        QTest::addColumn<QString>("message");    // empty: saved
        QTest::addColumn<QString>("balance");    // afterwards
        QTest::newRow("empty") << ""
                               << "" << false << false << ""
                               << "充值金额不能为空！"
                               << "100.00";
        // The converted value "-1" is not compared, because rechargeSave skips that check for
        // amounts that start with a minus.
        QTest::newRow("negative") << ""
                                  << "-1" << false << false << "-1"
                                  << "充值金额不能为负"
                                  << "100.00";
        // Zero passes every check and is saved, yet it leaves the balance at 100.00.
        QTest::newRow("zero is accepted") << ""
                                          << "0" << false << false << "0"
                                          << ""
                                          << "100.00";
        // 100 + 99999.99 = 100099.99; the limit of 100000 itself is excluded, as the next row
        // shows.
        QTest::newRow("just below the limit") << ""
                                              << "99999.99" << false << false << "99999.99"
                                              << ""
                                              << "100099.99";
        QTest::newRow("the limit") << ""
                                   << "100000" << false << false << "100000"
                                   << "充值金额不能大于10万"
                                   << "100.00";
        // The converted field already shows 33.33 while the save refuses the three decimals that
        // were typed.
        QTest::newRow("a fraction of a cent") << ""
                                              << "33.333" << false << false << "33.33"
                                              << "充值金额最多两位小数"
                                              << "100.00";
        // 99999 × 10000 = 999990000, which is over the bound 99999999.99, although the typed
        // amount is under the recharge limit.
        QTest::newRow("converted amount beyond the bound") << "10000"
                                                           << "99999" << false << false << "999990000"
                                                           << "折对金额不能大于99999999.99"
                                                           << "100.00";
        // 100 × 1.1 = 110 is credited, so the balance is 100 + 110 = 210.
        QTest::newRow("ratio 1.1") << "1.1"
                                   << "100" << false << false << "110"
                                   << ""
                                   << "210.00";
        // 33.33 × 1.2 = 39.996, shown and credited as 40, so the balance is 140.
        QTest::newRow("ratio 1.2") << "1.2"
                                   << "33.33" << false << false << "40"
                                   << ""
                                   << "140.00";
        // rechargeSave sets row 17 to 1.5 with conversion off, and 50 is still credited as 50.
        QTest::newRow("ratio off ignores row 17") << ""
                                                  << "50" << false << false << "50"
                                                  << ""
                                                  << "150.00";
        // Both boxes checked together are refused before anything is written.
        QTest::newRow("print and preview") << ""
                                           << "10" << true << true << "10"
                                           << "打印和预览不能同时选！"
                                           << "100.00";
    }
    void rechargeSave()
    {
        QFETCH(QString, ratio);
        QFETCH(QString, amount);
        QFETCH(bool, print);
        QFETCH(bool, preview);
        QFETCH(QString, converted);
        QFETCH(QString, message);
        QFETCH(QString, balance);
        // An empty ratio column selects conversion "0" with ratio "1.5". Every other row selects
        // conversion "1" with its own ratio.
        setParams(ratio.isEmpty() ? "0" : "1", ratio.isEmpty() ? "1.5" : ratio);
        const QString before = cardState(*m_conn, "C1");
        // The recorder collects the texts of the message boxes raised while it lives; when no box
        // is raised, lastText is empty, which is how the rows that save are told apart from the
        // rows that are refused.
        common::DialogRecorder rec;
        TForm_chzh dialog(card("C1"), RechargeMode::Normal);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("会员卡充值"));
        // The ratio field shows row 17 when conversion is on and "1" when it is off.
        QCOMPARE(edit(dialog, "bl_Edit")->text(), ratio.isEmpty() ? QStringLiteral("1") : ratio);
        edit(dialog, "je_Edit")->setText(amount);
        // setText does not go through key input, and for negative amounts the converted field is
        // left unchecked.
        if (!amount.startsWith('-')) QCOMPARE(edit(dialog, "zhdje_Edit")->text(), converted);
        dialog.findChild<QCheckBox*>("dyCheckBox")->setChecked(print);
        dialog.findChild<QCheckBox*>("ylCheckBox")->setChecked(preview);
        clickOk(dialog);
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(dialog.saved(), message.isEmpty());
        QCOMPARE(value("select ye from s_card where bh='C1'"), balance);
        // A refusal must leave the card and all five table counts exactly as they were.
        if (!message.isEmpty()) {
            QCOMPARE(cardState(*m_conn, "C1"), before);
            return;
        }
        // The dialog reports the typed amount, not the converted one.
        QCOMPARE(dialog.amount(), *common::Money::parse(amount));
        // The stored ratio has four decimals, so a ratio of 1.1 is expected as "1.1000".
        QCOMPARE(lastRecharge("bl"), common::Money::parse(edit(dialog, "bl_Edit")->text())->toString(4));
        for (const char* column : {"fkfsh", "czy", "gsbh", "plflag", "xxbh", "cardzjm", "hyzjm"})
            QVERIFY2(!lastRecharge(column).isEmpty(), column);
        // The default payment is 现金, the operator comes from Sysinfo, plflag is 0 in Normal mode,
        // and cardzjm comes from card().
        QCOMPARE(lastRecharge("fkfsh") + lastRecharge("czy") + lastRecharge("plflag") + lastRecharge("cardzjm"),
                 QStringLiteral("现金admin0C1ZS"));
        // The stored time must end in ":00".
        QVERIFY(lastRecharge("rq").endsWith(":00"));
    }

    void amountFieldsTakeNoMinus()
    {
        TForm_chzh dialog(card("C1"), RechargeMode::Normal);
        common::DialogRecorder rec;
        // The minus sign is refused, the letter and the second point are dropped, and "1", "2",
        // ".", "5", "0" remain, giving "12.50".
        QTest::keyClicks(edit(dialog, "je_Edit"), QStringLiteral("-1a2.5.0"));
        QCOMPARE(edit(dialog, "je_Edit")->text(), QStringLiteral("12.50"));
        QTest::keyClicks(edit(dialog, "zhdje_Edit"), QStringLiteral("-"));
        // The converted field held "12.5", the amount at ratio 1, and the typed minus leaves it
        // unchanged.
        QCOMPARE(edit(dialog, "zhdje_Edit")->text(), QStringLiteral("12.5"));
        // Each minus sign was refused aloud: "-50" never reads as 50 without a word.
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("金额不能为负数！"), QStringLiteral("金额不能为负数！")}));
        // The two recorded refusals are cleared so that the save below is judged on its own
        // messages.
        rec.clear();
        // The operator may overwrite the converted amount; the database credits what was saved.
        edit(dialog, "zhdje_Edit")->setText(QStringLiteral("13"));
        clickOk(dialog);
        QVERIFY2(dialog.saved(), qPrintable(rec.texts().join('\n')));
        // je keeps the typed 12.50, while zhdje holds the overwritten 13.00, and only 13 reaches
        // the balance: 100 + 13 = 113.
        QCOMPARE(lastRecharge("je") + '/' + lastRecharge("zhdje"), QStringLiteral("12.50/13.00"));
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("113.00"));
    }

    // Two counters open the same card (both show 100); the second saves after the first. The
    // database adds both, the card gets the balance read back, and the slip is printed.
    void balanceReadBackOntoTheCard()
    {
        setIcManagement(true);
        // The blank card uses the same password as the one scrambled into row 1 by
        // setIcManagement(true).
        SimulatedIcCard::insertBlankCard(cardFile(), QStringLiteral("A1B2C3"));
        SetIcReader(nullptr);
        // The second connection to the same server stands for the other counter.
        auto other = m_client.server().connect();
        const QString pdf = m_dir.filePath(QStringLiteral("slip.pdf"));
        // The slip printer setting is set to a PDF path in the temporary directory, and pdfText
        // reads that file afterwards.
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        common::DialogRecorder rec;
        TForm_chzh first(card("C1"), RechargeMode::Normal);
        // The second dialog is built while the data module uses the other connection; the module
        // goes back to the admin connection before the first dialog saves.
        m_dm = std::make_unique<Tfrom_DM>(other.get());
        TForm_chzh second(card("C1"), RechargeMode::Normal);
        m_dm = std::make_unique<Tfrom_DM>(m_conn);
        edit(first, "je_Edit")->setText(QStringLiteral("50"));
        clickOk(first);
        QVERIFY2(first.saved(), qPrintable(rec.texts().join('\n')));
        // The module is switched to the other connection again before the second dialog saves, so
        // that save goes through the second counter.
        m_dm = std::make_unique<Tfrom_DM>(other.get());
        edit(second, "je_Edit")->setText(QStringLiteral("30"));
        second.findChild<QCheckBox*>("dyCheckBox")->setChecked(true);
        // The second dialog still shows 100, but the database adds 30 to the 150 left by the first
        // save.
        clickOk(second);
        QVERIFY2(second.saved(), qPrintable(rec.texts().join('\n')));
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("180.00"));
        // The balance reported afterwards is the one read back, 180, not the 100 + 30 = 130 the
        // second dialog could compute from what it showed.
        QCOMPARE(second.balanceAfter(), QStringLiteral("180.00"));
        QByteArray raw;
        SimulatedIcCard sim(cardFile());
        // read returns 0 on success here; the raw bytes are then deciphered with the card
        // password, and the number and balance are taken from the plain text.
        QCOMPARE(sim.read(1, 32, 32, raw), 0);
        const QByteArray plain = IcCipher(QStringLiteral("A1B2C3"), raw);
        QCOMPARE(IcCardNumberFromText(plain), QStringLiteral("C1"));
        QCOMPARE(IcCardBalanceFromText(plain), QStringLiteral("180"));
        const QString slip = pdfText(pdf);
        // Each expected text is normalized with KC like the extracted text, so full-width colons
        // such as "：" match; none of the expected texts contains a blank, so the removal of blanks
        // in pdfText does not affect them.
        for (const char* text : {"充值单", "收银员：系统管理员", "充值金额：30.00", "折对金额：30.00", "分支机构001"})
            QVERIFY2(slip.contains(QString::fromUtf8(text).normalized(QString::NormalizationForm_KC)),
                     qPrintable(slip));
    }

    // The card write failing after the recharge was recorded: the message shows, and the dialog
    // still reports the recharge, so that it is not recorded a second time.
    void cardWriteFailureKeepsTheRecharge()
    {
        setIcManagement(true);
        SimulatedIcCard::insertBlankCard(cardFile(), QStringLiteral("A1B2C3"));
        // The simulated card is marked as absent, so writing to the card fails after the recharge
        // row is stored.
        SimulatedIcCard::setValue(cardFile(), QStringLiteral("card/present"), QStringLiteral("false"));
        SetIcReader(nullptr);
        common::DialogRecorder rec;
        TForm_chzh dialog(card("C1"), RechargeMode::Normal);
        edit(dialog, "je_Edit")->setText(QStringLiteral("20"));
        clickOk(dialog);
        // The card prompt is the only message; no save failure is reported.
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("请插入卡!")});
        QVERIFY(dialog.saved());
        QCOMPARE(value("select count(*) from t_chzh where bh='C1' and je=20"), QStringLiteral("1"));
        // A second OK on the same dialog must not insert another row for the same 20.
        clickOk(dialog);
        QCOMPARE(value("select count(*) from t_chzh where bh='C1' and je=20"), QStringLiteral("1"));
    }

    // The payment of a batch-issued card's preset balance: the amount is that balance and fixed;
    // the row records the money, the balance stays.
    void batchCardPayment()
    {
        common::DialogRecorder rec;
        TForm_chzh dialog(card("C1"), RechargeMode::BatchCard);
        // The amount is the card's preset balance from card(), shown as "100", and it cannot be
        // edited.
        QCOMPARE(edit(dialog, "je_Edit")->text(), QStringLiteral("100"));
        QVERIFY(edit(dialog, "je_Edit")->isReadOnly());
        clickOk(dialog);
        QVERIFY2(dialog.saved(), qPrintable(rec.texts().join('\n')));
        QCOMPARE(dialog.amount(), common::Money(100));
        // plflag 2 marks the batch card payment; the money is recorded in the row while the
        // balance stays at 100.00.
        QCOMPARE(lastRecharge("je") + '/' + lastRecharge("plflag"), QStringLiteral("100.00/2"));
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("100.00"));
    }

    void rechargePoints_data()
    {
        QTest::addColumn<QString>("points");   // parameter 7
        QTest::addColumn<QString>("formula");  // parameter 22
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("jf");  // jf/ljjf afterwards (20/50 before)
        // With row 7 at "0" no points are earned, whatever the formula.
        QTest::newRow("off") << "0"
                             << "1"
                             << "现金"
                             << "20.00/50.00";
        // 95 ÷ 10 = 9.5 is added to both counters: 20 + 9.5 = 29.50 and 50 + 9.5 = 59.50.
        QTest::newRow("C=A/B") << "1"
                               << "1"
                               << "现金"
                               << "29.50/59.50";
        // Formula 2 keeps only the whole part, 9, giving 29 and 59; paying by bank card still
        // earns points.
        QTest::newRow("whole part") << "1"
                                    << "2"
                                    << "银行刷卡"
                                    << "29.00/59.00";
        // A refund recharge earns no points even with row 7 on.
        QTest::newRow("refund recharge earns none") << "1"
                                                    << "1"
                                                    << "退货充值"
                                                    << "20.00/50.00";
    }
    void rechargePoints()
    {
        QFETCH(QString, points);
        QFETCH(QString, formula);
        QFETCH(QString, payment);
        QFETCH(QString, jf);
        // Conversion is on at ratio 2, so 95 becomes 190 converted, and 100 + 190 = 290.
        setParams("1", "2", points, formula);
        common::DialogRecorder rec;
        TForm_chzh dialog(card("C1"), RechargeMode::Normal);
        edit(dialog, "je_Edit")->setText(QStringLiteral("95"));
        // setCurrentText picks the combo item with that text; the data rows use only payment names
        // the dialog offers.
        dialog.findChild<QComboBox*>("fkfsh_ComboBox")->setCurrentText(payment);
        clickOk(dialog);
        QVERIFY2(dialog.saved(), qPrintable(rec.texts().join('\n')));
        // Points follow the amount paid (95 ÷ 10), the stored value the converted amount.
        QCOMPARE(cardPoints("C1"), jf);
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("290.00"));
    }

    // Two clients recharging the same card at the same moment: both amounts count.
    void concurrentRecharges()
    {
        // Each thread opens its own connection; if connecting fails, the thread inserts nothing
        // and the count below falls short.
        const auto run = [this] {
            const auto c = m_client.server().connect();
            if (!c) return;
            // The statement results are not checked; a failed insert shows up only as a lower
            // count.
            for (int i = 0; i < 20; ++i)
                c->execute(QStringLiteral(
                    "my@sql@% insert into t_chzh (bh,je,fkfsh,zhdje,bl,plflag) values ('C1',1.1,'现金',1.1,1,0)"));
        };
        // QThread::create runs the lambda on a new thread; both threads are started before either
        // is waited for, so their inserts overlap.
        std::unique_ptr<QThread> a(QThread::create(run)), b(QThread::create(run));
        a->start();
        b->start();
        // Each thread gets up to 120 seconds.
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        QCOMPARE(value("select count(*) from t_chzh where bh='C1' and je=1.1"), QStringLiteral("40"));
        // Inserts alone move the balance: 100 + 40 × 1.1 = 144.00.
        QCOMPARE(value("select ye from s_card where bh='C1'"), QStringLiteral("144.00"));
    }

    // What the database refuses by itself, whoever sends it; the card stays as it was.
    void databaseRefuses_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("statement");
        // Each row pairs a card state from resetCard with a statement the server must reject.
        QTest::newRow("recharge, card stopped") << "停用"
                                                << "insert into t_chzh (bh,je,zhdje,bl,plflag) values ('C1',10,10,1,0)";
        QTest::newRow("recharge, card on leave")
            << "请假"
            << "insert into t_chzh (bh,je,zhdje,bl,plflag) values ('C1',10,10,1,0)";
        // C9 has no card row.
        QTest::newRow("recharge, no such card") << "启用"
                                                << "insert into t_chzh (bh,je,zhdje,bl,plflag) values ('C9',10,10,1,0)";
        QTest::newRow("recharge, empty amount") << "启用"
                                                << "insert into t_chzh (bh,je,zhdje,bl,plflag) values ('C1','',10,1,0)";
        QTest::newRow("recharge, negative converted")
            << "启用"
            << "insert into t_chzh (bh,je,zhdje,bl,plflag) values ('C1',10,-1,1,0)";
        // The pending goods row and the gift go in one batch; databaseRefuses also checks that the
        // goods row does not remain after the refusal.
        QTest::newRow("gift, card lost") << "挂失"
                                         << "insert into t_dzqb_sp_tmp (bh,spbh) values ('C1','G1');"
                                            "insert into t_dzqb (bh,je) values ('C1',10)";
        QTest::newRow("gift without goods") << "启用"
                                            << "insert into t_dzqb (bh,je) values ('C1',10)";
        // Taking away 21 would bring points of 20 below zero.
        QTest::newRow("points below zero") << "启用"
                                           << "insert into t_jjf (bh,jf) values ('C1',-21)";
    }
    void databaseRefuses()
    {
        QFETCH(QString, state);
        QFETCH(QString, statement);
        // The card is created in the state the row asks for, before the snapshot.
        resetCard("C1", state);
        const QString before = cardState(*m_conn, "C1");
        // The statement goes on the admin connection directly, with no dialog checks in between.
        QVERIFY(!m_conn->execute(QStringLiteral("my@sql@% ") + statement));
        QCOMPARE(cardState(*m_conn, "C1"), before);
        // The pending goods table must be empty afterwards, including the row from the lost-card
        // batch.
        QCOMPARE(value("select count(*) from t_dzqb_sp_tmp"), QStringLiteral("0"));
    }

    void rechargeRefusedForACardNotInUse()
    {
        resetCard("C1", QStringLiteral("停用"));
        const QString before = cardState(*m_conn, "C1");
        common::DialogRecorder rec;
        TForm_chzh dialog(card("C1"), RechargeMode::Normal);
        edit(dialog, "je_Edit")->setText(QStringLiteral("10"));
        clickOk(dialog);
        // The database refuses the recharge for the stopped card, and the dialog reports 保存数据失败
        // and does not count as saved.
        QCOMPARE(rec.lastText(), QStringLiteral("保存数据失败"));
        QVERIFY(!dialog.saved());
        QCOMPARE(cardState(*m_conn, "C1"), before);
    }

    // --- Manual points

    void manualPoints_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("points");  // jf/ljjf afterwards (20/50 before)
        // Adding points raises both counters: 25/55.
        QTest::newRow("added") << "5"
                               << ""
                               << "25.00/55.00";
        // Taking points off lowers only the current points; accumulated points stay 50.
        QTest::newRow("taken off") << "-3"
                                   << ""
                                   << "17.00/50.00";
        // A single blank counts as empty.
        QTest::newRow("empty") << " "
                               << "分值不能为空！"
                               << "20.00/50.00";
        // A minus sign alone is not an integer.
        QTest::newRow("minus alone") << "-"
                                     << "分值必须是整数！"
                                     << "20.00/50.00";
        // −21 would take more than the 20 points there are.
        QTest::newRow("below zero") << "-21"
                                    << "当前积分不足，不能减分！"
                                    << "20.00/50.00";
    }
    void manualPoints()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, points);
        const QString before = cardState(*m_conn, "C1");
        common::DialogRecorder rec;
        TForm_jjf dialog(QStringLiteral("C1"));
        // The title starts with the card number.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("C1会员卡加分"));
        edit(dialog, "jf_Edit")->setText(typed);
        clickOk(dialog);
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(dialog.saved(), message.isEmpty());
        QCOMPARE(cardPoints("C1"), points);
        if (!message.isEmpty()) {
            QCOMPARE(cardState(*m_conn, "C1"), before);
            return;
        }
        QCOMPARE(dialog.points(), *common::Money::parse(typed));
        // The newest card log row holds the operator's name from Sysinfo, the typed value in the
        // text, and 加分 as its flag, for negative values too.
        QCOMPARE(value("select mch||'/'||czjl||'/'||flag from t_card_jl order by id desc limit 1"),
                 QStringLiteral("系统管理员/会员卡卡加分：%1/加分").arg(typed));
    }

    // --- Wallet gift

    void walletGiftNeedsGoods()
    {
        const QString before = cardState(*m_conn, "C1");
        common::DialogRecorder rec;
        TForm_dzqb dialog(QStringLiteral("C1"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("赠电子钱包 会员卡号：C1"));
        // Every gift test calls load after construction and before using the dialog.
        dialog.load();
        clickOk(dialog);
        // The empty amount is refused before the goods are checked.
        QCOMPARE(rec.lastText(), QStringLiteral("赠送金额不能为空！"));
        // The dialog stays on its first page after the refusal.
        QCOMPARE(dialog.pages()->currentIndex(), 0);
        edit(dialog, "je_Edit")->setText(QStringLiteral("50"));
        clickOk(dialog);
        // With an amount given, the missing goods are refused, and nothing is written.
        QCOMPARE(rec.lastText(), QStringLiteral("没有添加商品，不能保存"));
        QVERIFY(!dialog.saved());
        QCOMPARE(cardState(*m_conn, "C1"), before);
    }

    void walletGiftBindsGoods()
    {
        common::DialogRecorder rec;
        {
            TForm_dzqb dialog(QStringLiteral("C1"));
            dialog.load();
            // Guarded returns true when the action completes and false when it is abandoned.
            QVERIFY(common::Guarded([&] { dialog.addGoods("G1", "洗发"); }));
            QVERIFY(common::Guarded([&] { dialog.addGoods("G2", "护理"); }));
            // Adding G1 a second time abandons the action with a message.
            QVERIFY(!common::Guarded([&] { dialog.addGoods("G1", "洗发"); }));
            QCOMPARE(rec.lastText(), QStringLiteral("该商品已经添加！"));
            edit(dialog, "je_Edit")->setText(QStringLiteral("80.5"));
            clickOk(dialog);
            QVERIFY(dialog.saved());
            QCOMPARE(dialog.amount(), *common::Money::parse(u"80.5"));
        }
        // The wallet balance goes from 0 to 80.50.
        QCOMPARE(value("select dzye from s_card where bh='C1'"), QStringLiteral("80.50"));
        // The goods are bound to the newest gift id, in the order G1,G2.
        QCOMPARE(
            value("select group_concat(spbh) from t_dzqb_sp where bh='C1' and dzqbid=(select max(id) from t_dzqb)"),
            QStringLiteral("G1,G2"));
        // The card's pending goods rows are gone once the gift is saved.
        QCOMPARE(value("select count(*) from t_dzqb_sp_tmp where bh='C1'"), QStringLiteral("0"));
        // Both goods bound to the gift are marked used=1.
        QCOMPARE(value("select count(*) from s_goods where bh in ('G1','G2') and used=1"), QStringLiteral("2"));
        // Opened again: no goods for the next gift, the earlier ones listed.
        TForm_dzqb again(QStringLiteral("C1"));
        again.load();
        // The new dialog has no pending goods, while the two bound to the earlier gift are listed
        // separately.
        QCOMPARE(again.goods().recordCount(), 0);
        QCOMPARE(again.earlierGoods().recordCount(), 2);
        QCOMPARE(edit(again, "dzye_Edit")->text(), QStringLiteral("80.50"));
    }

    // Pending goods rows are keyed by card and goods code: editing or deleting one card's row
    // leaves another card's row with the same goods alone.
    void walletGoodsRowsAreKeyedByCard()
    {
        // C2 has the same starting values as C1.
        resetCard("C2");
        // C2's pending rows use the same goods codes that C1 is about to add.
        sql("insert into t_dzqb_sp_tmp (bh,spbh,mch,gsbh) values ('C2','G1','洗发','001'),('C2','G2','护理','001')");
        common::DialogRecorder rec;
        TForm_dzqb dialog(QStringLiteral("C1"));
        dialog.load();
        // None of C2's pending rows appear in C1's dialog.
        QCOMPARE(dialog.goods().recordCount(), 0);
        QVERIFY(common::Guarded([&] { dialog.addGoods("G1", "洗发"); }));
        QVERIFY(common::Guarded([&] { dialog.addGoods("G2", "护理"); }));
        // A typed code takes the catalogue's name; an unknown code is refused.
        common::DataSet& rows = dialog.goods();
        QVERIFY(rows.locate("spbh", "G1"));
        rows.edit();
        rows.setValue(QStringLiteral("spbh"), QStringLiteral("G9"));
        // G9 is not in the catalogue, so posting the edited row fails with a message and the row
        // stays pending for the next change.
        QVERIFY(!dialog.goodsPage()->postPending());
        QCOMPARE(rec.lastText(), QStringLiteral("没有该商品！"));
        // G3 is accepted, and its name 按摩 is taken from the catalogue, as the check after the
        // removal shows.
        rows.setValue(QStringLiteral("spbh"), QStringLiteral("G3"));
        QVERIFY(dialog.goodsPage()->postPending());
        QVERIFY(rows.locate("spbh", "G2"));
        // Only C1's G2 row is removed; C2's G2 row stays.
        dialog.goodsPage()->removeCurrent();
        QCOMPARE(value("select group_concat(spbh||mch) from (select * from t_dzqb_sp_tmp where bh='C1' order by spbh)"),
                 QStringLiteral("G3按摩"));
        QCOMPARE(value("select group_concat(spbh) from (select * from t_dzqb_sp_tmp where bh='C2' order by spbh)"),
                 QStringLiteral("G1,G2"));
    }

    // Two counters preparing gifts for one card keep their own goods: each gift binds only what its
    // operator chose.
    void walletGoodsBelongToTheCounter()
    {
        // The pending row belongs to operator k2 for the same card.
        sql("insert into t_dzqb_sp_tmp (bh,spbh,mch,gsbh,czy) values ('C1','G2','护理','001','k2')");
        common::DialogRecorder rec;
        TForm_dzqb dialog(QStringLiteral("C1"));
        dialog.load();
        // The admin's dialog does not show k2's row.
        QCOMPARE(dialog.goods().recordCount(), 0);
        QVERIFY(common::Guarded([&] { dialog.addGoods("G1", "洗发"); }));
        edit(dialog, "je_Edit")->setText(QStringLiteral("30"));
        clickOk(dialog);
        QVERIFY(dialog.saved());
        // The gift binds only the G1 that the admin added.
        QCOMPARE(value("select group_concat(spbh) from t_dzqb_sp where bh='C1'"), QStringLiteral("G1"));
        // k2's pending row is left in place for its own counter.
        QCOMPARE(value("select group_concat(spbh||czy) from t_dzqb_sp_tmp where bh='C1'"), QStringLiteral("G2k2"));
    }

private:
    // The temporary directory holds the settings, the simulated card file and the slip PDF.
    QTemporaryDir m_dir;
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
    // Members are destroyed in reverse order, so the data module goes before the fixture that owns
    // the connection it uses.
    std::unique_ptr<Tfrom_DM> m_dm;  // the windows' connection when a test changes it
};

QTEST_MAIN(TestRecharge)
#include "test_recharge.moc"
