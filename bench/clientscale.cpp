// The client's big windows on a chain's whole history, side by side in one run with an empty
// database: the card register, member management and the card lookup, each opened in a client
// process of its own; the time until its first screen is shown and the process's memory.
// Usage:
//   clientscale DIR                 DIR/vmhygl.db made by "scalebench generate DIR"
//   clientscale open PORT WINDOW    (the measured client; WINDOW: cards, members, lookup)
//   clientscale load PORT           (the whole card list received into one data set)
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>

#include "client/cards/tform_card_gl.h"
#include "client/core/datamodule.h"
#include "client/core/lookupwindow.h"
#include "client/core/sysinfo.h"
#include "client/members/tform_hyxx.h"
#include "common/dataset.h"
#include "common/remoteconnection.h"
#include "tests/support/serverfixture.h"

namespace {

// Output of every mode. In the child processes it is the channel through which the parent reads
// the measured numbers.
QTextStream out(stdout);

// Scans /proc/self/status for the line that starts with key and returns the first number after it,
// in kB: "VmRSS:   51234 kB" gives 51234. Returns -1 when the file cannot be opened or the key is
// absent.
qint64 StatusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Notes when the first grid of the window is painted: its first screen is shown.
class FirstPaint : public QObject {
public:
    // Keeps a reference, so the timer must outlive this filter and be started before the first
    // paint.
    explicit FirstPaint(const QElapsedTimer& t) : m_t(t) {}
    // Stays -1 until the first qualifying paint is seen.
    qint64 ms = -1;

protected:
    // Installed on the whole application. It records the elapsed time at the first Paint event
    // whose receiver's parent is a QTableView. It always returns false so the paint still happens.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (ms < 0 && event->type() == QEvent::Paint && watched->parent() &&
            qobject_cast<QTableView*>(watched->parent()))
            ms = m_t.elapsed();
        return false;
    }

private:
    const QElapsedTimer& m_t;
};

// Opens one window and prints "first-screen-ms peak-kB before-kB settled-ms".
int OpenWindow(quint16 port, const QString& which)
{
    // Each run gets an empty, temporary settings directory through the environment; it is removed
    // when the function returns.
    QTemporaryDir settings;
    qputenv("VMHYGL_SETTINGS_DIR", settings.path().toUtf8());
    common::RemoteConnection connection;
    // Logs in as admin with an empty password. On failure it exits with 1, which makes Measure
    // stop.
    if (!connection.connectTo(QStringLiteral("127.0.0.1"), port) ||
        connection.login(QStringLiteral("admin"), QString()) != common::LoginOutcome::Ok)
        return 1;
    client::Tfrom_DM dataModule(&connection);
    client::Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
    // Resident memory before the window exists, so the parent can tell the window's share from the
    // peak.
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer t;
    FirstPaint firstPaint(t);
    // Installed and started before the window is built, so no paint of it can be missed.
    qApp->installEventFilter(&firstPaint);
    t.start();
    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("cards")) {
        window = std::make_unique<client::TForm_card_gl>();
    } else if (which == QLatin1String("members")) {
        window = std::make_unique<client::TForm_hyxx>();
    } else {
        // Any WINDOW other than cards or members opens the lookup window in card mode.
        auto help = std::make_unique<client::TForm_help>();
        help->setMode(client::kLookupCards);
        window = std::move(help);
    }
    window->show();
    // Until the first screen is painted and whatever the window does afterwards is done.
    QElapsedTimer idle;
    idle.start();
    qint64 settled = 0;
    // Pumps events until 300 ms pass with nothing handled. settled is the time of the last batch
    // that did handle something, which covers work the window does after its first paint.
    while (idle.elapsed() < 300) {
        if (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
            settled = t.elapsed();
            idle.restart();
        } else {
            // Sleeps briefly when idle so the wait does not spin the processor.
            QThread::msleep(1);
        }
    }
    // VmHWM is the process's peak resident memory.
    out << firstPaint.ms << ' ' << StatusKb("VmHWM:") << ' ' << before << ' ' << settled << Qt::endl;
    return 0;
}

