/*
 * Builds the s_czy_qx queries and runs them, either to read all permission names of an operator or
 * to check one name for the logged-in operator.
 */
#include "client/core/permissions.h"

#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/quoting.h"

namespace client {

QString PermissionRowsSql(const QString& code)
{
    return QStringLiteral("select * from s_czy_qx where bh=") + common::QuoteSql(code);
}

QString PermissionSql(const QString& code, const QString& name)
{
    return PermissionRowsSql(code) + QStringLiteral(" and mch=") + common::QuoteSql(name);
}

QStringList ReadPermissionRows(const QString& code)
{
    common::DataSet rows;
    OpenQuery(PermissionRowsSql(code), rows);
    QStringList names;
    const int mch = rows.fieldIndex(u"mch");
    // When the answer has no mch column, the loop does not run and the list stays empty.
    for (int row = 0; mch >= 0 && row < rows.recordCount(); ++row) names << rows.text(row, mch);
    return names;
}

bool HasPermission(const QString& name)
{
    // For admin the answer comes without any query.
    if (Sysinfo().isAdmin()) return true;
    common::DataSet rows;
    OpenQuery(PermissionSql(Sysinfo().czy, name), rows);
    return !rows.isEmpty();
}

}  // namespace client
