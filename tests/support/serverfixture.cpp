/*
 * Gives each fixture a throwaway server install. The constructor copies the server binary, library
 * and template database into a folder and writes a Config.ini with a free port; under
 * VMHYGL_TEST_ENGINE=postgresql it also creates a fresh database and points the config at it.
 * `start` launches the process and polls the port until it accepts, `stop` and `kill` end it, and
 * `output` accumulates its merged console text. `maintain` and `failInserts` open the database
 * directly from the same config, bypassing the server. The free functions build cleanup SQL and
 * read results through a RemoteConnection.
 */
#include "tests/support/serverfixture.h"

#include <QDate>

#include <QCborArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "common/configini.h"
#include "server/attach.h"
#include "server/database.h"
#include "server/pgdatabase.h"
#include "server/serverconfig.h"
#include "server/sql/compat.h"
#include "server/sql/pgschema.h"

namespace testsupport {

QString QueryValue(common::RemoteConnection& connection, const QString& sql)
{
    QCborMap r;
    if (!connection.open(QStringLiteral("my@sql@% ") + sql, &r)) return QStringLiteral("ERROR ") + connection.lastError();
    const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
    // Integers come back as decimal text and strings as they are. Other cell types, and a query
    // with no rows, give an empty string.
    return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
}

bool TestsOnPostgres()
{
    // Matched case-insensitively. When the variable is unset or holds anything else, the fixtures
    // keep the SQLite-style template database.
    return qEnvironmentVariable("VMHYGL_TEST_ENGINE").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

std::optional<server::PgSettings> PgClusterSettings()
{
    // The port file in VMHYGL_PG_DIR is what identifies a running cluster. Without it there are no
    // settings, and the constructor records a setup error.
    QFile port(qEnvironmentVariable("VMHYGL_PG_DIR") + QStringLiteral("/port"));
    if (!port.open(QIODevice::ReadOnly)) return std::nullopt;
    server::PgSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = QString::fromLatin1(port.readAll()).trimmed();
    s.database = QStringLiteral("postgres");
    s.user = QStringLiteral("postgres");
    return s;
}

void DropPgDatabase(const server::PgSettings& cluster, const QString& name)
{
    // WITH (FORCE) ends sessions still attached, so the drop also works while server connections
    // linger.
    server::PgDatabase::connect(cluster)->run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

server::PgSettings FreshPgDatabase(const server::PgSettings& cluster, const QString& name)
{
    auto admin = server::PgDatabase::connect(cluster);
    // Any leftover database of the same name is dropped first. A DbError from either statement
    // propagates to the caller.
    admin->run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    admin->run(QStringLiteral("CREATE DATABASE %1").arg(name));
    server::PgSettings settings = cluster;
    settings.database = name;
    return settings;
}

void LayPgSchema(server::PgDatabase& db)
{
    QFile schema(QStringLiteral(VMHYGL_PG_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly)) throw server::DbError(QStringLiteral("no schema template: ") + schema.fileName());
    // Wrapping the script in BEGIN/COMMIT applies the whole schema as one transaction.
    db.runScript(QStringLiteral("BEGIN;\n") + QString::fromUtf8(schema.readAll()) + QStringLiteral("\nCOMMIT;"));
}

quint16 FreePort()
{
    QTcpServer s;
    // Port 0 lets the system pick a free port. The listener closes on return, leaving the number
    // for the server child to bind.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

ServerFixture::ServerFixture()
{
    const QString dir = folder();
    for (const char* sub : {"data", "template", "back", "img"}) QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    QDir().mkpath(settingsDir());
    QFile::copy(QStringLiteral(VMHYGL_SERVER_BINARY), dir + QStringLiteral("/vmhygl_server"));
    QFile::copy(QStringLiteral(VMHYGL_COMMON_LIBRARY), dir + QStringLiteral("/libvmcommon.so"));
    QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), dir + QStringLiteral("/template/vmhygl.db"));
    // The copy keeps the source file's permissions, so owner read and write are set explicitly.
    QFile::setPermissions(dir + QStringLiteral("/template/vmhygl.db"), QFile::ReadOwner | QFile::WriteOwner);
    m_port = FreePort();
    common::ConfigIni ini(dir + QStringLiteral("/Config.ini"));
    ini.setValue(QStringLiteral("IP"), QString());
    ini.setValue(QStringLiteral("user"), QStringLiteral("sa"));
    ini.setValue(QStringLiteral("pass"), QString());
    ini.setValue(QStringLiteral("DataBaseName"), QStringLiteral("vmhygl"));
    ini.setValue(QStringLiteral("Port"), QString::number(m_port));
    // Without PostgreSQL the Config.ini written above is complete.
    if (!TestsOnPostgres()) return;
    const auto cluster = PgClusterSettings();
    if (!cluster) {
        // Stored instead of thrown: `start` reports it and never launches the process.
        m_setupError = QStringLiteral("VMHYGL_TEST_ENGINE=postgresql, but VMHYGL_PG_DIR names no cluster started by scripts/pgcluster");
        return;
    }
    static int made = 0;
    // The process id plus a per-process counter keeps names distinct across fixtures and parallel
    // test runs, e.g. vmt_4242_1 and then vmt_4242_2.
    const QString name = QStringLiteral("vmt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    try {
        FreshPgDatabase(*cluster, name);
    } catch (const server::DbError& e) {
        m_setupError = e.message();
        return;
    }
    m_pgDatabase = name;
    QFile::copy(QStringLiteral(VMHYGL_PG_SCHEMA), dir + QStringLiteral("/template/vmhygl_postgresql.sql"));
    ini.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
    ini.setValue(QStringLiteral("IP"), cluster->host);
    ini.setValue(QStringLiteral("DbPort"), cluster->port);
    ini.setValue(QStringLiteral("user"), cluster->user);
    ini.setValue(QStringLiteral("DataBaseName"), name);
}

ServerFixture::~ServerFixture()
{
    // The server is stopped first, so its sessions end before the database is dropped. Drop
    // failures are only logged.
    stop();
    const auto cluster = PgClusterSettings();
    if (m_pgDatabase.isEmpty() || !cluster) return;
    try {
        DropPgDatabase(*cluster, m_pgDatabase);
    } catch (const server::DbError& e) {
        qWarning("dropping %s: %s", qPrintable(m_pgDatabase), qPrintable(e.message()));
    }
}

void ServerFixture::setConfigValue(const QString& key, const QString& value)
{
    // Written to Config.ini at once. The server reads it at its next `start`.
    common::ConfigIni(folder() + QStringLiteral("/Config.ini")).setValue(key, value);
}

void ServerFixture::usePostgres(const server::PgSettings& settings)
{
    QFile::copy(QStringLiteral(VMHYGL_PG_SCHEMA), folder() + QStringLiteral("/template/vmhygl_postgresql.sql"));
    setConfigValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
    setConfigValue(QStringLiteral("IP"), settings.host);
    setConfigValue(QStringLiteral("DbPort"), settings.port);
    setConfigValue(QStringLiteral("user"), settings.user);
    setConfigValue(QStringLiteral("DataBaseName"), settings.database);
}

void ServerFixture::setSocketSetting(const QString& key, const QVariant& value)
{
    // Stored in the folder that `start` passes as VMHYGL_SETTINGS_DIR.
    QSettings s(settingsDir() + QStringLiteral("/Socket Server.ini"), QSettings::IniFormat);
    s.setValue(key, value);
}

int ServerFixture::runToExit(int timeoutMs)
{
    // If `start` fails and the process has ended, the result is its exit code, or -2 when it
    // crashed. A process still running after `start` gave up falls through to the wait below.
    if (!start() && m_process.state() == QProcess::NotRunning) {
        output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    if (m_process.waitForFinished(timeoutMs)) {
        output();
        return m_process.exitCode();
    }
    // Still running after `timeoutMs`: the server is stopped and -1 returned.
    stop();
    return -1;
}

bool ServerFixture::start(QString* error)
{
    if (!m_setupError.isEmpty()) {
        if (error) *error = m_setupError;
        return false;
    }
    // Clears any earlier run, so a fixture can be started again after `stop` or `kill`.
    m_process.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMHYGL_SETTINGS_DIR"), settingsDir());
    // The offscreen platform lets the server run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(folder());
    // Merging stderr into stdout makes `output()` hold the server's error messages too.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(folder() + QStringLiteral("/vmhygl_server"), {});
    if (!m_process.waitForStarted(10000)) {
        if (error) *error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(30000);
    // Polls for up to 30 s with 200 ms connect attempts. Success aborts the probe at once; a
    // process that has exited ends the loop early.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        if (m_process.waitForFinished(50)) break;  // also notices a server that ended
    }
    if (error) *error = QStringLiteral("server did not listen: ") + output();
    return false;
}

void ServerFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning) return;
    // Asks the process to end first and kills it only after 15 s.
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Collects the last output so it stays readable after the process is gone.
    output();
}

void ServerFixture::kill()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool ServerFixture::running() const
{
    return m_process.state() == QProcess::Running;
}

QString ServerFixture::output()
{
    // `readAll` consumes what it reads, so `m_output` keeps everything gathered across calls.
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

// Returns semicolon-joined statements for one card, or all cards when `card` is empty. The order
// matters: stock is added back from t_sale_mx and t_th_lp before those rows are deleted, and
// t_sale_mx rows are deleted while the t_sale_hz rows they are selected through still exist.
QString ClearCardSql(const QString& card)
{
    // Every card when none is named.
    const QString bh = QLatin1Char('\'') + QString(card).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    const auto where = [&](const char* column) {
        // An empty card yields no filter. Otherwise, for example, " where bh='A''1'".
        return card.isEmpty() ? QString() : QStringLiteral(" where %1=%2").arg(QLatin1String(column), bh);
    };
    QStringList s;
    for (const char* table :
         {"t_chzh", "t_jjf", "t_dzqb", "t_dzqb_sp", "t_dzqb_sp_tmp", "t_spxc_mx", "t_spxc", "t_spxs", "T_Card_qxj"})
        s << QStringLiteral("delete from %1%2").arg(QLatin1String(table), where("bh"));
    // Reissues moved balances between two cards: both sides go.
    s << (card.isEmpty() ? QStringLiteral("delete from t_card_bf")
                         : QStringLiteral("delete from t_card_bf where oldbh=%1 or newbh=%1").arg(bh));
    // Stock the removed sales took goes back, so the stock ledger holds too.
    s << QStringLiteral("update t_jxc_spye set sl = round(sl + ifnull((select sum(m.sl) from t_sale_mx m where m.kcflag=1 "
                        "and m.bh=t_jxc_spye.bh and m.gsbh=t_jxc_spye.gsbh%1), 0), 2)")
             .arg(card.isEmpty() ? QString()
                                 : QStringLiteral(" and m.dh in (select dh from t_sale_hz where cardbh=%1)").arg(bh));
    // And the stock gifts exchanged with the card took.
    s << QStringLiteral("update t_jxc_spye set sl = round(sl + ifnull((select sum(x.sl) from t_th_lp x where x.kcflag=1 "
                        "and x.bh=t_jxc_spye.bh and x.gsbh=t_jxc_spye.gsbh%1), 0), 2)")
             .arg(card.isEmpty() ? QString() : QStringLiteral(" and x.cardbh=%1").arg(bh))
      << QStringLiteral("delete from t_th_lp%1").arg(where("cardbh"));
    if (card.isEmpty()) {
        s << QStringLiteral("delete from t_sale_mx") << QStringLiteral("delete from t_sale_hz")
          << QStringLiteral("delete from t_sale_mx_tmp");
    } else {
        s << QStringLiteral("delete from t_sale_mx where dh in (select dh from t_sale_hz where cardbh=%1)").arg(bh)
          << QStringLiteral("delete from t_sale_hz where cardbh=%1 or jljsr=%1").arg(bh)
          << QStringLiteral("delete from t_sale_mx_tmp where cardbh=%1").arg(bh);
    }
    s << QStringLiteral("update s_card set ye=0, dzye=0, jf=0, ljjf=0%1").arg(where("bh"))
      << QStringLiteral("delete from s_card%1").arg(where("bh"));
    return s.join(QLatin1Char(';'));
}

QString ReceiveStock(common::RemoteConnection& connection, const QString& goods, const QString& branch,
                     const QString& quantity, const QString& price, const QString& supplier)
{
    // Same quoting rule as in `ClearCardSql`. Price and quantity are inserted as given, so they
    // must be numeric text such as "2.50" and "5".
    const auto q = [](const QString& v) { return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    // Clears admin's earlier staged rows with flag 1, then stages one line that `p_jxc_save_cgd`
    // saves as a purchase for `branch`, dated today, from `supplier`. The result is the
    // procedure's first value, or "ERROR …".
    if (!connection.execute(QStringLiteral("my@sql@% delete from t_jxc_tmp where czy='admin' and flag=1;"
                                           "insert into t_jxc_tmp (czy, flag, id, bh, dj, sl) values ('admin', 1, 1, %1, %2, %3)")
                                .arg(q(goods), price, quantity)))
        return QStringLiteral("ERROR ") + connection.lastError();
    return QueryValue(connection, QStringLiteral("exec p_jxc_save_cgd 1,%1,'',%2,%3,'','','admin'")
                                      .arg(q(branch), q(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), q(supplier)));
}

QString ClearStockSql()
{
    // Resetting kcflag to 0 means a later `ClearCardSql` adds no stock back for those sales and
    // gift exchanges, since its restore sums only rows with kcflag=1.
    return QStringLiteral("delete from t_jxc_cgd;delete from t_jxc_thd;delete from t_jxc_xsthd;delete from t_jxc_dbd;"
                          "delete from t_jxc_pdd;delete from t_jxc_tmp;delete from t_jxc_spye;"
                          "update t_sale_mx set kcflag=0;update t_th_lp set kcflag=0");
}

QStringList LedgerDifferences(common::RemoteConnection& connection)
{
    QCborMap result;
    if (!connection.open(QStringLiteral("my@sql@% exec p_ledger_audit"), &result))
        return {QStringLiteral("ERROR ") + connection.lastError()};
    QStringList lines;
    for (const QCborValue& row : result.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QCborValue& cell : row.toArray())
            cells << (cell.isDouble() ? QString::number(cell.toDouble(), 'f', 2) : cell.toVariant().toString());
        lines << cells.join(QLatin1Char(' '));
    }
    return lines;
}

bool ServerFixture::maintain(const QString& sql, QString* error) const
{
    try {
        // Opens the database from the same Config.ini the server reads, in one transaction. A
        // DbError leaves the transaction uncommitted and returns false with its message.
        auto db = server::OpenDatabase(server::ReadServerConfig(folder()));
        server::Transaction tx(*db);
        // A table or column made here is declared in the shared files' words, which PostgreSQL
        // takes as the schema script does (bit, money, decimal(p,s) as the schema's domains).
        QString text = sql;
        bool schema = false;
        if (onPostgres()) {
            // Only statements starting with create or alter are rewritten. In "insert …; create
            // table …" only the second changes.
            QStringList statements = sqlcompat::SplitStatements(sql);
            for (QString& s : statements) {
                const QString first = sqlcompat::FirstKeyword(s);
                if (first != QLatin1String("create") && first != QLatin1String("alter")) continue;
                s = sqlcompat::PostgresDdl(s);
                schema = true;
            }
            text = statements.join(QStringLiteral(";\n"));
        }
        db->execute(text);
        // The clients' role may use what was made, as after the server's own schema changes.
        if (schema) db->schemaChanged();
        tx.commit();
        return true;
    } catch (const server::DbError& e) {
        if (error) *error = e.message();
        qWarning("maintain: %s", qPrintable(e.message()));
        return false;
    }
}

bool ServerFixture::failInserts(const QString& name, const QString& table, const QString& condition) const
{
    // The condition becomes the trigger's WHEN clause, e.g. "new.bh='X'". Every matching insert
    // then aborts with 'injected'.
    if (!onPostgres())
        return maintain(QStringLiteral("create trigger %1 before insert on %2 when %3 "
                                       "begin select raise(abort, 'injected'); end")
                            .arg(name, table, condition));
    // PostgreSQL's trigger runs a function; the script goes as it is, past the dialect translation.
    try {
        // This script does not pass through `maintain`, so it gets neither the statement
        // translation nor its transaction.
        auto db = server::OpenDatabase(server::ReadServerConfig(folder()));
        static_cast<server::PgDatabase&>(*db).runScript(
            QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "$f$BEGIN RAISE EXCEPTION 'injected'; END$f$; "
                           "CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW WHEN (%3) EXECUTE FUNCTION %1()")
                .arg(name, table, condition));
        return true;
    } catch (const server::DbError& e) {
        qWarning("failInserts: %s", qPrintable(e.message()));
        return false;
    }
}

bool ServerFixture::removeFailingInsert(const QString& name, const QString& table) const
{
    // Dropping a PostgreSQL trigger needs its table, and the function made by `failInserts` goes
    // too.
    if (!onPostgres()) return maintain(QStringLiteral("drop trigger %1").arg(name));
    return maintain(QStringLiteral("drop trigger %1 on %2; drop function %1()").arg(name, table));
}

std::unique_ptr<common::RemoteConnection> ServerFixture::connect(const QString& user, const QString& password) const
{
    auto c = std::make_unique<common::RemoteConnection>();
    // Returns null when the connection fails or when a named user's login is anything but Ok. An
    // empty user returns a connection that is not logged in.
    if (!c->connectTo(QStringLiteral("127.0.0.1"), m_port)) return nullptr;
    if (!user.isEmpty() && c->login(user, password) != common::LoginOutcome::Ok) return nullptr;
    return c;
}

}  // namespace testsupport
