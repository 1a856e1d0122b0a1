// The PostgreSQL connection of the server: values read as SQLite would store them, statement
// texts translated, typed answers streamed, opens that only read, failures that are never
// reported as success, the time limit, and the client rules with their grants.
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>

#include <QTemporaryDir>

#include "common/frame.h"
#include "common/version.h"
#include "server/attach.h"
#include "server/clientauthorizer.h"
#include "server/pgclientrules.h"
#include "server/pgdatabase.h"
#include "server/serverstate.h"
#include "server/servicecontroller.h"
#include "server/statementwatch.h"
#include "tests/support/serverfixture.h"

using server::DbError;
using server::PgDatabase;

// One database is made for the whole class, and every case shares it and its seeded rows, so a
// case that writes either runs inside a Transaction it never commits or checks that the data is
// back as it was; later cases still count on C1's 12.50, C2's 25 and the single sale with sl 2.
class TestPgDatabase : public QObject {
    Q_OBJECT

private:
    server::PgSettings m_settings;
    // Carries the process id, so two runs on the same cluster create and drop different databases.
    QString m_name;
    // The server-side connection used by most cases; it is reset before the drop, since PostgreSQL
    // does not drop a database that still has a connection open.
    std::unique_ptr<PgDatabase> m_db;

    // Copies the cluster settings and changes only the database, so m_settings keeps naming the
    // cluster's own database.
    std::unique_ptr<PgDatabase> connectTo(const QString& database)
    {
        server::PgSettings s = m_settings;
        s.database = database;
        return PgDatabase::connect(s);
    }

private slots:
    // Builds a small schema by hand. The datetime domain makes rq report as DateTime, which is
    // what streamsTypedAnswers expects for a varchar-based column.
    void initTestCase()
    {
        const auto cluster = testsupport::PgClusterSettings();
        // QVERIFY2 returns from the slot on failure, so without a cluster nothing below runs.
        QVERIFY2(cluster, "no PostgreSQL cluster: VMHYGL_PG_DIR must name a folder started by scripts/pgcluster");
        m_settings = *cluster;
        m_name = QStringLiteral("vmt_driver_%1").arg(QCoreApplication::applicationPid());
        testsupport::FreshPgDatabase(m_settings, m_name);
        m_db = connectTo(m_name);
        // Two cards with one sale makes a cross join give exactly two rows; the doubled quote
        // stores O'Hara for the quoting and LIKE cases, and C2's NULL rq feeds the null cases.
        m_db->runScript(QStringLiteral(
            "CREATE DOMAIN datetime AS varchar(23);"
            "CREATE TABLE s_czy (bh varchar(20) PRIMARY KEY, mch varchar(20), mm varchar(40));"
            "CREATE TABLE s_card (bh varchar(30) PRIMARY KEY, mch varchar(20), ye numeric(18,2) NOT NULL DEFAULT 0,"
            "  rq datetime, photo bytea);"
            "CREATE TABLE t_sale_hz (dh varchar(30) PRIMARY KEY, je numeric(18,2), sl int);"
            "CREATE TABLE t_search_card (gram varchar(8), bh varchar(30));"
            "INSERT INTO s_czy VALUES ('admin', '管理员', 'digest'), ('op', '收银', 'digest2');"
            "INSERT INTO s_card (bh, mch, ye, rq) VALUES ('C1', '张三', 12.50, '2026-12-13 08:00:00'), ('C2', 'O''Hara', 25, NULL);"
            "INSERT INTO t_sale_hz VALUES ('D1', 12.5, 2);"));
        // Runs once the tables exist; the clientRules and digestsHidden cases rely on these
        // grants.
        server::PgGrantClientRole(*m_db);
    }
    void cleanupTestCase()
    {
        // Closed first: the drop below fails while this connection is still open.
        m_db.reset();
        testsupport::DropPgDatabase(m_settings, m_name);
    }

