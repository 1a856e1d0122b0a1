#include "client/reports/reportsql.h"

#include "common/quoting.h"

namespace client {

QString RestrictCondition(const ReportDescription& report, const QString& condition, const ReportSession& session)
{
    QString inner = condition.trimmed();
    if (inner.startsWith(QLatin1String("where"), Qt::CaseInsensitive)) inner = inner.mid(5).trimmed();
    QStringList additions;
    const bool restrict = report.restrictBranch && !inner.contains(QLatin1String("gsbh"), Qt::CaseInsensitive) &&
                          !(report.branchRight && session.mayQueryOtherBranches);
    if (restrict) additions << QStringLiteral("gsbh=") + common::QuoteSql(session.branch);
    if (!report.alwaysCondition.isEmpty()) additions << report.alwaysCondition;
    if (additions.isEmpty()) return inner.isEmpty() ? QString() : QStringLiteral(" where ") + inner;
    if (inner.isEmpty()) return QStringLiteral(" where ") + additions.join(QStringLiteral(" and "));
    return QStringLiteral(" where (") + inner + QStringLiteral(") and ") + additions.join(QStringLiteral(" and "));
}

QString UniversalQuerySql(const ReportDescription& report, const QString& condition, const ReportSession& session)
{
    return report.baseSelect + QLatin1Char(' ') + RestrictCondition(report, condition, session) + report.suffix;
}

QString ExpandReportSql(const QString& text, const ReportDescription& report, const ReportSession& session,
                        const ReportPeriod& period)
{
    const QString dateFormat = QStringLiteral("yyyy-MM-dd");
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
    };
    // One pass from left to right, so a filled-in value is never read as a name.
    QString out;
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

QString PeriodLabel(const ReportPeriod& period, const QString& format)
{
    return QStringLiteral("日期：") + period.start.toString(format) + QStringLiteral("～") +
           period.end.toString(format);
}

}  // namespace client
