/*
 * Holds a result table in memory. Server answers in CBOR are decoded into rows, packed compactly
 * when possible. Over the rows lies a visible order (sorted, deleted rows hidden), a current row
 * with an edit buffer, and a log of inserted, modified and deleted rows that changesAsCbor sends
 * and mergeChanges folds in. A paged set loads keyset pages on demand through its PageFetcher,
 * with statements from PagedStatements, and asks the server for the count and sums of rows not yet
 * loaded. Values keep the wire form: text for Text, Date, DateTime and Decimal, and numbers as
 * qint64 or double.
 */
#include "common/dataset.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/datetext.h"
#include "common/packedrow.h"
#include "common/quoting.h"

namespace common {
namespace {

// These are the keys of the answer map that the decoders read and that changesAsCbor writes.
const QString kFields = QStringLiteral("fields");
const QString kRows = QStringLiteral("rows");

struct TypeName {
    FieldType type;
    const char* name;
};
// The type names as field definitions carry them. FieldTypeName and FieldTypeFromName both walk
// this table, so a type missing here has no name.
constexpr TypeName kTypeNames[] = {
    {FieldType::Text, "text"},       {FieldType::Integer, "integer"}, {FieldType::Decimal, "decimal"},
    {FieldType::Float, "float"},     {FieldType::Date, "date"},       {FieldType::DateTime, "datetime"},
    {FieldType::Boolean, "boolean"}, {FieldType::Binary, "binary"},
};

bool isNullValue(const QVariant& v)
{
    // An invalid QVariant and a null one both mean SQL NULL throughout.
    return !v.isValid() || v.isNull();
}

// Optional sign, digits, at most one "." with digits on at least one side; no blanks.
template <typename View>
bool isDecimalText(View t)
{
    // "-12.5", ".5" and "5." are accepted. ".", "+", "1.2.3" and " 1" are refused, because at
    // least one digit is needed and there are no blanks or exponents.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    bool digit = false, dot = false;
    for (; i < t.size(); ++i) {
        if (t[i] == u'.') {
            if (dot) return false;
            dot = true;
        } else if (t[i] >= u'0' && t[i] <= u'9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

// A decimal's text with exactly `scale` decimals (Money holds six; further places are zeros).
QString decimalText(Money m, int scale)
{
    // A negative scale is treated as zero.
    scale = std::max(scale, 0);
    // Places beyond Money's six are padded with zeros: 1.5 at scale 8 gives "1.500000" plus "00",
    // which is "1.50000000".
    QString s = m.rounded(std::min(scale, Money::kDecimals)).toString(std::min(scale, Money::kDecimals));
    if (scale > Money::kDecimals) s += QString(scale - Money::kDecimals, QLatin1Char('0'));
    return s;
}

// Digits before the point of |m|.
int integerDigits(Money m)
{
    // The integer part of the magnitude: 123.45 gives 123, which is 3 digits. Zero still counts as
    // 1 digit.
    qint64 whole = m.abs().units() / Money::kOne;
    int n = 1;
    while (whole >= 10) {
        whole /= 10;
        ++n;
    }
    return n;
}

bool isIntegral(int typeId)
{
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

bool isFloating(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

std::optional<qint64> toInt64(const QVariant& v)
{
    const int t = v.metaType().id();
    // An unsigned value above the largest qint64 has no signed form and is refused.
    if (t == QMetaType::ULongLong || t == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    return v.toLongLong();
}

std::optional<Money> moneyOfNumber(const QVariant& v)
{
    const int t = v.metaType().id();
    if (isIntegral(t)) {
        const auto i = toInt64(v);
        if (!i) return std::nullopt;
        // Integers go through their text, so Money gets the exact value.
        return Money::parse(QString::number(*i));
    }
    if (isFloating(t)) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        // A double is written with Money's six fixed places before parsing, so 0.1 becomes
        // "0.100000". NaN and infinity give nothing.
        return Money::parse(QString::number(d, 'f', Money::kDecimals));
    }
    return std::nullopt;
}

// The held value of a numeric field as Money; nothing for NULL or a non-numeric value.
std::optional<Money> heldMoney(FieldType type, const QVariant& v)
{
    if (isNullValue(v)) return std::nullopt;
    switch (type) {
        case FieldType::Integer:
            return moneyOfNumber(v);
        // Decimal and Text values are held as text and parsed. Text that is not numeric gives
        // nothing, which sums count as zero.
        case FieldType::Decimal:
        case FieldType::Text:
            return Money::parse(v.toString());
        case FieldType::Float:
            return moneyOfNumber(v);
        default:
            return std::nullopt;
    }
}

// Typed comparison of two held values of one field; NULL is below everything.
int compareHeld(FieldType type, const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    // NULL equals NULL and sorts below every value, in ascending order.
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
        case FieldType::Text:
            // Texts follow the user's locale, so sorted text columns read naturally.
            return QString::localeAwareCompare(a.toString(), b.toString());
        case FieldType::Date:
        case FieldType::DateTime:
            // Dates and times compare as their held texts.
            return QString::compare(a.toString(), b.toString());
        case FieldType::Integer:
            // An Integer column may hold a double, which DecodeFieldValue lets through. Then both
            // sides compare as doubles, so 2 and 2.5 order correctly.
            if (isFloating(a.metaType().id()) || isFloating(b.metaType().id())) return sign(a.toDouble(), b.toDouble());
            return sign(a.toLongLong(), b.toLongLong());
        case FieldType::Float:
            return sign(a.toDouble(), b.toDouble());
        case FieldType::Boolean:
            return sign(a.toBool(), b.toBool());
        case FieldType::Binary:
            return sign(a.toByteArray(), b.toByteArray());
        case FieldType::Decimal: {
            // Numeric when both sides parse, so "10" sorts after "9". Otherwise the texts are
            // compared.
            const auto x = Money::parse(a.toString()), y = Money::parse(b.toString());
            if (x && y) return sign(*x, *y);
            return QString::compare(a.toString(), b.toString());
        }
    }
    return 0;
}

bool sameHeld(FieldType type, const QVariant& a, const QVariant& b)
{
    if (isNullValue(a) || isNullValue(b)) return isNullValue(a) && isNullValue(b);
    // localeAwareCompare may return 0 for texts that differ, so equality of texts uses the exact
    // characters.
    if (type == FieldType::Text) return a.toString() == b.toString();  // collation may tie distinct texts
    return compareHeld(type, a, b) == 0;
}

QVariantList nulls(qsizetype n)
{
    QVariantList list;
    // resize fills the list with invalid QVariants, that is with NULLs.
    list.resize(n);
    return list;
}

QCborArray encodeRow(const QList<FieldDef>& fields, const QVariantList& values)
{
    QCborArray row;
    // value(i) yields NULL for a list shorter than the fields, so every encoded row has one cell
    // per field.
    for (qsizetype i = 0; i < fields.size(); ++i) row.append(EncodeFieldValue(fields[i], values.value(i)));
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Field types and values

QString FieldTypeName(FieldType type)
{
    // An unknown type gives an empty name.
    for (const auto& t : kTypeNames)
        if (t.type == type) return QString::fromLatin1(t.name);
    return QString();
}

std::optional<FieldType> FieldTypeFromName(QStringView name)
{
    for (const auto& t : kTypeNames)
        if (name == QLatin1String(t.name)) return t.type;
    return std::nullopt;
}

std::optional<FieldDef> FieldDefFromCbor(const QCborValue& value)
{
    // A definition without a string name and a known type name is refused, and the whole answer
    // with it.
    if (!value.isMap()) return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue name = map.value(QStringLiteral("name"));
    const QCborValue type = map.value(QStringLiteral("type"));
    if (!name.isString() || !type.isString()) return std::nullopt;
    const auto t = FieldTypeFromName(type.toString());
    if (!t) return std::nullopt;
    FieldDef f;
    f.name = name.toString();
    f.type = *t;
    const QCborValue size = map.value(QStringLiteral("size"));
    const QCborValue scale = map.value(QStringLiteral("scale"));
    const QCborValue nullable = map.value(QStringLiteral("nullable"));
    // Absent or non-integer keys keep FieldDef's defaults. Size is clamped to int, and scale to
    // 0..38.
    if (size.isInteger()) f.size = int(std::clamp<qint64>(size.toInteger(), 0, std::numeric_limits<int>::max()));
    if (scale.isInteger()) f.scale = int(std::clamp<qint64>(scale.toInteger(), 0, 38));
    if (nullable.isBool()) f.nullable = nullable.toBool();
    return f;
}

QCborMap FieldDefToCbor(const FieldDef& field)
{
    QCborMap map;
    map.insert(QStringLiteral("name"), field.name);
    map.insert(QStringLiteral("type"), FieldTypeName(field.type));
    map.insert(QStringLiteral("size"), field.size);
    map.insert(QStringLiteral("scale"), field.scale);
    map.insert(QStringLiteral("nullable"), field.nullable);
    return map;
}

std::optional<QVariant> DecodeFieldValue(const FieldDef& field, const QCborValue& value)
{
    // CBOR null and undefined are NULL for every type.
    if (value.isNull() || value.isUndefined()) return QVariant();
    switch (field.type) {
        case FieldType::Text:
        case FieldType::Date:
        case FieldType::DateTime:
            if (value.isString()) return QVariant(value.toString());
            break;
        case FieldType::Integer:
            if (value.isInteger()) return QVariant(qint64(value.toInteger()));
            // The server sends a fraction met in a column typed from its first rows as it is.
            if (value.isDouble()) return QVariant(value.toDouble());
            break;
        case FieldType::Decimal:
            // Decimal text must have the decimal form. An integer is formatted to the field's
            // scale, so 5 at scale 2 becomes "5.00".
            if (value.isString() && isDecimalText(QStringView(value.toString()))) return QVariant(value.toString());
            if (value.isInteger()) {
                if (const auto m = Money::parse(QString::number(value.toInteger()))) {
                    return QVariant(decimalText(*m, field.scale));
                }
            }
            break;
        case FieldType::Float:
            if (value.isDouble()) return QVariant(value.toDouble());
            if (value.isInteger()) return QVariant(double(value.toInteger()));
            break;
        case FieldType::Boolean:
            if (value.isBool()) return QVariant(value.toBool());
            // Booleans also accept integers, where any nonzero value is true.
            if (value.isInteger()) return QVariant(value.toInteger() != 0);
            break;
        case FieldType::Binary:
            if (value.isByteArray()) return QVariant(value.toByteArray());
            break;
    }
    // A value of the wrong CBOR type for its field gives nothing, and the callers then refuse the
    // whole answer.
    return std::nullopt;
}

QCborValue EncodeFieldValue(const FieldDef& field, const QVariant& value)
{
    // Decimals travel as text, so their digits stay exact. Dates and times travel as their held
    // texts.
    if (isNullValue(value)) return QCborValue(nullptr);
    switch (field.type) {
        case FieldType::Text:
        case FieldType::Date:
        case FieldType::DateTime:
        case FieldType::Decimal:
            return QCborValue(value.toString());
        case FieldType::Integer:
            return QCborValue(qint64(value.toLongLong()));
        case FieldType::Float:
            return QCborValue(value.toDouble());
        case FieldType::Boolean:
            return QCborValue(value.toBool());
        case FieldType::Binary:
            return QCborValue(value.toByteArray());
    }
    return QCborValue(nullptr);
}

std::optional<QVariant> ConvertFieldValue(const FieldDef& field, const QVariant& value)
{
    if (isNullValue(value)) return QVariant();
    const int t = value.metaType().id();
    const bool isText = t == QMetaType::QString;
    const QString trimmed = isText ? value.toString().trimmed() : QString();
    // Blank text is NULL for every type but Text, where it is kept as it is.
    if (isText && trimmed.isEmpty() && field.type != FieldType::Text) return QVariant();

    switch (field.type) {
        case FieldType::Text:
            // Numbers and characters become their text. Dates and times become the shared text
            // forms from DateText and DateTimeText.
            if (isText || t == QMetaType::QChar || isIntegral(t) || isFloating(t)) return QVariant(value.toString());
            if (t == QMetaType::QDate && value.toDate().isValid()) return QVariant(DateText(value.toDate()));
            if (t == QMetaType::QDateTime && value.toDateTime().isValid()) {
                return QVariant(DateTimeText(value.toDateTime()));
            }
            return std::nullopt;

        case FieldType::Integer: {
            if (isIntegral(t)) {
                if (const auto i = toInt64(value)) return QVariant(*i);
                return std::nullopt;
            }
            // A boolean stores 1 or 0.
            if (t == QMetaType::Bool) return QVariant(qint64(value.toBool() ? 1 : 0));
            if (isFloating(t)) {
                const double d = value.toDouble();
                // A double is taken only when it is whole and within the qint64 range: 3.0 gives
                // 3, while 3.5 and infinity are refused.
                if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return QVariant(qint64(d));
                return std::nullopt;
            }
            if (isText) {
                bool ok = false;
                // Base 10 only, so "0x10" is refused and "010" reads as 10.
                const qint64 i = trimmed.toLongLong(&ok, 10);
                if (ok) return QVariant(i);
            }
            return std::nullopt;
        }

        case FieldType::Decimal: {
            std::optional<Money> m;
            if (isText) {
                m = Money::parse(trimmed);
            } else {
                m = moneyOfNumber(value);
            }
            if (!m) return std::nullopt;
            // The value is rounded to the field's scale first and then checked for size. With size
            // 5 and scale 2, three integer digits are allowed: 999.994 gives "999.99", but 999.995
            // rounds to 1000.00 and is refused. The max with 1 still lets a field whose size
            // equals its scale hold 0.x.
            const Money r = m->rounded(std::min(field.scale, Money::kDecimals));
            if (field.size > 0 && integerDigits(r) > std::max(field.size - field.scale, 1)) return std::nullopt;
            return QVariant(decimalText(r, field.scale));
        }

        case FieldType::Float: {
            double d = 0;
            if (isIntegral(t) || isFloating(t)) {
                d = value.toDouble();
            } else if (isText) {
                bool ok = false;
                // The C locale is used, so "1.5" is accepted and "1,5" is refused whatever the
                // user's locale is.
                d = QLocale::c().toDouble(trimmed, &ok);
                if (!ok) return std::nullopt;
            } else {
                return std::nullopt;
            }
            if (!std::isfinite(d)) return std::nullopt;
            return QVariant(d);
        }

        case FieldType::Date: {
            std::optional<QDate> d;
            if (t == QMetaType::QDate) {
                if (value.toDate().isValid()) d = value.toDate();
            } else if (t == QMetaType::QDateTime) {
                if (value.toDateTime().isValid()) d = value.toDateTime().date();
            } else if (isText && (trimmed.size() == 10 || trimmed.size() == 19)) {
                if (const auto dt = ParseDateTimeText(trimmed)) d = dt->date();
            }
            if (!d) return std::nullopt;
            return QVariant(DateText(*d));
        }

        case FieldType::DateTime: {
            std::optional<QDateTime> dt;
            if (t == QMetaType::QDateTime) {
                if (value.toDateTime().isValid()) dt = value.toDateTime();
            } else if (t == QMetaType::QDate) {
                // A plain date becomes that day at midnight.
                if (value.toDate().isValid()) dt = QDateTime(value.toDate(), QTime(0, 0));
            } else if (isText && (trimmed.size() == 10 || trimmed.size() == 19)) {
                dt = ParseDateTimeText(trimmed);
            }
            if (!dt) return std::nullopt;
            return QVariant(DateTimeText(*dt));
        }

        case FieldType::Boolean: {
            if (t == QMetaType::Bool) return QVariant(value.toBool());
            if (isIntegral(t)) return QVariant(value.toLongLong() != 0);
            if (isText) {
                // Accepted in any case: 1, true and t, or 0, false and f. Any other text is
                // refused.
                const QString l = trimmed.toLower();
                if (l == u"1" || l == u"true" || l == u"t") return QVariant(true);
                if (l == u"0" || l == u"false" || l == u"f") return QVariant(false);
            }
            return std::nullopt;
        }

        case FieldType::Binary:
            if (t == QMetaType::QByteArray) return QVariant(value.toByteArray());
            return std::nullopt;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// DataSet: opening and closing

struct DataSet::Paging {
    // Runs one statement and returns its encoded answer. All paged reads go through it.
    PageFetcher fetch;
    PagedStatements statements;
    // Rows per page. A first page shorter than this means the set was not paged at all.
    int pageSize = 500;
    int keyColumn = -1;
    int sortColumn = -1;         // the server's sort field, -1 for the key alone
    int openingSortColumn = -1;  // the order it opened in, which clearing a sort returns to
    bool openingAscending = true;
    // Total rows of the server's set. loadedCount and totalCount compare it with fetched to know
    // how many remain unloaded.
    qint64 serverCount = 0;  // rows of the whole set when opened, with this set's merged changes
    bool totalsKnown = false;
    QList<int> sumColumns;   // asked for with the count
    // Rows taken from the server so far. mergeChanges adds merged inserts and takes off merged
    // deletes, so it stays comparable with serverCount.
    qint64 fetched = 0;      // rows of it loaded, likewise
    // Sums are cached per column. mergeChanges adjusts them by each merged change, so the server
    // is not asked again.
    QHash<int, Money> sums;  // column -> the whole set's sum, as far as asked
    // Becomes false once a page comes back shorter than asked, or a page fails.
    bool more = true;
    // The point the next page starts after. It is a list of two: sort value, or NULL when sorting
    // by key alone, then key.
    std::optional<QVariantList> anchor;  // sort value and key of the last row received
    // Keys of rows loaded, compared as text. A row met again in a later page is skipped.
    QSet<QString> keys;                  // keys of the rows loaded, as texts
};

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() = default;

// ---------------------------------------------------------------------------------------------
// Packed rows

DataSet::Row DataSet::readRow(QVariantList values)
{
    Row row;
    // When Pack refuses the values, the row is held unpacked, with a copy in original for the
    // change log.
    if (!packedrow::Pack(values, &row.packed)) {
        row.packed.clear();
        row.original = values;
        row.values = std::move(values);
    }
    return row;
}

QVariant DataSet::cellOf(const Row& row, int column) const
{
    // Values win whenever present, as in an edited or unpacked row. A packed row is read from its
    // bytes.
    if (!row.values.isEmpty() || row.packed.isEmpty()) return row.values.value(column);
    return packedrow::Cell(row.packed, column);
}

QVariantList DataSet::valuesOf(const Row& row) const
{
    // Unpacking needs the field count, since the packed bytes alone are read as that many cells.
    if (!row.values.isEmpty() || row.packed.isEmpty()) return row.values;
    return packedrow::Values(row.packed, int(m_fields.size()));
}

QVariantList DataSet::originalOf(const Row& row) const
{
    // The packed bytes never change after reading, so they are the row as it was read.
    if (row.packed.isEmpty()) return row.original;
    return packedrow::Values(row.packed, int(m_fields.size()));
}

// After a change is merged: the row's values become its values as read.
void DataSet::repack(Row& row) const
{
    // Only rows edited since reading have values to fold back.
    if (row.values.isEmpty()) return;
    if (packedrow::Pack(row.values, &row.packed)) {
        // Packed again, the edited values become the row as read, and the working lists are
        // dropped.
        row.values.clear();
        row.original.clear();
    } else {
        row.packed.clear();
        // When it will not pack, the new values become the original, so later changes are logged
        // against them.
        row.original = row.values;
    }
}

// ---------------------------------------------------------------------------------------------
// Keyset paging

namespace {

// A field name as a statement names it: plain when it is a simple identifier.
QString identifier(const QString& name)
{
    // Plain means ASCII letters, digits and "_", not starting with a digit. Any other name is
    // double-quoted with inner quotes doubled: my"col gives "my""col".
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (QChar c : name) plain = plain && (c.isLetterOrNumber() || c == u'_') && c.unicode() < 128;
    if (plain) return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A held value as a literal of a statement.
QString literal(FieldType type, const QVariant& v)
{
    if (isNullValue(v)) return QStringLiteral("null");
    switch (type) {
        case FieldType::Integer:
            // 17 significant digits let a double read back as the same double.
            if (isFloating(v.metaType().id())) return QString::number(v.toDouble(), 'g', 17);
            return QString::number(v.toLongLong());
        case FieldType::Float:
            return QString::number(v.toDouble(), 'g', 17);
        case FieldType::Decimal:
            // Decimal text goes unquoted so the server compares it as a number. Other text is
            // quoted.
            if (isDecimalText(QStringView(v.toString()))) return v.toString();
            return QuoteSql(v.toString());
        case FieldType::Boolean:
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case FieldType::Binary:
            // Bytes become a hex blob literal, such as X'0aff'.
            return QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + u'\'';
        default:
            return QuoteSql(v.toString());
    }
}

// Calls found(position, word) for each word of a statement outside quotes and parentheses.
template <typename Found>
void forEachTopLevelWord(const QString& sql, Found found)
{
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes, everything is skipped up to the closing character. A doubled quote closes
        // and reopens at once, which leaves the same state.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A bracketed name closes with "]".
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c.isLetter() || c == u'_') &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == u'_'))) {
            // A word starts only at a letter or "_" that no word character precedes, so "t1order"
            // holds no "order", and digits never start a word.
            qsizetype j = i;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
            found(i, QStringView(sql).mid(i, j - i));
            // The scan jumps past the word, so its inner letters are not taken as new words.
            i = j - 1;
        }
    }
}

// The word that starts at `after`, spaces skipped.
QStringView nextWord(const QString& sql, qsizetype after)
{
    qsizetype i = after;
    while (i < sql.size() && sql[i].isSpace()) ++i;
    qsizetype j = i;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
    return QStringView(sql).mid(i, j - i);
}

bool isWord(QStringView word, const char* name)
{
    return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The position of the last top-level "order by" of a statement, -1 when none.
qsizetype lastOrderBy(const QString& sql)
{
    qsizetype found = -1;
    forEachTopLevelWord(sql, [&](qsizetype at, QStringView word) {
        // Every top-level match overwrites `found`, so the last one wins. An "order by" inside
        // parentheses, as in a subquery, is not seen.
        if (isWord(word, "order") && isWord(nextWord(sql, at + word.size()), "by")) found = at;
    });
    return found;
}

// The selects of a statement that is a plain "union" of them (duplicates removed), each
// without the others; empty for any other statement, "union all", the other compounds and
// a statement opening with "with" included.
QStringList unionArms(const QString& sql)
{
    QList<qsizetype> cuts;
    bool plain = true, first = true;
    forEachTopLevelWord(sql, [&](qsizetype at, QStringView word) {
        // A common table expression belongs to every select: it is not cut apart.
        if (std::exchange(first, false) && isWord(word, "with")) plain = false;
        if (isWord(word, "union")) {
            // "union all" keeps duplicates. The statement is then paged whole, because only a
            // deduplicating union can be cut into arms.
            if (isWord(nextWord(sql, at + word.size()), "all")) plain = false;
            cuts << at;
        } else if (isWord(word, "intersect") || isWord(word, "except")) {
            plain = false;
        }
    });
    // A statement with no union, or with anything that is not plain, gives no arms, and callers
    // page it whole.
    if (!plain || cuts.isEmpty()) return {};
    QStringList arms;
    qsizetype from = 0;
    for (qsizetype at : cuts) {
        arms << sql.mid(from, at - from).trimmed();
        // 5 is the length of "union", so the next arm starts right after the word.
        from = at + 5;
    }
    arms << sql.mid(from).trimmed();
    return arms;
}

}  // namespace

QString PagedStatements::withoutOrder(const QString& sql)
{
    const qsizetype at = lastOrderBy(sql);
    // The statement's own ordering is dropped, because paging needs its own order on the sort
    // field and key.
    return (at < 0 ? sql : sql.left(at)).trimmed();
}

PagedStatements PagedStatements::of(const QString& sql, const PageOptions& options)
{
    PagedStatements st;
    // The base has no trailing order by. Every statement built from it appends orderClause.
    st.base = withoutOrder(sql);
    st.key = options.key;
    st.keyDescending = options.descending;
    st.sortField = options.sortField;
    st.sortAscending = !options.sortDescending;
    return st;
}

QString PagedStatements::orderClause() const
{
    const QString k = identifier(key);
    // Ordering by the key alone, for example " order by id desc".
    if (sortField.isEmpty()) return QStringLiteral(" order by ") + k + (keyDescending ? QStringLiteral(" desc") : "");
    const QString dir = sortAscending ? QString() : QStringLiteral(" desc");
    // NULL first going up and last going down, as afterCondition reads the order, on either
    // engine (PostgreSQL's own is the other way round).
    const QString nulls = sortAscending ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
    // The key follows the sort field as a tie-breaker, in the same direction. For price descending
    // this gives " order by price desc nulls last, id desc", which matches the row comparison in
    // afterCondition.
    return QStringLiteral(" order by ") + identifier(sortField) + dir + nulls + QStringLiteral(", ") + k + dir;
}

QString PagedStatements::afterCondition(const QVariant& sortValue, const QVariant& keyValue) const
{
    const QString k = identifier(key);
    const QString kv = literal(keyType, keyValue);
    // With the key alone, the rows are those strictly past the last key, in its direction.
    if (sortField.isEmpty()) return k + (keyDescending ? QStringLiteral(" < ") : QStringLiteral(" > ")) + kv;
    const QString f = identifier(sortField);
    // A row value comparison, which both engines read as a range of an index on (sort, key): the
    // next page starts where the last ended, however deep.
    if (sortAscending) {
        // Ascending: NULL first.
        if (isNullValue(sortValue)) return QStringLiteral("((%1 is null and %2 > %3) or %1 is not null)").arg(f, k, kv);
        // For example, "(price, id) > (5, 17)" takes the rows priced above 5, and those priced 5
        // with an id above 17.
        return QStringLiteral("(%1, %2) > (%3, %4)").arg(f, k, literal(sortType, sortValue), kv);
    }
    // Descending: NULL last. "+" keeps the NULL rows from being read through an index of their
    // own and sorted with the rest: the walk in index order goes on.
    if (isNullValue(sortValue)) return QStringLiteral("(%1 is null and %2 < %3)").arg(f, k, kv);
    return QStringLiteral("((%1, %2) < (%3, %4) or +%1 is null)").arg(f, k, literal(sortType, sortValue), kv);
}

QString PagedStatements::page(const std::optional<QVariantList>& after, int limit) const
{
    // The statement is wrapped as the subquery q, so the condition and the order apply to the
    // columns of its result.
    const auto pageOf = [&](const QString& from) {
        QString sql = QStringLiteral("select * from (") + from + QStringLiteral(") as q");
        if (after) sql += QStringLiteral(" where ") + afterCondition(after->value(0), after->value(1));
        sql += orderClause();
        if (limit > 0) sql += QStringLiteral(" limit ") + QString::number(limit);
        return sql;
    };
    // A union is paged select by select: each select's own page, read in order from its own
    // index and cut short there, then the pages joined. The page of the union is among them,
    // because the key tells rows apart. Wrapped whole, the union would be gathered and sorted
    // to the last row before its first page.
    const QStringList arms = limit > 0 ? unionArms(base) : QStringList();
    // Each arm is limited to n rows, and the union of the arm pages is ordered and limited to n
    // again. Any row among the first n of the whole is among the first n of its own arm.
    if (arms.isEmpty()) return pageOf(base);
    QStringList pages;
    for (const QString& arm : arms) pages << QStringLiteral("select * from (") + pageOf(arm) + QStringLiteral(") as q");
    return pages.join(QStringLiteral(" union ")) + orderClause() + QStringLiteral(" limit ") + QString::number(limit);
}

QString PagedStatements::aggregate(const QStringList& sumFields) const
{
    // A union's count needs only the keys of its selects, which their indexes may hold alone.
    const QStringList arms = sumFields.isEmpty() ? unionArms(base) : QStringList();
    if (!arms.isEmpty()) {
        QStringList keys;
        // The union of the keys removes a row met in two arms, as the union of the rows does, so
        // the count matches.
        for (const QString& arm : arms)
            keys << QStringLiteral("select ") + identifier(key) + QStringLiteral(" from (") + arm +
                        QStringLiteral(") as q");
        return QStringLiteral("select count(*) as n from (") + keys.join(QStringLiteral(" union ")) +
               QStringLiteral(") as q");
    }
    QString sql = QStringLiteral("select count(*) as n");
    // Sums are named s0, s1 and so on after the count n. readTotals reads column i + 1 for sum i.
    for (int i = 0; i < sumFields.size(); ++i)
        sql += QStringLiteral(", sum(%1) as s%2").arg(identifier(sumFields[i])).arg(i);
    return sql + QStringLiteral(" from (") + base + QStringLiteral(") as q");
}

QVariantList DataSet::pageAnchor(const Row& row) const
{
    const int sort = m_paging->sortColumn;
    // The anchor has the same shape that afterCondition takes: sort value, or NULL when sorting by
    // key, then key.
    return {sort >= 0 ? cellOf(row, sort) : QVariant(), cellOf(row, m_paging->keyColumn)};
}

// Adds rows received for a paged set at the end, leaving out those already loaded.
void DataSet::appendFetched(QList<Row> rows)
{
    if (rows.isEmpty()) return;
    // The anchor moves to the last row received even when that row is skipped below, so the next
    // page starts past it.
    m_paging->anchor = pageAnchor(rows.last());
    QList<Row> fresh;
    fresh.reserve(rows.size());
    for (Row& r : rows) {
        const QString key = cellOf(r, m_paging->keyColumn).toString();
        // Rows already loaded are skipped, such as an insert merged here that the server now
        // returns too.
        if (m_paging->keys.contains(key)) continue;
        m_paging->keys.insert(key);
        fresh.append(std::move(r));
    }
    if (fresh.isEmpty()) return;
    const int first = int(m_order.size());
    const int last = first + int(fresh.size()) - 1;
    // Views are told the positions first .. last before the rows are added. rowsFetched follows
    // once they are in.
    emit rowsAboutToBeFetched(first, last);
    m_paging->fetched += fresh.size();
    for (Row& r : fresh) {
        m_rows.append(std::move(r));
        m_order.append(int(m_rows.size()) - 1);
    }
    // A set that was empty until now gets its first row as current.
    if (m_current < 0) m_current = first;
    m_eof = false;
    emit rowsFetched();
}

bool DataSet::openPaged(const QString& sql, const PageOptions& options, PageFetcher fetcher)
{
    // No fetcher, or a page size below 1, refuses to open, and the set is left as it was.
    if (!fetcher || options.pageSize < 1) return false;
    PagedStatements statements = PagedStatements::of(sql, options);
    QByteArray body;
    if (!fetcher(statements.page(std::nullopt, options.pageSize), &body)) return false;
    QList<FieldDef> fields;
    QList<Row> rows;
    bool complete = false;
    if (!parseEncoded(body, false, &fields, &rows, &complete)) return false;
    // A first page shorter than the page size holds the whole set, which then opens as an ordinary
    // unpaged set.
    if (rows.size() < options.pageSize) {
        // The whole set came in the first page.
        m_paging.reset();
        reset(fields, std::move(rows));
        return true;
    }
    auto paging = std::make_unique<Paging>();
    paging->fetch = std::move(fetcher);
    paging->pageSize = options.pageSize;
    // The key field is found without regard to case. A result without it cannot be paged, and the
    // set is left as it was.
    for (int i = 0; i < fields.size() && paging->keyColumn < 0; ++i)
        if (options.key.compare(fields[i].name, Qt::CaseInsensitive) == 0) paging->keyColumn = i;
    if (paging->keyColumn < 0) return false;
    statements.keyType = fields[paging->keyColumn].type;
    if (!options.sortField.isEmpty()) {
        // A sort field missing from the result likewise refuses to open.
        for (int i = 0; i < fields.size() && paging->sortColumn < 0; ++i)
            if (options.sortField.compare(fields[i].name, Qt::CaseInsensitive) == 0) paging->sortColumn = i;
        if (paging->sortColumn < 0) return false;
        statements.sortType = fields[paging->sortColumn].type;
        paging->openingSortColumn = paging->sortColumn;
        paging->openingAscending = statements.sortAscending;
    }
    paging->statements = statements;

    for (const QString& name : options.sumFields) {
        // Sum fields missing from the result are silently left out.
        for (int i = 0; i < fields.size(); ++i)
            if (name.compare(fields[i].name, Qt::CaseInsensitive) == 0) paging->sumColumns.append(i);
    }

    Paging* opened = paging.get();
    // Unless totalsLater is set, the count and sums are read now, and failing to read them refuses
    // to open.
    if (!options.totalsLater && !readTotals(*opened, fields)) return false;
    m_paging.reset();
    // The fields are set ahead of reset because startPages reads cells with cellOf, which unpacks
    // by field count.
    m_fields = fields;  // for pageAnchor, before the rows are shown
    m_paging = std::move(paging);
    startPages(rows);
    reset(fields, std::move(rows));
    // The set is sorted on the server, so m_sortAscending mirrors that direction while
    // m_sortColumn stays -1 and no local sort runs.
    if (m_paging->sortColumn >= 0) m_sortAscending = m_paging->statements.sortAscending;
    return true;
}

// The paging state for a first page just received.
void DataSet::startPages(const QList<Row>& rows)
{
    m_paging->keys.clear();
    for (const Row& r : rows) m_paging->keys.insert(cellOf(r, m_paging->keyColumn).toString());
    m_paging->fetched = rows.size();
    // A full first page means more may follow.
    m_paging->more = rows.size() >= m_paging->pageSize;
    // With no rows there is no anchor, and the next page starts from the beginning.
    m_paging->anchor = rows.isEmpty() ? std::nullopt : std::optional<QVariantList>(pageAnchor(rows.last()));
}

// Runs a statement of this paged set: its rows, which must have this set's fields.
bool DataSet::fetchRows(const QString& sql, QList<Row>* rows) const
{
    QByteArray body;
    QList<FieldDef> fields;
    bool complete = false;
    // A result with another field count is refused, since its rows would not fit this set.
    return m_paging->fetch(sql, &body) && parseEncoded(body, false, &fields, rows, &complete) &&
           fields.size() == m_fields.size();
}

bool DataSet::canFetchMore() const
{
    return m_paging && m_paging->more;
}

// Loads the rows after the last one received: `limit` of them, or when `until` (sort value and
// key) is given, every row up to and including that one.
bool DataSet::fetchPage(int limit, const std::optional<QVariantList>& until)
{
    if (!canFetchMore()) return false;
    PagedStatements& st = m_paging->statements;
    QString sql;
    if (until) {
        // Rows after the anchor and not after `until` are every row up to and including that one,
        // in the current order.
        sql = QStringLiteral("select * from (") + st.base + QStringLiteral(") as q where ") +
              st.afterCondition(m_paging->anchor->value(0), m_paging->anchor->value(1)) + QStringLiteral(" and not ") +
              st.afterCondition(until->value(0), until->value(1)) + st.orderClause();
    } else {
        sql = st.page(m_paging->anchor, limit);
    }
    QList<Row> rows;
    // A failed plain page ends paging, so a view that asks for more does not loop on the error. A
    // failed "until" read leaves paging as it was.
    if (!fetchRows(sql, &rows)) {
        // A failed page ends the fetching (the fetcher has said why): a view asks again at once.
        if (!until) m_paging->more = false;
        return false;
    }
    // A short page is the last page.
    if (!until && rows.size() < limit) m_paging->more = false;
    appendFetched(std::move(rows));
    return true;
}

bool DataSet::fetchMore()
{
    return canFetchMore() && fetchPage(m_paging->pageSize, std::nullopt);
}

bool DataSet::fetchAll()
{
    while (canFetchMore())
        if (!fetchPage(std::max(m_paging->pageSize, 5000), std::nullopt)) return false;
    return true;
}

bool DataSet::scan(const std::function<bool(const DataSet& page, int row)>& visit, int pageSize) const
{
    if (!m_paging) {
        // An unpaged set visits its visible rows. A visit returning false stops early, which still
        // counts as success.
        for (int row = 0; row < m_order.size(); ++row)
            if (!visit(*this, row)) return true;
        return true;
    }
    const PagedStatements& st = m_paging->statements;
    const int keyColumn = m_paging->keyColumn;
    const int sortColumn = m_paging->sortColumn;
    std::optional<QVariantList> after;
    for (;;) {
        QByteArray body;
        DataSet page;
        // A paged scan reads the whole set from its first row in its own pages, without touching
        // the rows loaded here. It returns false when a page fails.
        if (!m_paging->fetch(st.page(after, pageSize), &body) || !page.loadResultBody(body)) return false;
        for (int row = 0; row < page.recordCount(); ++row)
            if (!visit(page, row)) return true;
        // A short page was the last.
        if (page.recordCount() < pageSize) return true;
        const int last = page.recordCount() - 1;
        // The next page starts after the last row of this one, as the anchors do.
        after = QVariantList{sortColumn >= 0 ? page.value(last, sortColumn) : QVariant(), page.value(last, keyColumn)};
    }
}

// The count and the sums asked for, in one statement.
bool DataSet::readTotals(Paging& paging, const QList<FieldDef>& fields) const
{
    QStringList sumFields;
    for (int column : std::as_const(paging.sumColumns)) sumFields.append(fields[column].name);
    QByteArray body;
    // The aggregate row is decoded into a temporary set. An empty answer counts as failure.
    DataSet aggregate;
    if (!paging.fetch(paging.statements.aggregate(sumFields), &body) || !aggregate.loadResultBody(body) ||
        aggregate.isEmpty())
        return false;
    // Rows this set merged meanwhile are in the server's figures: they count as loaded ones.
    paging.serverCount = aggregate.value(0, 0).toLongLong();
    // Rows merged here since opening are already in the server's figures, and count as loaded
    // ones.
    for (int i = 0; i < paging.sumColumns.size(); ++i) {
        // Sum i is column i + 1 of the aggregate row, after the count. A NULL sum, as over no
        // rows, counts as zero.
        const auto m = heldMoney(aggregate.field(i + 1).type, aggregate.value(0, i + 1));
        const FieldDef& f = fields[paging.sumColumns[i]];
        Money total = m.value_or(Money());
        // Except for Float columns, sums are rounded to the column's scale, clamped to Money's six
        // places.
        if (f.type != FieldType::Float) total = total.rounded(std::clamp(f.scale, 0, Money::kDecimals));
        paging.sums.insert(paging.sumColumns[i], total);
    }
    paging.totalsKnown = true;
    return true;
}

bool DataSet::totalsKnown() const
{
    // An unpaged set holds all its rows, so its totals are always known.
    return !m_paging || m_paging->totalsKnown;
}

bool DataSet::fetchTotals()
{
    if (totalsKnown()) return true;
    if (!readTotals(*m_paging, m_fields)) return false;
    emit totalsChanged();
    return true;
}

qint64 DataSet::totalCount() const
{
    if (!m_paging) return m_order.size();
    // The totals are read on first demand. When that read fails, serverCount keeps its value.
    if (!m_paging->totalsKnown) readTotals(*m_paging, m_fields);
    // The unloaded rows plus the visible ones. With 1200 on the server and 500 fetched, two
    // appended rows not yet merged make 502 visible, and 1200 - 500 + 502 = 1202.
    return m_paging->serverCount - m_paging->fetched + m_order.size();
}

std::optional<Money> DataSet::serverSum(int column) const
{
    // A column asked for at opening is read with the count, in the same statement.
    if (!m_paging->totalsKnown && m_paging->sumColumns.contains(column)) readTotals(*m_paging, m_fields);
    if (const auto it = m_paging->sums.constFind(column); it != m_paging->sums.constEnd()) return *it;
    QByteArray body;
    DataSet aggregate;
    // Any other column is summed alone, once, and the result is cached with the others.
    if (!m_paging->fetch(m_paging->statements.aggregate({m_fields[column].name}), &body) ||
        !aggregate.loadResultBody(body) || aggregate.isEmpty())
        return std::nullopt;
    Money total = heldMoney(aggregate.field(1).type, aggregate.value(0, 1)).value_or(Money());
    const FieldDef& f = m_fields[column];
    if (f.type != FieldType::Float) total = total.rounded(std::clamp(f.scale, 0, Money::kDecimals));
    m_paging->sums.insert(column, total);
    return total;
}

// Orders a paged set on the server by `column` (-1: by the key alone) and starts again from its
// first page. With `keepCurrent` the current row stays current when it is on that page; else the
// first row is current. Refused while there are changes: a new first page would drop them.
bool DataSet::restartOnServer(int column, bool ascending, bool keepCurrent)
{
    // Changes not yet applied would be lost with the rows, so restarting is refused while there
    // are any.
    if (changeCount() > 0) return false;
    PagedStatements st = m_paging->statements;
    st.sortField = column >= 0 ? m_fields[column].name : QString();
    st.sortAscending = ascending;
    st.sortType = column >= 0 ? m_fields[column].type : FieldType::Text;
    QList<Row> rows;
    // The new first page is read before any state changes. On failure the set is left as it was.
    if (!fetchRows(st.page(std::nullopt, m_paging->pageSize), &rows)) return false;
    // The current row's key is taken before its row is replaced.
    const QString currentKey =
        keepCurrent && m_current >= 0 ? heldValue(m_current, m_paging->keyColumn).toString() : QString();
    // The count is carried over as it stands: ordering does not change it, and startPages resets
    // fetched.
    m_paging->serverCount = totalCount();
    m_paging->statements = st;
    m_paging->sortColumn = column;
    m_sortAscending = ascending;
    startPages(rows);
    const int before = m_current;
    m_rows = std::move(rows);
    m_order.clear();
    for (int i = 0; i < m_rows.size(); ++i) m_order.append(i);
    int keep = m_order.isEmpty() ? -1 : 0;
    // The current row is found in the new first page by its key as text. When it is not there, the
    // first row becomes current.
    for (int i = 0; i < m_rows.size() && !currentKey.isNull(); ++i)
        if (cellOf(m_rows[i], m_paging->keyColumn).toString() == currentKey) keep = i;
    m_current = keep;
    m_bof = m_order.isEmpty() || keep == 0;
    m_eof = m_order.isEmpty();
    emit dataChanged();
    // The current row is reported as changed when the position moved, or when keepCurrent was not
    // asked for, since another row may now sit there.
    if (before != m_current || !keepCurrent) emit currentChanged();
    return true;
}

namespace {

// One scalar of a stream as a CBOR value; containers are refused.
std::optional<QCborValue> readScalar(QCborStreamReader& r)
{
    switch (r.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
        case QCborStreamReader::SimpleType:
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            return QCborValue::fromCbor(r);
        case QCborStreamReader::String: {
            QString s;
            // Texts and byte strings may come in chunks, which are joined until the end or an
            // error.
            auto chunk = r.readString();
            while (chunk.status == QCborStreamReader::Ok) {
                s += chunk.data;
                chunk = r.readString();
            }
            if (chunk.status == QCborStreamReader::Error) return std::nullopt;
            return QCborValue(s);
        }
        case QCborStreamReader::ByteArray: {
            QByteArray b;
            auto chunk = r.readByteArray();
            while (chunk.status == QCborStreamReader::Ok) {
                b += chunk.data;
                chunk = r.readByteArray();
            }
            if (chunk.status == QCborStreamReader::Error) return std::nullopt;
            return QCborValue(b);
        }
        default:
            return std::nullopt;
    }
}

// The text string the reader is at, as its UTF-8 bytes, chunk by chunk; false on an error.
bool readUtf8(QCborStreamReader& r, QByteArray* text)
{
    // resize(0) keeps the buffer's capacity, so each cell's text reuses one allocation.
    text->resize(0);  // keeps the buffer for the next text
    QCborStreamReader::StringResult<qsizetype> chunk;
    do {
        const qsizetype at = text->size();
        const qsizetype size = std::max<qsizetype>(r.currentStringChunkSize(), 0);
        text->resize(at + size);
        chunk = r.readStringChunk(text->data() + at, size);
        // Only the bytes the chunk really held are kept.
        text->resize(at + (chunk.status == QCborStreamReader::Ok ? chunk.data : 0));
    } while (chunk.status == QCborStreamReader::Ok);
    return chunk.status == QCborStreamReader::EndOfString && r.lastError() == QCborError::NoError;
}

// The field definitions of an encoded answer: an array of maps of scalars, read item by item
// so that a body cut short anywhere is simply refused.
bool readFieldDefs(QCborStreamReader& r, QList<FieldDef>* fields)
{
    if (!r.isArray()) return false;
    // An empty array is skipped whole, because the reader refuses to enter one.
    if (r.isLengthKnown() && r.length() == 0) return r.next();
    if (!r.enterContainer()) return false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        if (!r.isMap()) return false;
        QCborMap map;
        if (r.isLengthKnown() && r.length() == 0) {
            if (!r.next()) return false;
        } else {
            if (!r.enterContainer()) return false;
            while (r.lastError() == QCborError::NoError && r.hasNext()) {
                const auto key = readScalar(r);
                if (!key || r.lastError() != QCborError::NoError) return false;
                const auto value = readScalar(r);
                if (!value || r.lastError() != QCborError::NoError) return false;
                // Keys and values may be any scalars. FieldDefFromCbor then keeps only the entries
                // it knows.
                map.insert(*key, *value);
            }
            if (r.lastError() != QCborError::NoError || !r.leaveContainer()) return false;
        }
        const auto def = FieldDefFromCbor(map);
        if (!def) return false;
        fields->append(*def);
    }
    return r.lastError() == QCborError::NoError && r.leaveContainer();
}

}  // namespace

bool DataSet::loadResultBody(const QByteArray& body)
{
    return loadEncoded(body, false);
}

bool DataSet::loadResultPrefix(const QByteArray& partial)
{
    return loadEncoded(partial, true);
}

bool DataSet::loadEncoded(const QByteArray& body, bool prefix)
{
    QList<FieldDef> fields;
    QList<Row> rows;
    bool complete = false;
    if (!parseEncoded(body, prefix, &fields, &rows, &complete)) return false;
    m_paging.reset();
    reset(fields, std::move(rows));
    return true;
}

bool DataSet::parseEncoded(const QByteArray& body, bool prefix, QList<FieldDef>* fieldsOut, QList<Row>* rowsOut,
                           bool* complete)
{
    QCborStreamReader r(body);
    QList<FieldDef>& fields = *fieldsOut;
    QList<Row>& rows = *rowsOut;
    bool haveFields = false, haveRows = false;
    *complete = false;
    // Where a prefix stops: the rows complete so far are taken, a row cut short is not.
    const auto cut = [&] { return prefix && haveFields && r.lastError() == QCborError::EndOfFile; };
    if (!r.isMap() || !r.enterContainer()) return false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        const auto key = readScalar(r);
        // A key that is not text ends the read: it is success only when a prefix is cut there.
        if (!key || !key->isString()) return cut();
        if (key->toString() == kFields) {
            if (!readFieldDefs(r, &fields)) return false;
            haveFields = true;
        } else if (key->toString() == kRows) {
            if (!haveFields || !r.isArray()) return cut();
            // An empty rows array still counts as rows received.
            if (r.isLengthKnown() && r.length() == 0) {
                // An empty array is skipped whole: entering one is refused by the reader.
                r.next();
                haveRows = true;
                continue;
            }
            if (!r.enterContainer()) return cut();
            // A known length reserves room for all rows at once.
            if (r.isLengthKnown()) rows.reserve(r.length());
            QByteArray text;
            // A first guess of the packed size of a row, updated from each row read.
            qsizetype rowBytes = 64;
            while (r.hasNext()) {
                if (!r.isArray() || !r.enterContainer()) return cut();
                // Each cell goes straight into the packed row: texts as the UTF-8 they arrive
                // in, other values decoded as DecodeFieldValue does.
                Row row;
                // Rows are alike, so the previous row's size plus some room usually fits the next
                // without growing.
                row.packed.reserve(rowBytes);
                int column = 0;
                while (r.hasNext()) {
                    // A row with more cells than fields refuses the body.
                    if (column >= fields.size()) return cut();
                    const FieldDef& field = fields[column];
                    if (r.isNull() || r.isUndefined()) {
                        if (!r.next()) return cut();
                        packedrow::AppendNull(&row.packed);
                    } else if (r.isString() && field.type != FieldType::Integer && field.type != FieldType::Float &&
                               field.type != FieldType::Boolean && field.type != FieldType::Binary) {
                        // Text-like cells keep the UTF-8 bytes they arrived in, and are not
                        // decoded and re-encoded. A Decimal cell must still have the decimal form.
                        if (!readUtf8(r, &text)) return cut();
                        if (field.type == FieldType::Decimal && !isDecimalText(QByteArrayView(text))) return cut();
                        packedrow::AppendText(text, &row.packed);
                    } else {
                        const auto cell = readScalar(r);
                        if (!cell || r.lastError() != QCborError::NoError) return cut();
                        const auto v = DecodeFieldValue(field, *cell);
                        if (!v || !packedrow::Append(*v, &row.packed)) return cut();
                    }
                    ++column;
                }
                if (r.lastError() == QCborError::EndOfFile) return cut();
                // A row with fewer cells than fields is refused too.
                if (!r.leaveContainer() || column != fields.size()) return cut();
                rowBytes = row.packed.size() + 32;  // rows are alike: the next one's room
                // Spare room above 64 bytes is given back, so thousands of rows do not each keep a
                // large reserve.
                if (row.packed.capacity() > row.packed.size() + 64) row.packed.squeeze();
                rows.append(std::move(row));
            }
            if (r.lastError() == QCborError::EndOfFile) return cut();
            if (!r.leaveContainer()) return cut();
            haveRows = true;
        } else {
            // Keys other than fields and rows are skipped with their values.
            r.next();
        }
    }
    if (cut()) return true;
    // A complete body needs both the fields and the rows, with no error.
    if (r.lastError() != QCborError::NoError || !haveFields || !haveRows) return false;
    *complete = true;
    return true;
}

bool DataSet::loadResult(const QCborMap& answer)
{
    const QCborValue fieldsValue = answer.value(kFields);
    const QCborValue rowsValue = answer.value(kRows);
    if (!fieldsValue.isArray() || !rowsValue.isArray()) return false;

    QList<FieldDef> fields;
    for (const QCborValue& f : fieldsValue.toArray()) {
        const auto def = FieldDefFromCbor(f);
        if (!def) return false;
        fields.append(*def);
    }
    const QCborArray rowsArray = rowsValue.toArray();
    QList<Row> rows;
    rows.reserve(rowsArray.size());
    for (const QCborValue& r : rowsArray) {
        if (!r.isArray()) return false;
        const QCborArray cells = r.toArray();
        // Every row needs one cell per field, or the whole answer is refused.
        if (cells.size() != fields.size()) return false;
        QVariantList values;
        values.reserve(cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const auto v = DecodeFieldValue(fields[i], cells[i]);
            if (!v) return false;
            values.append(*v);
        }
        // readRow packs the decoded values when it can.
        rows.append(readRow(std::move(values)));
    }
    m_paging.reset();
    reset(fields, std::move(rows));
    return true;
}

void DataSet::setFields(const QList<FieldDef>& fields)
{
    m_paging.reset();
    // Opens with these fields and no rows, ready for append.
    reset(fields, {});
}

void DataSet::clear()
{
    const int oldCurrent = m_current;
    const State oldState = m_state;
    m_paging.reset();
    m_fields.clear();
    m_rows.clear();
    m_order.clear();
    m_buffer.clear();
    m_state = State::Inactive;
    m_current = -1;
    m_bof = m_eof = true;
    m_sortColumn = -1;
    m_sortAscending = true;
    emit dataChanged();
    // currentChanged is sent only when there was a current row to lose.
    if (oldCurrent != -1) emit currentChanged();
    if (oldState != m_state) emit stateChanged();
}

void DataSet::emptyRows()
{
    // An inactive set has no fields to keep, so nothing happens.
    if (!isOpen()) return;
    m_paging.reset();
    reset(m_fields, {});
}

// Opens with these fields and rows, on the first row, in Browse, unsorted, with no changes.
void DataSet::reset(const QList<FieldDef>& fields, QList<Row> rows)
{
    const State oldState = m_state;
    m_fields = fields;
    m_rows = std::move(rows);
    m_buffer.clear();
    m_state = State::Browse;
    m_sortColumn = -1;
    m_sortAscending = true;
    m_order.clear();
    m_order.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) m_order.append(i);
    // The first row is current, or none when there are no rows.
    m_current = m_order.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.isEmpty();
    emit dataChanged();
    emit currentChanged();
    if (oldState != m_state) emit stateChanged();
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields) names.append(f.name);
    return names;
}

int DataSet::fieldIndex(QStringView name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (name.compare(m_fields[i].name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

FieldDef DataSet::field(int index) const
{
    return m_fields.value(index);
}

// ---------------------------------------------------------------------------------------------
// Navigation

// Rebuilds the visible order from the stored rows (without deleted ones), sorted when a sort
// field is set; the row stored at `keepStored` stays current when visible, otherwise the current
// position is kept within range.
void DataSet::rebuildOrder(int keepStored)
{
    m_order.clear();
    // Deleted rows stay stored for the change log but are hidden from the visible order.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != RowStatus::Deleted) m_order.append(i);
    if (m_sortColumn >= 0) {
        const int col = m_sortColumn;
        const FieldType type = m_fields[col].type;
        const bool asc = m_sortAscending;
        // The keys once each, rather than unpacked at every comparison.
        QVariantList keys(m_rows.size());
        // Each sort key is read once per row, instead of being unpacked at every comparison.
        for (int i : std::as_const(m_order)) keys[i] = cellOf(m_rows[i], col);
        // The sort is stable, so rows with equal keys keep their stored order.
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const int c = compareHeld(type, keys[a], keys[b]);
            return asc ? c < 0 : c > 0;
        });
    }
    // The row stored at keepStored becomes current again at its new position.
    const int pos = keepStored >= 0 ? int(m_order.indexOf(keepStored)) : -1;
    if (pos >= 0) {
        m_current = pos;
    } else if (m_order.isEmpty()) {
        m_current = -1;
    } else {
        // Otherwise the position is clamped: current 7 with 5 visible rows becomes 4.
        m_current = std::clamp(m_current, 0, int(m_order.size()) - 1);
    }
    if (m_order.isEmpty()) m_bof = m_eof = true;
}

int DataSet::storedIndex(int row) const
{
    return row >= 0 && row < m_order.size() ? m_order[row] : -1;
}

void DataSet::setCurrent(int row, bool bof, bool eof)
{
    const bool moved = row != m_current;
    m_current = row;
    // An empty order is at both ends at once.
    m_bof = bof || m_order.isEmpty();
    m_eof = eof || m_order.isEmpty();
    if (moved) emit currentChanged();
}

// Posts a pending append or edit before the current row moves.
bool DataSet::postPending()
{
    // Moving away posts the row being edited. A refused post leaves it in its state.
    if (m_state == State::Edit || m_state == State::Insert) return post();
    return true;
}

void DataSet::first()
{
    if (!isOpen()) return;
    postPending();
    setCurrent(m_order.isEmpty() ? -1 : 0, true, false);
}

void DataSet::last()
{
    if (!isOpen()) return;
    postPending();
    // The last row of a paged set is known only once every page is loaded.
    fetchAll();
    setCurrent(int(m_order.size()) - 1, false, true);
}

void DataSet::next()
{
    if (!isOpen() || m_eof) return;
    postPending();
    // At the end of the loaded rows, one more page is asked for before eof is declared.
    if (m_current + 1 >= m_order.size()) fetchMore();
    if (m_current + 1 < m_order.size()) {
        setCurrent(m_current + 1, false, false);
    } else {
        // With no row after it, the current row stays and only eof is set.
        setCurrent(m_current, false, true);
    }
}

void DataSet::prior()
{
    if (!isOpen() || m_bof) return;
    postPending();
    if (m_current > 0) {
        setCurrent(m_current - 1, false, false);
    } else {
        // Likewise, at the first row only bof is set.
        setCurrent(m_current, true, false);
    }
}

bool DataSet::moveTo(int row)
{
    if (row < 0 || row >= m_order.size()) return false;
    postPending();
    setCurrent(row, false, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Values

QVariant DataSet::heldValue(int row, int column) const
{
    if (column < 0 || column >= m_fields.size()) return QVariant();
    // While the current row is edited or inserted, its values come from the buffer.
    if ((m_state == State::Edit || m_state == State::Insert) && row == m_current && row >= 0) {
        return m_buffer.value(column);
    }
    const int stored = storedIndex(row);
    if (stored < 0) return QVariant();
    return cellOf(m_rows[stored], column);
}

QVariant DataSet::value(QStringView name) const
{
    return heldValue(m_current, fieldIndex(name));
}

QVariant DataSet::value(int row, int column) const
{
    return heldValue(row, column);
}

QString DataSet::text(QStringView name) const
{
    return text(m_current, fieldIndex(name));
}

QString DataSet::text(int row, int column) const
{
    const QVariant v = heldValue(row, column);
    if (isNullValue(v)) return QString();
    const FieldDef& f = m_fields[column];
    switch (f.type) {
        case FieldType::Text:
        case FieldType::Date:
        case FieldType::DateTime:
            return v.toString();
        case FieldType::Integer:
            // An Integer column holding a double is written in its shortest exact form.
            if (isFloating(v.metaType().id()))
                return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
            return QString::number(v.toLongLong());
        case FieldType::Decimal: {
            // Decimals are shown to the field's scale: "2.5" at scale 2 gives "2.50". A scale
            // above six, or text that does not parse, is shown as held.
            if (f.scale <= Money::kDecimals) {
                if (const auto m = Money::parse(v.toString())) return decimalText(*m, f.scale);
            }
            return v.toString();
        }
        case FieldType::Float:
            return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        case FieldType::Boolean:
            // Booleans are shown as True or False.
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case FieldType::Binary:
            return QStringLiteral("(BLOB)");
    }
    return v.toString();
}

Money DataSet::money(QStringView name) const
{
    const int col = fieldIndex(name);
    if (col < 0) return Money();
    return heldMoney(m_fields[col].type, heldValue(m_current, col)).value_or(Money());
}

bool DataSet::isNull(QStringView name) const
{
    return isNullValue(value(name));
}

// ---------------------------------------------------------------------------------------------
// Editing

bool DataSet::append()
{
    if (!isOpen()) return false;
    postPending();
    // The current row's stored index is kept, so cancel can return to it.
    m_beforeAppend = storedIndex(m_current);
    const int position = int(m_order.size());
    emit rowAboutToBeInserted(position);
    Row row;
    row.values = nulls(m_fields.size());
    // Pending marks a row added but not posted. The change log and the merges pass it over.
    row.status = RowStatus::Pending;
    m_rows.append(row);
    m_order.append(int(m_rows.size()) - 1);
    m_buffer = row.values;
    m_state = State::Insert;
    emit rowInserted(position);
    setCurrent(int(m_order.size()) - 1, false, false);
    emit stateChanged();
    return true;
}

bool DataSet::insert()
{
    if (!isOpen()) return false;
    postPending();
    const int at = storedIndex(m_current);
    if (at < 0) return append();
    const int position = m_current;
    // The current row moves one place down in storage, behind the new row, so cancel aims at at +
    // 1.
    m_beforeAppend = at + 1;  // the current row, stored after the new one
    emit rowAboutToBeInserted(position);
    Row row;
    row.values = nulls(m_fields.size());
    row.status = RowStatus::Pending;
    m_rows.insert(at, row);
    // Stored indexes at or after the insertion point shift by one, so the visible order keeps
    // pointing at the same rows.
    for (int& stored : m_order)
        if (stored >= at) ++stored;
    m_order.insert(position, at);
    m_buffer = row.values;
    m_state = State::Insert;
    emit rowInserted(position);
    setCurrent(position, false, false);
    // The position did not change, so setCurrent did not signal. The row there is new, which needs
    // the signal.
    emit currentChanged();  // the same position, another row
    emit stateChanged();
    return true;
}

bool DataSet::edit()
{
    if (m_state == State::Edit || m_state == State::Insert) return true;
    const int stored = storedIndex(m_current);
    if (m_state != State::Browse || stored < 0) return false;
    // The buffer starts as the row's present values.
    m_buffer = valuesOf(m_rows[stored]);
    m_state = State::Edit;
    emit stateChanged();
    return true;
}

bool DataSet::setValue(QStringView name, const QVariant& value)
{
    return setValue(fieldIndex(name), value);
}

bool DataSet::setValue(int column, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert) return false;
    if (column < 0 || column >= m_fields.size()) return false;
    // A value the field cannot take returns false, with the buffer unchanged.
    const auto converted = ConvertFieldValue(m_fields[column], value);
    if (!converted) return false;
    m_buffer[column] = *converted;
    emit rowChanged(m_current);
    return true;
}

bool DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert) return false;
    const int stored = storedIndex(m_current);
    Row& row = m_rows[stored];
    if (m_state == State::Insert) {
        row.values = m_buffer;
        row.status = RowStatus::Inserted;
        // A growing sequence number orders the change log by when each row first changed.
        row.sequence = ++m_sequence;
    } else {
        const QVariantList before = valuesOf(row);
        bool same = true;
        // A post that changes nothing leaves the row, and its status, as they were.
        for (int i = 0; i < m_fields.size() && same; ++i) same = sameHeld(m_fields[i].type, m_buffer[i], before[i]);
        if (!same) {
            row.values = m_buffer;
            if (row.status == RowStatus::Unchanged) {
                // Only the first change of a row takes a sequence number. Later edits keep its
                // place in the log.
                row.status = RowStatus::Modified;
                row.sequence = ++m_sequence;
            } else if (row.status == RowStatus::Modified) {
                const QVariantList original = originalOf(row);
                // A row edited back to its original values drops out of the change log.
                bool back = true;
                for (int i = 0; i < m_fields.size() && back; ++i) {
                    back = sameHeld(m_fields[i].type, row.values[i], original[i]);
                }
                if (back) {
                    row.status = RowStatus::Unchanged;
                    row.sequence = 0;
                    // A packed row reads its values from the bytes again.
                    if (!row.packed.isEmpty()) row.values.clear();
                }
            }
        }
    }
    m_buffer.clear();
    m_state = State::Browse;
    // With a local sort, the posted row may move. The order is rebuilt, and the row stays current.
    if (m_sortColumn >= 0) {
        const int before = m_current;
        rebuildOrder(stored);
        emit dataChanged();
        if (before != m_current) emit currentChanged();
    } else {
        emit rowChanged(m_current);
    }
    emit stateChanged();
    return true;
}

void DataSet::cancel()
{
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_state = State::Browse;
        emit rowChanged(m_current);
        emit stateChanged();
    } else if (m_state == State::Insert) {
        const int stored = storedIndex(m_current);
        const int position = m_current;
        m_buffer.clear();
        m_state = State::Browse;
        emit rowAboutToBeRemoved(position);
        m_rows.removeAt(stored);
        // An inserted row stood before others: the rows stored after it move up one.
        rebuildOrder(m_beforeAppend > stored ? m_beforeAppend - 1 : m_beforeAppend);
        m_bof = m_order.isEmpty();
        m_eof = m_order.isEmpty();
        emit rowRemoved(position);
        if (position != m_current) emit currentChanged();
        emit stateChanged();
    }
}

bool DataSet::deleteCurrent()
{
    if (m_state == State::Insert) {
        cancel();
        return true;
    }
    if (m_state == State::Edit) cancel();
    const int stored = storedIndex(m_current);
    if (stored < 0) return false;
    const int position = m_current;
    emit rowAboutToBeRemoved(position);
    Row& row = m_rows[stored];
    // A row inserted and never sent just disappears.
    if (row.status == RowStatus::Inserted) {
        m_rows.removeAt(stored);
    } else {
        // Other rows are kept, marked Deleted for the log. A row already modified keeps its
        // earlier sequence number.
        if (row.status == RowStatus::Unchanged) row.sequence = ++m_sequence;
        row.status = RowStatus::Deleted;
    }
    rebuildOrder(-1);
    // The row that followed takes the position. Deleting the last visible row makes the one before
    // it current.
    m_current = m_order.isEmpty() ? -1 : std::min(position, int(m_order.size()) - 1);
    m_bof = m_order.isEmpty();
    m_eof = m_order.isEmpty();
    emit rowRemoved(position);
    emit currentChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Change log

int DataSet::changeCount() const
{
    int n = 0;
    // Pending rows are not changes until they are posted.
    for (const Row& r : m_rows)
        if (r.status == RowStatus::Inserted || r.status == RowStatus::Modified || r.status == RowStatus::Deleted) ++n;
    return n;
}

QList<DataSet::Change> DataSet::changes() const
{
    QList<const Row*> changed;
    for (const Row& r : m_rows)
        if (r.status == RowStatus::Inserted || r.status == RowStatus::Modified || r.status == RowStatus::Deleted) {
            changed.append(&r);
        }
    // The stable sort on sequence gives the changes in the order the rows first changed.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Row* a, const Row* b) { return a->sequence < b->sequence; });
    QList<Change> list;
    for (const Row* r : changed) {
        Change c;
        switch (r->status) {
            case RowStatus::Inserted:
                c.kind = ChangeKind::Insert;
                c.newValues = valuesOf(*r);
                break;
            case RowStatus::Modified:
                c.kind = ChangeKind::Modify;
                c.oldValues = originalOf(*r);
                c.newValues = valuesOf(*r);
                break;
            default:
                c.kind = ChangeKind::Delete;
                c.oldValues = originalOf(*r);
                break;
        }
        list.append(c);
    }
    return list;
}

QCborMap DataSet::changesAsCbor() const
{
    QCborArray names;
    for (const auto& f : m_fields) names.append(f.name);
    QCborArray array;
    // Each change carries the whole row as encoded cells: the new row for an insert, the old row
    // for a delete, and both for a modify.
    for (const Change& c : changes()) {
        QCborMap map;
        switch (c.kind) {
            case ChangeKind::Insert:
                map.insert(QStringLiteral("kind"), QStringLiteral("insert"));
                map.insert(QStringLiteral("new"), encodeRow(m_fields, c.newValues));
                break;
            case ChangeKind::Modify:
                map.insert(QStringLiteral("kind"), QStringLiteral("modify"));
                map.insert(QStringLiteral("old"), encodeRow(m_fields, c.oldValues));
                map.insert(QStringLiteral("new"), encodeRow(m_fields, c.newValues));
                break;
            case ChangeKind::Delete:
                map.insert(QStringLiteral("kind"), QStringLiteral("delete"));
                map.insert(QStringLiteral("old"), encodeRow(m_fields, c.oldValues));
                break;
        }
        array.append(map);
    }
    QCborMap request;
    request.insert(kFields, names);
    request.insert(QStringLiteral("changes"), array);
    return request;
}

void DataSet::mergeChanges()
{
    if (m_paging) {
        // What was applied is now part of the server's set: its count and the sums known.
        for (const Row& r : std::as_const(m_rows)) {
            // Merged inserts and deletes are now part of the server's set, so they move both the
            // count and the fetched rows, and totalCount stays right.
            const int sign = r.status == RowStatus::Inserted ? 1 : r.status == RowStatus::Deleted ? -1 : 0;
            m_paging->serverCount += sign;
            m_paging->fetched += sign;
            // Pending and unchanged rows leave the sums as they are.
            if (r.status == RowStatus::Unchanged || r.status == RowStatus::Pending) continue;
            for (auto it = m_paging->sums.begin(); it != m_paging->sums.end(); ++it) {
                const FieldType type = m_fields[it.key()].type;
                // Each cached sum moves by new value minus old. A deleted row counts zero as new,
                // and an inserted row counts zero as old.
                const Money now =
                    r.status == RowStatus::Deleted ? Money() : heldMoney(type, cellOf(r, it.key())).value_or(Money());
                const Money before = r.status == RowStatus::Inserted
                                         ? Money()
                                         : heldMoney(type, originalOf(r).value(it.key())).value_or(Money());
                *it += now - before;
            }
            // The key of an inserted row is recorded, so a later page returning that row does not
            // add it twice.
            if (r.status == RowStatus::Inserted) m_paging->keys.insert(cellOf(r, m_paging->keyColumn).toString());
        }
    }
    const int current = storedIndex(m_current);
    QList<Row> kept;
    int keep = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row r = m_rows[i];
        if (r.status == RowStatus::Deleted) continue;
        // A row being appended stays pending with its buffer. Every other kept row becomes
        // unchanged, as read.
        if (r.status != RowStatus::Pending) {
            r.status = RowStatus::Unchanged;
            repack(r);
            r.sequence = 0;
        }
        if (i == current) keep = int(kept.size());
        kept.append(std::move(r));
    }
    m_rows = std::move(kept);
    // Deleted rows leave storage, but visible rows and their order stay, and the current row stays
    // current.
    rebuildOrder(keep);  // the visible rows and their order stay the same
}

void DataSet::cancelUpdates()
{
    cancel();
    const int current = storedIndex(m_current);
    QList<Row> kept;
    int keep = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row r = m_rows[i];
        // Rows inserted since the last merge are dropped. Modified and deleted rows get their
        // original values back.
        if (r.status == RowStatus::Inserted) continue;
        if (r.status != RowStatus::Unchanged) {
            // A packed row falls back to its bytes. An unpacked one copies its original values.
            if (r.packed.isEmpty())
                r.values = r.original;
            else
                r.values.clear();
            r.status = RowStatus::Unchanged;
            r.sequence = 0;
        }
        if (i == current) keep = int(kept.size());
        kept.append(std::move(r));
    }
    m_rows = std::move(kept);
    const int before = m_current;
    rebuildOrder(keep);
    // Restored rows leave the set at neither end.
    if (!m_order.isEmpty()) m_bof = m_eof = false;
    emit dataChanged();
    if (before != m_current) emit currentChanged();
}

