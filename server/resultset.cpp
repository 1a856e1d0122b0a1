/*
 * Encodes a query result as one CBOR map that leaves in pieces while the rows are still being
 * read. StreamResult describes the cursor's columns and types the declared ones through
 * FieldOfDeclaredType. When any column comes from an expression, it first buffers up to
 * kSettleRows rows so settle can pick one type for that column. It then writes the fields, the
 * buffered rows and the remaining rows straight from the cursor. emitDeclared converts each stored
 * value to its field's type through a sink: StreamSink writes onto the stream, ValueSink builds a
 * buffered CBOR value. The writer fills a PieceBuffer, whose bytes go to the caller's sink each
 * time they reach kPieceBytes, and once more at the end with ok and any error.
 */
#include "server/resultset.h"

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
    // Values go straight into the stream through this reference, with no intermediate CBOR value
    // built.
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
    // Holds only the last value given, since each call replaces it, so one sink serves exactly one
    // cell.
    QCborValue v;
    void null() { v = QCborValue(QCborValue::Null); }
    void integer(qint64 x) { v = QCborValue(x); }
    void real(double x) { v = QCborValue(x); }
    void boolean(bool x) { v = QCborValue(x); }
    void text(const char* utf8, qsizetype n) { v = QCborValue(QString::fromUtf8(utf8, n)); }
    void text(const QString& s) { v = QCborValue(s); }
    void bytes(const char* p, qsizetype n) { v = QCborValue(QByteArray(p, n)); }
};

using Storage = RowCursor::Storage;

// The exact decimal of a stored number. REALs are taken to six decimals, which undoes the
// binary approximation of any amount stored with two.
std::optional<common::Money> moneyOf(const RowCursor& r, int c)
{
    switch (r.storage(c)) {
    // Out of range (an integer that would overflow the fixed point): sent as NULL, never wrapped.
    case Storage::Integer: return common::Money::fromInteger(r.integer(c));
    case Storage::Real: return common::Money::fromDouble(r.real(c));
    // Text and any other storage are parsed as written; when parsing yields no value the caller
    // sends NULL.
    default: return common::Money::parse(QString::fromUtf8(r.bytes(c)));
    }
}

// One value of a declared column converted to its field's type; a value that does not
// convert is sent as NULL.
template <typename Sink>
void emitDeclared(Sink& sink, const RowCursor& r, int c, const FieldDef& f)
{
    const Storage storage = r.storage(c);
    // NULL stays NULL whatever the field type, before any conversion is tried.
    if (storage == Storage::Null) return sink.null();
    switch (f.type) {
    case FieldType::Integer:
        if (storage == Storage::Text) {
            bool ok = false;
            // Surrounding spaces are ignored: " 42 " gives 42, while "4.5" or "abc" fails to
            // convert and is sent as NULL.
            const qint64 v = r.bytes(c).toByteArray().trimmed().toLongLong(&ok);
            return ok ? sink.integer(v) : sink.null();
        }
        if (storage == Storage::Real) {
            // An expression column settled as whole numbers from its first rows may meet a
            // fraction later (a sum over amounts): the value is sent as it is, never truncated.
            const double d = r.real(c);
            // The negated comparison also sends NaN and infinities as reals, because any
            // comparison with NaN is false. So 3.0 becomes the integer 3, and 1e19 stays a real
            // because it would not fit a qint64.
            if (d != std::trunc(d) || !(std::fabs(d) < 9.2e18)) return sink.real(d);
            return sink.integer(qint64(d));
        }
        if (storage == Storage::Blob) return sink.null();
        return sink.integer(r.integer(c));
    case FieldType::Decimal: {
        const auto m = moneyOf(r, c);
        if (!m) return sink.null();
        // toChars fills the buffer at the field's scale and returns the count of characters
        // written, which is the length sent.
        char buf[common::Money::kMaxChars];
        return sink.text(buf, m->toChars(f.scale, buf));
    }
    case FieldType::Float:
        if (storage == Storage::Integer) return sink.real(double(r.integer(c)));
        if (storage == Storage::Real) return sink.real(r.real(c));
        return sink.real(r.bytes(c).toByteArray().trimmed().toDouble());
    case FieldType::Boolean:
        if (storage == Storage::Text) {
            const QByteArray t = r.bytes(c).toByteArray().trimmed().toLower();
            // Only "1" and "true", in any case and after trimming, count as true, so "yes" is
            // false.
            return sink.boolean(t == "1" || t == "true");
        }
        if (storage == Storage::Real) return sink.boolean(r.real(c) != 0);
        return sink.boolean(r.integer(c) != 0);
    case FieldType::Binary: {
        const QByteArrayView b = r.bytes(c);
        return sink.bytes(b.data(), b.size());
    }
    case FieldType::Text:
    case FieldType::Date:
    case FieldType::DateTime: {
        if (storage == Storage::Integer) return sink.text(QString::number(r.integer(c)));
        // Fifteen significant digits keep a REAL such as 0.1 as "0.1" rather than showing its
        // binary tail.
        if (storage == Storage::Real) return sink.text(QString::number(r.real(c), 'g', 15));
        const QByteArrayView b = r.bytes(c);
        return sink.text(b.data(), b.size());
    }
    }
}

