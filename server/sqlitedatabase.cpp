#include "server/sqlitedatabase.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <vector>

#include "server/backup.h"
#include "server/clientauthorizer.h"
#include "server/commandtext.h"
#include "server/statementwatch.h"
#include "server/sql/compat.h"

namespace server {
namespace {

// For a unique or primary-key failure, the text after the first ": " (the column list) goes to
// DuplicateKeyMessage. Any other error, and a message without that separator, is returned as
// SQLite wrote it.
QString lastMessage(sqlite3* db)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_extended_errcode(db);
    // "UNIQUE constraint failed: t.a, t.b"
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
        if (const qsizetype at = message.indexOf(QLatin1String(": ")); at > 0) return DuplicateKeyMessage(message.mid(at + 2));
    }
    return message;
}

// A prepared statement's rows, as the result encoder reads them.
class StatementCursor final : public RowCursor {
public:
    // The cursor does not own the statement: the Statement that prepared it finalizes it, so the
    // cursor must not outlive that Statement.
    explicit StatementCursor(sqlite3_stmt* st) : m_st(st) {}
    int columnCount() const override { return sqlite3_column_count(m_st); }
    Column column(int c) const override
    {
        Column col;
        col.name = QString::fromUtf8(sqlite3_column_name(m_st, c));
        if (const char* decl = sqlite3_column_decltype(m_st, c)) col.declaredType = QString::fromUtf8(decl);
        // Null flags from the table's definition where the column is a plain column.
        const char* table = sqlite3_column_table_name(m_st, c);
        const char* origin = sqlite3_column_origin_name(m_st, c);
        // nullable stays at Column's default when the column is an expression or its metadata
        // cannot be read. A NOT NULL or primary-key column is reported as not nullable.
        int notNull = 0, pk = 0;
        if (table && origin &&
            sqlite3_table_column_metadata(sqlite3_db_handle(m_st), sqlite3_column_database_name(m_st, c), table, origin,
                                          nullptr, nullptr, &notNull, &pk, nullptr) == SQLITE_OK)
            col.nullable = !notNull && !pk;
        return col;
    }
    bool next() override
    {
        // m_rc starts as SQLITE_ROW so the first call steps. Once a step has answered DONE or an
        // error, later calls return false without stepping again, which keeps that last code for
        // failed().
        if (m_rc != SQLITE_ROW) return false;
        m_rc = sqlite3_step(m_st);
        return m_rc == SQLITE_ROW;
    }
    bool failed() const override { return m_rc != SQLITE_ROW && m_rc != SQLITE_DONE; }
    Storage storage(int c) const override
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_NULL: return Storage::Null;
        case SQLITE_INTEGER: return Storage::Integer;
        case SQLITE_FLOAT: return Storage::Real;
        case SQLITE_BLOB: return Storage::Blob;
        default: return Storage::Text;
        }
    }
    qint64 integer(int c) const override { return sqlite3_column_int64(m_st, c); }
    double real(int c) const override { return sqlite3_column_double(m_st, c); }
    QByteArrayView bytes(int c) const override
    {
        // The pointer is fetched before sqlite3_column_bytes so that the count matches the form
        // read, since SQLite converts on access. The pointer stays valid only until the next step,
        // so the caller must copy what it keeps.
        const void* p = sqlite3_column_type(m_st, c) == SQLITE_BLOB ? sqlite3_column_blob(m_st, c)
                                                                    : static_cast<const void*>(sqlite3_column_text(m_st, c));
        return QByteArrayView(static_cast<const char*>(p), sqlite3_column_bytes(m_st, c));
    }

private:
    sqlite3_stmt* m_st;
    int m_rc = SQLITE_ROW;
};

// The client rules as SQLite's authorizer.
class AuthorizerRules final : public ClientRules {
public:
    AuthorizerRules(sqlite3* db, ClientContext* context) : m_authorizer(db, context) {}
    QString checkStatement(const QByteArray& text) override { return m_authorizer.checkStatement(text); }

private:
    ClientAuthorizer m_authorizer;
};

