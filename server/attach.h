#pragma once

#include <QString>

#include "server/serverconfig.h"

namespace server {

enum class AttachResult {
    Ok,          // the database file is there and opens
    CopyFailed,  // the template could not be laid into the data folder: reinstall
    OpenFailed,  // no usable database: the connection window follows
};

// Attaches the system's database. SQLite: when data/vmhygl.db is missing, every plain file of
// template/ is copied into the data folder (overwriting); then the file must open as a
// database. A file that cannot be copied is skipped; failing to create the data folder is
// a copy failure. PostgreSQL: the database must accept the connection; an empty one gets the
// schema and seed rows of template/vmhygl_postgresql.sql in one transaction (a missing template
// is a copy failure); then the client role's grants are made again.
AttachResult AttachDatabase(const ServerConfig& config, QString* error = nullptr);

// A connection to the working database of the configured engine. Throws DbError.
std::unique_ptr<Database> OpenDatabase(const ServerConfig& config);

enum class VersionCheck { Match, Mismatch };

// Opens the working database, compares its version row (sn = -1, blanks trimmed, case
// sensitive) with this program's version, and empties the session table. Throws DbError when
// the database cannot be used.
VersionCheck CheckVersionAndClearSessions(const ServerConfig& config);

}  // namespace server