// Reads the whole card list into a data set and prints "rows peak-kB before-kB body-bytes".
int LoadWhole(quint16 port)
{
    common::RemoteConnection connection;
    if (!connection.connectTo(QStringLiteral("127.0.0.1"), port) ||
        connection.login(QStringLiteral("admin"), QString()) != common::LoginOutcome::Ok)
        return 1;
    const qint64 before = StatusKb("VmRSS:");
    common::DataSet rows;
    qint64 bodySize = 0;
    {
        QByteArray body;
        if (!connection.openBody(QStringLiteral("my@sql@% select * from V_card_gl order by bh"), &body) ||
            !rows.loadResultBody(body))
            return 1;
        bodySize = body.size();
    }
    const qint64 held = StatusKb("VmRSS:");
    // Fields in order: rows, peak kB, before kB, body bytes, held kB; Run reads them by these
    // positions.
    out << rows.recordCount() << ' ' << StatusKb("VmHWM:") << ' ' << before << ' ' << bodySize << ' ' << held
        << Qt::endl;
    return 0;
}

// A value of -1 means no measurement was taken.
struct Opening {
    double ms = -1;
    qint64 peakKb = -1;
    qint64 beforeKb = -1;
    double settledMs = -1;
};

// Starts the client in open mode, once per round, each time in a new offscreen process. Keeps the
// run with the smallest first-screen time, and its other fields come from that same run. A child
// that fails or runs past ten minutes ends the loop, and the best result so far is returned,
// possibly still all -1.
Opening Measure(const QString& self, quint16 port, const QString& which, int rounds)
{
    Opening best;
    for (int i = 0; i < rounds; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(self, {QStringLiteral("open"), QString::number(port), which});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) return best;
        const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // A missing field reads as an empty string and so as 0.
        const Opening o{f.value(0).toDouble(), f.value(1).toLongLong(), f.value(2).toLongLong(), f.value(3).toDouble()};
        if (best.ms < 0 || o.ms < best.ms) best = o;
    }
    return best;
}

int Run(const QString& self, const QString& dir)
{
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    testsupport::ServerFixture big, empty;
    // Only the big fixture is given the directory; the empty one starts without it.
    big.setConfigValue(QStringLiteral("IP"), QDir(dir).absolutePath());
    QString error;
    if (!big.start(&error) || !empty.start(&error)) {
        out << "server did not start: " << error << Qt::endl;
        return 1;
    }
    out << "opening a window: its first screen shown (best of 3, ms; in brackets when the count and sums are in too)\n"
           "and the client's peak memory (MB), empty / big database\n";
    for (const char* which : {"cards", "members", "lookup"}) {
        const Opening e = Measure(self, empty.port(), QLatin1String(which), 3);
        const Opening b = Measure(self, big.port(), QLatin1String(which), 3);
        out << "  " << QString::fromLatin1(which).leftJustified(8) << " empty " << e.ms << " ms (" << e.settledMs
            << "), " << e.peakKb / 1024.0 << " MB;  big " << b.ms << " ms (" << b.settledMs << "), "
            << b.peakKb / 1024.0 << " MB (" << (b.peakKb - b.beforeKb) / 1024.0 << " MB for the window);  big/empty "
            << QString::number(b.ms / std::max(1.0, e.ms), 'f', 2) << "   [aim <= 3; < 100 MB]\n";
    }
    {
        QProcess p;
        p.start(self, {QStringLiteral("load"), QString::number(big.port())});
        // Up to thirty minutes for the whole list; if the child fails, the line is not printed.
        if (p.waitForFinished(1800000) && p.exitCode() == 0) {
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            // At least 1, so the per-row figure below never divides by zero.
            const qint64 rows = std::max<qint64>(1, f.value(0).toLongLong());
            const qint64 heldKb = f.value(4).toLongLong() - f.value(2).toLongLong();
            out << "the whole card list in one data set: " << rows << " rows, answer "
                << f.value(3).toLongLong() / 1048576.0 << " MB, held after loading " << heldKb / 1024.0 << " MB ("
                << heldKb * 1024 / rows << " bytes a row), peak " << f.value(1).toLongLong() / 1024.0 << " MB\n";
        }
    }
    out.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Only the open mode builds widgets, so only it needs a QApplication; the other modes use
    // QCoreApplication.
    if (argc >= 4 && QByteArray(argv[1]) == "open") {
        QApplication app(argc, argv);
        return OpenWindow(quint16(QByteArray(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "load") return LoadWhole(quint16(QByteArray(argv[2]).toUInt()));
    // Any single argument is taken as DIR; passing the program's own path lets Run start itself in
    // open and load modes.
    if (argc >= 2) return Run(QCoreApplication::applicationFilePath(), QString::fromLocal8Bit(argv[1]));
    out << "usage: clientscale DIR" << Qt::endl;
    return 2;
}
