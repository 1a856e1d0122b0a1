#include "server/resultset.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include "common/money.h"
#include "server/sql/compat.h"

namespace server {
namespace {

QString columnText(sqlite3_stmt* st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

// Exact decimal of a stored number: REALs are cut to six decimals first, which undoes the
// binary approximation of any amount that was stored with two.
common::Money moneyOf(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return common::Money::fromUnits(sqlite3_column_int64(st, c) * common::Money::kOne);
    case SQLITE_FLOAT: return common::Money::parseOrZero(QString::number(sqlite3_column_double(st, c), 'f', 6));
    default: return common::Money::parseOrZero(columnText(st, c));
    }
}

}  // namespace

QString FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Decimal: return QStringLiteral("decimal");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Binary: return QStringLiteral("binary");
    }
    return QStringLiteral("text");
}

FieldShape ShapeOfDeclaredType(const QString& declaredType)
{
    FieldShape s;
    const QString lower = declaredType.trimmed().toLower();
    switch (sqlcompat::CatalogueXtype(declaredType)) {
    case 56: s.type = FieldType::Integer; break;
    case 61: s.type = lower.startsWith(QLatin1String("date")) && !lower.startsWith(QLatin1String("datetime")) ? FieldType::Date : FieldType::DateTime; break;
    case 106: {
        s.type = FieldType::Decimal;
        static const QRegularExpression re(QStringLiteral(R"(\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))"));
        const auto m = re.match(lower);
        s.size = m.hasMatch() ? m.captured(1).toInt() : 18;
        s.scale = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : (lower.contains(QLatin1String("money")) ? 4 : 0);
        if (!m.hasMatch() && lower.startsWith(QLatin1String("decimal"))) s.scale = 0;
        s.scale = std::clamp(s.scale, 0, common::Money::kDecimals);
        return s;
    }
    case 104: s.type = FieldType::Boolean; break;
    case 62: s.type = FieldType::Float; break;
    case 34: s.type = FieldType::Binary; break;
    default: s.type = FieldType::Text; break;
    }
    if (s.type == FieldType::Text) s.size = sqlcompat::CatalogueLength(declaredType);
    return s;
}

QCborValue EncodeValue(sqlite3_stmt* st, int c, const FieldShape& shape)
{
    const int storage = sqlite3_column_type(st, c);
    if (storage == SQLITE_NULL) return QCborValue(QCborValue::Null);
    switch (shape.type) {
    case FieldType::Integer:
        if (storage == SQLITE_TEXT) {
            bool ok = false;
            const qint64 v = columnText(st, c).trimmed().toLongLong(&ok);
            return ok ? QCborValue(v) : QCborValue(QCborValue::Null);
        }
        return QCborValue(qint64(sqlite3_column_int64(st, c)));
    case FieldType::Decimal:
        if (storage == SQLITE_TEXT && !common::Money::parse(columnText(st, c))) return QCborValue(QCborValue::Null);
        return QCborValue(moneyOf(st, c).toString(shape.scale));
    case FieldType::Float: return QCborValue(sqlite3_column_double(st, c));
    case FieldType::Boolean:
        if (storage == SQLITE_TEXT) {
            const QString t = columnText(st, c).trimmed().toLower();
            return QCborValue(t == QLatin1String("1") || t == QLatin1String("true"));
        }
        return QCborValue(sqlite3_column_int64(st, c) != 0);
    case FieldType::Binary:
        return QCborValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    case FieldType::Text:
    case FieldType::Date:
    case FieldType::DateTime:
        if (storage == SQLITE_FLOAT) return QCborValue(common::Money::parseOrZero(QString::number(sqlite3_column_double(st, c), 'f', 6)).toPlainString());
        return QCborValue(columnText(st, c));
    }
    return QCborValue(columnText(st, c));
}

