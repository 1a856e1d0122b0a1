#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace client {

class Sheet;

// --- Data management

// The six boxes of the data-management window and their periods.
struct DataClearing {
    bool allTables = false;       // 清空所有数据表
    bool periodBusiness = false;  // 删除指定时间段内的营业数据
    bool allBusiness = false;     // 清空营业数据表
    bool shifts = false;          // 清除交班记录
    bool points = false;          // 积分清零
    bool accumulated = false;     // 累计积分清零
    QDate businessFrom, businessTo, shiftFrom, shiftTo, pointsFrom, pointsTo;
};
// The first period of a checked box that ends before it starts, as its message; nothing when
// every checked period holds.
std::optional<QString> DataClearingRefusal(const DataClearing& c);
// "exec p_del_Data f,f,f,f,f,f,'d','d','d','d','d','d'".
QString DataClearingCall(const DataClearing& c);

// --- Import

// The sheet rows to import: from row 2 down to the first whose first cell is empty, each with
// the cells of columns 1..columnCount as texts.
QList<QStringList> ImportRows(const Sheet& sheet, int columnCount);
// The import call: every name and cell quoted, the server parses each cell by its column's type.
QString ImportCall(const QString& table, bool reimport, const QString& branch, const QStringList& fields,
                   const QList<QStringList>& rows);
// Members' mnemonic codes: when the fields hold the code (bh) and the name (mch) but no `zjm`,
// adds `zjm` (the code followed by the name's pinyin initials) to the fields and every row.
void AddMemberMnemonics(QStringList* fields, QList<QStringList>* rows);

// --- File transfer

// The largest file the shared-file table takes in one request.
inline constexpr qint64 kMaxSharedFile = 15 * 1024 * 1024;
// A stored file name reduced to a name inside a folder: the part after the last "/" or "\";
// nothing for an empty name, "." or "..".
std::optional<QString> SafeFileName(const QString& stored);
// Bytes written to `path` whole or not at all (an existing file is replaced only once the new
// one is complete); never made executable.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace client
