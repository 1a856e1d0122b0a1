#include "server/resultset.h"

#include <sqlite3.h>

#include <QCborArray>
#include <QCborStreamWriter>
#include <QIODevice>
#include <QRegularExpression>

#include <cmath>
#include <vector>

#include "common/money.h"
#include "server/sql/compat.h"

namespace server {
namespace {

using common::FieldDef;
using common::FieldType;

// Writes values into a CBOR stream.
struct StreamSink {
    QCborStreamWriter& w;
    void null() { w.append(nullptr); }
    void integer(qint64 v) { w.append(v); }
    void real(double v) { w.append(v); }
    void boolean(bool v) { w.append(v); }
    void text(const char* utf8, qsizetype n) { w.appendTextString(utf8, n); }
    void text(const QString& s) { w.append(QStringView(s)); }
    void bytes(const char* p, qsizetype n) { w.appendByteString(p, n); }
};

// Makes one CBOR value.
struct ValueSink {
    QCborValue v;
    void null() { v = QCborValue(QCborValue::Null); }
    void integer(qint64 x) { v = QCborValue(x); }
    void real(double x) { v = QCborValue(x); }
    void boolean(bool x) { v = QCborValue(x); }
    void text(const char* utf8, qsizetype n) { v = QCborValue(QString::fromUtf8(utf8, n)); }
    void text(const QString& s) { v = QCborValue(s); }
    void bytes(const char* p, qsizetype n) { v = QCborValue(QByteArray(p, n)); }
};

const char* textOf(sqlite3_stmt* st, int c, qsizetype* n)
{
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    *n = sqlite3_column_bytes(st, c);
    return p;
}

// The exact decimal of a stored number. REALs are taken to six decimals, which undoes the
// binary approximation of any amount stored with two.
std::optional<common::Money> moneyOf(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    // Out of range (an integer that would overflow the fixed point): sent as NULL, never wrapped.
    case SQLITE_INTEGER: return common::Money::fromInteger(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return common::Money::fromDouble(sqlite3_column_double(st, c));
    default: {
        qsizetype n;
        const char* p = textOf(st, c, &n);
        return common::Money::parse(QString::fromUtf8(p, n));
    }
    }
}

// One value of a declared column converted to its field's type; a value that does not
// convert is sent as NULL.
template <typename Sink>
void emitDeclared(Sink& sink, sqlite3_stmt* st, int c, const FieldDef& f)
{
    const int storage = sqlite3_column_type(st, c);
    if (storage == SQLITE_NULL) return sink.null();
    qsizetype n;
    switch (f.type) {
    case FieldType::Integer:
        if (storage == SQLITE_TEXT) {
            bool ok = false;
            const char* p = textOf(st, c, &n);
            const qint64 v = QByteArray(p, n).trimmed().toLongLong(&ok);
            return ok ? sink.integer(v) : sink.null();
        }
        if (storage == SQLITE_FLOAT) {
            // An expression column settled as whole numbers from its first rows may meet a
            // fraction later (a sum over amounts): the value is sent as it is, never truncated.
            const double d = sqlite3_column_double(st, c);
            if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18)) return sink.real(d);
        }
        return sink.integer(sqlite3_column_int64(st, c));
    case FieldType::Decimal: {
        const auto m = moneyOf(st, c);
        return m ? sink.text(m->toString(f.scale)) : sink.null();
    }
    case FieldType::Float: return sink.real(sqlite3_column_double(st, c));
    case FieldType::Boolean:
        if (storage == SQLITE_TEXT) {
            const char* p = textOf(st, c, &n);
            const QByteArray t = QByteArray(p, n).trimmed().toLower();
            return sink.boolean(t == "1" || t == "true");
        }
        return sink.boolean(sqlite3_column_int64(st, c) != 0);
    case FieldType::Binary:
        return sink.bytes(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    case FieldType::Text:
    case FieldType::Date:
    case FieldType::DateTime: {
        const char* p = textOf(st, c, &n);
        return sink.text(p, n);
    }
    }
}

// A column of an expression keeps its natural value until its type is settled.
QCborValue naturalValue(sqlite3_stmt* st, int c)
{
    ValueSink s;
    qsizetype n;
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: s.null(); break;
    case SQLITE_INTEGER: s.integer(sqlite3_column_int64(st, c)); break;
    case SQLITE_FLOAT: s.real(sqlite3_column_double(st, c)); break;
    case SQLITE_BLOB: s.bytes(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)); break;
    default: {
        const char* p = textOf(st, c, &n);
        s.text(p, n);
    }
    }
    return s.v;
}

struct Column {
    FieldDef field;
    bool declared = false;
};

std::vector<Column> describe(sqlite3_stmt* st)
{
    const int n = sqlite3_column_count(st);
    std::vector<Column> cols(n);
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        const char* decl = sqlite3_column_decltype(st, c);
        cols[c].declared = decl != nullptr;
        cols[c].field = decl ? FieldOfDeclaredType(name, QString::fromUtf8(decl)) : FieldDef{name};
        // Null flags from the table's definition where the column is a plain column.
        const char* table = sqlite3_column_table_name(st, c);
        const char* origin = sqlite3_column_origin_name(st, c);
        int notNull = 0, pk = 0;
        if (table && origin &&
            sqlite3_table_column_metadata(sqlite3_db_handle(st), sqlite3_column_database_name(st, c), table, origin,
                                          nullptr, nullptr, &notNull, &pk, nullptr) == SQLITE_OK)
            cols[c].field.nullable = !notNull && !pk;
    }
    return cols;
}

void writeHead(QCborStreamWriter& w, const QCborMap& head)
{
    for (auto it = head.begin(); it != head.end(); ++it) {
        it.key().toCbor(w);
        it.value().toCbor(w);
    }
}