ResultSetBuilder::ResultSetBuilder(sqlite3_stmt* st) : m_st(st)
{
    const int n = sqlite3_column_count(st);
    m_columns.resize(n);
    for (int c = 0; c < n; ++c) {
        Column& col = m_columns[c];
        col.name = QString::fromUtf8(sqlite3_column_name(st, c));
        const char* decl = sqlite3_column_decltype(st, c);
        if (decl) {
            col.declared = true;
            col.shape = ShapeOfDeclaredType(QString::fromUtf8(decl));
            // Null flags come from the table's definition where the column is a plain column.
            const char* table = sqlite3_column_table_name(st, c);
            const char* origin = sqlite3_column_origin_name(st, c);
            int notNull = 0, pk = 0;
            if (table && origin &&
                sqlite3_table_column_metadata(sqlite3_db_handle(st), sqlite3_column_database_name(st, c), table, origin,
                                              nullptr, nullptr, &notNull, &pk, nullptr) == SQLITE_OK)
                col.nullable = !notNull && !pk;
        }
    }
}

void ResultSetBuilder::addRow()
{
    QCborArray row;
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
        Column& col = m_columns[c];
        if (col.declared) {
            row.append(EncodeValue(m_st, c, col.shape));
            continue;
        }
        // Undeclared: keep the natural value; the type is settled in finish().
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_NULL: row.append(QCborValue(QCborValue::Null)); break;
        case SQLITE_INTEGER: row.append(QCborValue(qint64(sqlite3_column_int64(m_st, c)))); break;
        case SQLITE_FLOAT: row.append(QCborValue(sqlite3_column_double(m_st, c))); break;
        case SQLITE_BLOB:
            row.append(QCborValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, c)), sqlite3_column_bytes(m_st, c))));
            break;
        default: row.append(QCborValue(columnText(m_st, c)));
        }
    }
    m_rows.append(std::move(row));
}

QCborMap ResultSetBuilder::finish()
{
    // Settle undeclared columns: integer when every value is an integer, float when every value
    // is a number, binary when the first is bytes, text otherwise.
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
        Column& col = m_columns[c];
        if (col.declared) continue;
        bool anyValue = false, allInt = true, allNumber = true, firstBytes = false;
        for (const QCborArray& row : m_rows) {
            const QCborValue v = row.at(c);
            if (v.isNull()) continue;
            if (!anyValue) firstBytes = v.isByteArray();
            anyValue = true;
            allInt = allInt && v.isInteger();
            allNumber = allNumber && (v.isInteger() || v.isDouble());
        }
        col.shape.type = !anyValue ? FieldType::Text
                         : allInt ? FieldType::Integer
                         : allNumber ? FieldType::Float
                         : firstBytes ? FieldType::Binary
                                      : FieldType::Text;
        for (QCborArray& row : m_rows) {
            const QCborValue v = row.at(c);
            if (v.isNull()) continue;
            if (col.shape.type == FieldType::Float && v.isInteger()) row[c] = double(v.toInteger());
            if (col.shape.type == FieldType::Text && !v.isString()) {
                if (v.isInteger()) row[c] = QString::number(v.toInteger());
                else if (v.isDouble()) row[c] = common::Money::parseOrZero(QString::number(v.toDouble(), 'f', 6)).toPlainString();
                else if (v.isByteArray()) row[c] = QString::fromUtf8(v.toByteArray());
            }
        }
    }

    QCborArray fields;
    for (const Column& col : m_columns) {
        QCborMap f;
        f[QLatin1String("name")] = col.name;
        f[QLatin1String("type")] = FieldTypeName(col.shape.type);
        f[QLatin1String("size")] = col.shape.size;
        if (col.shape.type == FieldType::Decimal) f[QLatin1String("scale")] = col.shape.scale;
        f[QLatin1String("nullable")] = col.nullable;
        fields.append(f);
    }
    QCborArray rows;
    for (QCborArray& r : m_rows) rows.append(std::move(r));
    m_rows.clear();
    QCborMap result;
    result[QLatin1String("fields")] = fields;
    result[QLatin1String("rows")] = rows;
    return result;
}

}  // namespace server
