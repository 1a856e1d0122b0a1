/*
 * Helpers behind the data tools. They check and build the p_del_Data clearing call, read sheet
 * rows and build the p_dr_data import call, and add member mnemonic codes to an import. They also
 * reduce stored file names and write downloaded bytes. All are free functions with no shared
 * state. The row lists ImportRows returns have the shape AddMemberMnemonics and ImportCall take.
 */
#include "client/reports/datatools.h"

#include <QFileDevice>
#include <QSaveFile>

#include "client/core/spreadsheet.h"
#include "client/members/tform_hygl.h"
#include "common/datetext.h"
#include "common/quoting.h"

namespace client {

// Only ticked boxes with a period are checked, in the order business, shifts, points, and the
// first failure wins; equal start and end dates pass.
std::optional<QString> DataClearingRefusal(const DataClearing& c)
{
    if (c.periodBusiness && c.businessTo < c.businessFrom) return QStringLiteral("营业数据起始时间不能大于终止时间");
    if (c.shifts && c.shiftTo < c.shiftFrom) return QStringLiteral("交班起始时间不能大于终止时间");
    if (c.points && c.pointsTo < c.pointsFrom) return QStringLiteral("积分清零起始时间不能大于终止时间");
    return std::nullopt;
}

QString DataClearingCall(const DataClearing& c)
{
    // The six flags follow the struct's order, and all six dates are always sent, ticked or not.
    // With only shifts ticked the call reads "exec p_del_Data 0,0,0,1,0,0," followed by the six
    // quoted dates.
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    const QStringList flags{flag(c.allTables), flag(c.periodBusiness), flag(c.allBusiness),
                            flag(c.shifts),    flag(c.points),         flag(c.accumulated)};
    QStringList dates;
    for (const QDate& d : {c.businessFrom, c.businessTo, c.shiftFrom, c.shiftTo, c.pointsFrom, c.pointsTo})
        dates << common::DateText(d);
    return QStringLiteral("exec p_del_Data ") + flags.join(QLatin1Char(',')) + QStringLiteral(",'") +
           dates.join(QStringLiteral("','")) + QLatin1Char('\'');
}

QList<QStringList> ImportRows(const Sheet& sheet, int columnCount)
{
    QList<QStringList> rows;
    // Sheet rows and columns count from 1 and row 1 is skipped. Reading stops at the first row
    // whose trimmed first cell is empty, or past rowCount. The cells themselves are kept
    // untrimmed.
    for (int r = 2; r <= sheet.rowCount() && !sheet.cell(r, 1).trimmed().isEmpty(); ++r) {
        QStringList cells;
        for (int c = 1; c <= columnCount; ++c) cells << sheet.cell(r, c);
        rows << cells;
    }
    return rows;
}

QString ImportCall(const QString& table, bool reimport, const QString& branch, const QStringList& fields,
                   const QList<QStringList>& rows)
{
    // The arguments are the table, the reimport flag, the branch and the field count, then the
    // field names, then every row flattened in field order. Two fields and three rows make 4 + 2 +
    // 6 arguments. Short rows get empty texts from value(i), and cells beyond the field count are
    // dropped.
    QStringList args{common::QuoteSql(table), reimport ? QStringLiteral("1") : QStringLiteral("0"),
                     common::QuoteSql(branch), QString::number(fields.size())};
    for (const QString& f : fields) args << common::QuoteSql(f);
    for (const QStringList& row : rows)
        for (int i = 0; i < fields.size(); ++i) args << common::QuoteSql(row.value(i));
    return QStringLiteral("exec p_dr_data ") + args.join(QLatin1Char(','));
}

void AddMemberMnemonics(QStringList* fields, QList<QStringList>* rows)
{
    auto index = [&](const char* name) {
        for (int i = 0; i < fields->size(); ++i)
            if (fields->at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    const int bh = index("bh"), mch = index("mch");
    // The lookup ignores case; without both bh and mch, or with a zjm field already there, nothing
    // changes.
    if (bh < 0 || mch < 0 || index("zjm") >= 0) return;
    // The width is taken before appending zjm, so short rows are padded to the old width and the
    // mnemonic lands in the zjm column.
    const int width = int(fields->size());
    fields->append(QStringLiteral("zjm"));
    for (QStringList& row : *rows) {
        while (row.size() < width) row << QString();
        row << MemberMnemonic(row.at(bh), row.at(mch));
    }
}

std::optional<QString> SafeFileName(const QString& stored)
{
    QString name = stored;
    // The cut uses whichever separator comes last, so "a/b\c.txt" gives "c.txt"; trimming happens
    // after the cut, and a name holding a NUL is refused.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file; a short write cancels it so the old file stays, and
    // the permissions are set before commit replaces the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    return file.commit();
}

}  // namespace client
