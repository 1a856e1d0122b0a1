#pragma once

#include <QString>

#include "server/serverconfig.h"

namespace server {

enum class AttachResult {
    Ok,          // the database file is there and opens
    CopyFailed,  // the template could not be laid into the data folder: reinstall
    OpenFailed,  // no usable database: the connection window follows
};

// Attaches the system's database: when data/vmhygl.db is missing, every plain file of
// template/ is copied into the data folder (overwriting); then the file must open as a
// database. A file that cannot be copied is skipped; failing to create the data folder is
// a copy failure.
AttachResult AttachDatabase(const ServerConfig& config, QString* error = nullptr);

enum class VersionCheck { Match, Mismatch };

// Opens the working database, compares its version row (sn = -1, blanks trimmed, case
// sensitive) with this program's version, and empties the session table. Throws DbError when
// the database cannot be used.
VersionCheck CheckVersionAndClearSessions(const ServerConfig& config);

}  // namespace server
