/*
 * Connects the server to PostgreSQL through libpq and makes its answers look like SQLite's: values
 * are converted by SQLite's affinity rules, column types are mapped to declared names the result
 * encoder knows, and unique violations are reworded. Statements are translated by sqlcompat, then
 * exec splits repeated parameters, prepares reused texts once per connection and collects results
 * through nextResult, which polls and cancels when the statement watch asks it to stop. stream
 * runs the statements of a read-only text up to its last row-returning one, then sends that one in
 * single-row mode and reads it through PgCursor, which shares the connection and leaves failures
 * in m_message for failure(). Column types are cached from the catalogs and reloaded lazily after
 * a lookup misses or the schema changes. Backups and restores run pg_dump and pg_restore as child
 * processes.
 */
#include "server/pgdatabase.h"

#include <libpq-fe.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <poll.h>

#include <optional>
#include <vector>

#include "server/commandtext.h"
#include "server/pgclientrules.h"
#include "server/sql/compat.h"
#include "server/statementwatch.h"

namespace server {
namespace {

// Type numbers of PostgreSQL's built-in types the server reads.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// Why an open refuses a text that would write.
const QString kReadOnlyRefusal = QStringLiteral("查询只能执行不修改数据的语句，没有执行任何语句");

// An advisory lock number every write transaction takes: one writer at a time.
constexpr qint64 kWriterLock = 7215001;

// Lets unique_ptr own a PGresult, so a result is cleared with PQclear even when fail throws while
// it is in scope.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Chooses the text a DbError carries: a reworded duplicate-key message, else the server's primary
// message, else the connection's last error with its trailing newline trimmed. r is null when
// sending itself failed, and then only the connection's message is left.
QString primaryMessage(const PGresult* r, const PGconn* c)
{
    if (r) {
        // A unique violation in the server's words: "Key (a, b)=(...) already exists." names the
        // columns when the role may read them, else the table alone.
        if (qstrcmp(PQresultErrorField(r, PG_DIAG_SQLSTATE), "23505") == 0) {
            // The table field is absent for some errors; fromUtf8 of a null pointer gives an empty
            // name.
            const QString table = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_TABLE_NAME));
            // The lazy group stops at the first ")=(". Example: detail "Key (code, name)=(7, x)
            // already exists." on table item gives "item.code, item.name" for DuplicateKeyMessage.
            static const QRegularExpression key(QStringLiteral(R"(^Key \((.+?)\)=\()"));
            const auto m = key.match(QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)));
            if (!m.hasMatch()) return DuplicateKeyMessage(table);
            QStringList columns = m.captured(1).split(QStringLiteral(", "));
            for (QString& column : columns) column.prepend(table + QLatin1Char('.'));
            return DuplicateKeyMessage(columns.join(QStringLiteral(", ")));
        }
        if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) return QString::fromUtf8(m);
    }
    return QString::fromUtf8(PQerrorMessage(c)).trimmed();
}


// Any other status counts as a failure, COPY states and PGRES_FATAL_ERROR included; libpq reports
// a null result as PGRES_FATAL_ERROR.
bool isError(ExecStatusType s)
{
    return s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_SINGLE_TUPLE && s != PGRES_EMPTY_QUERY;
}

