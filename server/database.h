#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QHash>

#include <functional>
#include <memory>
#include <stdexcept>

#include "server/resultset.h"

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

    // What the channel does around each statement of a client's text.
    struct Hooks {
        std::function<void(sqlite3_stmt*)> check;  // once prepared; throws DbError to refuse it
        std::function<void()> starting;            // before it runs
    };

    // Runs every statement of an SQL text (translated as clients write it) one after another;
    // returns the rows changed. A text with a NUL, an unterminated literal or comment is refused
    // before anything runs. Throws DbError.
    qint64 execute(const QString& sql, const Hooks& hooks = {});
    // Runs an SQL text that only reads and streams the result set of its last statement that
    // has columns as an open's answer to `sink` (see StreamResult). Every statement is prepared
    // and checked before the first one runs; one that would write refuses the whole text.
    // Throws DbError when it fails before any piece left; false when the sink stopped it.
    bool stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks = {});
    // The same answer whole: `head`, `fields`, `rows`, `ok`. Throws DbError.
    QByteArray queryAnswer(const QString& sql, const QCborMap& head);
    // The same as a map {fields, rows}, for the server's own use and tests.
    QCborMap query(const QString& sql);

    // Single statements with bound parameters, for the server's own work.
    qint64 run(const QString& sql, const QVariantList& params = {});
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    bool inTransaction() const;

    // While one lives, run(), rows() and scalar() compile each statement for one use instead
    // of keeping it compiled: a client's statements, checked by its rules as they compile.
    class OneUse {
    public:
        explicit OneUse(Database& db) : m_db(db) { ++m_db.m_oneUse; }
        ~OneUse() { --m_db.m_oneUse; }
        OneUse(const OneUse&) = delete;
        OneUse& operator=(const OneUse&) = delete;

    private:
        Database& m_db;
    };

    // Gives the query planner its statistics: a first ANALYZE when the database has none, else
    // PRAGMA optimize, which analyses again only the tables that changed much. Both read a
    // bounded sample of each index, so they take milliseconds on any size. Run at start; every
    // connection also runs PRAGMA optimize when it closes.
    void optimize();
    // The connection's own reason for a failure (a refusal, a time limit), used instead of the
    // database's message when it answers one.
    void setExplainer(std::function<QString()> explain) { m_explain = std::move(explain); }
    // The message of the last failure.
    QString failure() const;

private:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    // The prepared form of one of the server's own statements, kept for the connection's life:
    // a posting runs the same few dozen texts every time, so each is compiled once.
    sqlite3_stmt* prepared(const QString& sql);
    // A statement for one use (the caller finalizes it). Throws DbError.
    sqlite3_stmt* preparedOnce(const QString& sql);

    sqlite3* m_db;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_prepared;
    std::function<QString()> m_explain;
    int m_oneUse = 0;
};

// The defensive configuration of every connection the server opens: no writes to the schema
// table or other ways to corrupt the file, no extension loading, no tokenizer pointers, and
// functions in the schema's views and triggers limited to harmless ones.
void HardenConnection(sqlite3* db);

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

// RAII read transaction: BEGIN (deferred), always rolled back. What runs inside sees one state
// of the database, and nothing it might write outlives it (a report's TEMP tables included).
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();

private:
    Database& m_db;
};

// Binds parameters (null, integers, doubles, texts, byte arrays) to a prepared statement.
void BindParams(sqlite3_stmt* st, const QVariantList& params);

}  // namespace server
