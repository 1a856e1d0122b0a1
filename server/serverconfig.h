#pragma once

#include <QString>

namespace server {

// The server-wide values read from Config.ini beside the program (section Set), read-only
// once the listener is open.
struct ServerConfig {
    QString folder;        // the server's program folder
    QString host;          // IP: where the database lives; this computer's name, or a folder path
    QString user;          // login (kept for the connection window; SQLite needs none)
    QString password;      // plain, after unscrambling
    QString databaseName;  // DataBaseName: the working database, data/<name>.db
    QString port;          // Port text
    int commandTimeoutSec = 60;  // CommandTimeout: the longest one statement of a client may run

    // The folder holding the database files: `host` when it is an absolute folder path,
    // otherwise "data" in the program folder.
    QString dataDir() const;
    QString databasePath() const;  // the working database
    QString attachPath() const;    // the system's own database, always vmhygl
    QString templateDir() const;
    QString backDir() const;
};

// Reads the five keys and CommandTimeout (seconds, default 60); `pass` is unscrambled with the server's key. An empty IP becomes this
// computer's name (empty when that cannot be read: `hostNameFailed`).
ServerConfig ReadServerConfig(const QString& folder, bool* hostNameFailed = nullptr);

// Writes one key of section Set of the server's Config.ini.
bool WriteConfigValue(const QString& folder, const QString& key, const QString& value);

}  // namespace server