// A value read as text converted the way SQLite would have it. A decimal read from a column is
// stored there as SQLite's numeric affinity stores it: whole as an integer, else a double. A
// decimal an expression computed is what SQLite's arithmetic gives: a double when it has a
// fraction part (sum(x)/100.0 is a REAL even when whole), an integer when it has none.
QVariant valueOf(const PGresult* r, int row, int c)
{
    // A column with an origin table counts as stored; computed columns have no table OID, which
    // picks the expression rule for decimals below.
    const bool stored = PQftable(r, c) != InvalidOid;
    if (PQgetisnull(r, row, c)) return QVariant();
    const char* p = PQgetvalue(r, row, c);
    const int n = PQgetlength(r, row, c);
    switch (PQftype(r, c)) {
    case kInt2:
    case kInt4:
    case kInt8:
    // Integer types arrive as decimal text; toLongLong gives 0 for text it cannot parse.
    case kOid: return QVariant(QByteArray(p, n).toLongLong());
    // In text format a boolean is "t" or "f", so it becomes 1 or 0, as SQLite stores one.
    case kBool: return QVariant(qint64(p[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8: return QVariant(QByteArray(p, n).toDouble());
    case kNumeric: {
        const QByteArray t(p, n);
        const qsizetype dot = t.indexOf('.');
        bool ok = false;
        // count('0') equals the length of the fraction only when every digit after the dot is a
        // zero. Example: "12.00" from a table column becomes the integer 12, while the same text
        // from an expression stays the double 12.0; "12" becomes 12 either way; "12.50" is 12.5
        // either way.
        if (dot < 0 || (stored && t.mid(dot + 1).count('0') == t.size() - dot - 1)) {
            // A whole value outside qint64's range fails to parse and falls through to a double.
            const qint64 v = t.left(dot < 0 ? t.size() : dot).toLongLong(&ok);
            if (ok) return QVariant(v);
        }
        return QVariant(t.toDouble());
    }
    case kBytea: {
        size_t len = 0;
        // Bytea in text format arrives escaped; PQunescapeBytea returns a fresh buffer, which is
        // copied into the QByteArray before PQfreemem releases it.
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
        QByteArray bytes(reinterpret_cast<const char*>(b), qsizetype(len));
        PQfreemem(b);
        return QVariant(bytes);
    }
    // Text, dates, timestamps and every type not listed keep the server's text as a string.
    default: return QVariant(QString::fromUtf8(p, n));
    }
}

// The declared type the result encoder understands, from PostgreSQL's name of a column's type.
QString declaredName(const QString& formatted, bool domain)
{
    // Examples: domain "public.vm_dec_18_2" becomes "decimal(18,2)"; "character varying(40)"
    // becomes "varchar(40)"; "numeric(18,2)" becomes "decimal(18,2)"; "timestamp without time
    // zone" becomes "datetime". A name no rule matches passes through lower-cased.
    QString t = formatted.trimmed().toLower();
    if (domain) {
        // A domain's leading schema "public." and prefix "vm_" are dropped before the "dec_" rule
        // and the plain return.
        if (t.startsWith(QLatin1String("public."))) t = t.mid(7);
        if (t.startsWith(QLatin1String("vm_"))) t = t.mid(3);
        // dec_18_2: decimal(18,2)
        if (t.startsWith(QLatin1String("dec_"))) return QStringLiteral("decimal(%1)").arg(t.mid(4).replace(QLatin1Char('_'), QLatin1Char(',')));
        return t;
    }
    // The optional length group is carried over, so "character varying" with no length becomes
    // plain "varchar" and "character(2)" becomes "char(2)".
    static const QRegularExpression varchar(QStringLiteral(R"(^character varying(\(\d+\))?$)"));
    if (const auto m = varchar.match(t); m.hasMatch()) return QStringLiteral("varchar") + m.captured(1);
    static const QRegularExpression character(QStringLiteral(R"(^character(\(\d+\))?$)"));
    if (const auto m = character.match(t); m.hasMatch()) return QStringLiteral("char") + m.captured(1);
    if (t.startsWith(QLatin1String("numeric"))) return QStringLiteral("decimal") + t.mid(7);
    if (t == QLatin1String("integer") || t == QLatin1String("bigint") || t == QLatin1String("smallint"))
        return QStringLiteral("int");
    if (t == QLatin1String("bytea")) return QStringLiteral("image");
    if (t == QLatin1String("double precision") || t == QLatin1String("real")) return QStringLiteral("float");
    if (t == QLatin1String("boolean")) return QStringLiteral("bit");
    if (t.startsWith(QLatin1String("timestamp"))) return QStringLiteral("datetime");
    return t;
}

// Parameters as libpq takes them: texts, except byte arrays, which go as binary bytea.
struct Params {
    // storage owns the bytes that values points into, so the pointers stay valid as long as the
    // Params lives. A null parameter leaves values[i] null, which libpq sends as SQL NULL.
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    // resize zeroes lengths and formats: format 0 is text, for which libpq reads the value up to
    // its terminator and ignores the length.
    std::vector<int> lengths, formats;
    // A zero type lets the server infer the parameter's type from where it is used.
    std::vector<Oid> types;

    explicit Params(const QVariantList& params)
    {
        const size_t n = size_t(params.size());
        storage.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = params[qsizetype(i)];
            if (!v.isValid() || v.isNull()) {
                values[i] = nullptr;
                continue;
            }
            switch (v.typeId()) {
            // A bool goes as the text "1" or "0", to be read as whatever type the server infers
            // for the parameter.
            case QMetaType::Bool: storage[i] = v.toBool() ? "1" : "0"; break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: storage[i] = QByteArray::number(v.toLongLong()); break;
            // Seventeen significant digits let the server read back the same double.
            case QMetaType::Double: storage[i] = QByteArray::number(v.toDouble(), 'g', 17); break;
            case QMetaType::QByteArray:
                storage[i] = v.toByteArray();
                // Only byte arrays go in binary format, with the type fixed to bytea so the server
                // takes the bytes as they are.
                formats[i] = 1;
                types[i] = kBytea;
                break;
            // Strings and every other type go as the UTF-8 of their string form.
            default: storage[i] = v.toString().toUtf8();
            }
            values[i] = storage[i].constData();
            lengths[i] = int(storage[i].size());
        }
    }
    // The parameter count libpq is given; it matches every array above since all were resized to
    // the same size.
    int count() const { return int(values.size()); }
};

// Chooses from the first keyword alone which statements of a text can be the one whose rows are
// streamed.
bool returnsRows(const QString& statement)
{
    static const QStringList kinds = {QStringLiteral("select"), QStringLiteral("with"), QStringLiteral("values"),
                                      QStringLiteral("table"), QStringLiteral("explain"), QStringLiteral("show")};
    return kinds.contains(sqlcompat::FirstKeyword(statement));
}

// Every use of a parameter that a statement uses more than once becomes a parameter of its own
// with the same value: PostgreSQL deduces one type per parameter, and a value both written to a
// column and compared with a key (varchar and text) would need two.
void separateRepeatedParameters(QString* translated, QVariantList* params)
{
    // The first pass only looks for a repeated number, so a text without repeats is left
    // untouched.
    static const QRegularExpression re(QStringLiteral(R"(\$(\d+))"));
    QSet<QString> seen;
    bool repeated = false;
    for (auto it = re.globalMatch(*translated); it.hasNext();) {
        const QString n = it.next().captured(1);
        if (seen.contains(n)) {
            repeated = true;
            break;
        }
        seen.insert(n);
    }
    if (!repeated) return;
    QString out;
    QVariantList values;
    qsizetype last = 0;
    // Example: "... $1 ... $2 ... $1" with (a, b) becomes "... $1 ... $2 ... $3" with (a, b, a);
    // uses are renumbered in order of appearance.
    for (auto it = re.globalMatch(*translated); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(*translated).mid(last, m.capturedStart() - last);
        // value() gives an invalid QVariant, sent as NULL, for a number beyond the list.
        values << params->value(m.captured(1).toInt() - 1);
        out += QLatin1Char('$') + QString::number(values.size());
        last = m.capturedEnd();
    }
    out += QStringView(*translated).mid(last);
    *translated = out;
    *params = values;
}

}  // namespace

// Carries the last result of exec back to run and rows, which read it before the Result frees it;
// it holds null when the text gave no result.
class PgDatabase::Result {
public:
    explicit Result(PGresult* r = nullptr) : m_r(r) {}
    PGresult* get() const { return m_r.get(); }

private:
    ResultPtr m_r;
};

// The rows of one statement sent in single-row mode, read one at a time.
class PgCursor final : public RowCursor {
public:
    // Expects the statement already sent with single-row mode set. The first result holds the
    // first row, or, when there are no rows, the final result, which still describes the columns;
    // m_pending records that a row is already in hand for the first next().
    PgCursor(PgDatabase& db, const QString& statement) : m_db(db)
    {
        m_current.reset(m_db.nextResult());
        const ExecStatusType s = m_current ? PQresultStatus(m_current.get()) : PGRES_FATAL_ERROR;
        if (isError(s)) {
            fail();
            return;
        }
        m_pending = s == PGRES_SINGLE_TUPLE;
        // Without rows the remaining results are drained at once so the connection is free, while
        // m_current keeps the empty result for the column names.
        if (!m_pending) finish();
        const int n = PQnfields(m_current.get());
        std::optional<QList<sqlcompat::SubqueryColumn>> subqueries;
        for (int c = 0; c < n; ++c) {
            Column col;
            col.name = QString::fromUtf8(PQfname(m_current.get(), c));
            if (const Oid table = PQftable(m_current.get(), c); table != InvalidOid) {
                // A missing cache entry gives an empty declared type, and then nullable keeps
                // Column's default; the miss also marks the cache for reloading.
                const auto type = m_db.columnType(table, PQftablecol(m_current.get(), c));
                col.declaredType = type.declared;
                if (!type.declared.isEmpty()) col.nullable = !type.notNull;
            } else {
                // PostgreSQL names no origin for a scalar subquery's column; SQLite declares it
                // with the type of the column the subquery reads (a decimal keeps its scale).
                if (!subqueries) subqueries = sqlcompat::ScalarSubqueryColumns(statement);
                for (const auto& s : std::as_const(*subqueries)) {
                    if (s.name != col.name) continue;
                    for (const QString& t : s.tables) {
                        // The first table of the subquery whose cached columns know the name gives
                        // the type.
                        col.declaredType = m_db.columnType(t, s.column).declared;
                        if (!col.declaredType.isEmpty()) break;
                    }
                    break;
                }
            }
            m_columns.push_back(col);
        }
    }
    ~PgCursor() override
    {
        // Whatever is left is read and dropped, so the connection is ready for the next statement.
        if (!m_done) {
            // Rows still unread are cancelled on the server before draining, so a large result is
            // not read to its end.
            PGcancel* cancel = PQgetCancel(m_db.m_conn);
            char buf[256];
            if (cancel) PQcancel(cancel, buf, sizeof buf);
            PQfreeCancel(cancel);
            while (PGresult* r = PQgetResult(m_db.m_conn)) PQclear(r);
        }
    }
    int columnCount() const override { return int(m_columns.size()); }
    Column column(int c) const override { return m_columns[size_t(c)]; }
    bool next() override
    {
        // The first call hands out the row the constructor already read.
        if (m_pending) {
            m_pending = false;
            return true;
        }
        if (m_done) return false;
        // Each later result is one row; the final non-row result ends the rows and drains the
        // connection, an error marks the cursor failed.
        m_current.reset(m_db.nextResult());
        const ExecStatusType s = m_current ? PQresultStatus(m_current.get()) : PGRES_FATAL_ERROR;
        if (s == PGRES_SINGLE_TUPLE) return true;
        if (isError(s)) fail();
        else finish();
        return false;
    }
    bool failed() const override { return m_failed; }
    Storage storage(int c) const override
    {
        // Row 0 is read because in single-row mode each result holds exactly one row.
        if (PQgetisnull(m_current.get(), 0, c)) return Storage::Null;
        switch (PQftype(m_current.get(), c)) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kBool: return Storage::Integer;
        case kFloat4:
        case kFloat8: return Storage::Real;
        // Uses valueOf's whole-or-fraction rule, so a stored 12.00 reports Integer and a computed
        // 12.00 reports Real.
        case kNumeric: return value(c).typeId() == QMetaType::LongLong ? Storage::Integer : Storage::Real;
        case kBytea: return Storage::Blob;
        default: return Storage::Text;
        }
    }
    qint64 integer(int c) const override { return value(c).toLongLong(); }
    double real(int c) const override { return value(c).toDouble(); }
    QByteArrayView bytes(int c) const override
    {
        // Unescaped bytea is kept in m_bytes so the returned view stays valid until the next call;
        // other types are viewed in the result's own text, valid until next() replaces m_current.
        if (PQftype(m_current.get(), c) == kBytea) {
            m_bytes = value(c).toByteArray();
            return m_bytes;
        }
        return QByteArrayView(PQgetvalue(m_current.get(), 0, c), PQgetlength(m_current.get(), 0, c));
    }

private:
    QVariant value(int c) const { return valueOf(m_current.get(), 0, c); }
    // The message goes to the database's m_message, which failure() reads for StreamResult.
    void fail()
    {
        m_failed = true;
        m_db.m_message = primaryMessage(m_current.get(), m_db.m_conn);
        finish();
    }
    void finish()
    {
        // Setting m_done first also keeps the destructor from cancelling a statement that has
        // already ended.
        m_done = true;
        while (PGresult* r = PQgetResult(m_db.m_conn)) PQclear(r);
    }

    PgDatabase& m_db;
    ResultPtr m_current;
    std::vector<Column> m_columns;
    bool m_pending = false, m_done = false, m_failed = false;
    // Mutable so the const bytes() can keep the unescaped copy its view points into.
    mutable QByteArray m_bytes;
};