// ---------------------------------------------------------------------------------------------
// Locate, sort, sums

bool DataSet::locate(const QString& fieldNames, const QVariant& value, LocateOptions options)
{
    // Several fields are separated by ";". The value must then be a list, one value per field in
    // the same order.
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty()) return false;
    QVariantList wanted;
    if (names.size() == 1) {
        wanted.append(value);
    } else {
        wanted = value.toList();
        if (wanted.size() != names.size()) return false;
    }

    // Each key as a predicate on the held value.
    struct Key {
        int column;
        FieldType type;
        bool isNull;
        bool asText;
        QString text;
        QVariant converted;
    };
    QList<Key> keys;
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(LocateOption::PartialKey);
    for (int i = 0; i < names.size(); ++i) {
        const int col = fieldIndex(names[i].trimmed());
        if (col < 0) return false;
        Key k{col, m_fields[col].type, isNullValue(wanted[i]), false, QString(), QVariant()};
        if (!k.isNull) {
            const FieldType t = k.type;
            const int vt = wanted[i].metaType().id();
            // Text, date and time fields are matched as text, unless a QDate or QDateTime is
            // given, which is converted to the field's form.
            if ((t == FieldType::Text || t == FieldType::Date || t == FieldType::DateTime) && vt != QMetaType::QDate &&
                vt != QMetaType::QDateTime) {
                k.asText = true;
                k.text = wanted[i].toString();
            } else {
                const auto c = ConvertFieldValue(m_fields[col], wanted[i]);
                // A value the field cannot hold matches no row, so the search stops at once.
                if (!c || isNullValue(*c)) return false;  // nothing of this field can equal it
                k.converted = *c;
            }
        }
        keys.append(k);
    }

    // The edited row is posted first, so the search sees its values.
    postPending();
    for (int row = 0; row < m_order.size(); ++row) {
        const Row& stored = m_rows[m_order[row]];
        bool match = true;
        for (const Key& k : keys) {
            const QVariant v = cellOf(stored, k.column);
            if (k.isNull) {
                match = isNullValue(v);
            } else if (isNullValue(v)) {
                match = false;
            } else if (k.asText) {
                const QString s = v.toString();
                // With PartialKey, the held text only has to start with the wanted text.
                match = partial ? s.startsWith(k.text, cs) : s.compare(k.text, cs) == 0;
            } else {
                match = sameHeld(k.type, v, k.converted);
            }
            if (!match) break;
        }
        if (match) {
            setCurrent(row, false, false);
            return true;
        }
    }
    // Only a paged set with rows still on the server searches further.
    if (!canFetchMore()) return false;

    // The rows not loaded yet: the server finds the first match.
    QStringList conditions;
    // Each key becomes a condition in the server's terms: "is null", equality of text, or equality
    // with a literal of the field's type.
    for (int i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        const QString f = identifier(m_fields[k.column].name);
        if (k.isNull) {
            conditions.append(f + QStringLiteral(" is null"));
        } else if (k.asText) {
            const bool ci = cs == Qt::CaseInsensitive;
            // A partial key compares the first as many characters as the wanted text has:
            // substr(name, 1, 3) = 'abc'. Case-insensitive matching lowers both sides.
            QString column = partial ? QStringLiteral("substr(%1, 1, %2)").arg(f).arg(k.text.size()) : f;
            QString wanted = QuoteSql(k.text);
            if (ci) {
                column = QStringLiteral("lower(%1)").arg(column);
                wanted = QStringLiteral("lower(%1)").arg(wanted);
            }
            conditions.append(column + QStringLiteral(" = ") + wanted);
        } else {
            conditions.append(f + QStringLiteral(" = ") + literal(k.type, k.converted));
        }
    }
    return locateOnServer(conditions.join(QStringLiteral(" and ")));
}

