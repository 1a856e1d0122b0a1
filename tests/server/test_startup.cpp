// Server start-up: attaching the database, the version check, the session table, the
// configuration's failures and the single instance; and the command-line client.
#include <QtTest>

#include <sqlite3.h>

#include <QCborArray>
#include <QProcess>

#include "common/version.h"
#include "tests/support/serverfixture.h"

using testsupport::ServerFixture;

namespace {

// Runs SQL on a database file directly (the server is not running).
bool runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // The file is opened READWRITE without CREATE, so a missing file fails instead of producing an
    // empty database. sqlite3_exec runs every statement in sql.
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close runs on failure too, since a failed open may still return a handle; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return ok;
}

QString firstValue(common::RemoteConnection& c, const QString& sql)
{
    QCborMap r;
    // The text gets the "my@sql@% " prefix that every command text here carries. A failure answers
    // "ERROR " plus the connection's last error.
    if (!c.open(QStringLiteral("my@sql@% ") + sql, &r)) return QStringLiteral("ERROR ") + c.lastError();
    const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
    // This is the first cell of the first row. Integers are printed as numbers; any other value
    // goes through toString, which gives an empty string when there is no row.
    return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void attachesFromTemplateAndEmptiesSessions()
    {
        ServerFixture server;
        // On PostgreSQL the schema is loaded into the empty database instead of a file copied.
        QVERIFY(!QFileInfo::exists(server.databasePath()));
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QCOMPARE(QFileInfo::exists(server.databasePath()), !server.onPostgres());
        {
            auto c = server.connect();
            // This writes one session row and one ordinary row. The block's end destroys the
            // connection before the server stops.
            QVERIFY(c->execute(QStringLiteral("my@sql@% insert into FuWQDLMX (YongHBM) values ('admin'); insert into s_gs (bh, mch) values ('009', 'keep')")));
        }
        server.stop();
        // The file in data/ is used as it is; only the session rows go.
        QVERIFY2(server.start(&error), qPrintable(error));
        auto c = server.connect();
        // After the restart the session table is empty again, while the ordinary row survives.
        QCOMPARE(firstValue(*c, QStringLiteral("select count(*) from FuWQDLMX")), QStringLiteral("0"));
        QCOMPARE(firstValue(*c, QStringLiteral("select mch from s_gs where bh='009'")), QStringLiteral("keep"));
    }

    void versionRow_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("starts");
        const QString v = QString::fromLatin1(common::kVersionText);
        QTest::newRow("equal") << v << true;
        // Blanks around the stored text still match.
        QTest::newRow("blanks around") << "  " + v + " " << true;
        // Dropping the last character must be refused, so a value that differs only at its end
        // does not pass.
        QTest::newRow("missing trailing zero") << v.left(v.size() - 1) << false;
        QTest::newRow("other") << "4.00" << false;
        // Empty text selects the delete below, so the version row is missing.
        QTest::newRow("no row") << "" << false;
    }
    void versionRow()
    {
        QFETCH(QString, stored);
        QFETCH(bool, starts);
        ServerFixture server;
        const QByteArray sql = stored.isEmpty() ? QByteArray("delete from s_system_param where sn=-1")
                                                : "update s_system_param set paramvalue='" + stored.toUtf8() + "' where sn=-1";
        if (server.onPostgres()) {
            // The database holds the schema once the server has started on it.
            QString error;
            QVERIFY2(server.start(&error), qPrintable(error));
            server.stop();
            QVERIFY2(server.maintain(QString::fromUtf8(sql), &error), qPrintable(error));
        } else {
            // On SQLite a template copy is put in data/ beforehand and edited directly, because a
            // file already in data/ is used as it is.
            const QString db = server.folder() + QStringLiteral("/data/vmhygl.db");
            QVERIFY(QFile::copy(server.folder() + QStringLiteral("/template/vmhygl.db"), db));
            QVERIFY(runSql(db, sql.constData()));
        }
        if (starts) {
            QString error;
            QVERIFY2(server.start(&error), qPrintable(error));
        } else {
            // The server must end with exit code 1 and print the version-mismatch message.
            QCOMPARE(server.runToExit(), 1);
            QVERIFY(server.output().contains(QStringLiteral("服务器版本号和数据库版本号不一致，请更新保持一致")));
        }
    }

    void configurationFailures()
    {
        {
            ServerFixture server;
            server.setConfigValue(QStringLiteral("Port"), QString());
            QCOMPARE(server.runToExit(), 1);
            // An empty Port ends the start with exit code 1 and the port message.
            QVERIFY(server.output().contains(QStringLiteral("请配置通讯端口号！")));
        }
        {
            // Without a database name the attachment still runs, but nothing listens.
            ServerFixture server;
            server.setConfigValue(QStringLiteral("DataBaseName"), QString());
            QCOMPARE(server.runToExit(), 1);
            // The database file is still created even though the start fails.
            if (!server.onPostgres()) QVERIFY(QFileInfo::exists(server.databasePath()));
        }
    }

    void otherDatabaseName()
    {
        ServerFixture server;
        // On PostgreSQL the name is the database's in the cluster, which the fixture itself sets.
        if (server.onPostgres()) QSKIP("a database file of another name is SQLite's");
        const QString shop = server.folder() + QStringLiteral("/data/shop2.db");
        QVERIFY(QFile::copy(server.folder() + QStringLiteral("/template/vmhygl.db"), shop));
        // The copy is made writable before it is edited.
        QFile::setPermissions(shop, QFile::ReadOwner | QFile::WriteOwner);
        // A distinct company name in the copy proves that shop2.db was the file attached when the
        // name is read back.
        QVERIFY(runSql(shop, "update s_gs set mch='第二家' where bh='001'"));
        server.setConfigValue(QStringLiteral("DataBaseName"), QStringLiteral("shop2"));
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto c = server.connect();
        QCOMPARE(firstValue(*c, QStringLiteral("select mch from s_gs where bh='001'")), QStringLiteral("第二家"));
    }

    void secondInstanceEnds()
    {
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The second process shares the first one's settings directory. The offscreen platform
        // lets it run without a display.
        env.insert(QStringLiteral("VMHYGL_SETTINGS_DIR"), server.settingsDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        // Merged channels let readAll see the message whichever stream it is written to.
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(server.folder() + QStringLiteral("/vmhygl_server"), {});
        QVERIFY(second.waitForFinished(20000));
        // A second instance ends with code 0 and the already-running message, and the first server
        // keeps running.
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAll()).contains(QStringLiteral("程序已经运行！")));
        QVERIFY(server.running());
    }

    void commandLineClient()
    {
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto hysql = [&](const QStringList& args, const QByteArray& input = {}) {
            QProcess p;
            p.start(QStringLiteral(VMHYGL_HYSQL_BINARY), QStringList{QStringLiteral("--port"), QString::number(server.port())} + args);
            // stdin is closed after the input is written, so the client sees its end. The lambda
            // answers exit code, stdout and stderr.
            p.write(input);
            p.closeWriteChannel();
            p.waitForFinished(20000);
            return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()));
        };
        auto [rc, out, err] = hysql({QStringLiteral("--method"), QStringLiteral("getmaxcount")});
        QCOMPARE(rc, 0);
        // getmaxcount prints the version text, a tab and 0.
        QCOMPARE(out, QString::fromLatin1(common::kVersionText) + QStringLiteral("\t0\n"));

        std::tie(rc, out, err) = hysql({QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--exec"),
                                        QStringLiteral("insert into s_gs (bh, mch) values ('002', 'a\tb'); insert into s_czy (bh, mch) values ('x1', '甲')")});
        QVERIFY2(rc == 0, qPrintable(err));
        std::tie(rc, out, err) = hysql({QStringLiteral("--user"), QStringLiteral("admin")},
                                       "my@sql@% select s_gs.bh, s_gs.mch, s_czy.zjm from s_gs left join s_czy on s_czy.bh='x1' where s_gs.bh='002'");
        QCOMPARE(rc, 0);
        // A header of column names comes first. A tab inside a value is escaped as "\t", and the
        // unset nullable zjm prints as "\N".
        QCOMPARE(out, QStringLiteral("bh\tmch\tzjm\n002\ta\\tb\t\\N\n"));

        std::tie(rc, out, err) = hysql({QStringLiteral("--user"), QStringLiteral("nobody"), QStringLiteral("select 1")});
        QCOMPARE(rc, 1);
        // An unknown user ends with code 1 and the user message on stderr.
        QVERIFY(err.contains(QStringLiteral("用户编号不存在！")));
        std::tie(rc, out, err) = hysql({QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("select * from nothing")});
        QCOMPARE(rc, 1);
        // The error for a missing table names that table.
        QVERIFY(err.contains(QStringLiteral("nothing")));
        std::tie(rc, out, err) = hysql({QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--method"), QStringLiteral("back_sj")});
        QCOMPARE(rc, 0);
        QCOMPARE(out, QStringLiteral("true\n"));
    }
};

// Only a QCoreApplication is created; no GUI is needed.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