// Host, port and database keep PgSettings' defaults when unset; user and password become empty,
// and connect then passes no value for them.
PgSettings PgSettingsFromEnvironment()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    PgSettings s;
    s.host = env.value(QStringLiteral("PGHOST"), s.host);
    s.port = env.value(QStringLiteral("PGPORT"), s.port);
    s.database = env.value(QStringLiteral("PGDATABASE"), s.database);
    s.user = env.value(QStringLiteral("PGUSER"));
    s.password = env.value(QStringLiteral("PGPASSWORD"));
    return s;
}

std::unique_ptr<PgDatabase> PgDatabase::connect(const PgSettings& settings)
{
    // These arrays keep the UTF-8 texts alive while PQconnectdbParams reads their pointers.
    const QByteArray host = settings.host.toUtf8(), port = settings.port.toUtf8(), db = settings.database.toUtf8(),
                     user = settings.user.toUtf8(), password = settings.password.toUtf8();
    // Sent as session settings at start-up: ISO dates and the local time zone, and for a read-only
    // connection every transaction read-only unless it asks otherwise.
    QByteArray options = "-c search_path=public,pg_catalog,pg_temp -c DateStyle=ISO,YMD -c TimeZone=localtime";
    if (settings.readOnly) options += " -c default_transaction_read_only=on";
    // The schema's functions before the built-in ones; temporary tables last, so none stands in
    // for a table of the database.
    const char* keys[] = {"host",           "port",    "dbname",  "user",
                          "password",       "application_name", "connect_timeout", "client_encoding",
                          "options",        "target_session_attrs", nullptr};
    // values lines up with keys entry by entry. application_name tells report connections from the
    // main one, connect_timeout is in seconds, and "read-write" makes libpq skip a server that
    // only accepts reads.
    const char* values[] = {host.constData(),
                            port.constData(),
                            db.constData(),
                            user.isEmpty() ? nullptr : user.constData(),
                            password.isEmpty() ? nullptr : password.constData(),
                            settings.readOnly ? "vmhygl_server_reports" : "vmhygl_server",
                            "10",
                            "UTF8",
                            options.constData(),
                            settings.primaryOnly ? "read-write" : "any",
                            nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    // d takes the connection before the status is checked, so a failed connection is still closed
    // by the destructor's PQfinish when the throw destroys d.
    std::unique_ptr<PgDatabase> d(new PgDatabase(conn, settings));
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("无法连接数据库：%1").arg(conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                                                  : QStringLiteral("内存不足")));
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    // Notices below warning level are no longer sent to this connection.
    d->run(QStringLiteral("SET client_min_messages = warning"));
    return d;
}

