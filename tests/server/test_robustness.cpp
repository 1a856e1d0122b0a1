// What a peer sends cannot break the server: bad frames close that connection only; many
// clients at once lose nothing; a killed server restarts with every acknowledged write.
#include <QtTest>

#include <QCborArray>
#include <QCborValue>
#include <QTcpSocket>
#include <QtEndian>

#include <atomic>
#include <thread>

#include "common/frame.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// Four bytes holding n in big-endian order, the length the server reads ahead of a frame body; for
// example, 10 gives 00 00 00 0A.
QByteArray lengthPrefix(quint32 n)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(n, b.data());
    return b;
}

// The body's size is cast to quint32 and written in front of it, so a well-formed body reaches the
// server as one complete frame.
QByteArray framed(const QByteArray& body)
{
    return lengthPrefix(static_cast<quint32>(body.size())) + body;
}

// True when the server closes the raw connection within the time given.
bool closedByServer(QTcpSocket& s, int ms)
{
    // The state is checked both before and after the wait because the socket only notices the
    // server's close while it handles incoming data. readAll throws away any error reply so it
    // cannot fill the read buffer. Each round waits at most 100 ms, so a 10000 ms deadline allows
    // about a hundred rounds.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (s.state() == QAbstractSocket::UnconnectedState) return true;
        s.waitForReadyRead(100);
        s.readAll();
        if (s.state() == QAbstractSocket::UnconnectedState) return true;
    }
    return false;
}

}  // namespace

