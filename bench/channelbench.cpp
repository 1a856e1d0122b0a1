// Measures the command channel against its floor and against in-process work, side by side
// in one run:
//   (a) round trip of a raw framed echo over loopback (the floor for any request),
//   (b) round trip of a one-row select over the channel,
//   (c) the same select in-process on the same database file,
//   (d) receiving a 100,000-row result over the channel ÷ reading the same rows in-process,
//   (e) posting a five-line sale (p_save_jzh) over the channel ÷ the same posting in-process on
//       the same database file with the server's connection settings.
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
#include "server/commandtext.h"
#include "server/database.h"
#include "server/procedures.h"
#include "tests/support/serverfixture.h"

namespace {

// Echoes every frame back, on its own thread.
class EchoServer : public QThread {
public:
    // Written by the echo thread before it releases m_ready, and read by the main thread only
    // after waitReady returns, so the semaphore makes sure the real port is seen; it stays 0 until
    // then.
    quint16 port = 0;
    // Listens on loopback at a port the system picks and serves one connection. Each complete
    // frame is decoded and written back re-encoded; a body that does not decode is answered with
    // an empty map. The loop ends when the peer disconnects.
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
        // Released only after port is set, so a return from waitReady means the port is usable.
        m_ready.release();
        // If no client connects within 30 seconds, the thread ends without echoing anything.
        if (!server.waitForNewConnection(30000)) return;
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        // Turns off Nagle's algorithm so each small reply is sent at once instead of waiting to be
        // coalesced, which would inflate the round trip.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        common::FrameReader reader(common::kMaxRequestFrame);
        while (s->state() == QAbstractSocket::ConnectedState) {
            // A one-second timeout only loops back to re-check the socket state, so a disconnect
            // is noticed even while idle.
            if (!s->waitForReadyRead(1000)) continue;
            reader.append(s->readAll());
            QByteArray body;
            // One read may carry several frames or part of one; this drains every complete frame
            // and leaves the rest buffered in the reader for the next read.
            while (reader.next(&body) == common::FrameReader::Status::Frame) {
                const auto m = common::DecodeMessage(body);
                s->write(common::EncodeFrame(m.value_or(QCborMap())));
                s->flush();
            }
        }
    }
    // Blocks until run has bound its server and set port; call it after start and before using
    // port.
    void waitReady() { m_ready.acquire(); }

private:
    // Starts at zero, so acquire blocks until run releases it.
    QSemaphore m_ready;
};