// Loads the rows up to the first one after those loaded that meets `condition`, and makes it
// current; false when there is none.
bool DataSet::locateOnServer(const QString& condition)
{
    const PagedStatements& st = m_paging->statements;
    // Only rows after the last one loaded are searched, in the set's order. The first match is
    // enough.
    const QString sql = QStringLiteral("select * from (") + st.base + QStringLiteral(") as q where ") +
                        st.afterCondition(m_paging->anchor->value(0), m_paging->anchor->value(1)) +
                        QStringLiteral(" and (") + condition + QStringLiteral(")") + st.orderClause() +
                        QStringLiteral(" limit 1");
    QList<Row> rows;
    if (!fetchRows(sql, &rows) || rows.isEmpty()) return false;
    const QString key = cellOf(rows.first(), m_paging->keyColumn).toString();
    // Every row up to the match is loaded, so the visible order has no gap.
    if (!fetchPage(0, pageAnchor(rows.first()))) return false;
    // The match was loaded last, so the search runs from the end.
    for (int row = int(m_order.size()) - 1; row >= 0; --row) {
        if (cellOf(m_rows[m_order[row]], m_paging->keyColumn).toString() == key) {
            setCurrent(row, false, false);
            return true;
        }
    }
    return false;
}

bool DataSet::sortBy(QStringView fieldName, bool ascending)
{
    const int col = fieldIndex(fieldName);
    if (col < 0) return false;
    postPending();
    // A paged set is re-read from the server in the new order, and its current row stays current
    // only when it is on the new first page.
    if (m_paging) return restartOnServer(col, ascending, true);
    const int before = m_current;
    m_sortColumn = col;
    m_sortAscending = ascending;
    rebuildOrder(storedIndex(m_current));
    emit dataChanged();
    if (before != m_current) emit currentChanged();
    return true;
}