// Prepared statement owner.
struct Statement {
    sqlite3_stmt* st = nullptr;
    // sqlite3_finalize accepts null, so a Statement whose prepare produced nothing can be
    // destroyed as it is.
    ~Statement() { sqlite3_finalize(st); }
};

// The UTF-8 text of a client's SQL, translated; refused when it cannot be split safely.
QByteArray clientSql(const QString& sql)
{
    // SqlTextProblem looks at the untranslated text, and any problem it reports refuses the whole
    // text before translation.
    if (const QString problem = SqlTextProblem(sql); !problem.isEmpty()) throw DbError(problem);
    return sqlcompat::TranslateSql(sql).toUtf8();
}

// Prepares the next statement of `text` from `*tail`; null at the end (blanks, comments).
std::unique_ptr<Statement> prepareNext(sqlite3* db, const char** tail, const char* end, const std::function<QString()>& failure)
{
    // A stretch holding only blanks or comments prepares to a null statement while still moving
    // the tail, so the loop goes on until a real statement or the end. For example, "select 1; --
    // done" gives one statement, then null.
    while (*tail < end) {
        auto s = std::make_unique<Statement>();
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, *tail, static_cast<int>(end - *tail), &s->st, &next) != SQLITE_OK) throw DbError(failure());
        if (!next || next <= *tail) next = end;  // never stand still
        *tail = next;
        if (s->st) return s;
    }
    return nullptr;
}

// Rows are stepped over and discarded; only the final code decides between success and DbError.
void runToEnd(sqlite3_stmt* st, const std::function<QString()>& failure)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw DbError(failure());
}

// Leaves a cached statement ready for its next use, or finalizes one compiled for one use,
// however its use ended.
struct Reuse {
    // Built as a local in run() and rows(), so its destructor also runs when they throw. A cached
    // statement is reset and its bindings set back to NULL, so the next BindParams starts with no
    // leftovers.
    sqlite3_stmt* st;
    bool once = false;
    ~Reuse()
    {
        if (once) {
            sqlite3_finalize(st);
            return;
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// Statements the server keeps compiled per connection; beyond this the cache starts afresh
// (texts built with values, such as custom field definitions, are not worth keeping).
constexpr int kMaxPrepared = 256;

}  // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString& path)
{
    if (!QFileInfo(path).isFile()) throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    sqlite3* db = nullptr;
    // NOMUTEX puts the connection in multi-thread mode: SQLite does no locking of its own for it,
    // so only one thread may use it at a time.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before rc is checked, so a failed open still closes through the
    // destructor. Without SQLITE_OPEN_CREATE, SQLite itself also refuses a file that does not
    // exist.
    std::unique_ptr<SqliteDatabase> d(new SqliteDatabase(db, path));
    if (rc != SQLITE_OK) throw DbError(db ? lastMessage(db) : QStringLiteral("无法打开数据库"));
    HardenConnection(db);
    sqlite3_busy_timeout(db, 60000);
    // API calls then return extended codes, such as SQLITE_CONSTRAINT_UNIQUE rather than plain
    // SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db, 1);
    // WAL lets readers go on while one client writes; NORMAL synchronisation loses nothing that
    // was committed when the process dies, only possibly the last commits on a power cut. Each
    // connection keeps up to 16 MB of pages (the default is 2 MB): a page of a search reads a few
    // hundred rows spread over a large file, which the default cache cannot hold from one screen
    // to the next.
    char* message = nullptr;
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                     "PRAGMA analysis_limit=1000; PRAGMA cache_size=-16384;",
                     nullptr, nullptr, &message) != SQLITE_OK) {
        // sqlite3_exec allocates message, which is freed once copied. errmsg is the fallback when
        // no message was set.
        const QString m = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DbError(m);
    }
    QString error;
    if (!sqlcompat::RegisterCompat(db, &error)) throw DbError(error);
    return d;
}