// Takes the samples by value so sorting leaves the caller's vector alone. For an even count it
// returns the upper middle: {4,1,3,2} sorts to {1,2,3,4} and gives v[2] = 3. Every caller here
// passes at least three samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times each call of f on its own, converts nanoseconds to microseconds and returns the median, so
// a few slow rounds do not move the result.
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
    // At least 10 when given ("3" gives 10, and a non-number gives atoi's 0 and so 10); 2000 by
    // default.
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    QTextStream out(stdout);

    testsupport::ServerFixture server;
    QString error;
    if (!server.start(&error)) {
        out << "server did not start: " << error << Qt::endl;
        return 1;
    }
    auto conn = server.connect();
    // The table gets ids 1..100000 from the recursive counter, so id=42 always exists and the full
    // select returns the 100,000 rows checked on the row count below.
    conn->execute(
        QStringLiteral("my@sql@% create table t_bench (id integer primary key, bh varchar(20), mch varchar(50), je "
                       "decimal(18,2), rq datetime)"));
    conn->execute(QStringLiteral(
        "my@sql@% with recursive n(i) as (select 1 union all select i+1 from n where i<100000) "
        "insert into t_bench select i, 'B' || i, '商品名称' || i, i * 1.25, '2026-12-12 10:00:00' from n"));

    // (a) raw echo
    EchoServer echo;
    // The thread must have set its port before the socket below connects to it, hence start
    // followed by waitReady.
    echo.start();
    echo.waitReady();
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, echo.port);
    raw.waitForConnected(5000);
    raw.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QCborMap ping;
    ping[QLatin1String("op")] = QLatin1String("open");
    ping[QLatin1String("text")] = QLatin1String("my@sql@% select * from t_bench where id=42");
    // Lives across rounds, so bytes of a reply that arrive after its frame was taken stay buffered
    // for the next round.
    common::FrameReader reader(common::kMaxAnswerFrame, true);
    // Sends the same request map a select would carry, so the frame size is comparable, and waits
    // for one whole frame back; the reply itself is discarded.
    auto echoOnce = [&] {
        raw.write(common::EncodeFrame(ping));
        raw.flush();
        QByteArray body;
        // The reader is checked before waiting, so a frame that is already buffered is taken
        // without another read.
        while (reader.next(&body) != common::FrameReader::Status::Frame) {
            raw.waitForReadyRead(1000);
            reader.append(raw.readAll());
        }
    };

    // A separate in-process connection to the same database file the server uses, for the
    // in-process side of each comparison.
    auto local = server::Database::open(server.databasePath());
    // Reads every row of a query in-process, touching every value.
    auto readLocally = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(local->handle(), sql, -1, &st, nullptr);
        qint64 sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0);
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
        // A null target means the answer is not kept; only the round trip is timed.
        conn->open(select, nullptr);
        tb.push_back(timer.nsecsElapsed() / 1000.0);
        timer.start();
        readLocally("select * from t_bench where id=42");
        tc.push_back(timer.nsecsElapsed() / 1000.0);
    }
    // Closing the raw socket lets the echo thread's loop see the disconnect and stop.
    raw.abort();
    const double echoUs = median(ta), channelUs = median(tb), localUs = median(tc);
    // mid(8) drops the eight-character marker in front of the SQL, since queryAnswer is handed the
    // statement text directly.
    const double answerUs = medianMicros(rounds, [&] { local->queryAnswer(select.mid(8), {}); });

    // (d) 100,000 rows, interleaved too.
    const int bigRounds = std::max(3, rounds / 200);
    const QString all = QStringLiteral("my@sql@% select * from t_bench");
    std::vector<double> td, te, tf;
    common::DataSet dataSet;
    QByteArray answer;
    for (int i = 0; i < bigRounds; ++i) {
        timer.start();
        // Only the transfer is timed here; turning the body into rows is timed separately into tf.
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
    // The last encoded answer is kept so the decode timing below works on a real answer of full
    // size.
    const double encodeUs = medianMicros(bigRounds, [&] { encoded = local->queryAnswer(all.mid(8), {}); });
    const double decodeUs = medianMicros(bigRounds, [&] { common::DecodeMessage(encoded); });
    // dataSet holds the rows of the last loaded answer.
    if (dataSet.recordCount() != 100000) out << "unexpected row count " << dataSet.recordCount() << Qt::endl;

    // (e) a five-line sale posted against a card's stored value; the pending lines are written
    // before each timed call (untimed), interleaved round by round.
    conn->execute(QStringLiteral(
        "my@sql@% insert into s_card_type (mch, zhl, jfje) values ('基准', 1, 10);"
        "insert into s_card (bh, xxbh, mch, type, state, ye) values ('B1', 'B1', '基准', '基准', '启用', 100000000);"
        "insert into s_czy (bh, mch, gsbh) values ('bench1', '基准一', '001'), ('bench2', '基准二', '001');"
        "update s_system_param set paramvalue='1' where sn in (8, 23)"));
    // Five pending sale lines for the given operator, ids 1..5, each 2 at 12.5 for a je of 25;
    // they are inserted before each posting and are not timed.
    auto pendingLines = [](const QString& czy) {
        QString text;
        for (int id = 1; id <= 5; ++id)
            text += QStringLiteral(
                        "insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, gsbh, cardbh, bs, id, jzh) "
                        "values ('%1', 'B%2', '基准商品', 12.5, 2, 1, 25, 0, '001', 'B1', 0, %2, 0);")
                        .arg(czy)
                        .arg(id);
        return text;
    };
    auto postingText = [](const QString& czy) {
        return QStringLiteral("exec p_save_jzh '%1','001',25,100,0,0,0,0,0,125,0,0,0.00,'','B1','B1','','','',0,'',0")
            .arg(czy);
    };
    // Default 2000 rounds give 200 postings; never fewer than 10.
    const int postRounds = std::max(10, rounds / 10);
    // Parsed once, outside the loop, so the in-process timing excludes text parsing. The channel
    // side posts as bench1 and the local side as bench2, so the two never consume each other's
    // pending lines.
    const auto localCall = server::ParseExecCall(postingText(QStringLiteral("bench2")));
    std::vector<double> tg, th;
    int refused = 0;
    for (int i = 0; i < postRounds; ++i) {
        conn->execute(QStringLiteral("my@sql@% ") + pendingLines(QStringLiteral("bench1")));
        QCborMap posted;
        timer.start();
        conn->open(QStringLiteral("my@sql@% ") + postingText(QStringLiteral("bench1")), &posted);
        tg.push_back(timer.nsecsElapsed() / 1000.0);
        // An answer whose first cell of the first row is "0" is counted as refused; the timing is
        // kept either way.
        if (posted.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString() == QLatin1String("0"))
            ++refused;
        local->execute(pendingLines(QStringLiteral("bench2")));
        timer.start();
        // Calls the procedure directly on the local connection, without the channel or the command
        // text.
        const QCborMap answer = server::RunProcedure(*local, *localCall);
        th.push_back(timer.nsecsElapsed() / 1000.0);
        if (answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString() == QLatin1String("0"))
            ++refused;
    }
    const double postChannelUs = median(tg), postLocalUs = median(th);
    if (refused) out << refused << " postings were refused" << Qt::endl;

    // Fixed notation with one decimal for every number printed below.
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    out << "rounds " << rounds << " (large result: " << bigRounds << ")\n";
    out << "(a) raw framed echo round trip      " << echoUs << " us\n";
    out << "(b) one-row select over the channel " << channelUs << " us\n";
    out << "(c) one-row select in-process       " << localUs << " us\n";
    // For example, 120 us over the channel, 20 us in-process and a 50 us echo give (120 - 20) / 50
    // = 2.0 times the echo.
    out << "    (b) - (c) = " << channelUs - localUs << " us = " << (channelUs - localUs) / echoUs
        << " x (a)   [aim <= 1.5]\n";
    out << "    (the server's own encoding of that answer in-process: " << answerUs << " us)\n";
    out << "(d) 100,000 rows over the channel   " << bigChannelUs / 1000 << " ms\n";
    out << "    the same rows read in-process   " << bigLocalUs / 1000 << " ms\n";
    out << "    ratio " << bigChannelUs / bigLocalUs << "   [aim <= 4]\n";
    // The second ratio adds the DataSet loading time to the channel time before dividing by the
    // in-process time.
    out << "    loading them into a DataSet      " << loadUs / 1000 << " ms more (ratio with it "
        << (bigChannelUs + loadUs) / bigLocalUs << ")\n";
    out << "    parts: encode on the server " << encodeUs / 1000 << " ms, decode as a tree " << decodeUs / 1000
        << " ms, " << encoded.size() / 1024 << " KiB\n";
    out << "(e) five-line posting over the channel " << postChannelUs << " us (" << postRounds << " rounds)\n";
    out << "    the same posting in-process       " << postLocalUs << " us\n";
    out << "    ratio " << postChannelUs / postLocalUs << Qt::endl;
    return 0;
}
