#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "client/core/remotecommands.h"

namespace client {

// The condition texts of the universal query: lines over a catalogue of one table's fields
// (T_wnchx_zd) become a where clause. Only names from the catalogue that are columns of the
// table, operators from the pick list and brackets reach the text; every value is quoted with
// the one quoting routine after the column's type has checked it.

// The table a mode queries (1 s_hy_ren ... 20 t_jxc_spye); empty for an unknown mode.
QString UniversalQueryTable(int mode);

// One T_wnchx_zd row.
struct QueryField {
    QString zd;            // column of the table
    QString mch;           // display name
    bool zjmflag = false;  // mnemonic field: always "like"
    bool bs = false;       // values are "code-name" items: only the code counts
    QString zhi;           // select filling the value pick list (column zhi)
    int jsflag = 0;        // indirect condition: 0 none, 1 sub-select, 2..4 template
    QString zd1, zd2, jsname, zd3;
    QString jssql;
};

// One T_wnchx_tj row as the grid edits it.
struct ConditionLine {
    int id = 0;
    QString zkh;    // "(" or empty
    QString zdmch;  // display name
    QString zdname;
    QString tj;  // operator
    QString zhi;
    QString ykh;    // ")" or empty
    QString gxmch;  // "并且", "或者" or empty
    QString gx;     // "and", "or" or empty
    bool zjmflag = false;
    QString jssql;
};

// The pick lists.
const QStringList& ConditionOperators();  // "=", "<>", ">=", "<=", ">", "<", "like"
const QStringList& ConditionRelations();  // "并且", "或者"

// Why a line was refused: the message and the grid column ("zkh", "zdmch", "tj", "zhi", ...)
// the cursor goes to.
struct LineRefusal {
    QString message;
    QString column;
};

// The checks of a stored line in order, then its derived parts (zdname, zjmflag, jssql, gx, the
// value cut to its code or rewritten as a date). Refuses as well a field that is not in the
// catalogue or not a column of the table, a catalogue name that is not a plain identifier, an
// operator or relation outside the pick lists and brackets other than "(" / ")".
std::optional<LineRefusal> StoreConditionLine(ConditionLine& line, const QList<QueryField>& catalogue,
                                              const QList<CatalogueColumn>& columns);

// The where clause of stored lines: empty for none, else " where " + the lines. Nothing when a
// line was not stored by StoreConditionLine (it has no zdname and no jssql).
std::optional<QString> BuildConditionText(const QList<ConditionLine>& lines);

// The statement that checks a finished condition on the server without reading a row.
QString ConditionCheckSql(const QString& table, const QString& condition);

// True for a plain SQL identifier (letters, digits, "_", not starting with a digit).
bool IsPlainIdentifier(const QString& name);

}  // namespace client
