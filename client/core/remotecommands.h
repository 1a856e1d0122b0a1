#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "common/dataset.h"

namespace client {

// The routines through which every window reads and writes the database. Each sends one
// command text over the shared connection (SocketCon) and, on failure, shows its one fixed
// message; the routines that abandon then throw the silent common::Abort, so nothing after the
// call in the event handler runs. There is no client-side transaction: statements that an action
// sent before a failing one stay.
//
// Table names and conditions are composed by the windows; every operator-entered value inside a
// condition must already have gone through common::QuoteSql (or a canonical-number routine of
// sqlvalues.h). Values taken from a data set are quoted or canonicalised here.

// The command-text prefix with the blank that the routines put in front of bare SQL.
inline constexpr char kSqlPrefix[] = "my@sql@% ";
QString CommandText(const QString& sql);

// --- Server routines

// Opens "my@sql@% " + sql and gives the rows with their fields to `target`, which is then open
// on its first row. Failing: "网络异常不能提取数据！", abandon (the target stays as it was).
void OpenQuery(const QString& sql, common::DataSet& target);
// The same for a list that may be large: `target` fetches as it is shown (DataSet::openPaged,
// rows ordered by the options' key); a set of one page or less is simply loaded. A later page
// that fails shows "网络异常不能提取数据！" and ends the fetching.
void OpenPagedQuery(const QString& sql, common::DataSet& target, const common::PageOptions& options = {});
// Executes "my@sql@% " + sql. Failing: "网络异常操作失败！", abandon.
void ExecSql(const QString& sql);
// The same, answering how many rows the statements changed (rows changed by triggers do not
// count): a conditional update tells whether its condition still held. Failing: as ExecSql.
qint64 ExecSqlCount(const QString& sql);
// Rows of `table` matching `condition` ("select count(*) as jl from ..."). Failing: shows
// "网络异常" and answers 0; the action goes on.
int CountWhere(const QString& table, const QString& condition);
// Executes "delete from " + tableAndCondition; failing: shows `errorText`, abandon.
bool DeleteFrom(const QString& tableAndCondition, const QString& errorText);
// Deletes with a reference check and a confirmation: reads `used` from `table` where
// `usageCondition` (skipped when that is empty); an operator other than admin may not delete
// an item in use ("<label>已被引用，不能删除"); everybody confirms. True when deleted; false when
// refused or cancelled. Failing: "网络故障无法删除！", abandon.
bool DeleteChecked(const QString& table, const QString& condition, const QString& label, const QString& usageCondition);
// Inserts the current row of `row` into `table` (see InsertStatement). Returns false on success
// and true on failure, after showing "保存数据失败"; the action goes on.
bool InsertFromRow(const QString& table, const common::DataSet& row);
// The same insert; failing: "保存数据失败", abandon.
void InsertFromRowOrAbandon(const QString& table, const common::DataSet& row);
// Updates `table` where `condition` from the current row of `row`, writing the fields that are
// columns of the table (read from the server's column catalogue). Failing to read the catalogue:
// "网络异常不能保存！", abandon; failing to update: "保存数据失败", abandon.
void UpdateFromRow(const QString& table, const common::DataSet& row, const QString& condition);

// --- For routines that show their own message (ParamFlag, ...): no message, no abandon.

// Opens "my@sql@% " + sql into `target`; false when the server refused or the answer was bad.
bool TryOpenQuery(const QString& sql, common::DataSet& target);
// Executes "my@sql@% " + sql; false when the server refused it.
bool TryExecSql(const QString& sql);

// --- The statements, computed without the server

// "insert into <table> (<fields>) values (<values>)" from the current row, fields in data-set
// order: booleans 1 or 0 (NULL as 0), texts quoted (NULL as ''), dates and date-times quoted
// (NULL as null), numbers in canonical form (NULL as null); binary fields are left out.
// Nothing when there is no current row, no field to write or a number that is not canonical.
std::optional<QString> InsertStatement(const QString& table, const common::DataSet& row);

// One column of the server's catalogue (syscolumns).
struct CatalogueColumn {
    QString name;
    int xtype = 0;  // 56 integer, 61 date-time, 106 decimal, other numbers for the rest
    int length = 0;        // bytes
    bool nullable = true;  // isnullable
};
inline constexpr int kXtypeInteger = 56;
inline constexpr int kXtypeDecimal = 106;

// The catalogue query for `table`.
QString ColumnCatalogueSql(const QString& table);
// Reads a catalogue query's rows (`name`, `xtype`, and `length`, `isnullable` when selected);
// nothing when the query fails. No message.
std::optional<QList<CatalogueColumn>> TryReadCatalogue(const QString& catalogueSql);

// "update <table> set <assignments> where <condition>" from the current row: the fields that
// are columns (names compared without regard to case), in data-set order; booleans =1 / =0,
// integer columns (xtype 56) unquoted as a whole number (NULL or an empty text as null), other
// columns quoted (texts' NULL as '', other types' NULL as null); binary fields are left out.
// Nothing when there is no current row, no field to write, or a value that an integer column
// cannot take.
std::optional<QString> UpdateStatement(const QString& table, const common::DataSet& row,
                                       const QList<CatalogueColumn>& columns, const QString& condition);

}  // namespace client
