#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "common/remoteconnection.h"

namespace server {
struct PgSettings;
class PgDatabase;
}

namespace testsupport {

// A real vmhygl_server in a fresh program folder in a temporary directory, listening on a free
// loopback port, with its own settings folder. Stopped when destroyed. With the environment's
// VMHYGL_TEST_ENGINE=postgresql the server runs on a fresh database of its own in the cluster
// that $VMHYGL_PG_DIR names (scripts/pgcluster), dropped when the fixture goes.
class ServerFixture {
public:
    ServerFixture();
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    // Before start(): a key of the server's Config.ini, and a socket-server setting
    // ("Settings/ShowHost" ...).
    void setConfigValue(const QString& key, const QString& value);
    void setSocketSetting(const QString& key, const QVariant& value);
    // Before start(): the server runs on the PostgreSQL database `settings` names (made by the
    // test, which also drops it) instead of a database of the fixture's own.
    void usePostgres(const server::PgSettings& settings);

    // Starts the server and waits until it listens. False with the reason (and the server's
    // output) when it does not come up.
    bool start(QString* error = nullptr);
    // Runs the server expecting it to end by itself (start-up refused); its exit code, or -1
    // when it was still running after `timeoutMs` (then it is stopped).
    int runToExit(int timeoutMs = 20000);
    void stop();  // SIGTERM, then waits
    void kill();  // SIGKILL, as a crash
    bool running() const;
    // Output the server wrote so far.
    QString output();

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString folder() const { return m_dir.path() + QStringLiteral("/server"); }
    QString settingsDir() const { return m_dir.path() + QStringLiteral("/settings"); }
    QString databasePath() const { return folder() + QStringLiteral("/data/vmhygl.db"); }
    // True when the server runs on PostgreSQL.
    bool onPostgres() const { return !m_pgDatabase.isEmpty(); }

    // Runs `sql` straight on the database file, as a maintenance tool would, outside the rules
    // the server applies to client texts: for states no window can make (a tampered balance)
    // and for clearing the money rows a test wrote. False (with the reason) when it fails.
    bool maintain(const QString& sql, QString* error = nullptr) const;
    // Plants a trigger `name` that makes every insert into `table` whose new row meets `condition`
    // (written with new.column, the same text on both engines) fail with "injected", for a test of
    // what a failure midway leaves; removeFailingInsert takes it away again.
    bool failInserts(const QString& name, const QString& table, const QString& condition) const;
    bool removeFailingInsert(const QString& name, const QString& table) const;

    // A connection to the server, logged in as `user` (empty: not logged in).
    std::unique_ptr<common::RemoteConnection> connect(const QString& user = QStringLiteral("admin"),
                                                      const QString& password = QString()) const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
    QString m_output;
    QString m_pgDatabase;  // the database made for this fixture on PostgreSQL
    QString m_setupError;  // why the fixture could not be laid out
};

// True when the tests run against PostgreSQL (VMHYGL_TEST_ENGINE=postgresql).
bool TestsOnPostgres();
// The throwaway cluster that $VMHYGL_PG_DIR names (scripts/pgcluster), as user postgres on its
// database "postgres"; nothing when there is none.
std::optional<server::PgSettings> PgClusterSettings();

// Database `name` of that cluster made afresh (one of that name dropped first, its sessions
// ended), and the settings that reach it. Throws server::DbError.
server::PgSettings FreshPgDatabase(const server::PgSettings& cluster, const QString& name);
// Drops database `name` of the cluster if it is there. Throws server::DbError.
void DropPgDatabase(const server::PgSettings& cluster, const QString& name);
// The system's schema and seed rows (the template script) laid into `db` in one transaction.
void LayPgSchema(server::PgDatabase& db);

// The first value of a query's first row as text ("ERROR <message>" when it fails), for
// checking what a test wrote.
QString QueryValue(common::RemoteConnection& connection, const QString& sql);

// The ledger audit's answer, one line per balance that differs from its rows ("lx bh spbh held
// rows difference"); empty when every balance follows from its rows. An audit that cannot run
// answers one line starting with "ERROR".
QStringList LedgerDifferences(common::RemoteConnection& connection);

// Statements that remove a card with every row that moved its balances (recharges, points, wallet
// gifts and goods, packages, pending and posted sales), so a test can start it again from nothing
// and the ledger still holds. Every card and all their rows when `card` is empty. Money rows are
// no client's to delete: run them with ServerFixture::maintain.
QString ClearCardSql(const QString& card = QString());

// Posts a purchase receipt (p_jxc_save_cgd) of `quantity` of `goods` at `price` into `branch`
// from `supplier` (which must exist) on `connection`, logged in as admin: the way a test puts
// stock on hand. Answers the document number, "0" when refused, "ERROR ..." when it fails.
QString ReceiveStock(common::RemoteConnection& connection, const QString& goods, const QString& branch,
                     const QString& quantity, const QString& price, const QString& supplier);

// Statements that remove every stock document, work line and stock balance (run them with
// ServerFixture::maintain), so the stock ledger starts from nothing.
QString ClearStockSql();

// For the end of every test that moves money: fails the test with the differences.
#define VERIFY_LEDGER_CLEAN(connection)                                                              \
    do {                                                                                             \
        const QStringList ledgerDifferences = testsupport::LedgerDifferences(connection);            \
        QVERIFY2(ledgerDifferences.isEmpty(), qPrintable(ledgerDifferences.join(QLatin1Char('\n')))); \
    } while (false)

// A free TCP port on loopback (bound and released).
quint16 FreePort();

}  // namespace testsupport
