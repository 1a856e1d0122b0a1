// The ledger over the command channel: amounts are whole cents or refused on every path that moves
// money, postings follow their lines, the daily limit reads real sums, cards holding value cannot be
// deleted, the audit sees a tampered balance, and a concurrent random workload leaves the audit
// answering nothing.
#include <QtTest>

#include <QCborArray>
#include <QMutex>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>

#include <vector>

#include "common/money.h"
#include "tests/support/serverfixture.h"

using common::Money;
using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// Sends the query with the "my@sql@% " prefix and returns the first column of the first row as
// text through QVariant, or "NULL" for a SQL NULL, or "ERROR " plus lastError when the open fails.
// value() and valueAs() turn "NULL" into an empty string.
QString Answer(RemoteConnection& c, const QString& sql)
{
    QCborMap r;
    if (!c.open(QStringLiteral("my@sql@% ") + sql, &r)) return QStringLiteral("ERROR ") + c.lastError();
    const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
    return v.isNull() ? QStringLiteral("NULL") : v.toVariant().toString();
}

// exec p_save_jzh for a card sale by `czy`: the payment figures by name, the rest 0 or empty.
QString PostingCall(const QString& czy, const QString& card, const QMap<QString, QString>& f)
{
    // A figure missing from f defaults to "0", so a call lists only what it pays with. For example
    // {{"xj","500"},{"ysje","500"}} leaves chzh, jck, xsk, dzje, jckje and zhl at 0.
    const auto n = [&](const char* k) { return f.value(QLatin1String(k), QStringLiteral("0")); };
    // The arguments fill %1 to %10 in order: czy, xj, chzh, jck, xsk, ysje, dzje, jckje, card,
    // zhl. Figures go in unquoted, so "0.005" or "1e5" reach the procedure exactly as written.
    return QStringLiteral("exec p_save_jzh '%1','001',%2,%3,0,0,%4,%5,0,%6,0,%7,%8,'','%9','','','','',0,'',%10")
        .arg(czy, n("xj"), n("chzh"), n("jck"), n("xsk"), n("ysje"), n("dzje"), n("jckje"), card, n("zhl"));
}

// p_sale_tmp_add of one pending line.
QString LineCall(const QString& czy, const QString& card, const QString& goods, int flag, const QString& sl,
                 const QString& je)
{
    // The arguments give %1 czy, %2 card, %3 goods, %4 sl, %5 je and %6 flag. The goods fill two
    // places and the amount appears twice: before the count and again after the 1.
    return QStringLiteral("exec p_sale_tmp_add '%1',0,'%2','','','','001','%3','%3',%5,%4,1,%5,%6,'','',''")
        .arg(czy, card, goods, sl, je, QString::number(flag));
}

}  // namespace

