#pragma once

#include <QHash>

#include "server/database.h"

struct sqlite3_stmt;

namespace server {

// A connection to the SQLite database file, with the compatibility layer registered, WAL
// journal, a 60-second busy time-out and foreign keys on.
class SqliteDatabase final : public Database {
public:
    // Opens an existing database file (never creates one). Throws DbError.
    static std::unique_ptr<SqliteDatabase> open(const QString& path);
    ~SqliteDatabase() override;

    Engine engine() const override { return Engine::Sqlite; }
    sqlite3* handle() const override { return m_db; }
    const QString& path() const { return m_path; }

    qint64 execute(const QString& sql, const Hooks& hooks = {}) override;
    bool stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks = {}) override;
    qint64 run(const QString& sql, const QVariantList& params = {}) override;
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {}) override;
    bool inTransaction() const override;
    void begin(Begin kind) override;
    void commit() override;
    void rollback() override;
    std::unique_ptr<ClientRules> clientRules(ClientContext* context) override;
    void watch(StatementWatch* watch) override;
    QList<ColumnInfo> tableColumns(const QString& table) override;
    bool backup(const QString& file, QString* why) override;
    // A first ANALYZE when the database has none, else PRAGMA optimize, which analyses again
    // only the tables that changed much. Both read a bounded sample of each index, so they take
    // milliseconds on any size. Every connection also runs PRAGMA optimize when it closes.
    void optimize() override;

protected:
    QString engineMessage() const override;

private:
    SqliteDatabase(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    // The prepared form of one of the server's own statements, kept for the connection's life:
    // a posting runs the same few dozen texts every time, so each is compiled once.
    sqlite3_stmt* prepared(const QString& sql);
    // A statement for one use (the caller finalizes it). Throws DbError.
    sqlite3_stmt* preparedOnce(const QString& sql);

    sqlite3* m_db;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_prepared;
};

// The defensive configuration of every connection the server opens: no writes to the schema
// table or other ways to corrupt the file, no extension loading, no tokenizer pointers, and
// functions in the schema's views and triggers limited to harmless ones.
void HardenConnection(sqlite3* db);

// Binds parameters (null, integers, doubles, texts, byte arrays) to a prepared statement.
void BindParams(sqlite3_stmt* st, const QVariantList& params);

}  // namespace server