PgDatabase::~PgDatabase()
{
    PQfinish(m_conn);
}

bool PgDatabase::connectionLost() const
{
    return PQstatus(m_conn) != CONNECTION_OK;
}

bool PgDatabase::idleConnectionLost()
{
    // Nothing is asked: what arrives is a notice (a server shutting down says so first, then
    // closes) or the end of the connection. Read while there is something, a few rounds at most.
    for (int round = 0; round < 8 && PQstatus(m_conn) == CONNECTION_OK; ++round) {
        // A zero timeout makes poll only look; nothing waits here.
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        // PQconsumeInput returns 0 when reading fails, which is taken as a lost connection.
        if (!PQconsumeInput(m_conn)) return true;
        // Results are taken only while libpq is not busy, so PQgetResult never blocks.
        while (!PQisBusy(m_conn)) {
            PGresult* r = PQgetResult(m_conn);
            if (!r) break;
            PQclear(r);
        }
    }
    return PQstatus(m_conn) != CONNECTION_OK;
}

// Waits in 20 ms polls so the statement watch is asked regularly. A cancel request goes at most
// once per call; the loop then keeps waiting for the server's answer to the cancelled statement. A
// failed read ends the wait and PQgetResult reports what it has; null means no results are left.
PGresult* PgDatabase::nextResult()
{
    bool cancelled = false;
    while (PQisBusy(m_conn)) {
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        ::poll(&p, 1, 20);
        if (!PQconsumeInput(m_conn)) break;
        if (m_watch && !cancelled && m_watch->shouldStop()) {
            if (PGcancel* cancel = PQgetCancel(m_conn)) {
                char buf[256];
                PQcancel(cancel, buf, sizeof buf);
                PQfreeCancel(cancel);
            }
            cancelled = true;
        }
    }
    return PQgetResult(m_conn);
}

