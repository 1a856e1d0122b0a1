// The card services on the server: reissue carries every balance and package to the new number
// and cancels the old one, transfer, leave and extension with the end of leave, batch issue (all
// numbers or none) and cash withdrawal (at most the balance, also with two counters at once).
// Each refusal writes nothing; the ledger audit answers nothing after every test.
#include <QtTest>

#include <QSemaphore>
#include <QThread>

#include <atomic>

#include "common/password.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// Formats today's date moved by `offset` days (negative goes back) as yyyy-MM-dd, the form the
// procedures and the date columns are compared in; for example, Day(-1) is yesterday.
QString Day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Each test starts from empty card tables through init() and ends with the ledger audit in
// cleanup(). Every test drives the procedures through one administrator connection that all of
// them share.
class TestCardProcedures : public QObject {
    Q_OBJECT

    QString value(const QString& sql) { return testsupport::QueryValue(*m_conn, sql); }
    // Runs `sql` through the shared connection and returns the first value as text. The expected
    // answers below ("1", "0", a name) are compared against this text.
    QString value(const char* sql) { return value(QString::fromUtf8(sql)); }
    void exec(const QString& sql)
    {
        // Every statement needs the command prefix, or the channel refuses it. QVERIFY2 returns
        // from this helper only, so a caller keeps running after a failed insert unless the test
        // later compares a value.
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + sql), qPrintable(m_conn->lastError()));
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // A card of member M1 ("张三") in `state`, valid until `endrq` (empty: no date).
    void card(const QString& bh, const QString& state = QStringLiteral("启用"), const QString& endrq = QString())
    {
        // The card number is `bh`, and the card code is the number followed by "ZS". The password
        // is stored as the digest of "123", which p_card_mm later checks. An empty `endrq` writes
        // SQL null rather than an empty string, so "no end date" can be tested.
        exec(QStringLiteral("insert into s_card (bh, xxbh, mch, mm, type, state, endrq, gsbh, cardzjm, hyzjm, maxje) "
                            "values ('%1', 'M1', '张三', '%2', '金卡', '%3', %4, '001', '%1ZS', 'M1ZS', 200)")
                 .arg(bh, common::PasswordDigest(QStringLiteral("123")), state,
                      endrq.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + endrq + QLatin1Char('\'')));
    }
    // Everything a card can hold, each through the rows that justify it.
    void fill(const QString& bh)
    {
        // Cash top-up of 120.50 at ratio 1. With the 60.00 package paid from card cash below, this
        // gives the balance of 60.50 that reissueCarriesEverything expects.
        exec(
            QStringLiteral("insert into t_chzh (bh, je, fkfsh, zhdje, bl, czy, rq) values ('%1', 120.5, '现金', 120.5, "
                           "1, 'admin', '2026-01-01 10:00')")
                .arg(bh));
        // A goods row in the electronic-wallet temporary table; after reissue it shows up in
        // t_dzqb_sp under the new number.
        exec(QStringLiteral("insert into t_dzqb_sp_tmp (bh, spbh, mch, czy) values ('%1', 'G1', '洗发', 'admin')")
                 .arg(bh));
        // Wallet deposit of 30, which becomes dzye 30.00.
        exec(QStringLiteral("insert into t_dzqb (bh, je, czy, rq) values ('%1', 30, 'admin', '2026-01-01')").arg(bh));
        // Points +40 and then -15: jf ends at 25 and ljjf at 40, so ljjf only counts what was
        // earned.
        exec(QStringLiteral("insert into t_jjf (bh, jf, czy, rq) values ('%1', 40, 'admin', '2026-01-01')").arg(bh));
        exec(QStringLiteral("insert into t_jjf (bh, jf, czy, rq) values ('%1', -15, 'admin', '2026-01-01')").arg(bh));
        // A counted package of 6 uses of G1, paid with card cash and ending in 90 days. It appears
        // in t_spxc with sl 6, and its 60.00 comes off the 120.50 top-up.
        exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq, rq) values "
                            "(1, '%1', 'G1', '洗发', 10, 6, 60, '卡现金', '%2', '2026-01-01')")
                 .arg(bh, Day(90)));
        // A timed good, G2, paid in cash and ending in 30 days. Reissue has to move this date to
        // the new card and end the old card's copy.
        exec(QStringLiteral("insert into t_spxs (bh, spbh, mch, je, fkfsh, endrq, rq) values ('%1', 'G2', '健身', 20, "
                            "'现金', '%2', '2026-01-01')")
                 .arg(bh, Day(30)));
    }
    QString reissue(const QString& oldBh, const QString& newBh)
    {
        // Calls the reissue procedure for today at midnight as admin. It returns "1" on success
        // and "0" on refusal; the refusal tests compare against both.
        return value(
            QStringLiteral("exec p_card_bf '%1','%2','%3 00:00','admin','系统管理员'").arg(oldBh, newBh, Day(0)));
    }
    // A fingerprint of the rows a refused call must leave as they were.
    QString snapshot()
    {
        // The card rows are ordered by number, so two snapshots of unchanged data give identical
        // text. The counts of the history, leave, log and withdrawal tables are appended, so a
        // refused call that inserted even one row changes the string.
        return value(
                   "select group_concat(bh || '/' || state || '/' || qjflag || '/' || ye || '/' || dzye || '/' || jf "
                   "|| '/' || ifnull(endrq, '') || '/' || ifnull(xxbh, ''), ';') from (select * from s_card order by "
                   "bh)") +
               value("select count(*) from t_card_bf") + value("select count(*) from t_spxc_mx") +
               value("select group_concat(bh || spbh || endrq) from t_spxs") +
               value("select count(*) from T_Card_qxj") + value("select count(*) from t_card_jl") +
               value("select count(*) from t_card_ysjl");
    }

