// Replication and failover with scripts/pgreplica: the data server configured with both hosts
// works on the primary, what it acknowledged is readable on the hot standby at once, the standby
// refuses writes, reports run on the standby answering as on the primary (and on the primary when
// the standby is unreachable). After the primary fails and the standby is promoted, the same
// server, with the same Config.ini and without a restart, serves every acknowledged write from
// the former standby and takes new ones; with the old primary rejoined as its standby, a restart
// still finds the new primary although the old one is listed first.
#include <QtTest>

#include <QCborArray>
#include <QProcess>
#include <QTemporaryDir>

#include "server/pgdatabase.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

constexpr int kRecharges = 20;  // acknowledged one by one, the last just before the primary fails

// Runs scripts/pgreplica; its output, or "ERROR ..." with what it wrote when it fails.
QString Replica(const QString& command, const QString& dir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(VMHYGL_PGREPLICA_SCRIPT), command, dir});
    if (!p.waitForFinished(180000)) p.kill();
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? out : QStringLiteral("ERROR ") + out;
}

// A value the script printed ("PRIMARY_PORT=5433").
QString Printed(const QString& output, const QString& key)
{
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1).trimmed();
    return {};
}

server::PgSettings At(const QString& port, const QString& database = QStringLiteral("vmhygl"))
{
    server::PgSettings s;
    s.port = port;
    s.database = database;
    s.user = QStringLiteral("postgres");
    return s;
}

}  // namespace

