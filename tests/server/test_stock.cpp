// Stock documents over the command channel: what each kind does to the stock balance and its cost,
// editing and deleting posted documents, stocktaking at posting time, sales lowering stock at their
// cost, the margin report, and what a command text may not do to the stock ledger.
#include <QtTest>

#include <QCborArray>

#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

struct KindInfo {
    int code;
    const char* save;
    const char* table;
};

// Document kinds by their short names in the test steps.
KindInfo Kind(const QString& name)
{
    if (name == QLatin1String("cg")) return {1, "p_jxc_save_cgd", "t_jxc_cgd"};
    if (name == QLatin1String("ct")) return {2, "p_jxc_save_cgthd", "t_jxc_thd"};
    if (name == QLatin1String("db")) return {3, "p_jxc_save_dbd", "t_jxc_dbd"};
    if (name == QLatin1String("pd")) return {4, "p_jxc_save_pdd", "t_jxc_pdd"};
    return {5, "p_jxc_save_xsthd", "t_jxc_xsthd"};
}

}  // namespace

class TestStock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        sql("insert into s_gs (bh, mch) select '002', '分店' where not exists (select 1 from s_gs where bh='002')");
        sql("insert into s_jxc_gys (bh, mch) values ('S1', '供应甲')");
        sql("insert into s_goods_type (bh, mch) values ('L1', '日用')");
        sql("insert into s_goods (bh, mch, lbbh, dw, dj, jj, flag) values ('G1', '毛巾', 'L1', '条', 10, 5, 1), "
            "('G2', '香皂', 'L1', '块', 4, 2, 1), ('SV', '按摩', NULL, '次', 50, 0, 0)");
        sql("insert into s_czy (bh, mch, gsbh, flag) values ('k1', '库管', '001', 0), ('k2', '店员', '001', 0)");
        sql("insert into s_czy_qx (bh, mch) values ('k1', '采购收货'), ('k1', '采购退货'), ('k2', '销售退货')");
        QVERIFY(m_server.maintain(QStringLiteral("update s_czy set mm='' where bh in ('k1','k2')")));
        m_k1 = m_server.connect(QStringLiteral("k1"));
        QVERIFY(m_k1);
    }

    void init()
    {
        QVERIFY(m_server.maintain(testsupport::ClearStockSql() + QLatin1Char(';') + testsupport::ClearCardSql()));
        sql("insert into s_card (bh, mch, state, jf, ljjf) values ('C1', '张三', '启用', 50, 50)");
        m_docs.clear();
        m_kinds.clear();
        sql("delete from t_jxc_tmp");
    }

    // Whatever a test did, every balance, the stock among them, still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_conn); }

    // Steps, separated by ";": a kind ("cg" purchase, "ct" purchase return, "xt" sales return,
    // "db" transfer, "pd" stocktaking) with its lines "goods:quantity@price" (stocktaking: the
    // counted quantity), "db" first naming the receiving branch, "xt" lines ending with
    // "/card/points"; "cg#2 ..." edits the document of step 2; "del#2" deletes it; "sale G1:3" a
    // cash sale at branch 001. A leading "!" expects the step refused. Then the balances
    // "branch/goods=quantity@cost" and the card's points.
    void documentEffects_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("balances");
        QTest::addColumn<QString>("points");
        QTest::newRow("purchase, moving average cost") << "cg G1:10@5; cg G1:10@7,G2:3@2" << "001/G1=20@6 001/G2=3@2" << "50.00";
        QTest::newRow("purchase return") << "cg G1:10@5; ct G1:4@5" << "001/G1=6@5" << "50.00";
        QTest::newRow("purchase return beyond the stock is refused") << "cg G1:10@5; !ct G1:11@5" << "001/G1=10@5" << "50.00";
        QTest::newRow("sales return adds back, takes the points") << "cg G1:1@5; xt G1:2@8/C1/5" << "001/G1=3@5" << "45.00";
        QTest::newRow("sales return of more points than the card holds") << "!xt G1:2@8/C1/60" << "" << "50.00";
        QTest::newRow("transfer at the sender's cost") << "cg G1:10@5; cg G1:10@7; db 002 G1:4" << "001/G1=16@6 002/G1=4@6"
                                                        << "50.00";
        QTest::newRow("transfer to the own branch is refused") << "cg G1:10@5; !db 001 G1:4" << "001/G1=10@5" << "50.00";
        QTest::newRow("stocktake sets the counted quantity") << "cg G1:10@5; pd G1:7,G2:2" << "001/G1=7@5 001/G2=2@0"
                                                             << "50.00";
        QTest::newRow("editing a purchase reverses it first")
            << "cg G1:10@5; cg G1:10@7; cg#2 G1:5@7" << "001/G1=15@5.67" << "50.00";
        QTest::newRow("editing a sales return gives the points back first")
            << "xt G1:2@8/C1/5; xt#1 G1:1@8/C1/2" << "001/G1=1@0" << "48.00";
        QTest::newRow("editing a transfer") << "cg G1:10@5; db 002 G1:4; db#2 002 G1:1" << "001/G1=9@5 002/G1=1@5" << "50.00";
        QTest::newRow("deleting a purchase") << "cg G1:10@5; cg G1:4@5; del#2" << "001/G1=10@5" << "50.00";
        QTest::newRow("deleting a stocktake") << "cg G1:10@5; pd G1:7; del#2" << "001/G1=10@5" << "50.00";
        QTest::newRow("deleting a purchase already sold is refused")
            << "cg G1:10@5; sale G1:8; !del#1" << "001/G1=2@5" << "50.00";
        QTest::newRow("a line of no goods is refused") << "!cg XX:1@5" << "" << "50.00";
        QTest::newRow("a fraction of a cent is refused") << "!cg G1:1@5.001" << "" << "50.00";
    }

    void documentEffects()
    {
        QFETCH(QString, steps);
        QFETCH(QString, balances);
        QFETCH(QString, points);
        bool anyRefused = false;
        for (QString step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            step = step.trimmed();
            const bool refused = step.startsWith(QLatin1Char('!'));
            if (refused) step.remove(0, 1);
            const QString result = run(step);
            if (refused)
                QVERIFY2(result == QLatin1String("0"), qPrintable(step + QStringLiteral(": ") + result));
            else
                QVERIFY2(result != QLatin1String("0") && !result.startsWith(QLatin1String("ERROR")),
                         qPrintable(step + QStringLiteral(": ") + result));
            m_docs << result;
            m_kinds << step.left(2);
            anyRefused = anyRefused || refused;
        }
        QCOMPARE(rows("select gsbh || '/' || bh || '=' || sl || '@' || dj from t_jxc_spye where sl <> 0 or dj <> 0 "
                      "order by gsbh, bh")
                     .join(QLatin1Char(' ')),
                 balances);
        QCOMPARE(value("select jf from s_card where bh='C1'"), points);
        // A save books the operator's work lines of the kind and leaves none behind (a refused
        // one leaves them as they were).
        if (!anyRefused) QCOMPARE(value("select count(*) from t_jxc_tmp where czy='admin'"), QStringLiteral("0"));
    }

    // The book quantity is the balance when the sheet is posted: a sale between opening the sheet
    // (book 10) and saving it counts.
    void stocktakeDifferenceAtPosting()
    {
        QVERIFY(run("cg G1:10@5").startsWith(QStringLiteral("CG")));
        sql("insert into t_jxc_tmp (czy, flag, id, bh, dj, pdsl, kcsl, sl, je) values ('admin', 4, 1, 'G1', 5, 6, 10, -4, -20)");
        QVERIFY(run("sale G1:3").size() > 1);
        const QString dh = QueryValue(QStringLiteral("exec p_jxc_save_pdd 1,'001','','%1','','admin'").arg(Today()));
        QVERIFY(dh.startsWith(QStringLiteral("PD001")));
        QCOMPARE(rows("select pdsl || '|' || kcsl || '|' || sl || '|' || je from t_jxc_pdd"), QStringList{"6|7|-1|-5"});
        QCOMPARE(value("select sl from t_jxc_spye where bh='G1' and gsbh='001'"), QStringLiteral("6.00"));
    }

    // A sale of stock goods lowers the branch's stock in the posting and keeps the cost on the
    // line; services and package uses move nothing; the margin report reads those costs.
    void saleLowersStockAtItsCost()
    {
        QVERIFY(run("cg G1:10@5").startsWith(QStringLiteral("CG")));
        QVERIFY(run("cg G1:10@7").startsWith(QStringLiteral("CG")));
        sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, cardbh, bs, id) values "
            "('admin', 'G1', '毛巾', 10, 3, 1, 30, 0, '', 0, 1), ('admin', 'SV', '按摩', 50, 1, 1, 50, 0, '', 0, 2), "
            "('admin', 'G2', '香皂', 4, 2, 1, 8, 0, '', 0, 3)");
        const QString dh = QueryValue(
            QStringLiteral("exec p_save_jzh 'admin','001',88,0,0,0,0,0,0,88,0,0,0,'','','','','','',0,'',0"));
        QVERIFY2(dh.startsWith(QStringLiteral("001")), qPrintable(dh));
        QCOMPARE(rows("select bh || '|' || kcflag || '|' || cbj from t_sale_mx order by id"),
                 (QStringList{"G1|1|6", "SV|0|0", "G2|1|0"}));
        QCOMPARE(rows("select gsbh || '/' || bh || '=' || sl from t_jxc_spye order by bh"),
                 (QStringList{"001/G1=17", "001/G2=-2"}));
        // A later purchase changes the cost; the sale keeps the cost of its time.
        QVERIFY(run("cg G1:3@16").startsWith(QStringLiteral("CG")));
        QVERIFY(run("xt G1:1@10").startsWith(QStringLiteral("XT")));
        // G1: 3 sold for 30 at 6, one returned for 10 at today's cost 7.5; G2: 2 for 8 at no cost.
        QCOMPARE(margin(), (QStringList{"G1|毛巾|日用|条|2.00|20.00|10.50|9.50", "G2|香皂|日用|块|2.00|8.00|0.00|8.00"}));
    }

    // With the gifts kept in the stock, a stock goods given for points leaves the stock at the
    // cost of the moment and the margin report counts that cost; a service given moves nothing.
    void giftExchangeTakesStockAtItsCost()
    {
        QVERIFY(run("cg G1:10@5").startsWith(QStringLiteral("CG")));
        QVERIFY(run("cg G1:10@7").startsWith(QStringLiteral("CG")));
        sql("update s_goods set jf=10 where bh in ('G1','SV')");
        sql("update s_system_param set paramvalue='1' where sn=33");
        const auto off = qScopeGuard([this] { sql("update s_system_param set paramvalue='0' where sn=33"); });
        sql("insert into t_th_lp_tmp (czy, gsbh, cardbh, bh, mch, sl, dgjf, jf) values "
            "('admin', '001', 'C1', 'G1', '毛巾', 2, 10, 20), ('admin', '001', 'C1', 'SV', '按摩', 1, 10, 10)");
        const QString dh = QueryValue(QStringLiteral("exec p_save_th_lp '001','C1','admin',30,'','','',1"));
        QVERIFY2(dh.startsWith(QStringLiteral("LP001")), qPrintable(dh));
        QCOMPARE(rows("select bh || '|' || kcflag || '|' || cbj from t_th_lp order by bh"), (QStringList{"G1|1|6", "SV|0|0"}));
        QCOMPARE(rows("select gsbh || '/' || bh || '=' || sl from t_jxc_spye order by bh"), QStringList{"001/G1=18"});
        // A later purchase moves the cost; the exchange keeps the cost of its time.
        QVERIFY(run("cg G1:2@16").startsWith(QStringLiteral("CG")));
        QCOMPARE(margin(), QStringList{"G1|毛巾|日用|条|2.00|0.00|12.00|-12.00"});
    }

    // The loader puts a document's lines into the operator's own work rows only.
    void loaderFillsTheOperatorsWorkRows()
    {
        const QString dh = run("cg G1:10@5,G2:2@2");
        sql("insert into t_jxc_tmp (czy, flag, id, bh) values ('k1', 1, 7, 'G2')");
        QCborMap r;
        QVERIFY(m_conn->open(QStringLiteral("my@sql@% exec p_jxc_sub_cgd '%1','admin'").arg(dh), &r));
        QCOMPARE(r.value(QLatin1String("rows")).toArray().size(), 2);
        QCOMPARE(rows("select czy || '|' || id || '|' || bh || '|' || ifnull(mch, '') || '|' || sl from t_jxc_tmp order by czy, id"),
                 (QStringList{"admin|1|G1|毛巾|10", "admin|2|G2|香皂|2", "k1|7|G2||0"}));
        QVERIFY(m_conn->open(QStringLiteral("my@sql@% exec p_jxc_sub_cgd 'AAAAA####AAAAA','admin'"), &r));
        QCOMPARE(r.value(QLatin1String("rows")).toArray().size(), 0);
        QCOMPARE(value("select count(*) from t_jxc_tmp where czy='admin'"), QStringLiteral("0"));
        sql("delete from t_jxc_tmp");
    }

    // The stock balance and the documents move only through the procedures; a printed document
    // changes only by admin or a holder of the kind's right; an operator saves only the kinds
    // whose windows it may open, and only for itself.
    void onlyTheProceduresMoveStock()
    {
        const QString dh = run("cg G1:10@5");
        for (const char* text :
             {"insert into t_jxc_spye (bh, gsbh, sl) values ('G2', '001', 5)", "update t_jxc_spye set sl=99",
              "delete from t_jxc_spye", "update t_jxc_cgd set sl=99", "delete from t_jxc_cgd",
              "insert into t_jxc_cgd (dh, id, rq, gsbh, bh, sl) values ('X', 1, '2026-01-01', '001', 'G1', 5)",
              "update t_sale_mx set kcflag=0"})
            QVERIFY2(!m_k1->execute(QStringLiteral("my@sql@% ") + QLatin1String(text)), text);
        QVERIFY(m_k1->execute(QStringLiteral("my@sql@% update t_jxc_cgd set flag=1 where dh='%1'").arg(dh)));
        QVERIFY(!m_k1->execute(QStringLiteral("my@sql@% update t_jxc_cgd set flag=0 where dh='%1'").arg(dh)));

        const auto save = [&](RemoteConnection& c, const QString& who, const QString& state, const QString& number) {
            c.execute(QStringLiteral("my@sql@% delete from t_jxc_tmp where czy='%1'; insert into t_jxc_tmp (czy, flag, id, "
                                     "bh, dj, sl) values ('%1', 1, 1, 'G1', 5, 2)")
                          .arg(who));
            return testsupport::QueryValue(c, QStringLiteral("exec p_jxc_save_cgd %1,'001','%2','%3','S1','','','%4'")
                                                  .arg(state, number, Today(), who));
        };
        // Printed: k1 lacks the right to change it; admin may.
        QCOMPARE(save(*m_k1, QStringLiteral("k1"), QStringLiteral("2"), dh), QStringLiteral("0"));
        QCOMPARE(save(*m_conn, QStringLiteral("admin"), QStringLiteral("2"), dh), dh);
        QCOMPARE(value(QStringLiteral("select flag || '|' || sl from t_jxc_cgd where dh='%1'").arg(dh)), QStringLiteral("1|2"));
        sql("insert into s_czy_qx (bh, mch) values ('k1', '修改打印采购收货单')");
        QCOMPARE(save(*m_k1, QStringLiteral("k1"), QStringLiteral("2"), dh), dh);
        sql("delete from s_czy_qx where mch='修改打印采购收货单'");
        // Booking for another operator, or a kind without the window's right.
        QCOMPARE(save(*m_k1, QStringLiteral("admin"), QStringLiteral("1"), QString()), QStringLiteral("0"));
        QCOMPARE(testsupport::QueryValue(*m_k1, QStringLiteral("exec p_jxc_save_pdd 1,'001','','%1','','k1'").arg(Today())),
                 QStringLiteral("0"));
        QCOMPARE(testsupport::QueryValue(*m_k1, QStringLiteral("exec p_jxc_del 4,'%1','k1'").arg(dh)), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("select sum(sl) from t_jxc_spye")), QStringLiteral("2"));
        sql("delete from t_jxc_tmp");
    }