private slots:
    // Creates the members, card type, goods and a non-administrator operator k1 once for the whole
    // run. init() clears only card data, so these rows stay in place for every test.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        exec("insert into s_hy_ren (bh, mch, zjm) values ('M1', '张三', 'M1ZS'), ('M2', '李四', 'M2LS')");
        exec("insert into s_card_type (mch, zhl) values ('金卡', 0.9)");
        exec("insert into s_goods (bh, mch, dw, dj) values ('G1', '洗发', '次', 10), ('G2', '健身', '月', 20)");
        exec("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '收银员', '001', 0, '')");
        exec("update s_system_param set paramvalue='0' where sn in (7, 20)");
    }

    // Each test starts with no cards and no card logs or leave logs. Count checks such as "two 补卡
    // rows" and "T_Card_qxj has one row" rely on this.
    void init() { QVERIFY(m_server.maintain(testsupport::ClearCardSql() + QStringLiteral("; delete from t_card_jl; delete from t_card_ysjl"))); }

    // After every test, including the refusal tests, the ledger audit must report nothing. It
    // catches balances that no longer match the rows behind them.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    // --- Reissue

    void reissueCarriesEverything()
    {
        // The card is first given an end date and filled, and only then reported lost. Reissue is
        // tested from the lost state, while the filling went through an enabled card.
        card(QStringLiteral("C1"), QStringLiteral("启用"), Day(100));
        fill(QStringLiteral("C1"));
        exec("update s_card set state='挂失' where bh='C1'");
        // R1 names C1 in jsr, so the test can check that the reference moves to N1.
        card(QStringLiteral("R1"));
        exec("update s_card set jsr='C1' where bh='R1'");
        const QString balances =
            QStringLiteral("select printf('%.2f/%.2f/%.2f/%.2f', ye, dzye, jf, ljjf) from s_card where bh=");
        const QString before = value(balances + QStringLiteral("'C1'"));
        // 120.50 - 60.00 = 60.50 balance; 30.00 wallet; 40 - 15 = 25 points; 40 points earned in
        // total.
        QCOMPARE(before, QStringLiteral("60.50/30.00/25.00/40.00"));

        // Every balance of the new card must equal the old card's values taken just before the
        // call.
        QCOMPARE(reissue(QStringLiteral("C1"), QStringLiteral("N1")), QStringLiteral("1"));

        QCOMPARE(value(balances + QStringLiteral("'N1'")), before);
        QCOMPARE(
            value("select xxbh || '/' || mch || '/' || type || '/' || state || '/' || endrq || '/' || maxje || '/' "
                  "|| cardzjm || '/' || hyzjm from s_card where bh='N1'"),
            QStringLiteral("M1/张三/金卡/启用/%1/200/N1ZS/M1ZS").arg(Day(100)));
        // The holder keeps the password.
        QCOMPARE(value("exec p_card_mm 'N1','123'"), QStringLiteral("1"));  // no text reads a digest
        // After reissue the old card holds nothing and is cancelled, so no amount can remain on
        // both numbers.
        QCOMPARE(value(balances + QStringLiteral("'C1'")), QStringLiteral("0.00/0.00/0.00/0.00"));
        QCOMPARE(value("select state from s_card where bh='C1'"), QStringLiteral("注销"));
        // Packages, wallet goods and the referrer follow the card; the old card's history stays.
        QCOMPARE(value("select sl || '/' || endrq from t_spxc where bh='N1' and spbh='G1'"),
                 QStringLiteral("6/%1").arg(Day(90)));
        // The old package row stays with sl 0. The new card's row keeps the count of 6 and the
        // original end date.
        QCOMPARE(value("select sl from t_spxc where bh='C1'"), QStringLiteral("0"));
        QCOMPARE(value("select endrq || '' from t_spxs where bh='N1' and spbh='G2'"), Day(30));
        // The old card's timed good is ended yesterday rather than deleted, which keeps its
        // history.
        QCOMPARE(value("select endrq || '' from t_spxs where bh='C1'"), Day(-1));
        QCOMPARE(value("select count(*) from t_dzqb_sp where bh='N1' and spbh='G1'"), QStringLiteral("1"));
        QCOMPARE(value("select jsr from s_card where bh='R1'"), QStringLiteral("N1"));
        // The top-up history stays under the old number; only the balances move.
        QCOMPARE(value("select count(*) from t_chzh where bh='C1'"), QStringLiteral("1"));
        // The reissue writes two 补卡 entries to the card log.
        QCOMPARE(value("select count(*) from t_card_jl where flag='补卡'"), QStringLiteral("2"));
        // The old number refuses a sale; the new one pays.
        QCOMPARE(value("select count(*) from s_card where bh='C1' and state='启用'"), QStringLiteral("0"));
        // Topping up the cancelled old card is refused at insert time, not only by the procedure.
        QVERIFY(
            !m_conn->execute(QStringLiteral("my@sql@% insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C1', 1, "
                                            "'现金', 1, 1)")));
        // Withdrawing 0.50 directly from N1 leaves 60.00, which shows that the moved balance can
        // be spent.
        exec("insert into t_card_qxj (bh, je, czy) values ('N1', 0.5, 'admin')");
        QCOMPARE(value("select printf('%.2f', ye) from s_card where bh='N1'"), QStringLiteral("60.00"));
    }

    // Each row is a state of C1, its leave flag, the requested new number and whether a sale line
    // is pending. An empty state means C1 is never created.
    void reissueRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("qjflag");
        QTest::addColumn<QString>("newNumber");
        QTest::addColumn<bool>("pendingLine");
        // E1 exists in every row, so "new number exists" asks to reissue onto it.
        QTest::newRow("new number exists") << "启用" << 0 << "E1" << false;
        QTest::newRow("same number") << "启用" << 0 << "C1" << false;
        QTest::newRow("empty new number") << "启用" << 0 << "" << false;
        QTest::newRow("stopped card") << "停用" << 0 << "N1" << false;
        QTest::newRow("cancelled card") << "注销" << 0 << "N1" << false;
        QTest::newRow("card on leave") << "请假" << 1 << "N1" << false;
        QTest::newRow("pending sale line") << "启用" << 0 << "N1" << true;
        QTest::newRow("no such card") << "" << 0 << "N1" << false;
    }
    // Every refusal must return "0" and leave the snapshot unchanged, even when C1 is filled with
    // balances and packages.
    void reissueRefusedWritesNothing()
    {
        QFETCH(QString, state);
        QFETCH(int, qjflag);
        QFETCH(QString, newNumber);
        QFETCH(bool, pendingLine);
        card(QStringLiteral("E1"));
        if (!state.isEmpty()) {
            card(QStringLiteral("C1"));
            fill(QStringLiteral("C1"));
            // State and qjflag are set directly, so "card on leave" gets both 请假 and qjflag 1.
            exec(QStringLiteral("update s_card set state='%1', qjflag=%2 where bh='C1'").arg(state).arg(qjflag));
        }
        // A non-zero answer means the pending sale line for C1 was created. Reissue must then
        // refuse the card while the sale is open.
        if (pendingLine)
            QVERIFY(value("exec p_sale_tmp_add 'admin',0,'C1','','','','001','G1','G1',10,1,1,10,0,'','',''") !=
                    QLatin1String("0"));
        const QString before = snapshot();
        QCOMPARE(reissue(QStringLiteral("C1"), newNumber), QStringLiteral("0"));
        QCOMPARE(snapshot(), before);
        // The pending line is deleted here so it does not remain for the rows that follow.
        if (pendingLine) exec("delete from t_sale_mx_tmp");
    }

    // --- Transfer

    void transfer()
    {
        // The call takes the current member M1, the card C1 and the new member M2, and returns the
        // new holder's name on success.
        card(QStringLiteral("C1"));
        QCOMPARE(value("exec p_card_gh 'M1','C1','M2','2026-01-01 00:00','admin','系统管理员'"),
                 QStringLiteral("李四"));
        // The holder's code and the card code are rebuilt for M2: the card code becomes C1
        // followed by M2's letters.
        QCOMPARE(value("select xxbh || '/' || mch || '/' || hyzjm || '/' || cardzjm from s_card where bh='C1'"),
                 QStringLiteral("M2/李四/M2LS/C1LS"));
        // The transfer writes exactly one 过户 log entry for C1.
        QCOMPARE(value("select count(*) from t_card_jl where bh='C1' and flag='过户'"), QStringLiteral("1"));
    }

    void transferRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("state");
        // The first argument must be the card's current member. Passing M2 while C1 still belongs
        // to M1 is refused.
        QTest::newRow("member changed meanwhile") << "exec p_card_gh 'M2','C1','M2','','admin',''"
                                                  << "启用";
        QTest::newRow("no such member") << "exec p_card_gh 'M1','C1','M9','','admin',''"
                                        << "启用";
        QTest::newRow("empty new member") << "exec p_card_gh 'M1','C1','','','admin',''"
                                          << "启用";
        QTest::newRow("lost card") << "exec p_card_gh 'M1','C1','M2','','admin',''"
                                   << "挂失";
        QTest::newRow("no such operator") << "exec p_card_gh 'M1','C1','M2','','x9',''"
                                          << "启用";
        QTest::newRow("no such card") << "exec p_card_gh 'M1','C9','M2','','admin',''"
                                      << "启用";
    }
    // Each refused transfer returns "0" and leaves the snapshot unchanged. C1 is created in the
    // row's state, so the lost-card row tests a 挂失 card.
    void transferRefused()
    {
        QFETCH(QString, call);
        QFETCH(QString, state);
        card(QStringLiteral("C1"), state);
        const QString before = snapshot();
        QCOMPARE(value(call), QStringLiteral("0"));
        QCOMPARE(snapshot(), before);
    }

    // --- Leave and extension

    void leaveAndExtension_data()
    {
        // `flags` lists the first four procedure arguments: kind (1 leave, 2 extension) and
        // whether to move the card's date, the counted packages' dates and the timed goods' dates.
        QTest::addColumn<QString>("flags");  // kind, card, count, time
        QTest::addColumn<QString>("card");   // state / qjflag / endrq after
        QTest::addColumn<QString>("count");  // t_spxc endrq after
        QTest::addColumn<QString>("time");   // t_spxs endrq after
        QTest::addColumn<QString>("log");    // the leave log's row
        // March 10 of next year is used because it is always in the future. Five days later gives
        // d15, the expected end date for whatever was chosen.
        const QDate tenth(QDate::currentDate().year() + 1, 3, 10);
        const QString d10 = tenth.toString(QStringLiteral("yyyy-MM-dd"));
        const QString d15 = tenth.addDays(5).toString(QStringLiteral("yyyy-MM-dd"));
        // The log row records member, kind, days, the chosen items joined with 、, and company.
        QTest::newRow("leave, everything") << "1,1,1,1"
                                           << "请假/1/" + d15 << d15 << d15 << "M1/请假/5/会员卡、限次商品、限时商品/001";
        QTest::newRow("leave, card only") << "1,1,0,0"
                                          << "请假/1/" + d15 << d10 << d10 << "M1/请假/5/会员卡/001";
        QTest::newRow("leave, packages only") << "1,0,1,1"
                                              << "请假/1/" + d10 << d15 << d15 << "M1/请假/5/限次商品、限时商品/001";
        // An extension moves the chosen dates but leaves the card enabled with qjflag 0.
        QTest::newRow("extension, card") << "2,1,0,0"
                                         << "启用/0/" + d15 << d10 << d10 << "M1/延时/5/会员卡/001";
        QTest::newRow("extension, time goods") << "2,0,0,1"
                                               << "启用/0/" + d10 << d10 << d15 << "M1/延时/5/限时商品/001";
    }
    void leaveAndExtension()
    {
        QFETCH(QString, flags);
        QFETCH(QString, card);
        QFETCH(QString, count);
        QFETCH(QString, time);
        QFETCH(QString, log);
        // The end date is rebuilt the same way as in the _data function, so it matches the
        // expected strings.
        const QString d10 = QDate(QDate::currentDate().year() + 1, 3, 10).toString(QStringLiteral("yyyy-MM-dd"));
        // this-> is needed because the fetched QString `card` hides the member function card().
        this->card(QStringLiteral("C1"), QStringLiteral("启用"), d10);
        exec(QStringLiteral("insert into t_spxc_mx (id, bh, spbh, dj, sl, je, fkfsh, endrq, rq) values "
                            "(1, 'C1', 'G1', 10, 3, 30, '现金', '%1', '')")
                 .arg(d10));
        exec(QStringLiteral("insert into t_spxs (bh, spbh, je, fkfsh, endrq) values ('C1', 'G2', 0, '现金', '%1')")
                 .arg(d10));
        // The call passes the four flags, 5 days, card C1 and member M1.
        QCOMPARE(value(QStringLiteral("exec p_card_ys %1,5,'C1','M1'").arg(flags)), QStringLiteral("1"));
        QCOMPARE(value("select state || '/' || qjflag || '/' || endrq from s_card where bh='C1'"), card);
        QCOMPARE(value("select endrq || '' from t_spxc where bh='C1'"), count);
        QCOMPARE(value("select endrq || '' from t_spxs where bh='C1'"), time);
        QCOMPARE(value("select group_concat(hybh || '/' || flag || '/' || sl || '/' || ysflag || '/' || gsbh) from t_card_ysjl"),
                 log);
        // Only leave kinds (flags starting with 1) continue on to the end of leave; extensions
        // stop here.
        if (!flags.startsWith(QLatin1Char('1'))) return;
        // The end of leave gives the card back its state; a second one is refused.
        QCOMPARE(value("exec p_cl_qj 'C1'"), QStringLiteral("1"));
        QCOMPARE(value("select state || '/' || qjflag || '/' || ifnull(qjstate, '') from s_card where bh='C1'"),
                 QStringLiteral("启用/0/"));
        // A second end of leave on a card that is no longer on leave must answer "0".
        QCOMPARE(value("exec p_cl_qj 'C1'"), QStringLiteral("0"));
        // Ending leave adds a 销假 row with sl 0, which makes two log rows in total.
        QCOMPARE(value("select flag || '/' || sl from t_card_ysjl order by id desc limit 1"), QStringLiteral("销假/0"));
        QCOMPARE(value("select count(*) from t_card_ysjl"), QStringLiteral("2"));
    }

    void leaveRefused_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("endrq");
        QTest::addColumn<QString>("call");
        const QString end = Day(30);
        // Each row gives the card's state, its end date (empty means none) and the call that must
        // be refused.
        QTest::newRow("leave of a lost card") << "挂失" << end << "exec p_card_ys 1,1,1,1,5,'C1','M1'";
        QTest::newRow("leave of a stopped card") << "停用" << end << "exec p_card_ys 1,0,1,0,5,'C1','M1'";
        QTest::newRow("leave of a cancelled card") << "注销" << end << "exec p_card_ys 1,1,1,1,5,'C1','M1'";
        QTest::newRow("extension of a card on leave") << "请假" << end << "exec p_card_ys 2,1,0,0,5,'C1','M1'";
        // An extension needs an existing end date to add days to. A null endrq is refused.
        QTest::newRow("card without end date") << "启用"
                                               << ""
                                               << "exec p_card_ys 2,1,0,0,5,'C1','M1'";
        // Leave with all three item flags 0 chooses nothing, so it is refused.
        QTest::newRow("nothing chosen") << "启用" << end << "exec p_card_ys 1,0,0,0,5,'C1','M1'";
        QTest::newRow("no days") << "启用" << end << "exec p_card_ys 1,1,0,0,0,'C1','M1'";
        QTest::newRow("days not a number") << "启用" << end << "exec p_card_ys 1,1,0,0,'x','C1','M1'";
        // The member passed must still own the card; M2 does not.
        QTest::newRow("member changed") << "启用" << end << "exec p_card_ys 1,1,0,0,5,'C1','M2'";
        QTest::newRow("end of leave, not on leave") << "启用" << end << "exec p_cl_qj 'C1'";
    }
    void leaveRefused()
    {
        QFETCH(QString, state);
        QFETCH(QString, endrq);
        QFETCH(QString, call);
        card(QStringLiteral("C1"), state, endrq);
        // card() cannot set qjflag, so a card on leave gets it here to match the 请假 state.
        if (state == QLatin1String("请假")) exec("update s_card set qjflag=1 where bh='C1'");
        const QString before = snapshot();
        QCOMPARE(value(call), QStringLiteral("0"));
        QCOMPARE(snapshot(), before);
    }

    // --- Batch issue

    void batchIssue()
    {
        // y1 is the salesperson passed to the procedure. `insert or ignore` keeps the second run
        // from failing on a duplicate.
        exec("insert or ignore into s_czy (bh, mch) values ('y1', '业务员')");
        // The blank in prefix 'A ' does not reach the numbers. The range 0098–0102 keeps its width
        // of four digits and gives 5 cards, so the procedure answers 5.
        QCOMPARE(value("exec p_card_pl 'A ','','0098','0102','',0,50,'金卡','y1',1,'现金',45.5,'001','admin'"),
                 QStringLiteral("5"));
        QCOMPARE(value("select group_concat(bh, ',') from (select bh from s_card order by bh)"),
                 QStringLiteral("A0098,A0099,A0100,A0101,A0102"));
        // All five cards carry the same type, balance 50, received amount 45.5, payment, operator
        // and salesperson, and are flagged as a batch.
        QCOMPARE(
            value("select count(*) from s_card where plflag=1 and state='启用' and ye=50 and qcye=50 and sjje=45.5 "
                  "and fkfsh='现金' and czy='admin' and xsy='y1' and type='金卡' and gsbh='001'"),
            QStringLiteral("5"));
        // The password argument '730264' is stored as a digest, and p_card_mm accepts that text
        // for a card from the batch.
        QCOMPARE(value("exec p_card_mm 'A0100','730264'"), QStringLiteral("1"));  // no text reads a digest
        // Not enabled: stopped, nothing received.
        QCOMPARE(value("exec p_card_pl 'B','X','1','3','2',1,0,'金卡','',0,'现金',9,'001','admin'"),
                 QStringLiteral("2"));
        QCOMPARE(value("select group_concat(bh || state || printf('%.2f', sjje), ',') from (select * from s_card "
                       "where bh like 'B%' order by bh)"),
                 QStringLiteral("B1X停用0.00,B3X停用0.00"));
    }

    void batchIssueRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("call");
        // A0100 already exists, so the whole range 0098–0102 is refused and none of the other four
        // numbers are created.
        QTest::newRow("a number exists")
            << "exec p_card_pl 'A','','0098','0102','',0,0,'金卡','',1,'现金',0,'001','admin'";
        // Start '99' and end '100' differ in length, which is refused.
        QTest::newRow("different lengths")
            << "exec p_card_pl '','','99','100','',0,0,'金卡','',1,'现金',0,'001','admin'";
        QTest::newRow("empty start") << "exec p_card_pl '','','','100','',0,0,'金卡','',1,'现金',0,'001','admin'";
        QTest::newRow("no such type") << "exec p_card_pl '','','1','5','',0,0,'铜卡','',1,'现金',0,'001','admin'";
        QTest::newRow("fraction of a cent")
            << "exec p_card_pl '','','1','5','',0,0.005,'金卡','',1,'现金',0,'001','admin'";
        QTest::newRow("negative amount") << "exec p_card_pl '','','1','5','',0,-1,'金卡','',1,'现金',0,'001','admin'";
        QTest::newRow("no payment method") << "exec p_card_pl '','','1','5','',0,0,'金卡','',1,'',0,'001','admin'";
        // The range 000000–999999 asks for a million cards and is refused outright.
        QTest::newRow("too many cards")
            << "exec p_card_pl '','','000000','999999','',0,0,'金卡','',1,'现金',0,'001','admin'";
        QTest::newRow("number too long")
            << "exec p_card_pl '123456789012345678901234567890','','1','2','',0,0,'金卡','',1,"
               "'现金',0,'001','admin'";
    }
    // Each refusal returns "0". The snapshot, including the existing A0100, must stay the same.
    void batchIssueRefusedWritesNothing()
    {
        QFETCH(QString, call);
        card(QStringLiteral("A0100"));
        const QString before = snapshot();
        QCOMPARE(value(call), QStringLiteral("0"));
        QCOMPARE(snapshot(), before);
    }

    // --- Cash withdrawal

    void withdrawal_data()
    {
        // `balance` is both the expected balance afterwards and the refusal marker. A row counts
        // as refused exactly when it expects "100.00", so no accepted row may leave the balance at
        // 100.00.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("czy");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("balance");  // afterwards; "100.00" when refused
        QTest::newRow("part of the balance") << "30.25"
                                             << "admin"
                                             << "启用"
                                             << "69.75";
        QTest::newRow("the whole balance") << "100"
                                           << "admin"
                                           << "启用"
                                           << "0.00";
        // 100.01 is one cent more than the 100.00 balance and is refused.
        QTest::newRow("one cent more") << "100.01"
                                       << "admin"
                                       << "启用"
                                       << "100.00";
        QTest::newRow("nothing") << "0"
                                 << "admin"
                                 << "启用"
                                 << "100.00";
        QTest::newRow("negative") << "-5"
                                  << "admin"
                                  << "启用"
                                  << "100.00";
        QTest::newRow("fraction of a cent") << "0.001"
                                            << "admin"
                                            << "启用"
                                            << "100.00";
        // k1 has flag 0, and a withdrawal by this operator is refused.
        QTest::newRow("not the administrator") << "10"
                                               << "k1"
                                               << "启用"
                                               << "100.00";
        QTest::newRow("lost card") << "10"
                                   << "admin"
                                   << "挂失"
                                   << "100.00";
    }
    void withdrawal()
    {
        QFETCH(QString, amount);
        QFETCH(QString, czy);
        QFETCH(QString, state);
        QFETCH(QString, balance);
        card(QStringLiteral("C1"));
        // A cash top-up of 100 at ratio 1 gives the card a balance of exactly 100.00.
        exec("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C1', 100, '现金', 100, 1)");
        exec(QStringLiteral("update s_card set state='%1' where bh='C1'").arg(state));
        // The call takes card, amount, operator and company. A refusal answers "0".
        const QString answer = value(QStringLiteral("exec p_card_qxj 'C1',%1,'%2','001'").arg(amount, czy));
        const bool refused = balance == QLatin1String("100.00");
        QCOMPARE(answer == QLatin1String("0"), refused);
        QCOMPARE(value("select printf('%.2f', ye) from s_card where bh='C1'"), balance);
        QCOMPARE(value("select count(*) from T_Card_qxj"), refused ? QStringLiteral("0") : QStringLiteral("1"));
        // An accepted withdrawal copies the member and operator details into its row.
        if (!refused)
            QCOMPARE(
                value("select hybh || '/' || mch || '/' || hyzjm || '/' || czy || '/' || czymch || '/' || gsbh from "
                      "T_Card_qxj"),
                QStringLiteral("M1/张三/M1ZS/admin/系统管理员/001"));
        // Written directly, the row is checked the same way.
        QVERIFY(!m_conn->execute(QStringLiteral("my@sql@% insert into T_Card_qxj (bh, je) values ('C1', 100.01)")));
    }

    // Two threads, each with its own connection, take 3.00 at a time. Only floor(100 / 3) = 33
    // withdrawals fit, leaving 1.00, however the calls interleave.
    void twoCountersNeverTakeMoreThanTheCardHolds()
    {
        card(QStringLiteral("C1"));
        exec("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C1', 100, '现金', 100, 1)");
        constexpr int kCounters = 2;
        constexpr int kTries = 40;  // 2 × 40 × 3.00 = 240.00 asked of 100.00
        std::atomic<int> paid{0};
        std::atomic<int> errors{0};
        QSemaphore ready, go;
        QList<QThread*> threads;
        for (int i = 0; i < kCounters; ++i) {
            // Connect first, signal ready, then wait for go, so both threads start calling at
            // nearly the same time. A thread without a connection still releases `ready` so the
            // main thread does not wait forever.
            threads << QThread::create([&] {
                auto conn = m_server.connect();
                ready.release();
                go.acquire();
                if (!conn) return;
                for (int t = 0; t < kTries; ++t) {
                    const QString a =
                        testsupport::QueryValue(*conn, QStringLiteral("exec p_card_qxj 'C1',3,'admin','001'"));
                    // QueryValue's text for a failed request starts with "ERROR". Any such text is
                    // counted separately from a plain refusal "0", and the test expects none.
                    if (a.startsWith(QLatin1String("ERROR")))
                        ++errors;
                    else if (a != QLatin1String("0"))
                        ++paid;
                }
            });
            threads.last()->start();
        }
        // The main thread waits until both threads have connected, then releases both at once.
        ready.acquire(kCounters);
        go.release(kCounters);
        for (QThread* t : threads) {
            // Each thread gets up to 300 seconds, and is deleted only after it has finished.
            QVERIFY(t->wait(300000));
            delete t;
        }
        QCOMPARE(errors.load(), 0);
        QCOMPARE(paid.load(), 33);
        // 33 × 3.00 = 99.00 paid, so 100.00 - 99.00 = 1.00 is left. The sum of the withdrawal rows
        // must agree.
        QCOMPARE(value("select printf('%.2f', ye) from s_card where bh='C1'"), QStringLiteral("1.00"));
        QCOMPARE(value("select printf('%.2f', sum(je)) from T_Card_qxj"), QStringLiteral("99.00"));
    }

private:
    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
};

QTEST_GUILESS_MAIN(TestCardProcedures)
#include "test_cardprocedures.moc"
