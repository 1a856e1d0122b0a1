#pragma once

#include <QCborArray>
#include <QString>

namespace server {

class Database;
struct ClientContext;

// Writes a data set's changes (inserted, modified, deleted rows) to `table` in one
// transaction; the first failing change undoes all and throws DbError. Returns the number of
// changes applied. A client's changes (`client` given) are checked by the same rules as its
// command texts.
qint64 ApplyUpdates(Database& db, const QString& table, const QCborArray& fieldNames, const QCborArray& changes,
                    ClientContext* client = nullptr);

}  // namespace server
