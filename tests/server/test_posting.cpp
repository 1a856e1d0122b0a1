// Posting a sale with p_save_jzh over the command channel: what a posting writes and applies,
// that a refused posting writes nothing, points and rewards, and two counters racing for the last
// of a card's stored value.
#include <QtTest>

#include <QCborArray>
#include <QSemaphore>
#include <QThread>

#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// The arguments of one call, by name; the defaults are a cash sale of 50 by p1 for card C1.
using Call = QMap<QString, QString>;

QString CallText(const Call& overrides)
{
    Call c{{"czy", "p1"},     {"gsbh", "001"}, {"xj", "50"},   {"chzh", "0"},  {"yinlian", "0"}, {"yhq", "0"},
           {"jck", "0"},      {"xsk", "0"},    {"qd", "0"},    {"ysje", "50"}, {"ssje", "0"},    {"dzje", "0"},
           {"jckje", "0.00"}, {"qdr", ""},     {"card", "C1"}, {"hybh", "H1"}, {"hyzjm", ""},    {"cardzjm", ""},
           {"cardjsr", ""},   {"bs", "0"},     {"jsr", ""},    {"zhl", "0"}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) c[it.key()] = it.value();
    const auto q = [&](const char* k) { return QLatin1Char('\'') + c.value(QLatin1String(k)) + QLatin1Char('\''); };
    const auto n = [&](const char* k) { return c.value(QLatin1String(k)); };
    return QStringLiteral("my@sql@% exec p_save_jzh ") +
           QStringList{q("czy"),   q("gsbh"),    n("xj"),      n("chzh"), n("yinlian"), n("yhq"), n("jck"),  n("xsk"),
                       n("qd"),    n("ysje"),    n("ssje"),    n("dzje"), n("jckje"),   q("qdr"), q("card"), q("hybh"),
                       q("hyzjm"), q("cardzjm"), q("cardjsr"), n("bs"),   q("jsr"),     n("zhl")}
               .join(QLatin1Char(','));
}

// "key=value key=value" as call overrides.
Call Overrides(const QString& text)
{
    Call c;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        c.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return c;
}

QString Today(int days = 0)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

