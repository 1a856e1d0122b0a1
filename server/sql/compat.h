#pragma once

#include <QString>

struct sqlite3;

// SQL Server spellings and catalogue on an SQLite connection, in one place: the server
// registers this on every connection it opens, so statement texts stay close to the
// SQL Server texts that the windows were written for.
namespace sqlcompat {

// Registers getdate(), len(), getgshrq(), the helpers behind left()/right()/isnull(), the package
// rules (vm_xc_usable, vm_xs_usable, vm_xs_ysl: common/packagerules.h), and the
// catalogue views `sysobjects` and `syscolumns` (temporary, per connection) answering for every
// table and view of the main database. Returns false with a message on failure.
bool RegisterCompat(sqlite3* db, QString* error = nullptr);

// Rewrites what SQLite cannot parse (outside literals and comments): `left(`, `right(` and
// `isnull(` as function calls, and the owner prefix "dbo." of objects.
QString TranslateSql(const QString& text);

// Start of the business day holding a time given as "yyyy-MM-dd[ HH:mm:ss]": its midnight
// as "yyyy-MM-dd 00:00:00"; empty for a text that is no date.
QString BusinessDayStart(const QString& dateTimeText);

// Catalogue numbers of a declared column type: `xtype` (56 integer, 61 date-time, 106 decimal,
// 60 money, 104 bit, 62 float, 167 varchar, 175 char, 35 text, 34 image) and `length` in bytes.
int CatalogueXtype(const QString& declaredType);
int CatalogueLength(const QString& declaredType);

}  // namespace sqlcompat
