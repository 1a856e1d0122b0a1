// Measures how much memory the server holds while it sends a large result: a table of about
// 300 MB is read whole by one client over the channel, and the server's peak resident memory
// (VmHWM) is set beside the size of the answer, in one run.
// Usage: resultmemory [megabytes]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTextStream>
#include <QtEndian>

#include "common/frame.h"
#include "tests/support/serverfixture.h"

namespace {

// A value in kB from /proc/<pid>/status ("VmHWM", "VmRSS").
qint64 statusKb(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray requestFrame(const QCborMap& m)
{
    return common::EncodeFrame(m);
}

// Reads one answer and throws its bytes away as they come; returns the size of its body.
qint64 drainAnswer(QTcpSocket& s)
{
    qint64 total = 0;
    bool more = true;
    while (more) {
        while (s.bytesAvailable() < 4)
            if (!s.waitForReadyRead(120000)) return -1;
        char head[4];
        s.read(head, 4);
        const quint32 word = qFromBigEndian<quint32>(head);
        more = word & common::kMorePieces;
        qint64 left = word & ~common::kMorePieces;
        total += left;
        while (left > 0) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(120000)) return -1;
            left -= s.read(std::min<qint64>(left, 1 << 20)).size();
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    const qint64 rows = qint64(megabytes) * 1024 * 1024 / 300;  // about 300 bytes a row on the wire

    testsupport::ServerFixture server;
    QString error;
    if (!server.start(&error)) {
        out << "server did not start: " << error << Qt::endl;
        return 1;
    }
    {
        auto admin = server.connect();
        const QString fill =
            QStringLiteral(
                "my@sql@% create table t_big (id integer primary key, a varchar(140), b varchar(140));"
                " with recursive n(i) as (select 1 union all select i + 1 from n where i < ") +
            QString::number(rows) +
            QStringLiteral(") insert into t_big select i, printf('%0140d', i), printf('%0140d', i * 7) from n");
        if (!admin || !admin->execute(fill)) {
            out << "could not fill the table: " << (admin ? admin->lastError() : QString()) << Qt::endl;
            return 1;
        }
    }
    // A fresh server process, so its peak is the read's alone.
    server.stop();
    if (!server.start(&error)) {
        out << "server did not restart: " << error << Qt::endl;
        return 1;
    }
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.port());
    s.waitForConnected(5000);
    QCborMap login;
    login[QLatin1String("op")] = QLatin1String("login");
    login[QLatin1String("id")] = 1;
    login[QLatin1String("user")] = QLatin1String("admin");
    login[QLatin1String("password")] = QString();
    s.write(requestFrame(login));
    drainAnswer(s);
    const qint64 before = statusKb(server.pid(), "VmHWM:");

    QCborMap open;
    open[QLatin1String("op")] = QLatin1String("open");
    open[QLatin1String("id")] = 2;
    open[QLatin1String("text")] = QLatin1String("my@sql@% select * from t_big");
    QElapsedTimer timer;
    timer.start();
    s.write(requestFrame(open));
    const qint64 bytes = drainAnswer(s);
    const qint64 ms = timer.elapsed();
    const qint64 peak = statusKb(server.pid(), "VmHWM:");
    if (bytes <= 0) {
        out << "the answer did not arrive" << Qt::endl;
        return 1;
    }
    const double resultMb = bytes / 1048576.0;
    out << QStringLiteral("result: %1 rows, %2 MB in %3 s\n")
               .arg(rows)
               .arg(resultMb, 0, 'f', 1)
               .arg(ms / 1000.0, 0, 'f', 1);
    out << QStringLiteral("server peak resident memory: %1 MB before the read, %2 MB after\n")
               .arg(before / 1024.0, 0, 'f', 1)
               .arg(peak / 1024.0, 0, 'f', 1);
    out << QStringLiteral("peak / result size: %1 (growth during the read / result size: %2)\n")
               .arg(peak / 1024.0 / resultMb, 0, 'f', 3)
               .arg((peak - before) / 1024.0 / resultMb, 0, 'f', 3);
    return 0;
}
