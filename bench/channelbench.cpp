// Measures the command channel against its floor and against in-process work, side by side
// in one run:
//   (a) round trip of a raw framed echo over loopback (the floor for any request),
//   (b) round trip of a one-row select over the channel,
//   (c) the same select in-process on the same database file,
//   (d) receiving a 100,000-row result over the channel ÷ reading the same rows in-process.
// Usage: channelbench [rounds]
#include <QCborMap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "common/dataset.h"
#include "common/frame.h"
#include "server/database.h"
#include "tests/support/serverfixture.h"

namespace {

// Echoes every frame back, on its own thread.
class EchoServer : public QThread {
public:
    quint16 port = 0;
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        m_ready.release();
        if (!server.waitForNewConnection(30000)) return;
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        common::FrameReader reader(common::kMaxRequestFrame);
        while (s->state() == QAbstractSocket::ConnectedState) {
            if (!s->waitForReadyRead(1000)) continue;
            reader.append(s->readAll());
            QByteArray body;
            while (reader.next(&body) == common::FrameReader::Status::Frame) {
                const auto m = common::DecodeMessage(body);
                s->write(common::EncodeFrame(m.value_or(QCborMap())));
                s->flush();
            }
        }
    }
    void waitReady() { m_ready.acquire(); }

private:
    QSemaphore m_ready;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double medianMicros(int rounds, F f)
{
    std::vector<double> t;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        f();
        t.push_back(timer.nsecsElapsed() / 1000.0);
    }
    return median(t);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    QTextStream out(stdout);

    testsupport::ServerFixture server;
    QString error;
    if (!server.start(&error)) {
        out << "server did not start: " << error << Qt::endl;
        return 1;
    }
    auto conn = server.connect();
    conn->execute(QStringLiteral("my@sql@% create table t_bench (id integer primary key, bh varchar(20), mch varchar(50), je decimal(18,2), rq datetime)"));
    conn->execute(QStringLiteral("my@sql@% with recursive n(i) as (select 1 union all select i+1 from n where i<100000) "
                                 "insert into t_bench select i, 'B' || i, '商品名称' || i, i * 1.25, '2026-12-12 10:00:00' from n"));

    // (a) raw echo
    EchoServer echo;
    echo.start();
    echo.waitReady();
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, echo.port);
    raw.waitForConnected(5000);
    raw.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QCborMap ping;
    ping[QLatin1String("op")] = QLatin1String("open");
    ping[QLatin1String("text")] = QLatin1String("my@sql@% select * from t_bench where id=42");
    common::FrameReader reader(common::kMaxAnswerFrame);
    auto echoOnce = [&] {
        raw.write(common::EncodeFrame(ping));
        raw.flush();
        QByteArray body;
        while (reader.next(&body) != common::FrameReader::Status::Frame) {
            raw.waitForReadyRead(1000);
            reader.append(raw.readAll());
        }
    };

    auto local = server::Database::open(server.databasePath());
    // Reads every row of a query in-process, touching every value.
    auto readLocally = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(local->handle(), sql, -1, &st, nullptr);
        qint64 sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
        sqlite3_finalize(st);
        return sink;
    };

    // (a), (b), (c) interleaved round by round, so the machine's noise falls on all alike.
    const QString select = QStringLiteral("my@sql@% select * from t_bench where id=42");
    std::vector<double> ta, tb, tc;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        echoOnce();
        ta.push_back(timer.nsecsElapsed() / 1000.0);
        timer.start();
        conn->open(select, nullptr);
        tb.push_back(timer.nsecsElapsed() / 1000.0);
        timer.start();
        readLocally("select * from t_bench where id=42");
        tc.push_back(timer.nsecsElapsed() / 1000.0);
    }
    raw.abort();
    const double echoUs = median(ta), channelUs = median(tb), localUs = median(tc);
    const double answerUs = medianMicros(rounds, [&] { local->queryAnswer(select.mid(8), {}); });

    // (d) 100,000 rows, interleaved too.
    const int bigRounds = std::max(3, rounds / 200);
    const QString all = QStringLiteral("my@sql@% select * from t_bench");
    std::vector<double> td, te, tf;
    common::DataSet dataSet;
    QByteArray answer;
    for (int i = 0; i < bigRounds; ++i) {
        timer.start();
        conn->openBody(all, &answer);
        td.push_back(timer.nsecsElapsed() / 1000.0);
        timer.start();
        dataSet.loadResultBody(answer);
        tf.push_back(timer.nsecsElapsed() / 1000.0);
        timer.start();
        readLocally("select * from t_bench");
        te.push_back(timer.nsecsElapsed() / 1000.0);
    }
    const double bigChannelUs = median(td), bigLocalUs = median(te), loadUs = median(tf);

    // Where the large result's time goes (for tuning; not part of the aims).
    QByteArray encoded;
    const double encodeUs = medianMicros(bigRounds, [&] { encoded = local->queryAnswer(all.mid(8), {}); });
    const double decodeUs = medianMicros(bigRounds, [&] { common::DecodeMessage(encoded); });
    if (dataSet.recordCount() != 100000) out << "unexpected row count " << dataSet.recordCount() << Qt::endl;

    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "rounds " << rounds << " (large result: " << bigRounds << ")\n";
    out << "(a) raw framed echo round trip      " << echoUs << " us\n";
    out << "(b) one-row select over the channel " << channelUs << " us\n";
    out << "(c) one-row select in-process       " << localUs << " us\n";
    out << "    (b) - (c) = " << channelUs - localUs << " us = " << (channelUs - localUs) / echoUs << " x (a)   [aim <= 1.5]\n";
    out << "    (the server's own encoding of that answer in-process: " << answerUs << " us)\n";
    out << "(d) 100,000 rows over the channel   " << bigChannelUs / 1000 << " ms\n";
    out << "    the same rows read in-process   " << bigLocalUs / 1000 << " ms\n";
    out << "    ratio " << bigChannelUs / bigLocalUs << "   [aim <= 4]\n";
    out << "    loading them into a DataSet      " << loadUs / 1000 << " ms more (ratio with it "
        << (bigChannelUs + loadUs) / bigLocalUs << ")\n";
    out << "    parts: encode on the server " << encodeUs / 1000 << " ms, decode as a tree "
        << decodeUs / 1000 << " ms, " << encoded.size() / 1024 << " KiB" << Qt::endl;
    return 0;
}