void writeFields(QCborStreamWriter& w, const std::vector<Column>& cols)
{
    w.append(QLatin1String("fields"));
    w.startArray(cols.size());
    for (const Column& c : cols) QCborValue(common::FieldDefToCbor(c.field)).toCbor(w);
    w.endArray();
}

// Settles the type of an expression column from its values and converts them to it.
void settle(Column& col, QList<QCborArray>& rows, int c)
{
    bool any = false, allInt = true, allNumber = true, firstBytes = false;
    for (const QCborArray& row : rows) {
        const QCborValue v = row.at(c);
        if (v.isNull()) continue;
        if (!any) firstBytes = v.isByteArray();
        any = true;
        allInt = allInt && v.isInteger();
        allNumber = allNumber && (v.isInteger() || v.isDouble());
    }
    col.field.type = !any ? FieldType::Text : allInt ? FieldType::Integer : allNumber ? FieldType::Float
                                            : firstBytes ? FieldType::Binary : FieldType::Text;
    for (QCborArray& row : rows) {
        const QCborValue v = row.at(c);
        if (v.isNull()) continue;
        if (col.field.type == FieldType::Float && v.isInteger()) row[c] = double(v.toInteger());
        if (col.field.type == FieldType::Text && !v.isString()) {
            if (v.isInteger()) row[c] = QString::number(v.toInteger());
            else if (v.isDouble()) row[c] = QString::number(v.toDouble(), 'g', 15);
            else if (v.isByteArray()) row[c] = QString::fromUtf8(v.toByteArray());
        }
        if (col.field.type == FieldType::Binary && v.isString()) row[c] = v.toString().toUtf8();
    }
}

}  // namespace

FieldDef FieldOfDeclaredType(const QString& name, const QString& declaredType)
{
    FieldDef f{name};
    const QString lower = declaredType.trimmed().toLower();
    switch (sqlcompat::CatalogueXtype(declaredType)) {
    case 56: f.type = FieldType::Integer; break;
    case 61:
        f.type = lower.startsWith(QLatin1String("date")) && !lower.startsWith(QLatin1String("datetime")) ? FieldType::Date
                                                                                                          : FieldType::DateTime;
        break;
    case 106: {
        f.type = FieldType::Decimal;
        static const QRegularExpression re(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))"));
        const auto m = re.match(lower);
        f.size = m.hasMatch() ? m.captured(1).toInt() : 18;
        f.scale = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
        f.scale = std::clamp(f.scale, 0, common::Money::kDecimals);
        break;
    }
    case 60:
    case 122:
        f.type = FieldType::Decimal;
        f.size = 19;
        f.scale = 4;
        break;
    case 104: f.type = FieldType::Boolean; break;
    case 62: f.type = FieldType::Float; break;
    case 34: f.type = FieldType::Binary; break;
    default:
        f.type = FieldType::Text;
        f.size = sqlcompat::CatalogueLength(declaredType);
        break;
    }
    return f;
}

namespace {

// Collects what the CBOR writer writes until it is sent as a piece.
class PieceBuffer : public QIODevice {
public:
    PieceBuffer() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    QByteArray data;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 n) override
    {
        data.append(bytes, n);
        return n;
    }
};

}  // namespace

StreamOutcome StreamResult(sqlite3_stmt* st, const QCborMap& head, const PieceSink& sink, const std::function<QString()>& failure)
{
    std::vector<Column> cols = describe(st);
    const int n = static_cast<int>(cols.size());
    PieceBuffer out;
    QCborStreamWriter w(&out);
    bool sent = false;
    const auto flush = [&](bool last) {
        sent = true;
        const bool accepted = sink(out.data, last);
        out.data.clear();
        return accepted;
    };
    w.startMap();
    writeHead(w, head);

    // Expression columns: their type is settled from the first rows, kept until then.
    int rc = SQLITE_ROW;
    QList<QCborArray> first;
    const bool allDeclared = std::all_of(cols.begin(), cols.end(), [](const Column& c) { return c.declared; });
    if (!allDeclared) {
        while (first.size() < kSettleRows && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            QCborArray row;
            for (int c = 0; c < n; ++c) {
                if (cols[c].declared) {
                    ValueSink v;
                    emitDeclared(v, st, c, cols[c].field);
                    row.append(v.v);
                } else {
                    row.append(naturalValue(st, c));
                }
            }
            first.append(std::move(row));
        }
        for (int c = 0; c < n; ++c)
            if (!cols[c].declared) settle(cols[c], first, c);
    }
    writeFields(w, cols);
    w.append(QLatin1String("rows"));
    w.startArray();
    for (const QCborArray& row : std::as_const(first)) QCborValue(row).toCbor(w);
    first.clear();
    // Straight from the statement into the encoding, one piece at a time. Stepping goes on only
    // while the statement has rows left (a finished statement would start over).
    if (rc == SQLITE_ROW) {
        StreamSink values{w};
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            w.startArray(n);
            for (int c = 0; c < n; ++c) emitDeclared(values, st, c, cols[c].field);
            w.endArray();
            if (out.data.size() >= kPieceBytes && !flush(false)) return StreamOutcome::Stopped;
        }
    }
    w.endArray();
    const bool done = rc == SQLITE_DONE;
    if (!done && !sent) return StreamOutcome::FailedUnsent;
    w.append(QLatin1String("ok"));
    w.append(done);
    if (!done) {
        w.append(QLatin1String("error"));
        w.append(failure());
    }
    w.endMap();
    if (!flush(true)) return StreamOutcome::Stopped;
    return done ? StreamOutcome::Done : StreamOutcome::FailedSent;
}

}  // namespace server
