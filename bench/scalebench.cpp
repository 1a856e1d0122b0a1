// The server on a chain's whole history, side by side in one run with an empty database:
//   (1) every daily search through the server ÷ an indexed lookup of one card by number;
//   (2) posting a five-line sale (p_save_jzh) over the channel, p50 and p99, with 1, 2, 4 and 8
//       clients posting at once, and postings per second;
//   (3) posting in-process ÷ a plain SQLite transaction writing a header, five lines and one
//       balance update on the same file;
//   (4) the server's peak memory answering the largest window (the whole card list).
// Usage:
//   scalebench generate DIR [scale]   makes DIR/vmhygl.db (scale 1: 1,000,000 members and
//                                     cards, 2,000,000 documents, 10,000,000 lines, 2,000,000
//                                     recharges; 0.01 for a quick one)
//   scalebench run DIR [seconds]      measures; DIR/vmhygl.db gains the benchmark's sales
//   scalebench post DIR [count]       in-process postings alone (to run under a profiler)
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "bench/scaledata.h"
#include "client/cards/cardrules.h"
#include "client/core/lookupwindow.h"
#include "client/members/importantdates.h"
#include "client/members/lunar.h"
#include "common/dataset.h"
#include "common/password.h"
#include "common/quoting.h"
#include "server/commandtext.h"
#include "server/attach.h"
#include "server/database.h"
#include "server/pgdatabase.h"
#include "server/procedures.h"
#include "server/serverconfig.h"
#include "tests/support/serverfixture.h"