class TestPosting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        sql("insert into s_card_type (mch, zhl, jf, jfje) values ('普通', 1, 0, 10), ('银卡', 0.9, 100, 10), "
            "('金卡', 0.8, 300, 10)");
        sql("insert into s_hy_ren (bh, mch) values ('H1', '张三'), ('H2', '李四')");
        sql("insert into s_czy (bh, mch, gsbh, flag, qdje) values ('p1', '收银一', '001', 0, 0), "
            "('p2', '收银二', '001', 0, 0), ('q1', '店长', '001', 0, 20)");
        sql("insert into s_goods (bh, mch, dw, dj) values ('G1', '洗发', '次', 50), ('G2', '按摩', '次', 15), "
            "('G3', '护理', '次', 10), ('G4', '健身', '次', 20)");
    }

    void init()
    {
        // Every row and balance goes together, so the ledger holds after the reset too.
        QVERIFY(m_server.maintain(testsupport::ClearCardSql() + QStringLiteral(";delete from t_card_jl")));
        sql("insert into s_card (bh, xxbh, mch, type, state, ye, dzye, jf, ljjf, jsr, hyzjm, cardzjm) values "
            "('C1', 'H1', '张三', '普通', '启用', 100, 20, 0, 0, 'R1', 'H1ZS', 'C1ZS'), "
            "('C2', 'H2', '李四', '普通', '启用', 100, 0, 0, 0, '', '', ''), "
            "('R1', 'H2', '李四', '普通', '启用', 0, 0, 0, 0, '', '', '')");
        sql("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, 'C1', 'G2', '按摩', 0, 10, 0, "
            "'现金'), (1, 'C2', 'G2', '按摩', 0, 10, 0, '现金')");
        sql(QStringLiteral(
                "insert into t_spxs (bh, spbh, mch, je, fkfsh, endrq) values ('C1', 'G4', '健身', 300, '现金', "
                "'%1')")
                .arg(Today(30)));
        sql("insert into t_dzqb_sp (dzqbid, bh, spbh, mch) values (1, 'C1', 'G3', '护理')");
        sql("update s_system_param set paramvalue='0' where sn in (4, 5, 8, 9, 23, 24, 27, 28, 32)");
        sql("update s_system_param set paramvalue='1' where sn=22");
        line("p1", 1, "G1", 0, "1", "50", "C1");
    }

    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    void postsTheSaleAndAppliesIt()
    {
        sql("update s_system_param set paramvalue='1' where sn in (8, 23)");
        sql("update s_system_param set paramvalue='2' where sn=22");
        line("p1", 2, "G3", 3, "1", "10", "C1");
        line("p1", 3, "G2", 1, "2", "30", "C1");
        line("p1", 4, "G4", 2, "1", "20", "C1");
        line("p2", 1, "G2", 1, "1", "15", "C1");  // another counter's pending use of the same package
        QVERIFY(m_server.maintain("update t_spxc set tmpsl=3 where bh='C1'"));
        const QString dh = post(Overrides("ysje=60 chzh=30 dzje=10 xj=25 zhl=5 jck=2 xsk=20 jckje=30.00"));
        QCOMPARE(dh, QStringLiteral("001") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral("0001"));
        QCOMPARE(
            rows("select cardbh, hybh, hyzjm, xj, zhl, chzh, dzqb, ysje, ssje, jck, xsk, jckje, jf, bs, jbflag "
                 "from t_sale_hz"),
            QStringList{QStringLiteral("C1|H1|H1ZS|25.00|5.00|30.00|10.00|60.00|65.00|2.00|20.00|30.00|5.00|0|0")});
        QCOMPARE(rows(QStringLiteral("select count(*) from t_sale_hz where xxrq>=dbo.getgshrq(getdate())")),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(rows("select id, bh, flag, sl, je, cardbh from t_sale_mx order by id"),
                 (QStringList{QStringLiteral("1|G1|0|1.00|50.00|C1"), QStringLiteral("2|G3|3|1.00|10.00|C1"),
                              QStringLiteral("3|G2|1|2.00|30.00|C1"), QStringLiteral("4|G4|2|1.00|20.00|C1")}));
        // Stored value and wallet lowered, the package by its uses, its reservation to what stays
        // pending (p2's line); 20 of cash and 30 of stored value earn 5 whole points.
        QCOMPARE(rows("select ye, dzye, jf, ljjf from s_card where bh='C1'"),
                 QStringList{QStringLiteral("70.00|10.00|5.00|5.00")});
        QCOMPARE(rows("select sl, tmpsl from t_spxc where bh='C1'"), QStringList{QStringLiteral("8|1")});
        QCOMPARE(rows("select sl from t_spxs where bh='C1'"), QStringList{QStringLiteral("1")});
        QCOMPARE(rows("select czy, count(*) from t_sale_mx_tmp where jzh=0 group by czy"),
                 QStringList{QStringLiteral("p2|1")});
        // The next document of the day and branch follows on.
        line("p1", 5, "G1", 0, "1", "50", "C2");
        QVERIFY(post(Overrides("card=C2")).endsWith(QStringLiteral("0002")));
    }

    void refusedPostingWritesNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("call");
        const QString countLine = QStringLiteral(
            "insert into t_sale_mx_tmp (czy, bh, dj, sl, zhl, je, flag, cardbh, bs, id, "
            "jzh) values ('p1', 'G2', 15, %1, 1, 15, 1, '%2', 0, 2, 0)");
        const QString kindLine = QStringLiteral(
            "insert into t_sale_mx_tmp (czy, bh, dj, sl, zhl, je, flag, cardbh, bs, id, "
            "jzh) values ('p1', '%1', 10, 1, 1, 10, %2, 'C1', 0, 2, 0)");
        QTest::newRow("nothing wrong: the same call posts") << ""
                                                            << "";
        QTest::newRow("no pending lines") << "delete from t_sale_mx_tmp"
                                          << "";
        QTest::newRow("window kind not 0 or 1") << ""
                                                << "bs=2";
        QTest::newRow("a number that is none") << ""
                                               << "xj='5x'";
        QTest::newRow("negative cash") << ""
                                       << "xj=-10 yinlian=60";
        QTest::newRow("change not from cash") << ""
                                              << "xj=0 yinlian=60 zhl=10";
        QTest::newRow("paid beyond the receivable") << ""
                                                    << "xj=60";
        QTest::newRow("unknown card") << ""
                                      << "card=X9";
        QTest::newRow("card stopped") << "update s_card set state='停用' where bh='C1'"
                                      << "";
        QTest::newRow("card on leave") << "update s_card set qjflag=1 where bh='C1'"
                                       << "";
        QTest::newRow("card past its end date")
            << "update s_card set endrq=date('now','localtime','-1 day') where bh='C1'"
            << "";
        QTest::newRow("stored value beyond the balance") << ""
                                                         << "xj=0 chzh=150 ysje=150";
        QTest::newRow("wallet beyond the balance") << ""
                                                   << "xj=20 dzje=30";
        QTest::newRow("uses beyond the package")
            << countLine.arg(QStringLiteral("11"), QStringLiteral("C1")) << "jck=11";
        QTest::newRow("uses not whole") << countLine.arg(QStringLiteral("1.5"), QStringLiteral("C1")) << "";
        QTest::newRow("package past its end date")
            << countLine.arg(QStringLiteral("1"), QStringLiteral("C1")) +
                   QStringLiteral(";update t_spxc set endrq=date('now','localtime','-2 day')")
            << "";
        QTest::newRow("package line of another card") << countLine.arg(QStringLiteral("1"), QStringLiteral("C2")) << "";
        QTest::newRow("limited-time line without entitlement")
            << kindLine.arg(QStringLiteral("G1"), QStringLiteral("2")) << "";
        QTest::newRow("limited-time entitlement run out")
            << kindLine.arg(QStringLiteral("G4"), QStringLiteral("2")) +
                   QStringLiteral(";update t_spxs set endrq=date('now','localtime','-1 day')")
            << "";
        QTest::newRow("wallet line for goods the wallet may not pay")
            << kindLine.arg(QStringLiteral("G1"), QStringLiteral("3")) << "xj=40 dzje=10";
        QTest::newRow("daily limit")
            << QStringLiteral(
                   "update s_card set maxje=500 where bh='C1';insert into t_sale_hz (dh, cardbh, xxrq, ysje) "
                   "values ('X1', 'C1', getdate(), 460)")
            << "";
        QTest::newRow("walk-in paying with stored value") << ""
                                                          << "card= xj=0 chzh=50";
        QTest::newRow("walk-in with a package line")
            << QStringLiteral("update t_sale_mx_tmp set cardbh='';") + countLine.arg(QStringLiteral("1"), QString())
            << "card=";
        QTest::newRow("signed beyond the signer's limit") << ""
                                                          << "xj=0 qd=50 qdr=q1";
        QTest::newRow("unknown signer") << ""
                                        << "xj=0 qd=50 qdr=zz";
        QTest::newRow("unknown introducer") << ""
                                            << "jsr=ZZ";
    }
    void refusedPostingWritesNothing()
    {
        QFETCH(QString, setup);
        QFETCH(QString, call);
        // A package's end date moves by no client text: the test sets it on the file.
        for (const QString& statement : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (statement.contains(QLatin1String("endrq")) && statement.contains(QLatin1String("t_sp")))
                QVERIFY(m_server.maintain(statement));
            else
                sql(statement);
        }
        const QStringList before = state();
        const QString result = post(Overrides(call));
        if (QString::fromUtf8(QTest::currentDataTag()).startsWith(QStringLiteral("nothing wrong"))) {
            QVERIFY2(result.startsWith(QStringLiteral("001")), qPrintable(result));
            QVERIFY(state() != before);
            return;
        }
        QCOMPARE(result, QStringLiteral("0"));
        QCOMPARE(state(), before);
    }

    void pointsRewardsAndUpgrade()
    {
        // Cash earns points: 33 / 10 = 3.3; the card reaches 100 accumulated and becomes "银卡".
        // A sale of 30 or more rewards the card's introducer with 7 points.
        sql("update s_system_param set paramvalue='1' where sn in (4, 23)");
        sql("update s_system_param set paramvalue='30' where sn=5");
        sql("update s_system_param set paramvalue='7' where sn=32");
        sql("update s_system_param set paramvalue='3' where sn=27");
        sql("insert into t_jjf (bh, jf) values ('C1', 97), ('C1', -97)");
        sql("delete from t_sale_mx_tmp");
        line("p1", 1, "G1", 0, "1", "33", "C1");
        QVERIFY(post(Overrides("xj=33 ysje=33")) != QStringLiteral("0"));
        QCOMPARE(rows("select jf, ljjf, type from s_card where bh='C1'"),
                 QStringList{QStringLiteral("3.30|100.30|银卡")});
        QCOMPARE(rows("select jf, jljsr, jljf from t_sale_hz"), QStringList{QStringLiteral("3.30|R1|7.00")});
        QCOMPARE(rows("select czjl, flag from t_card_jl"), QStringList{QStringLiteral("会员自动升级：普通→银卡|升级")});
        // A walk-in sale with an introducer chosen at the counter rewards that card (parameter 27).
        line("p1", 2, "G1", 0, "1", "50", "");
        QVERIFY(post(Overrides("card= hybh= jsr=R1")) != QStringLiteral("0"));
        QCOMPARE(rows("select jf, ljjf from s_card where bh='R1'"), QStringList{QStringLiteral("10.00|10.00")});
        // Below the amount of parameter 5 nobody is rewarded.
        line("p1", 3, "G1", 0, "1", "20", "C1");
        QVERIFY(post(Overrides("xj=20 ysje=20")) != QStringLiteral("0"));
        QCOMPARE(rows("select jf from s_card where bh='R1'"), QStringList{QStringLiteral("10.00")});
    }

    void racingCountersNeverOverdraw()
    {
        // Two counters each post 40 of stored value against a card holding 50, at the same moment.
        sql("delete from t_sale_mx_tmp");
        sql("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, 'C2', 'G3', '护理', 10, 5, 50, "
            "'卡现金')");
        line("p1", 1, "G1", 0, "1", "40", "C2");
        line("p2", 1, "G1", 0, "1", "40", "C2");
        QSemaphore ready, go;
        QStringList results(2);
        QList<QThread*> threads;
        for (int i = 0; i < 2; ++i) {
            threads << QThread::create([&, i] {
                // Each counter logged in as its own operator: a posting is booked for the session's.
                const QString czy = i == 0 ? QStringLiteral("p1") : QStringLiteral("p2");
                auto conn = m_server.connect(czy);
                ready.release();
                go.acquire();
                QCborMap r;
                results[i] = conn && conn->open(CallText(Overrides("card=C2 xj=0 chzh=40 ysje=40 czy=" + czy)), &r)
                                 ? r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString()
                                 : QStringLiteral("ERROR");
            });
            threads.last()->start();
        }
        ready.acquire(2);
        go.release(2);
        for (QThread* t : threads) {
            QVERIFY(t->wait(120000));
            delete t;
        }
        QCOMPARE(results.count(QStringLiteral("0")), 1);
        QVERIFY(!results.contains(QStringLiteral("ERROR")));
        QCOMPARE(rows("select ye from s_card where bh='C2'"), QStringList{QStringLiteral("10.00")});
        const QString loser = results.at(0) == QStringLiteral("0") ? QStringLiteral("p1") : QStringLiteral("p2");
        QCOMPARE(rows("select czy from t_sale_mx_tmp where jzh=0"), QStringList{loser});
        QCOMPARE(rows("select count(*) from t_sale_hz where cardbh='C2'"), QStringList{QStringLiteral("1")});
    }