SqliteDatabase::~SqliteDatabase()
{
    for (sqlite3_stmt* st : std::as_const(m_prepared)) sqlite3_finalize(st);
    sqlite3_exec(m_db, "PRAGMA optimize;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::optimize()
{
    // The sqlite_master count comes first so sqlite_stat1 is read only when it exists, because &&
    // stops otherwise. An existing but empty stat table also counts as never analysed and gets
    // ANALYZE.
    const bool analysed =
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")).toLongLong() > 0 &&
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_stat1")).toLongLong() > 0;
    execute(analysed ? QStringLiteral("PRAGMA optimize") : QStringLiteral("ANALYZE"));
}

// Keyed by the exact text, so texts that differ by one space compile separately. Only the first
// statement of sql is compiled, because no tail is asked for. At 256 entries every cached
// statement is finalized and the cache empties before the new one is added. An empty or
// comment-only text leaves st null and is refused.
sqlite3_stmt* SqliteDatabase::prepared(const QString& sql)
{
    if (sqlite3_stmt* st = m_prepared.value(sql)) return st;
    if (m_prepared.size() >= kMaxPrepared) {
        for (sqlite3_stmt* st : std::as_const(m_prepared)) sqlite3_finalize(st);
        m_prepared.clear();
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is long-lived, so it allocates it
    // outside lookaside memory.
    if (sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw DbError(failure());
    }
    if (!st) throw DbError(QStringLiteral("SQL 语句为空"));
    m_prepared.insert(sql, st);
    return st;
}

// Same checks as prepared(), with no cache and no persistent flag; a Reuse with once set finalizes
// the result.
sqlite3_stmt* SqliteDatabase::preparedOnce(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw DbError(failure());
    }
    if (!st) throw DbError(QStringLiteral("SQL 语句为空"));
    return st;
}

bool SqliteDatabase::inTransaction() const
{
    // Autocommit is off exactly while a BEGIN is open.
    return !sqlite3_get_autocommit(m_db);
}

QString SqliteDatabase::engineMessage() const
{
    return lastMessage(m_db);
}

// Each statement is prepared only after the one before it has run, so a later statement can use a
// table an earlier one created. hooks.check sees each statement's translated text and may throw to
// stop the rest; statements already run stay run.
qint64 SqliteDatabase::execute(const QString& sql, const Hooks& hooks)
{
    const QByteArray text = clientSql(sql);
    const char* tail = text.constData();
    const char* end = tail + text.size();
    const auto why = [this] { return failure(); };
    qint64 changed = 0;
    bool any = false;
    while (auto s = prepareNext(m_db, &tail, end, why)) {
        any = true;
        if (hooks.check) hooks.check(QByteArray(sqlite3_sql(s->st)));
        if (hooks.starting) hooks.starting();
        runToEnd(s->st, why);
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE, so only writing
        // statements add to the total. For "UPDATE … (3 rows); SELECT …" the total is 3, not 6.
        if (!sqlite3_stmt_readonly(s->st)) changed += sqlite3_changes64(m_db);
    }
    if (!any) throw DbError(QStringLiteral("SQL 语句为空"));
    return changed;
}

// Every statement is compiled and checked before any runs, so one writing statement refuses the
// whole text.
bool SqliteDatabase::stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks)
{
    const QByteArray text = clientSql(sql);
    const char* tail = text.constData();
    const char* end = tail + text.size();
    const auto why = [this] { return failure(); };
    // Every statement is prepared and checked before any of them runs.
    std::vector<std::unique_ptr<Statement>> statements;
    while (auto s = prepareNext(m_db, &tail, end, why)) {
        if (hooks.check) hooks.check(QByteArray(sqlite3_sql(s->st)));
        if (!sqlite3_stmt_readonly(s->st)) throw DbError(QStringLiteral("查询只能执行不修改数据的语句，没有执行任何语句"));
        statements.push_back(std::move(s));
    }
    if (statements.empty()) throw DbError(QStringLiteral("SQL 语句为空"));
    qsizetype resultAt = -1;
    // The last statement that yields columns is the result. Those before it run to completion, and
    // those after it are never stepped; for "select 1; select 2", select 1 runs and select 2
    // streams.
    for (qsizetype i = 0; i < qsizetype(statements.size()); ++i)
        if (sqlite3_column_count(statements[i]->st) > 0) resultAt = i;
    if (resultAt < 0) throw DbError(QStringLiteral("命令没有返回结果集"));
    for (qsizetype i = 0; i < resultAt; ++i) {
        if (hooks.starting) hooks.starting();
        runToEnd(statements[i]->st, why);
    }
    if (hooks.starting) hooks.starting();
    StatementCursor cursor(statements[resultAt]->st);
    // Only FailedUnsent becomes an exception. Stopped answers false, and FailedSent answers true
    // like Done.
    switch (StreamResult(cursor, head, sink, why)) {
    case StreamOutcome::FailedUnsent: throw DbError(failure());
    case StreamOutcome::Stopped: return false;
    case StreamOutcome::Done:
    case StreamOutcome::FailedSent: break;
    }
    return true;
}

void HardenConnection(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_enable_load_extension(db, 0);
}

// Positions are 1-based: params[0] binds ?1. A Bool binds as 0 or 1, and every type not listed
// binds as its toString() text. SQLITE_TRANSIENT makes SQLite copy b, which dies at the end of its
// scope.
void BindParams(sqlite3_stmt* st, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int n = i + 1;
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, n);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: sqlite3_bind_int64(st, n, v.toLongLong()); break;
        case QMetaType::Double: sqlite3_bind_double(st, n, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, n, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, n, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

// For the server's own statements: unlike execute(), the text is neither translated nor checked by
// SqlTextProblem.
qint64 SqliteDatabase::run(const QString& sql, const QVariantList& params)
{
    Reuse s = oneUse() ? Reuse{preparedOnce(sql), true} : Reuse{prepared(sql)};
    BindParams(s.st, params);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw DbError(failure());
    return sqlite3_changes64(m_db);
}

QList<QVariantList> SqliteDatabase::rows(const QString& sql, const QVariantList& params)
{
    Reuse s = oneUse() ? Reuse{preparedOnce(sql), true} : Reuse{prepared(sql)};
    BindParams(s.st, params);
    QList<QVariantList> out;
    // The column count is read once. Each value keeps its storage class, and TEXT is decoded as
    // UTF-8 with its byte length given, so the decoding does not depend on a terminating NUL.
    const int columns = sqlite3_column_count(s.st);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.st, c)) {
            case SQLITE_NULL: row << QVariant(); break;
            case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(s.st, c))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(s.st, c)); break;
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s.st, c)), sqlite3_column_bytes(s.st, c)));
                break;
            default:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, c)),
                                                  sqlite3_column_bytes(s.st, c)));
            }
        }
        out << row;
    }
    if (rc != SQLITE_DONE) throw DbError(failure());
    return out;
}

