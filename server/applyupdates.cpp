/*
 * Writes a data set's inserted, modified and deleted rows to one table inside one transaction.
 * Field names are matched to the table's columns without regard to case, and each change becomes
 * parameterised SQL. Modified and deleted rows are found by their old values through whereOld and
 * must match exactly one row. With a client context, each write is first checked against that
 * client's rules, and statements are compiled for one use only; both are released before the
 * commit. Any failing change throws DbError before the commit is reached.
 */
#include "server/applyupdates.h"

#include <QCborMap>
#include <QHash>

#include <optional>

#include "server/clientauthorizer.h"
#include "server/database.h"
#include "server/resultset.h"

namespace server {
namespace {

using common::FieldType;

struct TableColumn {
    QString name;
    common::FieldDef shape;
};

// Turns a CBOR value into a bind parameter. Null and undefined become a null QVariant, and
// booleans become the integers 1 or 0. Integers, doubles and byte arrays keep their type, and
// anything else is bound as its string form.
QVariant toParam(const QCborValue& v)
{
    if (v.isNull() || v.isUndefined()) return {};
    if (v.isBool()) return qint64(v.toBool() ? 1 : 0);
    if (v.isInteger()) return v.toInteger();
    if (v.isDouble()) return v.toDouble();
    if (v.isByteArray()) return v.toByteArray();
    return v.toString();
}

// Double-quotes an identifier and doubles any quote inside it, so my"col becomes "my""col".
QString quoteIdent(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Condition matching a row by the old values of every usable column.
QString whereOld(const QList<int>& fieldIdx, const QList<TableColumn>& columns, const QCborArray& old, QVariantList* params)
{
    QStringList parts;
    // fieldIdx and columns are parallel lists built together in ApplyUpdates, so k indexes both,
    // and fieldIdx[k] gives the value's position in the old row.
    for (int k = 0; k < fieldIdx.size(); ++k) {
        const TableColumn& col = columns[k];
        // Binary columns are left out of the condition, so they never narrow the match.
        if (col.shape.type == FieldType::Binary) continue;
        const QCborValue v = old.at(fieldIdx[k]);
        // A NULL old value needs IS NULL, because "= NULL" matches no row.
        if (v.isNull() || v.isUndefined()) {
            parts << quoteIdent(col.name) + QStringLiteral(" IS NULL");
        } else if (col.shape.type == FieldType::Decimal || col.shape.type == FieldType::Float) {
            params->append(toParam(v));
            // Each placeholder is numbered by the list size after appending, so numbering
            // continues from any parameters already in the list: after two SET values, the first
            // condition value is ?3.
            parts << QStringLiteral("round(%1, 6) = round(?%2, 6)").arg(quoteIdent(col.name)).arg(params->size());
        } else {
            params->append(toParam(v));
            parts << QStringLiteral("%1 = ?%2").arg(quoteIdent(col.name)).arg(params->size());
        }
    }
    // With no usable column the condition is "0", which matches no row, so the caller's count
    // check then fails.
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" AND "));
}

}  // namespace