// The message is kept before throwing so that failure() and stream's read-only check can read it
// after the catch.
void PgDatabase::fail(PGresult* result)
{
    m_message = primaryMessage(result, m_conn);
    throw DbError(failure());
}

// statement is already in PostgreSQL's dialect. Parameters are split before preparing so the
// prepared text and its parameter count match what is sent.
PgDatabase::Result PgDatabase::exec(const QString& statement, const QVariantList& values, bool keepPrepared)
{
    QString translated = statement;
    QVariantList params = values;
    if (!params.isEmpty()) separateRepeatedParameters(&translated, &params);
    const Params p(params);
    const QByteArray text = translated.toUtf8();
    int sent;
    // Prepared statements are keyed by the translated text and named s1, s2 and so on in the order
    // this connection first prepared them, unless oneUse() is set.
    if (keepPrepared && !oneUse()) {
        QByteArray name = m_prepared.value(translated);
        if (name.isEmpty()) {
            name = "s" + QByteArray::number(m_prepared.size() + 1);
            // A failed prepare throws before the name is recorded, so the next call tries again.
            ResultPtr prepared(PQprepare(m_conn, name.constData(), text.constData(), p.count(), p.types.data()));
            if (isError(PQresultStatus(prepared.get()))) fail(prepared.get());
            m_prepared.insert(translated, name);
        }
        sent = PQsendQueryPrepared(m_conn, name.constData(), p.count(), p.values.data(), p.lengths.data(),
                                   p.formats.data(), 0);
    } else {
        sent = PQsendQueryParams(m_conn, text.constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                                 p.formats.data(), 0);
    }
    // A send that failed leaves no result; the message comes from the connection.
    if (!sent) fail(nullptr);
    ResultPtr last;
    ResultPtr error;
    // All results are read even after an error, leaving the connection idle before the throw; the
    // first error is reported, else the last result is returned.
    while (PGresult* r = nextResult()) {
        if (isError(PQresultStatus(r)) && !error) error.reset(r);
        else last.reset(r);
    }
    if (error) fail(error.get());
    return Result(last.release());
}

// PQcmdTuples gives the affected-row count for commands that change rows and an empty text for
// others, which counts as 0.
qint64 PgDatabase::run(const QString& sql, const QVariantList& params)
{
    const Result r = exec(sqlcompat::TranslateSql(sql, sqlcompat::Dialect::Postgres), params, true);
    const char* tuples = r.get() ? PQcmdTuples(r.get()) : "";
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
}

// Reads the whole result into memory, each value through valueOf; a text with no result gives an
// empty list.
QList<QVariantList> PgDatabase::rows(const QString& sql, const QVariantList& params)
{
    const Result r = exec(sqlcompat::TranslateSql(sql, sqlcompat::Dialect::Postgres), params, true);
    QList<QVariantList> out;
    if (!r.get()) return out;
    const int n = PQntuples(r.get()), columns = PQnfields(r.get());
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row << valueOf(r.get(), i, c);
        out << row;
    }
    return out;
}

void PgDatabase::runScript(const QString& sql)
{
    // The whole script goes to PQexec as one simple query, untranslated and without parameters.
    ResultPtr r(PQexec(m_conn, sql.toUtf8().constData()));
    if (!r || isError(PQresultStatus(r.get()))) fail(r.get());
}

// The statement must start a COPY FROM STDIN. next fills one chunk per call and returns false when
// there is no more; the chunk is cleared after each send.
void PgDatabase::copyIn(const QString& copyStatement, const std::function<bool(QByteArray* chunk)>& next)
{
    ResultPtr start(PQexec(m_conn, copyStatement.toUtf8().constData()));
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) fail(start.get());
    QByteArray chunk;
    bool ok = true;
    while (ok && next(&chunk)) {
        ok = PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) == 1;
        chunk.clear();
    }
    // An error text ends the COPY with a failure on the server, so nothing of a copy that stopped
    // partway is kept.
    PQputCopyEnd(m_conn, ok ? nullptr : "client stopped");
    ResultPtr last;
    while (PGresult* r = PQgetResult(m_conn)) last.reset(r);
    if (!last || isError(PQresultStatus(last.get()))) fail(last.get());
}