// A column of an expression keeps its natural value until its type is settled.
QCborValue naturalValue(const RowCursor& r, int c)
{
    // No conversion happens here: each storage class maps to its own CBOR kind, so settle can see
    // what the values have in common.
    ValueSink s;
    switch (r.storage(c)) {
    case Storage::Null: s.null(); break;
    case Storage::Integer: s.integer(r.integer(c)); break;
    case Storage::Real: s.real(r.real(c)); break;
    case Storage::Blob: {
        const QByteArrayView b = r.bytes(c);
        s.bytes(b.data(), b.size());
        break;
    }
    case Storage::Text: {
        const QByteArrayView b = r.bytes(c);
        s.text(b.data(), b.size());
    }
    }
    return s.v;
}

struct Column {
    FieldDef field;
    bool declared = false;
};

std::vector<Column> describe(const RowCursor& r)
{
    const int n = r.columnCount();
    std::vector<Column> cols(n);
    for (int c = 0; c < n; ++c) {
        const RowCursor::Column info = r.column(c);
        // An empty declared type marks an expression column; its FieldDef then carries only the
        // name until settle gives it a type.
        cols[c].declared = !info.declaredType.isEmpty();
        cols[c].field = cols[c].declared ? FieldOfDeclaredType(info.name, info.declaredType) : FieldDef{info.name};
        // Nullability is overwritten only where the cursor knows it; otherwise the FieldDef keeps
        // its own value.
        if (info.nullable) cols[c].field.nullable = *info.nullable;
    }
    return cols;
}

void writeHead(QCborStreamWriter& w, const QCborMap& head)
{
    // The head's entries go into the outer map already started by the caller, beside fields, rows
    // and ok, rather than into a nested map.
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
    // NULLs are skipped, so a column holding only NULLs has no value to judge and becomes Text.
    bool any = false, allInt = true, allNumber = true, firstBytes = false;
    for (const QCborArray& row : rows) {
        const QCborValue v = row.at(c);
        if (v.isNull()) continue;
        if (!any) firstBytes = v.isByteArray();
        any = true;
        allInt = allInt && v.isInteger();
        allNumber = allNumber && (v.isInteger() || v.isDouble());
    }
    // Example: values 1, 2.5 and NULL give Float, and 1 becomes 1.0; values 3 and "x" give Text,
    // and 3 becomes "3". Binary is chosen only when the first non-null value is a byte string and
    // not every value is a number.
    col.field.type = !any ? FieldType::Text : allInt ? FieldType::Integer : allNumber ? FieldType::Float
                                            : firstBytes ? FieldType::Binary : FieldType::Text;
    // The buffered rows are rewritten in place so they match the field definition written before
    // them.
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
    // The catalogue code from sqlcompat decides the kind; the lowered text is kept for the date
    // test and the decimal's precision.
    FieldDef f{name};
    const QString lower = declaredType.trimmed().toLower();
    switch (sqlcompat::CatalogueXtype(declaredType)) {
    case 56: f.type = FieldType::Integer; break;
    case 61:
        // "date" gives Date, while "datetime" and any other declared type sharing this code give
        // DateTime.
        f.type = lower.startsWith(QLatin1String("date")) && !lower.startsWith(QLatin1String("datetime")) ? FieldType::Date
                                                                                                          : FieldType::DateTime;
        break;
    case 106: {
        f.type = FieldType::Decimal;
        // Reads the precision and an optional scale: "decimal(12, 2)" gives size 12 and scale 2,
        // "decimal(10)" size 10 and scale 0, and a bare "decimal" size 18 and scale 0.
        static const QRegularExpression re(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))"));
        const auto m = re.match(lower);
        f.size = m.hasMatch() ? m.captured(1).toInt() : 18;
        f.scale = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
        // The scale is held to what Money can carry, so toChars is never asked for more decimals
        // than it keeps.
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
        // Types that fall through keep the length sqlcompat reads from the declared type.
        f.size = sqlcompat::CatalogueLength(declaredType);
        break;
    }
    return f;
}

