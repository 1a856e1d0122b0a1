#pragma once

#include <QHash>

#include "server/database.h"

struct pg_conn;
struct pg_result;

namespace server {

// Where a PostgreSQL database is and who the server logs in as.
struct PgSettings {
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("5432");
    QString database = QStringLiteral("vmhygl");
    QString user;
    QString password;
    // Every transaction only reads (a report connection to a standby; a primary named by
    // mistake refuses its writes all the same).
    bool readOnly = false;
    // Only a server that takes writes will do (libpq's target_session_attrs=read-write): with
    // several hosts listed ("db1,db2", ports one for all or one per host) the connection goes to
    // whichever of them is the primary now, so a promoted standby is found without a change of
    // settings. A standby named alone is refused.
    bool primaryOnly = false;
};

// A connection to a PostgreSQL database through libpq. Every connection searches the schema's
// own functions before the built-in ones (public, pg_catalog, pg_temp: a client's temporary
// table never stands in for one of the database's) and talks UTF-8 with ISO dates.
// Write transactions take one lock for the database, so writers run one at a time as they do on
// SQLite, and a procedure's checks hold until it commits.
class PgDatabase final : public Database {
public:
    // Connects; throws DbError with the server's message when it cannot.
    static std::unique_ptr<PgDatabase> connect(const PgSettings& settings);
    ~PgDatabase() override;

    Engine engine() const override { return Engine::Postgres; }
    const PgSettings& settings() const { return m_settings; }

    qint64 execute(const QString& sql, const Hooks& hooks = {}) override;
    bool stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks = {}) override;
    qint64 run(const QString& sql, const QVariantList& params = {}) override;
    QList<QVariantList> rows(const QString& sql, const QVariantList& params = {}) override;
    bool inTransaction() const override;
    void begin(Begin kind) override;
    void commit() override;
    void rollback() override;
    std::unique_ptr<ClientRules> clientRules(ClientContext* context) override;
    void watch(StatementWatch* watch) override { m_watch = watch; }
    QList<ColumnInfo> tableColumns(const QString& table) override;
    bool backup(const QString& file, QString* why) override;
    // ANALYZE of what autovacuum has not analysed yet; PostgreSQL keeps its statistics itself.
    void optimize() override;
    // The client role's grants cover the changed columns, and answers read their types anew.
    void schemaChanged() override;

    // True when the connection to the database server is gone (it stopped, the network broke).
    bool connectionLost() const;
    // Between statements: reads what the database server sent meanwhile (the notice that it
    // shuts down, the end of the connection) and answers whether the connection is gone, so a
    // failed-over database is connected afresh before the next statement rather than failing it.
    bool idleConnectionLost();

    // Runs a script of many statements as one simple query (the schema at start-up). Throws.
    void runScript(const QString& sql);
    // Bulk load: runs `copyStatement` (COPY ... FROM STDIN, text format) and sends what `next`
    // fills in until it answers false. Throws DbError.
    void copyIn(const QString& copyStatement, const std::function<bool(QByteArray* chunk)>& next);

    // The declared type and null flag of a column of a table or view, as the result encoder
    // reads it ("varchar(20)", "decimal(18,2)", "int", a domain's name...).
    struct ColumnType {
        QString declared;
        bool notNull = false;
    };
    ColumnType columnType(unsigned tableOid, int column);
    // The same by the names of a table or view and its column (lower case); the database's
    // own before the client's views and temporary tables.
    ColumnType columnType(const QString& table, const QString& column);
    // Reads the declared types of every table and view again (a procedure changed the schema).
    void loadColumnTypes();

protected:
    QString engineMessage() const override { return m_message; }

private:
    PgDatabase(pg_conn* conn, PgSettings settings) : m_conn(conn), m_settings(std::move(settings)) {}
    class Result;
    friend class PgCursor;
    // Sends one statement with parameters and waits for its result, letting the watch cancel it.
    // Throws DbError on failure.
    Result exec(const QString& translated, const QVariantList& params, bool keepPrepared);
    // Waits for the next result of the statement sent, cancelling it when the watch says so.
    pg_result* nextResult();
    [[noreturn]] void fail(pg_result* result);

    pg_conn* m_conn;
    PgSettings m_settings;
    QString m_message;
    StatementWatch* m_watch = nullptr;
    QHash<QString, QByteArray> m_prepared;  // translated text -> prepared statement name
    QHash<quint64, ColumnType> m_columnTypes;
    QHash<QString, QHash<QString, ColumnType>> m_columnTypesByName;  // table -> column -> type
    bool m_columnTypesKnown = false;  // loaded, and no table met since that they do not cover
};

// Restores a dump that PgDatabase::backup wrote into the database `settings` name, in one
// transaction: the dump must hold the system's version row `version`, else nothing changes.
bool PgRestoreDump(const PgSettings& settings, const QString& file, const QString& version, QString* why);

// The connection settings from libpq's standard environment (PGHOST, PGPORT, PGDATABASE, PGUSER,
// PGPASSWORD), for tools and tests.
PgSettings PgSettingsFromEnvironment();

}  // namespace server