// hooks.check receives each translated statement before it runs and hooks.starting is called just
// before it. Returns the sum of rows changed by INSERT, UPDATE, DELETE and MERGE statements; other
// commands add nothing.
qint64 PgDatabase::execute(const QString& sql, const Hooks& hooks)
{
    if (const QString problem = SqlTextProblem(sql); !problem.isEmpty()) throw DbError(problem);
    const QStringList statements = sqlcompat::SplitStatements(sql);
    if (statements.isEmpty()) throw DbError(QStringLiteral("SQL 语句为空"));
    qint64 changed = 0;
    for (const QString& statement : statements) {
        const QString translated = sqlcompat::TranslateSql(statement, sqlcompat::Dialect::Postgres);
        if (hooks.check) hooks.check(translated.toUtf8());
        if (hooks.starting) hooks.starting();
        // Views that stand in for tables pass an ignored conflict on to the table.
        const bool ignoring = translated.endsWith(QLatin1String(" ON CONFLICT DO NOTHING"));
        // set_config's third argument true makes the setting last only to the end of the current
        // transaction.
        if (ignoring) run(QStringLiteral("SELECT set_config('vm.ignore_conflicts', 'on', true)"));
        // Client statements go unprepared, since each text is sent once.
        const Result r = exec(translated, {}, false);
        if (ignoring) run(QStringLiteral("SELECT set_config('vm.ignore_conflicts', 'off', true)"));
        // The command tag names the kind, e.g. "INSERT 0 3", for which PQcmdTuples gives 3.
        const QByteArray status = r.get() ? QByteArray(PQcmdStatus(r.get())) : QByteArray();
        if (status.startsWith("INSERT") || status.startsWith("UPDATE") || status.startsWith("DELETE") ||
            status.startsWith("MERGE"))
            changed += QByteArray(PQcmdTuples(r.get())).toLongLong();
    }
    return changed;
}

// Example: "CREATE TEMP TABLE t AS SELECT ...; SELECT count(*) FROM t" gives resultAt 1; statement
// 0 runs through exec, statement 1 streams through the cursor. Returns false only when the sink
// stopped the stream.
bool PgDatabase::stream(const QString& sql, const QCborMap& head, const PieceSink& sink, const Hooks& hooks)
{
    if (const QString problem = SqlTextProblem(sql); !problem.isEmpty()) throw DbError(problem);
    QStringList statements = sqlcompat::SplitStatements(sql);
    if (statements.isEmpty()) throw DbError(QStringLiteral("SQL 语句为空"));
    // A statement that writes refuses the whole text, wherever it stands, as on SQLite.
    static const QStringList writing = {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                        QStringLiteral("merge")};
    // Checked on the texts as the client wrote them, before any statement is translated or run.
    for (const QString& s : std::as_const(statements))
        if (writing.contains(sqlcompat::FirstKeyword(s))) throw DbError(kReadOnlyRefusal);
    for (QString& s : statements) {
        s = sqlcompat::TranslateSql(s, sqlcompat::Dialect::Postgres);
        if (hooks.check) hooks.check(s.toUtf8());
    }
    qsizetype resultAt = -1;
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (returnsRows(statements[i])) resultAt = i;
    if (resultAt < 0) throw DbError(QStringLiteral("命令没有返回结果集"));
    // An open only reads: its statements run in a read-only transaction of their own.
    const bool own = !inTransaction();
    // Repeatable read gives every statement of the text one snapshot; EndOwn rolls the transaction
    // back when stream returns or throws, so temporary tables made by the text go with it.
    if (own) run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    struct EndOwn {
        PgDatabase* db;
        bool own;
        ~EndOwn()
        {
            // Skips the rollback when the text is inside a transaction the caller opened, or no
            // transaction is open any more.
            if (own && db->inTransaction()) {
                ResultPtr r(PQexec(db->m_conn, "ROLLBACK"));
            }
        }
    } end{this, own};
    // A failure that is a write in the read-only transaction says so as SQLite does.
    const auto readOnlyRefusal = [this](const DbError& e) {
        if (m_message.contains(QLatin1String("read-only transaction"))) throw DbError(kReadOnlyRefusal);
        throw e;
    };
    try {
        for (qsizetype i = 0; i < resultAt; ++i) {
            if (hooks.starting) hooks.starting();
            exec(statements[i], {}, false);
        }
    } catch (const DbError& e) {
        readOnlyRefusal(e);
    }
    // The cache is loaded before the cursor's lookups; a miss during them marks it for reloading
    // on the next call.
    if (!m_columnTypesKnown) loadColumnTypes();
    if (hooks.starting) hooks.starting();
    const QByteArray text = statements[resultAt].toUtf8();
    if (!PQsendQueryParams(m_conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)) fail(nullptr);
    // Single-row mode must be set right after sending and before any result is read.
    PQsetSingleRowMode(m_conn);
    PgCursor cursor(*this, statements[resultAt]);
    // Only a failure before anything reached the sink becomes an exception here; Stopped returns
    // false and the other outcomes return true.
    switch (StreamResult(cursor, head, sink, [this] { return failure(); })) {
    case StreamOutcome::FailedUnsent: readOnlyRefusal(DbError(failure())); break;
    case StreamOutcome::Stopped: return false;
    case StreamOutcome::Done:
    case StreamOutcome::FailedSent: break;
    }
    return true;
}