namespace {

// Collects what the CBOR writer writes until it is sent as a piece.
class PieceBuffer : public QIODevice {
public:
    // Unbuffered makes every write of the CBOR writer reach writeData at once, so the size of data
    // always shows how much has been encoded.
    PieceBuffer() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    QByteArray data;

protected:
    // The device is write-only, so any read is refused.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 n) override
    {
        data.append(bytes, n);
        return n;
    }
};

}  // namespace

StreamOutcome StreamResult(RowCursor& r, const QCborMap& head, const PieceSink& sink, const std::function<QString()>& failure)
{
    // Column types must be known before fields is written, which is why expression columns are
    // settled before any row leaves.
    std::vector<Column> cols = describe(r);
    const int n = static_cast<int>(cols.size());
    PieceBuffer out;
    QCborStreamWriter w(&out);
    bool sent = false;
    // Hands the buffered bytes to the caller's sink and empties the buffer; sent records that part
    // of the answer has been offered.
    const auto flush = [&](bool last) {
        sent = true;
        const bool accepted = sink(out.data, last);
        out.data.clear();
        return accepted;
    };
    w.startMap();
    writeHead(w, head);

    // Expression columns: their type is settled from the first rows, kept until then.
    bool more = true;
    QList<QCborArray> first;
    // When every column is declared, nothing is buffered and more stays true, so all rows go
    // through the streaming loop.
    const bool allDeclared = std::all_of(cols.begin(), cols.end(), [](const Column& c) { return c.declared; });
    if (!allDeclared) {
        // more records whether the cursor still had rows: false here means the result ended within
        // the first kSettleRows rows.
        while (first.size() < kSettleRows && (more = r.next())) {
            QCborArray row;
            for (int c = 0; c < n; ++c) {
                if (cols[c].declared) {
                    ValueSink v;
                    // Declared columns are converted at once; expression columns keep their
                    // natural value until settle decides their type.
                    emitDeclared(v, r, c, cols[c].field);
                    row.append(v.v);
                } else {
                    row.append(naturalValue(r, c));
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
    // The buffered rows are written after fields, already converted to the settled types.
    for (const QCborArray& row : std::as_const(first)) QCborValue(row).toCbor(w);
    first.clear();
    // Straight from the cursor into the encoding, one piece at a time. Reading goes on only
    // while the cursor has rows left (a finished statement would start over).
    if (more) {
        StreamSink values{w};
        while (r.next()) {
            w.startArray(n);
            // From here expression columns also pass through emitDeclared with their settled type,
            // so a later integer 7 in a Text column is sent as "7".
            for (int c = 0; c < n; ++c) emitDeclared(values, r, c, cols[c].field);
            w.endArray();
            // A piece leaves only once the buffer reaches kPieceBytes; if the sink refuses it, the
            // answer ends unfinished.
            if (out.data.size() >= kPieceBytes && !flush(false)) return StreamOutcome::Stopped;
        }
    }
    w.endArray();
    // Failure is checked only after the loop, because next() returns false both at the end of the
    // rows and on a failed read.
    const bool done = !r.failed();
    // If nothing has left yet, the buffered output is dropped so the caller can answer the error
    // by itself.
    if (!done && !sent) return StreamOutcome::FailedUnsent;
    w.append(QLatin1String("ok"));
    w.append(done);
    // Rows already sent stay in the answer, which then ends with ok false and the message from
    // failure().
    if (!done) {
        w.append(QLatin1String("error"));
        w.append(failure());
    }
    w.endMap();
    // The final piece carries the remaining rows and the closed map, and is marked last.
    if (!flush(true)) return StreamOutcome::Stopped;
    return done ? StreamOutcome::Done : StreamOutcome::FailedSent;
}

}  // namespace server