// One ServerFixture and one admin connection serve every test. Operator connections are opened on
// demand by as(), and cleanup() checks the audit after every test function and data row.
class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        // The server is started once for the whole run. Cards, parameters and pending lines
        // therefore persist across tests, which is why each test makes fresh cards and sets back
        // the parameters it changes.
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        // The card type starts with jfje 3. The points test sets it to 7 and then back to 3.
        sql("insert into s_card_type (mch, zhl, jf, jfje) values ('普通', 1, 0, 3)");
        // The counters that book sales; a sale is booked for the operator logged in.
        sql("insert into s_czy (bh, mch, gsbh, flag) values ('a1', 'a1', '001', 1), ('f1', 'f1', '001', 1), "
            "('n1', 'n1', '001', 1), ('r1', 'r1', '001', 1), ('d1', 'd1', '001', 1), ('w0', 'w0', '001', 1), "
            "('w1', 'w1', '001', 1), ('w2', 'w2', '001', 1), ('w3', 'w3', '001', 1)");
        sql("insert into s_goods (bh, mch, dw, dj) values ('G1', '洗发', '次', 50), ('G2', '按摩', '次', 15), "
            "('G3', '护理', '次', 10), ('G4', '健身', '次', 20)");
        // These parameters are put at 0, and sn 36 at empty, so every test starts from the same
        // settings. Tests that switch one on set it back to 0.
        sql("update s_system_param set paramvalue='0' where sn in (4, 5, 7, 8, 9, 12, 23, 24, 27, 28, 32)");
        sql("update s_system_param set paramvalue='' where sn=36");
    }

    // Runs after every test function and every data row. Each case must leave the audit answering
    // nothing, so the sale tests void their operator's pending lines at the end.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    // --- Amounts: each path either refuses the amount or keeps it to the cent on row and balance

    void amountsAreWholeCents_data()
    {
        QTest::addColumn<QString>("path");    // recharge, package, posting
        QTest::addColumn<QString>("amount");  // as written into the command text
        QTest::addColumn<QString>("line");    // posting: the pending line's amount
        QTest::addColumn<QString>("stored");  // the row's amount, empty when refused
        // An empty stored value means the amount was refused and no row was written.
        const QString none;
        for (const char* path : {"recharge", "package"}) {
            const QString p = QString::fromLatin1(path);
            const bool recharge = p == QLatin1String("recharge");
            // The same amounts are tried on both paths. Three decimals are refused, while
            // expressions are evaluated and kept when the result is whole cents: 0.1+0.2 is stored
            // as 0.30 and 0.35*3 as 1.05.
            QTest::addRow("%s 0.005", path) << p << "0.005" << none << none;
            QTest::addRow("%s 0.015", path) << p << "0.015" << none << none;
            QTest::addRow("%s 33.333", path) << p << "33.333" << none << none;
            QTest::addRow("%s 0.1+0.2", path) << p << "0.1+0.2" << none << "0.30";
            QTest::addRow("%s 0.35*3", path) << p << "0.35*3" << none << "1.05";
            QTest::addRow("%s 99999.99", path) << p << "99999.99" << none << "99999.99";
            // 100000 is accepted as a package price but refused as a recharge.
            QTest::addRow("%s 100000", path) << p << "100000" << none << (recharge ? none : QStringLiteral("100000.00"));
            // Quoted text such as '1e-3' or '12元' is refused even when it could be read as a
            // number, and 10000000000 is beyond what either path stores.
            QTest::addRow("%s exponent text", path) << p << "'1e-3'" << none << none;
            QTest::addRow("%s a text", path) << p << "'12元'" << none << none;
            QTest::addRow("%s beyond the stored bound", path) << p << "10000000000" << none << none;
        }
        // A posting row carries both the posted amount (used for chzh and ysje) and the pending
        // line's je. A posting at 0.005 or 33.333 is refused even against a line of the same
        // amount.
        QTest::newRow("posting 0.005") << "posting"
                                       << "0.005"
                                       << "0.005" << none;
        QTest::newRow("posting 33.333 against its line") << "posting"
                                                         << "33.333"
                                                         << "33.333" << none;
        QTest::newRow("posting 0.3") << "posting"
                                     << "0.3"
                                     << "0.3"
                                     << "0.30";
        // The receivable must be the lines rounded to one decimal. Posting 1.05 against a 1.05
        // line is refused, 1.1 is stored as 1.10, and 100000 against 99999.99 is accepted the same
        // way.
        QTest::newRow("posting 1.05 not as the counter rounds") << "posting"
                                                                << "1.05"
                                                                << "1.05" << none;
        QTest::newRow("posting 1.05 rounded to 1.1") << "posting"
                                                     << "1.1"
                                                     << "1.05"
                                                     << "1.10";
        QTest::newRow("posting 99999.99 rounded to 100000") << "posting"
                                                            << "100000"
                                                            << "99999.99"
                                                            << "100000.00";
        // "1e5" unquoted against a 100000 line is refused, though the two are equal in value.
        QTest::newRow("posting exponent text") << "posting"
                                               << "1e5"
                                               << "100000" << none;
        QTest::newRow("posting beyond the bound") << "posting"
                                                  << "100000000"
                                                  << "100000000" << none;
    }
    void amountsAreWholeCents()
    {
        QFETCH(QString, path);
        QFETCH(QString, amount);
        QFETCH(QString, line);
        QFETCH(QString, stored);
        // A fresh card with 200000 per row keeps each row's balance apart. Money(200000) is the
        // same whole-unit amount, just as Money(15 * uses) below stands for 15 per use.
        const QString card = newCard(QStringLiteral("200000"));
        const Money opening(200000);
        QString written;
        if (path == QLatin1String("recharge")) {
            // A recharge writes the amount into both je and zhdje. When the row is kept, the two
            // must agree.
            exec(QStringLiteral("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq, plflag) values ('%1', %2, '现金', %2, "
                                "1, getdate(), 0)")
                     .arg(card, amount));
            written = value(QStringLiteral("select zhdje from t_chzh where bh='%1'").arg(card));
            // An empty written value means the insert was refused and there is no row to compare.
            if (!written.isEmpty())
                QCOMPARE(value(QStringLiteral("select je from t_chzh where bh='%1'").arg(card)), written);
        } else if (path == QLatin1String("package")) {
            exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', 'G1', "
                                "'洗发', %2, 1, %2, '卡现金')")
                     .arg(card, amount));
            written = value(QStringLiteral("select je from t_spxc_mx where bh='%1'").arg(card));
        } else {
            // The line is added on a1's own connection and the posting returns a dh, where "0"
            // means refused. Otherwise chzh from the sale header is what was stored. The void
            // clears the line whether or not it posted.
            execAs(QStringLiteral("a1"),
                   LineCall(QStringLiteral("a1"), card, QStringLiteral("G1"), 0, QStringLiteral("1"), line));
            const QString dh =
                valueAs(QStringLiteral("a1"), PostingCall(QStringLiteral("a1"), card, {{"chzh", amount}, {"ysje", amount}}));
            written = dh == QLatin1String("0") ? QString()
                                               : value(QStringLiteral("select chzh from t_sale_hz where dh='%1'").arg(dh));
            execAs(QStringLiteral("a1"), QStringLiteral("exec p_sale_tmp_void 'a1',0"));
        }
        QCOMPARE(written, stored);
        // The balance moved by exactly what the row says.
        const Money moved = stored.isEmpty() ? Money() : *Money::parse(stored);
        const Money expected = path == QLatin1String("recharge") ? opening + moved : opening - moved;
        QCOMPARE(value(QStringLiteral("select ye from s_card where bh='%1'").arg(card)), expected.toString(2));
    }

    // --- The daily limit reads today's sum by its stored type

    void dailyLimit_data()
    {
        QTest::addColumn<QString>("sold");  // today's receivables, as stored
        QTest::addColumn<bool>("posted");   // a further sale of 500
        // The card's maxje is 100000 and the new sale is 500. 60000 + 40000 + 500 is over the
        // limit and refused, whether the sums are stored as reals or integers. 60000.5 + 39000 +
        // 500 = 99500.5 and 99500 + 500 = 100000 both post, so reaching the limit exactly is
        // allowed.
        QTest::newRow("real sum reaching the limit") << "60000.0,40000.0" << false;
        QTest::newRow("integer sum reaching the limit") << "60000,40000" << false;
        QTest::newRow("real sum leaving room") << "60000.5,39000.0" << true;
        QTest::newRow("integer sum leaving room") << "99500" << true;
    }
    void dailyLimit()
    {
        QFETCH(QString, sold);
        QFETCH(bool, posted);
        const QString card = newCard(QStringLiteral("1000"));
        // The sale is paid in cash (xj), so the 1000 balance plays no part and only the limit can
        // refuse it.
        exec(QStringLiteral("update s_card set maxje=100000 where bh='%1'").arg(card));
        int n = 0;
        // Each figure becomes its own dated header, card-1, card-2 and so on. The figure is
        // written as given, so "60000.0" and "60000" are stored as different types.
        for (const QString& ysje : sold.split(QLatin1Char(',')))
            exec(QStringLiteral("insert into t_sale_hz (dh, cardbh, xxrq, ysje) values ('%1-%2', '%1', getdate(), %3)")
                     .arg(card)
                     .arg(++n)
                     .arg(ysje));
        execAs(QStringLiteral("a1"),
               LineCall(QStringLiteral("a1"), card, QStringLiteral("G1"), 0, QStringLiteral("1"), QStringLiteral("500")));
        const QString dh = valueAs(QStringLiteral("a1"), PostingCall(QStringLiteral("a1"), card, {{"xj", "500"}, {"ysje", "500"}}));
        QCOMPARE(dh != QLatin1String("0"), posted);
        execAs(QStringLiteral("a1"), QStringLiteral("exec p_sale_tmp_void 'a1',0"));
    }

    // --- A posting follows its lines

    void postingFollowsItsLines_data()
    {
        // Each row may add one pending line and may override some figures. The posting is accepted
        // only when its figures agree with the lines.
        QTest::addColumn<QString>("extra");  // an extra pending line "goods,flag,sl,je", or empty
        QTest::addColumn<QString>("call");   // figure=value overrides of the right call
        QTest::addColumn<bool>("posted");
        QTest::newRow("figures as the lines say") << "" << "" << true;
        QTest::newRow("receivable above the lines") << "" << "ysje=500 chzh=440" << false;
        QTest::newRow("receivable below the lines") << "" << "ysje=10 xj=0" << false;
        QTest::newRow("wallet beyond its lines") << "" << "dzje=20 xj=0" << false;
        QTest::newRow("wallet paying a normal line") << "G1,0,1,10" << "ysje=70 dzje=20" << false;
        QTest::newRow("uses other than the lines") << "" << "jck=5" << false;
        QTest::newRow("count amount other than the lines") << "" << "jckje=0" << false;
        QTest::newRow("limited-time amount other than the lines") << "" << "xsk=0" << false;
        QTest::newRow("lines summing below zero") << "G1,0,-2,-100" << "ysje=0 xj=0" << false;
        QTest::newRow("a negative line within a positive sale") << "G1,0,-1,-20" << "ysje=40 xj=30" << true;
    }
    void postingFollowsItsLines()
    {
        QFETCH(QString, extra);
        QFETCH(QString, call);
        QFETCH(bool, posted);
        // The card holds 1000 of value, a 50 wallet for G3, a G2 package of 10 uses and a G4
        // entitlement for 30 days, so every kind of line below has something to draw on.
        const QString card = newCard(QStringLiteral("1000"));
        giveWallet(card, QStringLiteral("50"), QStringLiteral("G3"));
        exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', 'G2', '按摩', "
                            "15, 10, 150, '现金')")
                 .arg(card));
        exec(QStringLiteral("insert into t_spxs (bh, spbh, mch, je, fkfsh, endrq) values ('%1', 'G4', '健身', 300, "
                            "'现金', date('now', '+30 day'))")
                 .arg(card));
        const QString czy = QStringLiteral("f1");
        // The base lines are G1 normal 50 (flag 0), G3 wallet 10 (flag 3), G2 two package uses at
        // 30 (flag 1) and G4 limited-time 20 (flag 2). The default figures follow from them: ysje
        // 60 = 50 + 10, dzje 10, xj 60 - 10 = 50, jck 2, jckje 30, xsk 20. With the extra line
        // -20, ysje becomes 40 and xj becomes 30.
        for (const QString& l : {QStringLiteral("G1,0,1,50"), QStringLiteral("G3,3,1,10"), QStringLiteral("G2,1,2,30"),
                                 QStringLiteral("G4,2,1,20"), extra}) {
            if (l.isEmpty()) continue;
            const QStringList f = l.split(QLatin1Char(','));
            // Every line must be accepted, so a refused posting is down to its figures and not to
            // a missing line.
            QCOMPARE(valueAs(czy, LineCall(czy, card, f[0], f[1].toInt(), f[2], f[3])) != QLatin1String("0"), true);
        }
        QMap<QString, QString> figures{{"xj", "50"}, {"ysje", "60"}, {"dzje", "10"},
                                       {"jck", "2"}, {"jckje", "30"}, {"xsk", "20"}};
        // Each override such as "ysje=500" replaces one figure; section() splits at the first '='.
        for (const QString& pair : call.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            figures[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1);
        // A refused posting must leave the balance, wallet, points and each package's sl,tmpsl
        // exactly as they were before.
        const QString before = balances(card);
        const QString dh = valueAs(czy, PostingCall(czy, card, figures));
        QCOMPARE(dh != QLatin1String("0"), posted);
        if (!posted) QCOMPARE(balances(card), before);
        execAs(czy, QStringLiteral("exec p_sale_tmp_void 'f1',0"));
    }

    void negativeUsesAreRefused()
    {
        const QString card = newCard(QStringLiteral("0"));
        exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, '%1', 'G2', '按摩', "
                            "15, 10, 150, '现金')")
                 .arg(card));
        // A package line with a count of -1, 0 or 1.5 is answered "0", and the package's tmpsl
        // stays 0.
        for (const char* sl : {"-1", "0", "1.5"})
            QCOMPARE(valueAs(QStringLiteral("n1"), LineCall(QStringLiteral("n1"), card, QStringLiteral("G2"), 1, QLatin1String(sl),
                                    QStringLiteral("0"))),
                     QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("select tmpsl from t_spxc where bh='%1'").arg(card)), QStringLiteral("0"));
    }

    // --- Packages with parameter 20 off never lose paid uses

    void repurchaseWhileUsableIsRefused()
    {
        const QString card = newCard(QStringLiteral("0"));
        const QString buy = QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, "
                                           "'%1', 'G2', '按摩', 15, %2, 0, '现金')");
        // With parameter 20 at 0, buying G2 again while 10 uses remain is refused and sl stays 10.
        exec(QStringLiteral("update s_system_param set paramvalue='0' where sn=20"));
        exec(buy.arg(card).arg(10));
        // exec() ignores the outcome, so the refusal is checked on m_conn directly, through its
        // lastError.
        QVERIFY(!m_conn->execute(QStringLiteral("my@sql@% ") + buy.arg(card).arg(2)));
        QVERIFY(m_conn->lastError().contains(QStringLiteral("未用完")));
        QCOMPARE(value(QStringLiteral("select sl from t_spxc where bh='%1'").arg(card)), QStringLiteral("10"));
        // Used up, the next purchase starts the balance anew.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(valueAs(QStringLiteral("r1"), LineCall(QStringLiteral("r1"), card, QStringLiteral("G2"), 1, QStringLiteral("5"),
                                   QStringLiteral("0"))) != QLatin1String("0"));
            QVERIFY(valueAs(QStringLiteral("r1"), PostingCall(QStringLiteral("r1"), card, {{"jck", "5"}})) != QLatin1String("0"));
        }
        exec(buy.arg(card).arg(2));
        QCOMPARE(value(QStringLiteral("select sl from t_spxc where bh='%1'").arg(card)), QStringLiteral("2"));
        // With parameter 20 on the uses add up, however close together the purchases are.
        exec(QStringLiteral("update s_system_param set paramvalue='1' where sn=20"));
        // With parameter 20 at 1, the 3 uses bought are added to the 2 left, giving 5. The
        // parameter is then set back to 0.
        exec(buy.arg(card).arg(3));
        QCOMPARE(value(QStringLiteral("select sl from t_spxc where bh='%1'").arg(card)), QStringLiteral("5"));
        exec(QStringLiteral("update s_system_param set paramvalue='0' where sn=20"));
    }

    // --- Recharge points are kept on the recharge

    void rechargePointsStayWithTheRecharge()
    {
        const QString card = newCard(QStringLiteral("0"));
        // Parameter 7 is on only while the 100 recharge is made. After jfje changes to 7, both the
        // view and the card still show 33.33, which is 100 / 3 to two decimals.
        exec(QStringLiteral("update s_system_param set paramvalue='1' where sn=7"));
        exec(QStringLiteral("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq) values ('%1', 100, '现金', 100, 1, "
                            "getdate())")
                 .arg(card));
        exec(QStringLiteral("update s_system_param set paramvalue='0' where sn=7"));
        exec(QStringLiteral("update s_card_type set jfje=7 where mch='普通'"));
        QCOMPARE(value(QStringLiteral("select jf from v_chzh_jf where bh='%1'").arg(card)), QStringLiteral("33.33"));
        QCOMPARE(value(QStringLiteral("select jf from s_card where bh='%1'").arg(card)), QStringLiteral("33.33"));
        exec(QStringLiteral("update s_card_type set jfje=3 where mch='普通'"));
    }

    // --- A card holding value cannot be deleted

    void cardHoldingValueStays_data()
    {
        // setup is one of three things: a statement with %1 for the card, the word "wallet" or
        // "line" handled in code, or empty for a card holding nothing.
        QTest::addColumn<QString>("setup");  // %1: the card
        QTest::addColumn<QString>("reason");
        QTest::newRow("stored value") << "insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq) values ('%1', 5, '现金', "
                                         "5, 1, getdate())"
                                      << "卡有余额不能删除!";
        QTest::newRow("wallet") << "wallet"
                                << "卡有电子钱包余额不能删除!";
        QTest::newRow("points") << "insert into t_jjf (bh, jf) values ('%1', 300)"
                                << "卡有积分不能删除!";
        QTest::newRow("package uses") << "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, "
                                         "'%1', 'G2', '按摩', 0, 10, 0, '现金')"
                                      << "卡有未用完的计次项目不能删除!";
        QTest::newRow("limited-time entitlement") << "insert into t_spxs (bh, spbh, mch, je, fkfsh, endrq) values "
                                                     "('%1', 'G4', '健身', 0, '现金', date('now', '+3 day'))"
                                                  << "卡有未用完的限时项目不能删除!";
        QTest::newRow("pending sale line") << "line"
                                           << "卡有未结帐的消费不能删除!";
        QTest::newRow("nothing held: deleted") << ""
                                               << "";
    }
    void cardHoldingValueStays()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        // The card starts with a balance of 0, so whatever it holds comes from the row's setup
        // alone.
        const QString card = newCard(QStringLiteral("0"));
        if (setup == QLatin1String("wallet"))
            giveWallet(card, QStringLiteral("80"), QStringLiteral("G3"));
        else if (setup == QLatin1String("line"))
            QVERIFY(valueAs(QStringLiteral("d1"), LineCall(QStringLiteral("d1"), card, QStringLiteral("G1"), 0, QStringLiteral("1"),
                                   QStringLiteral("50"))) != QLatin1String("0"));
        else if (!setup.isEmpty())
            exec(setup.arg(card));
        // A refused delete makes execute return false. lastError must then contain the row's
        // reason and the card must still exist.
        const bool deleted =
            m_conn->execute(QStringLiteral("my@sql@% delete from s_card where bh=%1").arg(QLatin1Char('\'') + card + '\''));
        QCOMPARE(deleted, reason.isEmpty());
        if (!deleted) QVERIFY2(m_conn->lastError().contains(reason), qPrintable(m_conn->lastError()));
        QCOMPARE(value(QStringLiteral("select count(*) from s_card where bh='%1'").arg(card)),
                 reason.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        // Clears any pending line of d1 before the audit runs; when no line was added there is
        // nothing to clear.
        execAs(QStringLiteral("d1"), QStringLiteral("exec p_sale_tmp_void 'd1',0"));
    }

    // --- The audit answers what differs; the encoder never wraps an integer

    void auditSeesATamperedBalance()
    {
        const QString card = newCard(QStringLiteral("10"));
        // No client text moves a balance: the tampering is done on the file.
        QVERIFY(m_server.maintain(QStringLiteral("update s_card set ye=ye+1.5 where bh='%1'").arg(card)));
        QCOMPARE(testsupport::LedgerDifferences(*m_conn),
                 QStringList{QStringLiteral("ye %1  11.50 10.00 1.50").arg(card)});
        // Putting the 1.5 back must empty the list, which cleanup() also requires.
        QVERIFY(m_server.maintain(QStringLiteral("update s_card set ye=ye-1.5 where bh='%1'").arg(card)));
        QVERIFY(testsupport::LedgerDifferences(*m_conn).isEmpty());
    }

    void hugeIntegersAreNeverServedNegative()
    {
        // The price stored for BIG is answered as NULL rather than as a negative number. The row
        // is deleted again so later tests do not see it.
        exec("insert into s_goods (bh, mch, dj) values ('BIG', '大数', 9300000000000)");
        QCOMPARE(Answer(*m_conn, QStringLiteral("select dj from s_goods where bh='BIG'")), QStringLiteral("NULL"));
        exec("delete from s_goods where bh='BIG'");
    }

    // --- Several counters at once, a fixed seed, deliberate over-spending

    void randomWorkloadKeepsTheLedger()
    {
        // Parameters 7, 8, 20 and 23 are on for the workload and are set back to 0 at the end.
        exec(QStringLiteral("update s_system_param set paramvalue='1' where sn in (7, 8, 20, 23)"));
        // Two shared cards with 300 and 50 are picked by every counter, and each counter also gets
        // its own card with 100. The small balances make over-spending common.
        const QStringList shared{newCard(QStringLiteral("300")), newCard(QStringLiteral("50"))};
        constexpr int kCounters = 4;
        constexpr int kSteps = 120;
        // ready counts the threads that have tried to connect, and go lets them all start at once,
        // so the counters run together.
        QSemaphore ready, go;
        std::vector<int> posted(kCounters), refused(kCounters);
        QStringList failures;
        QMutex failuresLock;
        QList<QThread*> threads;
        for (int i = 0; i < kCounters; ++i) {
            const QString own = newCard(QStringLiteral("100"));
            // i and own are captured by value because they change each loop. The rest is captured
            // by reference and stays alive until the threads are joined below. posted and refused
            // are indexed by i, so only failures needs the lock.
            threads << QThread::create([&, i, own] {
                // Each thread logs in as w0 to w3, operators created in initTestCase.
                auto conn = m_server.connect(QStringLiteral("w%1").arg(i));
                // ready is released before the connection is checked, so a failed connect cannot
                // leave the main thread waiting; that thread then does no work.
                ready.release();
                go.acquire();
                if (!conn) return;
                const auto fail = [&](const QString& what) {
                    QMutexLocker lock(&failuresLock);
                    failures << what;
                };
                // The seed is a fixed number plus i, which fixes each counter's own choices; how
                // the threads interleave still varies from run to run.
                Workload w{*conn, QStringLiteral("w%1").arg(i), QRandomGenerator(20261213u + i), shared + QStringList{own}};
                for (int step = 0; step < kSteps; ++step) {
                    const QString outcome = w.step();
                    if (outcome.startsWith(QLatin1String("ERROR"))) fail(outcome);
                    if (outcome == QLatin1String("posted")) ++posted[i];
                    if (outcome == QLatin1String("refused")) ++refused[i];
                }
            });
            threads.last()->start();
        }
        ready.acquire(kCounters);
        go.release(kCounters);
        for (QThread* t : threads) {
            // Waits at most 600000 ms per thread before the test fails.
            QVERIFY(t->wait(600000));
            delete t;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        int postedAll = 0, refusedAll = 0;
        for (int i = 0; i < kCounters; ++i) postedAll += posted[i], refusedAll += refused[i];
        QVERIFY(postedAll > 0);
        // posted must also be above zero, so both outcomes must occur over the run.
        QVERIFY(refusedAll > 0);  // over-spending was tried and turned down
        // No card may end with a negative balance, wallet or points, and no package with a
        // negative sl or tmpsl.
        QCOMPARE(value("select count(*) from s_card where ye < 0 or dzye < 0 or jf < 0"), QStringLiteral("0"));
        QCOMPARE(value("select count(*) from t_spxc where sl < 0 or tmpsl < 0"), QStringLiteral("0"));
        exec(QStringLiteral("update s_system_param set paramvalue='0' where sn in (7, 8, 20, 23)"));
        // cleanup() checks the audit.
    }

private:
    // One counter's random work: recharges, points, wallet gifts, package purchases and sales
    // with the figures a counter computes, some of them spending more than the card holds.
    struct Workload {
        // A reference to the thread's connection, which outlives the Workload.
        RemoteConnection& c;
        QString czy;
        QRandomGenerator rng;
        QStringList cards;

        // bounded's upper end is exclusive, so cents(20000) gives 0.01 up to 199.99.
        Money cents(int maxCents) { return Money::fromCents(rng.bounded(1, maxCents)); }
        QString pick() { return cards.at(rng.bounded(int(cards.size()))); }
        // step() ignores what run() answers. A refused recharge, points change, gift or package
        // purchase is counted only as its kind and never as a failure.
        bool run(const QString& text) { return c.execute(QStringLiteral("my@sql@% ") + text); }
        QString call(const QString& text) { return Answer(c, text); }

        QString step()
        {
            const QString card = pick();
            // Values 0 to 3 pick one action each, and 4 and 5 both make a sale, so about a third
            // of the steps are sales.
            switch (rng.bounded(6)) {
            case 0:
                run(QStringLiteral("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq, czy) values ('%1', %2, '现金', %2, 1, "
                                   "getdate(), '%3')")
                        .arg(card, cents(20000).toPlainString(), czy));
                return QStringLiteral("recharge");
            case 1:
                // Points range from -20 to 29, so some steps try to take points away.
                run(QStringLiteral("insert into t_jjf (bh, jf, czy) values ('%1', %2, '%3')")
                        .arg(card)
                        .arg(rng.bounded(-20, 30))
                        .arg(czy));
                return QStringLiteral("points");
            case 2:
                // The gift's goods are this counter's choice; another counter's choice stays apart.
                run(QStringLiteral("insert into t_dzqb_sp_tmp (bh, spbh, mch, czy) values ('%1', 'G3', '护理', '%2'); "
                                   "insert into t_dzqb (bh, je, czy, rq) values ('%1', %3, '%2', getdate())")
                        .arg(card, czy, cents(3000).toPlainString()));
                return QStringLiteral("gift");
            case 3:
                // A G2 purchase of 1 to 3 uses at up to 79.99, paid with fkfsh '卡现金'.
                run(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, czy) values (1, '%1', "
                                   "'G2', '按摩', 15, %2, %3, '卡现金', '%4')")
                        .arg(card)
                        .arg(rng.bounded(1, 4))
                        .arg(cents(8000).toPlainString(), czy));
                return QStringLiteral("package");
            default: return sale(card);
            }
        }

        QString sale(const QString& card)
        {
            // Each sale first voids this counter's pending lines. An answer of "0" there is
            // reported as an error.
            if (call(QStringLiteral("exec p_sale_tmp_void '%1',0").arg(czy)) == QLatin1String("0"))
                return QStringLiteral("ERROR void");
            Money payable, wallet;
            int uses = 0;
            const int lines = rng.bounded(1, 4);
            for (int l = 0; l < lines; ++l) {
                // Kind 1 is a package use. Kind 3 is a G3 wallet line (flag 3) of at most 19.99.
                // Kinds 0 and 2 are a normal G1 line of at most 89.99.
                const int kind = rng.bounded(4);
                if (kind == 1) {
                    // One use of the package, when the card has one with a use left.
                    const QString left = call(
                        QStringLiteral("select sl - tmpsl from t_spxc where bh='%1' and spbh='G2'").arg(card));
                    // Uses already held by pending lines count against the package, so the line is
                    // skipped when none is left.
                    if (left.toInt() <= 0) continue;
                    // A refused package line is not an error; uses counts only the lines that were
                    // accepted.
                    if (call(LineCall(czy, card, QStringLiteral("G2"), 1, QStringLiteral("1"), QStringLiteral("15"))) !=
                        QLatin1String("0"))
                        ++uses;
                    continue;
                }
                const Money je = cents(kind == 3 ? 2000 : 9000);
                const QString goods = kind == 3 ? QStringLiteral("G3") : QStringLiteral("G1");
                const int flag = kind == 3 ? 3 : 0;
                if (call(LineCall(czy, card, goods, flag, QStringLiteral("1"), je.toPlainString())) == QLatin1String("0"))
                    return QStringLiteral("ERROR line");
                payable += je;
                if (flag == 3) wallet += je;
            }
            // A sale with nothing on it is not posted and is counted neither as posted nor as
            // refused.
            if (payable.isZero() && uses == 0) return QStringLiteral("empty");
            // The receivable is rounded to one decimal, as the counter does, so lines of 1.05 give
            // 1.10. The wallet lines are paid from the wallet, and rest never drops below zero.
            const Money ysje = payable.rounded(1);
            Money rest = ysje - wallet;
            if (rest.isNegative()) rest = Money();
            // Stored value: often all of it, so cards run short and postings are refused.
            const Money chzh = rng.bounded(3) == 0 ? Money() : rng.bounded(2) ? rest : Money::fromCents(rng.bounded(
                                                                                          int(rest.units() / 10000) + 1));
            const Money xj = rest - chzh;
            const QString dh = call(PostingCall(czy, card,
                                                {{"xj", xj.toPlainString()},
                                                 {"chzh", chzh.toPlainString()},
                                                 {"ysje", ysje.toPlainString()},
                                                 {"dzje", wallet.toPlainString()},
                                                 {"jck", QString::number(uses)},
                                                 {"jckje", Money(15 * uses).toPlainString()}}));
            if (dh.startsWith(QLatin1String("ERROR"))) return dh;
            // A dh of "0" means the posting was refused, for example because the card ran short.
            return dh == QLatin1String("0") ? QStringLiteral("refused") : QStringLiteral("posted");
        }
    };

    QString newCard(const QString& ye)
    {
        // Cards are numbered L0001, L0002 and so on across the whole run, so every test and row
        // gets a card nothing else has touched.
        const QString bh = QStringLiteral("L%1").arg(++m_cards, 4, 10, QLatin1Char('0'));
        exec(QStringLiteral("insert into s_card (bh, xxbh, mch, type, state, ye) values ('%1', '', '卡', '普通', '启用', "
                            "%2)")
                 .arg(bh, ye));
        return bh;
    }
    void giveWallet(const QString& card, const QString& amount, const QString& goods)
    {
        // The goods are written first into t_dzqb_sp_tmp under 'admin', with %3 used as both spbh
        // and mch, and then the amount is added to the wallet.
        exec(QStringLiteral("insert into t_dzqb_sp_tmp (bh, spbh, mch, czy) values ('%1', '%3', '%3', 'admin'); "
                            "insert into t_dzqb (bh, je, czy, rq) values ('%1', %2, 'admin', getdate())")
                 .arg(card, amount, goods));
    }
    QString balances(const QString& card)
    {
        // Joins balance, wallet, points and each package's sl,tmpsl into one text, so before and
        // after can be compared in one step.
        return value(QStringLiteral("select ye || '|' || dzye || '|' || jf || '|' || (select group_concat(sl || ',' || "
                                    "tmpsl) from t_spxc where bh=s_card.bh) from s_card where bh='%1'")
                         .arg(card));
    }
    void exec(const QString& text)
    {
        // The prefix is added unless the text already has it. The outcome is ignored, and tests
        // find refusals by reading the data back.
        const QString t = text.startsWith(QLatin1String("my@sql@%")) ? text : QStringLiteral("my@sql@% ") + text;
        m_conn->execute(t);
    }
    void exec(const char* text) { exec(QString::fromUtf8(text)); }
    // The connection of operator `czy`, for the procedures that book work for the operator.
    RemoteConnection& as(const QString& czy)
    {
        // An operator's connection is opened on first use and kept in m_operators for the rest of
        // the run, so every test reuses it.
        auto& c = m_operators[czy];
        if (!c) c = m_server.connect(czy);
        return *c;
    }
    // The outcome is ignored here too; the callers check the effect through valueAs() or value().
    void execAs(const QString& czy, const QString& text) { as(czy).execute(QStringLiteral("my@sql@% ") + text); }
    QString valueAs(const QString& czy, const QString& query)
    {
        const QString v = Answer(as(czy), query);
        return v == QLatin1String("NULL") ? QString() : v;
    }
    void sql(const char* text)
    {
        // Fails with lastError, for setup statements that must succeed.
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + QString::fromUtf8(text)),
                 qPrintable(m_conn->lastError()));
    }
    // The first value of a query (empty for none or NULL, "ERROR ..." when it fails).
    QString value(const QString& query)
    {
        const QString v = Answer(*m_conn, query);
        return v == QLatin1String("NULL") ? QString() : v;
    }
    QString value(const char* query) { return value(QString::fromUtf8(query)); }

    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
    // Keyed by operator code, holding the connections opened by as().
    std::map<QString, std::unique_ptr<RemoteConnection>> m_operators;
    // The last card number handed out by newCard.
    int m_cards = 0;
};

// QTEST_MAIN builds a full application object before the test runs.
QTEST_MAIN(TestLedger)
#include "test_ledger.moc"