// A transaction that has failed still counts as open, so it can be ended with a rollback or a
// commit that reports one.
bool PgDatabase::inTransaction() const
{
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void PgDatabase::begin(Begin kind)
{
    // A read transaction takes no lock; repeatable read keeps one snapshot for all its statements.
    if (kind == Begin::Read) {
        run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        return;
    }
    run(QStringLiteral("BEGIN"));
    // The advisory lock lasts until commit or rollback ends the transaction; a second writer waits
    // here until the first ends.
    run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLock));
}

void PgDatabase::commit()
{
    // COMMIT of a failed transaction does not report an error; its command status reads
    // "ROLLBACK".
    ResultPtr r(PQexec(m_conn, "COMMIT"));
    if (!r || isError(PQresultStatus(r.get()))) fail(r.get());
    // A transaction that failed earlier ends in a rollback, which must not pass for a commit.
    if (QByteArray(PQcmdStatus(r.get())) == "ROLLBACK") {
        m_message = QStringLiteral("事务中有语句失败，已全部回滚");
        throw DbError(failure());
    }
}

void PgDatabase::rollback()
{
    ResultPtr r(PQexec(m_conn, "ROLLBACK"));
    if (!r || isError(PQresultStatus(r.get()))) fail(r.get());
}

// The rules share this connection and hold a reference to it, so the database must outlive them.
std::unique_ptr<ClientRules> PgDatabase::clientRules(ClientContext* context)
{
    return std::make_unique<PgClientRules>(*this, context);
}

PgDatabase::ColumnType PgDatabase::columnType(unsigned tableOid, int column)
{
    // The key puts the table OID above the low 16 bits and the attribute number in them, as
    // loadColumnTypes does. Example: OID 16384, column 3 gives (16384 << 16) | 3.
    const quint64 key = (quint64(tableOid) << 16) | quint64(quint16(column));
    if (const auto it = m_columnTypes.constFind(key); it != m_columnTypes.constEnd()) return *it;
    // The current answer keeps the empty type; only later lookups see the reloaded cache.
    m_columnTypesKnown = false;  // a table made since: read them again before the next answer
    return {};
}

PgDatabase::ColumnType PgDatabase::columnType(const QString& table, const QString& column)
{
    // An unknown table marks the cache stale; a known table without the column gives an empty type
    // and leaves the flag as it is.
    const auto t = m_columnTypesByName.constFind(table);
    if (t == m_columnTypesByName.constEnd()) {
        m_columnTypesKnown = false;
        return {};
    }
    return t->value(column);
}

QList<ColumnInfo> PgDatabase::tableColumns(const QString& table)
{
    // A table's row number for texts written against SQLite's rowid is no column there either.
    QList<ColumnInfo> out;
    // The name is lower-cased to match the names PostgreSQL folds unquoted identifiers to;
    // to_regclass gives NULL for an unknown name, so an unknown table yields an empty list.
    const auto found = rows(QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typtype = 'd', "
                                           "a.attnotnull, a.atthasdef "
                                           "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                                           "WHERE a.attrelid = to_regclass(?1) AND a.attnum > 0 AND NOT a.attisdropped "
                                           "AND NOT (a.attname = 'rowid' AND a.attidentity <> '') ORDER BY a.attnum"),
                            {table.toLower()});
    // Each row gives the name, the declared type, whether the column is NOT NULL and whether it
    // has a default.
    for (const auto& r : found)
        out.append({r.at(0).toString(), declaredName(r.at(1).toString(), r.at(2).toLongLong() != 0),
                    r.at(3).toLongLong() != 0, r.at(4).toLongLong() != 0});
    return out;
}

