/*
 * Builds the SQL text of the reports: the WHERE clause of universal-query reports with their
 * branch limit, the filling in of brace names in condition-window statements, the monthly
 * summary's condition and month list, and the default period with its label. Each value placed
 * into a text goes through common::QuoteSql, and these functions only return strings for the
 * caller to send.
 */
#include "client/reports/reportsql.h"

#include "common/quoting.h"

namespace client {

QString RestrictCondition(const ReportDescription& report, const QString& condition, const ReportSession& session)
{
    // A leading "where" typed in the condition is dropped so that exactly one where is built
    // below; "where sl<5" becomes "sl<5".
    QString inner = condition.trimmed();
    if (inner.startsWith(QLatin1String("where"), Qt::CaseInsensitive)) inner = inner.mid(5).trimmed();
    QStringList additions;
    // A plain text search: any occurrence of gsbh anywhere in the condition counts as naming a
    // branch.
    const bool namesBranch = inner.contains(QLatin1String("gsbh"), Qt::CaseInsensitive);
    // Strict reports exempt only an operator who may query other branches and whose condition
    // names a branch. Other reports leave a condition naming a branch alone, and limit one without
    // it unless the report has branchRight and the operator holds that right. Example: strict,
    // condition gsbh='02', operator without the right, so the own-branch term is still added.
    const bool restrict = report.restrictBranch &&
                          (report.strictBranch ? !(session.mayQueryOtherBranches && namesBranch)
                                               : !namesBranch && !(report.branchRight && session.mayQueryOtherBranches));
    if (restrict) additions << QStringLiteral("gsbh=") + common::QuoteSql(session.branch);
    if (!report.alwaysCondition.isEmpty()) additions << report.alwaysCondition;
    // Example: condition "sl<5" with the own-branch term and alwaysCondition "sl>0" gives " where
    // (sl<5) and gsbh=<quoted branch> and sl>0"; the parentheses keep an "or" in the condition
    // from bypassing the additions.
    if (additions.isEmpty()) return inner.isEmpty() ? QString() : QStringLiteral(" where ") + inner;
    if (inner.isEmpty()) return QStringLiteral(" where ") + additions.join(QStringLiteral(" and "));
    return QStringLiteral(" where (") + inner + QStringLiteral(") and ") + additions.join(QStringLiteral(" and "));
}

QString UniversalQuerySql(const ReportDescription& report, const QString& condition, const ReportSession& session)
{
    // The condition part brings its own leading " where", so an empty condition with no additions
    // leaves just the base select, a blank and the suffix.
    return report.baseSelect + QLatin1Char(' ') + RestrictCondition(report, condition, session) + report.suffix;
}

QString ExpandReportSql(const QString& text, const ReportDescription& report, const ReportSession& session,
                        const ReportPeriod& period)
{
    // The same filling in without a detail row: {rowbranch} and {rowcode} become quoted empty
    // texts.
    return ExpandDetailSql(text, report, session, period, QString(), QString());
}

QString ExpandDetailSql(const QString& text, const ReportDescription& report, const ReportSession& session,
                        const ReportPeriod& period, const QString& rowBranch, const QString& rowCode)
{
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
    // An empty branch stands for all: {branch} takes the report's allBranches text while
    // {branchand} adds no clause at all.
    const QString branch = period.branch.isEmpty() ? report.allBranches : period.branch;
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("{today}"), common::QuoteSql(session.today.toString(dateFormat))},
        {QStringLiteral("{ownbranch}"), common::QuoteSql(session.branch)},
        {QStringLiteral("{operator}"), common::QuoteSql(session.operatorCode)},
        {QStringLiteral("{start}"), common::QuoteSql(period.start.toString(report.periodFormat))},
        {QStringLiteral("{end}"), common::QuoteSql(period.end.toString(report.periodFormat))},
        {QStringLiteral("{startdate}"), common::QuoteSql(period.start.date().toString(dateFormat))},
        {QStringLiteral("{enddate}"), common::QuoteSql(period.end.date().toString(dateFormat))},
        {QStringLiteral("{branch}"), common::QuoteSql(branch)},
        {QStringLiteral("{branchand}"),
         period.branch.isEmpty() ? QString() : QStringLiteral(" and gsbh=") + common::QuoteSql(period.branch)},
        {QStringLiteral("{operation}"), common::QuoteSql(period.operation)},
        {QStringLiteral("{operationand}"),
         period.operation.isEmpty() ? QString() : QStringLiteral(" and flag=") + common::QuoteSql(period.operation)},
        {QStringLiteral("{cardno}"), common::QuoteSql(period.cardNo)},
        {QStringLiteral("{memberno}"), common::QuoteSql(period.memberNo)},
        {QStringLiteral("{membername}"), common::QuoteSql(period.memberName)},
        {QStringLiteral("{enddayend}"),
         common::QuoteSql(period.end.date().toString(dateFormat) + QStringLiteral(" 23:59:59"))},
        {QStringLiteral("{rowbranch}"), common::QuoteSql(rowBranch)},
        {QStringLiteral("{rowcode}"), common::QuoteSql(rowCode)},
    };
    // One pass from left to right, so a filled-in value is never read as a name.
    QString out;
    // Names are compared only at a brace and carry their closing brace, so {start} never matches
    // the front of {startdate}; an unknown name such as {x} is copied unchanged.
    for (int i = 0; i < text.size();) {
        bool replaced = false;
        if (text.at(i) == QLatin1Char('{')) {
            for (const auto& [name, value] : values)
                if (QStringView(text).mid(i).startsWith(name)) {
                    out += value;
                    i += int(name.size());
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out += text.at(i++);
    }
    return out;
}

QString MonthlyCondition(const QString& month, const QString& chosenBranch, const ReportSession& session)
{
    QStringList parts;
    if (month != QStringLiteral("全部")) {
        // rq holds the day "yyyy-mm-dd": the months from January to the chosen one.
        parts << QStringLiteral("rq>=") +
                     common::QuoteSql(QString::number(session.today.year()) + QStringLiteral("-01-01"))
              << QStringLiteral("rq<=") + common::QuoteSql(month + QStringLiteral("-31"));
    }
    QString branch = chosenBranch;
    // An empty chosen branch means all branches only for the operator code admin; every other
    // operator is limited to their own branch.
    if (branch.isEmpty() && session.operatorCode != QStringLiteral("admin")) branch = session.branch;
    if (!branch.isEmpty()) parts << QStringLiteral("gsbh=") + common::QuoteSql(branch);
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

QStringList MonthChoices(const QDate& today)
{
    QStringList months;
    // From the current month back to January of the current year, newest first: in month 3 this
    // gives three entries, then 全部.
    for (int m = today.month(); m >= 1; --m) months << QDate(today.year(), m, 1).toString(QStringLiteral("yyyy-MM"));
    months << QStringLiteral("全部");
    return months;
}

ReportPeriod TodayPeriod(const ReportSession& session, const QDateTime& now)
{
    ReportPeriod p;
    // Today from 00:00 up to now; an operator without the right to other branches gets their own
    // branch, everyone else an empty branch meaning all.
    p.start = QDateTime(now.date(), QTime(0, 0));
    p.end = now;
    if (!session.mayQueryOtherBranches) p.branch = session.branch;
    return p;
}

QString PeriodLabel(const ReportPeriod& period, const QString& format)
{
    return QStringLiteral("日期：") + period.start.toString(format) + QStringLiteral("～") +
           period.end.toString(format);
}

}  // namespace client