qint64 ApplyUpdates(Database& db, const QString& table, const QCborArray& fieldNames, const QCborArray& changes,
                    ClientContext* client)
{
    if (table.isEmpty()) throw DbError(QStringLiteral("没有可更新的表"));
    const auto info = db.tableColumns(table);
    if (info.isEmpty()) throw DbError(QStringLiteral("表 '%1' 不存在").arg(table));
    QHash<QString, TableColumn> byName;
    // Keyed by the lower-cased column name, so fields match columns regardless of case; each
    // column's shape comes from its declared type.
    for (const ColumnInfo& c : info) byName.insert(c.name.toLower(), {c.name, FieldOfDeclaredType(c.name, c.type)});

    // The data set's fields that are columns of the table, in field order.
    QList<int> fieldIdx;
    QList<TableColumn> columns;
    for (int i = 0; i < fieldNames.size(); ++i) {
        const auto it = byName.constFind(fieldNames.at(i).toString().toLower());
        // Data set fields that are not columns of the table are skipped and never written.
        if (it == byName.constEnd()) continue;
        fieldIdx << i;
        columns << *it;
    }
    if (columns.isEmpty()) throw DbError(QStringLiteral("数据集没有表 '%1' 的字段").arg(table));

    const QString target = quoteIdent(table);
    const QString notFound = QStringLiteral("记录不存在或已被其他用户修改");
    // Any throw below leaves the loop before tx.commit() is reached.
    Transaction tx(db);
    // A client's rows are written by statements compiled under its rules, each for this use only
    // (a statement kept compiled would skip the check). Gone before the transaction ends.
    std::optional<Database::OneUse> oneUse;
    std::unique_ptr<ClientRules> rules;
    if (client) {
        oneUse.emplace(db);
        rules = db.clientRules(client);
    }
    // Does nothing without a client. Otherwise, a non-empty reason from the rules rejects the
    // write with that text.
    const auto checkWrite = [&](const char* operation) {
        if (!rules) return;
        if (const QString why = rules->checkWrite(QLatin1String(operation), table); !why.isEmpty()) throw DbError(why);
    };
    qint64 applied = 0;
    for (const QCborValue& c : changes) {
        if (!c.isMap()) throw DbError(QStringLiteral("请求的字段 changes 的每一项必须是映射"));
        const QCborMap change = c.toMap();
        const QString kind = change.value(QLatin1String("kind")).toString();
        const bool needsOld = kind == QLatin1String("modify") || kind == QLatin1String("delete");
        const bool needsNew = kind == QLatin1String("modify") || kind == QLatin1String("insert");
        // Only the arrays needed by the kind are required. An unknown kind needs neither and is
        // rejected further down.
        for (const auto& [key, needed] : {std::pair{"old", needsOld}, std::pair{"new", needsNew}}) {
            const QCborValue v = change.value(QLatin1String(key));
            if (needed && !v.isArray()) throw DbError(QStringLiteral("%1 变更缺少数组字段 %2").arg(kind, QLatin1String(key)));
        }
        const QCborArray oldRow = change.value(QLatin1String("old")).toArray();
        const QCborArray newRow = change.value(QLatin1String("new")).toArray();
        if (kind == QLatin1String("insert")) {
            QStringList names, marks;
            QVariantList params;
            for (int k = 0; k < columns.size(); ++k) {
                const QCborValue v = newRow.at(fieldIdx[k]);
                // Undefined values are left out of the INSERT, so those columns take their
                // defaults; null values are inserted as NULL.
                if (v.isUndefined()) continue;
                names << quoteIdent(columns[k].name);
                params << toParam(v);
                marks << QStringLiteral("?%1").arg(params.size());
            }
            if (names.isEmpty()) throw DbError(QStringLiteral("插入的记录没有字段"));
            checkWrite("Insert");
            db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))), params);
        } else if (kind == QLatin1String("modify") || kind == QLatin1String("delete")) {
            QVariantList whereParams;
            const QString where = whereOld(fieldIdx, columns, oldRow, &whereParams);
            // The count must be exactly 1. Zero means another user changed or deleted the row, and
            // two or more means the old values do not single out one row; both get the same
            // message.
            if (db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(target, where), whereParams).toLongLong() != 1)
                throw DbError(notFound);
            if (kind == QLatin1String("delete")) {
                checkWrite("Delete");
                db.run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, where), whereParams);
            } else {
                QStringList sets;
                QVariantList params;
                for (int k = 0; k < columns.size(); ++k) {
                    const QCborValue nv = newRow.at(fieldIdx[k]);
                    // Only fields whose new value is defined and differs from the old one are set.
                    // If none differ, no UPDATE runs, yet the change is still counted.
                    if (nv.isUndefined() || nv == oldRow.at(fieldIdx[k])) continue;
                    params << toParam(nv);
                    sets << QStringLiteral("%1 = ?%2").arg(quoteIdent(columns[k].name)).arg(params.size());
                }
                if (!sets.isEmpty()) {
                    checkWrite("Update");
                    // The condition's parameters are numbered after the new values.
                    const QString condition = whereOld(fieldIdx, columns, oldRow, &params);
                    db.run(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(target, sets.join(QLatin1Char(',')), condition), params);
                }
            }
        } else {
            throw DbError(QStringLiteral("未知的更新类型 '%1'").arg(kind));
        }
        // Counts every accepted change, including a modify that had nothing to set.
        ++applied;
    }
    rules.reset();
    oneUse.reset();
    tx.commit();
    return applied;
}

}  // namespace server