class TestPgReplica : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString out = Replica(QStringLiteral("setup"), m_dir.path());
        QVERIFY2(!out.startsWith(QLatin1String("ERROR")), qPrintable(out));
        m_primary = Printed(out, QStringLiteral("PRIMARY_PORT"));
        m_standby = Printed(out, QStringLiteral("STANDBY_PORT"));
        QVERIFY2(!m_primary.isEmpty() && !m_standby.isEmpty(), qPrintable(out));
        try {
            server::PgDatabase::connect(At(m_primary, QStringLiteral("postgres")))
                ->run(QStringLiteral("CREATE DATABASE vmhygl"));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void cleanupTestCase()
    {
        m_server.reset();
        const QString out = Replica(QStringLiteral("stop"), m_dir.path());
        QVERIFY2(!out.startsWith(QLatin1String("ERROR")), qPrintable(out));
    }

    void acknowledgedWritesAreOnTheStandby()
    {
        startServer();
        sql("insert into s_czy (bh, mch, gsbh, flag, qdje) values ('p1', '收银一', '001', 0, 0)");
        sql("insert into s_card_type (mch, zhl, jf, jfje) values ('普通', 1, 0, 10)");
        sql("insert into s_hy_ren (bh, mch) values ('H1', '张三')");
        sql("insert into s_goods (bh, mch, dw, dj) values ('G1', '洗发', '次', 30)");
        sql("insert into s_card (bh, xxbh, mch, type, state, ye, dzye, jf, ljjf) values "
            "('C1', 'H1', '张三', '普通', '启用', 0, 0, 0, 0)");
        for (int i = 0; i < kRecharges; ++i) recharge(10);
        // A sale of 30 paid from the stored value.
        sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, gsbh, cardbh, bs, id, jzh) "
            "values ('admin', 'G1', '洗发', 30, 1, 1, 30, 0, '001', 'C1', 0, 1, 0)");
        m_sale =
            value(QStringLiteral("exec p_save_jzh 'admin','001',0,30,0,0,0,0,0,30,0,0,0.00,'','C1','H1','','','',"
                                 "0,'',0"));
        QVERIFY2(m_sale.size() > 1, qPrintable(m_sale));
        QCOMPARE(value("select cast(ye * 100 as int) from s_card where bh='C1'"), QStringLiteral("17000"));
        VERIFY_LEDGER_CLEAN(*m_conn);

        // Read straight after the commits were acknowledged: the standby has applied them. On one
        // machine an asynchronous standby would mostly keep up too: the primary says it waits.
        try {
            auto primary = server::PgDatabase::connect(At(m_primary));
            QCOMPARE(primary->scalar(QStringLiteral("SELECT string_agg(sync_state, ',') FROM pg_stat_replication"))
                         .toString(),
                     QStringLiteral("sync"));
            QCOMPARE(primary->scalar(QStringLiteral("SELECT current_setting('synchronous_commit')")).toString(),
                     QStringLiteral("remote_apply"));
            auto standby = server::PgDatabase::connect(At(m_standby));
            QCOMPARE(standby->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool(), true);
            QCOMPARE(standby->scalar(QStringLiteral("SELECT count(*) FROM t_chzh WHERE bh = 'C1'")).toLongLong(),
                     qint64(kRecharges));
            QCOMPARE(
                standby->scalar(QStringLiteral("SELECT count(*) FROM t_sale_hz WHERE dh = ?1"), {m_sale}).toLongLong(),
                qint64(1));
            QCOMPARE(standby->scalar(QStringLiteral("SELECT ye * 100 FROM s_card WHERE bh = 'C1'")).toLongLong(),
                     qint64(17000));
            // A standby only reads.
            QVERIFY_THROWS_EXCEPTION(server::DbError, standby->run(QStringLiteral("UPDATE s_card SET ye = 0")));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void reportsRunOnTheStandby()
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QStringList calls{
            QStringLiteral("exec p_xfhz '%1','%1','admin','所有'"),
            QStringLiteral("exec p_xjhzb '%1','%1','admin','所有'"),
            QStringLiteral("exec p_sp_khlx_hz '%1','%1','所有',0"),
            QStringLiteral("exec p_sp_khlx_zhz '%1','%1','所有',0"),
            QStringLiteral("exec p_tch_Card '%1','%1','所有'"),
            QStringLiteral("exec p_tch_sp '%1','%1','所有'"),
            QStringLiteral("exec p_b_sptch '%1','%1','所有',''"),
            QStringLiteral("exec p_jxc_spml '%1','%1','所有'"),
        };
        QList<QCborMap> onStandby;
        for (const QString& call : calls) {
            onStandby << answer(*m_conn, call.arg(today));
            QVERIFY2(!onStandby.last().value(QLatin1String("fields")).toArray().isEmpty(), qPrintable(call));
        }
        QCOMPARE(onStandby.first().value(QLatin1String("rows")).toArray().size(), 1);  // the sale's goods
        try {
            auto standby = server::PgDatabase::connect(At(m_standby));
            QCOMPARE(standby
                         ->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                                 "'vmhygl_server_reports'"))
                         .toLongLong(),
                     qint64(1));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }

        // A server whose standby cannot be reached runs them on the primary, saying so; the
        // answers are the same.
        ServerFixture onPrimary;
        onPrimary.usePostgres(At(m_primary));
        onPrimary.setConfigValue(QStringLiteral("ReportHost"), QStringLiteral("127.0.0.1"));
        onPrimary.setConfigValue(QStringLiteral("ReportPort"), QString::number(testsupport::FreePort()));
        QString error;
        QVERIFY2(onPrimary.start(&error), qPrintable(error));
        auto conn = onPrimary.connect();
        QVERIFY(conn);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QCborMap primary = answer(*conn, calls.at(i).arg(today));
            QCOMPARE(onStandby.at(i).value(QLatin1String("fields")), primary.value(QLatin1String("fields")));
            QCOMPARE(onStandby.at(i).value(QLatin1String("rows")), primary.value(QLatin1String("rows")));
        }
        onPrimary.stop();
        QVERIFY2(onPrimary.output().contains(QStringLiteral("报表改在主库上运行")), qPrintable(onPrimary.output()));
    }

    void promotedStandbyServesEverythingAcknowledged()
    {
        // More recharges, the last acknowledged just before the primary stops as a crash would.
        for (int i = 0; i < kRecharges; ++i) recharge(1);
        QVERIFY(!QTest::currentTestFailed());
        QString out = Replica(QStringLiteral("fail"), m_dir.path());
        QVERIFY2(!out.startsWith(QLatin1String("ERROR")), qPrintable(out));
        // While no host takes writes the server says so, and keeps running.
        const QString outage = value("select count(*) from s_card");
        QVERIFY2(outage.startsWith(QStringLiteral("ERROR")) && outage.contains(QStringLiteral("无法连接数据库")),
                 qPrintable(outage));
        out = Replica(QStringLiteral("promote"), m_dir.path());
        QVERIFY2(!out.startsWith(QLatin1String("ERROR")), qPrintable(out));

        // The same server and the same counter's connection, nothing edited: the server connects
        // to the host that takes writes now.
        QVERIFY(m_server->running());
        QCOMPARE(value("select count(*) from t_chzh where bh='C1'"), QString::number(2 * kRecharges));
        QCOMPARE(value(QStringLiteral("select count(*) from t_sale_hz where dh='%1'").arg(m_sale)),
                 QStringLiteral("1"));
        QCOMPARE(value("select cast(ye * 100 as int) from s_card where bh='C1'"), QStringLiteral("19000"));
        VERIFY_LEDGER_CLEAN(*m_conn);
        // And it takes writes.
        recharge(5);
        QCOMPARE(value("select cast(ye * 100 as int) from s_card where bh='C1'"), QStringLiteral("19500"));
        VERIFY_LEDGER_CLEAN(*m_conn);
        try {
            auto promoted = server::PgDatabase::connect(At(m_standby));
            QCOMPARE(promoted->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool(), false);
            QCOMPARE(promoted->scalar(QStringLiteral("SELECT ye * 100 FROM s_card WHERE bh = 'C1'")).toLongLong(),
                     qint64(19500));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void oldPrimaryRejoinsAsStandby()
    {
        const QString out = Replica(QStringLiteral("rejoin"), m_dir.path());
        QVERIFY2(!out.startsWith(QLatin1String("ERROR")), qPrintable(out));
        QCOMPARE(Printed(out, QStringLiteral("PRIMARY_PORT")), m_standby);
        recharge(7);
        try {
            auto rejoined = server::PgDatabase::connect(At(m_primary));
            QCOMPARE(rejoined->scalar(QStringLiteral("SELECT pg_is_in_recovery()")).toBool(), true);
            QCOMPARE(rejoined->scalar(QStringLiteral("SELECT count(*) FROM t_chzh WHERE bh = 'C1'")).toLongLong(),
                     qint64(2 * kRecharges + 2));
            QCOMPARE(rejoined->scalar(QStringLiteral("SELECT ye * 100 FROM s_card WHERE bh = 'C1'")).toLongLong(),
                     qint64(20200));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        VERIFY_LEDGER_CLEAN(*m_conn);

        // Restarted with the same Config.ini, whose first host is now a standby: the server
        // passes it by for the primary, and what it writes streams back to the rejoined one.
        m_conn.reset();
        m_server->stop();
        // The server had said that it connected afresh after the primary went.
        QVERIFY2(m_server->output().contains(QStringLiteral("数据库连接已断开，重新连接")), qPrintable(m_server->output()));
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_conn = m_server->connect();
        QVERIFY(m_conn);
        recharge(3);
        QCOMPARE(value("select cast(ye * 100 as int) from s_card where bh='C1'"), QStringLiteral("20500"));
        try {
            auto rejoined = server::PgDatabase::connect(At(m_primary));
            QCOMPARE(rejoined->scalar(QStringLiteral("SELECT ye * 100 FROM s_card WHERE bh = 'C1'")).toLongLong(),
                     qint64(20500));
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        VERIFY_LEDGER_CLEAN(*m_conn);
    }

private:
    // A server given both hosts, the primary first, as a shop sets it up once; reports on the
    // standby.
    void startServer()
    {
        m_server = std::make_unique<ServerFixture>();
        server::PgSettings both = At(m_primary + QLatin1Char(',') + m_standby);
        both.host = QStringLiteral("127.0.0.1,127.0.0.1");
        m_server->usePostgres(both);
        m_server->setConfigValue(QStringLiteral("ReportHost"), QStringLiteral("127.0.0.1"));
        m_server->setConfigValue(QStringLiteral("ReportPort"), m_standby);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_conn = m_server->connect();
        QVERIFY(m_conn);
    }
    void sql(const char* text)
    {
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + QString::fromUtf8(text)),
                 qPrintable(m_conn->lastError()));
    }
    QString value(const QString& text) { return testsupport::QueryValue(*m_conn, text); }
    static QCborMap answer(RemoteConnection& conn, const QString& call)
    {
        QCborMap r;
        if (!conn.open(QStringLiteral("my@sql@% ") + call, &r))
            qWarning("%s: %s", qPrintable(call), qPrintable(conn.lastError()));
        return r;
    }
    QString value(const char* text) { return value(QString::fromUtf8(text)); }
    void recharge(int amount)
    {
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq, plflag) "
                                                "values ('C1', %1, '现金', %1, 1, getdate(), 0)")
                                     .arg(amount)),
                 qPrintable(m_conn->lastError()));
    }

    QTemporaryDir m_dir;
    QString m_primary, m_standby;  // ports
    QString m_sale;                // the document number of the sale posted on the primary
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<RemoteConnection> m_conn;
};

QTEST_GUILESS_MAIN(TestPgReplica)
#include "test_pgreplica.moc"
