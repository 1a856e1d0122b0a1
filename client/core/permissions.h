#pragma once

#include <QString>
#include <QStringList>

namespace client {

// The operators' permissions: one s_czy_qx row (bh operator code, mch permission name) per
// granted permission. The operator "admin" holds every permission without rows.

// The query for all rows of operator `code`.
QString PermissionRowsSql(const QString& code);
// The query for one named permission of operator `code`.
QString PermissionSql(const QString& code, const QString& name);

// The permission names of operator `code`, in the order the server gives them.
// Failing: "网络异常不能提取数据！", abandon.
QStringList ReadPermissionRows(const QString& code);
// Whether the logged-in operator holds `name`: always for "admin", otherwise when a row exists.
// Failing: as ReadPermissionRows.
bool HasPermission(const QString& name);

}  // namespace client