void SqliteDatabase::begin(Begin kind)
{
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer happens here
    // under the busy handler rather than at the transaction's first write. Plain BEGIN takes no
    // lock until the first read.
    run(kind == Begin::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

void SqliteDatabase::commit()
{
    run(QStringLiteral("COMMIT"));
}

void SqliteDatabase::rollback()
{
    run(QStringLiteral("ROLLBACK"));
}

std::unique_ptr<ClientRules> SqliteDatabase::clientRules(ClientContext* context)
{
    return std::make_unique<AuthorizerRules>(m_db, context);
}

void SqliteDatabase::watch(StatementWatch* watch)
{
    // The watch's busy handler replaces the 60-second busy timeout set in open(), because
    // installing a busy handler clears a busy timeout.
    watch->attach(m_db);
}

bool SqliteDatabase::backup(const QString& file, QString* why)
{
    // Works from the file path, not through this connection's handle.
    return BackupDatabase(m_path, file, why);
}

QList<ColumnInfo> SqliteDatabase::tableColumns(const QString& table)
{
    QList<ColumnInfo> out;
    // "notnull" is quoted because NOTNULL is an SQL keyword, and the fourth column is 1 when the
    // column has a default. A table that does not exist gives an empty list.
    for (const auto& row : rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value IS NOT NULL "
                                               "FROM pragma_table_info(?1)"),
                                {table}))
        out.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toLongLong() != 0, row.at(3).toLongLong() != 0});
    return out;
}

}  // namespace server
