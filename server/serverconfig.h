#pragma once

#include <QString>

#include "server/database.h"
#include "server/loginthrottle.h"
#include "server/pgdatabase.h"

namespace server {

// The server-wide values read from Config.ini beside the program (section Set), read-only
// once the listener is open.
struct ServerConfig {
    QString folder;        // the server's program folder
    // Engine: "sqlite" (the default: one file in the data folder) or "postgresql" (IP is then the
    // database server's host, DbPort its port, user and pass the login, DataBaseName the database).
    Engine engine = Engine::Sqlite;
    QString dbPort;        // DbPort: the PostgreSQL port (default 5432), one for all hosts or one per host
    // IP: where the database lives; this computer's name, or a folder path. On PostgreSQL one
    // host, or several separated by commas (a primary and its standbys): the server connects to
    // whichever of them takes writes.
    QString host;
    QString user;          // login (kept for the connection window; SQLite needs none)
    QString password;      // plain, after unscrambling
    QString databaseName;  // DataBaseName: the working database, data/<name>.db
    QString port;          // Port text
    int commandTimeoutSec = 60;  // CommandTimeout: the longest one statement of a client may run
    // LoginFailures, LoginDelay, LoginMaxDelay: failed logins allowed before the delay, and the
    // first and the longest delay in seconds.
    LoginThrottle::Settings loginThrottle;
    // TlsCert, TlsKey: the certificate (PEM, with its chain) and private key the channel serves
    // TLS with; both empty: plain TCP. Relative paths are in the program folder.
    QString tlsCertificate;
    QString tlsKey;
    bool tls() const { return !tlsCertificate.isEmpty() || !tlsKey.isEmpty(); }
    // ReportHost, ReportPort (default DbPort): on PostgreSQL, a standby the report procedures
    // read from instead of the primary (docs/scaling.md); empty host: they run on the primary.
    QString reportHost;
    QString reportPort;
    bool reportsOnStandby() const { return engine == Engine::Postgres && !reportHost.isEmpty(); }
    // The read-only connection the report procedures use when reportsOnStandby().
    PgSettings reportPgSettings() const;
    QString inFolder(const QString& path) const;  // a configured path made absolute

    // The folder holding the database files: `host` when it is an absolute folder path,
    // otherwise "data" in the program folder.
    QString dataDir() const;
    QString databasePath() const;  // the working database
    QString attachPath() const;    // the system's own database, always vmhygl
    QString templateDir() const;
    QString backDir() const;
    // The PostgreSQL connection the settings name.
    PgSettings pgSettings() const;
    // The template the schema of an empty PostgreSQL database is made from.
    QString pgSchemaPath() const;
    // What the window and the log name as the database: a file, or a PostgreSQL database.
    QString databaseLabel() const;
};

// Reads the five keys and CommandTimeout (seconds, default 60); `pass` is unscrambled with the server's key. An empty IP becomes this
// computer's name (empty when that cannot be read: `hostNameFailed`).
ServerConfig ReadServerConfig(const QString& folder, bool* hostNameFailed = nullptr);

// Writes one key of section Set of the server's Config.ini.
bool WriteConfigValue(const QString& folder, const QString& key, const QString& value);

}  // namespace server