void DataSet::clearSort()
{
    if (m_paging) {
        // The order it opened in again, from the first row.
        const int opening = m_paging->openingSortColumn;
        // The set is already in its opening order, so nothing is re-read.
        if (m_paging->sortColumn == opening && (opening < 0 || m_sortAscending == m_paging->openingAscending)) return;
        postPending();
        restartOnServer(opening, m_paging->openingAscending, false);
        return;
    }
    if (m_sortColumn < 0) return;
    postPending();
    const int before = m_current;
    m_sortColumn = -1;
    m_sortAscending = true;
    rebuildOrder(storedIndex(m_current));
    emit dataChanged();
    if (before != m_current) emit currentChanged();
}

QString DataSet::sortField() const
{
    if (m_paging) return m_paging->statements.sortField;
    return m_sortColumn >= 0 ? m_fields[m_sortColumn].name : QString();
}

Money DataSet::sum(QStringView fieldName) const
{
    const int col = fieldIndex(fieldName);
    if (col < 0) return Money();
    const FieldType type = m_fields[col].type;
    if (type != FieldType::Integer && type != FieldType::Decimal && type != FieldType::Float) return Money();
    Money total;
    if (m_paging) {
        // The server's sum of the whole set, with what changed here and is not applied yet.
        total = serverSum(col).value_or(Money());
        // A row being edited counts with its buffer, not with its stored values.
        const bool buffered = m_state == State::Edit || m_state == State::Insert;
        const int editing = buffered ? storedIndex(m_current) : -1;
        for (int i = 0; i < m_rows.size(); ++i) {
            const Row& r = m_rows[i];
            // Unchanged rows are already in the server's sum.
            if (r.status == RowStatus::Unchanged && i != editing) continue;
            const QVariant now = i == editing ? m_buffer.value(col) : cellOf(r, col);
            // Rows the server already holds (unchanged, modified or deleted) first take their
            // original value off the server's sum.
            const bool counted =
                r.status == RowStatus::Unchanged || r.status == RowStatus::Modified || r.status == RowStatus::Deleted;
            // From a server sum of 100, a row modified from 10 to 15 gives -10 and +15, so 105.
            // Deleting a row worth 7 then takes off 7, and adding a new row worth 3 adds 3, giving
            // 101.
            if (counted) total -= heldMoney(type, originalOf(r).value(col)).value_or(Money());
            if (r.status != RowStatus::Deleted) total += heldMoney(type, now).value_or(Money());
        }
        return total;
    }
    for (int row = 0; row < m_order.size(); ++row) {
        // A NULL or non-numeric cell adds nothing.
        if (const auto m = heldMoney(type, heldValue(row, col))) total += *m;
    }
    return total;
}

}  // namespace common