private:
    void sql(const QString& text) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(text)); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }
    void line(const char* czy, int id, const char* goods, int flag, const char* sl, const char* je, const char* card)
    {
        sql(QStringLiteral("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, gsbh, cardbh, bs, id, jzh) "
                           "values ('%1', '%2', '%2', %5, %3, 1, %5, %4, '001', '%6', 0, %7, 0)")
                .arg(QLatin1String(czy), QLatin1String(goods), QLatin1String(sl), QString::number(flag),
                     QLatin1String(je), QLatin1String(card), QString::number(id)));
    }
    // The connection of operator `czy` (a posting is booked for the operator logged in).
    RemoteConnection& as(const QString& czy)
    {
        auto& c = m_operators[czy];
        if (!c) c = m_server.connect(czy);
        return *c;
    }
    QString post(const Call& overrides)
    {
        QCborMap r;
        RemoteConnection& c = as(overrides.value(QStringLiteral("czy"), QStringLiteral("p1")));
        if (!c.open(CallText(overrides), &r)) return QStringLiteral("ERROR ") + c.lastError();
        return r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString();
    }
    QStringList rows(const QString& text)
    {
        QCborMap r;
        if (!m_conn->open(QStringLiteral("my@sql@% ") + text, &r)) return {m_conn->lastError()};
        QStringList out;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
            QStringList cells;
            for (const QCborValue& cell : row.toArray())
                cells << (cell.isDouble() ? QString::number(cell.toDouble()) : cell.toVariant().toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList rows(const char* text) { return rows(QString::fromUtf8(text)); }
    // Everything a posting could change.
    QStringList state()
    {
        QStringList s;
        for (const char* q : {"select count(*) from t_sale_hz", "select count(*) from t_sale_mx",
                              "select czy, id, jzh from t_sale_mx_tmp order by czy, id",
                              "select bh, ye, dzye, jf, ljjf, type from s_card order by bh",
                              "select bh, spbh, sl, tmpsl from t_spxc order by bh, spbh", "select sl from t_spxs"})
            s << rows(q);
        return s;
    }

    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
    std::map<QString, std::unique_ptr<RemoteConnection>> m_operators;
};

QTEST_MAIN(TestPosting)
#include "test_posting.moc"