namespace {

// Shared by every figure printed; Run switches it to fixed notation with one decimal, which also
// shapes the later InProcess lines.
QTextStream out(stdout);

// Takes the vector by value so sorting leaves the caller's times untouched; the index is
// floor(p·n), clamped to the last element. Example: 10 times give index 5 for p 0.5 and index 9
// for p 0.99. An empty set gives 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The number of entries in the answer's "rows" array, as text; an answer without rows gives "0".
QString Rows(const QCborMap& answer)
{
    return QString::number(answer.value(QLatin1String("rows")).toArray().size());
}

// A figure of /proc/<pid>/status in kB ("VmHWM:" the peak resident size, "VmRSS:" the current).
qint64 StatusKb(qint64 pid, const QByteArray& key)
{
    // The key carries its colon, and the value is the first space-separated token after it.
    // "VmHWM:   123456 kB" gives 123456. An unreadable file or an absent key gives -1.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Bench operators, their cards and goods: client k posts as "bench<k>" against card "BENCH<k>",
// in a branch of its own (900), so the daily lists measured of branch 001 keep their size.
void Prepare(server::Database& db)
{
    // INSERT OR IGNORE lets the same database be prepared again on every run without duplicate-key
    // failures; the UPDATE sets two system parameters to '1'.
    db.execute(QStringLiteral(
        "INSERT OR IGNORE INTO s_card_type (mch, zhl, jfje) VALUES ('基准', 1, 10);"
        "INSERT OR IGNORE INTO s_goods (bh, mch, dj) VALUES ('BG1', '基准商品一', 12.5), ('BG2', '基准商品二', 12.5),"
        " ('BG3', '基准商品三', 12.5), ('BG4', '基准商品四', 12.5), ('BG5', '基准商品五', 12.5);"
        "UPDATE s_system_param SET paramvalue = '1' WHERE sn IN (8, 23);"));
    // Ten operators and cards, bench0–bench9: PostConcurrently uses 1–8 and InProcess and
    // PlainTransaction use 9.
    for (int k = 0; k <= 9; ++k) {
        // Each posts in its own name: the server books a sale only for the connection's operator.
        db.run(QStringLiteral("INSERT OR IGNORE INTO s_czy (bh, mch, gsbh, flag, mm) VALUES (?1, ?1, '900', 0, ?2)"),
               {QStringLiteral("bench%1").arg(k), common::PasswordDigest(QStringLiteral("bench"))});
        db.run(QStringLiteral("INSERT OR IGNORE INTO s_card (bh, xxbh, mch, type, state, ye) VALUES (?1, ?1, '基准', "
                              "'基准', '启用', 0)"),
               {QStringLiteral("BENCH%1").arg(k)});
        // A separate UPDATE so a card left by an earlier run is also topped up, which INSERT OR
        // IGNORE would skip; each plain transaction takes 100 off BENCH9.
        db.run(QStringLiteral("UPDATE s_card SET ye = 100000000 WHERE bh = ?1"), {QStringLiteral("BENCH%1").arg(k)});
    }
}

// Five pending lines for operator k, goods BG1–BG5, each 2 × 12.5 = 25, with card BENCH<k>. For k
// = 3 every line carries 'bench3' and 'BENCH3'. These must be written before each posting, since
// that call books what is pending for the operator.
QString PendingLines(int k)
{
    QString text;
    for (int id = 1; id <= 5; ++id)
        text += QStringLiteral("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, gsbh, cardbh, bs, id, "
                               "jzh) values ('bench%1', 'BG%2', '基准商品', 12.5, 2, 1, 25, 0, '900', 'BENCH%1', 0, %2, 0);")
                    .arg(k)
                    .arg(id);
    return text;
}

// The posting call for operator bench<k> on card BENCH<k> in branch 900; sent over the channel
// with the "my@sql@% " prefix or parsed by ParseExecCall for in-process runs.
QString PostingText(int k)
{
    return QStringLiteral("exec p_save_jzh 'bench%1','900',25,100,0,0,0,0,0,125,0,0,0.00,'','BENCH%1','BENCH%1','','','',"
                          "0,'',0")
        .arg(k);
}

// p50 and p99 are in microseconds, as the times are recorded. perSecond counts every posting,
// refused or not, per wall-clock second. refused counts answers whose first cell reads "0".
struct PostingFigures {
    double p50 = 0, p99 = 0, perSecond = 0;
    int refused = 0;
};

// `clients` connections post for `seconds`, each writing its pending lines (untimed) and then
// posting (timed).
PostingFigures PostConcurrently(const testsupport::ServerFixture& server, int clients, double seconds)
{
    // times is filled only once per thread, under lock, at the end; refused and posted are atomics
    // because every thread bumps them on each round.
    std::mutex lock;
    std::vector<double> times;
    std::atomic<int> refused{0}, posted{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<QThread*> threads;
    for (int k = 1; k <= clients; ++k) {
        // Each thread opens its own connection as bench<k>, matching the operator named in its
        // pending lines and posting text; wall and seconds are shared by reference.
        threads.push_back(QThread::create([&, k] {
            auto conn = server.connect(QStringLiteral("bench%1").arg(k), QStringLiteral("bench"));
            std::vector<double> mine;
            QElapsedTimer t;
            // The deadline is checked only before a round, so a thread can finish one posting past
            // it; perSecond therefore divides by the wall time measured after all threads are
            // joined.
            while (wall.elapsed() < seconds * 1000) {
                QCborMap answer;
                // Writing the pending lines is left out of the timing; t starts only for the
                // posting call itself.
                conn->execute(QStringLiteral("my@sql@% ") + PendingLines(k));
                t.start();
                conn->open(QStringLiteral("my@sql@% ") + PostingText(k), &answer);
                mine.push_back(t.nsecsElapsed() / 1000.0);
                // The first cell of the first row decides refusal; an answer with no rows reads as
                // an empty string and is not counted as refused.
                if (answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString() == QLatin1String("0"))
                    ++refused;
                ++posted;
            }
            std::lock_guard g(lock);
            times.insert(times.end(), mine.begin(), mine.end());
        }));
        threads.back()->start();
    }
    // Every thread is joined before times is read, so the vector is no longer being written when
    // the percentiles are taken.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    PostingFigures f;
    f.p50 = Percentile(times, 0.5);
    f.p99 = Percentile(times, 0.99);
    // For example, 300 postings over 3.0 s of wall time give 100 a second.
    f.perSecond = posted / (wall.nsecsElapsed() / 1e9);
    f.refused = refused;
    return f;
}

// The plain transaction the posting is weighed against: a header, five lines and one balance,
// with statements compiled once. On SQLite straight through its C interface; on PostgreSQL
// through the connection's own prepared statements.
class PlainTransaction {
public:
    // A null handle selects the path through server::Database in run; otherwise the five
    // statements are compiled once here and reused, with only a reset between runs.
    explicit PlainTransaction(server::Database& db) : m_db(db), m_raw(db.handle())
    {
        if (!m_raw) return;
        sqlite3_prepare_v2(m_raw, "BEGIN IMMEDIATE", -1, &m_begin, nullptr);
        sqlite3_prepare_v2(m_raw, "COMMIT", -1, &m_commit, nullptr);
        sqlite3_prepare_v2(m_raw, kHead, -1, &m_head, nullptr);
        sqlite3_prepare_v2(m_raw, kLine, -1, &m_line, nullptr);
        sqlite3_prepare_v2(m_raw, kCard, -1, &m_card, nullptr);
    }
    // sqlite3_finalize on a null statement does nothing, so this also holds when the constructor
    // prepared nothing.
    ~PlainTransaction()
    {
        for (sqlite3_stmt* st : {m_head, m_line, m_card, m_begin, m_commit}) sqlite3_finalize(st);
    }
    // dh is the document number, day the date and when the timestamp written into header and
    // lines. Step results are not checked, so a failing statement goes unreported and only shows
    // in the timings.
    void run(const QByteArray& dh, const QByteArray& day, const QByteArray& when)
    {
        if (!m_raw) {
            m_db.begin(server::Database::Begin::Write);
            const QString d = QString::fromLatin1(dh), dd = QString::fromLatin1(day), w = QString::fromLatin1(when);
            m_db.run(QString::fromLatin1(kHead), {d, dd, w});
            for (int id = 1; id <= 5; ++id) m_db.run(QString::fromLatin1(kLine), {d, id, w});
            m_db.run(QString::fromLatin1(kCard));
            m_db.commit();
            return;
        }
        // Resetting after each step readies the statement for its next use; bound values stay
        // until rebound.
        const auto step = [](sqlite3_stmt* st) {
            sqlite3_step(st);
            sqlite3_reset(st);
        };
        // BEGIN IMMEDIATE takes the write lock at the start, so the lines' inserts never wait to
        // upgrade a read lock in the middle.
        step(m_begin);
        sqlite3_bind_text(m_head, 1, dh.constData(), int(dh.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_head, 2, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_head, 3, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        step(m_head);
        // All five lines share the header's dh and differ in id 1–5, so with kLine's fixed goods
        // and amount they are five separate rows.
        for (int id = 1; id <= 5; ++id) {
            sqlite3_bind_text(m_line, 1, dh.constData(), int(dh.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(m_line, 2, id);
            sqlite3_bind_text(m_line, 3, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            step(m_line);
        }
        step(m_card);
        step(m_commit);
    }

private:
    // Written as bench9 on card BENCH9 in branch 900, the same operator and card as the posting
    // InProcess times.
    static constexpr const char* kHead =
        "INSERT INTO t_sale_hz (dh, czy, gsbh, cardbh, hybh, rq, xxrq, xj, chzh, ysje, ssje) VALUES (?1, "
        "'bench9', '900', 'BENCH9', 'BENCH9', ?2, ?3, 25, 100, 125, 125)";
    static constexpr const char* kLine =
        "INSERT INTO t_sale_mx (dh, id, bh, mch, dj, zhl, sl, je, rq, flag, cardbh, hybh, gsbh) VALUES "
        "(?1, ?2, 'BG1', '基准商品', 12.5, 1, 2, 25, ?3, 0, 'BENCH9', 'BENCH9', '900')";
    // Takes 100 from BENCH9's balance each run; Prepare's top-up keeps it from running out.
    static constexpr const char* kCard = "UPDATE s_card SET ye = ye - 100 WHERE bh = 'BENCH9'";
    server::Database& m_db;
    sqlite3* m_raw;
    sqlite3_stmt *m_head = nullptr, *m_line = nullptr, *m_card = nullptr, *m_begin = nullptr, *m_commit = nullptr;
};

// In-process posting ÷ the plain transaction doing the same writes with prepared statements.
void InProcess(server::Database& db, const QString& label, int rounds)
{
    // Parsed once and reused for every round, so the timings hold only the procedure's own work;
    // the result is dereferenced without a check.
    const auto call = server::ParseExecCall(PostingText(9));
    int refused = 0;
    std::vector<double> tp, tq;
    QElapsedTimer timer;
    PlainTransaction plain(db);
    // day is today's ISO date; when is noon of that day, shared by every plain transaction.
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray when = day + " 12:00:00";
    for (int i = 0; i < rounds; ++i) {
        // The pending lines are rewritten each round, outside the timing, because each posting
        // consumes them.
        db.execute(PendingLines(9));
        timer.start();
        // Calls the procedure directly on the database, with no server or channel in between.
        const QCborMap answer = server::RunProcedure(db, *call);
        tp.push_back(timer.nsecsElapsed() / 1000.0);
        if (answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString() == QLatin1String("0"))
            ++refused;

        // A number within the column's 20 characters (PostgreSQL holds to them).
        const QByteArray dh = QByteArray("PL") + QByteArray::number(QDateTime::currentMSecsSinceEpoch() % 1000000000) + "-" +
                              QByteArray::number(i);
        // Timed right after the posting, so both measurements meet the database in the same state.
        timer.start();
        plain.run(dh, day, when);
        tq.push_back(timer.nsecsElapsed() / 1000.0);
    }
    // A ratio of medians: for example, a 2000 us posting against a 500 us plain transaction gives
    // 4, within the aim of 5.
    const double p = Percentile(tp, 0.5), q = Percentile(tq, 0.5);
    out << "  " << label << ": in-process posting p50 " << p << " us, plain transaction " << q << " us, ratio "
        << p / q << "   [aim <= 5]" << (refused ? QStringLiteral("  (%1 refused)").arg(refused) : QString()) << "\n";
}

// name is printed and is what the "statement" command matches; text is the SQL without the
// "my@sql@% " prefix, which callers add.
struct Statement {
    QString name;
    QString text;
};

// What a list that fetches as it is shown sends for its first screen (client::OpenPagedQuery).
QString FirstPage(const QString& sql, const common::PageOptions& options = {})
{
    // std::nullopt asks for the first page, in the page size the options carry.
    return common::PagedStatements::of(sql, options).page(std::nullopt, options.pageSize);
}

// The statements the windows run in daily work, aimed at rows the generator made.
std::vector<Statement> DailyStatements(qint64 members)
{
    // Aims at a member in the middle of the generated rows: 1,000,000 members give 500,007, and
    // 10,000 give 5,007.
    const qint64 n = std::max<qint64>(1, members / 2 + 7);
    // The "part" searches use the mnemonic from its fourth character on, or four characters from
    // there for documents.
    const QString mnemonic = scaledata::MemberMnemonic(n);
    const QDate today = QDate::currentDate();
    // The first entry must stay the card lookup by number: Searches takes statements.front() as
    // the baseline every other statement is divided by.
    return {
        {QStringLiteral("card by number (baseline)"), client::CardSearchStatement(client::CardSearchKind::Number, scaledata::CardNumber(n))},
        {QStringLiteral("card lookup by phone"), FirstPage(client::LookupSearchStatement(client::kLookupCards, scaledata::Phone(n)))},
        {QStringLiteral("card lookup by mnemonic part"),
         FirstPage(client::LookupSearchStatement(client::kLookupCards, mnemonic.mid(3)))},
        {QStringLiteral("card lookup by certificate"),
         FirstPage(client::LookupSearchStatement(client::kLookupAllCards, QStringLiteral("110119")))},
        {QStringLiteral("card register by member"), client::CardSearchStatement(client::CardSearchKind::Member, scaledata::MemberNumber(n))},
        {QStringLiteral("member lookup by mnemonic part"),
         FirstPage(client::LookupSearchStatement(client::kLookupMembers, mnemonic.mid(3)))},
        {QStringLiteral("member by code"),
         QStringLiteral("select * from v_hy_ren where bh=%1").arg(common::QuoteSql(scaledata::MemberNumber(n)))},
        {QStringLiteral("goods by code"), QStringLiteral("select * from s_goods where bh='G00042'")},
        {QStringLiteral("goods lookup by mnemonic"), FirstPage(client::LookupSearchStatement(client::kLookupGoods, QStringLiteral("SP4242")))},
        // The generator's last full day: the run's own day holds no documents of the branch yet.
        {QStringLiteral("a day's documents"),
         FirstPage(client::LookupStatement(client::kLookupDocuments, QStringLiteral("001"), today.addDays(-1)),
                   client::LookupPageOptions(client::kLookupDocuments))},
        {QStringLiteral("documents lookup by mnemonic part"),
         FirstPage(client::LookupSearchStatement(client::kLookupDocuments, mnemonic.mid(3, 4)),
                   client::LookupPageOptions(client::kLookupDocuments))},
        {QStringLiteral("documents of a card"),
         QStringLiteral("select * from t_sale_hz where cardbh=%1 order by dh desc").arg(common::QuoteSql(scaledata::CardNumber(n)))},
        {QStringLiteral("documents of a branch today"),
         QStringLiteral("select * from t_sale_hz where gsbh='003' and rq>=%1").arg(common::QuoteSql(today.toString(Qt::ISODate)))},
        {QStringLiteral("recharges of a card this year"),
         QStringLiteral("select * from t_chzh where bh=%1 and rq>=%2")
             .arg(common::QuoteSql(scaledata::CardNumber(n)), common::QuoteSql(today.addYears(-1).toString(Qt::ISODate)))},
        {QStringLiteral("lines of a day (report)"),
         QStringLiteral("select count(*), sum(je) from t_sale_mx where rq>=%1 and rq<%2")
             .arg(common::QuoteSql(today.addDays(-1).toString(Qt::ISODate)), common::QuoteSql(today.toString(Qt::ISODate)))},
        {QStringLiteral("birthdays today (solar)"), FirstPage(client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, false, today))},
        {QStringLiteral("birthdays this month (solar)"),
         FirstPage(client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, true, today))},
        {QStringLiteral("birthdays today (lunar)"), FirstPage(client::ImportantDatesSql(QStringLiteral("s_hy_ren"), true, false, today))},
    };
}

// One statement as a window opens it: the answer's body read into a data set. False with the
// server's message on failure.
bool OpenAsWindow(common::RemoteConnection& conn, const QString& sql, common::DataSet* rows, QString* error)
{
    // The body is read whole and parsed into rows, so the timing covers what a window pays to show
    // the answer. error must not be null.
    QByteArray body;
    if (!conn.openBody(QStringLiteral("my@sql@% ") + sql, &body)) {
        *error = conn.lastError();
        return false;
    }
    if (!rows->loadResultBody(body)) {
        *error = QStringLiteral("unreadable answer");
        return false;
    }
    return true;
}

// Each statement is timed in turns with the card lookup by number, so both see the same load.
void Searches(const testsupport::ServerFixture& server, qint64 members, int rounds)
{
    // One connection serves every statement in turn, so the timings include no connection setup.
    auto conn = server.connect();
    const std::vector<Statement> statements = DailyStatements(members);
    const Statement& baseline = statements.front();
    QElapsedTimer timer;
    for (const Statement& s : statements) {
        common::DataSet answer, base;
        QString error;
        // An untimed first run, so first-touch costs of each statement fall outside its measured
        // rounds.
        OpenAsWindow(*conn, s.text, &answer, &error);  // warm
        std::vector<double> ts, tb;
        for (int i = 0; i < rounds; ++i) {
            timer.start();
            // Baseline and statement alternate round by round, so both see the same load and cache
            // state.
            OpenAsWindow(*conn, baseline.text, &base, &error);
            tb.push_back(timer.nsecsElapsed() / 1000.0);
            timer.start();
            // Cleared after the baseline run, so a printed error belongs to the statement's last
            // run.
            error.clear();
            OpenAsWindow(*conn, s.text, &answer, &error);
            ts.push_back(timer.nsecsElapsed() / 1000.0);
        }
        // For example, a 1200 us median against a 300 us baseline prints 4.00 x; the baseline row
        // itself prints about 1.
        const double us = Percentile(ts, 0.5), baseUs = Percentile(tb, 0.5);
        out << "  " << s.name.leftJustified(34) << QString::number(us, 'f', 0).rightJustified(9) << " us  "
            << QString::number(us / baseUs, 'f', 2).rightJustified(6) << " x (baseline "
            << QString::number(baseUs, 'f', 0) << " us)   rows " << answer.recordCount()
            << (error.isEmpty() ? QString() : QStringLiteral("  ERROR ") + error) << "\n";
    }
}

int Generate(const QString& dir, double scale)
{
    // Any old database and its -wal and -shm files are removed first, so no stale journal is
    // applied to the fresh copy of the template.
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/vmhygl.db");
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    if (!QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), path)) {
        out << "cannot copy the template to " << path << Qt::endl;
        return 1;
    }
    // Made writable for its owner before generation writes into the copy.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const scaledata::Sizes sizes = scaledata::Scaled(scale);
    QElapsedTimer t;
    t.start();
    QString error;
    // Generation is given today's date, which DailyStatements relies on when it aims at
    // yesterday's and today's rows.
    if (!scaledata::Generate(path, sizes, QDate::currentDate().toString(Qt::ISODate), &error)) {
        out << "generation failed: " << error << Qt::endl;
        return 1;
    }
    // The line count is derived as five per document, not counted.
    out << "generated " << sizes.members << " members and cards, " << sizes.documents << " documents, "
        << sizes.documents * 5 << " lines, " << sizes.recharges << " recharges in " << t.elapsed() / 1000.0 << " s"
        << Qt::endl;
    return 0;
}

// The chain-size database on PostgreSQL that `scalebench topg` loads, in the cluster that
// $VMHYGL_PG_DIR names.
const QString kPgScaleDatabase = QStringLiteral("vmscale");

// A direct database connection to the same store the fixture's server uses, read from the
// fixture's folder configuration.
std::unique_ptr<server::Database> OpenOf(testsupport::ServerFixture& f)
{
    return server::OpenDatabase(server::ReadServerConfig(f.folder()));
}

// Two servers side by side: big points at DIR's SQLite file, or at vmscale on PostgreSQL, and
// empty keeps its default empty database. Steps (1)–(4) run in order against them.
int Run(const QString& dir, double seconds)
{
    out << Qt::fixed;
    out.setRealNumberPrecision(1);
    const bool pg = testsupport::TestsOnPostgres();
    out << "engine: " << (pg ? "PostgreSQL (database " + kPgScaleDatabase + ")" : QStringLiteral("SQLite")) << "\n";
    testsupport::ServerFixture big, empty;
    if (pg) big.setConfigValue(QStringLiteral("DataBaseName"), kPgScaleDatabase);
    else big.setConfigValue(QStringLiteral("IP"), QDir(dir).absolutePath());
    QString error;
    QElapsedTimer startTime;
    startTime.start();
    // If big fails to start, empty is never started and error holds big's message.
    if (!big.start(&error) || !empty.start(&error)) {
        out << "server did not start: " << error << Qt::endl;
        return 1;
    }
    out << "servers up in " << startTime.elapsed() / 1000.0 << " s (the big one analyses its statistics once)" << Qt::endl;
    qint64 members = 0;
    {
        auto b = OpenOf(big);
        Prepare(*b);
        // The member count picks the target rows of DailyStatements.
        members = b->scalar(QStringLiteral("SELECT count(*) FROM s_hy_ren")).toLongLong();
        out << "big database: " << members << " members, "
            << b->scalar(QStringLiteral("SELECT count(*) FROM t_sale_hz")).toLongLong() << " documents, "
            << b->scalar(QStringLiteral("SELECT max(rowid) FROM t_sale_mx")).toLongLong() << " lines\n";
        auto e = OpenOf(empty);
        // The empty database also needs the bench operators, cards and goods, or its postings
        // would have no operator to book for.
        Prepare(*e);
    }

    out << "(1) daily statements through the server on the big database (median, ratio to the card by number)\n";
    // Rounds are seconds × 10 with a floor of 15: 3 seconds give 30 rounds per statement.
    Searches(big, members, std::max(15, int(seconds * 10)));

    out << "(2) posting over the channel (p50 / p99 in ms, postings a second)\n";
    // For each client count the empty server runs first, then the big one, for seconds each, so
    // this step lasts 8 × seconds in all.
    for (int clients : {1, 2, 4, 8}) {
        const PostingFigures e = PostConcurrently(empty, clients, seconds);
        const PostingFigures b = PostConcurrently(big, clients, seconds);
        // The p50 and p99 are kept in microseconds and divided by 1000 for ms here.
        out << "  " << clients << " client(s): empty " << e.p50 / 1000 << " / " << e.p99 / 1000 << " ms, "
            << e.perSecond << "/s;  big " << b.p50 / 1000 << " / " << b.p99 / 1000 << " ms, " << b.perSecond
            << "/s;  p50 big/empty " << QString::number(b.p50 / e.p50, 'f', 2) << "   [aim <= 1.5; >= 100/s with 8]"
            << (e.refused + b.refused ? QStringLiteral("  (%1 refused)").arg(e.refused + b.refused) : QString()) << "\n";
    }

    // Rounds are seconds × 100 with a floor of 20: 3 seconds give 300.
    const int rounds = std::max(20, int(seconds * 100));
    out << "(3) in-process posting against a plain transaction (header, five lines, one balance)\n";
    // The connection OpenOf returns lives until the end of the statement, so each InProcess call
    // runs on a connection of its own.
    InProcess(*OpenOf(empty), QStringLiteral("empty"), rounds);
    InProcess(*OpenOf(big), QStringLiteral("big  "), rounds);

    out << "(4) the server's memory answering the whole card list (select * from V_card_gl order by bh)\n";
    {
        // VmHWM covers the whole life of the big server's process, so the peak printed can come
        // from steps (1)–(3) as well as from this read.
        const qint64 before = StatusKb(big.pid(), "VmRSS:");
        auto conn = big.connect();
        QCborMap answer;
        QElapsedTimer t;
        t.start();
        // The all-cards lookup for branch 001, asked for in one piece with open rather than page
        // by page.
        conn->open(QStringLiteral("my@sql@% ") + client::LookupStatement(client::kLookupAllCards, QStringLiteral("001"),
                                                                          QDate::currentDate()),
                   &answer);
        out << "  " << Rows(answer) << " rows in " << t.elapsed() / 1000.0 << " s; server resident before "
            << before / 1024 << " MB, peak " << StatusKb(big.pid(), "VmHWM:") / 1024 << " MB   [aim < 200]\n";
    }
    out.flush();
    return 0;
}

// A value of an SQLite row in COPY's text format.
void AppendCopyValue(QByteArray* line, sqlite3_stmt* st, int c)
{
    // NULL becomes \N, COPY's default null marker. Floats use 17 significant digits so they read
    // back exactly.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: line->append("\\N"); return;
    case SQLITE_INTEGER: line->append(QByteArray::number(qint64(sqlite3_column_int64(st, c)))); return;
    case SQLITE_FLOAT: line->append(QByteArray::number(sqlite3_column_double(st, c), 'g', 17)); return;
    case SQLITE_BLOB:
        // Written as \\x because COPY's text format removes one level of backslashes, leaving \x
        // and hex digits for bytea input.
        line->append("\\\\x");
        line->append(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)).toHex());
        return;
    // Text escapes backslash, tab, newline and carriage return, which COPY's text format would
    // otherwise take as escapes or delimiters; "a<tab>b" becomes a\tb.
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        const int n = sqlite3_column_bytes(st, c);
        for (int i = 0; i < n; ++i) {
            switch (p[i]) {
            case '\\': line->append("\\\\"); break;
            case '\t': line->append("\\t"); break;
            case '\n': line->append("\\n"); break;
            case '\r': line->append("\\r"); break;
            default: line->append(p[i]);
            }
        }
    }
    }
}

