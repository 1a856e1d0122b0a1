#include "common/dataset.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/datetext.h"

namespace common {
namespace {

const QString kFields = QStringLiteral("fields");
const QString kRows = QStringLiteral("rows");

struct TypeName {
    FieldType type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {FieldType::Text, "text"},       {FieldType::Integer, "integer"}, {FieldType::Decimal, "decimal"},
    {FieldType::Float, "float"},     {FieldType::Date, "date"},       {FieldType::DateTime, "datetime"},
    {FieldType::Boolean, "boolean"}, {FieldType::Binary, "binary"},
};

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Optional sign, digits, at most one "." with digits on at least one side; no blanks.
bool isDecimalText(QStringView t)
{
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
    scale = std::max(scale, 0);
    QString s = m.rounded(std::min(scale, Money::kDecimals)).toString(std::min(scale, Money::kDecimals));
    if (scale > Money::kDecimals) s += QString(scale - Money::kDecimals, QLatin1Char('0'));
    return s;
}

// Digits before the point of |m|.
int integerDigits(Money m)
{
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
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool isFloating(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

std::optional<qint64> toInt64(const QVariant& v)
{
    const int t = v.metaType().id();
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
        return Money::parse(QString::number(*i));
    }
    if (isFloating(t)) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return Money::parse(QString::number(d, 'f', Money::kDecimals));
    }
    return std::nullopt;
}

// The held value of a numeric field as Money; nothing for NULL or a non-numeric value.
std::optional<Money> heldMoney(FieldType type, const QVariant& v)
{
    if (isNullValue(v)) return std::nullopt;
    switch (type) {
    case FieldType::Integer: return moneyOfNumber(v);
    case FieldType::Decimal:
    case FieldType::Text: return Money::parse(v.toString());
    case FieldType::Float: return moneyOfNumber(v);
    default: return std::nullopt;
    }
}

// Typed comparison of two held values of one field; NULL is below everything.
int compareHeld(FieldType type, const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::Text: return QString::localeAwareCompare(a.toString(), b.toString());
    case FieldType::Date:
    case FieldType::DateTime: return QString::compare(a.toString(), b.toString());
    case FieldType::Integer:
        if (isFloating(a.metaType().id()) || isFloating(b.metaType().id())) return sign(a.toDouble(), b.toDouble());
        return sign(a.toLongLong(), b.toLongLong());
    case FieldType::Float: return sign(a.toDouble(), b.toDouble());
    case FieldType::Boolean: return sign(a.toBool(), b.toBool());
    case FieldType::Binary: return sign(a.toByteArray(), b.toByteArray());
    case FieldType::Decimal: {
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
    if (type == FieldType::Text) return a.toString() == b.toString();  // collation may tie distinct texts
    return compareHeld(type, a, b) == 0;
}

QVariantList nulls(qsizetype n)
{
    QVariantList list;
    list.resize(n);
    return list;
}

QCborArray encodeRow(const QList<FieldDef>& fields, const QVariantList& values)
{
    QCborArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) row.append(EncodeFieldValue(fields[i], values.value(i)));
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Field types and values

QString FieldTypeName(FieldType type)
{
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
        if (value.isString() && isDecimalText(value.toString())) return QVariant(value.toString());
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
        if (value.isInteger()) return QVariant(value.toInteger() != 0);
        break;
    case FieldType::Binary:
        if (value.isByteArray()) return QVariant(value.toByteArray());
        break;
    }
    return std::nullopt;
}

QCborValue EncodeFieldValue(const FieldDef& field, const QVariant& value)
{
    if (isNullValue(value)) return QCborValue(nullptr);
    switch (field.type) {
    case FieldType::Text:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Decimal: return QCborValue(value.toString());
    case FieldType::Integer: return QCborValue(qint64(value.toLongLong()));
    case FieldType::Float: return QCborValue(value.toDouble());
    case FieldType::Boolean: return QCborValue(value.toBool());
    case FieldType::Binary: return QCborValue(value.toByteArray());
    }
    return QCborValue(nullptr);
}

std::optional<QVariant> ConvertFieldValue(const FieldDef& field, const QVariant& value)
{
    if (isNullValue(value)) return QVariant();
    const int t = value.metaType().id();
    const bool isText = t == QMetaType::QString;
    const QString trimmed = isText ? value.toString().trimmed() : QString();
    if (isText && trimmed.isEmpty() && field.type != FieldType::Text) return QVariant();

    switch (field.type) {
    case FieldType::Text:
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
        if (t == QMetaType::Bool) return QVariant(qint64(value.toBool() ? 1 : 0));
        if (isFloating(t)) {
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return QVariant(qint64(d));
            return std::nullopt;
        }
        if (isText) {
            bool ok = false;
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

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() = default;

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
    case QCborStreamReader::Double: return QCborValue::fromCbor(r);
    case QCborStreamReader::String: {
        QString s;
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
    default: return std::nullopt;
    }
}

// The field definitions of an encoded answer: an array of maps of scalars, read item by item
// so that a body cut short anywhere is simply refused.
bool readFieldDefs(QCborStreamReader& r, QList<FieldDef>* fields)
{
    if (!r.isArray()) return false;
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
    QCborStreamReader r(body);
    QList<FieldDef> fields;
    QList<Row> rows;
    bool haveFields = false, haveRows = false;
    // Where a prefix stops: the rows complete so far are taken, a row cut short is not.
    const auto cut = [&] {
        if (!prefix || !haveFields || r.lastError() != QCborError::EndOfFile) return false;
        reset(fields, std::move(rows));
        return true;
    };
    if (!r.isMap() || !r.enterContainer()) return false;
    while (r.lastError() == QCborError::NoError && r.hasNext()) {
        const auto key = readScalar(r);
        if (!key || !key->isString()) return cut();
        if (key->toString() == kFields) {
            if (!readFieldDefs(r, &fields)) return false;
            haveFields = true;
        } else if (key->toString() == kRows) {
            if (!haveFields || !r.isArray()) return cut();
            if (r.isLengthKnown() && r.length() == 0) {
                // An empty array is skipped whole: entering one is refused by the reader.
                r.next();
                haveRows = true;
                continue;
            }
            if (!r.enterContainer()) return cut();
            if (r.isLengthKnown()) rows.reserve(r.length());
            while (r.hasNext()) {
                if (!r.isArray() || !r.enterContainer()) return cut();
                Row row;
                row.values.reserve(fields.size());
                while (r.hasNext()) {
                    if (row.values.size() >= fields.size()) return cut();
                    const auto cell = readScalar(r);
                    if (!cell || r.lastError() != QCborError::NoError) return cut();
                    const auto v = DecodeFieldValue(fields[row.values.size()], *cell);
                    if (!v) return cut();
                    row.values.append(*v);
                }
                if (r.lastError() == QCborError::EndOfFile) return cut();
                if (!r.leaveContainer() || row.values.size() != fields.size()) return cut();
                row.original = row.values;
                rows.append(std::move(row));
            }
            if (r.lastError() == QCborError::EndOfFile) return cut();
            if (!r.leaveContainer()) return cut();
            haveRows = true;
        } else {
            r.next();
        }
    }
    if (cut()) return true;
    if (r.lastError() != QCborError::NoError || !haveFields || !haveRows) return false;
    reset(fields, std::move(rows));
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
        if (cells.size() != fields.size()) return false;
        Row row;
        row.values.reserve(cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const auto v = DecodeFieldValue(fields[i], cells[i]);
            if (!v) return false;
            row.values.append(*v);
        }
        row.original = row.values;
        rows.append(std::move(row));
    }
    reset(fields, std::move(rows));
    return true;
}

void DataSet::setFields(const QList<FieldDef>& fields)
{
    reset(fields, {});
}

void DataSet::clear()
{
    const int oldCurrent = m_current;
    const State oldState = m_state;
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
    if (oldCurrent != -1) emit currentChanged();
    if (oldState != m_state) emit stateChanged();
}

void DataSet::emptyRows()
{
    if (!isOpen()) return;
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
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != RowStatus::Deleted) m_order.append(i);
    if (m_sortColumn >= 0) {
        const int col = m_sortColumn;
        const FieldType type = m_fields[col].type;
        const bool asc = m_sortAscending;
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const int c = compareHeld(type, m_rows[a].values[col], m_rows[b].values[col]);
            return asc ? c < 0 : c > 0;
        });
    }
    const int pos = keepStored >= 0 ? int(m_order.indexOf(keepStored)) : -1;
    if (pos >= 0) {
        m_current = pos;
    } else if (m_order.isEmpty()) {
        m_current = -1;
    } else {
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
    m_bof = bof || m_order.isEmpty();
    m_eof = eof || m_order.isEmpty();
    if (moved) emit currentChanged();
}

// Posts a pending append or edit before the current row moves.
bool DataSet::postPending()
{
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
    setCurrent(int(m_order.size()) - 1, false, true);
}

void DataSet::next()
{
    if (!isOpen() || m_eof) return;
    postPending();
    if (m_current + 1 < m_order.size()) {
        setCurrent(m_current + 1, false, false);
    } else {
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
    if ((m_state == State::Edit || m_state == State::Insert) && row == m_current && row >= 0) {
        return m_buffer.value(column);
    }
    const int stored = storedIndex(row);
    if (stored < 0) return QVariant();
    return m_rows[stored].values.value(column);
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
    case FieldType::DateTime: return v.toString();
    case FieldType::Integer:
        if (isFloating(v.metaType().id())) return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        return QString::number(v.toLongLong());
    case FieldType::Decimal: {
        if (f.scale <= Money::kDecimals) {
            if (const auto m = Money::parse(v.toString())) return decimalText(*m, f.scale);
        }
        return v.toString();
    }
    case FieldType::Float: return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Binary: return QStringLiteral("(BLOB)");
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
    m_beforeAppend = storedIndex(m_current);
    const int position = int(m_order.size());
    emit rowAboutToBeInserted(position);
    Row row;
    row.values = nulls(m_fields.size());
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
    m_beforeAppend = at + 1;  // the current row, stored after the new one
    emit rowAboutToBeInserted(position);
    Row row;
    row.values = nulls(m_fields.size());
    row.status = RowStatus::Pending;
    m_rows.insert(at, row);
    for (int& stored : m_order)
        if (stored >= at) ++stored;
    m_order.insert(position, at);
    m_buffer = row.values;
    m_state = State::Insert;
    emit rowInserted(position);
    setCurrent(position, false, false);
    emit currentChanged();  // the same position, another row
    emit stateChanged();
    return true;
}

bool DataSet::edit()
{
    if (m_state == State::Edit || m_state == State::Insert) return true;
    const int stored = storedIndex(m_current);
    if (m_state != State::Browse || stored < 0) return false;
    m_buffer = m_rows[stored].values;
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
        row.sequence = ++m_sequence;
    } else {
        bool same = true;
        for (int i = 0; i < m_fields.size() && same; ++i) same = sameHeld(m_fields[i].type, m_buffer[i], row.values[i]);
        if (!same) {
            row.values = m_buffer;
            if (row.status == RowStatus::Unchanged) {
                row.status = RowStatus::Modified;
                row.sequence = ++m_sequence;
            } else if (row.status == RowStatus::Modified) {
                bool back = true;
                for (int i = 0; i < m_fields.size() && back; ++i) {
                    back = sameHeld(m_fields[i].type, row.values[i], row.original[i]);
                }
                if (back) {
                    row.status = RowStatus::Unchanged;
                    row.sequence = 0;
                }
            }
        }
    }
    m_buffer.clear();
    m_state = State::Browse;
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
    if (row.status == RowStatus::Inserted) {
        m_rows.removeAt(stored);
    } else {
        if (row.status == RowStatus::Unchanged) row.sequence = ++m_sequence;
        row.status = RowStatus::Deleted;
    }
    rebuildOrder(-1);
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
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Row* a, const Row* b) { return a->sequence < b->sequence; });
    QList<Change> list;
    for (const Row* r : changed) {
        Change c;
        switch (r->status) {
        case RowStatus::Inserted:
            c.kind = ChangeKind::Insert;
            c.newValues = r->values;
            break;
        case RowStatus::Modified:
            c.kind = ChangeKind::Modify;
            c.oldValues = r->original;
            c.newValues = r->values;
            break;
        default:
            c.kind = ChangeKind::Delete;
            c.oldValues = r->original;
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
    const int current = storedIndex(m_current);
    QList<Row> kept;
    int keep = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row r = m_rows[i];
        if (r.status == RowStatus::Deleted) continue;
        if (r.status != RowStatus::Pending) {
            r.status = RowStatus::Unchanged;
            r.original = r.values;
            r.sequence = 0;
        }
        if (i == current) keep = int(kept.size());
        kept.append(std::move(r));
    }
    m_rows = std::move(kept);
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
        if (r.status == RowStatus::Inserted) continue;
        if (r.status != RowStatus::Unchanged) {
            r.values = r.original;
            r.status = RowStatus::Unchanged;
            r.sequence = 0;
        }
        if (i == current) keep = int(kept.size());
        kept.append(std::move(r));
    }
    m_rows = std::move(kept);
    const int before = m_current;
    rebuildOrder(keep);
    if (!m_order.isEmpty()) m_bof = m_eof = false;
    emit dataChanged();
    if (before != m_current) emit currentChanged();
}

