// The service window's work against an in-process channel: the session list, stopping and
// starting the service, backup while clients write, restore and detach.
#include <QtTest>

#include <sqlite3.h>

#include <QApplication>
#include <QCborArray>
#include <QLineEdit>
#include <QTableWidget>

#include <atomic>
#include <thread>

#include "common/dialogs.h"
#include "common/remoteconnection.h"
#include "launcher/loginprocedure.h"
#include "common/version.h"
#include "server/attach.h"
#include "server/backup.h"
#include "server/backupwindow.h"
#include "server/channel.h"
#include "server/connectionregistry.h"
#include "server/connectwindow.h"
#include "server/database.h"
#include "server/serverstate.h"
#include "server/servicecontroller.h"
#include "server/servicewindow.h"
#include "tests/support/serverfixture.h"

using namespace server;

namespace {

// Opens the file read-only, steps the statement once and returns the first column of the first row
// as text; it returns "ERROR" if opening, preparing or stepping fails or there is no row, and an
// empty string if that cell is NULL.
QString scalarOf(const QString& dbPath, const char* sql)
{
    sqlite3* db = nullptr;
    QString out = QStringLiteral("ERROR");
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // sqlite3_finalize accepts a null statement, so it can run even when prepare failed.
        sqlite3_finalize(st);
    }
    // Runs even when open failed, because sqlite3_open_v2 can still hand back a handle that must
    // be closed; closing null is harmless.
    sqlite3_close(db);
    return out;
}

}  // namespace

