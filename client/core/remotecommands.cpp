/*
 * Sends SQL to the server over the shared socket connection and turns the answers into data sets,
 * row counts and write statements. The Try functions report failure through their result; the
 * others abandon with a fixed message for each kind of call. InsertStatement and UpdateStatement
 * build statements from a data set's current row. UpdateStatement matches each field against the
 * table's column catalogue, which is read from syscolumns.
 */
#include "client/core/remotecommands.h"

#include <algorithm>
#include <memory>

#include "client/core/datamodule.h"
#include "client/core/sqlvalues.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"

namespace client {
namespace {

using common::FieldType;

const QString kOpenFailed = QStringLiteral("网络异常不能提取数据！");
const QString kExecFailed = QStringLiteral("网络异常操作失败！");
const QString kCountFailed = QStringLiteral("网络异常");
const QString kDeleteFailed = QStringLiteral("网络故障无法删除！");
const QString kSaveFailed = QStringLiteral("保存数据失败");
const QString kCatalogueFailed = QStringLiteral("网络异常不能保存！");

bool isNull(const QVariant& v)
{
    // An invalid variant (no value at all) and a null one both count as null.
    return !v.isValid() || v.isNull();
}

bool isNumeric(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Decimal || type == FieldType::Float;
}

// A flag column as the database may hand it: a boolean, a number or a text "1"/"true".
bool asFlag(const QVariant& v)
{
    if (isNull(v)) return false;
    // For text, " 1 " is true after trimming, "True" is true because the comparison ignores case,
    // and "yes" is false. Any other type, such as the number 2, is true when it is nonzero.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toLongLong() != 0;
}

// A field's value for an INSERT; nothing when it cannot be written.
std::optional<QString> insertValue(const common::FieldDef& field, const QVariant& v)
{
    switch (field.type) {
        case FieldType::Boolean:
            // Flags are written as a bare 1 or 0, never as null.
            return QString::fromLatin1(asFlag(v) ? "1" : "0");
        case FieldType::Text:
            // A null text is written as an empty quoted string, not as null.
            return common::QuoteSql(isNull(v) ? QString() : v.toString());
        case FieldType::Date:
        case FieldType::DateTime:
            // A date is sent as the quoted text of its value; a null date stays a real null.
            return isNull(v) ? QStringLiteral("null") : common::QuoteSql(v.toString());
        case FieldType::Integer:
        case FieldType::Decimal:
        case FieldType::Float:
            return FieldNumberForSql(field, v);
        // InsertStatement skips binary fields before calling here, so it never reaches this case.
        case FieldType::Binary:
            break;
    }
    return std::nullopt;
}

// A field's value for an UPDATE of a column with catalogue type `xtype`.
std::optional<QString> updateValue(const common::FieldDef& field, const QVariant& v, int xtype)
{
    if (field.type == FieldType::Boolean) return QString::fromLatin1(asFlag(v) ? "1" : "0");
    if (xtype == kXtypeInteger) {
        if (isNumeric(field.type)) return FieldNumberForSql(field, v);
        // A text or date bound to an integer column: only a whole number may go unquoted.
        if (isNull(v) || v.toString().trimmed().isEmpty()) return QStringLiteral("null");
        return CanonicalInteger(v.toString());
    }
    // For the other column types, a null text becomes an empty quoted string while a null date or
    // number becomes null, as for inserts.
    if (isNull(v)) return field.type == FieldType::Text ? common::QuoteSql(QString()) : QStringLiteral("null");
    if (isNumeric(field.type)) {
        const auto number = FieldNumberForSql(field, v);
        if (!number) return std::nullopt;
        // A number bound to a non-integer column is passed through QuoteSql, so it reaches the
        // column as quoted text.
        return common::QuoteSql(*number);
    }
    return common::QuoteSql(v.toString());
}

std::optional<QList<CatalogueColumn>> readCatalogue(const QString& table)
{
    return TryReadCatalogue(ColumnCatalogueSql(table));
}

}  // namespace

std::optional<QList<CatalogueColumn>> TryReadCatalogue(const QString& catalogueSql)
{
    common::DataSet catalogue;
    if (!TryOpenQuery(catalogueSql, catalogue)) return std::nullopt;
    const int nameCol = catalogue.fieldIndex(u"name");
    const int xtypeCol = catalogue.fieldIndex(u"xtype");
    const int lengthCol = catalogue.fieldIndex(u"length");
    const int nullCol = catalogue.fieldIndex(u"isnullable");
    // Without the name and xtype columns no statement can be built, so such an answer counts as a
    // failed read. length and isnullable are optional. ColumnCatalogueSql does not ask for
    // isnullable, so its columns keep CatalogueColumn's default.
    if (nameCol < 0 || xtypeCol < 0) return std::nullopt;
    QList<CatalogueColumn> columns;
    for (int r = 0; r < catalogue.recordCount(); ++r) {
        CatalogueColumn c{catalogue.value(r, nameCol).toString(), catalogue.value(r, xtypeCol).toInt()};
        if (lengthCol >= 0) c.length = catalogue.value(r, lengthCol).toInt();
        if (nullCol >= 0) c.nullable = catalogue.value(r, nullCol).toInt() != 0;
        columns.append(c);
    }
    return columns;
}

QString CommandText(const QString& sql)
{
    // Every statement sent from this file gets kSqlPrefix in front through this function.
    return QString::fromLatin1(kSqlPrefix) + sql;
}

bool TryOpenQuery(const QString& sql, common::DataSet& target)
{
    QByteArray body;
    if (!SocketCon().openBody(CommandText(sql), &body)) return false;
    // An answer that reaches the client but cannot be loaded into the data set also counts as a
    // failure.
    return target.loadResultBody(body);
}

void OpenQuery(const QString& sql, common::DataSet& target)
{
    if (!TryOpenQuery(sql, target)) common::AbandonWith(kOpenFailed);
}

void OpenPagedQuery(const QString& sql, common::DataSet& target, const common::PageOptions& options)
{
    // Only pages after the opening one say their failure here; the opening's is said below.
    auto opened = std::make_shared<bool>(false);
    // The flag is held through a shared pointer because the data set may keep this fetch for later
    // pages after this function has returned.
    const auto fetch = [opened](const QString& statement, QByteArray* body) {
        const bool ok = SocketCon().openBody(CommandText(statement), body);
        if (!ok && *opened) common::Dialogs::message(kOpenFailed);
        return ok;
    };
    if (!target.openPaged(sql, options, fetch)) common::AbandonWith(kOpenFailed);
    *opened = true;
}

bool TryExecSql(const QString& sql)
{
    return SocketCon().execute(CommandText(sql));
}

void ExecSql(const QString& sql)
{
    if (!TryExecSql(sql)) common::AbandonWith(kExecFailed);
}

qint64 ExecSqlCount(const QString& sql)
{
    qint64 affected = 0;
    // The affected-row count comes from the server's answer: a delete that removes three rows
    // returns 3.
    if (!SocketCon().execute(CommandText(sql), &affected)) common::AbandonWith(kExecFailed);
    return affected;
}

int CountWhere(const QString& table, const QString& condition)
{
    common::DataSet result;
    if (!TryOpenQuery(QStringLiteral("select count(*) as jl from ") + table + QStringLiteral(" where ") + condition,
                      result)) {
        // A failed count shows its message but does not abandon, so the caller gets 0, as if no
        // row matched.
        common::Dialogs::message(kCountFailed);
        return 0;
    }
    return int(result.value(u"jl").toLongLong());
}

bool DeleteFrom(const QString& tableAndCondition, const QString& errorText)
{
    if (!TryExecSql(QStringLiteral("delete from ") + tableAndCondition)) common::AbandonWith(errorText);
    // This never returns false, because a failure abandons.
    return true;
}

bool DeleteChecked(const QString& table, const QString& condition, const QString& label, const QString& usageCondition)
{
    bool used = false;
    if (!usageCondition.isEmpty()) {
        common::DataSet usage;
        if (!TryOpenQuery(QStringLiteral("select used from ") + table + QStringLiteral(" where ") + usageCondition,
                          usage))
            common::AbandonWith(kDeleteFailed);
        // The item counts as used only when a row came back and its used flag is set. An empty
        // usageCondition skips the check.
        used = !usage.isEmpty() && asFlag(usage.value(u"used"));
    }

    const QString plainQuestion = QStringLiteral("确定删除") + label + QStringLiteral("吗?");
    QString question;
    if (Sysinfo().isAdmin()) {
        // The administrator may delete an item in use, after being told.
        question = used ? label + QStringLiteral("已被引用,确定要删除吗?") : plainQuestion;
    } else {
        // Anyone other than the administrator is stopped at a used item before any question is
        // asked.
        if (used) {
            common::Dialogs::message(label + QStringLiteral("已被引用，不能删除"));
            return false;
        }
        question = plainQuestion;
    }
    // Answering cancel returns false without sending anything to the server.
    if (!common::Dialogs::askOkCancel(question, QStringLiteral("提示"), common::DialogIcon::Question)) return false;

    if (!TryExecSql(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + condition))
        common::AbandonWith(kDeleteFailed);
    return true;
}

std::optional<QString> InsertStatement(const QString& table, const common::DataSet& row)
{
    // Without a current row there is nothing to write.
    if (row.currentRow() < 0) return std::nullopt;
    QStringList names;
    QStringList values;
    for (const common::FieldDef& field : row.fields()) {
        if (field.type == FieldType::Binary) continue;
        const auto value = insertValue(field, row.value(field.name));
        // A single field that cannot be written cancels the whole statement rather than being left
        // out.
        if (!value) return std::nullopt;
        names << field.name;
        values << *value;
    }
    if (names.isEmpty()) return std::nullopt;
    // For a text field code and a decimal field price, this reads: insert into <table>
    // (code,price) values (<quoted code>,<price>).
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
           QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool InsertFromRow(const QString& table, const common::DataSet& row)
{
    const auto statement = InsertStatement(table, row);
    // The result is inverted: true means the save failed and "保存数据失败" was shown; false means the
    // row was saved.
    if (!statement || !TryExecSql(*statement)) {
        common::Dialogs::message(kSaveFailed);
        return true;
    }
    return false;
}

void InsertFromRowOrAbandon(const QString& table, const common::DataSet& row)
{
    if (InsertFromRow(table, row)) common::Abandon();
}

QString ColumnCatalogueSql(const QString& table)
{
    return QStringLiteral("select name,xtype,length from syscolumns where id=(select id from sysobjects where name=") +
           common::QuoteSql(table) + QLatin1Char(')');
}

std::optional<QString> UpdateStatement(const QString& table, const common::DataSet& row,
                                       const QList<CatalogueColumn>& columns, const QString& condition)
{
    if (row.currentRow() < 0) return std::nullopt;
    QStringList assignments;
    for (const common::FieldDef& field : row.fields()) {
        // A photo or other binary value has no text form; writing one would destroy it.
        if (field.type == FieldType::Binary) continue;
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const CatalogueColumn& c) {
            // Fields match catalogue columns regardless of case. A field with no matching column
            // is left out of the update.
            return c.name.compare(field.name, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end()) continue;
        const auto value = updateValue(field, row.value(field.name), column->xtype);
        // As for inserts, one value that cannot be written cancels the whole statement.
        if (!value) return std::nullopt;
        assignments << field.name + QLatin1Char('=') + *value;
    }
    // With nothing to set, no statement is returned, and UpdateFromRow then abandons with the save
    // message.
    if (assignments.isEmpty()) return std::nullopt;
    return QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments.join(QLatin1Char(',')) +
           QStringLiteral(" where ") + condition;
}

void UpdateFromRow(const QString& table, const common::DataSet& row, const QString& condition)
{
    // The catalogue is read on every update, one extra query before the write.
    const auto columns = readCatalogue(table);
    if (!columns) common::AbandonWith(kCatalogueFailed);
    const auto statement = UpdateStatement(table, row, *columns, condition);
    // A statement that could not be built and one the server refused both end with the same
    // message.
    if (!statement || !TryExecSql(*statement)) common::AbandonWith(kSaveFailed);
}

}  // namespace client