// ---------------------------------------------------------------------------------------------
// Locate, sort, sums

bool DataSet::locate(const QString& fieldNames, const QVariant& value, LocateOptions options)
{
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
            if ((t == FieldType::Text || t == FieldType::Date || t == FieldType::DateTime) && vt != QMetaType::QDate &&
                vt != QMetaType::QDateTime) {
                k.asText = true;
                k.text = wanted[i].toString();
            } else {
                const auto c = ConvertFieldValue(m_fields[col], wanted[i]);
                if (!c || isNullValue(*c)) return false;  // nothing of this field can equal it
                k.converted = *c;
            }
        }
        keys.append(k);
    }

    postPending();
    for (int row = 0; row < m_order.size(); ++row) {
        const QVariantList& values = m_rows[m_order[row]].values;
        bool match = true;
        for (const Key& k : keys) {
            const QVariant& v = values[k.column];
            if (k.isNull) {
                match = isNullValue(v);
            } else if (isNullValue(v)) {
                match = false;
            } else if (k.asText) {
                const QString s = v.toString();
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
    return false;
}

bool DataSet::sortBy(QStringView fieldName, bool ascending)
{
    const int col = fieldIndex(fieldName);
    if (col < 0) return false;
    postPending();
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
    return m_sortColumn >= 0 ? m_fields[m_sortColumn].name : QString();
}

Money DataSet::sum(QStringView fieldName) const
{
    const int col = fieldIndex(fieldName);
    if (col < 0) return Money();
    const FieldType type = m_fields[col].type;
    if (type != FieldType::Integer && type != FieldType::Decimal && type != FieldType::Float) return Money();
    Money total;
    for (int row = 0; row < m_order.size(); ++row) {
        if (const auto m = heldMoney(type, heldValue(row, col))) total += *m;
    }
    return total;
}

}  // namespace common
