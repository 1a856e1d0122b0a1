#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QHash>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// A database failure carrying the database's message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One SQLite connection of the server, with the compatibility layer registered, WAL journal,
// a 60-second busy time-out and foreign keys on. Used by one thread at a time.
class Database {
public:
    // Opens an existing database file (never creates one). Throws DbError.
    static std::unique_ptr<Database> open(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    // Runs every statement of an SQL text (translated as clients write it); returns the rows
    // changed. Throws DbError.
    qint64 execute(const QString& sql);
    // Runs an SQL text and encodes the result set of its last statement that has columns as
    // the body of an open's answer: `head` (id, ok), `fields`, `rows`. Throws DbError.
    QByteArray queryAnswer(const QString& sql, const QCborMap& head);
    // The same as a map {fields, rows}, for the server's own use and tests.
    QCborMap query(const QString& sql);

    // Single statements with bound parameters, for the server's own work.
    qint64 run(const QString& sql, const QVariantList& params = {});
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    bool inTransaction() const;

    // Gives the query planner its statistics: a first ANALYZE when the database has none, else
    // PRAGMA optimize, which analyses again only the tables that changed much. Both read a
    // bounded sample of each index, so they take milliseconds on any size. Run at start; every
    // connection also runs PRAGMA optimize when it closes.
    void optimize();

private:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    // The prepared form of one of the server's own statements, kept for the connection's life:
    // a posting runs the same few dozen texts every time, so each is compiled once.
    sqlite3_stmt* prepared(const QString& sql);

    sqlite3* m_db;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_prepared;
};

// RAII transaction: BEGIN IMMEDIATE (writers queue up front instead of failing later), rolled
// back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Binds parameters (null, integers, doubles, texts, byte arrays) to a prepared statement.
void BindParams(sqlite3_stmt* st, const QVariantList& params);

}  // namespace server