private:
    // Runs one step (see documentEffects_data); answers the procedure's result.
    QString run(const QString& step)
    {
        QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString head = words.takeFirst();
        if (head.startsWith(QLatin1String("del#"))) {
            const int n = head.mid(4).toInt();
            return QueryValue(QStringLiteral("exec p_jxc_del %1,'%2','admin'")
                                  .arg(Kind(m_kinds.value(n - 1)).code)
                                  .arg(m_docs.value(n - 1)));
        }
        if (head == QLatin1String("sale")) {
            const QStringList g = words.first().split(QLatin1Char(':'));
            const QString je = QString::number(g.at(1).toInt() * 10);
            sql(QStringLiteral("insert into t_sale_mx_tmp (czy, bh, dj, sl, zhl, je, flag, cardbh, bs, id) values "
                               "('admin', '%1', 10, %2, 1, %3, 0, '', 0, 1)")
                    .arg(g.at(0), g.at(1), je));
            return QueryValue(
                QStringLiteral("exec p_save_jzh 'admin','001',%1,0,0,0,0,0,0,%1,0,0,0,'','','','','','',0,'',0").arg(je));
        }
        const QString kindName = head.left(2);
        const KindInfo kind = Kind(kindName);
        const int edit = head.contains(QLatin1Char('#')) ? head.mid(3).toInt() : 0;
        const QString dh = edit ? m_docs.value(edit - 1) : QString();
        const QString receiving = kind.code == 3 ? words.takeFirst() : QString();
        sql(QStringLiteral("delete from t_jxc_tmp where czy='admin' and flag=%1").arg(kind.code));
        int id = 0;
        for (const QString& line : words.join(QString()).split(QLatin1Char(','))) {
            const QStringList parts = line.split(QLatin1Char('/'));
            const QStringList g = parts.at(0).split(QLatin1Char(':'));
            const QStringList qp = g.at(1).split(QLatin1Char('@'));
            const QString price = qp.value(1, QStringLiteral("0"));
            const QString qty = kind.code == 4 ? QStringLiteral("0") : qp.at(0);
            const QString counted = kind.code == 4 ? qp.at(0) : QStringLiteral("0");
            sql(QStringLiteral("insert into t_jxc_tmp (czy, flag, id, bh, dj, sl, pdsl, cardbh, jf) values "
                               "('admin', %1, %2, '%3', %4, %5, %6, '%7', %8)")
                    .arg(kind.code)
                    .arg(++id)
                    .arg(g.at(0), price, qty, counted, parts.value(1), parts.value(2, QStringLiteral("0"))));
        }
        const QString state = edit ? QStringLiteral("2") : QStringLiteral("1");
        QString args;
        switch (kind.code) {
        case 1:
        case 2: args = QStringLiteral("'%1','S1','k1','备注'").arg(Today()); break;
        case 3: args = QStringLiteral("'%1','%2','k1',''").arg(receiving, Today()); break;
        case 4: args = QStringLiteral("'%1',''").arg(Today()); break;
        default: args = QStringLiteral("'%1','k1',''").arg(Today()); break;
        }
        return QueryValue(QStringLiteral("exec %1 %2,'001','%3',%4,'admin'").arg(QLatin1String(kind.save), state, dh, args));
    }

    // Today's margin report for every branch, a row per goods with its cells joined by "|".
    QStringList margin()
    {
        QCborMap r;
        if (!m_conn->open(QStringLiteral("my@sql@% exec p_jxc_spml '%1 00:00','%1 23:59','所有'").arg(Today()), &r))
            return {QStringLiteral("ERROR ") + m_conn->lastError()};
        QStringList got;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
            QStringList cells;
            for (const QCborValue& c : row.toArray())
                cells << (c.isDouble() ? QString::number(c.toDouble(), 'f', 2) : c.toVariant().toString());
            got << cells.join(QLatin1Char('|'));
        }
        return got;
    }
    QString QueryValue(const QString& text) { return testsupport::QueryValue(*m_conn, text); }
    void sql(const QString& text) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + text), qPrintable(m_conn->lastError())); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }
    QString value(const QString& text) { return testsupport::QueryValue(*m_conn, text); }
    QString value(const char* text) { return value(QString::fromUtf8(text)); }
    QStringList rows(const char* text)
    {
        QCborMap r;
        if (!m_conn->open(QStringLiteral("my@sql@% ") + QString::fromUtf8(text), &r)) return {QStringLiteral("ERROR ") + m_conn->lastError()};
        QStringList out;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) out << row.toArray().at(0).toVariant().toString();
        return out;
    }

    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
    std::unique_ptr<RemoteConnection> m_k1;
    QStringList m_docs;   // the result of each step of a row
    QStringList m_kinds;  // and its kind
};

QTEST_MAIN(TestStock)
#include "test_stock.moc"
