#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <vector>

struct sqlite3_stmt;

namespace server {

// Field types as the channel names them.
enum class FieldType { Text, Integer, Decimal, Float, Date, DateTime, Boolean, Binary };

QString FieldTypeName(FieldType type);

// What a declared column type becomes on the channel: type, size and scale.
struct FieldShape {
    FieldType type = FieldType::Text;
    int size = 0;
    int scale = 0;
};
FieldShape ShapeOfDeclaredType(const QString& declaredType);

// Turns the rows of one stepped statement into the channel's result set. Columns with a
// declared type are typed by it; expressions take the type of their first non-null value.
class ResultSetBuilder {
public:
    explicit ResultSetBuilder(sqlite3_stmt* st);
    void addRow();  // reads the statement's current row
    QCborMap finish();

private:
    struct Column {
        QString name;
        bool declared = false;
        FieldShape shape;
        bool nullable = true;
    };

    sqlite3_stmt* m_st;
    std::vector<Column> m_columns;
    QList<QCborArray> m_rows;
};

// A value of a column converted to a field type, encoded as the channel sends it.
QCborValue EncodeValue(sqlite3_stmt* st, int column, const FieldShape& shape);

}  // namespace server