// Qt Test calls init before and cleanup after each private slot, so every test starts with a fresh
// temporary folder, a freshly attached database, its own listener thread and a new controller.
class TestService : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The folder and everything in it is removed when cleanup resets this pointer.
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        QDir().mkpath(folder + QStringLiteral("/template"));
        QDir().mkpath(folder + QStringLiteral("/back"));
        // The template is copied under template/ and then made owner read-write, whatever
        // permissions the copy carried over, before AttachDatabase works from the folder.
        QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), folder + QStringLiteral("/template/vmhygl.db"));
        QFile::setPermissions(folder + QStringLiteral("/template/vmhygl.db"), QFile::ReadOwner | QFile::WriteOwner);
        m_config.folder = folder;
        m_config.databaseName = QStringLiteral("vmhygl");
        // If attaching does not report Ok, init fails and the test slot does not run.
        QCOMPARE(int(AttachDatabase(m_config)), int(AttachResult::Ok));
        m_state = std::make_unique<ServerState>();
        m_registry = std::make_unique<ConnectionRegistry>();
        // The context keeps raw pointers to the state and the registry, so both must outlive it;
        // cleanup resets the context before them.
        m_context = std::make_unique<ServerContext>(ServerContext{m_config, ChannelSettings{}, m_state.get(), m_registry.get()});
        // The listener runs on its own thread, as the test's thread blocks in its calls.
        m_serverThread = std::make_unique<QThread>();
        m_serverThread->start();
        // Built without a parent, so it can be moved to the server thread and deleted there.
        m_channel = new ChannelServer(m_context.get());
        m_channel->moveToThread(m_serverThread.get());
        bool listening = false;
        // The blocking queued call runs the lambda on the server thread and waits, which keeps the
        // by-reference capture of the local valid and sets m_port before init goes on; port 0 lets
        // the system pick a free port.
        QMetaObject::invokeMethod(m_channel, [&] {
            listening = m_channel->listen(QHostAddress::LocalHost, 0);
            m_port = m_channel->serverPort();
        }, Qt::BlockingQueuedConnection);
        QVERIFY(listening);
        m_controller = std::make_unique<ServiceController>(m_config, m_state.get());
        m_controller->setChannel(m_channel);
    }

    void cleanup()
    {
        // Teardown runs in reverse: the controller that holds the channel goes first, the channel
        // is deleted on its own thread before that thread stops, and the context it was built with
        // is released only after.
        m_controller.reset();
        m_channel->closeAll();
        QMetaObject::invokeMethod(m_channel, [this] { delete m_channel; }, Qt::BlockingQueuedConnection);
        m_serverThread->quit();
        m_serverThread->wait();
        m_context.reset();
        m_registry.reset();
        m_state.reset();
        m_dir.reset();
    }

    void stopAndStart()
    {
        auto client = connect();
        // The session row is written straight into the table, which is what refresh counts as a
        // logged-in client.
        QVERIFY(client->execute(QStringLiteral("my@sql@% insert into FuWQDLMX (YongHBM) values ('c1')")));
        QVERIFY(m_controller->refresh());
        QCOMPARE(m_controller->loggedInCount(), 1);
        // A session row makes the stop refuse, and the client's queries still work afterwards.
        QCOMPARE(int(m_controller->stopService()), int(ServiceController::StopResult::ClientsConnected));
        QVERIFY(client->open(QStringLiteral("my@sql@% select 1"), nullptr));

        // With no session rows (a client may still be connected) the service stops.
        QVERIFY(m_controller->deleteSession(QStringLiteral("c1")));
        // Once stopped, the existing client's query fails, and a new connection still reaches the
        // port but its login fails.
        QCOMPARE(int(m_controller->stopService()), int(ServiceController::StopResult::Stopped));
        QVERIFY(!client->open(QStringLiteral("my@sql@% select 1"), nullptr));
        auto late = std::make_unique<common::RemoteConnection>();
        QVERIFY(late->connectTo(QStringLiteral("127.0.0.1"), m_port));
        QCOMPARE(int(late->login(QStringLiteral("admin"), QString())), int(common::LoginOutcome::Failed));

        // After the restart, both the old connection and the late one work again without
        // reconnecting.
        m_controller->startService();
        QVERIFY(client->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QCOMPARE(int(late->login(QStringLiteral("admin"), QString())), int(common::LoginOutcome::Ok));
    }

    // A disconnect at zero leaves the count at zero, as does a second disconnect after a single
    // connect; once stopped, a connect is refused and not counted.
    void countNeverBelowZero()
    {
        ServerState s;
        s.clientDisconnected();
        QCOMPARE(s.connectedCount(), 0);
        QVERIFY(s.clientConnected());
        s.clientDisconnected();
        s.clientDisconnected();
        QCOMPARE(s.connectedCount(), 0);
        s.setStopped(true);
        QVERIFY(!s.clientConnected());
        QCOMPARE(s.connectedCount(), 0);
    }

    void deletingASessionLetsTheOperatorInElsewhere()
    {
        // An empty user skips the login in connect, so RunLogin does the whole login itself.
        auto first = connect(QString());
        launcher::LoginInput in;
        in.code = QStringLiteral("admin");
        in.computerName = QStringLiteral("pc1");
        in.mark = QStringLiteral("PC1");
        in.clientVersion = QString::fromLatin1(common::kVersionText);
        QCOMPARE(int(launcher::RunLogin(*first, in).outcome), int(launcher::LoginOutcome::Ok));
        auto second = connect(QString());
        in.mark = QStringLiteral("PC2");
        // Same code from a different mark: the second client is refused while the first session
        // row exists.
        QCOMPARE(int(launcher::RunLogin(*second, in).outcome), int(launcher::LoginOutcome::LoggedInElsewhere));
        QVERIFY(m_controller->refresh());
        // value(0) yields a default entry on an empty list, so a missing session fails the
        // comparison.
        QCOMPARE(m_controller->sessions().value(0).code, QStringLiteral("admin"));
        QVERIFY(m_controller->deleteSession(QStringLiteral("admin")));
        // Deleting the row lets the second client in while the first stays usable.
        QCOMPARE(int(launcher::RunLogin(*second, in).outcome), int(launcher::LoginOutcome::Ok));
        QVERIFY(first->open(QStringLiteral("my@sql@% select 1"), nullptr));  // the first client keeps working
    }

    void backupWhileClientsWrite()
    {
        auto admin = connect();
        // A table of the test's own: no client text changes the schema, so it is made on the file.
        {
            // The scope ends the handle's lifetime before any writer starts.
            auto db = Database::open(m_config.databasePath());
            db->execute(QStringLiteral("create table t_busy (client int, n int, pad varchar(100))"));
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        // Eight writer threads, each with its own connection, insert up to 5000 rows with a
        // 90-character pad until stop is set; c is captured by value so each thread writes its own
        // number.
        for (int c = 0; c < 8; ++c)
            writers.emplace_back([&, c] {
                common::RemoteConnection conn;
                // A writer that cannot connect just ends; the row count checked later shows
                // whether any wrote.
                if (!conn.connectTo(QStringLiteral("127.0.0.1"), m_port)) return;
                conn.login(QStringLiteral("admin"), QString());
                for (int n = 0; !stop && n < 5000; ++n)
                    conn.execute(QStringLiteral("my@sql@% insert into t_busy values (%1, %2, '%3')").arg(c).arg(n).arg(QString(90, QLatin1Char('p'))));
            });
        // Waits 300 ms while processing events, so the writers are inserting when the backup
        // starts.
        QTest::qWait(300);
        const QString file = m_dir->filePath(QStringLiteral("busy.bak"));
        QString error;
        // stop is set only after the backup returns, so the copy is taken under load, and every
        // writer is joined before the file is read.
        QVERIFY2(m_controller->backupTo(file, &error), qPrintable(error));
        stop = true;
        for (auto& t : writers) t.join();
        // The backup must pass SQLite's integrity check, hold some rows written during the run,
        // and be accepted by IsSystemDatabase.
        QCOMPARE(scalarOf(file, "pragma integrity_check"), QStringLiteral("ok"));
        QVERIFY(scalarOf(file, "select count(*) from t_busy").toInt() > 0);
        QVERIFY(IsSystemDatabase(file));
    }

    void restoreBringsBackExactlyTheBackup()
    {
        auto admin = connect();
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('101', '备份前')")));
        const QString file = m_dir->filePath(QStringLiteral("one.bak"));
        QVERIFY(m_controller->backupTo(file));
        // After the backup, row 101 is removed and row 102 added, so only a true restore gives
        // back 101 without 102.
        QVERIFY(admin->execute(QStringLiteral("my@sql@% delete from s_gs where bh='101'; insert into s_gs (bh, mch) values ('102', '备份后')")));
        QCOMPARE(int(m_controller->restoreFrom(file)), int(ServiceController::RestoreResult::Restored));
        QCborMap r;
        // group_concat over the ordered subquery joins the bh values in sorted order, so the
        // expected "001,101" means the restored table holds exactly those two rows.
        QVERIFY(admin->open(QStringLiteral("my@sql@% select group_concat(bh, ',') from (select bh from s_gs order by bh)"), &r));
        // The result map keeps rows as an array of row arrays; at(0).at(0) is the first cell.
        QCOMPARE(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("001,101"));

        // Refused while a session row exists.
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into FuWQDLMX (YongHBM) values ('x')")));
        // A session row written after the restore makes the next restore refuse with SessionsOpen.
        QCOMPARE(int(m_controller->restoreFrom(file)), int(ServiceController::RestoreResult::SessionsOpen));
    }

    // "damaged" and "other" are markers that the test turns into real files; the other two rows
    // are written as they stand.
    void restoreRefusesWhatIsNoBackup_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << QByteArray("this is not a database\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("damaged backup") << QByteArray("damaged");  // filled in below
        QTest::newRow("another database") << QByteArray("other");
    }
    void restoreRefusesWhatIsNoBackup()
    {
        QFETCH(QByteArray, content);
        auto admin = connect();
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('201', '现有')")));
        const QString file = m_dir->filePath(QStringLiteral("bad.bak"));
        // A real backup gets 4096 bytes of 0xAB written from its midpoint and then loses its last
        // 1000 bytes; for a file of size S, the write ends at S/2+4096, growing the file if S is
        // under 8192.
        if (content == "damaged") {
            QVERIFY(m_controller->backupTo(file));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(4096, '\xAB'));
            f.resize(f.size() - 1000);
        } else if (content == "other") {
            sqlite3* db = nullptr;
            sqlite3_open(file.toUtf8().constData(), &db);
            sqlite3_exec(db, "create table s_gs (bh text)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Every case must fail and leave the live data as it was: row 201, inserted first, is
        // still counted once.
        QCOMPARE(int(m_controller->restoreFrom(file)), int(ServiceController::RestoreResult::Failed));
        QCborMap r;
        QVERIFY(admin->open(QStringLiteral("my@sql@% select count(*) from s_gs where bh='201'"), &r));
        QCOMPARE(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toInteger(), 1);
    }

    void detachLeavesADatabaseTheNextStartAttaches()
    {
        auto admin = connect();
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('301', '分离前')")));
        QString error;
        // After detaching, queries on an existing connection fail.
        QVERIFY2(m_controller->detach(&error), qPrintable(error));
        QVERIFY(!admin->open(QStringLiteral("my@sql@% select 1"), nullptr));
        // The WAL file must be absent or empty, so every committed row sits in the main file.
        QVERIFY(!QFileInfo::exists(m_config.attachPath() + QStringLiteral("-wal")) || QFileInfo(m_config.attachPath() + QStringLiteral("-wal")).size() == 0);
        // The file alone holds everything: copied elsewhere, it opens with the row.
        const QString copy = m_dir->filePath(QStringLiteral("moved.db"));
        QVERIFY(QFile::copy(m_config.attachPath(), copy));
        QCOMPARE(scalarOf(copy, "select mch from s_gs where bh='301'"), QStringLiteral("分离前"));
        // Attaching again reports Ok, so the detached file is one the next start accepts.
        QCOMPARE(int(AttachDatabase(m_config)), int(AttachResult::Ok));
    }

    void windowStopRefusalAndBackupQuestions()
    {
        // The recorder collects the texts of the dialogs the windows show, and queueAnswer sets
        // the reply to the next question.
        common::DialogRecorder rec;
        Tmainfrm window(m_controller.get(), m_registry.get());
        QCOMPARE(window.stateText(), QStringLiteral("启用状态"));
        auto admin = connect();
        // The row fills the login time, address, code and name columns; after refreshSessions the
        // count shows 1 and grid column 1 holds the address.
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into FuWQDLMX (DengLSJ, IPDiZ, YongHBM, YongHM) values ('2026-12-12 09:00', '10.0.0.2', 'c1', 'c1')")));
        window.refreshSessions();
        QCOMPARE(window.countText(), QStringLiteral("1"));
        QCOMPARE(window.sessionGrid()->item(0, 1)->text(), QStringLiteral("10.0.0.2"));
        // With a session row listed, the stop is refused with a message and the state text stays
        // as it was.
        window.stopService();
        QCOMPARE(rec.lastText(), QStringLiteral("客户端正连接，不能终止服务"));
        QCOMPARE(window.stateText(), QStringLiteral("启用状态"));
        // Selecting row 0 gives deleteSelectedSession its target; with the count back to 0 the
        // stop goes through.
        window.sessionGrid()->setCurrentCell(0, 0);
        window.deleteSelectedSession();
        QCOMPARE(window.countText(), QStringLiteral("0"));
        window.stopService();
        QCOMPARE(window.stateText(), QStringLiteral("停止状态"));
        // The service is restarted for the backup and restore steps that follow.
        window.startService();

        // Backup into a folder that does not exist yet: asked, created, written.
        Tsjbfhffrm backup(m_controller.get(), Tsjbfhffrm::Page::Backup);
        backup.folderField()->setText(m_dir->filePath(QStringLiteral("new/folder")));
        backup.fileField()->setText(QStringLiteral("x.bak"));
        rec.clear();
        backup.backup();
        // The two texts come in order; with no answer queued the folder question was taken as yes,
        // since the file exists afterwards.
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("该路径名不存在，新建路径吗？"), QStringLiteral("数据备份成功！")}));
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("new/folder/x.bak"))));
        // Again: overwrite? No stops.
        Tsjbfhffrm again(m_controller.get(), Tsjbfhffrm::Page::Backup);
        again.folderField()->setText(m_dir->filePath(QStringLiteral("new/folder")));
        again.fileField()->setText(QStringLiteral("x.bak"));
        rec.clear();
        // Answering no to the overwrite question stops the backup, so no success text follows.
        rec.queueAnswer(false);
        again.backup();
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("该备份文件已经存在，覆盖吗？")});

        Tsjbfhffrm restore(m_controller.get(), Tsjbfhffrm::Page::Restore);
        rec.clear();
        // An empty field and a missing file each give their own message; the existing backup
        // restores because the session row was deleted earlier.
        restore.restore();
        QCOMPARE(rec.lastText(), QStringLiteral("请输入备份文件名！"));
        restore.restoreField()->setText(m_dir->filePath(QStringLiteral("none.bak")));
        restore.restore();
        QCOMPARE(rec.lastText(), QStringLiteral("文件名不存在！"));
        restore.restoreField()->setText(m_dir->filePath(QStringLiteral("new/folder/x.bak")));
        restore.restore();
        QCOMPARE(rec.lastText(), QStringLiteral("数据恢复成功！"));
    }

    // The connection window tells a template it cannot lay down from a database it cannot open:
    // the first asks for a reinstallation.
    void connectionWindowNamesTheTemplateCopy()
    {
        // A directory of its own, separate from the fixture's, so at first no template exists.
        QTemporaryDir dir;
        const QString folder = dir.path();
        QFile ini(folder + QStringLiteral("/Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Set]\nIP=\nuser=sa\npass=\nDataBaseName=vmhygl\nPort=1\n");
        ini.close();
        // No template at all.
        QCOMPARE(int(SaveAndTestConnection(folder, {QString(), QStringLiteral("sa"), QString(), true})),
                 int(ConnectionTest::TemplateCopyFailed));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/data/vmhygl.db")));
        // With it, the database is laid down and opens.
        QDir().mkpath(folder + QStringLiteral("/template"));
        QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), folder + QStringLiteral("/template/vmhygl.db"));
        QCOMPARE(int(SaveAndTestConnection(folder, {QString(), QStringLiteral("sa"), QString(), true})),
                 int(ConnectionTest::Ok));
    }

private:
    // Returns null if the TCP connect fails; the login result is ignored, so a failed login only
    // shows when later calls fail; an empty user skips the login.
    std::unique_ptr<common::RemoteConnection> connect(const QString& user = QStringLiteral("admin"))
    {
        auto c = std::make_unique<common::RemoteConnection>();
        if (!c->connectTo(QStringLiteral("127.0.0.1"), m_port)) return nullptr;
        if (!user.isEmpty()) c->login(user, QString());
        return c;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    ServerConfig m_config;
    std::unique_ptr<ServerState> m_state;
    std::unique_ptr<ConnectionRegistry> m_registry;
    std::unique_ptr<ServerContext> m_context;
    std::unique_ptr<QThread> m_serverThread;
    // Has no parent; cleanup deletes it on the server thread.
    ChannelServer* m_channel = nullptr;
    quint16 m_port = 0;
    std::unique_ptr<ServiceController> m_controller;
};

// QTEST_MAIN supplies main; with the widgets module in use it creates a QApplication, which the
// window tests need.
QTEST_MAIN(TestService)
#include "test_service.moc"
