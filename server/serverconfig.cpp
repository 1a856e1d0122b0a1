/*
 * Reads the server's settings from Config.ini in the program folder into a ServerConfig, and
 * derives from them the paths and database connections the server uses. ReadServerConfig fills the
 * fields once. It trims most values and keeps the defaults when a number is missing or below its
 * least allowed value. The const methods then build paths from `folder` and `host`, and PostgreSQL
 * settings from the connection fields. WriteConfigValue writes one key back through the same ini
 * file.
 */
#include "server/serverconfig.h"

#include <QDir>
#include <QSysInfo>

#include "common/configini.h"
#include "common/scrambler.h"

namespace server {
namespace {

// Reading and writing both go through this helper, so both touch the same Config.ini.
common::ConfigIni iniIn(const QString& folder)
{
    return common::ConfigIni(folder + QStringLiteral("/Config.ini"));
}

}  // namespace

QString ServerConfig::dataDir() const
{
    // `host` counts as the data folder only when it is absolute and names an existing directory. A
    // host name or a relative path falls back to the program folder: folder "C:/app" with IP
    // "server1" gives "C:/app/data".
    if (QDir::isAbsolutePath(host) && QFileInfo(host).isDir()) return QDir::cleanPath(host);
    return folder + QStringLiteral("/data");
}

QString ServerConfig::databasePath() const
{
    // Example: dataDir "C:/app/data" and DataBaseName "shop" give "C:/app/data/shop.db".
    return dataDir() + QLatin1Char('/') + databaseName + QStringLiteral(".db");
}

QString ServerConfig::attachPath() const
{
    return dataDir() + QStringLiteral("/vmhygl.db");
}

QString ServerConfig::templateDir() const
{
    return folder + QStringLiteral("/template");
}

QString ServerConfig::inFolder(const QString& path) const
{
    // An empty path stays empty instead of becoming the program folder itself, so an unset TlsCert
    // or TlsKey remains empty.
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    return folder + QLatin1Char('/') + path;
}

QString ServerConfig::backDir() const
{
    return folder + QStringLiteral("/back");
}

PgSettings ServerConfig::pgSettings() const
{
    PgSettings s;
    // Empty fields leave PgSettings' own defaults in place; only non-empty trimmed text overrides
    // them. The user is always copied, even when empty, and the password is passed exactly as
    // unscrambled.
    if (!host.trimmed().isEmpty()) s.host = host.trimmed();
    if (!dbPort.trimmed().isEmpty()) s.port = dbPort.trimmed();
    if (!databaseName.trimmed().isEmpty()) s.database = databaseName.trimmed();
    s.user = user.trimmed();
    s.password = password;
    s.primaryOnly = true;  // of the hosts listed, the one taking writes now
    return s;
}

PgSettings ServerConfig::reportPgSettings() const
{
    PgSettings s = pgSettings();
    // The host is taken as is, even when empty. An empty ReportPort keeps the primary's port:
    // DbPort 5433 with no ReportPort gives 5433.
    s.host = reportHost;
    if (!reportPort.isEmpty()) s.port = reportPort;
    // Unlike the main connection, this one is read-only and accepts any listed host, not only the
    // one taking writes.
    s.readOnly = true;
    s.primaryOnly = false;
    return s;
}

QString ServerConfig::pgSchemaPath() const
{
    return templateDir() + QStringLiteral("/vmhygl_postgresql.sql");
}

QString ServerConfig::databaseLabel() const
{
    if (engine == Engine::Sqlite) return databasePath();
    const PgSettings s = pgSettings();
    // Example: host "db1", port "5432", database "shop" give "PostgreSQL db1:5432/shop".
    return QStringLiteral("PostgreSQL %1:%2/%3").arg(s.host, s.port, s.database);
}

ServerConfig ReadServerConfig(const QString& folder, bool* hostNameFailed)
{
    const common::ConfigIni ini = iniIn(folder);
    ServerConfig c;
    c.folder = folder;
    // Only "postgresql", in any letter case and after trimming, selects PostgreSQL; any other
    // text, or none, keeps the SQLite default.
    if (ini.value(QStringLiteral("Engine")).trimmed().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0)
        c.engine = Engine::Postgres;
    c.dbPort = ini.value(QStringLiteral("DbPort")).trimmed();
    // IP, user, DataBaseName and Port are stored untrimmed here; pgSettings trims the connection
    // fields when it builds them.
    c.host = ini.value(QStringLiteral("IP"));
    c.user = ini.value(QStringLiteral("user"));
    c.password = common::UnscrambleString(ini.value(QStringLiteral("pass")), common::kServerConfigKey);
    c.databaseName = ini.value(QStringLiteral("DataBaseName"));
    c.port = ini.value(QStringLiteral("Port"));
    bool ok = false;
    // Text that is not a number, or is zero or negative, keeps the default of 60 seconds.
    const int timeout = ini.value(QStringLiteral("CommandTimeout")).trimmed().toInt(&ok);
    if (ok && timeout > 0) c.commandTimeoutSec = timeout;
    // Overwrites `target` only when the key parses as an integer of at least `least`; otherwise
    // the LoginThrottle default stays. LoginFailures must be at least 1, while the delays may be
    // 0.
    const auto number = [&](const char* key, int* target, int least) {
        bool given = false;
        const int v = ini.value(QLatin1String(key)).trimmed().toInt(&given);
        if (given && v >= least) *target = v;
    };
    number("LoginFailures", &c.loginThrottle.freeFailures, 1);
    number("LoginDelay", &c.loginThrottle.firstDelaySec, 0);
    number("LoginMaxDelay", &c.loginThrottle.maxDelaySec, 0);
    c.tlsCertificate = ini.value(QStringLiteral("TlsCert")).trimmed();
    c.tlsKey = ini.value(QStringLiteral("TlsKey")).trimmed();
    c.reportHost = ini.value(QStringLiteral("ReportHost")).trimmed();
    c.reportPort = ini.value(QStringLiteral("ReportPort")).trimmed();
    // Reset first, so the caller sees false unless the machine-name lookup below comes back empty.
    if (hostNameFailed) *hostNameFailed = false;
    // Only SQLite falls back to the machine name; on PostgreSQL an empty IP stays empty, so
    // pgSettings keeps its default host.
    if (c.host.isEmpty() && c.engine == Engine::Sqlite) {
        c.host = QSysInfo::machineHostName();
        if (c.host.isEmpty() && hostNameFailed) *hostNameFailed = true;
    }
    return c;
}

bool WriteConfigValue(const QString& folder, const QString& key, const QString& value)
{
    return iniIn(folder).setValue(key, value);
}

}  // namespace server