    // Values come back as SQLite would have stored them: whole numbers (a decimal without a
    // fraction too) as integers, other numbers as doubles, bytes as bytes.
    void valuesAndParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QVariant>("expected");
        // C1's 12.50 has a fraction, so it comes back as a double 12.5; C2's stored 25.00 has none
        // and comes back as the integer 25.
        QTest::newRow("decimal with cents") << "SELECT ye FROM s_card WHERE bh = ?1" << QVariantList{"C1"} << QVariant(12.5);
        QTest::newRow("whole decimal") << "SELECT ye FROM s_card WHERE bh = ?1" << QVariantList{"C2"} << QVariant(qint64(25));
        // A decimal computed is what SQLite's arithmetic gives: a fraction part makes a double.
        QTest::newRow("computed whole with a fraction part")
            << "SELECT sum(round(ye * 100)) / 100.0 FROM s_card WHERE bh = 'C2'" << QVariantList{} << QVariant(25.0);
        // The one sale has sl 2, and 2 * 3 gives a numeric 6 with no fraction part, so an integer
        // comes back.
        QTest::newRow("computed whole") << "SELECT sum(sl::numeric) * 3 FROM t_sale_hz" << QVariantList{}
                                        << QVariant(qint64(6));
        QTest::newRow("quote in a parameter") << "SELECT bh FROM s_card WHERE mch = ?" << QVariantList{"O'Hara"} << QVariant("C2");
        // Parameters bind by their number and not by their order: ?2 is "a" and ?1 is "b", giving
        // "ab".
        QTest::newRow("numbered parameters") << "SELECT ?2 || ?1" << QVariantList{"b", "a"} << QVariant("ab");
        // The stored sl 2 plus the bound 3 gives 5, still an integer.
        QTest::newRow("integer parameter") << "SELECT sl + ?1 FROM t_sale_hz" << QVariantList{qint64(3)} << QVariant(qint64(5));
        QTest::newRow("null") << "SELECT rq FROM s_card WHERE bh = 'C2'" << QVariantList{} << QVariant();
        QTest::newRow("isnull") << "SELECT isnull(rq, 'none') FROM s_card WHERE bh = 'C2'" << QVariantList{} << QVariant("none");
        QTest::newRow("ifnull") << "SELECT ifnull(NULL, 7)" << QVariantList{} << QVariant(qint64(7));
        // The two-argument form is the scalar one: max(2 - 5, 0) is 0. The one-argument form in
        // the next row is the aggregate.
        QTest::newRow("scalar max") << "SELECT max(sl - 5, 0) FROM t_sale_hz" << QVariantList{} << QVariant(qint64(0));
        QTest::newRow("aggregate max") << "SELECT max(sl) FROM t_sale_hz" << QVariantList{} << QVariant(qint64(2));
        // X'00FF41' is three bytes, so length reads 3.
        QTest::newRow("blob literal") << "SELECT length(X'00FF41')" << QVariantList{} << QVariant(qint64(3));
        // The subqueries have no alias; both cards pass the outer filter, so the count is 2.
        QTest::newRow("unnamed subqueries") << "SELECT count(*) FROM (SELECT bh FROM (SELECT bh FROM s_card) "
                                               "ORDER BY bh) WHERE bh <> 'x'"
                                            << QVariantList{} << QVariant(qint64(2));
        QTest::newRow("unary plus") << "SELECT bh FROM s_card WHERE +ye >= 0 ORDER BY +bh DESC LIMIT 1"
                                    << QVariantList{} << QVariant("C2");
        // Both cards' (mch, bh) rows compare above ('', ''), so the descending order puts C2
        // first.
        QTest::newRow("unary plus on a quoted name")
            << "SELECT bh FROM s_card WHERE ((mch, bh) > ('', '') OR +\"mch\" IS NULL) ORDER BY bh DESC LIMIT 1"
            << QVariantList{} << QVariant("C2");
        // 'o''h%' matches O'Hara only if the match ignores case, as SQLite's LIKE does for ASCII
        // letters; no name contains X, so the count is 1.
        QTest::newRow("like ignores case") << "SELECT count(*) FROM s_card WHERE mch LIKE 'o''h%' AND mch NOT LIKE '%X%'"
                                           << QVariantList{} << QVariant(qint64(1));
        QTest::newRow("dbo prefix and brackets") << "SELECT [bh] FROM dbo.s_card WHERE bh = 'C1'" << QVariantList{}
                                                 << QVariant("C1");
    }
    void valuesAndParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QVariant, expected);
        const QVariant v = m_db->scalar(sql, params);
        // Null-ness is compared on its own, because a null expected value carries no type to
        // compare.
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull()) {
            // The type is checked as well as the value, so a double 25.0 where an integer 25 is
            // expected fails.
            QCOMPARE(v.typeId(), expected.typeId());
            QCOMPARE(v, expected);
        }
    }

    // Uses all 256 byte values, so any byte lost or changed by escaping makes the read-back
    // differ.
    void bytesRoundTrip()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i) bytes.append(char(i));
        // Never committed, so the photo and the ignored insert do not stay for later cases.
        server::Transaction tx(*m_db);
        QCOMPARE(m_db->run(QStringLiteral("UPDATE s_card SET photo = ?1 WHERE bh = 'C1'"), {bytes}), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT photo FROM s_card WHERE bh = 'C1'")).toByteArray(), bytes);
        // Conflicts ignored the way SQLite's INSERT OR IGNORE ignores them.
        QCOMPARE(m_db->run(QStringLiteral("INSERT OR IGNORE INTO s_czy (bh, mch) VALUES ('op', 'x')")), 0);
    }

    // An open's answer: fields typed by the declared types (an empty answer too), rows in order.
    void streamsTypedAnswers()
    {
        // The two cards crossed with the one sale give two rows, C1 then C2.
        const QCborMap answer = m_db->query(QStringLiteral("SELECT bh, ye, rq, sl FROM s_card, t_sale_hz ORDER BY bh"));
        const QCborArray fields = answer.value(QLatin1String("fields")).toArray();
        QCOMPARE(fields.size(), 4);
        const auto type = [&](int i) { return common::FieldDefFromCbor(fields.at(i))->type; };
        QCOMPARE(type(0), common::FieldType::Text);
        QCOMPARE(type(1), common::FieldType::Decimal);
        QCOMPARE(type(2), common::FieldType::DateTime);
        QCOMPARE(type(3), common::FieldType::Integer);
        const QCborArray rows = answer.value(QLatin1String("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        // A decimal is streamed as text at its declared scale, "12.50", unlike scalar's double
        // 12.5.
        QCOMPARE(rows.at(0).toArray().at(1).toString(), QStringLiteral("12.50"));
        QCOMPARE(rows.at(0).toArray().at(2).toString(), QStringLiteral("2026-12-13 08:00:00"));
        QVERIFY(rows.at(1).toArray().at(2).isNull());

        // A scalar subquery's column takes the type of the column it reads, as on SQLite; a
        // computed decimal with a fraction part is a float, whole or not.
        const QCborMap computed =
            m_db->query(QStringLiteral("SELECT bh, (SELECT c.ye FROM s_card c WHERE c.bh = s_card.bh) AS balance, "
                                       "(SELECT ye FROM s_card WHERE bh = 'C1'), "
                                       "round(ye * 100) / 100.0 AS total FROM s_card ORDER BY bh"));
        const QCborArray computedFields = computed.value(QLatin1String("fields")).toArray();
        QCOMPARE(common::FieldDefFromCbor(computedFields.at(1))->type, common::FieldType::Decimal);
        QCOMPARE(common::FieldDefFromCbor(computedFields.at(2))->type, common::FieldType::Decimal);
        QCOMPARE(common::FieldDefFromCbor(computedFields.at(3))->type, common::FieldType::Float);
        const QCborArray second = computed.value(QLatin1String("rows")).toArray().at(1).toArray();
        // The second row is C2: its own balance as "25.00", C1's "12.50" from the fixed subquery,
        // and the computed total as the double 25.
        QCOMPARE(second.at(1).toString(), QStringLiteral("25.00"));
        QCOMPARE(second.at(2).toString(), QStringLiteral("12.50"));
        QCOMPARE(second.at(3).toDouble(), 25.0);

        // No rows match, yet the fields still carry their types.
        const QCborMap empty = m_db->query(QStringLiteral("SELECT ye FROM s_card WHERE bh = 'none'"));
        QCOMPARE(common::FieldDefFromCbor(empty.value(QLatin1String("fields")).toArray().at(0))->type,
                 common::FieldType::Decimal);
        QVERIFY(empty.value(QLatin1String("rows")).toArray().isEmpty());
    }

    // An open that would write is refused and changes nothing; a failure inside a transaction
    // is never committed as if it had passed.
    void readsOnlyAndFailsLoudly()
    {
        try {
            // The UPDATE comes before the harmless SELECT, and the name read just after shows the
            // whole text was refused before any part ran.
            m_db->query(QStringLiteral("UPDATE s_card SET mch = 'x' WHERE bh = 'C1'; SELECT 1"));
            QFAIL("an open that writes must be refused");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("查询只能执行不修改数据的语句，没有执行任何语句"));
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT mch FROM s_card WHERE bh = 'C1'")).toString(), QStringLiteral("张三"));

        server::Transaction tx(*m_db);
        m_db->run(QStringLiteral("UPDATE s_card SET mch = 'y' WHERE bh = 'C1'"));
        // The failure inside the transaction throws, and the commit that follows has to throw as
        // well, rather than saving the UPDATE made before it.
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->run(QStringLiteral("SELECT 1/0")));
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        // The name is 张三 again, so the update made before the failure did not stay.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT mch FROM s_card WHERE bh = 'C1'")).toString(), QStringLiteral("张三"));
    }

    // A statement past the time limit is cancelled with the watch's message.
    void timeLimit()
    {
        std::atomic<bool> stopping{false};
        // The expected message says 1 秒, so the 1 here is a limit of one second; stopping stays
        // false throughout.
        server::StatementWatch watch(1, &stopping);
        // A second connection, so the watch is attached only to it and m_db is left unwatched.
        auto db = connectTo(m_name);
        db->watch(&watch);
        // The explainer supplies the text for the cancelled statement's DbError, which is how the
        // watch's message reaches the catch below.
        db->setExplainer([&] { return watch.message(); });
        watch.restart();
        try {
            // A 30-second sleep is far past the one-second limit, so it can only end by being
            // cancelled.
            db->run(QStringLiteral("SELECT pg_sleep(30)"));
            QFAIL("the statement must be stopped");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("语句执行超过 1 秒，已中止"));
        }
    }

    // What a client's text may do, as an operator without rights and as admin.
    void clientRules_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");  // a part of the message; empty: allowed
        QTest::newRow("query") << "op" << "SELECT * FROM s_card" << "";
        QTest::newRow("transaction") << "admin" << "COMMIT" << "不能控制事务";
        QTest::newRow("role") << "admin" << "RESET ROLE" << "不能修改连接的设置";
        QTest::newRow("set_config") << "admin" << "SELECT set_config('role', 'postgres', false)" << "不能调用函数 set_config";
        QTest::newRow("writers' lock") << "admin" << "SELECT pg_advisory_lock(7215001)" << "不能调用函数";
        QTest::newRow("query text") << "admin" << "SELECT query_to_xml('delete from s_card', true, true, '')" << "不能调用函数";
        QTest::newRow("schema") << "admin" << "CREATE TABLE x (a int)" << "不能修改数据库结构";
        QTest::newRow("temporary table") << "op" << "CREATE TEMP TABLE mine (a int)" << "";
        // A temporary table named s_card would stand in front of the real one for that
        // connection's later statements.
        QTest::newRow("temporary under a database name") << "admin" << "CREATE TEMP TABLE s_card (a int)" << "同名";
        QTest::newRow("balance") << "admin" << "UPDATE s_card SET ye = 1000 WHERE bh = 'C1'" << "没有权限";
        QTest::newRow("money row deleted") << "admin" << "DELETE FROM t_sale_hz" << "不能删除";
        // A DELETE hidden in a WITH clause is still caught, by the permission check this time.
        QTest::newRow("delete inside a query") << "admin"
                                               << "WITH d AS (DELETE FROM t_sale_hz RETURNING 1) SELECT * FROM d"
                                               << "没有权限";
        QTest::newRow("server-kept table") << "admin" << "INSERT INTO t_search_card VALUES ('ab', 'C1')" << "由服务器维护";
        QTest::newRow("operators without the right") << "op" << "UPDATE s_czy SET mch = 'x' WHERE bh = 'op'" << "没有权限修改 s_czy";
        QTest::newRow("operators as admin") << "admin" << "UPDATE s_czy SET mch = '收银员' WHERE bh = 'op'" << "";
        // EXPLAIN ANALYZE actually runs the statement it explains, so it is refused on its own.
        QTest::newRow("explain analyze") << "admin" << "EXPLAIN ANALYZE DELETE FROM s_card" << "EXPLAIN ANALYZE";
    }
    void clientRules()
    {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        server::ClientContext context;
        context.operatorCode = user;
        QString message;
        {
            server::Transaction tx(*m_db);  // rolled back: nothing a case writes stays
            // The rules last as long as this object; hooks.check passes each statement's text to
            // checkStatement, and any non-empty reason is thrown as a DbError, which becomes the
            // message.
            auto rules = m_db->clientRules(&context);
            server::Database::Hooks hooks;
            hooks.check = [&](const QByteArray& text) {
                if (const QString why = rules->checkStatement(text); !why.isEmpty()) throw DbError(why);
            };
            try {
                m_db->execute(sql, hooks);
            } catch (const DbError& e) {
                message = e.message();
            }
        }
        // An empty refusal means the text had to pass; otherwise the message only has to contain
        // it.
        if (refusal.isEmpty()) QVERIFY2(message.isEmpty(), qPrintable(message));
        else QVERIFY2(message.contains(refusal), qPrintable(message));
        // Rules never outlive their object: the connection is the server's again.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT current_user")).toString(), QStringLiteral("postgres"));
    }

    // Digests read as NULL through client texts, also with "select *".
    void digestsHidden()
    {
        server::ClientContext context;
        context.operatorCode = QStringLiteral("admin");
        QCborMap answer;
        {
            // The query runs while the rules are alive and closes before they go, so only this
            // answer sees the client's view.
            auto rules = m_db->clientRules(&context);
            answer = m_db->query(QStringLiteral("SELECT * FROM s_czy ORDER BY bh"));
        }
        const QCborArray rows = answer.value(QLatin1String("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        // The first row is admin, and column 2 is mm, its digest, read as NULL; the direct read
        // after the rules have gone shows the real digest is still stored.
        QVERIFY(rows.at(0).toArray().at(2).isNull());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT mm FROM s_czy WHERE bh = 'admin'")).toString(), QStringLiteral("digest"));
    }

    // The service window's backup and restore on PostgreSQL: a database attached from the
    // template, backed up with PostgreSQL's dump, changed, and restored to exactly the backup;
    // files that are no backup of this system change nothing.
    void backupAndRestore()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("template")));
        // The template folder holds only the PostgreSQL schema script, which AttachDatabase lays
        // into the fresh, empty database.
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_PG_SCHEMA), dir.filePath(QStringLiteral("template/vmhygl_postgresql.sql"))));
        const QString name = m_name + QStringLiteral("_svc");
        testsupport::FreshPgDatabase(m_settings, name);
        server::ServerConfig config;
        config.folder = dir.path();
        config.engine = server::Engine::Postgres;
        config.host = m_settings.host;
        config.dbPort = m_settings.port;
        config.user = m_settings.user;
        config.databaseName = name;
        QString error;
        QCOMPARE(int(server::AttachDatabase(config, &error)), int(server::AttachResult::Ok));
        QCOMPARE(int(server::CheckVersionAndClearSessions(config)), int(server::VersionCheck::Match));
        server::ServerState state;
        server::ServiceController controller(config, &state);
        {
            auto db = server::OpenDatabase(config);
            // Branch 101 exists only in the state the backup captures.
            db->run(QStringLiteral("INSERT INTO s_gs (bh, mch) VALUES ('101', '备份前')"));
        }
        const QString file = dir.filePath(QStringLiteral("one.bak"));
        QVERIFY2(controller.backupTo(file, &error), qPrintable(error));
        const auto branches = [&] {
            auto db = server::OpenDatabase(config);
            QStringList out;
            for (const auto& r : db->rows(QStringLiteral("SELECT bh FROM s_gs ORDER BY bh"))) out << r.at(0).toString();
            return out.join(QLatin1Char(','));
        };
        // Taken right after the backup, so it is the list the restore must bring back.
        const QString before = branches();
        {
            auto db = server::OpenDatabase(config);
            db->run(QStringLiteral("DELETE FROM s_gs WHERE bh = '101'"));
            // Branch 101 gone and 102 added, so a restore that did nothing would not match before.
            db->run(QStringLiteral("INSERT INTO s_gs (bh, mch) VALUES ('102', '备份后')"));
        }
        QCOMPARE(int(controller.restoreFrom(file, &error)), int(server::ServiceController::RestoreResult::Restored));
        QCOMPARE(branches(), before);

        // Not a dump, and a dump of another version: refused, the database as it was.
        QFile text(dir.filePath(QStringLiteral("text.bak")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is not a backup\n");
        text.close();
        {
            auto db = server::OpenDatabase(config);
            // The backup taken next records '0.01' in this row, and the same row then gets
            // kVersionText back, so the dump belongs to another version.
            db->run(QStringLiteral("UPDATE s_system_param SET paramvalue = '0.01' WHERE sn = -1"));
        }
        const QString other = dir.filePath(QStringLiteral("other.bak"));
        QVERIFY(controller.backupTo(other));
        {
            auto db = server::OpenDatabase(config);
            db->run(QStringLiteral("UPDATE s_system_param SET paramvalue = ?1 WHERE sn = -1"),
                    {QString::fromLatin1(common::kVersionText)});
            // Branch 103 exists only now, so a refused restore must leave it in place.
            db->run(QStringLiteral("INSERT INTO s_gs (bh, mch) VALUES ('103', '现有')"));
        }
        const QString now = branches();
        for (const QString& bad : {text.fileName(), other}) {
            // Each bad file reports Failed and leaves the branch list exactly as it was.
            QCOMPARE(int(controller.restoreFrom(bad, &error)), int(server::ServiceController::RestoreResult::Failed));
            QCOMPARE(branches(), now);
        }
        // This database is dropped here and not in cleanupTestCase.
        testsupport::DropPgDatabase(m_settings, name);
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestPgDatabase)
#include "test_pgdatabase.moc"
