#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "printmod/printapi.h"

namespace printmod {

// Rows as texts with named fields: what a module receives of a data set.
class Table {
public:
    Table() = default;
    Table(QStringList fields, QList<QStringList> rows);
    // Copies a call's table; null gives an empty table without fields.
    static Table fromApi(const VmPrintTable* table);

    const QStringList& fields() const { return m_fields; }
    int rowCount() const { return int(m_rows.size()); }
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // Compared without regard to case; -1 when missing.
    int fieldIndex(const QString& name) const;
    // The text of a field in a row; nothing when the field is missing or the row out of range.
    std::optional<QString> value(int row, const QString& field) const;
    // The same where the caller has checked the field exists; empty otherwise.
    QString text(int row, const QString& field) const { return value(row, field).value_or(QString()); }

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
};

// One grid column as the host describes it.
struct GridColumn {
    bool visible = true;
    int width = 64;  // screen pixels
    QString caption;
    QString field;
    bool sum = false;
    bool text = false;
};

QList<GridColumn> ColumnsFromApi(const VmPrintColumn* columns, int count);

// A C text of a call as QString; null reads as empty.
QString FromApi(const char* text);

}  // namespace printmod
