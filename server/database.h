#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

#include "server/resultset.h"

struct sqlite3;

namespace server {

// A database failure carrying the database's message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct ClientContext;
class StatementWatch;

// The checks a client's command text runs under while one lives (each engine has its own way
// of seeing what a statement does).
class ClientRules {
public:
    virtual ~ClientRules() = default;
    // The reason a compiled statement of a client (given by its text) is refused, also recorded
    // in the context; empty when it may run.
    virtual QString checkStatement(const QByteArray& text) = 0;
    // The reason a write the server makes for the client ("Insert", "Update" or "Delete" of a
    // table: a data set's changes) is refused, also recorded; empty when it may run. An engine
    // that checks every compiled statement itself has nothing to add.
    virtual QString checkWrite(const QString& operation, const QString& table)
    {
        Q_UNUSED(operation);
        Q_UNUSED(table);
        return {};
    }
};

// The server's message for a row refused because a key already holds its value (`columns` as
// "table.column, table.column", or the table alone), the same on every engine.
QString DuplicateKeyMessage(const QString& columns);

// A column of a table or view as the schema declares it.
struct ColumnInfo {
    QString name;
    QString type;  // the declared type ("varchar(20)", "decimal(18,2)", "int" ...)
    bool notNull = false;
    bool hasDefault = false;
};

// The database engines the server runs on.
enum class Engine { Sqlite, Postgres };

// One database connection of the server. Used by one thread at a time. The statements the
// server and clients send are written once; each engine gives them the same meaning (the
// compatibility layer of server/sql/ and the schema's functions).
class Database {
public:
    // Opens an existing SQLite database file (never creates one). Throws DbError.
    static std::unique_ptr<Database> open(const QString& path);
    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Engine engine() const = 0;
    // The SQLite connection; null on other engines.
    virtual sqlite3* handle() const { return nullptr; }

    // What the channel does around each statement of a client's text.
    struct Hooks {
        std::function<void(const QByteArray& statement)> check;  // once compiled; throws DbError to refuse it
        std::function<void()> starting;                          // before it runs
    };

    // Runs every statement of an SQL text (translated as clients write it) one after another;
    // returns the rows changed. A text with a NUL, an unterminated literal or comment is refused
    // before anything runs. Throws DbError.
    virtual qint64 execute(const QString& sql, const Hooks& hooks = {}) = 0;
    // Runs an SQL text that only reads and streams the result set of its last statement that
    // has columns as an open's answer to `sink` (see StreamResult). Every statement is prepared
    // and checked before the first one runs; one that would write refuses the whole text.
    // Throws DbError when it fails before any piece left; false when the sink stopped it.
    virtual bool stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks = {}) = 0;
    // The same answer whole: `head`, `fields`, `rows`, `ok`. Throws DbError.
    QByteArray queryAnswer(const QString& sql, const QCborMap& head);
    // The same as a map {fields, rows}, for the server's own use and tests.
    QCborMap query(const QString& sql);

    // Single statements with bound parameters (?1, ?2 ...), for the server's own work.
    virtual qint64 run(const QString& sql, const QVariantList& params = {}) = 0;
    virtual QList<QVariantList> rows(const QString& sql, const QVariantList& params = {}) = 0;
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    virtual bool inTransaction() const = 0;
    // A transaction that writes (writers queue up front, one at a time, instead of failing later)
    // or only reads one state of the database. Used through Transaction and ReadTransaction.
    enum class Begin { Write, Read };
    virtual void begin(Begin kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The rules a client's texts run under while the returned object lives.
    virtual std::unique_ptr<ClientRules> clientRules(ClientContext* context) = 0;
    // Lets `watch` stop a statement that runs too long or whose client went; `watch` outlives
    // this connection.
    virtual void watch(StatementWatch* watch) = 0;
    // The columns of a table or view, in order; empty when there is none.
    virtual QList<ColumnInfo> tableColumns(const QString& table) = 0;
    // True when the schema has a table (not a view) of that name, in any case.
    bool hasTable(const QString& name);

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

    // Writes a full backup of the database's last committed state to `file`; false with the
    // reason when it cannot.
    virtual bool backup(const QString& file, QString* why) = 0;
    // Gives the query planner its statistics, cheaply enough to run at every start.
    virtual void optimize() = 0;
    // After a procedure changed the schema (a column added, renamed or dropped), inside its
    // transaction: whatever the engine derives from the schema follows it.
    virtual void schemaChanged() {}
    // The connection's own reason for a failure (a refusal, a time limit), used instead of the
    // database's message when it answers one.
    void setExplainer(std::function<QString()> explain) { m_explain = std::move(explain); }
    // The message of the last failure.
    QString failure() const;

protected:
    Database() = default;
    // The engine's message for its last failure.
    virtual QString engineMessage() const = 0;
    bool oneUse() const { return m_oneUse > 0; }

private:
    std::function<QString()> m_explain;
    int m_oneUse = 0;
};

// RAII write transaction (writers queue up front instead of failing later), rolled back unless
// committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// RAII read transaction, always rolled back. What runs inside sees one state
// of the database, and nothing it might write outlives it (a report's TEMP tables included).
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();

private:
    Database& m_db;
};

}  // namespace server
