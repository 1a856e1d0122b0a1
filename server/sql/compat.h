#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The engine a statement text is translated for.
enum class Dialect { Sqlite, Postgres };

// Rewrites, outside literals and comments, what the engine cannot parse or reads otherwise.
// SQLite: `left(`, `right(` and `isnull(` as function calls, and the owner prefix "dbo." of
// objects. PostgreSQL: the prefix "dbo."; `isnull(` and `ifnull(` as coalesce(; the scalar
// max(a, b) and min(a, b) as greatest( and least(; [name] and `name` as "name"; parameters
// ?N and ? as $N; INSERT OR IGNORE as an insert that does nothing on a conflict; blob literals
// X'..' as bytea; LIKE as ILIKE (SQLite's LIKE ignores the case of ASCII letters); and a
// subquery in FROM or JOIN without a name gets one.
QString TranslateSql(const QString& text, Dialect dialect = Dialect::Sqlite);

// The first keyword of a statement, lower case; blanks, comments and opening parentheses skipped.
QString FirstKeyword(const QString& statement);

// A statement's text with its literals, quoted names, comments and dollar quotes blanked out, so
// that a search for words finds only the statement's own.
QString CodeOnly(const QString& statement);

// The statements of a text (comments and blanks between them dropped), split at semicolons
// outside literals, quoted names, comments and dollar quotes.
QStringList SplitStatements(const QString& text);

// A column of a SELECT's result that is a scalar subquery reading one plain column, as in
// "(select sl from t_jxc_spye where ...) as sl": the result column's name (its alias, else the
// inner column's; unquoted names lower case), the inner column and the tables it may come from
// (the one its qualifier names, else every table of the subquery's FROM, in order).
struct SubqueryColumn {
    QString name;
    QString column;
    QStringList tables;
};
// Such columns of a statement's outermost SELECT list, so that an engine that gives them no
// declared type (PostgreSQL) can take their column's, as SQLite does.
QList<SubqueryColumn> ScalarSubqueryColumns(const QString& statement);

// Start of the business day holding a time given as "yyyy-MM-dd[ HH:mm:ss]": its midnight
// as "yyyy-MM-dd 00:00:00"; empty for a text that is no date.
QString BusinessDayStart(const QString& dateTimeText);

// Catalogue numbers of a declared column type: `xtype` (56 integer, 61 date-time, 106 decimal,
// 60 money, 104 bit, 62 float, 167 varchar, 175 char, 35 text, 34 image) and `length` in bytes.
int CatalogueXtype(const QString& declaredType);
int CatalogueLength(const QString& declaredType);

}  // namespace sqlcompat