// Loads the SQLite chain-size database of DIR into the PostgreSQL database vmscale (made afresh
// from the schema template), table by table with COPY, the database's triggers off while it
// loads (the rows already hold what they would have done), then numbers and statistics.
int ToPostgres(const QString& dir)
{
    // An empty result means VMHYGL_PG_DIR names no cluster; nothing is loaded then.
    const auto cluster = testsupport::PgClusterSettings();
    if (!cluster) {
        out << "VMHYGL_PG_DIR names no cluster started by scripts/pgcluster" << Qt::endl;
        return 1;
    }
    QElapsedTimer t;
    t.start();
    try {
        // vmscale is made afresh and the schema is laid on it before any row arrives.
        const server::PgSettings target = testsupport::FreshPgDatabase(*cluster, kPgScaleDatabase);
        auto db = server::PgDatabase::connect(target);
        testsupport::LayPgSchema(*db);
        // Under the replica role PostgreSQL fires no ordinary triggers, including the foreign-key
        // checks, so rows load in table-name order without cascading effects.
        db->run(QStringLiteral("SET session_replication_role = replica"));
        sqlite3* src = nullptr;
        if (sqlite3_open_v2((dir + QStringLiteral("/vmhygl.db")).toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            throw server::DbError(QStringLiteral("cannot open the SQLite database"));
        QStringList tables;
        {
            sqlite3_stmt* st = nullptr;
            // Every user table of the SQLite file, in name order; SQLite's own sqlite_ tables are
            // left out.
            sqlite3_prepare_v2(src, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                               -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        qint64 total = 0;
        for (const QString& table : std::as_const(tables)) {
            // Tables with no counterpart in the PostgreSQL schema are skipped; names are
            // lowercased, as PostgreSQL folds unquoted names.
            if (!db->scalar(QStringLiteral("SELECT to_regclass(?1) IS NOT NULL"), {QStringLiteral("public.") + table.toLower()}).toLongLong())
                continue;
            sqlite3_stmt* st = nullptr;
            // A table whose SELECT cannot be prepared is skipped without a message.
            if (sqlite3_prepare_v2(src, QStringLiteral("SELECT * FROM \"%1\"").arg(table).toUtf8().constData(), -1, &st, nullptr) !=
                SQLITE_OK)
                continue;
            // Column names are lowercased and quoted, in the order SELECT * yields them, which is
            // the order AppendCopyValue writes the values.
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                columns << QLatin1Char('"') + QString::fromUtf8(sqlite3_column_name(st, c)).toLower() + QLatin1Char('"');
            // Emptied first, so rows the schema template may hold do not clash with the copied
            // ones.
            db->run(QStringLiteral("TRUNCATE public.%1").arg(table.toLower()));
            qint64 rows = 0;
            bool more = true;  // a finished statement must not be stepped again: it would start over
            out << "  " << table << Qt::endl;
            // Each callback fills a chunk of about 1 MB. The size is checked before each row, so a
            // chunk can run over by one row. Returning false on an empty chunk ends the COPY.
            db->copyIn(QStringLiteral("COPY public.%1 (%2) FROM STDIN").arg(table.toLower(), columns.join(QLatin1Char(','))),
                       [&](QByteArray* chunk) {
                           // The assignment inside the condition records the end of the rows; once
                           // more is false, every later call yields an empty chunk without
                           // stepping.
                           while (more && chunk->size() < (1 << 20) && (more = sqlite3_step(st) == SQLITE_ROW)) {
                               for (int c = 0; c < columns.size(); ++c) {
                                   if (c) chunk->append('\t');
                                   AppendCopyValue(chunk, st, c);
                               }
                               chunk->append('\n');
                               ++rows;
                           }
                           return !chunk->isEmpty();
                       });
            sqlite3_finalize(st);
            total += rows;
        }
        sqlite3_close(src);
        // Triggers are restored before the sequences are set and statistics gathered, so the
        // database behaves as in daily use afterwards.
        db->run(QStringLiteral("SET session_replication_role = DEFAULT"));
        // Sets each identity column's sequence so its next value is one past the largest copied
        // value. is_called false hands out that value itself: a maximum of 2,000,000 gives
        // 2,000,001 next, and an empty table gives 1.
        for (const auto& r : db->rows(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                     "WHERE table_schema = 'public' AND is_identity = 'YES'")))
            db->run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?1, ?2), (SELECT coalesce(max(%2), 0) + 1 FROM %1), false)")
                        .arg(r.at(0).toString(), r.at(1).toString()),
                    {r.at(0).toString(), r.at(1).toString()});
        // Vacuumed too, as a database in daily use is: index-only reads need the visibility map.
        db->run(QStringLiteral("VACUUM (ANALYZE)"));
        // The total covers only the tables that were copied.
        out << "loaded " << total << " rows into " << kPgScaleDatabase << " in " << t.elapsed() / 1000.0 << " s" << Qt::endl;
    } catch (const server::DbError& e) {
        out << "loading failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

}  // namespace

// Dispatches on the first argument, and each command checks its own argument count. Defaults:
// scale 1.0, 2000 postings, 1000 statement runs, 3 seconds. Anything unmatched prints the usage
// and returns 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("generate"))
        return Generate(args.at(2), args.size() > 3 ? args.at(3).toDouble() : 1.0);
    if (args.size() >= 3 && args.at(1) == QLatin1String("post")) {
        // In-process postings only, for a profiler.
        const QString path = args.at(2) + QStringLiteral("/vmhygl.db");
        {
            // The preparing connection closes in its own block before InProcess opens another on
            // the same file.
            auto db = server::Database::open(path);
            Prepare(*db);
        }
        InProcess(*server::Database::open(path), QStringLiteral("posting"), args.size() > 3 ? args.at(3).toInt() : 2000);
        out.flush();
        return 0;
    }
    if (args.size() >= 4 && args.at(1) == QLatin1String("statement")) {
        // One daily statement through the server, over and over, for a profiler.
        testsupport::ServerFixture big;
        if (testsupport::TestsOnPostgres())
            big.setConfigValue(QStringLiteral("DataBaseName"), kPgScaleDatabase);
        else
            big.setConfigValue(QStringLiteral("IP"), QDir(args.at(2)).absolutePath());
        QString error;
        if (!big.start(&error)) {
            out << "server did not start: " << error << Qt::endl;
            return 1;
        }
        qint64 members = 0;
        {
            auto b = OpenOf(big);
            members = b->scalar(QStringLiteral("SELECT count(*) FROM s_hy_ren")).toLongLong();
        }
        auto conn = big.connect();
        for (const Statement& s : DailyStatements(members)) {
            // Matched exactly against the names in DailyStatements; only the first match runs, and
            // no match returns 2.
            if (s.name != args.at(3)) continue;
            const int times = args.size() > 4 ? args.at(4).toInt() : 1000;
            QElapsedTimer timer;
            timer.start();
            common::DataSet answer;
            QString error;
            for (int i = 0; i < times; ++i) OpenAsWindow(*conn, s.text, &answer, &error);
            out << s.name << ": " << timer.nsecsElapsed() / 1000.0 / times << " us each, rows " << answer.recordCount()
                << (error.isEmpty() ? QString() : QStringLiteral("  ERROR ") + error) << Qt::endl;
            return 0;
        }
        out << "no daily statement named " << args.at(3) << Qt::endl;
        return 2;
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("topg")) return ToPostgres(args.at(2));
    if (args.size() >= 3 && args.at(1) == QLatin1String("run")) {
        try {
            // Run's database errors end in a message and exit code 1, not an uncaught exception.
            return Run(args.at(2), args.size() > 3 ? args.at(3).toDouble() : 3.0);
        } catch (const server::DbError& e) {
            out << "failed: " << e.message() << Qt::endl;
            return 1;
        }
    }
    out << "usage: scalebench generate DIR [scale] | scalebench topg DIR | scalebench run DIR [seconds]\n"
           "  | scalebench statement DIR NAME [times] (one daily statement through the server, for a profiler)\n"
           "  on PostgreSQL: VMHYGL_PG_DIR names a cluster (scripts/pgcluster), topg loads DIR into it, and\n"
           "  run with VMHYGL_TEST_ENGINE=postgresql measures it"
        << Qt::endl;
    return 2;
}
