/*
 * Copies the host's C table and column descriptions into Qt types. The values form one flat
 * row-major array: with 3 fields, row 2's field 1 is at index 2 × 3 + 1 = 7. A null names array
 * gives empty field names, and a null values array gives no rows. A table with no fields, or a
 * null table, becomes an empty Table.
 */
#include "printmod/engine/table.h"

namespace printmod {

Table::Table(QStringList fields, QList<QStringList> rows) : m_fields(std::move(fields)), m_rows(std::move(rows)) {}

QString FromApi(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

Table Table::fromApi(const VmPrintTable* table)
{
    if (!table || table->fieldCount <= 0) return {};
    QStringList fields;
    for (int f = 0; f < table->fieldCount; ++f) fields << FromApi(table->fieldNames ? table->fieldNames[f] : nullptr);
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount && table->values; ++r) {
        QStringList row;
        for (int f = 0; f < table->fieldCount; ++f) row << FromApi(table->values[qsizetype(r) * table->fieldCount + f]);
        rows << row;
    }
    return Table(fields, rows);
}

int Table::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    // The first case-insensitive match wins when two fields differ only in case.
    return -1;
}

std::optional<QString> Table::value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0 || row < 0 || row >= m_rows.size()) return std::nullopt;
    const QStringList& values = m_rows[row];
    // A row shorter than the field list gives an empty text rather than nothing.
    return f < values.size() ? values[f] : QString();
}

QList<GridColumn> ColumnsFromApi(const VmPrintColumn* columns, int count)
{
    QList<GridColumn> result;
    for (int i = 0; columns && i < count; ++i) {
        const VmPrintColumn& c = columns[i];
        // Non-zero integers for visible, sum and text read as true.
        result << GridColumn{c.visible != 0, c.width, FromApi(c.caption), FromApi(c.field), c.sum != 0, c.text != 0};
    }
    return result;
}

}  // namespace printmod