class TestRobustness : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The timeout is set before start so the server reads it. At 1 s, the truncated frame and
        // the client that reads nothing are dropped well inside the tests' waits.
        m_server.setSocketSetting(QStringLiteral("Settings/FrameTimeout"), 1);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
    }

    // Each row is a byte string a peer might send: a length out of range, an empty frame, bytes
    // that are not CBOR, CBOR that is not a map, a map with extra bytes, a missing or unknown op,
    // an unknown method, and a frame cut short.
    void badFramesCloseThatConnectionOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QCborMap unknownOp;
        unknownOp[QLatin1String("op")] = QLatin1String("drop_everything");
        QCborMap noOp;
        noOp[QLatin1String("text")] = QLatin1String("my@sql@% delete from s_gs");
        QCborMap unknownMethod;
        unknownMethod[QLatin1String("op")] = QLatin1String("method");
        unknownMethod[QLatin1String("name")] = QLatin1String("format_disk");
        // The announced length can never be met by the 64 bytes that follow, so the close has to
        // come from the length alone, not from waiting for the body.
        QTest::newRow("length above the maximum") << lengthPrefix(0xFFFFFFFFu) + QByteArray(64, 'x');
        QTest::newRow("zero length") << lengthPrefix(0);
        QTest::newRow("not CBOR") << framed(QByteArray("\xff\xfe garbage", 10));
        QTest::newRow("CBOR array") << framed(QCborValue(QCborArray{1, 2}).toCbor());
        QTest::newRow("map with trailing bytes") << framed(QCborValue(unknownOp).toCbor() + "zz");
        QTest::newRow("unknown op") << framed(QCborValue(unknownOp).toCbor());
        QTest::newRow("no op") << framed(QCborValue(noOp).toCbor());
        QTest::newRow("unknown method") << framed(QCborValue(unknownMethod).toCbor());
        // Only 10 of the 100 announced bytes arrive and then nothing more, so only the frame
        // timeout can end this connection.
        QTest::newRow("half a frame, then silence") << lengthPrefix(100) + QByteArray(10, 'a');
    }
    // After the raw socket is closed, the admin connection must still answer. The count of 1 also
    // shows that the delete in the "no op" row was never run.
    void badFramesCloseThatConnectionOnly()
    {
        QFETCH(QByteArray, bytes);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(bytes);
        raw.waitForBytesWritten(1000);
        QVERIFY(closedByServer(raw, 10000));
        QCborMap r;
        QVERIFY2(m_admin->open(QStringLiteral("my@sql@% select count(*) from s_gs"), &r), qPrintable(m_admin->lastError()));
        QCOMPARE(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toInteger(), 1);
    }

    // Five times over, a peer logs in, starts a 200000-row query and drops the socket with abort,
    // without waiting. The server must still answer admin afterwards.
    void peerGoneMidRequest()
    {
        for (int i = 0; i < 5; ++i) {
            QTcpSocket raw;
            raw.connectToHost(QHostAddress::LocalHost, m_server.port());
            QVERIFY(raw.waitForConnected(5000));
            QCborMap login;
            login[QLatin1String("op")] = QLatin1String("login");
            login[QLatin1String("user")] = QLatin1String("admin");
            QCborMap big;
            big[QLatin1String("op")] = QLatin1String("open");
            big[QLatin1String("text")] = QLatin1String("my@sql@% with recursive n(i) as (select 1 union all select i+1 from n where i<200000) select i from n");
            raw.write(common::EncodeFrame(login) + common::EncodeFrame(big));
            raw.waitForBytesWritten(1000);
            raw.abort();
        }
        QVERIFY(m_admin->open(QStringLiteral("my@sql@% select 1"), nullptr));
    }

    void clientThatReadsNothingIsDropped()
    {
        // A 64 MB answer never read: the server keeps a few megabytes waiting, then lets go.
        QTcpSocket raw;
        // This caps how much Qt pulls from the kernel, so the unread data backs up into the
        // server's sending side.
        raw.setReadBufferSize(64 * 1024);  // the socket itself reads no further ahead
        raw.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(raw.waitForConnected(5000));
        QCborMap login;
        login[QLatin1String("op")] = QLatin1String("login");
        login[QLatin1String("id")] = 1;
        login[QLatin1String("user")] = QLatin1String("admin");
        login[QLatin1String("password")] = QString();
        QCborMap big;
        big[QLatin1String("op")] = QLatin1String("open");
        big[QLatin1String("id")] = 2;
        // There are 65536 rows, each with a 1000-character zero-padded string: about 65536 × 1000
        // bytes, which is the 64 MB the test speaks of.
        big[QLatin1String("text")] = QLatin1String(
            "my@sql@% with recursive n(i) as (select 1 union all select i+1 from n where i<65536) select i, printf('%01000d', i) from n");
        raw.write(common::EncodeFrame(login) + common::EncodeFrame(big));
        raw.waitForBytesWritten(1000);
        // Nothing is read for 4 s, so the server's unsent data stalls for longer than the 1 s
        // FrameTimeout.
        QTest::qWait(4000);  // FrameTimeout is 1 s here
        qint64 received = 0;
        QDeadlineTimer deadline(20000);
        while (raw.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            raw.waitForReadyRead(200);
            received += raw.readAll().size();
        }
        received += raw.readAll().size();
        QCOMPARE(raw.state(), QAbstractSocket::UnconnectedState);
        // 64ll << 20 is 67108864 bytes. Receiving less than that shows the server dropped the
        // connection before sending the whole answer.
        QVERIFY2(received < 64ll << 20, qPrintable(QString::number(received)));
        QVERIFY(m_admin->open(QStringLiteral("my@sql@% select 1"), nullptr));
    }

    void manyClientsLoseNothing()
    {
        // A table of the test's own: no client text changes the schema, so it is made on the file.
        QVERIFY(m_server.maintain(QStringLiteral("create table t_load (client int not null, n int not null, primary key (client, n))")));
        // 16 clients × 200 inserts gives 3200 rows. The primary key (client, n) makes any doubled
        // insert fail and count as a failure.
        constexpr int kClients = 16;
        constexpr int kInserts = 200;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                auto conn = m_server.connect();
                if (!conn) {
                    // A client that cannot connect counts all its inserts as failed, so the zero
                    // check below catches it.
                    failures += kInserts;
                    return;
                }
                for (int n = 0; n < kInserts; ++n)
                    if (!conn->execute(QStringLiteral("my@sql@% insert into t_load (client, n) values (%1, %2)").arg(c).arg(n))) ++failures;
            });
        }
        // failures is read only after every thread has been joined.
        for (auto& t : threads) t.join();
        QCOMPARE(failures.load(), 0);
        QCborMap r;
        QVERIFY(m_admin->open(QStringLiteral("my@sql@% select count(*), count(distinct client) from t_load"), &r));
        const QCborArray row = r.value(QLatin1String("rows")).toArray().at(0).toArray();
        QCOMPARE(row.at(0).toInteger(), kClients * kInserts);
        QCOMPARE(row.at(1).toInteger(), kClients);
    }

    // A fixture of its own, so the kill and restart leave m_server and m_admin untouched for the
    // other tests.
    void killedServerKeepsAcknowledgedWrites()
    {
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        {
            auto admin = server.connect();
            QVERIFY(server.maintain(QStringLiteral("create table t_crash (client int not null, n int not null, note varchar(200))")));
        }
        constexpr int kClients = 4;
        // Each thread writes only to acknowledged[c] for its own c, so the vectors need no lock.
        // They are read only after the join.
        std::vector<std::vector<int>> acknowledged(kClients);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                auto conn = server.connect();
                if (!conn) return;
                // n only ever grows, so the last entry in acknowledged[c] is the highest n the
                // server confirmed. A failed execute, as happens once the server is killed, ends
                // that thread.
                for (int n = 0; !stop && n < 100000; ++n) {
                    if (!conn->execute(QStringLiteral("my@sql@% insert into t_crash values (%1, %2, '%3'); update t_crash set note=note where client=%1 and n=%2")
                                           .arg(c).arg(n).arg(QString(150, QLatin1Char('x')))))
                        return;
                    acknowledged[c].push_back(n);
                }
            });
        }
        // Clients write for 1.5 s before the kill. stop is set only afterwards, for threads whose
        // connection has not failed yet.
        QTest::qWait(1500);
        server.kill();
        stop = true;
        for (auto& t : threads) t.join();
        int total = 0;
        for (const auto& a : acknowledged) total += static_cast<int>(a.size());
        QVERIFY2(total > 0, "no write was acknowledged before the kill");

        // The same fixture is started again, and the rows written before the kill are looked for
        // through it.
        QVERIFY2(server.start(&error), qPrintable(error));
        auto admin = server.connect();
        QVERIFY(admin);
        QCborMap r;
        // The SQLite file's own check; PostgreSQL recovers from its log before it takes a connection.
        if (!server.onPostgres()) {
            QVERIFY(admin->open(QStringLiteral("my@sql@% pragma integrity_check"), &r));
            QCOMPARE(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("ok"));
        }
        // Clients with nothing acknowledged are skipped, since there is nothing to look for.
        for (int c = 0; c < kClients; ++c) {
            if (acknowledged[c].empty()) continue;
            QVERIFY(admin->open(QStringLiteral("my@sql@% select count(*), max(n) from t_crash where client=%1").arg(c), &r));
            const QCborArray row = r.value(QLatin1String("rows")).toArray().at(0).toArray();
            // Every acknowledged insert is there (one more may have landed unacknowledged).
            QVERIFY(row.at(0).toInteger() >= qint64(acknowledged[c].size()));
            // Because n rises one by one, max(n) being at least the last acknowledged n shows the
            // newest confirmed write survived.
            QVERIFY(row.at(1).toInteger() >= acknowledged[c].back());
        }
    }

private:
    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_admin;
};

QTEST_GUILESS_MAIN(TestRobustness)
#include "test_robustness.moc"