void PgDatabase::loadColumnTypes()
{
    m_columnTypes.clear();
    m_columnTypesByName.clear();
    m_columnTypesKnown = true;
    // Reads columns of tables, views, materialized views and partitioned tables in public, in
    // vmclient and in this session's temporary schema. Rows are ordered temporary tables first,
    // then vmclient's views, then public's tables, so by name public's table is written last. A
    // vmclient view's NOT NULL comes from the public table of the same name, since a view's
    // columns carry none.
    const auto found = rows(QStringLiteral(
        "SELECT a.attrelid::bigint, a.attnum, format_type(a.atttypid, a.atttypmod), t.typtype = 'd', "
        "coalesce(b.attnotnull, a.attnotnull), c.relname, a.attname, "
        "CASE n.nspname WHEN 'public' THEN 0 WHEN 'vmclient' THEN 1 ELSE 2 END AS rank "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_type t ON t.oid = a.atttypid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        // The client's views that hide digests answer for their tables' columns.
        "LEFT JOIN pg_attribute b ON n.nspname = 'vmclient' AND b.attname = a.attname "
        "AND b.attrelid = to_regclass('public.' || quote_ident(c.relname)) "
        "WHERE (n.nspname IN ('public', 'vmclient') OR c.relnamespace = pg_my_temp_schema()) "
        "AND c.relkind IN ('r', 'v', 'm', 'p') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY rank DESC"));
    for (const auto& r : found) {
        // Packed as in columnType, so the cursor's origin table and column number find the entry.
        const quint64 key = (quint64(r.at(0).toLongLong()) << 16) | quint64(quint16(r.at(1).toLongLong()));
        const ColumnType type{declaredName(r.at(2).toString(), r.at(3).toLongLong() != 0), r.at(4).toLongLong() != 0};
        m_columnTypes.insert(key, type);
        // By name the last one read wins: the database's own table over a view or temporary table.
        m_columnTypesByName[r.at(5).toString()].insert(r.at(6).toString(), type);
    }
}

void PgDatabase::schemaChanged()
{
    // The client role's grants and views are built again for the new schema before the column
    // cache is marked stale.
    PgGrantClientRole(*this);
    m_columnTypesKnown = false;
}

void PgDatabase::optimize()
{
    // Only tables that hold rows and were never analyzed, by hand or automatically, are analyzed;
    // quote_ident quotes each name that needs it so it can go into the ANALYZE text.
    const auto never = rows(QStringLiteral("SELECT quote_ident(relname) FROM pg_stat_user_tables "
                                           "WHERE last_analyze IS NULL AND last_autoanalyze IS NULL AND n_live_tup > 0"));
    for (const auto& r : never) run(QStringLiteral("ANALYZE %1").arg(r.at(0).toString()));
}

namespace {

// Runs one of PostgreSQL's tools on the database of `settings`; its output, or nothing with the
// reason when it fails.
std::optional<QByteArray> runTool(const QString& tool, const QStringList& args, const PgSettings& settings, QString* why)
{
    // The child gets the server's environment with the connection settings put over it; libpq in
    // the tool reads them as it would from a shell.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), settings.host);
    env.insert(QStringLiteral("PGPORT"), settings.port);
    env.insert(QStringLiteral("PGDATABASE"), settings.database);
    if (!settings.user.isEmpty()) env.insert(QStringLiteral("PGUSER"), settings.user);
    // The password goes to the tool through its environment, never on its command line.
    if (!settings.password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), settings.password);
    if (settings.primaryOnly) env.insert(QStringLiteral("PGTARGETSESSIONATTRS"), QStringLiteral("read-write"));
    p.setProcessEnvironment(env);
    p.start(tool, args);
    // Waits up to an hour; a timeout, a crash or a non-zero exit is a failure, explained by the
    // tool's error output or, when that is empty, by QProcess's own error.
    if (!p.waitForFinished(3600 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why) {
            const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
            *why = err.isEmpty() ? p.errorString() : err;
        }
        return std::nullopt;
    }
    // The whole standard output is returned in memory.
    return p.readAllStandardOutput();
}

}  // namespace

bool PgDatabase::backup(const QString& file, QString* why)
{
    // PostgreSQL's own dump in its custom format (pg_restore reads it back), of one consistent
    // state while clients go on writing. The file appears complete or not at all.
    const QString part = file + QStringLiteral(".part");
    // A part left by an earlier run is removed first so pg_dump starts a fresh file.
    QFile::remove(part);
    if (!runTool(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file"), part}, m_settings, why))
        return false;
    // The old backup is removed before the rename, as QFile::rename does not replace an existing
    // file.
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        if (why) *why = QStringLiteral("无法写入 %1").arg(file);
        QFile::remove(part);
        return false;
    }
    return true;
}

// The first run prints only the data of s_system_param to standard output as COPY text, without
// touching the database. The version is the second field of the row whose first field is -1,
// compared after trimming with version.
bool PgRestoreDump(const PgSettings& settings, const QString& file, const QString& version, QString* why)
{
    // The dump's version row first: a file of another system or version changes nothing.
    const auto rows = runTool(QStringLiteral("pg_restore"),
                              {QStringLiteral("--data-only"), QStringLiteral("--table=s_system_param"), QStringLiteral("--file=-"), file},
                              settings, why);
    if (!rows) return false;
    static const QRegularExpression versionRow(QStringLiteral(R"(^-1\t([^\t\n]*)\t)"), QRegularExpression::MultilineOption);
    const auto m = versionRow.match(QString::fromUtf8(*rows));
    if (!m.hasMatch() || m.captured(1).trimmed() != version) {
        if (why) *why = QStringLiteral("备份文件不是本系统 %1 版的数据库").arg(version);
        return false;
    }
    // --clean with --if-exists drops each object before making it again, and --single-transaction
    // with --exit-on-error makes a failure leave the database as it was.
    return runTool(QStringLiteral("pg_restore"),
                   {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                    QStringLiteral("--exit-on-error"), QStringLiteral("--dbname=") + settings.database, file},
                   settings, why)
        .has_value();
}

}  // namespace server
